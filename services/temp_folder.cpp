#include "services/temp_folder.h"

#include <filesystem>
#include <system_error>

#include "services/app_folder.h"

namespace fs = std::filesystem;

QString TempFolderPath() { return AppFolder() + "temp"; }

bool DeleteDir(const QString& folder) {
  const fs::path path(folder.toStdString());
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || !fs::exists(status)) return true;
  if (!fs::is_directory(status) && !fs::is_symlink(status)) return false;  // not a folder: kept
  // remove_all does not follow symbolic links: a link (the folder itself or
  // anything inside it) is unlinked, its target kept.
  fs::remove_all(path, ec);
  return !fs::exists(fs::symlink_status(path, ec));
}

void RemoveTempFolder() { DeleteDir(TempFolderPath()); }
