// The live preview window of a converting task.
//
// TPreviewer is what the engine holds (TFramePreviewer). Preview runs on
// the engine's thread while the engine holds its preview lock, so it never
// waits for the user-interface thread: it copies the bitmap into a slot
// (newest frame wins, a frame not yet drawn is dropped) and posts one draw
// to the user-interface thread when none is queued. The window
// (TPreviewWindow) lives on the user-interface thread only; the slot's lock
// is held just for the copy and never while anything waits, so a stop or a
// preview switch on the user-interface thread cannot dead-lock with it.
//
// The window: always on top, a tool window with only a close button,
// centred, its client area the size of the first frame (kept) or, when the
// window would not fit on the screen, that size scaled down with its shape
// kept; the frame's time as caption ("hh:mm:ss.mmm" or "N/A"), dragged by
// any point of its body. Once the user closes it, Preview returns false for
// good and no window reappears; the engine then frees the previewer.
#pragma once

#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/core/frame_previewer.h"

// The caption of a frame: "%.2d:%.2d:%.2d.%.3d" of the µs value, "N/A" for
// the libraries' no-value marker.
std::string PreviewCaption(std::int64_t pts);

// The client area of the preview window for a frame of the given size,
// centred in `available` (a screen's free area) with the window manager's
// `decorations` around it: the frame's size, or the largest size of the
// frame's shape (rounded down, at least 1 x 1) with which the decorated
// window fits.
QRect PreviewGeometry(QSize frame, const QRect& available, const QMargins& decorations);

class TPreviewWindow;

// Shared by the engine-side previewer and its window.
struct TPreviewSlot {
  std::mutex Lock;  // guards the three fields below; held only to copy
  std::optional<TBitmap> Bitmap;
  std::int64_t Pts = 0;
  bool DrawQueued = false;
  std::atomic<bool> Closed{false};
  std::atomic<bool> Released{false};  // the engine let go of the previewer
  QPointer<TPreviewWindow> Window;    // user-interface thread only
};

class TPreviewWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TPreviewWindow(std::shared_ptr<TPreviewSlot> slot);
  // Sizes the window for frames of this size and centres it on the primary
  // screen, all of it inside the screen's free area.
  void Place(QSize frame);
  // The frame shown (a copy of the last bitmap drawn).
  const QImage& Frame() const { return frame_; }
  void ShowFrame(const TBitmap& bitmap, std::int64_t pts);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::shared_ptr<TPreviewSlot> slot_;
  QImage frame_;
  std::optional<QPoint> dragOffset_;  // cursor to window origin while dragging by hand
};

class TPreviewer : public TFramePreviewer {
 public:
  TPreviewer();
  // Any thread; the window is deleted on the user-interface thread (later,
  // when called elsewhere: nothing waits).
  ~TPreviewer() override;
  bool Preview(const TBitmap& bitmap, int frameNumber, std::int64_t pts) override;

  const std::shared_ptr<TPreviewSlot>& Slot() const { return slot_; }

 private:
  std::shared_ptr<TPreviewSlot> slot_;
};

// Installs TPreviewer as the engine's previewer factory (the program does
// this once; idempotent).
void InstallPreviewerFactory();
