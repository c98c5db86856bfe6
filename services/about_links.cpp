#include "services/about_links.h"

#include <QDesktopServices>
#include <QPainter>
#include <QSvgRenderer>
#include <QUrl>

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
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(QStringLiteral(":/about/logo.svg"));
  QPainter painter(&pixmap);
  renderer.render(&painter);
  return pixmap;
}
