#include "app/startup.h"

#include <QApplication>
#include <QMetaObject>
#include <thread>

#include "app/add_commands.h"
#include "app/add_prompts.h"
#include "app/catalogue_window.h"
#include "app/main_window.h"
#include "app/options_dialog.h"
#include "converter/log_routing.h"
#include "converter/ui_handover.h"
#include "mediainfo/window/media_info_window.h"
#include "services/about_window.h"
#include "services/password_window.h"
#include "services/update_window.h"

const std::array<TWindowStep, 7> kWindowOrder{{
    {"TForm1", [](TProgramWindows& w) { w.Main = std::make_unique<TForm1>(); }},
    {"TForm4", [](TProgramWindows& w) { w.About = new TForm4(w.Main.get()); }},
    {"TForm5", [](TProgramWindows& w) { w.Password = new TForm5(w.Main.get()); }},
    {"TForm6", [](TProgramWindows& w) { w.Update = new TForm6(w.Main.get()); }},
    {"TForm8",
     [](TProgramWindows& w) {
       w.Options = new TForm8(w.Main->OptionSettings, RealUserPrompts(), w.Main.get());
     }},
    {"TForm7",
     [](TProgramWindows& w) {
       w.Catalogue = new TForm7(w.Main->OptionSettings, RealUserPrompts(), w.Main.get());
       w.Catalogue->SetOptionsDialog(w.Options);
     }},
    {"TForm9", [](TProgramWindows& w) { w.Info = new TForm9(w.Main.get()); }},
}};

void InstallUserInterfaceHandOver() {
  SetUserInterfaceThread(std::this_thread::get_id());
  SetUserInterfaceHandOver([](const TUserInterfaceWork& serve) {
    // Posted, never waited for here: the worker waits for its own work.
    QMetaObject::invokeMethod(qApp, [serve] { serve(); }, Qt::QueuedConnection);
  });
}

void RemoveUserInterfaceHandOver() { SetUserInterfaceHandOver({}); }

TProgramWindows CreateWindows() {
  TProgramWindows windows;
  for (const TWindowStep& step : kWindowOrder) step.Create(windows);
  TForm1& main = *windows.Main;
  main.SetAddCommands(std::make_unique<TAddCommands>(main.Queue(), main.OptionSettings,
                                                     *windows.Catalogue, *windows.Options,
                                                     RealUserPrompts(), main, &main));
  return windows;
}
