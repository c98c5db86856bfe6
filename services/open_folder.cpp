/*
 * Sends each open request to the installed opener when one is set, else to QDesktopServices; the
 * opener is one function-local static.
 */
#include "services/open_folder.h"

#include <QDesktopServices>

namespace {

TDesktopOpener& Installed() {
  static TDesktopOpener opener;
  return opener;
}

}  // namespace

bool OpenWithDesktop(const QUrl& url) {
  if (Installed()) return Installed()(url);
  return QDesktopServices::openUrl(url);
}

bool OpenLocalPath(const QString& path) { return OpenWithDesktop(QUrl::fromLocalFile(path)); }

void SetDesktopOpener(TDesktopOpener opener) { Installed() = std::move(opener); }
