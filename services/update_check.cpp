/*
 * Finds the update server's address and the local file for the version description, reads that
 * description's keys, and fetches it asynchronously. TUpdateDownload::Start drops any earlier
 * download, then either queues a failure for a non-web address or sends a GET whose reply is
 * watched three ways: the transfer timeout, the whole-run timer limit_, and a size cap on
 * progress. OnReplyFinished accepts only the current reply, checks status, size and length, and
 * writes the file through QSaveFile before emitting Finished. generation_ lets a queued failure
 * report recognise that a later Start or Cancel has made it stale.
 */
#include "services/update_check.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

#include "services/app_folder.h"
#include "services/settings_file.h"

QUrl UpdateServerUrl() {
  const QString text = TIniFile(SettingsFilePath())
                           .ReadString(QStringLiteral("update"), QStringLiteral("url"),
                                       QString::fromLatin1(kDefaultUpdateUrl))
                           .trimmed();
  // In strict mode a malformed setting yields an invalid QUrl, which Start then rejects through
  // IsWebLink and reports as a failure.
  return QUrl(text, QUrl::StrictMode);
}

QString UpdateFilePath() { return WritableAppFolder() + QStringLiteral("update.ini"); }

TVersionDescription ReadVersionDescription(const QString& path) {
  const TIniFile ini(path);
  const auto read = [&](const char* key) {
    return ini.ReadString(QStringLiteral("version"), QString::fromLatin1(key), QString());
  };
  // The braces fill the fields in declaration order: New, Date, Size, Links1.
  return {read("new"), read("date"), read("size"), read("links1")};
}

bool IsWebLink(const QString& link) {
  const QUrl url(link.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // A relative path fails because it has no scheme, and so does a file: address; an http address
  // with an empty host fails the last test.
  return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

TUpdateDownload::TUpdateDownload(QObject* parent) : QObject(parent), manager_(this) {
  limit_.setSingleShot(true);
  connect(&limit_, &QTimer::timeout, this, [this] {
    // The aborted reply still emits finished, so OnReplyFinished reports Finished(false) for it.
    if (reply_) reply_->abort();  // finishes the reply with an error
  });
}

void TUpdateDownload::Cancel() {
  // Raising the count makes any failure report queued by an earlier Start compare unequal and stay
  // silent.
  ++generation_;
  limit_.stop();
  if (!reply_) return;
  QNetworkReply* old = reply_;
  reply_.clear();
  // Disconnecting before abort keeps the finished signal that abort raises away from
  // OnReplyFinished, so the abandoned download emits no Finished.
  old->disconnect(this);
  old->abort();
  old->deleteLater();
}

void TUpdateDownload::Start(const QUrl& url, const QString& target) {
  Cancel();
  target_ = target;
  if (!IsWebLink(url.toString())) {
    // Reported like any other failure, after the caller has set up.
    QMetaObject::invokeMethod(
        this,
        [this, generation = generation_] {
          if (generation == generation_) emit Finished(false);
        },
        Qt::QueuedConnection);
    return;
  }
  QNetworkRequest request(url);
  // The transfer timeout catches a stalled connection; limit_ also caps the total time of a slow
  // but steady one.
  request.setTransferTimeout(timeLimitMs_);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  reply_ = manager_.get(request);
  connect(reply_, &QNetworkReply::finished, this, &TUpdateDownload::OnReplyFinished);
  connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
    // Stops a body that is already larger than any description, without waiting for all of it.
    if (received > kUpdateMaxBytes && reply_) reply_->abort();
  });
  limit_.start(timeLimitMs_);
}

void TUpdateDownload::OnReplyFinished() {
  QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
  // A reply abandoned by Cancel, or replaced by a later Start, is ignored here.
  if (!reply || reply != reply_) return;
  limit_.stop();
  reply_.clear();
  // deleteLater lets the rest of this method still read the reply.
  reply->deleteLater();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
  if (ok) {
    const QByteArray data = reply->readAll();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // For example, a Content-Length of 500 with 480 bytes received is rejected as a cut-off body.
    ok =
        data.size() <= kUpdateMaxBytes && (!length.isValid() || length.toLongLong() == data.size());
    if (ok) {
      QSaveFile file(target_);
      // QSaveFile writes beside the target and renames only on commit, so any failure leaves the
      // earlier file in place.
      ok = file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
    }
  }
  emit Finished(ok);
}
