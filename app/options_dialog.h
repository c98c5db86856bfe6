// TForm8, the option settings dialog: the encoders, rates, sizes, filters,
// volume and cut window of the chosen profile, over TOptionDialogModel.
// The widgets show the model; a user's choice in a list goes to the model
// (which refills dependent lists) and the lists are shown again.
//
// User-interface thread only. Reads ProfileIndex and SourceFileName of the
// main window's TOptionSettings and writes the rest on "确定". Owns its own
// converter component, used only to read the source's duration while the
// dialog is shown (the task is released right after reading).
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <functional>

#include "converter/ffmpeg_vcl.h"
#include "profiles/option_dialog_model.h"
#include "profiles/option_settings.h"

class IUserPrompts;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TForm8 : public QDialog {
  Q_OBJECT

 public:
  TForm8(TOptionSettings& settings, IUserPrompts& prompts, QWidget* parent = nullptr);
  ~TForm8() override;

  // The text of the main window's output-folder box, read at each fill.
  void SetOutputDirSource(std::function<QString()> source) { outputDir_ = std::move(source); }

  // Before each add: the cut box is cleared, and allowed for one file only.
  void ResetCutBox(bool allowed);

  // Handlers and operations, callable directly.
  void FormShow();            // skin, clear, fill the lists, then the source's duration
  void Button1Click();        // the saved skin
  void Button3Click();        // clears the dialog
  void Button2Click();        // fills the lists for ProfileIndex
  void Button5Click();        // reads the source duration, prefills the cut window
  bool Button4Click();        // the assembly; false when the cut window is refused
  void suiComboBox1Change();  // the user chose a video encoder
  void suiComboBox5Change();  // the user chose an audio encoder
  void suiCheckBox1Click();   // the cut box
  void suiButton1Click();     // "确定"
  void suiButton2Click();     // "取消"
  void suiButton3Click();     // "预览视频"
  // The key filter of the six time fields; true when the key was discarded.
  bool TimeFieldKeyPress(char32_t key);

  // A choice made as the user makes it: selects the item and raises the list's
  // change event. False when the list is disabled or has no such item.
  bool UserChoose(TOptionList list, int index);
  bool UserChoose(TOptionList list, const QString& item);

  QComboBox* List(TOptionList list) const { return lists_[list]; }
  const TOptionDialogModel& Model() const { return model_; }
  QString SourceDuration() const;
  QString DialogMode() const;
  QString DiscTarget() const;

  // The controls, for the windows that drive this one and for tests.
  QLineEdit* SourceBox() const { return suiEdit1; }
  QGroupBox* VideoGroup() const { return suiRadioGroup1; }
  QGroupBox* AudioGroup() const { return suiRadioGroup2; }
  QGroupBox* CutGroup() const { return suiRadioGroup3; }
  QCheckBox* CutBox() const { return suiCheckBox1; }  // "允许截取视频"
  QCheckBox* FilterBox(TVideoFilter filter) const;
  // Start hour, minute, second, then end hour, minute, second.
  const std::array<QLineEdit*, kCutFieldCount>& CutTimeFields() const { return TimeFields; }
  QPushButton* OkButton() const { return suiButton1; }       // "确定"
  QPushButton* CancelButton() const { return suiButton2; }   // "取消"
  QPushButton* PreviewButton() const { return suiButton3; }  // "预览视频"

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildWidgets();
  void ShowLists();
  void ShowFilters();
  void ShowCutWindow();

  // The lists are also reached by kind through lists_.
  QLineEdit* suiEdit1 = nullptr;  // source
  QComboBox* suiComboBox1 = nullptr;
  QComboBox* suiComboBox2 = nullptr;
  QComboBox* suiComboBox3 = nullptr;
  QComboBox* suiComboBox4 = nullptr;
  QComboBox* suiComboBox5 = nullptr;
  QComboBox* suiComboBox6 = nullptr;
  QComboBox* suiComboBox7 = nullptr;
  QComboBox* suiComboBox8 = nullptr;
  QComboBox* suiComboBox9 = nullptr;
  QComboBox* suiComboBox10 = nullptr;
  QGroupBox* suiRadioGroup1 = nullptr;
  QGroupBox* suiRadioGroup2 = nullptr;
  QGroupBox* suiRadioGroup3 = nullptr;
  QCheckBox* suiCheckBox1 = nullptr;                    // "允许截取视频"
  QCheckBox* suiCheckBox2 = nullptr;                    // horizontal flip
  QCheckBox* suiCheckBox3 = nullptr;                    // vertical flip
  QCheckBox* suiCheckBox4 = nullptr;                    // negative
  std::array<QLineEdit*, kCutFieldCount> TimeFields{};  // start h, m, s, end h, m, s
  QPushButton* suiButton1 = nullptr;                    // "确定"
  QPushButton* suiButton2 = nullptr;                    // "取消"
  QPushButton* suiButton3 = nullptr;                    // "预览视频"

  TOptionSettings& settings_;
  IUserPrompts& prompts_;
  std::function<QString()> outputDir_;
  TOptionDialogModel model_;
  std::array<QComboBox*, kOptionListCount> lists_{};
  QLabel* cutNote_ = nullptr;  // what the cut window does with copied pictures
  TFFmpegVCL durationReader_;
};
