// The program's temporary folder ("temp" in the application folder),
// removed when the main window closes.
#pragma once

#include <QString>

// AppFolder() + "temp".
QString TempFolderPath();
// Deletes folder with its contents. Symbolic links inside are removed as
// links, never followed, so nothing outside the folder is touched; when
// folder itself is a link, only the link goes. Failures are ignored; true
// when nothing is left.
bool DeleteDir(const QString& folder);
// Removes TempFolderPath() when it exists.
void RemoveTempFolder();
