// The add commands over the real conversion queue, catalogue and option
// settings dialog, with generated sources; the user's answers come from the
// test (open dialogs, message boxes) and the dialogs' handlers.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QtEndian>
#include <atomic>
#include <filesystem>

#include "app/add_commands.h"
#include "app/add_file_filter.h"
#include "app/catalogue_window.h"
#include "app/options_dialog.h"
#include "tests/app/add_test_answers.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

struct TRecordingHost : IAddHost {
  QString Folder;
  TExistingOutputPolicy Policy = eoNewName;
  std::vector<std::pair<int, bool>> Shown;
  int ReadyCount = 0;
  QString OutputDir() const override { return Folder; }
  TExistingOutputPolicy ExistingOutputPolicy() const override { return Policy; }
  void ShowAddedRow(int row, bool select) override { Shown.push_back({row, select}); }
  void EnterReadyState() override { ++ReadyCount; }
};

// A frame-server registration that works, to see the note that follows it.
struct TWorkingFrameServer : IFrameServerRegistration {
  int Calls = 0;
  // Counts calls and reports success every time, since the count is above zero after each
  // increment.
  bool Register() override { return ++Calls > 0; }
};

// A PCM file whose header announces `seconds` of sound but holds one.
void WriteAnnouncedWav(const std::string& path, std::uint32_t seconds) {
  // For example, 200 seconds gives 1,600,000 one-byte samples at 8000 per second in mono 8-bit
  // PCM.
  const std::uint32_t samples = seconds * 8000u;
  QByteArray b;
  auto tag = [&](const char* t) { b.append(t, 4); };
  auto u32 = [&](std::uint32_t v) {
    v = qToLittleEndian(v);
    b.append(reinterpret_cast<const char*>(&v), 4);
  };
  auto u16 = [&](std::uint16_t v) {
    v = qToLittleEndian(v);
    b.append(reinterpret_cast<const char*>(&v), 2);
  };
  tag("RIFF");
  // 48 counts WAVE, the fmt chunk (8 + 16), the fact chunk (8 + 4) and the data header (8); the
  // announced data is added to it.
  u32(48 + samples);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  // These are the fmt fields: PCM format 1, one channel, 8000 Hz, 8000 bytes per second, block
  // align 1, 8 bits.
  u16(1);
  u16(1);
  u32(8000);
  u32(8000);
  u16(1);
  u16(8);
  tag("fact");
  u32(4);
  u32(samples);
  tag("data");
  u32(samples);
  // Only 8000 bytes, one second, follow the data header; 0x80 is silence in unsigned 8-bit PCM.
  b.append(QByteArray(8000, char(0x80)));
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(b);
}

void Touch(const std::string& path) {
  QFile f(QString::fromStdString(path));
  // The file is created empty; the ASSERT failing here returns only from this helper.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

class AddTest : public ::testing::Test {
 protected:
  // One application and one library load serve every test in the suite.
  static void SetUpTestSuite() {
    TestApplication();
    EnsureLibrariesLoaded();
  }
  AddTest() {
    std::filesystem::create_directory(out());
    host.Folder = QString::fromStdString(out());
    // The lambda reads host.Folder on each call, so a test that changes the folder later, as
    // RefusedFilesAddNoRow does, is seen by the dialog.
    options.SetOutputDirSource([this] { return host.Folder; });
    catalogue.SetOptionsDialog(&options);
  }
  std::string out() const { return dir.File("out"); }
  std::string Source(const std::string& name, TFixtureSpec spec = {}) {
    const std::string path = dir.File(name);
    MakeMediaFile(spec, path);
    return path;
  }
  // The user picks `profile` in the catalogue and confirms the dialog, after
  // `inDialog` has set what the test wants there.
  void Choose(int profile, std::function<void()> inDialog = {}) {
    script.When(catalogue, [this, profile] {
      // Profile numbers start at 1 while list rows start at 0, so profile 1 is row 0.
      catalogue.ProfileList()->setCurrentRow(profile - 1);
      catalogue.suiButton1Click();
    });
    script.When(options, [this, inDialog] {
      if (inDialog) inDialog();
      options.suiButton1Click();
    });
  }
  std::vector<std::string> RowSources() const {
    std::vector<std::string> sources;
    for (const TQueueRow& row : queue.Rows()) sources.push_back(row.Source);
    return sources;
  }
  void TearDown() override {
    // A step that never ran, or a dialog the script had to close, fails the test even when every
    // expectation passed.
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(script.Stuck());
  }

  // Members are built in this order, so frameServer, settings, prompts and host exist before
  // queue, the dialogs and commands receive them, and dir exists before the constructor's out().
  TempDir dir;
  TWorkingFrameServer frameServer;
  TConversionQueue queue{&frameServer};
  TOptionSettings settings;
  TAnsweringPrompts prompts;
  TRecordingHost host;
  TForm8 options{settings, prompts};
  TForm7 catalogue{settings, prompts};
  TAddCommands commands{queue, settings, catalogue, options, prompts, host, nullptr};
  TModalScript script;
};

TEST_F(AddTest, OneFileGetsAFreeOutputName) {
  const std::string clip = Source("clip.avi");
  struct Case {
    std::vector<const char*> existing;
    TExistingOutputPolicy policy;
    const char* output;
  };
  // Each case lists the files already in the folder, the policy and the expected output; numbering
  // picks the first free suffix, and overwrite keeps the plain name.
  const Case cases[] = {
      {{"clip.avi"}, eoNewName, "clip(New_1).avi"},
      {{"clip.avi", "clip(New_1).avi"}, eoNewName, "clip(New_2).avi"},
      {{"clip.avi"}, eoOverwrite, "clip.avi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    ASSERT_TRUE(queue.Clear());
    // The folder is emptied and rebuilt so each case sees only its own existing files.
    std::filesystem::remove_all(out());
    std::filesystem::create_directory(out());
    for (const char* name : c.existing) Touch(out() + "/" + name);
    host.Policy = c.policy;
    prompts.AnswerFiles({QString::fromStdString(clip)});
    Choose(1);
    commands.AddOneFileCommand();
    ASSERT_EQ(queue.RowCount(), 1);
    EXPECT_EQ(queue.Rows()[0].Output, out() + "/" + c.output);
    // A single added file is shown as row 0 and selected.
    EXPECT_EQ(host.Shown.back(), std::make_pair(0, true));
  }
  EXPECT_EQ(prompts.Filters, FileDialogNameFilters());
  // One ready state for each of the three cases.
  EXPECT_EQ(host.ReadyCount, 3);
  const auto lines = queue.Log().Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "装入成功."), lines.end());
}

TEST_F(AddTest, SeveralFilesComeLastSelectedFirst) {
  const std::string a = Source("a.avi");
  TFixtureSpec mkv;
  mkv.container = "matroska";
  const std::string b = Source("b.mkv", mkv);
  prompts.AnswerFiles({QString::fromStdString(a), QString::fromStdString(b)});
  Choose(36);
  commands.AddSeveralFilesCommand();
  // The dialog returned a, then b; rows come in reverse, b first.
  ASSERT_EQ(RowSources(), (std::vector<std::string>{b, a}));
  EXPECT_EQ(queue.Rows()[0].Output, out() + "/b.flac");
  EXPECT_EQ(queue.Rows()[1].Output, out() + "/a.flac");
  // With several files no row is selected.
  EXPECT_EQ(host.Shown, (std::vector<std::pair<int, bool>>{{0, false}, {1, false}}));
  EXPECT_FALSE(options.CutBox()->isEnabled());
}

TEST_F(AddTest, JobRecordsCarryTheDialogChoices) {
  TFixtureSpec mpeg;
  mpeg.container = "mpeg";
  mpeg.videoCodec = "mpeg1video";
  const std::string dat = Source("clip.DAT", mpeg);
  prompts.AnswerFiles({QString::fromStdString(dat)});
  Choose(19);  // automatic audio encoder, bit rate and sample rate
  commands.AddOneFileCommand();
  ASSERT_EQ(queue.RowCount(), 1);
  const TQueueRow row = queue.Rows()[0];
  EXPECT_EQ(row.InputOptions.FileFormat, "mpeg");
  EXPECT_EQ(row.OutputOptions.AudioCodec, "");
  EXPECT_EQ(row.OutputOptions.AudioSampleRate, TOutputOptions{}.AudioSampleRate);
  EXPECT_EQ(row.OutputOptions.AudioBitrate, TOutputOptions{}.AudioBitrate);

  // A cut window of a long source: start offset and recording time.
  const std::string wav = dir.File("long.wav");
  WriteAnnouncedWav(wav, 200);
  prompts.AnswerFiles({QString::fromStdString(wav)});
  Choose(29, [this] {
    options.CutBox()->setChecked(true);
    options.suiCheckBox1Click();
    // The first three fields are read as a start of 0 h 1 min 0 s, which gives 60000 ms; the last
    // three as 2 min 30 s, and the expected 90000 ms is 150 s minus 60 s.
    const char* fields[] = {"00", "01", "00", "00", "02", "30"};
    for (int i = 0; i < 6; ++i) options.CutTimeFields()[std::size_t(i)]->setText(fields[i]);
  });
  commands.AddOneFileCommand();
  ASSERT_EQ(queue.RowCount(), 2);
  EXPECT_EQ(queue.Rows()[1].InputOptions.StartTimeMs, 60000);
  EXPECT_EQ(queue.Rows()[1].OutputOptions.DurationMs, 90000);
}

// The strip setting of system.ini, read at each add, reaches the job's
// output options; without it the engine keeps the source's tags.
TEST_F(AddTest, StripSettingReachesTheJob) {
  const std::string clip = Source("clip.avi");
  const std::string home = dir.File("app");
  std::filesystem::create_directory(home);
  // The settings file is looked up under this folder for the rest of the test.
  setenv("QUORVEX_HOME", home.c_str(), 1);
  const struct {
    const char* ini;
    bool stripped;
  } cases[] = {
      {"", false},
      {"[Tags]\nStripTags=1\n", true},
      {"[Tags]\nStripTags=0\n", false},
      {"[Tags]\nStripTags= Yes \n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    ASSERT_TRUE(queue.Clear());
    {
      QFile ini(QString::fromStdString(home + "/system.ini"));
      // Truncate keeps a longer earlier case from leaving text behind.
      ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
      ini.write(c.ini);
    }
    prompts.AnswerFiles({QString::fromStdString(clip)});
    Choose(29);
    commands.AddOneFileCommand();
    ASSERT_EQ(queue.RowCount(), 1);
    // Stripping shows up as map_metadata=-1 in the job's extra options.
    EXPECT_EQ(queue.Rows()[0].OutputOptions.ExtOptions.find("map_metadata=-1") != std::string::npos,
              c.stripped)
        << queue.Rows()[0].OutputOptions.ExtOptions;
  }
  unsetenv("QUORVEX_HOME");
}

TEST_F(AddTest, RefusedFilesAddNoRow) {
  const std::string junk = dir.File("junk.avi");
  {
    QFile f(QString::fromStdString(junk));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a video at all");
  }
  const std::string script1 = dir.File("clip.avs");
  const std::string script2 = dir.File("clip.AVS");
  std::filesystem::copy_file(junk, script1);
  std::filesystem::copy_file(junk, script2);
  struct Case {
    std::string file;
    QString message;
  };
  // Only the lowercase .avs name leads to the registration message; the uppercase copy is refused
  // like the junk file.
  const Case cases[] = {
      {junk, QStringLiteral("无法识别的音频或视频文件！") + QString::fromStdString(junk)},
      {script1, QStringLiteral("该文件类型注册成功！请重新加入该文件即可！")},
      {script2, QStringLiteral("无法识别的音频或视频文件！") + QString::fromStdString(script2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    prompts.Told.clear();
    prompts.AnswerFiles({QString::fromStdString(c.file)});
    Choose(1);
    commands.AddOneFileCommand();
    ASSERT_EQ(prompts.Told.size(), 1u);
    EXPECT_EQ(prompts.Told[0].Title, QStringLiteral("提示"));
    EXPECT_EQ(prompts.Told[0].Text, c.message);
  }
  // The registration ran once, for the lowercase script only.
  EXPECT_EQ(frameServer.Calls, 1);
  EXPECT_EQ(queue.RowCount(), 0);
  EXPECT_EQ(host.ReadyCount, 0);

  // An output folder that is a file: the settings are refused, no message.
  prompts.Told.clear();
  // The output "folder" is now the junk file, which the options dialog receives through the
  // constructor's lambda.
  host.Folder = QString::fromStdString(junk);
  prompts.AnswerFiles({QString::fromStdString(Source("clip.avi"))});
  Choose(1);
  commands.AddOneFileCommand();
  EXPECT_EQ(queue.RowCount(), 0);
  EXPECT_TRUE(prompts.Told.empty());
  const auto lines = queue.Log().Lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    // rfind at position 0 matches only a line that starts with this prefix.
    return line.rfind("***Cannot convert: ", 0) == 0;
  }));
}

TEST_F(AddTest, SeveralFilesGoOnAfterABadFileAndStopAtAMissingOne) {
  const std::string a = Source("a.avi");
  const std::string bad = dir.File("bad.avi");
  Touch(bad);
  const std::string c = Source("c.avi");
  const std::string gone = dir.File("gone.avi");
  // The dialog's last file comes first: c, then bad (refused; the next one
  // follows), a, and gone, which ends the work.
  prompts.AnswerFiles({QString::fromStdString(gone), QString::fromStdString(a),
                       QString::fromStdString(bad), QString::fromStdString(c)});
  Choose(29);
  commands.AddSeveralFilesCommand();
  // Processing runs from the dialog's last file: c is added, bad is refused and processing goes
  // on, a is added, and the missing gone ends the work.
  EXPECT_EQ(RowSources(), (std::vector<std::string>{c, a}));
  // Only the bad file gets a message; the missing one ends the work silently.
  ASSERT_EQ(prompts.Told.size(), 1u);
  EXPECT_EQ(prompts.Told[0].Text,
            QStringLiteral("无法识别的音频或视频文件！") + QString::fromStdString(bad));
}

TEST_F(AddTest, CancelledDialogsAddNothing) {
  // An empty answer stands for a cancelled open dialog, which reads as an empty file name.
  prompts.AnswerFiles({});
  commands.AddOneFileCommand();
  prompts.AnswerFiles({QString::fromStdString(Source("clip.avi"))});
  script.When(catalogue, [this] { catalogue.suiButton2Click(); });
  commands.AddOneFileCommand();
  // No catalogue step is scripted here, so a missing file must be refused before the catalogue
  // opens; otherwise TearDown finds the script stuck.
  prompts.AnswerFiles({QString::fromStdString(dir.File("nothere.avi"))});
  commands.AddOneFileCommand();
  EXPECT_EQ(queue.RowCount(), 0);
  EXPECT_TRUE(prompts.Told.empty());
}

}  // namespace

namespace {

TEST_F(AddTest, NumberedNameFallsBackToThePlainNameAtStart) {
  const std::string clip = Source("clip.avi");
  Touch(out() + "/clip.avi");
  prompts.AnswerFiles({QString::fromStdString(clip)});
  Choose(1);
  commands.AddOneFileCommand();
  ASSERT_EQ(queue.RowCount(), 1);
  // The plain name was taken at add time, so the row got the first numbered name.
  EXPECT_EQ(queue.Rows()[0].Output, out() + "/clip(New_1).avi");
  // With the plain name free again, the run is expected to write to it instead.
  std::filesystem::remove(out() + "/clip.avi");

  std::atomic<bool> ended{false};
  queue.OnRunEnded = [&](bool) { ended = true; };
  TStartOptions start;
  start.OutputDir = out();
  ASSERT_TRUE(queue.Start(start).Ok);
  while (!ended) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(std::filesystem::exists(out() + "/clip.avi"));
  EXPECT_FALSE(std::filesystem::exists(out() + "/clip(New_1).avi"));
}

}  // namespace
