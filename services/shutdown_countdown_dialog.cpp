/*
 * Wraps a TShutdownCountdown in a modal dialog that deletes itself once closed. A one-second timer
 * drives Tick, which advances the countdown and refreshes the label only while it still counts. At
 * zero the countdown calls Expired, which stops the timer, closes the dialog and then runs the
 * caller's action. The timer starts in showEvent, so a dialog that is built but never shown never
 * counts.
 */
#include "services/shutdown_countdown_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "services/skin.h"

namespace {

constexpr char kTitle[] = "关闭计算机";
constexpr char kCancel[] = "取消";

}  // namespace

// countdown_ calls back into Expired through this; members initialise in declaration order, so
// action_ is already set when countdown_ is built.
TShutdownCountdownDialog::TShutdownCountdownDialog(std::function<void()> action, QWidget* parent,
                                                   int seconds)
    : QDialog(parent), action_(std::move(action)), countdown_(seconds, [this] { Expired(); }) {
  setObjectName(QStringLiteral("ShutdownCountdown"));
  setWindowTitle(QString::fromUtf8(kTitle));
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(true);
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);
  text_ = new QLabel(QString::fromStdString(ShutdownCountdownText(countdown_.SecondsLeft())), this);
  text_->setMinimumWidth(240);
  cancel_ = new QPushButton(QString::fromUtf8(kCancel), this);
  cancel_->setDefault(true);  // Enter cancels too: the safe answer
  connect(cancel_, &QPushButton::clicked, this, &TShutdownCountdownDialog::reject);

  auto* message = new QHBoxLayout;
  message->addWidget(icon);
  message->addWidget(text_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(message);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, &TShutdownCountdownDialog::Tick);
}

void TShutdownCountdownDialog::showEvent(QShowEvent* event) {
  // The skin is read again at each showing, so a skin chosen since the last showing applies here
  // too.
  ApplySavedSkin(this);
  timer_.start();
  QDialog::showEvent(event);
}

void TShutdownCountdownDialog::Tick() {
  countdown_.Tick();
  // Once expired or cancelled the dialog is closing, so the label keeps the last number it showed.
  if (countdown_.State() == csCounting)
    text_->setText(QString::fromStdString(ShutdownCountdownText(countdown_.SecondsLeft())));
}

void TShutdownCountdownDialog::reject() {
  // Cancel comes first, so a tick already queued finds csCancelled and does nothing.
  countdown_.Cancel();
  timer_.stop();
  QDialog::reject();
}

void TShutdownCountdownDialog::Expired() {
  timer_.stop();
  // Closed before the action: a shut-down that is refused leaves no
  // window counting at zero, and the action may end the program.
  const std::function<void()> action = action_;
  accept();
  if (action) action();
}
