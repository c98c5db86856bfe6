/*
 * Builds the start-up password dialog and decides whether start-up may go on. The constructor lays
 * out the prompt, picture, masked entry and two buttons, and routes key presses of the controls
 * through the dialog's filter. Each show clears the entry and sets the refusal flag. Only a
 * confirm click whose entry opens the lock clears it; quitting, Escape and window closes leave it
 * set. RunStartupLock hands the lock to the form and reads Refused after the modal run.
 */
#include "services/password_window.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>

#include "services/about_links.h"
#include "services/qt_text.h"
#include "services/skin.h"

namespace {

constexpr char kPrompt[] = "请输入您设置的密码：";

void ShowLockErrorBox(QWidget* parent, const QString& message) {
  QMessageBox::critical(parent, QStringLiteral("错误"), message);
}

}  // namespace

bool IsAltF4(const QKeyEvent& event) {
  // The keypad flag is dropped so that Alt with a keypad-marked F4 still matches; any other extra
  // modifier, as in Alt+Shift+F4, does not.
  const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
  return event.key() == Qt::Key_F4 && mods == Qt::AltModifier;
}

// ShowLockError starts as a message box; being a public function object, it can be swapped for one
// that records the message.
TForm5::TForm5(QWidget* parent) : QDialog(parent), ShowLockError(ShowLockErrorBox) {
  setWindowTitle(QStringLiteral("密码窗口"));
  setFixedSize(344, 203);
  auto* label = new QLabel(Text(kPrompt), this);
  label->setFixedHeight(20);
  auto* picture = new QLabel(this);
  picture->setPixmap(ProductPicture(QSize(96, 102)));
  picture->setFixedSize(96, 102);
  edit_ = new QLineEdit(this);
  edit_->setEchoMode(QLineEdit::Password);
  edit_->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"
  edit_->setFixedHeight(24);
  ok_ = new QPushButton(QStringLiteral("确定"), this);
  ok_->setMinimumSize(88, 28);
  ok_->setDefault(true);
  quit_ = new QPushButton(QStringLiteral("退出"), this);
  quit_->setMinimumSize(88, 28);

  // The prompt over the entry, beside the picture; the buttons at the
  // bottom right.
  auto* entry = new QVBoxLayout;
  entry->setSpacing(10);
  entry->addSpacing(16);
  entry->addWidget(label);
  entry->addWidget(edit_);
  entry->addStretch();
  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  top->addWidget(picture, 0, Qt::AlignTop);
  top->addLayout(entry, 1);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(quit_);
  buttons->addSpacing(2);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 20, 14, 25);
  layout->addLayout(top);
  layout->addStretch();
  layout->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, &TForm5::suiButton2Click);
  connect(quit_, &QPushButton::clicked, this, &TForm5::suiButton1Click);
  // The window sees key presses before its controls.
  for (QWidget* w :
       {static_cast<QWidget*>(edit_), static_cast<QWidget*>(ok_), static_cast<QWidget*>(quit_)})
    w->installEventFilter(this);
}

void TForm5::showEvent(QShowEvent* event) {
  CentreOnDesktop(this);
  FormShow();
  QDialog::showEvent(event);
}

void TForm5::FormShow() {
  edit_->clear();
  // Reset on every show, so a form shown again starts refused until a new entry opens the lock.
  refused_ = true;
  ApplySavedSkin(this);
  edit_->setFocus();
}

void TForm5::suiButton2Click() {
  const std::string entry = edit_->text().toStdString();
  // A lock given by SetLock wins; otherwise the lock folders are read now, at the click.
  const TLockVerdict verdict = CheckLockEntry(lock_ ? *lock_ : ReadLockState(LockFolders()), entry);
  const bool right = verdict == TLockVerdict::Opens;
  if (!right)
    ShowLockError(this, QString::fromUtf8(verdict == TLockVerdict::Damaged ? kLockDamagedMessage
                                                                           : kLockWrongMessage));
  refused_ = !right;
  // Set around done() so that closeEvent, should it run during this close, does not overwrite the
  // verdict just stored in refused_.
  closingByCheck_ = true;
  if (right)
    accept();
  else
    done(QDialog::Rejected);
  closingByCheck_ = false;
}

void TForm5::suiButton1Click() {
  refused_ = true;
  closingByCheck_ = true;
  done(QDialog::Rejected);
  closingByCheck_ = false;
}

bool TForm5::eventFilter(QObject* watched, QEvent* event) {
  // Returning true stops Alt+F4 at the entry and buttons before they handle it.
  if (event->type() == QEvent::KeyPress && IsAltF4(*static_cast<QKeyEvent*>(event))) return true;
  return QDialog::eventFilter(watched, event);
}

void TForm5::keyPressEvent(QKeyEvent* event) {
  if (IsAltF4(*event)) return event->accept();  // discarded
  // Escape would reject the dialog: that is a close, which ends the program.
  QDialog::keyPressEvent(event);
}

void TForm5::closeEvent(QCloseEvent* event) {
  // A close from the window manager (or Alt+F4 handled there) is a refusal.
  if (!closingByCheck_) refused_ = true;
  QDialog::closeEvent(event);
}

void TForm5::reject() {
  // Escape and other rejections arrive here and mark a refusal.
  refused_ = true;
  QDialog::reject();
}

bool RunStartupLock(TForm5& form, const std::vector<std::string>& lockFolders) {
  // With no lock on, the form is never shown and start-up continues.
  TLockState lock = ReadLockState(lockFolders);
  if (!lock.On()) return true;
  form.SetLock(std::move(lock));
  form.exec();
  return !form.Refused();
}
