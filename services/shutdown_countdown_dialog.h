// The window of the countdown before an automatic shut-down: the seconds
// left and "取消". It counts while it shows, without holding up the
// event loop, and blocks the other windows so that no new run starts under
// it. Cancelling ("取消", Esc, closing it) keeps the computer up.
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>

#include "services/shutdown_countdown.h"

class QLabel;
class QPushButton;

class TShutdownCountdownDialog : public QDialog {
  Q_OBJECT
 public:
  // action runs when the countdown has reached zero, after the dialog has
  // closed. The dialog deletes itself once closed.
  explicit TShutdownCountdownDialog(std::function<void()> action, QWidget* parent = nullptr,
                                    int seconds = kShutdownCountdownSeconds);

  // One second has passed (the timer calls it; tests call it directly).
  void Tick();
  const TShutdownCountdown& Countdown() const { return countdown_; }
  QLabel* TextLabel() const { return text_; }
  QPushButton* CancelButton() const { return cancel_; }

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Expired();

  std::function<void()> action_;
  TShutdownCountdown countdown_;
  QTimer timer_;  // one tick a second while the dialog shows
  QLabel* text_ = nullptr;
  QPushButton* cancel_ = nullptr;
};
