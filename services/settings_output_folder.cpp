#include "services/settings_output_folder.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

namespace {

void MakePath(const QString& folder) {
  if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
    throw std::runtime_error("cannot make " + folder.toStdString());
}

void Store(TIniFile& ini, const QString& folder) {
  if (!ini.WriteString(kOutPathSection, kOutPathKey, folder))
    throw std::runtime_error("cannot write " + ini.Path().toStdString());
}

QString ReadSteps(TIniFile& ini, const QString& defaultFolder) {
  if (!ini.Exists()) {
    MakePath(defaultFolder);
    Store(ini, defaultFolder);
    return defaultFolder;
  }
  const TIniFile::TValue stored = ini.Read(kOutPathSection, kOutPathKey);
  if (stored.State == TIniFile::vsUnreadable) {
    // The stored folder is still in the file for the user to mend; this run
    // writes to the default folder without replacing it.
    MakePath(defaultFolder);
    return defaultFolder;
  }
  if (stored.State == TIniFile::vsFound && !stored.Text.isEmpty() && stored.Text != kMissingValue) {
    MakePath(stored.Text);
    return stored.Text;
  }
  if (!QFileInfo(defaultFolder).isDir() && !QDir().mkdir(defaultFolder))
    throw std::runtime_error("cannot make " + defaultFolder.toStdString());
  Store(ini, defaultFolder);
  return defaultFolder;
}

}  // namespace

QString DefaultOutputFolder() { return QDir::homePath() + "/Video_Directory"; }

QString ReadOutputFolder(TIniFile& ini, const QString& defaultFolder) {
  try {
    return ReadSteps(ini, defaultFolder);
  } catch (const std::exception&) {
    // The default folder whatever went wrong; a file that cannot be written
    // only means the choice is not kept.
    QDir().mkpath(defaultFolder);
    if (ini.Read(kOutPathSection, kOutPathKey).State != TIniFile::vsUnreadable)
      ini.WriteString(kOutPathSection, kOutPathKey, defaultFolder);
    return defaultFolder;
  }
}

bool WriteOutputFolder(TIniFile& ini, const QString& folder) {
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
  return ini.WriteString(kOutPathSection, kOutPathKey, folder);
}
