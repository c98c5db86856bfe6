#include "app/add_prompts.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace {

// The name filters carry their masks twice: once in the label the user reads
// and once, blank-separated, where the dialog takes its patterns from; hiding
// the details shows only the label.
QStringList RunOpenDialog(QWidget* parent, const QStringList& nameFilters,
                          QFileDialog::FileMode mode) {
  QFileDialog dialog(parent, QStringLiteral("打开"));
  dialog.setFileMode(mode);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  dialog.setSizeGripEnabled(true);
  dialog.setNameFilters(nameFilters);
  if (!nameFilters.isEmpty()) dialog.selectNameFilter(nameFilters.first());
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

}  // namespace

QString TQtUserPrompts::OpenOneFile(QWidget* parent, const QStringList& nameFilters) {
  const QStringList files = RunOpenDialog(parent, nameFilters, QFileDialog::ExistingFile);
  return files.isEmpty() ? QString() : files.first();
}

QStringList TQtUserPrompts::OpenSeveralFiles(QWidget* parent, const QStringList& nameFilters) {
  return RunOpenDialog(parent, nameFilters, QFileDialog::ExistingFiles);
}

void TQtUserPrompts::Inform(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

void TQtUserPrompts::OpenWithDesktop(const QString& path) {
  // A file URL, never a command line: the name cannot be read as options.
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

IUserPrompts& RealUserPrompts() {
  static TQtUserPrompts prompts;
  return prompts;
}
