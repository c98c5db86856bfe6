// TForm5, the start-up password window ("密码窗口"), and the lock check at
// the main window's first showing.
//
// The lock is the key of services/lockcore/lock_key.h in the machine hive;
// its values are password hashes, checked here and never kept in clear.
// User-interface thread only. The check hashes once per entry (a fraction
// of a second) on that thread.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "services/lockcore/lock_key.h"

class TForm5 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm5(QWidget* parent = nullptr);

  QLineEdit* Edit() const { return edit_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* QuitButton() const { return quit_; }
  // Set by a wrong entry, "退出" or any close but "确定": the program ends.
  bool Refused() const { return refused_; }

  void FormShow();
  void suiButton2Click();  // "确定"
  void suiButton1Click();  // "退出"

  // Shows the error box of a wrong entry; replaced by tests, which cannot
  // answer a modal box.
  std::function<void(QWidget* parent)> ShowWrongPassword;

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
  bool refused_ = true;  // until "确定" accepts
  bool closingByCheck_ = false;
};

// True when Alt (alone) and F4 are pressed: the window discards it.
bool IsAltF4(const QKeyEvent& event);

// The check at the main window's first showing: no lock key, or the right
// entry, gives true (start-up continues); a wrong entry or closing the
// window gives false (the caller closes the main window, ending the
// program). form is the window to ask with.
bool RunStartupLock(TForm5& form);
