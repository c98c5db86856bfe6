// TForm5, the start-up password window ("密码窗口"), and the lock check
// that the program's start runs before any other window exists.
//
// The lock is read by services/lockcore/lock_state.h; its values are
// password hashes, checked here and never kept in clear. User-interface
// thread only. The check hashes once per entry (a fraction of a second, the
// stored cost being bounded) on that thread.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/lockcore/lock_state.h"

class TForm5 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm5(QWidget* parent = nullptr);

  QLineEdit* Edit() const { return edit_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* QuitButton() const { return quit_; }
  // Set by a wrong entry, "退出" or any close but "确定": the program ends.
  bool Refused() const { return refused_; }
  // The lock that "确定" checks the entry against; until one is set, the
  // lock of LockFolders() as it is read at that moment.
  void SetLock(TLockState lock) { lock_ = std::move(lock); }

  void FormShow();
  void suiButton2Click();  // "确定"
  void suiButton1Click();  // "退出"

  // Shows the error box of a refused entry (wrong password or damaged lock
  // data) with its message.
  std::function<void(QWidget* parent, const QString& message)> ShowLockError;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  QLineEdit* edit_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* quit_ = nullptr;
  std::optional<TLockState> lock_;
  bool refused_ = true;  // until "确定" accepts
  bool closingByCheck_ = false;
};

// True when Alt (alone) and F4 are pressed: the window discards it.
bool IsAltF4(const QKeyEvent& event);

// The start-up check over the lock of these registry folders (LockFolders()
// in the program): no lock, or an entry that opens it, gives true and
// start-up continues; a wrong entry, damaged lock data, "退出" or closing
// the window gives false, and the caller ends the program. form is the
// window to ask with, shown modally only when a lock is on.
bool RunStartupLock(TForm5& form, const std::vector<std::string>& lockFolders);
