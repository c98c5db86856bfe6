// Files and folders added without the open dialog (dropped on the queue or
// named on the command line): which files a folder gives, and two dropped
// files converted with one profile.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <atomic>
#include <filesystem>

#include "app/add_commands.h"
#include "app/add_file_filter.h"
#include "app/catalogue_window.h"
#include "app/options_dialog.h"
#include "services/qt_text.h"
#include "tests/app/add_test_answers.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/read_back.h"
#include "tests/support/temp_dir.h"

namespace {

// Creates an empty file at the path; the tests below look only at names, so no content is written.
void Touch(const std::string& path) {
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Expected order: the folder's files come first, sorted by full path and taken from every depth
// (so "b_sub/deeper/x.Flac" sorts before "b_sub/z.mp3"), then the loose paths in the order given.
// Extensions match whatever their case ("c.MKV", "x.Flac"), while "notes.txt" and "noext" inside
// the folder are left out. A path named directly is kept as given, even "loose.txt" and the
// missing "gone.avi", and nothing comes back through "b_sub/loop".
TEST(DroppedPaths, FoldersGiveTheirSupportedFilesInNameOrder) {
  TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir.File("drop/b_sub/deeper"));
  for (const char* name : {"drop/c.MKV", "drop/a.avi", "drop/notes.txt", "drop/b_sub/z.mp3",
                           "drop/b_sub/deeper/x.Flac", "drop/noext", "loose.txt"})
    Touch(dir.File(name));
  // A link back up must not send the walk round in circles.
  fs::create_directory_symlink(dir.File("drop"), dir.File("drop/b_sub/loop"));

  const QStringList files = ExpandDroppedPaths(
      {Text(dir.File("drop")), Text(dir.File("loose.txt")), Text(dir.File("gone.avi"))});
  EXPECT_EQ(files,
            (QStringList{Text(dir.File("drop/a.avi")), Text(dir.File("drop/b_sub/deeper/x.Flac")),
                         Text(dir.File("drop/b_sub/z.mp3")), Text(dir.File("drop/c.MKV")),
                         Text(dir.File("loose.txt")), Text(dir.File("gone.avi"))}));
}

// The first entry's masks are the union that the open dialog offers as "all supported"; the other
// nineteen are single file types.
TEST(DroppedPaths, FilterTableHasTwentyEntriesWithTheSupportedFirst) {
  const auto filters = FileTypeFilters();
  ASSERT_EQ(filters.size(), 20u);
  EXPECT_EQ(filters[0].Label, QStringLiteral("所有支持的文件类型"));
  EXPECT_TRUE(filters[0].Masks.startsWith(QStringLiteral("*.AVI;*.ASF;*.asx;*.WMV;")));
  // The long-standing masks keep their order; today's formats follow them.
  EXPECT_TRUE(filters[0].Masks.endsWith(
      QStringLiteral(";*.m4v;*.3gpp;*.3gp2;*.qt;*.webm;*.opus;*.amr;*.m4a;*.ts;*.m2ts;*.mts")));
  EXPECT_EQ(filters[19].Label, QStringLiteral("DV视频文件 (*.dv;*.dif)"));
  // The dialog form repeats the label and then adds the same masks in parentheses, separated by
  // spaces instead of semicolons.
  EXPECT_EQ(FileDialogNameFilters()[3], QStringLiteral("MPEG文件 (*.mpg;*.mpeg) (*.mpg *.mpeg)"));
}

// Web, phone, camcorder and broadcast files are offered by the first file
// type, also where masks are matched by case, and are taken from dropped
// folders; other files beside them are not.
TEST(DroppedPaths, TodaysFormatsAreSupportedFileTypes) {
  // "notes.opus.txt" checks that only the last extension counts, and "clip.webp" that a near-match
  // of "webm" is refused.
  struct {
    const char* Name;
    bool Supported;
  } const cases[] = {
      {"clip.webm", true},  {"song.opus", true},  {"voice.amr", true},       {"track.m4a", true},
      {"tv.ts", true},      {"disc.m2ts", true},  {"cam.mts", true},         {"cam2.MTS", true},
      {"page.html", false}, {"clip.webp", false}, {"notes.opus.txt", false},
  };
  TempDir dir;
  std::filesystem::create_directories(dir.File("drop"));
  QStringList supported;
  QStringList lowerCase;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Touch(dir.File(std::string("drop/") + c.Name));
    EXPECT_EQ(IsSupportedFile(QString::fromUtf8(c.Name)), c.Supported);
    if (!c.Supported) continue;
    supported << Text(dir.File(std::string("drop/") + c.Name));
    // Only all-lowercase names go here: a match that respects case cannot pair "cam2.MTS" with the
    // lowercase "*.mts" mask.
    if (QString::fromUtf8(c.Name) == QString::fromUtf8(c.Name).toLower())
      lowerCase << QString::fromUtf8(c.Name);
  }
  // The paths share one folder, so sorting the full paths gives the same name order the expansion
  // returns.
  supported.sort();
  EXPECT_EQ(ExpandDroppedPaths({Text(dir.File("drop"))}), supported);

  // The masks of the first file type, as a dialog that matches by case uses them.
  QDir folder(Text(dir.File("drop")));
  folder.setNameFilters(FileTypeFilters()[0].Masks.split(u';'));
  // CaseSensitive makes the name filters compare by case, as a case-sensitive file system's dialog
  // would.
  folder.setFilter(QDir::Files | QDir::CaseSensitive);
  folder.setSorting(QDir::Name);
  lowerCase.sort();
  EXPECT_EQ(folder.entryList(), lowerCase);
}

// Minimal add host: a fixed output folder, new names for outputs that already exist, and a record
// of every row it is asked to show, with whether it is selected.
struct TRowHost : IAddHost {
  QString Folder;
  std::vector<std::pair<int, bool>> Shown;
  QString OutputDir() const override { return Folder; }
  TExistingOutputPolicy ExistingOutputPolicy() const override { return eoNewName; }
  void ShowAddedRow(int row, bool select) override { Shown.push_back({row, select}); }
  void EnterReadyState() override {}
};

// Drives the add commands without a main window: one catalogue pass and one options pass serve
// both files, so the queue receives two rows with the same profile.
TEST(DroppedFiles, TwoFilesWithOneProfileAreConverted) {
  TestApplication();
  EnsureLibrariesLoaded();
  TempDir dir;
  std::filesystem::create_directory(dir.File("out"));
  TFixtureSpec spec;
  MakeMediaFile(spec, dir.File("one.avi"));
  spec.container = "matroska";
  MakeMediaFile(spec, dir.File("two.mkv"));

  TConversionQueue queue;
  TOptionSettings settings;
  TAnsweringPrompts prompts;
  TRowHost host;
  host.Folder = Text(dir.File("out"));
  TForm8 options(settings, prompts);
  options.SetOutputDirSource([&] { return host.Folder; });
  TForm7 catalogue(settings, prompts);
  catalogue.SetOptionsDialog(&options);
  TAddCommands commands(queue, settings, catalogue, options, prompts, host, nullptr);

  TModalScript script;
  script.When(catalogue, [&] {
    // Rows are zero-based and profile indexes one-based, so row 28 is profile 29.
    catalogue.ProfileList()->setCurrentRow(28);  // "MP3音频格式"
    catalogue.suiButton1Click();
  });
  script.When(options, [&] {
    // The options dialog shows the first file as its source, and the test expects cutting to be
    // unavailable while two files are added together.
    EXPECT_FALSE(options.CutBox()->isEnabled());
    EXPECT_EQ(options.SourceBox()->text(), Text(dir.File("one.avi")));
    options.suiButton1Click();
  });
  commands.AddFiles({Text(dir.File("one.avi")), Text(dir.File("two.mkv"))});
  ASSERT_EQ(queue.RowCount(), 2);
  EXPECT_EQ(queue.Rows()[0].Source, dir.File("one.avi"));
  EXPECT_EQ(queue.Rows()[1].Source, dir.File("two.mkv"));
  // Each added row is reported in turn, and none of them is selected.
  EXPECT_EQ(host.Shown, (std::vector<std::pair<int, bool>>{{0, false}, {1, false}}));

  std::atomic<int> finished{0};
  std::atomic<bool> ended{false};
  queue.OnJobEnded = [&](TJobId, const TJobEnd& end) {
    if (end.Outcome == joFinished) ++finished;
  };
  queue.OnRunEnded = [&](bool) { ended = true; };
  TStartOptions start;
  start.OutputDir = dir.File("out");
  ASSERT_TRUE(queue.Start(start).Ok);
  while (!ended) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(finished, 2);
  // Each output keeps its source's base name and takes the MP3 profile's extension in the output
  // folder.
  for (const char* name : {"out/one.mp3", "out/two.mp3"}) {
    const TReadBack back = ReadBack(dir.File(name));
    const TStreamReadBack* audio = back.Find("audio");
    ASSERT_NE(audio, nullptr) << name;
    EXPECT_EQ(audio->codec, "mp3") << name;
    EXPECT_GT(audio->packets, 0) << name;
    EXPECT_EQ(back.Find("video"), nullptr) << name;
  }
  EXPECT_TRUE(script.Done());
}

}  // namespace
