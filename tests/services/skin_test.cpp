// Skins: the value table and the menu, every skin a style sheet Qt accepts
// and a look of its own, and the saved value applied to any window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <QSet>
#include <QWidget>
#include <filesystem>
#include <set>

#include "services/about_window.h"
#include "services/qt_text.h"
#include "services/settings_file.h"
#include "services/skin.h"
#include "services/skin_table.h"
#include "tests/support/contrast.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "skin_test";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: Qt's own globals may be gone by the time statics are.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

// The skin files of the source tree, installed into a test application folder.
class SkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    // The test's source folder is tests/services of the tree.
    const fs::path source = fs::path(QT_TESTCASE_SOURCEDIR).parent_path().parent_path() / "skins";
    fs::create_directories(home_.File("skins"));
    for (const auto& entry : fs::directory_iterator(source))
      fs::copy_file(entry.path(), fs::path(home_.File("skins")) / entry.path().filename());
    qputenv("QUORVEX_HOME", home_.Path().c_str());
  }
  void TearDown() override { qunsetenv("QUORVEX_HOME"); }

  TempDir home_;
};

TEST(SkinTable, EighteenValuesAndSeventeenMenuItemsInOrder) {
  ASSERT_EQ(kSkins.size(), 18u);
  for (std::size_t i = 0; i < kSkins.size(); ++i)
    EXPECT_EQ(kSkins[i].Value, "skin" + std::to_string(i + 1));
  std::vector<std::string_view> menu;
  for (std::string_view value : kSkinMenuOrder) menu.push_back(FindSkin(value)->MenuItem);
  const std::vector<std::string_view> expected{
      "微软MSN皮肤",     "冬天的色彩皮肤", "WMP10皮肤",    "WinXP标准皮肤",    "Protein样式皮肤",
      "RealOne风格皮肤", "深蓝色皮肤",     "蓝色玻璃皮肤", "Vista风格皮肤",    "Mac苹果皮肤",
      "深绿色皮肤",      "桔红色皮肤",     "绿色玻璃皮肤", "时尚蓝色blue皮肤", "时尚的Cyan皮肤",
      "运动黑色皮肤",    "XP绿色皮肤"};
  EXPECT_EQ(menu, expected);
  EXPECT_TRUE(FindSkin("skin17")->MenuItem.empty());
  EXPECT_EQ(FindSkin("skin17")->Look, "skins/royale.sui");
  EXPECT_EQ(FindSkin("Error"), nullptr);
}

TEST_F(SkinTest, EverySkinIsAStyleSheetOfItsOwnThatQtAccepts) {
  static QStringList problems;
  problems.clear();
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        if (message.contains("parse", Qt::CaseInsensitive)) problems << message;
      });
  std::set<QString> sheets;
  for (const TSkinEntry& entry : kSkins) {
    const QString sheet = SkinStyleSheet(Text(entry.Value));
    ASSERT_FALSE(sheet.isEmpty()) << entry.Value;
    sheets.insert(sheet);
    // Every kind of control the windows use gets a rule, disabled ones too.
    for (const char* selector :
         {"QPushButton:disabled", "QComboBox:disabled", "QToolButton:disabled",
          "QHeaderView::section", "QMenu::item:selected", "QGroupBox"})
      EXPECT_TRUE(sheet.contains(selector)) << entry.Value << " lacks " << selector;
    QWidget window;
    auto* button = new QPushButton("转换", &window);
    auto* list = new QComboBox(&window);
    list->addItem("正常转换");
    button->setEnabled(false);
    ApplySkin(&window, Text(entry.Value));
    window.ensurePolished();
    button->ensurePolished();
    list->ensurePolished();
  }
  qInstallMessageHandler(previous);
  EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
  EXPECT_EQ(sheets.size(), kSkins.size()) << "two skins share one sheet";
}

TEST_F(SkinTest, TheSavedValueIsAppliedAndUnknownValuesGiveTheDesignLook) {
  QWidget window;
  TIniFile ini(QString::fromStdString(home_.File("system.ini")));
  // Written by hand: no menu item offers it.
  ASSERT_TRUE(ini.WriteString("skin", "SetSkin", "skin17"));
  ApplySavedSkin(&window);
  QFile royale(QString::fromStdString(home_.File("skins/royale.sui")));
  ASSERT_TRUE(royale.open(QIODevice::ReadOnly));
  EXPECT_EQ(window.styleSheet(), QString::fromUtf8(royale.readAll()));

  ASSERT_TRUE(SaveSkinValue("skin18"));
  EXPECT_EQ(ini.ReadString("skin", "SetSkin", "Error"), "skin18");
  ApplySavedSkin(&window);
  EXPECT_TRUE(window.styleSheet().contains("冬天的色彩皮肤"));

  ASSERT_TRUE(SaveSkinValue("Error"));
  ApplySavedSkin(&window);
  EXPECT_TRUE(window.styleSheet().isEmpty());
  ASSERT_TRUE(SaveSkinValue("skin99"));
  ApplySavedSkin(&window);
  EXPECT_TRUE(window.styleSheet().isEmpty());
}

TEST_F(SkinTest, AMissingSkinFileGivesTheDesignLook) {
  fs::remove(home_.File("skins/msn.sui"));
  EXPECT_TRUE(SkinStyleSheet("skin2").isEmpty());
  EXPECT_FALSE(SkinStyleSheet("skin1").isEmpty());  // compiled in
}

TEST_F(SkinTest, ASkinFileAboveTheLimitIsRefusedUnreadWithALogLine) {
  static QStringList warnings;
  warnings.clear();
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtWarningMsg) warnings << message;
      });
  const QString path = QString::fromStdString(home_.File("skins/msn.sui"));
  const QByteArray rule = "QWidget { background: #123456; }\n";
  struct Case {
    qint64 Size;
    bool Used;
  };
  for (const Case c : {Case{kMaxSkinFileBytes, true}, Case{kMaxSkinFileBytes + 1, false},
                       Case{12 * 1024 * 1024, false}}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A comment fills the file up to its size; the rule stands at the end.
    file.write("/*" + QByteArray(c.Size - 4 - rule.size(), 'x') + "*/" + rule);
    file.close();
    ASSERT_EQ(QFileInfo(path).size(), c.Size);
    warnings.clear();
    const QString sheet = SkinStyleSheet("skin2");
    EXPECT_EQ(sheet.endsWith(QString::fromLatin1(rule)), c.Used) << c.Size;
    EXPECT_EQ(sheet.isEmpty(), !c.Used) << c.Size;
    EXPECT_EQ(warnings.size(), c.Used ? 0 : 1) << c.Size;
    if (!c.Used && !warnings.isEmpty()) EXPECT_TRUE(warnings[0].contains(path)) << c.Size;
  }
  qInstallMessageHandler(previous);
}

// Every look, the design look included ("Error"), as a user sees it: an
// unchecked box stands out from the ground around it, and the About
// window's links, also under the mouse, from theirs.
TEST_F(SkinTest, UncheckedBoxesAndLinksAreLegibleInEveryLook) {
  QStringList values{"Error"};
  for (const TSkinEntry& entry : kSkins) values << Text(entry.Value);
  for (const QString& value : values) {
    ASSERT_TRUE(SaveSkinValue(value));

    QDialog window;
    auto* group = new QGroupBox(QStringLiteral("视频编码详细设置"), &window);
    auto* box = new QCheckBox(QStringLiteral("视频图像垂直翻转"), group);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(box);
    (new QVBoxLayout(&window))->addWidget(group);
    ApplySavedSkin(&window);
    window.show();
    const QImage shot = window.grab().toImage();
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()
                                ->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box)
                                .translated(box->mapTo(&window, QPoint(0, 0)));
    // The ground just above the box, inside the group.
    const QColor ground = shot.pixelColor(indicator.center().x(), indicator.top() - 3);
    // Each skin draws its boxes at the guidelines' floor for controls; the
    // design look keeps Qt's own box, the reference for "visible" (1.6 here;
    // the dark skins drew theirs at 1.0 to 1.1).
    const double floor = value == "Error" ? 1.5 : 3.0;
    EXPECT_GE(StrongestContrast(shot, indicator, ground), floor)
        << value.toStdString() << " check box";

    TForm4 about;
    about.show();
    for (bool hovered : {false, true}) {
      TLinkLabel* link = about.WebLink();
      if (hovered) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), link->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(link, &enter);
      }
      const QImage picture = about.grab().toImage();
      const QRect area = link->geometry();
      const QColor linkGround = picture.pixelColor(area.topLeft());
      EXPECT_GE(StrongestContrast(picture, area, linkGround), 3.0)
          << value.toStdString() << (hovered ? " link under the mouse" : " link");
    }
  }
}

}  // namespace
