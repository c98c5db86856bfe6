// Qt's own dialogs and buttons speak Chinese once the catalogue is
// installed: the standard buttons, a message box's answers, the file
// dialog's command. Skipped where the catalogue is not installed
// (scripts/setup.sh installs it).
#include "services/qt_translations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTranslator>

#include "tests/support/temp_dir.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "qt_translations_test";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static auto* app = new QApplication(argc, argv);
  return *app;
}

// Where the system keeps the catalogue; empty when it is not installed.
QString InstalledCatalogue() {
  for (const QString& folder : QtTranslationsFolders()) {
    const QString file = folder + "/" + kQtChineseCatalogue + ".qm";
    if (QFile::exists(file)) return file;
  }
  return {};
}

// A text without its keyboard mnemonic: "是(&Y)" reads "是".
QString Shown(QString text) {
  text.remove(QRegularExpression(R"(\(&.\))"));
  text.remove('&');
  return text;
}
QString Shown(const QAbstractButton* button) { return Shown(button->text()); }

class QtTranslationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    catalogue_ = InstalledCatalogue();
    if (catalogue_.isEmpty())
      GTEST_SKIP() << kQtChineseCatalogue << ".qm is not installed (scripts/setup.sh installs "
                   << "qt6-translations-l10n)";
  }
  // Each case starts from Qt's English texts.
  void TearDown() override {
    for (QTranslator* t : qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly)) {
      QCoreApplication::removeTranslator(t);
      delete t;
    }
  }
  QString catalogue_;
};

TEST_F(QtTranslationsTest, StandardButtonsMessageBoxesAndFileDialogsReadChinese) {
  QDialogButtonBox english(QDialogButtonBox::Cancel);
  ASSERT_EQ(Shown(english.button(QDialogButtonBox::Cancel)), "Cancel");  // before: Qt's own

  ASSERT_TRUE(InstallQtTranslations(*qApp));
  struct TCase {
    QDialogButtonBox::StandardButton Button;
    const char* Text;
  };
  const TCase cases[] = {
      {QDialogButtonBox::Open, "打开"}, {QDialogButtonBox::Cancel, "取消"},
      {QDialogButtonBox::Ok, "确定"},   {QDialogButtonBox::Yes, "是"},
      {QDialogButtonBox::No, "否"},
  };
  for (const TCase& c : cases) {
    QDialogButtonBox box(c.Button);
    EXPECT_EQ(Shown(box.button(c.Button)), QString::fromUtf8(c.Text)) << c.Text;
  }

  QMessageBox question(QMessageBox::Question, "Quorvex", "?", QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(Shown(question.button(QMessageBox::Yes)), "是");
  EXPECT_EQ(Shown(question.button(QMessageBox::No)), "否");

  // The dialog Qt draws itself (the platform's own may not exist here).
  QFileDialog files(nullptr, "选择文件");
  files.setOption(QFileDialog::DontUseNativeDialog);
  files.setAcceptMode(QFileDialog::AcceptOpen);
  const auto* buttons = files.findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  EXPECT_EQ(Shown(buttons->button(QDialogButtonBox::Open)), "打开");
  EXPECT_EQ(Shown(buttons->button(QDialogButtonBox::Cancel)), "取消");
  // "Look in" and "File name".
  QStringList labels;
  for (const QLabel* label : files.findChildren<QLabel*>()) labels << Shown(label->text());
  EXPECT_TRUE(labels.contains("查找范围：")) << labels.join(" | ").toStdString();
  EXPECT_TRUE(labels.contains("文件名称：")) << labels.join(" | ").toStdString();
}

TEST_F(QtTranslationsTest, InstalledOnceAndFoundBesideTheProgramWhenQtLacksIt) {
  TempDir dir;
  const QString empty = QString::fromStdString(dir.File("qt"));
  const QString beside = QString::fromStdString(dir.File("app/translations"));
  QDir().mkpath(empty);
  QDir().mkpath(beside);
  ASSERT_TRUE(QFile::copy(catalogue_, beside + "/" + kQtChineseCatalogue + ".qm"));

  // Nowhere: English stays, nothing is left installed.
  EXPECT_FALSE(InstallQtTranslations(*qApp, {empty}));
  EXPECT_TRUE(qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");

  EXPECT_TRUE(InstallQtTranslations(*qApp, {empty, beside}));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "取消");
  EXPECT_TRUE(InstallQtTranslations(*qApp, {empty, beside}));
  EXPECT_EQ(qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

}  // namespace
