/*
 * Builds the fixed-size update dialog and drives one check at a time. The check button resets the
 * result area and starts TUpdateDownload into the update file. OnDownloaded then re-enables the
 * button, reads the stored description, and either reports the latest version or lists the offered
 * one and keeps its link for the download button. Showing the window resets it through FormShow,
 * and hiding it cancels the download, so a result from an earlier showing never arrives. Progress
 * moves 0, 20, 50 and 100 as the stages pass; on failure it stays at 20.
 */
#include "services/update_window.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "services/about_links.h"
#include "services/app_folder.h"
#include "services/qt_text.h"
#include "services/skin.h"

namespace {

// The check compares this as text with the server's New, so a server answer of "3.5" counts as a
// different, newer version.
constexpr char kCurrentVersion[] = "3.50";

// Each entry becomes its own fixed-height label, in this order.
const char* const kInstructions[] = {
    "软件更新步骤:",
    "1.请确认您已经连接到网上,如果您设置了防火墙,必须允许程序通过.",
    "2.检测软件是否有新版本,如果有点击下载按钮.",
    "3.软件更新可能需要30秒--几分钟,这期间请您耐心等待...",
};

namespace msg {
constexpr char kStatusIdle[] = "状态信息:";
constexpr char kConnectingStatus[] = "正在连接软件网站....";
constexpr char kConnectingLine[] = "正在连接软件网站,请您耐心等待....";
constexpr char kFailed[] = "连接失败!可能网络忙或没连接到网络...";
constexpr char kChecking[] = "正在检测新版本的程序....";
constexpr char kLatest[] = "没有检测到新版本,现在使用的为最新版本!";
constexpr char kFoundStatus[] = "发现新版本程序,您可以升级下载新版本。";
constexpr char kFoundLine[] = "发现新版本程序....";
constexpr char kProduct[] = "软件名称:Quorvex";
constexpr char kNew[] = "最新版本:";
constexpr char kDate[] = "更新日期:";
constexpr char kSize[] = "软件大小:";
constexpr char kLink[] = "下载链接:";
constexpr char kDone[] =
    "检测完成,您可以点击<开始下载>按钮打开下载最新升级版本。推荐您使用（网际快车）软件下载。";
}  // namespace msg

}  // namespace

TForm6::TForm6(QWidget* parent) : QDialog(parent), updateDownload_(this) {
  setWindowTitle(QStringLiteral("网上升级"));
  // The fixed size together with the fixed heights below leaves all spare height to memo_.
  setFixedSize(591, 414);

  // The picture in a frame down the left side.
  auto* pictureGroup = new QGroupBox(this);
  pictureGroup->setFixedWidth(153);
  auto* picture = new QLabel(pictureGroup);
  picture->setPixmap(ProductPicture(QSize(137, 145)));
  picture->setFixedSize(137, 145);
  auto* pictureLayout = new QVBoxLayout(pictureGroup);
  pictureLayout->setContentsMargins(8, 16, 8, 8);
  pictureLayout->addWidget(picture);
  pictureLayout->addStretch();

  // On the right, top to bottom: the instructions, the result lines, the
  // progress, the status and the buttons.
  auto* right = new QVBoxLayout;
  right->setSpacing(4);
  right->addSpacing(4);
  for (const char* line : kInstructions) {
    auto* label = new QLabel(Text(line), this);
    label->setFixedHeight(20);
    right->addWidget(label);
  }
  right->addSpacing(4);
  memo_ = new QPlainTextEdit(this);
  memo_->setReadOnly(true);
  // Stretch factor 1 gives memo_ all the spare height in the column.
  right->addWidget(memo_, 1);
  right->addSpacing(4);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setTextVisible(true);
  progress_->setFixedHeight(22);
  right->addWidget(progress_);
  status_ = new QLabel(this);
  status_->setFixedHeight(20);
  right->addWidget(status_);
  check_ = new QPushButton(QStringLiteral("检测升级"), this);
  download_ = new QPushButton(QStringLiteral("开始下载"), this);
  back_ = new QPushButton(QStringLiteral("返回"), this);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addStretch();
  for (QPushButton* button : {check_, download_, back_}) {
    button->setMinimumSize(100, 28);
    buttons->addWidget(button);
  }
  right->addSpacing(6);
  right->addLayout(buttons);
  right->addSpacing(2);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 8, 9, 8);
  layout->setSpacing(11);
  layout->addWidget(pictureGroup);
  layout->addLayout(right, 1);

  connect(check_, &QPushButton::clicked, this, &TForm6::suiButton1Click);
  connect(download_, &QPushButton::clicked, this, &TForm6::suiButton3Click);
  connect(back_, &QPushButton::clicked, this, &TForm6::suiButton2Click);
  connect(&updateDownload_, &TUpdateDownload::Finished, this, &TForm6::OnDownloaded);
  // FormCreate must come first: it sets currentVersion_, which OnDownloaded compares against.
  // FormShow then sets the buttons and texts before the first showing.
  FormCreate();
  FormShow();
}

void TForm6::FormCreate() {
  currentVersion_ = Text(kCurrentVersion);
  downloadLink_.clear();
}

void TForm6::showEvent(QShowEvent* event) {
  // Each showing recentres the window and resets it, as the constructor did before the first one.
  CentreOnDesktop(this);
  FormShow();
  QDialog::showEvent(event);
}

void TForm6::hideEvent(QHideEvent* event) {
  // Leaving the window abandons a running check, so its Finished never arrives.
  updateDownload_.Cancel();
  QDialog::hideEvent(event);
}

void TForm6::FormShow() {
  // A check of an earlier showing never reports into this one.
  updateDownload_.Cancel();
  check_->setEnabled(true);
  ApplySavedSkin(this);
  memo_->clear();
  status_->setText(Text(msg::kStatusIdle));
  // The download button stays off until a check has found an offered version.
  download_->setEnabled(false);
  progress_->setValue(0);
}

// This is the same folder UpdateFilePath builds on.
QString TForm6::GetPathPath() { return WritableAppFolder(); }

void TForm6::AddLine(const QString& line) { memo_->appendPlainText(line); }

void TForm6::suiButton1Click() {
  progress_->setValue(0);
  status_->setText(Text(msg::kConnectingStatus));
  memo_->clear();
  AddLine(Text(msg::kConnectingLine));
  progress_->setValue(20);
  // One check at a time; the window stays responsive meanwhile.
  check_->setEnabled(false);
  // The earlier update.ini is replaced only if this download succeeds.
  updateDownload_.Start(UpdateServerUrl(), UpdateFilePath());
}

void TForm6::OnDownloaded(bool ok) {
  check_->setEnabled(true);
  if (!ok) {
    status_->setText(Text(msg::kFailed));
    // On failure the memo holds only the failure text, replacing the connecting line.
    memo_->setPlainText(Text(msg::kFailed));
    emit CheckFinished();
    return;
  }
  progress_->setValue(50);
  status_->setText(Text(msg::kChecking));
  const TVersionDescription d = ReadVersionDescription(UpdateFilePath());
  // Only text equal to currentVersion_ counts as up to date; any other text, an empty one from a
  // missing key included, is listed as a new version.
  if (d.New == currentVersion_) {
    status_->setText(Text(msg::kLatest));
    memo_->clear();
    AddLine(Text(msg::kLatest));
    progress_->setValue(100);
    emit CheckFinished();
    return;
  }
  memo_->clear();
  status_->setText(Text(msg::kFoundStatus));
  // The empty string at the end leaves a blank line before the closing kDone text.
  for (const QString& line : {Text(msg::kFoundLine), Text(msg::kProduct), Text(msg::kNew) + d.New,
                              Text(msg::kDate) + d.Date, Text(msg::kSize) + d.Size,
                              Text(msg::kLink) + d.Links1, QString()})
    AddLine(line);
  download_->setEnabled(true);
  // The link is stored for suiButton3Click, which accepts it only if IsWebLink does.
  downloadLink_ = d.Links1;
  progress_->setValue(100);
  AddLine(Text(msg::kDone));
  emit CheckFinished();
}

void TForm6::suiButton3Click() {
  memo_->clear();
  // Only a web address reaches the browser; anything else (an empty link,
  // file:, a program) is left as the text shown above.
  if (IsWebLink(downloadLink_)) OpenWebOrMailLink(downloadLink_);
}

// Closing hides the window, and hideEvent then cancels any running check.
void TForm6::suiButton2Click() { close(); }
