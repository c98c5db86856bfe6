// TForm8's handlers: showing, the user's choices, the cut window, "确定",
// "取消" and "预览视频".
#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include "app/add_prompts.h"
#include "app/add_window_look.h"
#include "app/options_dialog.h"
#include "jobs/source_duration.h"
#include "profiles/option_mapping.h"
#include "services/qt_text.h"

namespace {

// Keys that move the focus or edit without typing a character are no input
// for the key filter.
bool IsNavigationKey(const QKeyEvent& key) {
  switch (key.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Delete:
      return true;
    default:
      return key.text().isEmpty() ||
             (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  }
}

}  // namespace

void TForm8::ResetCutBox(bool allowed) {
  model_.ResetCutBox(allowed);
  ShowCutWindow();
}

void TForm8::FormShow() {
  Button1Click();
  Button3Click();
  Button2Click();
  Button5Click();
}

void TForm8::Button1Click() { ApplyWindowSkin(*this); }

void TForm8::Button3Click() {
  suiEdit1->clear();
  for (QComboBox* list : lists_) list->clear();
  for (QCheckBox* box : {suiCheckBox2, suiCheckBox3, suiCheckBox4}) {
    const QSignalBlocker block(box);
    box->setChecked(false);
  }
  settings_.VideoFilters.clear();
  settings_.VideoTag.clear();
}

void TForm8::Button2Click() {
  const QString outputDir = outputDir_ ? outputDir_() : QString();
  model_.Show(outputDir.toStdString(), settings_);
  PreselectForSource(model_, durationReader_, settings_.SourceFileName);
  suiEdit1->setText(QString::fromStdString(model_.SourceFileName()));
  ShowLists();
  ShowFilters();
}

void TForm8::Button5Click() {
  // The dialog's own component opens the source once; the task is gone again
  // before the duration is shown.
  model_.SetSourceDuration(ReadSourceDurationUs(durationReader_, settings_.SourceFileName));
  ShowCutWindow();
}

bool TForm8::UserChoose(TOptionList list, int index) {
  if (index < 0 || !model_.ChooseIndex(list, std::size_t(index))) return false;
  if (list == olVideoEncoder) suiComboBox1Change();
  if (list == olAudioEncoder) suiComboBox5Change();
  ShowLists();
  if (list == olVideoEncoder) ShowCutWindow();  // the note follows the encoder
  return true;
}

bool TForm8::UserChoose(TOptionList list, const QString& item) {
  return UserChoose(list, lists_[list]->findText(item, Qt::MatchExactly));
}

// The refills themselves are the model's (ChooseIndex); the handlers only
// show their outcome.
void TForm8::suiComboBox1Change() { ShowLists(); }
void TForm8::suiComboBox5Change() { ShowLists(); }

void TForm8::suiCheckBox1Click() {
  model_.SetCutEnabled(suiCheckBox1->isChecked());
  ShowCutWindow();
}

bool TForm8::Button4Click() {
  // The widgets are what the user sees; the model takes them as they stand.
  for (std::size_t i = 0; i < TimeFields.size(); ++i)
    model_.SetCutField(TCutField(i), TimeFields[i]->text().toStdString());
  const std::optional<std::string> refusal = model_.Accept(settings_);
  ShowCutWindow();  // empty fields now read "00"
  if (refusal) {
    prompts_.Inform(this, Text(kMessageTitle), QString::fromStdString(*refusal));
    return false;
  }
  return true;
}

void TForm8::suiButton1Click() {
  if (Button4Click()) accept();
}

void TForm8::suiButton2Click() { reject(); }

void TForm8::suiButton3Click() { prompts_.OpenWithDesktop(suiEdit1->text()); }

bool TForm8::TimeFieldKeyPress(char32_t key) {
  if (TimeFieldAcceptsKey(key)) return false;
  prompts_.Inform(this, Text(kMessageTitle), Text(kTimeFieldDigitsOnlyMessage));
  return true;
}

void TForm8::showEvent(QShowEvent* event) {
  CentreOnScreen(*this);
  FormShow();
  QDialog::showEvent(event);
}

bool TForm8::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress &&
      std::find(TimeFields.begin(), TimeFields.end(), watched) != TimeFields.end()) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (IsNavigationKey(key)) return QDialog::eventFilter(watched, event);
    const QString text = key.text();
    const char32_t code = key.key() == Qt::Key_Backspace ? 8
                          : (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)
                              ? 13
                              : text.toUcs4().value(0);
    return TimeFieldKeyPress(code);
  }
  return QDialog::eventFilter(watched, event);
}
