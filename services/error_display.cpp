/*
 * Turns exceptions that escape Qt's event delivery into a modal message box. notify catches them,
 * and DoException builds the text and icon from the two helpers. The box is parented to whichever
 * window is active at that moment.
 */
#include "services/error_display.h"

#include "engine/core/ffmpeg_exception.h"

QString ErrorDisplayText(const QString& message) {
  // Compares the last character's code: "file" becomes "file.", while "done!" stays as it is,
  // because "!" codes below ".".
  if (!message.isEmpty() && message.back() > QChar('.')) return message + ".";
  return message;
}

QMessageBox::Icon ErrorDisplayIcon(const std::exception* error) {
  return dynamic_cast<const FFmpegException*>(error) ? QMessageBox::Warning : QMessageBox::Critical;
}

void DoException(const std::exception* error) {
  const QString message =
      error ? QString::fromUtf8(error->what()) : QStringLiteral("Unknown exception");
  QWidget* owner = QApplication::activeWindow();
  QMessageBox box(ErrorDisplayIcon(error), kApplicationTitle, ErrorDisplayText(message),
                  QMessageBox::Ok, owner);
  box.exec();
}

TQuorvexApplication::TQuorvexApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(kApplicationTitle);
}

bool TQuorvexApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    DoException(&error);
  } catch (...) {
    DoException(nullptr);
  }
  // After an exception, the event counts as not handled.
  return false;
}
