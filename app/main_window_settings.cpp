// Settings of the main window: the output folder in system.ini and the
// skins.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

#include "app/main_window.h"
#include "app/main_window_tables.h"
#include "services/app_folder.h"
#include "services/settings_output_folder.h"
#include "services/skin.h"

void TForm1::Button1Click() { ApplySavedSkin(this); }

void TForm1::SetOutputFolder(const QString& folder) {
  outputDir_ = folder;
  outputBox_->setText(folder);
}

void TForm1::Button17Click() {
  TIniFile ini(SettingsFilePath());
  SetOutputFolder(ReadOutputFolder(ini, DefaultOutputFolder()));
}

void TForm1::Button16Click() {
  TIniFile ini(SettingsFilePath());
  WriteOutputFolder(ini, outputDir_);
}

void TForm1::suiButton3Click() {
  // The picker opens where the outputs go now; the home folder when that
  // folder has gone since.
  const QString start = QFileInfo(outputDir_).isDir() ? outputDir_ : QDir::homePath();
  const QString folder = QFileDialog::getExistingDirectory(
      this, QString::fromUtf8(kFolderPickerTitle), start, QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return;  // cancelled
  SetOutputFolder(folder);
  Button16Click();
}

void TForm1::SkinMenuClick(const QString& value) {
  ApplySkin(this, value);
  SaveSkinValue(value);
}
