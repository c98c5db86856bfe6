// TForm6, the online update window ("网上升级"): asks the project's server
// for the version it offers, compares it with this program's version as
// text, and opens the download link in the browser on request.
//
// User-interface thread only. The download (TUpdateDownload) never blocks
// the window; the result lines appear when it finishes (CheckFinished is
// emitted then). Hiding the window abandons a check in progress, so each
// showing starts clean and no result of an earlier showing arrives late.
// Only http and https links are handed to the browser.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "services/update_check.h"

class TForm6 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm6(QWidget* parent = nullptr);

  QPlainTextEdit* Memo() const { return memo_; }
  QProgressBar* Progress() const { return progress_; }
  QLabel* Status() const { return status_; }
  QPushButton* CheckButton() const { return check_; }
  QPushButton* DownloadButton() const { return download_; }
  QPushButton* BackButton() const { return back_; }
  const QString& CurrentVersion() const { return currentVersion_; }
  const QString& DownloadLink() const { return downloadLink_; }
  TUpdateDownload& Download() { return updateDownload_; }

  void FormCreate();
  void FormShow();
  void suiButton1Click();  // "检测升级"
  void suiButton3Click();  // "开始下载"
  void suiButton2Click();  // "返回"
  // The application folder with its trailing separator (where update.ini
  // goes, or the writable fallback).
  static QString GetPathPath();

 signals:
  void CheckFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void OnDownloaded(bool ok);
  void AddLine(const QString& line);

  QPlainTextEdit* memo_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* check_ = nullptr;
  QPushButton* download_ = nullptr;
  QPushButton* back_ = nullptr;
  QString currentVersion_;
  QString downloadLink_;
  TUpdateDownload updateDownload_;
};
