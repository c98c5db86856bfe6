// A side button of the queue that can be inactive without looking disabled:
// an active button and a look-alike without any action at the same place,
// of which one is shown.
#pragma once

#include <QPushButton>
#include <QStackedWidget>

class TSideButton : public QStackedWidget {
 public:
  TSideButton(const QString& caption, const QString& name, QWidget* parent = nullptr)
      : QStackedWidget(parent),
        active_(new QPushButton(caption)),
        lookAlike_(new QPushButton(caption)) {
    active_->setObjectName(name);
    lookAlike_->setObjectName(name + "Inactive");
    lookAlike_->setFocusPolicy(Qt::NoFocus);
    addWidget(active_);
    addWidget(lookAlike_);
    setFixedSize(65, 30);
  }

  QPushButton* Active() const { return active_; }
  QPushButton* LookAlike() const { return lookAlike_; }
  bool IsActive() const { return currentWidget() == active_; }
  void SetActive(bool active) { setCurrentWidget(active ? active_ : lookAlike_); }

 private:
  QPushButton* active_;
  QPushButton* lookAlike_;
};
