#include "app/toolbar_icons.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <array>
#include <utility>

namespace {

constexpr int kPictureSize = 56;

// Picture numbers of the tool bar and their files.
constexpr std::array<std::pair<int, const char*>, 8> kPictures{{
    {0, ":/icons/toolbar/add.svg"},
    {1, ":/icons/toolbar/remove.svg"},
    {2, ":/icons/toolbar/clear.svg"},
    {3, ":/icons/toolbar/start.svg"},
    {4, ":/icons/toolbar/stop.svg"},
    {5, ":/icons/toolbar/pause.svg"},
    {7, ":/icons/toolbar/skin.svg"},
    {9, ":/icons/toolbar/help.svg"},
}};

const char* PictureFile(int picture) {
  for (const auto& [number, file] : kPictures)
    if (number == picture) return file;
  return nullptr;
}

}  // namespace

// Outside any namespace: the resource's registration function is global.
static void InitResources() {
  // The pictures live in a static library; its resources are registered by hand.
  static const bool done = [] {
    Q_INIT_RESOURCE(toolbar_icons);
    return true;
  }();
  (void)done;
}

QImage ToolbarPicture(int picture) {
  InitResources();
  const char* file = PictureFile(picture);
  if (!file) return {};
  QImage image(kPictureSize, kPictureSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QSvgRenderer renderer{QString::fromLatin1(file)};
  QPainter painter(&image);
  renderer.render(&painter);
  return image;
}

QImage DisabledToolbarPicture(int picture) {
  QImage image = ToolbarPicture(picture).convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = line[x];
      // Grey raised towards white, at half the opacity.
      const int grey = 128 + qGray(p) / 2;
      line[x] = qRgba(grey, grey, grey, qAlpha(p) / 2);
    }
  }
  return image;
}

QIcon ToolbarIcon(int picture) {
  const QImage enabled = ToolbarPicture(picture);
  if (enabled.isNull()) return {};
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(enabled), QIcon::Normal);
  icon.addPixmap(QPixmap::fromImage(DisabledToolbarPicture(picture)), QIcon::Disabled);
  return icon;
}
