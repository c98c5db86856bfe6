// The profile catalogue TForm7: its look, the 38 profiles and the modal
// chain with the option settings dialog, answered through the handlers.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <set>

#include "app/catalogue_window.h"
#include "app/options_dialog.h"
#include "profiles/option_mapping.h"
#include "profiles/profile_catalogue.h"
#include "tests/app/add_test_answers.h"

namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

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
  EXPECT_EQ(catalogue.Label1->text(), QStringLiteral("请选择您要转换的影片格式："));
  EXPECT_EQ(catalogue.suiButton1->text(), QStringLiteral("下一步"));
  EXPECT_EQ(catalogue.suiButton2->text(), QStringLiteral("取消"));
  EXPECT_EQ(catalogue.suiListView1->viewMode(), QListView::IconMode);
  EXPECT_EQ(catalogue.suiListView1->iconSize(), QSize(60, 60));

  ASSERT_EQ(catalogue.suiListView1->count(), 38);
  std::set<QByteArray> pictures;
  for (const TProfile& profile : Profiles()) {
    QListWidgetItem* item = catalogue.suiListView1->item(profile.Index - 1);
    EXPECT_EQ(item->text(), Text(profile.Caption));
    const QImage picture = item->icon().pixmap(60, 60).toImage();
    ASSERT_FALSE(picture.isNull()) << profile.Index;
    pictures.insert(QByteArray(reinterpret_cast<const char*>(picture.constBits()),
                               qsizetype(picture.sizeInBytes())));
  }
  EXPECT_EQ(pictures.size(), 38u) << "every profile has a picture of its own";
  EXPECT_EQ(catalogue.suiListView1->currentRow(), 0);
  EXPECT_EQ(settings.ProfileIndex, 1);
}

TEST_F(CatalogueTest, KeepsTheSelectionBetweenShowings) {
  catalogue.suiListView1->setCurrentRow(4);
  EXPECT_EQ(settings.ProfileIndex, 5);
  TModalScript script;
  script.When(catalogue, [&] { catalogue.suiButton1Click(); });
  script.When(options, [&] { options.suiButton1Click(); });
  ASSERT_TRUE(catalogue.ChooseProfile());
  EXPECT_EQ(catalogue.CatalogueResult, QStringLiteral("1"));

  script.When(catalogue, [&] {
    EXPECT_EQ(catalogue.suiListView1->currentRow(), 4);
    catalogue.suiListView1DblClick();
  });
  script.When(options, [&] {
    EXPECT_EQ(options.suiComboBox1->itemText(0), Text(ListItems(5, olVideoEncoder)[0]));
    options.suiButton1Click();
  });
  EXPECT_TRUE(catalogue.ChooseProfile());
  EXPECT_EQ(settings.ProfileIndex, 5);
  EXPECT_TRUE(script.Done());
  EXPECT_FALSE(script.Stuck());
}

TEST_F(CatalogueTest, CancelInTheDialogReturnsHereAndCancelHereEndsTheAdd) {
  catalogue.suiListView1->setCurrentRow(2);
  TModalScript script;
  script.When(catalogue, [&] { catalogue.suiButton1Click(); });
  script.When(options, [&] { options.suiButton2Click(); });
  script.When(catalogue, [&] {
    EXPECT_EQ(catalogue.CatalogueResult, QStringLiteral("1"));
    EXPECT_EQ(catalogue.suiListView1->currentRow(), 2);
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
    catalogue.suiListView1->clearSelection();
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

}  // namespace
