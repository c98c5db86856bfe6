// Handing a folder, file, web page or mail link to the desktop's opener.
// The system form asks QDesktopServices (which runs xdg-open with an
// argument vector, never a shell string); tests install a recorder.
#pragma once

#include <QUrl>
#include <functional>

using TDesktopOpener = std::function<bool(const QUrl& url)>;

// Opens url with the desktop's associated program; the opener's result.
bool OpenWithDesktop(const QUrl& url);
// Opens a local folder or file.
bool OpenLocalPath(const QString& path);
// Replaces the opener; an empty function restores QDesktopServices.
// User-interface thread.
void SetDesktopOpener(TDesktopOpener opener);
