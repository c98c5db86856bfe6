// TForm9, the media information window ("视频信息提示"): file, video and
// audio properties of a queued source in three groups.
//
// User-interface thread only. Reads the texts it is given (SetTexts) when
// it is shown; blocks nothing but its own modal loop.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <map>
#include <string>

#include "mediainfo/window/media_info_texts.h"

class TForm9 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm9(QWidget* parent = nullptr);

  // The texts the next showing fills in.
  void SetTexts(const TMediaInfoTexts& texts) { texts_ = texts; }
  const TMediaInfoTexts& Texts() const { return texts_; }
  // The value label beside a caption ("文件名：" ...); null for another text.
  QLabel* Value(const QString& caption) const;
  QPushButton* OkButton() const { return okButton_; }
  QPushButton* DetailsButton() const { return detailsButton_; }
  // The details window "显示详细信息" opened last, while it is open.
  QDialog* DetailsWindow() const { return details_; }

  void FormShow();
  void Button1Click();     // applies the saved skin
  void Button2Click();     // fills the labels
  void suiButton1Click();  // "确定"
  void suiButton2Click();  // "显示详细信息": the whole report, selectable

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TMediaInfoTexts texts_;
  std::map<QString, QLabel*> values_;
  QPushButton* okButton_ = nullptr;
  QPushButton* detailsButton_ = nullptr;
  QPointer<QDialog> details_;
};
