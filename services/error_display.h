// The program-wide display of errors that no other code handles.
//
// TQuorvexApplication routes every exception that leaves an event handler
// to DoException, which shows it and lets the program go on (the operation
// that raised it has ended). User-interface thread.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <exception>

inline constexpr const char* kApplicationTitle = "Quorvex";

// The text shown: message with "." appended when its last character codes
// above "." (letters, digits, "/" ...); "!", "." and the like stay as they are.
QString ErrorDisplayText(const QString& message);
// A warning for an engine error (FFmpegException), an error icon otherwise.
QMessageBox::Icon ErrorDisplayIcon(const std::exception* error);
// Shows the error in a modal box titled with the application's name
// ("Quorvex") with an OK button. error null: an exception of unknown type.
void DoException(const std::exception* error);

// QApplication whose event delivery hands escaping exceptions to DoException.
class TQuorvexApplication : public QApplication {
 public:
  TQuorvexApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Runs handler, handing any exception to DoException; for work entered from
// outside Qt's event delivery (queued calls, timers run by hand, tests).
template <typename F>
void GuardedCall(F&& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    DoException(&error);
  } catch (...) {
    DoException(nullptr);
  }
}
