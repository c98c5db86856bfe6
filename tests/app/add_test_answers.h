// Answers for the add windows in tests: prompts that record what the user
// would be told and answer the open dialogs from a list, and a script that
// acts in modal dialogs (catalogue, option settings) once each is shown.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "app/add_prompts.h"

struct TToldMessage {
  QString Title;
  QString Text;
};

class TAnsweringPrompts : public IUserPrompts {
 public:
  QString OpenOneFile(QWidget*, const QStringList& nameFilters) override {
    Filters = nameFilters;
    return files_.empty() ? QString() : Take().value(0);
  }
  QStringList OpenSeveralFiles(QWidget*, const QStringList& nameFilters) override {
    Filters = nameFilters;
    return files_.empty() ? QStringList() : Take();
  }
  void Inform(QWidget*, const QString& title, const QString& text) override {
    Told.push_back({title, text});
  }
  void OpenWithDesktop(const QString& path) override { Opened << path; }

  // The next open dialog's answer (an empty list: the user cancels).
  void AnswerFiles(QStringList files) { files_.push_back(std::move(files)); }

  QStringList Filters;
  std::vector<TToldMessage> Told;
  QStringList Opened;

 private:
  QStringList Take() {
    QStringList files = files_.front();
    files_.pop_front();
    return files;
  }
  std::deque<QStringList> files_;
};

// Steps run in order: each waits until its dialog is shown, then acts (as
// the user would, through the dialog's handlers). Install before the modal
// call; the script polls from the event loop the dialogs run.
class TModalScript {
 public:
  TModalScript() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start(5);
  }
  void When(QDialog& dialog, std::function<void()> action) {
    steps_.push_back({&dialog, std::move(action)});
  }
  bool Done() const { return steps_.empty(); }
  // A modal dialog was left open with no step for it; the script closed it.
  bool Stuck() const { return stuck_; }

 private:
  void Tick() {
    if (steps_.empty()) {
      // Nothing scripted is left, yet a dialog waits for the user: close it so
      // the test ends with a failure instead of hanging.
      QWidget* modal = QApplication::activeModalWidget();
      if (modal && ++idleTicks_ > 400) {
        stuck_ = true;
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      }
      return;
    }
    idleTicks_ = 0;
    if (!steps_.front().first->isVisible()) return;
    auto step = std::move(steps_.front());
    steps_.pop_front();
    step.second();
  }
  QTimer timer_;
  int idleTicks_ = 0;
  bool stuck_ = false;
  std::deque<std::pair<QDialog*, std::function<void()>>> steps_;
};

// The application object of a window test, on the offscreen platform unless
// the environment chose another.
inline QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "add_window_test";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: Qt's own exit-time clean-up (input devices made by the
  // key clicks) must not run against an application already gone.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}
