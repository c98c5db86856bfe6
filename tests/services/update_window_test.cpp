// The online update window against an HTTP server of the test on 127.0.0.1:
// the version comparison, the lines shown, the links handed on, failures
// (refused, truncated, never answered) and the update.ini they leave.
#include "services/update_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <iconv.h>

#include <QElapsedTimer>
#include <cstdlib>

#include "tests/support/temp_dir.h"

namespace {

// Answers every request with the response set last; kSilent accepts and
// never answers.
class TTestServer : public QObject {
 public:
  // Runs the update window, TForm6, against a local TTestServer that answers each request with the
  // response set last. TLinkRecorder records the links the window hands to the desktop instead of
  // opening them. The fixture writes system.ini under a temporary QUORVEX_HOME, pointing the
  // update url at the server's port. It also shortens the download time limit to one second and
  // shows the form. Check then clicks the check button and waits for CheckFinished. Tests compare
  // the status label, memo lines, progress, download button and stored update.ini. Members are
  // destroyed in reverse order, so the form goes before the recorder and the server.
  static inline const QByteArray kSilent = "silent";
  TTestServer() {
    // One newConnection signal can stand for several pending connections, so all are taken; each
    // socket is parented to this object and freed with it.
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        // With the silent response the server never closes a socket itself, so a disconnect
        // counted then comes from the window's side.
        connect(socket, &QTcpSocket::disconnected, this, [this] { ++closed_; });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          // A read counts as a request only if it holds the blank line that ends the request
          // headers; any other read is discarded.
          if (!socket->readAll().contains("\r\n\r\n")) return;
          ++requests_;
          // kSilent is compared by content, so after SetRaw(kSilent) the request is counted and
          // the connection stays open with no reply.
          if (response_ == kSilent) return;
          socket->write(response_);
          // Closing right after the write matches the Connection: close header, and for the
          // truncated response it ends the body before its announced length.
          socket->disconnectFromHost();
        });
      }
    });
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
  }
  quint16 Port() const { return server_.serverPort(); }
  void Close() { server_.close(); }
  void SetBody(const QByteArray& body) {
    // Content-Length is the byte count of body, so a 20-byte body announces 20.
    response_ = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }
  void SetRaw(const QByteArray& raw) { response_ = raw; }
  // Requests received, and connections the other side closed.
  int Requests() const { return requests_; }
  int Closed() const { return closed_; }

 private:
  int requests_ = 0;
  int closed_ = 0;
  QTcpServer server_;
  QByteArray response_;
};

// Records the links handed to the desktop instead of opening them.
class TLinkRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> Opened;
 public slots:
  void Open(const QUrl& url) { Opened << url; }
};

class UpdateWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window finds system.ini in this folder and leaves update.ini there, where StoredFile
    // reads it.
    setenv("QUORVEX_HOME", dir_.Path().c_str(), 1);
    QFile ini(QString::fromStdString(dir_.File("system.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The url carries the port that listen picked, so each run uses whatever port was free.
    ini.write("[update]\nurl=http://127.0.0.1:" + QByteArray::number(server_.Port()) +
              "/update.ini\n");
    ini.close();
    // With these schemes routed to links_.Open, opening a URL reaches the recorder instead of a
    // browser; TearDown removes the handlers.
    for (const char* scheme : {"http", "https", "file", "mailto"})
      QDesktopServices::setUrlHandler(scheme, &links_, "Open");
    // A one-second limit keeps the never-answering cases short.
    form_.Download().SetTimeLimit(1000);
    form_.show();
  }
  void TearDown() override {
    for (const char* scheme : {"http", "https", "file", "mailto"})
      QDesktopServices::unsetUrlHandler(scheme);
    unsetenv("QUORVEX_HOME");
  }

  void Check() {
    QSignalSpy finished(&form_, &TForm6::CheckFinished);
    form_.CheckButton()->click();
    // Twenty seconds is only a bound for a hung check, never a pace the test relies on.
    ASSERT_TRUE(finished.wait(20000)) << "no end within the bound";
  }
  QStringList MemoLines() const { return form_.Memo()->toPlainText().split('\n'); }
  QByteArray StoredFile() const {
    QFile f(QString::fromStdString(dir_.File("update.ini")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
  }

  TempDir dir_;
  TTestServer server_;
  TLinkRecorder links_;
  TForm6 form_;
};

TEST_F(UpdateWindowTest, WindowAtFirstShowing) {
  EXPECT_EQ(form_.windowTitle(), QStringLiteral("网上升级"));
  EXPECT_EQ(form_.size(), QSize(591, 414));
  EXPECT_EQ(form_.CurrentVersion(), QStringLiteral("3.50"));
  EXPECT_EQ(form_.Status()->text(), QStringLiteral("状态信息:"));
  EXPECT_FALSE(form_.DownloadButton()->isEnabled());
  EXPECT_EQ(form_.Progress()->value(), 0);
  EXPECT_EQ(form_.CheckButton()->text(), QStringLiteral("检测升级"));
  EXPECT_EQ(form_.DownloadButton()->text(), QStringLiteral("开始下载"));
  EXPECT_EQ(form_.BackButton()->text(), QStringLiteral("返回"));
}

TEST_F(UpdateWindowTest, SameVersionIsTheLatest) {
  // The server's version equals CurrentVersion 3.50, so nothing is offered and the memo holds only
  // the status line.
  server_.SetBody("[version]\nnew=3.50\ndate=2026-01-01\nsize=5 MB\nlinks1=https://x.test/q.zip\n");
  Check();
  const QString latest = QStringLiteral("没有检测到新版本,现在使用的为最新版本!");
  EXPECT_EQ(form_.Status()->text(), latest);
  EXPECT_EQ(MemoLines(), QStringList{latest});
  EXPECT_EQ(form_.Progress()->value(), 100);
  EXPECT_FALSE(form_.DownloadButton()->isEnabled());
}

TEST_F(UpdateWindowTest, OtherVersionTextsAreOffered) {
  // 3.5 is offered as new though it equals 3.50 as a number, and so is the lower 3.40, so any
  // version text that differs counts as an update.
  for (const char* version : {"3.5", "3.40"}) {
    server_.SetBody(QByteArray("[version]\nnew=") + version +
                    "\ndate=2026-02-03\nsize=5 MB\nlinks1=https://x.test/q.zip\n");
    Check();
    EXPECT_EQ(form_.Status()->text(), QStringLiteral("发现新版本程序,您可以升级下载新版本。"));
    const QStringList expected = {
        QStringLiteral("发现新版本程序...."),
        QStringLiteral("软件名称:Quorvex"),
        QStringLiteral("最新版本:") + version,
        QStringLiteral("更新日期:2026-02-03"),
        QStringLiteral("软件大小:5 MB"),
        QStringLiteral("下载链接:https://x.test/q.zip"),
        QString(),
        QStringLiteral("检测完成,您可以点击<开始下载>"
                       "按钮打开下载最新升级版本。推荐您使用（网际快车）软件下载。"),
    };
    EXPECT_EQ(MemoLines(), expected);
    EXPECT_EQ(form_.Progress()->value(), 100);
    EXPECT_TRUE(form_.DownloadButton()->isEnabled());
  }
  // Download clears the memo and opens only the link from the last check.
  form_.DownloadButton()->click();
  EXPECT_TRUE(form_.Memo()->toPlainText().isEmpty());
  EXPECT_EQ(links_.Opened, QList<QUrl>{QUrl("https://x.test/q.zip")});
}

TEST_F(UpdateWindowTest, LinksThatAreNotWebAddressesAreNotOpened) {
  // An empty link, a file: link and a javascript: link each still enable the download button, yet
  // clicking it opens nothing.
  for (const QByteArray& link : {QByteArray(), QByteArray("\nlinks1=file:///etc/passwd"),
                                 QByteArray("\nlinks1=javascript:alert(1)")}) {
    server_.SetBody("[version]\nnew=4.00" + link + "\n");
    Check();
    EXPECT_TRUE(form_.DownloadButton()->isEnabled());
    form_.DownloadButton()->click();
  }
  EXPECT_TRUE(links_.Opened.isEmpty());
}

TEST_F(UpdateWindowTest, FailureAfterSuccessKeepsTheLinkAndTheFile) {
  server_.SetBody("[version]\nnew=3.40\nlinks1=https://x.test/q.zip\n");
  Check();
  // The update.ini left by the successful check is kept to compare against after each failure.
  const QByteArray stored = StoredFile();
  ASSERT_TRUE(stored.contains("3.40"));
  const QString failed = QStringLiteral("连接失败!可能网络忙或没连接到网络...");

  // A body shorter than announced, then a server that never answers, then
  // none at all.
  const QByteArray truncated =
      "HTTP/1.1 200 OK\r\nContent-Length: 500\r\nConnection: close\r\n\r\n[version]\nnew=9";
  // Round 0 sends fewer bytes than its Content-Length, round 1 gets no answer until the one-second
  // limit, and round 2 finds no listening server.
  for (int round = 0; round < 3; ++round) {
    if (round == 0) server_.SetRaw(truncated);
    if (round == 1) server_.SetRaw(TTestServer::kSilent);
    if (round == 2) server_.Close();
    Check();
    EXPECT_EQ(form_.Status()->text(), failed) << round;
    EXPECT_EQ(form_.Memo()->toPlainText(), failed) << round;
    // Every failure stops the progress at 20 and keeps the earlier link, the enabled button and
    // the stored file.
    EXPECT_EQ(form_.Progress()->value(), 20) << round;
    EXPECT_TRUE(form_.DownloadButton()->isEnabled()) << round;
    EXPECT_EQ(form_.DownloadLink(), QStringLiteral("https://x.test/q.zip")) << round;
    EXPECT_EQ(StoredFile(), stored) << round;
  }
}

// Processes events until done() holds; false when it does not within the
// bound (a failure, never a pace the test relies on).
template <typename F>
bool WaitUntil(F done) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!done()) {
    if (elapsed.elapsed() > 20000) return false;
    // Waits at most 50 ms for events per pass, so the bound is checked even when no event arrives.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

QByteArray Gbk(const QString& text) {
  const QByteArray in = text.toUtf8();
  iconv_t cd = iconv_open("GBK", "UTF-8");
  // For this text GBK never needs more bytes than UTF-8, so twice the input size plus 8 leaves
  // room.
  QByteArray out(in.size() * 2 + 8, '\0');
  char* src = const_cast<char*>(in.constData());
  char* dst = out.data();
  size_t srcLeft = size_t(in.size()), dstLeft = size_t(out.size());
  iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  // dstLeft is the unused tail of the buffer, so trimming it leaves only the converted bytes.
  out.resize(out.size() - qsizetype(dstLeft));
  return out;
}

// Descriptions as servers write them: the version in quotes, the details in
// the Chinese code page.
TEST_F(UpdateWindowTest, QuotedVersionsAndGbkDescriptionsReadAsWritten) {
  // Double quotes around the value are dropped, so "3.50" compares equal to the current version.
  server_.SetBody("[version]\nnew=\"3.50\"\ndate=\"2026-01-01\"\n");
  Check();
  EXPECT_EQ(form_.Status()->text(), QStringLiteral("没有检测到新版本,现在使用的为最新版本!"));
  EXPECT_FALSE(form_.DownloadButton()->isEnabled());

  // Single quotes are dropped as well, and GBK-encoded values show as the same characters in the
  // memo.
  server_.SetBody(
      Gbk(QStringLiteral("[version]\nnew='3.60'\ndate=二〇二六年一月\nsize=5 兆字节\n"
                         "links1=https://x.test/q.zip\n")));
  Check();
  const QStringList lines = MemoLines();
  ASSERT_GE(lines.size(), 6);
  EXPECT_EQ(lines[2], QStringLiteral("最新版本:3.60"));
  EXPECT_EQ(lines[3], QStringLiteral("更新日期:二〇二六年一月"));
  EXPECT_EQ(lines[4], QStringLiteral("软件大小:5 兆字节"));
  EXPECT_EQ(lines[5], QStringLiteral("下载链接:https://x.test/q.zip"));
}

// "返回" during a check ends it: the request is dropped, the next showing
// starts clean, and no result of that check ever reaches the window.
TEST_F(UpdateWindowTest, ClosingTheWindowCancelsTheCheck) {
  // The full limit keeps the check running while the window closes, so it cannot end on its own
  // timeout first.
  form_.Download().SetTimeLimit(kUpdateTimeLimitMs);
  server_.SetRaw(TTestServer::kSilent);
  QSignalSpy finished(&form_, &TForm6::CheckFinished);
  form_.CheckButton()->click();
  // Waits until the silent server holds the request, so Back hits a check that is still in
  // progress.
  ASSERT_TRUE(WaitUntil([&] { return server_.Requests() == 1; }));
  EXPECT_FALSE(form_.CheckButton()->isEnabled());

  form_.BackButton()->click();
  EXPECT_FALSE(form_.isVisible());
  // Back hides the window and stops the download at once.
  EXPECT_FALSE(form_.Download().Running());
  // The abandoned request's connection is closed from the window's side.
  ASSERT_TRUE(WaitUntil([&] { return server_.Closed() == 1; }));

  form_.show();
  // Showing the window again resets the button, the status and the progress.
  EXPECT_TRUE(form_.CheckButton()->isEnabled());
  EXPECT_EQ(form_.Status()->text(), QStringLiteral("状态信息:"));
  EXPECT_EQ(form_.Progress()->value(), 0);

  // A new check in this showing gets its own answer, and only that one.
  server_.SetBody("[version]\nnew=3.50\n");
  Check();
  // The spy has been recording since the first click, so a count of 1 shows the abandoned check
  // never emitted CheckFinished.
  EXPECT_EQ(finished.size(), 1);
  EXPECT_EQ(form_.Status()->text(), QStringLiteral("没有检测到新版本,现在使用的为最新版本!"));
}

}  // namespace

#include "update_window_test.moc"
