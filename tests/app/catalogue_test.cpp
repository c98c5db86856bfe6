// The profile catalogue TForm7: its look, the profiles and the modal
// chain with the option settings dialog, answered through the handlers.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "app/catalogue_window.h"
#include "app/options_dialog.h"
#include "profiles/option_mapping.h"
#include "profiles/profile_catalogue.h"
#include "services/qt_text.h"
#include "services/skin.h"
#include "services/skin_table.h"
#include "tests/app/add_test_answers.h"
#include "tests/support/contrast.h"
#include "tests/support/temp_dir.h"

namespace {

class CatalogueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { TestApplication(); }
  TOptionSettings settings;
  TAnsweringPrompts prompts;
  TForm7 catalogue{settings, prompts};
  TForm8 options{settings, prompts};
  void SetUp() override { catalogue.SetOptionsDialog(&options); }
};

TEST_F(CatalogueTest, ShowsTheProfilesInTableOrderWithDistinctIcons) {
  EXPECT_EQ(catalogue.windowTitle(), QStringLiteral("选择转换格式"));
  EXPECT_EQ(catalogue.size(), QSize(895, 638));
  EXPECT_EQ(catalogue.Prompt()->text(), QStringLiteral("请选择您要转换的影片格式："));
  EXPECT_EQ(catalogue.NextButton()->text(), QStringLiteral("下一步"));
  EXPECT_EQ(catalogue.CancelButton()->text(), QStringLiteral("取消"));
  EXPECT_EQ(catalogue.ProfileList()->viewMode(), QListView::IconMode);
  EXPECT_EQ(catalogue.ProfileList()->iconSize(), QSize(60, 60));

  ASSERT_EQ(catalogue.ProfileList()->count(), ProfileCount());
  std::set<QByteArray> pictures;
  for (const TProfile& profile : Profiles()) {
    QListWidgetItem* item = catalogue.ProfileList()->item(profile.Index - 1);
    EXPECT_EQ(item->text(), Text(profile.Caption));
    const QImage picture = item->icon().pixmap(60, 60).toImage();
    ASSERT_FALSE(picture.isNull()) << profile.Index;
    pictures.insert(QByteArray(reinterpret_cast<const char*>(picture.constBits()),
                               qsizetype(picture.sizeInBytes())));
  }
  EXPECT_EQ(pictures.size(), std::size_t(ProfileCount()))
      << "every profile has a picture of its own";
  EXPECT_EQ(catalogue.ProfileList()->currentRow(), 0);
  EXPECT_EQ(settings.ProfileIndex, 1);
}

TEST_F(CatalogueTest, KeepsTheSelectionBetweenShowings) {
  catalogue.ProfileList()->setCurrentRow(4);
  EXPECT_EQ(settings.ProfileIndex, 5);
  TModalScript script;
  script.When(catalogue, [&] { catalogue.suiButton1Click(); });
  script.When(options, [&] { options.suiButton1Click(); });
  ASSERT_TRUE(catalogue.ChooseProfile());
  EXPECT_EQ(catalogue.CatalogueResult, QStringLiteral("1"));

  script.When(catalogue, [&] {
    EXPECT_EQ(catalogue.ProfileList()->currentRow(), 4);
    catalogue.suiListView1DblClick();
  });
  script.When(options, [&] {
    EXPECT_EQ(options.List(olVideoEncoder)->itemText(0), Text(ListItems(5, olVideoEncoder)[0]));
    options.suiButton1Click();
  });
  EXPECT_TRUE(catalogue.ChooseProfile());
  EXPECT_EQ(settings.ProfileIndex, 5);
  EXPECT_TRUE(script.Done());
  EXPECT_FALSE(script.Stuck());
}

TEST_F(CatalogueTest, CancelInTheDialogReturnsHereAndCancelHereEndsTheAdd) {
  catalogue.ProfileList()->setCurrentRow(2);
  TModalScript script;
  script.When(catalogue, [&] { catalogue.suiButton1Click(); });
  script.When(options, [&] { options.suiButton2Click(); });
  script.When(catalogue, [&] {
    EXPECT_EQ(catalogue.CatalogueResult, QStringLiteral("1"));
    EXPECT_EQ(catalogue.ProfileList()->currentRow(), 2);
    catalogue.suiButton2Click();
  });
  EXPECT_FALSE(catalogue.ChooseProfile());
  EXPECT_EQ(catalogue.CatalogueResult, QStringLiteral("2"));
  EXPECT_TRUE(script.Done());
  EXPECT_FALSE(script.Stuck());
}

TEST_F(CatalogueTest, GoingOnWithNothingSelectedTellsAndStays) {
  TModalScript script;
  script.When(catalogue, [&] {
    catalogue.ProfileList()->clearSelection();
    EXPECT_EQ(settings.ProfileIndex, 0);
    catalogue.suiButton1Click();
    EXPECT_TRUE(catalogue.isVisible());
    // The window's close button counts as a cancel.
    catalogue.close();
  });
  EXPECT_FALSE(catalogue.ChooseProfile());
  EXPECT_EQ(catalogue.CatalogueResult, QStringLiteral("2"));
  ASSERT_EQ(prompts.Told.size(), 1u);
  EXPECT_EQ(prompts.Told[0].Title, QStringLiteral("提示"));
  EXPECT_EQ(prompts.Told[0].Text, QStringLiteral("请选择一个要转换的类型！"));
  EXPECT_FALSE(script.Stuck());
}

// A point of the list's viewport with no profile under it.
QPoint EmptyPoint(QListWidget& list) {
  list.scrollToBottom();
  const QRect area = list.viewport()->rect();
  for (int y = area.bottom() - 2; y > 0; y -= 4)
    for (int x = area.right() - 2; x > 0; x -= 4)
      if (!list.indexAt(QPoint(x, y)).isValid()) return {x, y};
  return {-1, -1};
}

// A double click is "下一步" wherever it lands: on a profile it goes on with
// that profile; beside the profiles, where the first click has cleared the
// selection, it tells the user to choose one and stays.
TEST_F(CatalogueTest, ADoubleClickAnywhereInTheListGoesOn) {
  TModalScript script;
  script.When(catalogue, [&] {
    QListWidget& list = *catalogue.ProfileList();
    const QPoint empty = EmptyPoint(list);
    ASSERT_NE(empty, QPoint(-1, -1));
    // A click beside the profiles leaves none chosen.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, empty);
    EXPECT_TRUE(list.selectedItems().isEmpty());
    EXPECT_EQ(settings.ProfileIndex, 0);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, empty);
    EXPECT_TRUE(catalogue.isVisible());
    ASSERT_EQ(prompts.Told.size(), 1u);
    EXPECT_EQ(prompts.Told[0].Text, QStringLiteral("请选择一个要转换的类型！"));

    list.scrollToItem(list.item(6));
    // A click first, so the test's quick events are not taken for one more
    // double click beside the profiles.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(list.item(6)).center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {},
                       list.visualItemRect(list.item(6)).center());
  });
  script.When(options, [&] {
    EXPECT_EQ(settings.ProfileIndex, 7);
    options.suiButton1Click();
  });
  EXPECT_TRUE(catalogue.ChooseProfile());
  EXPECT_EQ(settings.ProfileIndex, 7);
  EXPECT_EQ(prompts.Told.size(), 1u);
  EXPECT_TRUE(script.Done());
  EXPECT_FALSE(script.Stuck());
}

// Enter in the list is "下一步", as a double click is: it goes on with the
// selected profile, or tells the user to choose one and stays.
TEST_F(CatalogueTest, EnterInTheListGoesOnWithTheSelectedProfile) {
  struct {
    const char* Name;
    int Row;  // -1: nothing selected
  } const cases[] = {{"a profile selected", 9}, {"nothing selected", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TAnsweringPrompts told;
    TForm7 window{settings, told};
    window.SetOptionsDialog(&options);
    int profileInDialog = 0;
    TModalScript script;
    script.When(window, [&] {
      QListWidget& list = *window.ProfileList();
      if (c.Row < 0)
        list.clearSelection();
      else
        list.setCurrentRow(c.Row);
      QTest::keyClick(&list, Qt::Key_Return);
      // Going on hides the catalogue; staying leaves it for "取消".
      EXPECT_EQ(window.isVisible(), c.Row < 0);
      if (window.isVisible()) window.suiButton2Click();
    });
    if (c.Row >= 0) {
      script.When(options, [&] {
        profileInDialog = settings.ProfileIndex;
        options.suiButton1Click();
      });
    }
    EXPECT_EQ(window.ChooseProfile(), c.Row >= 0);
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(script.Stuck());
    if (c.Row >= 0) {
      EXPECT_EQ(profileInDialog, c.Row + 1);
      EXPECT_TRUE(told.Told.empty());
    } else {
      ASSERT_EQ(told.Told.size(), 1u);
      EXPECT_EQ(told.Told[0].Text, QStringLiteral("请选择一个要转换的类型！"));
    }
  }
}

// The lettering inside the profile pictures is dark; every look keeps the
// ground behind a picture light enough to read it.
TEST_F(CatalogueTest, TheLetteringInThePicturesIsLegibleInEveryLook) {
  namespace fs = std::filesystem;
  TempDir home;
  const fs::path source = fs::path(QT_TESTCASE_SOURCEDIR).parent_path().parent_path() / "skins";
  fs::copy(source, fs::path(home.File("skins")));
  setenv("QUORVEX_HOME", home.Path().c_str(), 1);
  const QColor lettering(0x1c, 0x1c, 0x1c);  // the pictures' text colour
  QStringList values{"Error"};
  for (const TSkinEntry& entry : kSkins) values << Text(entry.Value);
  for (const QString& value : values) {
    ASSERT_TRUE(SaveSkinValue(value));
    catalogue.show();
    QListWidget& list = *catalogue.ProfileList();
    list.scrollToTop();
    const QImage shot = list.viewport()->grab().toImage();
    // Beside the picture of an unselected profile, at the height of its
    // lettering (the picture is centred in the upper part of the cell).
    const QRect cell = list.visualItemRect(list.item(1));
    const QColor ground = shot.pixelColor(cell.left() + 10, cell.top() + 50);
    EXPECT_GE(ContrastRatio(ground, lettering), 4.5)
        << value.toStdString() << " " << ground.name().toStdString();
    catalogue.hide();
  }
  unsetenv("QUORVEX_HOME");
}

}  // namespace
