// TForm7, the profile catalogue: the target profiles as large icons.
// The main window shows it modally when files are added (ChooseProfile);
// "下一步" leads on to the option settings dialog, whose "确定" ends both
// and whose "取消" comes back here.
//
// Reads and writes the main window's TOptionSettings (ProfileIndex) on the
// user-interface thread only. Messages go through IUserPrompts.
#pragma once

#include <QDialog>
#include <QString>

#include "profiles/option_settings.h"

class IUserPrompts;
class QLabel;
class QListWidget;
class QPushButton;
class TForm8;

class TForm7 : public QDialog {
  Q_OBJECT

 public:
  TForm7(TOptionSettings& settings, IUserPrompts& prompts, QWidget* parent = nullptr);

  // The dialog "下一步" opens; without one, going on ends the catalogue at once.
  void SetOptionsDialog(TForm8* dialog) { options_ = dialog; }

  // Shows the catalogue modally, then the option settings dialog, until the
  // user confirms settings (true) or leaves the catalogue (false: "取消" or
  // the window's close button, both leaving CatalogueResult "2").
  bool ChooseProfile();

  // "1" while open or after leaving forwards, "2" after a cancel.
  QString CatalogueResult = QStringLiteral("1");

  // Handlers, callable directly.
  void Button2Click();            // fills the list, selects the first profile
  void FormShow();                // CatalogueResult "1" and the saved skin
  void suiListView1SelectItem();  // ProfileIndex from the selection
  void suiButton1Click();         // "下一步"
  void suiListView1DblClick();    // a double click in the list: same as "下一步"
  void suiButton2Click();         // "取消"

  // The controls, for the windows that drive this one and for tests.
  QLabel* Prompt() const { return Label1; }
  QListWidget* ProfileList() const { return suiListView1; }
  QPushButton* NextButton() const { return suiButton1; }    // "下一步"
  QPushButton* CancelButton() const { return suiButton2; }  // "取消"

 public slots:
  // The close button and Escape count as "取消".
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  // In the list: a click beside the profiles clears the selection; a double
  // click anywhere, on a profile or beside them, goes on as "下一步" does.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* Label1 = nullptr;
  QListWidget* suiListView1 = nullptr;
  QPushButton* suiButton1 = nullptr;  // "下一步"
  QPushButton* suiButton2 = nullptr;  // "取消"
  TOptionSettings& settings_;
  IUserPrompts& prompts_;
  TForm8* options_ = nullptr;
};
