/*
 * Opens a link only when it parses strictly as an http or https address with a host, or as a
 * mailto address with a path. Also renders the embedded SVG picture onto a transparent pixmap and
 * centres a window on its screen's free area.
 */
#include "services/about_links.h"

#include <QDesktopServices>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QUrl>
#include <QWidget>

bool OpenWebOrMailLink(const QString& address) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  const bool web = (scheme == "http" || scheme == "https") && !url.host().isEmpty();
  const bool mail = scheme == "mailto" && !url.path().isEmpty();
  if (!url.isValid() || !(web || mail)) return false;
  return QDesktopServices::openUrl(url);
}

QPixmap ProductPicture(const QSize& size) {
  // The picture lives in this static library; this keeps it linked in.
  Q_INIT_RESOURCE(about_images);
  QPixmap pixmap(size);
  // A new pixmap's contents are undefined, so it is cleared before the SVG is painted over it.
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(QStringLiteral(":/about/logo.svg"));
  QPainter painter(&pixmap);
  renderer.render(&painter);
  return pixmap;
}

void CentreOnDesktop(QWidget* window) {
  const QScreen* screen = window->screen();
  if (!screen) return;
  QRect frame = window->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}
