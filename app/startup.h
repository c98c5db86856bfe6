// The program's start: the start-up lock, the windows, created once in a
// fixed order, and the hand-over of work to the user-interface thread.
#pragma once

#include <QStringList>
#include <array>
#include <memory>
#include <string>
#include <vector>

class QApplication;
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

// Exit status when the start-up lock refuses: a wrong entry, damaged lock
// data, "退出" or any other close of the password window.
inline constexpr int kExitLockRefused = 2;

// The whole program once its application object exists, as main() runs it.
// First the start-up lock over lockFolders (LockFolders() in the program):
// when a lock is on, the password window asks before any other window is
// created, and a refusal returns kExitLockRefused with nothing else made,
// whatever files were named. Then the windows, the main window shown, the
// files added from the event loop, and the loop until the main window
// closes; its status is returned. A stop signal (SIGTERM, SIGHUP, SIGINT)
// closes the program as its close command does, also while the password
// window asks, and the status is then 128 + the signal's number.
int RunProgram(QApplication& app, const QStringList& files,
               const std::vector<std::string>& lockFolders);
