/*
 * Resolves where the program reads and writes its files: AppFolder converts the shared application
 * path, and WritableAppFolder falls back to a per-user configuration folder, which
 * SettingsFilePath then uses for system.ini.
 */
#include "services/app_folder.h"

#include <QDir>
#include <QFileInfo>

#include "common/paths.h"

namespace {

// The result ends with "/", so callers can append file names directly.
QString ConfigFolder() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty()) base = QDir::homePath() + "/.config";
  return base + "/quorvex/";
}

}  // namespace

QString AppFolder() { return QString::fromStdString(ApplicationFolder()); }

QString WritableAppFolder() {
  const QString app = AppFolder();
  const QFileInfo info(app);
  if (info.isDir() && info.isWritable()) return app;
  const QString config = ConfigFolder();
  QDir().mkpath(config);
  return config;
}

QString SettingsFilePath() { return WritableAppFolder() + "system.ini"; }
