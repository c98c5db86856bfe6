/*
 * Builds the media information dialog from one static table, kGroups, of captions and value
 * getters. The constructor lays out a caption label and a value label for each row and indexes the
 * value labels by caption. Button2Click later runs each getter on the stored texts and writes the
 * matching label. Showing the dialog centres it, applies the saved skin and fills the labels, in
 * that order. The details button opens a read-only copy of the whole report.
 */
#include "mediainfo/window/media_info_window.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "services/about_links.h"
#include "services/skin.h"

namespace {

using TValueOf = std::string (*)(const TMediaInfoTexts&);

struct TInfoRow {
  const char* Caption;
  TValueOf Value;
  int Row = -1;    // grid place; -1: the next row, first column, whole width
  int Column = 0;  // 0 or 1 (the right half)
};

struct TInfoGroup {
  const char* Title;
  std::initializer_list<TInfoRow> Rows;
};

std::string Trimmed(const std::string& s) {
  // Strips spaces and line breaks at both ends, so " 1.00 KB\r\n" becomes "1.00 KB"; a string made
  // only of those characters becomes empty.
  const size_t b = s.find_first_not_of(" \r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \r\n") - b + 1);
}

std::string WithKbps(const std::string& value) {
  // kNoValue stays bare so that an unknown rate does not read as a number of kbps.
  return value == kNoValue ? value : value + "  kbps";
}

const TInfoGroup kGroups[] = {
    {"文件格式信息",
     {{"文件名：", [](const TMediaInfoTexts& t) { return FileNamePart(t.FileName); }, 0, 0},
      {"文件格式：", [](const TMediaInfoTexts& t) { return t.FormatName; }, 1, 0},
      {"播放时长：", [](const TMediaInfoTexts& t) { return Trimmed(t.DurationText); }, 2, 0},
      {"文件大小：", [](const TMediaInfoTexts& t) { return Trimmed(t.FileSizeText); }, 2, 1},
      {"比特率：", [](const TMediaInfoTexts& t) { return Trimmed(t.BitRateText); }, 3, 0},
      {"文件格式全名：", [](const TMediaInfoTexts& t) { return t.FormatLongName; }, 1, 1},
      {"文件扩展名：", [](const TMediaInfoTexts& t) { return ExtensionPart(t.FileName); }, 3, 1}}},
    {"视频格式信息",
     {{"视频分辨率：",
       [](const TMediaInfoTexts& t) {
         // Only the width is tested; a known width is joined with whatever the height text holds,
         // as in "1920*1080".
         return t.WidthText == kNoValue ? std::string(kNoValue) : t.WidthText + "*" + t.HeightText;
       }},
      {"视频帧率：", [](const TMediaInfoTexts& t) { return t.FrameRateText; }},
      {"视频比特率：", [](const TMediaInfoTexts& t) { return WithKbps(t.VideoBitRateText); }},
      {"视频流信息：", [](const TMediaInfoTexts& t) { return t.VideoLine; }}}},
    {"音频格式信息",
     {{"音频采样率：", [](const TMediaInfoTexts& t) { return t.SampleRateText; }},
      {"音频声道：",
       [](const TMediaInfoTexts& t) {
         // Without an audio record the channel label is kNoValue, whatever the channels text says.
         return t.HasAudio ? ChannelsLabelText(t.ChannelsText) : std::string(kNoValue);
       }},
      {"音频比特率：", [](const TMediaInfoTexts& t) { return WithKbps(t.AudioBitRateText); }},
      {"音频流信息：", [](const TMediaInfoTexts& t) { return t.AudioLine; }}}},
};

}  // namespace

TForm9::TForm9(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("视频信息提示"));
  setFixedSize(650, 443);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(6);
  for (const TInfoGroup& g : kGroups) {
    auto* box = new QGroupBox(QString::fromUtf8(g.Title), this);
    auto* grid = new QGridLayout(box);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    int next = 0;
    for (const TInfoRow& r : g.Rows) {
      // Rows without a place stack one under another after the last row used and span the three
      // grid columns right of their caption. Placed rows take a single column in their half.
      const int row = r.Row >= 0 ? r.Row : next;
      next = row + 1;
      // Captions sit in grid columns 0 and 2 and values in columns 1 and 3, which is why only
      // columns 1 and 3 stretch.
      const int column = r.Column * 2;
      const int span = r.Row >= 0 ? 1 : 3;
      grid->addWidget(new QLabel(QString::fromUtf8(r.Caption), box), row, column, Qt::AlignTop);
      auto* value = new QLabel(box);
      value->setTextInteractionFlags(Qt::TextSelectableByMouse);
      value->setWordWrap(true);
      value->setMinimumWidth(10);
      grid->addWidget(value, row, column + 1, 1, span);
      // The caption string is the key that Value and Button2Click use, so the captions in kGroups
      // must stay distinct or later rows overwrite earlier entries.
      values_[QString::fromUtf8(r.Caption)] = value;
    }
    layout->addWidget(box);
  }
  layout->addStretch();
  auto* buttons = new QHBoxLayout;
  detailsButton_ = new QPushButton(QStringLiteral("显示详细信息"), this);
  okButton_ = new QPushButton(QStringLiteral("确定"), this);
  okButton_->setDefault(true);
  buttons->addWidget(detailsButton_);
  buttons->addStretch();
  buttons->addWidget(okButton_);
  layout->addLayout(buttons);
  connect(okButton_, &QPushButton::clicked, this, &TForm9::suiButton1Click);
  connect(detailsButton_, &QPushButton::clicked, this, &TForm9::suiButton2Click);
}

QLabel* TForm9::Value(const QString& caption) const {
  auto it = values_.find(caption);
  return it == values_.end() ? nullptr : it->second;
}

void TForm9::showEvent(QShowEvent* event) {
  CentreOnDesktop(this);
  FormShow();
  QDialog::showEvent(event);
}

void TForm9::FormShow() {
  Button1Click();
  Button2Click();
}

void TForm9::Button1Click() { ApplySavedSkin(this); }

void TForm9::Button2Click() {
  // Every label is written for each file, so nothing of the previous one
  // stays; nor does its details window.
  for (const TInfoGroup& g : kGroups)
    for (const TInfoRow& r : g.Rows)
      Value(QString::fromUtf8(r.Caption))->setText(QString::fromStdString(r.Value(texts_)));
  // Deleting through the QPointer does nothing when the details window is already gone.
  delete details_.data();
}

void TForm9::suiButton1Click() { close(); }

void TForm9::suiButton2Click() {
  // Any details window still open is destroyed before a new one is made. WA_DeleteOnClose then
  // clears details_ once the user closes the new window.
  delete details_.data();
  details_ = new QDialog(this);
  details_->setAttribute(Qt::WA_DeleteOnClose);
  details_->setWindowTitle(QStringLiteral("详细信息"));
  details_->resize(640, 400);
  auto* layout = new QVBoxLayout(details_);
  auto* text = new QPlainTextEdit(details_);
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  text->setPlainText(
      QString::fromStdString(texts_.Report).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  layout->addWidget(text);
  auto* ok = new QPushButton(QStringLiteral("确定"), details_);
  connect(ok, &QPushButton::clicked, details_, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignRight);
  details_->show();
}
