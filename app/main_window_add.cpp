// The main window's add commands: the menu items, the open dialogs and files
// given without a dialog, all carried out by TAddCommands.
#include "app/main_window.h"

void TForm1::N1Click() {
  if (addCommands_) addCommands_->AddOneFileCommand();
}

void TForm1::N2Click() {
  if (addCommands_) addCommands_->AddSeveralFilesCommand();
}

void TForm1::Button6Click() {
  if (addCommands_) addCommands_->AddOneFile();
}

void TForm1::Button22Click() {
  if (addCommands_) addCommands_->AddSeveralFiles();
}

void TForm1::AddFiles(const QStringList& files) {
  if (addCommands_ && !files.isEmpty()) addCommands_->AddFiles(files);
}
