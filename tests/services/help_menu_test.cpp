// The help menu from its table, F1 on the owner window, opening the help
// page, and the help page itself with every section.
#include "services/help_menu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTextDocument>
#include <cstdlib>

#include "tests/support/temp_dir.h"

namespace {

// Receives the URLs that QDesktopServices passes to a registered handler, so opening the page,
// site or mail address is recorded instead of launching anything; the handler method is looked up
// by name, which is why Open is a slot and the file includes its moc output.
class TLinkRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> Opened;
 public slots:
  void Open(const QUrl& url) { Opened << url; }
};

// The page in the source tree; a relative __FILE__ is relative to the build
// folder, two levels above this program.
QString SourceHelpPage() {
  QString source = QStringLiteral(__FILE__);
  if (QFileInfo(source).isRelative())
    source = QCoreApplication::applicationDirPath() + "/../../" + source;
  // From tests/services the page lies two folders up, under help/index.html; the same file is
  // copied into a test home below and also read for its sections.
  return QFileInfo(source).absolutePath() + "/../../help/index.html";
}

TEST(HelpMenuTest, ItemsSeparatorsAndF1) {
  QWidget owner;
  QMenu menu;
  std::vector<THelpAction> chosen;
  FillHelpMenu(menu, &owner, [&](THelpAction a) { chosen.push_back(a); });
  QStringList shown;
  for (QAction* a : menu.actions()) shown << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(shown, (QStringList{"帮助系统?", "网上升级...", "-", "软件网站", "作者联系信箱", "-",
                                "关于软件"}));
  EXPECT_EQ(menu.actions()[0]->shortcut(), QKeySequence(Qt::Key_F1));
  // Triggering each item in menu order must call the callback once per item, in that same order,
  // which pairs each text above with its action.
  for (QAction* a : menu.actions())
    if (!a->isSeparator()) a->trigger();
  EXPECT_EQ(chosen, (std::vector<THelpAction>{THelpAction::HelpFile, THelpAction::Update,
                                              THelpAction::WebSite, THelpAction::Mail,
                                              THelpAction::About}));
  chosen.clear();
  owner.show();
  // Key events reach a window's shortcuts only once it is the active window; without this wait the
  // F1 click could be lost and the list stay empty.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
  QTest::keyClick(&owner, Qt::Key_F1);
  EXPECT_EQ(chosen, std::vector<THelpAction>{THelpAction::HelpFile});
}

TEST(HelpMenuTest, OpensThePageTheSiteAndTheMail) {
  TempDir home;
  setenv("QUORVEX_HOME", home.Path().c_str(), 1);
  TLinkRecorder links;
  // Each URL with these schemes goes to links in call order, which fixes the indexes checked
  // below.
  for (const char* scheme : {"file", "https", "mailto"})
    QDesktopServices::setUrlHandler(scheme, &links, "Open");
  EXPECT_FALSE(OpenHelpFile());  // not installed there
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home.File("help"))));
  ASSERT_TRUE(QFile::copy(SourceHelpPage(), QString::fromStdString(home.File("help/index.html"))));
  EXPECT_TRUE(OpenHelpFile());
  EXPECT_TRUE(OpenWebSite());
  EXPECT_TRUE(OpenSupportMail());
  ASSERT_EQ(links.Opened.size(), 3);
  // Canonical paths are compared because the URL may spell the same temporary file another way.
  EXPECT_EQ(QFileInfo(links.Opened[0].toLocalFile()).canonicalFilePath(),
            QFileInfo(QString::fromStdString(home.File("help/index.html"))).canonicalFilePath());
  EXPECT_EQ(links.Opened[1].scheme(), QStringLiteral("https"));
  EXPECT_EQ(links.Opened[2].scheme(), QStringLiteral("mailto"));
  for (const char* scheme : {"file", "https", "mailto"}) QDesktopServices::unsetUrlHandler(scheme);
  unsetenv("QUORVEX_HOME");
}

TEST(HelpMenuTest, HelpPageHasEverySection) {
  QFile file(SourceHelpPage());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QTextDocument page;
  // Parsing the HTML and taking its plain text lets a title match even when markup or entities sit
  // inside it in the source.
  page.setHtml(QString::fromUtf8(file.readAll()));
  const QString text = page.toPlainText();
  for (const char* section :
       {"添加文件", "转换类型", "选项设置对话框", "转换队列", "全部转换完毕后的操作",
        "设置文件和皮肤", "启动密码锁", "quorvex-cli --set-lock", "编解码库从哪里加载", "LibAV",
        "命令行转换程序", "system.ini"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(section))) << section;
}

}  // namespace

#include "help_menu_test.moc"
