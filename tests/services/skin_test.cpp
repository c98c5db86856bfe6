// Skins: the value table and the menu, every skin a style sheet Qt accepts
// and a look of its own, and the saved value applied to any window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSet>
#include <QWidget>
#include <filesystem>
#include <set>

#include "services/settings_file.h"
#include "services/skin.h"
#include "services/skin_table.h"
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

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

TEST(SkinTable, EighteenValuesAndSeventeenMenuItemsInOrder) {
  ASSERT_EQ(kSkins.size(), 18u);
  for (std::size_t i = 0; i < kSkins.size(); ++i)
    EXPECT_EQ(kSkins[i].Value, "skin" + std::to_string(i + 1));
  std::vector<std::string_view> menu;
  for (std::string_view value : kSkinMenuOrder) menu.push_back(FindSkin(value)->MenuItem);
  const std::vector<std::string_view> expected{
      "微软MSN皮肤",     "冬天的色彩皮肤",   "WMP10皮肤",     "WinXP标准皮肤", "Protein样式皮肤",
      "RealOne风格皮肤", "深蓝色皮肤",       "蓝色玻璃皮肤",  "Vista风格皮肤", "Mac苹果皮肤",
      "深绿色皮肤",      "桔红色皮肤",       "绿色玻璃皮肤",  "时尚蓝色blue皮肤", "时尚的Cyan皮肤",
      "运动黑色皮肤",    "XP绿色皮肤"};
  EXPECT_EQ(menu, expected);
  EXPECT_TRUE(FindSkin("skin17")->MenuItem.empty());
  EXPECT_EQ(FindSkin("skin17")->Look, "skins/royale.sui");
  EXPECT_EQ(FindSkin("Error"), nullptr);
}

TEST_F(SkinTest, EverySkinIsAStyleSheetOfItsOwnThatQtAccepts) {
  static QStringList problems;
  problems.clear();
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& message) {
        if (message.contains("parse", Qt::CaseInsensitive)) problems << message;
      });
  std::set<QString> sheets;
  for (const TSkinEntry& entry : kSkins) {
    const QString sheet = SkinStyleSheet(Q(entry.Value));
    ASSERT_FALSE(sheet.isEmpty()) << entry.Value;
    sheets.insert(sheet);
    // Every kind of control the windows use gets a rule, disabled ones too.
    for (const char* selector : {"QPushButton:disabled", "QComboBox:disabled", "QToolButton:disabled",
                                 "QHeaderView::section", "QMenu::item:selected", "QGroupBox"})
      EXPECT_TRUE(sheet.contains(selector)) << entry.Value << " lacks " << selector;
    QWidget window;
    auto* button = new QPushButton("转换", &window);
    auto* list = new QComboBox(&window);
    list->addItem("正常转换");
    button->setEnabled(false);
    ApplySkin(&window, Q(entry.Value));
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

}  // namespace
