// The About window: texts, picture, and links that look like links and open
// their web or mail address (recorded instead of opened).
#include "services/about_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QTest>

#include "services/about_links.h"

namespace {

// Stands in for the desktop's URL handler. Each URL QDesktopServices would open is recorded in
// Opened instead. The handler is found by the slot name "Open", so it needs Q_OBJECT and the moc
// include at the end of the file.
class TLinkRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> Opened;
 public slots:
  void Open(const QUrl& url) { Opened << url; }
};

// True when the label's rendering has a pixel of the colour family.
bool HasColour(QWidget* w, bool red) {
  const QImage image = w->grab().toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      const int main = red ? c.red() : c.blue(), other = red ? c.blue() : c.red();
      if (main > 150 && other < 90 && c.green() < 90) return true;
    }
  return false;
}

TEST(AboutWindowTest, TextsPictureAndLinks) {
  TLinkRecorder links;
  for (const char* scheme : {"http", "https", "mailto"})
    QDesktopServices::setUrlHandler(scheme, &links, "Open");
  TForm4 form;
  form.show();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("关于"));
  EXPECT_EQ(form.size(), QSize(398, 282));
  EXPECT_EQ(form.Product()->text(), QStringLiteral("Quorvex 16.3.5"));
  EXPECT_EQ(form.Product()->font().pixelSize(), 16);
  EXPECT_EQ(form.Author()->text(), QStringLiteral("作者：Halvenrow开发组"));
  EXPECT_EQ(form.Author()->font().pixelSize(), 12);
  EXPECT_EQ(form.Picture()->pixmap().size(), QSize(137, 145));
  EXPECT_FALSE(form.Picture()->pixmap().toImage().pixelColor(68, 10).alpha() == 0);
  EXPECT_EQ(form.WebLink()->text(), QStringLiteral("网址：https://www.quorvex.org/"));
  EXPECT_EQ(form.MailLink()->text(), QStringLiteral("联系信箱：support@quorvex.org"));
  EXPECT_EQ(form.OkButton()->text(), QStringLiteral("确定"));

  TLinkLabel* web = form.WebLink();
  EXPECT_TRUE(HasColour(web, false));
  EXPECT_FALSE(HasColour(web, true));
  // Sends an enter event to imitate the pointer hovering over the link. The link must turn from
  // blue to red, and back to blue on leave.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), web->mapToGlobal(QPointF(2, 2)));
  QApplication::sendEvent(web, &enter);
  EXPECT_TRUE(HasColour(web, true));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(web, &leave);
  EXPECT_FALSE(HasColour(web, true));

  QTest::mouseClick(web, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(form.MailLink(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(links.Opened,
            (QList<QUrl>{QUrl("https://www.quorvex.org/"), QUrl("mailto:support@quorvex.org")}));
  form.OkButton()->click();
  EXPECT_FALSE(form.isVisible());
  // Removes the handlers so no later code reaches this recorder after it is destroyed.
  for (const char* scheme : {"http", "https", "mailto"}) QDesktopServices::unsetUrlHandler(scheme);
}

TEST(AboutWindowTest, OnlyWebAndMailAddressesOpen) {
  TLinkRecorder links;
  for (const char* scheme : {"http", "https", "mailto", "file", "ftp"})
    QDesktopServices::setUrlHandler(scheme, &links, "Open");
  // Addresses without a web or mail scheme, and ones with a scheme but nothing after it, must all
  // return false.
  for (const char* address : {"", "file:///etc/passwd", "ftp://x.test/a", "https://",
                              "mailto:", "/usr/bin/xterm", "javascript:alert(1)"})
    EXPECT_FALSE(OpenWebOrMailLink(QString::fromUtf8(address))) << address;
  EXPECT_TRUE(links.Opened.isEmpty());
  for (const char* scheme : {"http", "https", "mailto", "file", "ftp"})
    QDesktopServices::unsetUrlHandler(scheme);
}

}  // namespace

#include "about_window_test.moc"
