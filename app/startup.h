// The program's start: the windows, created once in a fixed order, and the
// hand-over of work to the user-interface thread.
#pragma once

#include <array>
#include <memory>

class QWidget;
class TForm1;
class TForm4;
class TForm5;
class TForm6;
class TForm7;
class TForm8;
class TForm9;

// Every window of the program. The main window owns the others (Qt parent),
// so they go when it goes.
struct TProgramWindows {
  std::unique_ptr<TForm1> Main;
  TForm4* About = nullptr;
  TForm5* Password = nullptr;
  TForm6* Update = nullptr;
  TForm8* Options = nullptr;
  TForm7* Catalogue = nullptr;
  TForm9* Info = nullptr;
};

struct TWindowStep {
  const char* Window;
  void (*Create)(TProgramWindows& windows);
};

// Main window, About, password, update, option settings dialog, profile
// catalogue, media information.
extern const std::array<TWindowStep, 7> kWindowOrder;

// Declares the calling thread the user-interface thread and lets workers
// hand work to it (converter/ui_handover.h) through its event loop.
void InstallUserInterfaceHandOver();
// Work handed over afterwards runs on the worker itself (the loop is gone).
void RemoveUserInterfaceHandOver();
// Creates the windows in kWindowOrder and binds the add commands to the
// main window. Only the main window is shown, by the caller.
TProgramWindows CreateWindows();
