// The option settings dialog TForm8 over generated sources: its controls,
// the fill of every profile, the refills, filters, the cut window with its
// key filter, checks and prefill, and "确定".
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QAbstractItemView>
#include <functional>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtEndian>
#include <QtTest/QTest>

#include "app/options_dialog.h"
#include "profiles/option_mapping.h"
#include "profiles/profile_catalogue.h"
#include "services/qt_text.h"
#include "tests/app/add_test_answers.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// A PCM sound file whose header announces `seconds` of 8 kHz mono sound
// while holding one second of it: the container reports the long duration
// without the test writing hours of samples.
void WriteAnnouncedWav(const std::string& path, std::uint32_t seconds) {
  // At 8 kHz, mono and 8 bits, one sample is one byte, so this count is also the announced data
  // size in bytes. For example, 3725 s gives 29,800,000. The product is unsigned 32-bit and wraps
  // for more than 536870 seconds; the 36000 used below fits.
  const std::uint32_t samples = seconds * 8000u;
  QByteArray bytes;
  // Appends exactly four bytes, so each tag must be four characters long, as "fmt " with its space
  // is.
  auto tag = [&](const char* t) { bytes.append(t, 4); };
  // RIFF fields are little-endian, so each value is converted before its bytes are appended.
  auto u32 = [&](std::uint32_t v) {
    v = qToLittleEndian(v);
    bytes.append(reinterpret_cast<const char*>(&v), 4);
  };
  auto u16 = [&](std::uint16_t v) {
    v = qToLittleEndian(v);
    bytes.append(reinterpret_cast<const char*>(&v), 2);
  };
  tag("RIFF");
  // The RIFF size counts everything after this field: "WAVE" (4), the fmt chunk (8+16=24), the
  // fact chunk (8+4=12) and the data header (8). It then adds the announced samples rather than
  // the 8000 bytes actually written.
  u32(4 + 24 + 12 + 8 + samples);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  // PCM format 1, one channel, 8000 Hz, 8000 bytes per second, block align 1 and 8 bits per
  // sample.
  u16(1);
  u16(1);
  u32(8000);
  u32(8000);
  u16(1);
  u16(8);
  // The fact chunk repeats the sample count, giving the announced length a second time.
  tag("fact");
  u32(4);
  u32(samples);
  tag("data");
  // The data chunk claims every announced sample although only one second follows, which is how
  // the long duration is reported.
  u32(samples);
  // One second of silence: 0x80 is the midpoint of unsigned 8-bit PCM.
  bytes.append(QByteArray(8000, char(0x80)));
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// One generated clip is shared by the whole suite, while each test gets fresh settings, prompts
// and a fresh dialog. The dialog is built over references to the settings and prompts, so those
// two members must stay declared before it and be constructed first.
class OptionsDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestApplication();
    EnsureLibrariesLoaded();
    // The folder lives on the heap for the whole suite and is deleted only in TearDownTestSuite.
    // Files that tests make in it stay there for later tests.
    dir = new TempDir;
    TFixtureSpec spec;
    spec.duration = 3.0;
    // A 4:3 picture: the aspect list keeps the profiles' own preselection.
    spec.width = 160;
    spec.height = 120;
    MakeMediaFile(spec, dir->File("clip.avi"));
  }
  static void TearDownTestSuite() { delete dir; }

  OptionsDialogTest() {
    // Output names are built under "/out", which is where the expected names such as
    // "/out/clip_PAL.mpg" come from.
    dialog.SetOutputDirSource([] { return QStringLiteral("/out"); });
    settings.SourceFileName = dir->File("clip.avi");
  }
  // The dialog reads the profile from the shared settings when it shows, so the index must be set
  // before FormShow.
  void ShowProfile(int profile) {
    settings.ProfileIndex = profile;
    dialog.FormShow();
  }
  // The six fields are start hour, minute and second followed by stop hour, minute and second. The
  // box is checked and its click handler run, as a click would, before the fields are written.
  void SetCut(std::array<const char*, 6> fields) {
    dialog.CutBox()->setChecked(true);
    dialog.suiCheckBox1Click();
    for (std::size_t i = 0; i < fields.size(); ++i) dialog.CutTimeFields()[i]->setText(fields[i]);
  }

  static inline TempDir* dir = nullptr;
  TOptionSettings settings;
  TAnsweringPrompts prompts;
  TForm8 dialog{settings, prompts};
};

// Before any profile is shown, the time fields are still disabled because the cut box is
// unchecked.
TEST_F(OptionsDialogTest, HasEveryControlWithItsLabel) {
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("选项设置"));
  EXPECT_EQ(dialog.size(), QSize(590, 629));
  QStringList labels;
  for (QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
  for (const char* text :
       {"视频源：", "视频编码器：", "视频比特率：", "视频分辨率：", "视频帧率：", "视频滤镜：",
        "音频编码器：", "音频比特率：", "音频采样率：", "声道设置：", "视频缩放模式：",
        "音量调节：", "转换起始时间：", "转换停止时间：", "时", "分", "秒"})
    EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;
  EXPECT_EQ(dialog.VideoGroup()->title(), QStringLiteral("视频编码详细设置"));
  EXPECT_EQ(dialog.AudioGroup()->title(), QStringLiteral("音频编码详细设置"));
  EXPECT_EQ(dialog.CutGroup()->title(), QStringLiteral("分割截取视频"));
  EXPECT_EQ(dialog.CutBox()->text(), QStringLiteral("允许截取视频"));
  EXPECT_EQ(dialog.FilterBox(vfHorizontalFlip)->text(), QStringLiteral("视频图像水平翻转"));
  EXPECT_EQ(dialog.FilterBox(vfVerticalFlip)->text(), QStringLiteral("视频图像垂直翻转"));
  EXPECT_EQ(dialog.FilterBox(vfNegative)->text(), QStringLiteral("视频显示底片效果"));
  EXPECT_EQ(dialog.OkButton()->text(), QStringLiteral("确定"));
  EXPECT_EQ(dialog.CancelButton()->text(), QStringLiteral("取消"));
  EXPECT_EQ(dialog.PreviewButton()->text(), QStringLiteral("预览视频"));
  EXPECT_TRUE(dialog.SourceBox()->isReadOnly());
  for (TOptionList list : kAllOptionLists) {
    EXPECT_FALSE(dialog.List(list)->isEditable());
    EXPECT_EQ(dialog.List(list)->maxVisibleItems(), 30);
  }
  for (QLineEdit* field : dialog.CutTimeFields()) EXPECT_FALSE(field->isEnabled());
}

// Every profile fills, shows its preselected items and confirms for a video
// source without a message.
TEST_F(OptionsDialogTest, EveryProfileFillsAndConfirms) {
  // Every profile is shown in turn on the same dialog, so this also checks that each show fully
  // replaces the previous profile's lists.
  for (const TProfile& profile : Profiles()) {
    SCOPED_TRACE(profile.Index);
    ShowProfile(profile.Index);
    EXPECT_EQ(dialog.SourceBox()->text(), QString::fromStdString(settings.SourceFileName));
    for (TOptionList list : kAllOptionLists) {
      QComboBox* box = dialog.List(list);
      const auto items = profile.List(list).Items;
      // The counts must match before items are compared by index.
      ASSERT_EQ(box->count(), int(items.size())) << ListName(list);
      for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(box->itemText(int(i)), Text(items[i]));
      EXPECT_EQ(box->currentText(), Text(profile.List(list).Preselected));
      // A list is disabled only when it is a video list and the profile is audio-only.
      EXPECT_EQ(box->isEnabled(), !(profile.AudioOnly && IsVideoList(list))) << ListName(list);
    }
    EXPECT_EQ(dialog.FilterBox(vfHorizontalFlip)->isEnabled(), !profile.AudioOnly);
    EXPECT_EQ(dialog.DialogMode(),
              profile.AudioOnly ? QStringLiteral("Music") : QStringLiteral("Vedio"));
    // The fixture clip is 3 seconds long, reported as whole seconds in text.
    EXPECT_EQ(dialog.SourceDuration(), QStringLiteral("3"));
    // Button4Click is the confirm handler and returns whether the settings were accepted.
    EXPECT_TRUE(dialog.Button4Click());
    EXPECT_TRUE(prompts.Told.empty());
    // A plain profile gives the output folder, the source stem and the profile's extension; a disc
    // profile gives the stem with "_PAL.mpg".
    const std::string expected = profile.DiscTarget.empty()
                                     ? "/out/clip" + std::string(profile.Extension)
                                     : "/out/clip_PAL.mpg";
    EXPECT_EQ(settings.OutputFileName, expected);
    EXPECT_EQ(settings.AudioOnly, profile.AudioOnly);
    EXPECT_EQ(settings.Target, profile.DiscTarget);
    // The cut box was never checked here, so no cut window is taken.
    EXPECT_EQ(settings.CutMode, kCutModeNoSelect);
  }
}

// The aspect list preselects the item nearest the source's shape, and a
// shape near neither item gets "保持原比例" first.
TEST_F(OptionsDialogTest, AspectListFollowsTheSourceShape) {
  // 320 by 180 is 16:9 and selects the wide item from two items. 384 by 160 is 2.4:1, near neither
  // shape, so the keep-ratio item is put first and selected.
  const struct {
    int width, height;
    const char* file;
    QStringList items;
    QString selected;
  } cases[] = {
      {320,
       180,
       "wide.avi",
       {QStringLiteral("普通视频4:3模式"), QStringLiteral("宽屏视频16:9模式")},
       QStringLiteral("宽屏视频16:9模式")},
      {384,
       160,
       "scope.avi",
       {QStringLiteral("保持原比例"), QStringLiteral("普通视频4:3模式"),
        QStringLiteral("宽屏视频16:9模式")},
       QStringLiteral("保持原比例")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TFixtureSpec spec;
    spec.duration = 0.2;
    spec.width = c.width;
    spec.height = c.height;
    // Each case makes its own file, so the suite's 4:3 clip is not changed.
    MakeMediaFile(spec, dir->File(c.file));
    settings.ProfileIndex = 2;
    settings.SourceFileName = dir->File(c.file);
    dialog.FormShow();
    QStringList shown;
    for (int i = 0; i < dialog.List(olAspect)->count(); ++i)
      shown << dialog.List(olAspect)->itemText(i);
    EXPECT_EQ(shown, c.items);
    EXPECT_EQ(dialog.List(olAspect)->currentText(), c.selected);
  }
}

TEST_F(OptionsDialogTest, EncoderChangesRefillTheirLists) {
  ShowProfile(1);
  // Choosing another video encoder refills the bit-rate list with that encoder's items and
  // preselection.
  ASSERT_TRUE(dialog.UserChoose(olVideoEncoder, QStringLiteral("Mjpeg 视频压缩器")));
  EXPECT_EQ(dialog.List(olVideoBitRate)->currentText(), QStringLiteral("3000 kbps(高质量)"));
  ASSERT_TRUE(dialog.UserChoose(olVideoEncoder, QStringLiteral("Divx 5 视频压缩器")));
  EXPECT_EQ(dialog.List(olVideoBitRate)->count(), 8);
  EXPECT_EQ(dialog.List(olVideoBitRate)->currentText(), QStringLiteral("528 kbps(中等质量)"));

  ShowProfile(4);
  const QString before = dialog.List(olVideoBitRate)->currentText();
  ASSERT_TRUE(dialog.UserChoose(olVideoEncoder, QStringLiteral("H264/AVC高清视频压缩器")));
  // For profile 4, the H264 choice leaves the selected bit rate as it was.
  EXPECT_EQ(dialog.List(olVideoBitRate)->currentText(), before);

  ShowProfile(10);
  // An audio encoder change refills the bit-rate, sample-rate and channel lists together.
  ASSERT_TRUE(dialog.UserChoose(olAudioEncoder, QStringLiteral("AMR音频编码器")));
  EXPECT_EQ(dialog.List(olAudioBitRate)->count(), 8);
  EXPECT_EQ(dialog.List(olAudioBitRate)->currentText(), QStringLiteral("7.4"));
  EXPECT_EQ(dialog.List(olSampleRate)->currentText(), QStringLiteral("8000"));
  EXPECT_EQ(dialog.List(olChannels)->currentText(), QStringLiteral("单声道"));
  ASSERT_TRUE(dialog.UserChoose(olAudioEncoder, QStringLiteral("AAC音频编码器")));
  EXPECT_EQ(dialog.List(olAudioBitRate)->itemText(0), QStringLiteral("5"));
  EXPECT_EQ(dialog.List(olAudioBitRate)->currentText(), QStringLiteral("12"));
}

TEST_F(OptionsDialogTest, AudioOnlyModeComesAndGoes) {
  ShowProfile(1);
  // Profile 29 is audio-only. Showing it right after a video profile checks that each video list
  // is cut down to one disabled item.
  ShowProfile(29);
  for (TOptionList list : {olVideoEncoder, olVideoBitRate, olResolution, olFrameRate, olAspect}) {
    EXPECT_FALSE(dialog.List(list)->isEnabled());
    EXPECT_EQ(dialog.List(list)->count(), 1);
  }
  EXPECT_TRUE(dialog.List(olVolume)->isEnabled());
  EXPECT_EQ(dialog.List(olVolume)->count(), 28);
  EXPECT_FALSE(dialog.FilterBox(vfNegative)->isEnabled());
  // Going back to a video profile must enable every list and the filter boxes again.
  ShowProfile(1);
  for (TOptionList list : kAllOptionLists) EXPECT_TRUE(dialog.List(list)->isEnabled());
  EXPECT_TRUE(dialog.FilterBox(vfNegative)->isEnabled());
}

TEST_F(OptionsDialogTest, FilterBoxesGiveTheChainAndClearOnShowing) {
  struct Case {
    bool h, v, n;
    const char* chain;
  };
  // The chain keeps the fixed order horizontal, vertical, negative, joined by commas. No box
  // checked gives an empty chain.
  for (const Case& c : {Case{true, true, true, "hflip,vflip,negate"},
                        Case{false, true, true, "vflip,negate"}, Case{false, false, false, ""}}) {
    ShowProfile(1);
    dialog.FilterBox(vfHorizontalFlip)->setChecked(c.h);
    dialog.FilterBox(vfVerticalFlip)->setChecked(c.v);
    dialog.FilterBox(vfNegative)->setChecked(c.n);
    ASSERT_TRUE(dialog.Button4Click());
    EXPECT_EQ(settings.VideoFilters, c.chain);
  }
  // A box checked after confirming is cleared by the next show, and the settings' filter chain is
  // emptied with it.
  dialog.FilterBox(vfHorizontalFlip)->setChecked(true);
  ShowProfile(1);
  EXPECT_FALSE(dialog.FilterBox(vfHorizontalFlip)->isChecked());
  EXPECT_EQ(settings.VideoFilters, "");
}

TEST_F(OptionsDialogTest, CutWindowChecksTheStopTime) {
  struct Case {
    std::array<const char*, 6> fields;
    const char* message;  // nullptr: accepted
  };
  const Case cases[] = {
      {{"00", "00", "01", "00", "00", "03"}, nullptr},  // stop equal to the duration
      {{"00", "00", "01", "00", "00", "04"}, "截取时间设置错误，不允许停止时间大于时间长度！"},
      {{"00", "00", "02", "00", "00", "02"}, "截取时间设置错误，不允许起始时间大于等于停止时间！"},
      {{"", "", "", "", "", ""}, "截取时间设置错误，不允许起始时间大于等于停止时间！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields[5]);
    // Prompts are collected across the loop, so each case starts from an empty list.
    prompts.Told.clear();
    // The cut box is enabled before each show; with false it would stay disabled and unchecked.
    dialog.ResetCutBox(true);
    ShowProfile(1);
    SetCut(c.fields);
    // Only the case without a message is accepted. A stop equal to the 3-second duration passes,
    // while 4 seconds is refused.
    EXPECT_EQ(dialog.Button4Click(), c.message == nullptr);
    if (c.message) {
      ASSERT_EQ(prompts.Told.size(), 1u);
      EXPECT_EQ(prompts.Told[0].Title, QStringLiteral("提示"));
      EXPECT_EQ(prompts.Told[0].Text, QString::fromUtf8(c.message));
    } else {
      // Start 1 s gives 1000 ms, and the record time is stop minus start: 3000 − 1000 = 2000 ms.
      EXPECT_EQ(settings.StartTime, 1000);
      EXPECT_EQ(settings.RecordTime, 2000);
      EXPECT_EQ(settings.CutMode, kCutModeSelect);
    }
  }
  // Empty fields were shown as "00" after the refusal.
  EXPECT_EQ(dialog.CutTimeFields()[0]->text(), QStringLiteral("00"));
}

TEST_F(OptionsDialogTest, DiscNameAndFiltersAreTheSameAfterARefusedConfirm) {
  // Profile 23 is a disc profile. Its stop of 9 s exceeds the 3-second clip and is refused first.
  ShowProfile(23);
  dialog.FilterBox(vfVerticalFlip)->setChecked(true);
  SetCut({"00", "00", "00", "00", "00", "09"});
  EXPECT_FALSE(dialog.Button4Click());
  dialog.CutTimeFields()[5]->setText("02");
  // After only the stop second changes to 2, the accepted settings keep the disc name, filter,
  // target and norm, so the refusal left them unchanged.
  EXPECT_TRUE(dialog.Button4Click());
  EXPECT_EQ(settings.OutputFileName, "/out/clip_PAL.mpg");
  EXPECT_EQ(settings.VideoFilters, "vflip");
  EXPECT_EQ(settings.Target, "dvd");
  EXPECT_EQ(settings.Norm, "PAL");
  EXPECT_EQ(settings.RecordTime, 2000);
}

TEST_F(OptionsDialogTest, TimeFieldsTakeDigitsOnly) {
  dialog.ResetCutBox(true);
  ShowProfile(1);
  SetCut({"", "", "", "", "", ""});
  // Index 4 is the stop minutes field.
  QLineEdit* field = dialog.CutTimeFields()[4];
  // The letter is dropped with exactly one prompt, while the digits on both sides are kept.
  QTest::keyClicks(field, "1a2");
  EXPECT_EQ(field->text(), QStringLiteral("12"));
  ASSERT_EQ(prompts.Told.size(), 1u);
  EXPECT_EQ(prompts.Told[0].Text, QStringLiteral("对不起，这里只能输入数字！"));
  // Backspace passes the key filter without a prompt.
  QTest::keyClick(field, Qt::Key_Backspace);
  EXPECT_EQ(field->text(), QStringLiteral("1"));
  EXPECT_EQ(prompts.Told.size(), 1u);
}

// Enter is "确定" wherever the focus is, a time field included, but on a
// focused button, which it presses; an open list takes Enter to choose an
// item and the dialog stays.
TEST_F(OptionsDialogTest, EnterConfirmsUnlessAControlTakesIt) {
  struct {
    const char* Name;
    std::function<QWidget*(TForm8&)> Target;
    int Result;
  } const cases[] = {
      {"a list", [](TForm8& d) -> QWidget* { return d.List(olVideoBitRate); }, QDialog::Accepted},
      {"a filter box", [](TForm8& d) -> QWidget* { return d.FilterBox(vfVerticalFlip); },
       QDialog::Accepted},
      {"the source box", [](TForm8& d) -> QWidget* { return d.SourceBox(); }, QDialog::Accepted},
      {"a time field", [](TForm8& d) -> QWidget* { return d.CutTimeFields()[5]; },
       QDialog::Accepted},
      {"the focused 取消", [](TForm8& d) -> QWidget* { return d.CancelButton(); },
       QDialog::Rejected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Settings are reset on each pass so that a previous case's cut mode cannot carry over.
    settings = TOptionSettings{};
    settings.SourceFileName = dir->File("clip.avi");
    settings.ProfileIndex = 1;
    dialog.ResetCutBox(true);
    TModalScript script;
    // The steps act on the dialog while exec runs modally; Done and Stuck are read after exec
    // returns.
    script.When(dialog, [&] {
      dialog.CutBox()->setChecked(true);
      dialog.suiCheckBox1Click();  // the stop time reads the source's 3 seconds
      QTest::keyClick(c.Target(dialog), Qt::Key_Return);
    });
    EXPECT_EQ(dialog.exec(), c.Result);
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(script.Stuck());
    EXPECT_TRUE(prompts.Told.empty());
    // Confirmed: the cut window was taken; cancelled: nothing was.
    EXPECT_EQ(settings.CutMode, c.Result == QDialog::Accepted ? kCutModeSelect : kCutModeNoSelect);
  }

  // An open list: Enter chooses the item under the cursor; the next Enter,
  // with the list closed, confirms that choice.
  settings.ProfileIndex = 1;
  QString chosen;
  TModalScript script;
  script.When(dialog, [&] {
    QComboBox* rates = dialog.List(olVideoBitRate);
    rates->showPopup();
    ASSERT_TRUE(rates->view()->isVisible());
    // Down moves the open list from the profile's preselected item to the next one.
    QTest::keyClick(rates->view(), Qt::Key_Down);
    chosen = rates->view()->currentIndex().data().toString();
    QTest::keyClick(rates->view(), Qt::Key_Return);
    EXPECT_FALSE(rates->view()->isVisible());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(rates->currentText(), chosen);
    // Enter now goes to the closed list itself, and the dialog is confirmed.
    QTest::keyClick(rates, Qt::Key_Return);
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_TRUE(script.Done());
  // The item after the profile's "816 kbps(高质量)".
  EXPECT_EQ(chosen, QStringLiteral("1200 kbps(很高质量)"));
  // The 1200 kbps item is stored as bits per second: 1200 × 1000 = 1200000.
  EXPECT_EQ(settings.VideoBitRate, 1200000);
}

TEST_F(OptionsDialogTest, CutBoxFollowsTheAddKind) {
  // With false the cut box stays disabled and unchecked even through a show; with true it is
  // enabled again without reshowing.
  dialog.ResetCutBox(false);
  ShowProfile(1);
  EXPECT_FALSE(dialog.CutBox()->isEnabled());
  EXPECT_FALSE(dialog.CutBox()->isChecked());
  dialog.ResetCutBox(true);
  EXPECT_TRUE(dialog.CutBox()->isEnabled());
  dialog.CutBox()->setChecked(true);
  dialog.suiCheckBox1Click();
  for (QLineEdit* field : dialog.CutTimeFields()) EXPECT_TRUE(field->isEnabled());
}

TEST_F(OptionsDialogTest, DurationPrefillsTheStopTime) {
  struct Case {
    std::uint32_t seconds;
    const char* h;
    const char* m;
    const char* s;
  };
  // 3725 s is 1 h 2 min 5 s, and 36000 s is 10 h exactly. Both durations come from the announced
  // WAV header, not from the one second written.
  for (const Case& c : {Case{3725, "01", "02", "05"}, Case{36000, "10", "00", "00"}}) {
    const std::string path = dir->File("long" + std::to_string(c.seconds) + ".wav");
    WriteAnnouncedWav(path, c.seconds);
    settings.SourceFileName = path;
    // The stop fields are indexes 3 to 5, and the start hour at index 0 reads "00".
    ShowProfile(29);
    EXPECT_EQ(dialog.SourceDuration(), QString::number(c.seconds));
    EXPECT_EQ(dialog.CutTimeFields()[0]->text(), QStringLiteral("00"));
    EXPECT_EQ(dialog.CutTimeFields()[3]->text(), QString::fromUtf8(c.h));
    EXPECT_EQ(dialog.CutTimeFields()[4]->text(), QString::fromUtf8(c.m));
    EXPECT_EQ(dialog.CutTimeFields()[5]->text(), QString::fromUtf8(c.s));
  }
  // A source that does not open leaves the stop fields empty.
  settings.SourceFileName = dir->File("missing.avi");
  ShowProfile(1);
  EXPECT_EQ(dialog.CutTimeFields()[5]->text(), QString());
}

TEST_F(OptionsDialogTest, PreviewOpensTheSourceWithTheDesktop) {
  ShowProfile(1);
  // Preview hands the source path to the prompts' open call, once and unchanged.
  dialog.suiButton3Click();
  EXPECT_EQ(prompts.Opened, QStringList{QString::fromStdString(settings.SourceFileName)});
}

// A raw stream does not know its duration. Opened after a 3-second clip, its
// cut window is never held against that clip's duration: only the
// stop-before-start check applies.
TEST_F(OptionsDialogTest, ARawStreamIsNotJudgedByThePreviousFilesDuration) {
  const std::string raw = dir->File("stream.m4v");
  TFixtureSpec spec;
  spec.container = "m4v";
  spec.audio = false;
  // An m4v stream without sound, whose duration the container does not carry.
  spec.duration = 6.0;
  MakeMediaFile(spec, raw);

  ShowProfile(1);
  // The 3-second clip is shown first, so its duration would be held over if the next show did not
  // clear it.
  ASSERT_EQ(dialog.SourceDuration(), QStringLiteral("3"));
  settings.SourceFileName = raw;
  ShowProfile(1);
  EXPECT_EQ(dialog.SourceDuration(), QString());
  EXPECT_EQ(dialog.CutTimeFields()[5]->text(), QString());
  // A stop of 5 s is past the old clip's 3 s and is still accepted, since no duration is known.
  SetCut({"00", "00", "00", "00", "00", "05"});
  EXPECT_TRUE(dialog.Button4Click());
  EXPECT_TRUE(prompts.Told.empty());
  EXPECT_EQ(settings.CutMode, "Select");
  // 5 s stop minus 0 s start gives 5000 ms.
  EXPECT_EQ(settings.RecordTime, 5000);

  // Start and stop are both 5 s, so only the stop-not-after-start check refuses this.
  SetCut({"00", "00", "05", "00", "00", "05"});
  EXPECT_FALSE(dialog.Button4Click());
  ASSERT_EQ(prompts.Told.size(), 1u);
  EXPECT_EQ(prompts.Told[0].Text, Text(kCutStopNotAfterStartMessage));
}

}  // namespace
