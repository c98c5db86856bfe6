// The update check's parts below the window: where the version description
// comes from and goes to, reading it, and downloading it.
//
// TUpdateDownload runs on the user-interface thread without blocking it
// (Qt Network, asynchronous) and ends within its time limit. The target
// file is replaced only by a complete, successful download (written beside
// it and renamed), so a failed check leaves the earlier update.ini.
#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkReply;

inline constexpr char kDefaultUpdateUrl[] = "https://www.quorvex.org/update/update.ini";
inline constexpr int kUpdateTimeLimitMs = 30000;
// A version description is a few lines; anything larger is not one.
inline constexpr qint64 kUpdateMaxBytes = 64 * 1024;

// The server address: `[update] url=` of system.ini, else the default.
QUrl UpdateServerUrl();
// Where the description is stored: update.ini in the (writable)
// application folder.
QString UpdateFilePath();

// The keys of section `version`; a missing key reads as empty text.
struct TVersionDescription {
  QString New, Date, Size, Links1;
};
TVersionDescription ReadVersionDescription(const QString& path);

// True for a link the browser may be given: an absolute http or https
// address with a host.
bool IsWebLink(const QString& link);

class TUpdateDownload : public QObject {
  Q_OBJECT
 public:
  explicit TUpdateDownload(QObject* parent = nullptr);
  void SetTimeLimit(int milliseconds) { timeLimitMs_ = milliseconds; }
  bool Running() const { return !reply_.isNull(); }
  // Starts downloading url into target; Finished follows exactly once (at
  // the latest after the time limit) unless Cancel comes first. Only http and
  // https addresses are fetched. A download already running is abandoned
  // first, without its Finished.
  void Start(const QUrl& url, const QString& target);
  // Abandons the running download: no Finished follows for it and the
  // target is left as it was.
  void Cancel();

 signals:
  void Finished(bool ok);

 private:
  void OnReplyFinished();

  QNetworkAccessManager manager_;
  QPointer<QNetworkReply> reply_;
  QTimer limit_;
  QString target_;
  int timeLimitMs_ = kUpdateTimeLimitMs;
  // Counts started downloads, so a report queued for an abandoned one is
  // recognised and dropped.
  unsigned generation_ = 0;
};
