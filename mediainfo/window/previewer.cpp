#include "mediainfo/window/previewer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <cstdio>
#include <utility>

#include "engine/video/previewer_factory.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace {

// Room kept for a title bar and borders while the window manager has not
// said how large its decorations are (before the window is first shown, or
// without a window manager).
constexpr QMargins kDecorationAllowance(8, 32, 8, 8);

bool OnUserInterfaceThread() {
  return QCoreApplication::instance() &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

// User-interface thread: draws the newest frame of the slot, creating the
// window on the first one.
void DrawPending(const std::shared_ptr<TPreviewSlot>& slot) {
  std::optional<TBitmap> bitmap;
  std::int64_t pts = 0;
  {
    std::lock_guard lock(slot->Lock);
    bitmap.swap(slot->Bitmap);
    pts = slot->Pts;
    slot->DrawQueued = false;
  }
  if (!bitmap || slot->Closed || slot->Released) return;
  if (!slot->Window) {
    auto* window = new TPreviewWindow(slot);
    window->Place(QSize(bitmap->Width, bitmap->Height));
    slot->Window = window;
    window->show();
  }
  slot->Window->ShowFrame(*bitmap, pts);
}

}  // namespace

QRect PreviewGeometry(QSize frame, const QRect& available, const QMargins& decorations) {
  const QSize room = available.marginsRemoved(decorations).size();
  QSize client = frame;
  if (!frame.isEmpty() && (frame.width() > room.width() || frame.height() > room.height())) {
    // The scale is the smaller of the two ratios, computed exactly in
    // integers so the limiting side lands on the room's edge.
    const bool byWidth =
        std::int64_t(room.width()) * frame.height() <= std::int64_t(room.height()) * frame.width();
    client = byWidth ? QSize(room.width(),
                             int(std::int64_t(frame.height()) * room.width() / frame.width()))
                     : QSize(int(std::int64_t(frame.width()) * room.height() / frame.height()),
                             room.height());
    client = client.expandedTo(QSize(1, 1));
  }
  const QSize outer = client.grownBy(decorations);
  const QPoint corner = available.topLeft() + QPoint((available.width() - outer.width()) / 2,
                                                     (available.height() - outer.height()) / 2);
  return QRect(corner + QPoint(decorations.left(), decorations.top()), client);
}

std::string PreviewCaption(std::int64_t pts) {
  if (pts == AV_NOPTS_VALUE) return "N/A";
  const std::int64_t ms = pts / 1000;
  char text[64];
  std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d.%.3d", int(ms / 3600000), int(ms / 60000 % 60),
                int(ms / 1000 % 60), int(ms % 1000));
  return text;
}

TPreviewWindow::TPreviewWindow(std::shared_ptr<TPreviewSlot> slot)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      slot_(std::move(slot)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setWindowTitle(QStringLiteral("N/A"));
}

void TPreviewWindow::Place(QSize frame) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    setFixedSize(frame);
    return;
  }
  QMargins decorations = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  if (decorations.isNull()) decorations = kDecorationAllowance;
  const QRect client = PreviewGeometry(frame, screen->availableGeometry(), decorations);
  setFixedSize(client.size());
  // A top-level widget's move() places its frame, setGeometry() its client.
  setGeometry(client);
}

void TPreviewWindow::ShowFrame(const TBitmap& bitmap, std::int64_t pts) {
  frame_ = QImage(bitmap.Pixels.data(), bitmap.Width, bitmap.Height, bitmap.Stride,
                  QImage::Format_BGR888)
               .copy();
  setWindowTitle(QString::fromStdString(PreviewCaption(pts)));
  update();
}

void TPreviewWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (frame_.isNull()) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  // The window keeps the first frame's size, or that size scaled down to
  // fit on the screen; frames are fitted into it.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, frame_.size() != size());
  painter.drawImage(rect(), frame_);
}

void TPreviewWindow::closeEvent(QCloseEvent* event) {
  slot_->Closed = true;
  event->accept();
}

void TPreviewWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // The window manager moves the window when it can; otherwise follow the
  // mouse by hand.
  if (windowHandle() && windowHandle()->startSystemMove()) return;
  dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TPreviewWindow::mouseMoveEvent(QMouseEvent* event) {
  if (dragOffset_ && (event->buttons() & Qt::LeftButton))
    move(event->globalPosition().toPoint() - *dragOffset_);
}

void TPreviewWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragOffset_.reset();
}

TPreviewer::TPreviewer() : slot_(std::make_shared<TPreviewSlot>()) {}

TPreviewer::~TPreviewer() {
  slot_->Released = true;
  auto close = [slot = slot_] {
    if (slot->Window) delete slot->Window.data();
  };
  if (OnUserInterfaceThread())
    close();
  else if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, close, Qt::QueuedConnection);
}

bool TPreviewer::Preview(const TBitmap& bitmap, int, std::int64_t pts) {
  if (slot_->Closed) return false;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;  // no user interface to show it in
  bool post = false;
  {
    std::lock_guard lock(slot_->Lock);
    slot_->Bitmap = bitmap;
    slot_->Pts = pts;
    post = !std::exchange(slot_->DrawQueued, true);
  }
  if (post)
    QMetaObject::invokeMethod(
        app, [slot = slot_] { DrawPending(slot); }, Qt::QueuedConnection);
  return !slot_->Closed;
}

void InstallPreviewerFactory() {
  SetFramePreviewerFactory([] { return std::make_unique<TPreviewer>(); });
}
