// The questions the add commands and their dialogs put to the user: the
// open-file dialogs, information message boxes and opening a file with the
// desktop's program. Windows take this interface so that tests can answer
// without a user; TQtUserPrompts is the real one.
//
// Everything here runs on the user-interface thread; the real dialogs are
// modal and return when the user has answered.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

class IUserPrompts {
 public:
  virtual ~IUserPrompts() = default;
  // One existing file, with the first name filter selected; empty when the
  // user cancels.
  virtual QString OpenOneFile(QWidget* parent, const QStringList& nameFilters) = 0;
  // Several existing files in the order the dialog lists them; empty when the
  // user cancels.
  virtual QStringList OpenSeveralFiles(QWidget* parent, const QStringList& nameFilters) = 0;
  // A modal message box with an information icon and an OK button.
  virtual void Inform(QWidget* parent, const QString& title, const QString& text) = 0;
  // Opens a file with the program the desktop associates with it; nothing is
  // reported when that fails.
  virtual void OpenWithDesktop(const QString& path) = 0;
};

class TQtUserPrompts : public IUserPrompts {
 public:
  QString OpenOneFile(QWidget* parent, const QStringList& nameFilters) override;
  QStringList OpenSeveralFiles(QWidget* parent, const QStringList& nameFilters) override;
  void Inform(QWidget* parent, const QString& title, const QString& text) override;
  void OpenWithDesktop(const QString& path) override;
};

// The process's real prompts.
IUserPrompts& RealUserPrompts();
