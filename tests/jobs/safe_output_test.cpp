// Hidden temporary outputs: which names are written through one, the lock a
// live run holds on it, the sweep of what killed runs left, and where a
// finished or stopped output ends up.
#include "jobs/safe_output.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "converter/ffmpeg_vcl.h"
#include "engine/output/packet_writer.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool IsLink(const std::string& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

// True when another open file description can take the file's lock now.
bool LockIsFree(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

class SafeOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureLibrariesLoaded(); }
  TempDir dir_;
};

TEST_F(SafeOutputTest, EveryLocalSingleFileOutputGoesThroughATemporary) {
  const struct {
    const char* name;
    const char* format;
    bool temporary;
  } cases[] = {
      // A "%" is a plain character outside a picture sequence.
      {"/v/50%.mp4", "", true},
      {"/v/100%/clip.avi", "", true},
      {"/v/%d.mkv", "", true},
      {"/v/a%%b.flac", "", true},
      {"/v/clip%.png", "", true},  // one picture, no number pattern
      {"relative 100%.mp3", "", true},
      // "file:" names are local files too.
      {"file:/v/50%.mp4", "", true},
      {"file:out.avi", "", true},
      // Picture sequences: the muxer opens each numbered file itself.
      {"/v/frame%03d.png", "", false},
      {"/v/100%%/img%d.jpg", "", false},
      // Not a pattern the libraries take ("%/"): one file, whatever it holds.
      {"/v/100%/img%d.jpg", "", true},
      {"/v/seq%02d.bmp", "image2", false},
      // A forced single-file muxer decides over the extension.
      {"/v/frame%03d.png", "mpegts", true},
      // Muxers that write no file of that name, and other protocols.
      {"/v/out.mp4", "null", false},
      {"http://host/out.mp4", "", false},
      {"nosuchprotocol:out.mp4", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WritesThroughTemporaryFile(c.name, c.format), c.temporary)
        << c.name << " -f " << c.format;
}

TEST_F(SafeOutputTest, TemporariesOfOddNamesAreMadeHiddenAndLocked) {
  std::string longChinese;  // 240 bytes of three-byte characters
  for (int i = 0; i < 80; ++i) longChinese += "之";
  const std::string names[] = {
      "50%.mp4",
      "100% done.avi",
      "-dash.mkv",
      "空 格 视频.mp4",
      "no extension",
      "a.b.c.flac",
      std::string(250, 'x') + ".mp4",
      longChinese + ".mp4",
  };
  for (const std::string& name : names) {
    const std::string target = dir_.File(name);
    const std::string temporary = TemporaryOutputName(target);
    SCOPED_TRACE(name);
    EXPECT_EQ(fs::path(temporary).parent_path(), fs::path(dir_.Path()));
    EXPECT_TRUE(IsTemporaryOutputName(temporary)) << temporary;
    EXPECT_LE(fs::path(temporary).filename().string().size(), 255u);
    if (fs::path(target).has_extension())
      EXPECT_EQ(fs::path(temporary).extension(), fs::path(target).extension());
    EXPECT_TRUE(fs::is_regular_file(temporary));
    EXPECT_FALSE(fs::exists(target)) << "the target is never made early";
    EXPECT_FALSE(LockIsFree(temporary)) << "a live run holds its temporary";
    DiscardOutput(temporary);
    EXPECT_FALSE(fs::exists(temporary));
  }
  // A "file:" target gets a "file:" temporary beside it.
  const std::string url = TemporaryOutputName("file:" + dir_.File("u.mp4"));
  ASSERT_EQ(url.rfind("file:", 0), 0u) << url;
  EXPECT_TRUE(fs::is_regular_file(url.substr(5)));
  DiscardOutput(url);
  EXPECT_FALSE(fs::exists(url.substr(5)));
}

TEST_F(SafeOutputTest, TheTemporaryNamePatternIsExact) {
  const struct {
    const char* name;
    bool matches;
  } cases[] = {
      {".clip.avi.qvpart-0a1b2c3d.avi", true},
      {".50%.mp4.qvpart-ffffffff.mp4", true},
      {".noext.qvpart-01234567", true},
      {"/some/folder/.x.mkv.qvpart-89abcdef.mkv", true},
      {"clip.avi.qvpart-0a1b2c3d.avi", false},   // not hidden
      {".clip.avi.qvpart-0a1b2c3.avi", false},   // seven digits
      {".clip.avi.qvpart-0A1B2C3D.avi", false},  // upper case
      {".clip.avi.qvpart-0a1b2c3g.avi", false},
      {".clip.avi.qvpart-0a1b2c3d.avi.bak", false},
      {".clip.avi.qvpart-0a1b2c3dx", false},
      {"..qvpart-0a1b2c3d.avi", false},  // no name before the marker
      {".clip.avi", false},
      {".qvpart-0a1b2c3d", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTemporaryOutputName(c.name), c.matches) << c.name;
}

TEST_F(SafeOutputTest, TheSweepRemovesOnlyTemporariesNoLiveRunHolds) {
  const std::string folder = dir_.File("100%");
  fs::create_directory(folder);
  const auto file = [&](const std::string& name, const std::string& text) {
    std::ofstream(folder + "/" + name) << text;
    return folder + "/" + name;
  };
  const std::string stale = file(".a.mp4.qvpart-00000001.mp4", "left by a killed run");
  const std::string staleEmpty = file(".b.qvpart-00000002", "");
  const std::string held = TemporaryOutputName(folder + "/c.mp4");
  // Held by another open file description, as another process would.
  const std::string foreign = file(".d.avi.qvpart-00000003.avi", "another run writes this");
  const int foreignFd = ::open(foreign.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(foreignFd, LOCK_EX), 0);
  const std::string kept[] = {
      file("a.mp4", "the user's"), file(".a.mp4.qvpart-0000001.mp4", "seven digits"),
      file("a.mp4.qvpart-00000001.mp4", "not hidden"), file(".a.qvpart-00000001.mp4.bak", "bak"),
      file(".A.QVPART-00000001", "other case")};
  // A link of the pattern: neither it nor its target goes.
  const std::string linkTarget = file("precious.mp4", "precious");
  const std::string link = folder + "/.e.mp4.qvpart-00000004.mp4";
  fs::create_symlink(linkTarget, link);
  fs::create_directory(folder + "/.f.qvpart-00000005");

  EXPECT_EQ(RemoveStaleTemporaries(folder), 2);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(staleEmpty));
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(fs::exists(foreign));
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(name)) << name;
  EXPECT_TRUE(IsLink(link));
  EXPECT_EQ(Bytes(linkTarget), "precious");
  EXPECT_TRUE(fs::is_directory(folder + "/.f.qvpart-00000005"));

  ::close(foreignFd);  // that run is gone now
  DiscardOutput(held);
  EXPECT_EQ(RemoveStaleTemporaries(folder), 1);
  EXPECT_FALSE(fs::exists(foreign));
}

TEST_F(SafeOutputTest, TheTemporaryOfAKilledProcessIsSweptOnlyAfterItDied) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    const std::string name = TemporaryOutputName(dir_.File("killed.mkv")) + "\n";
    (void)!::write(report[1], name.data(), name.size());
    for (;;) ::pause();  // writing, until killed
  }
  ::close(report[1]);
  std::string name;
  char c = 0;
  while (::read(report[0], &c, 1) == 1 && c != '\n') name += c;
  ::close(report[0]);
  ASSERT_TRUE(fs::exists(name)) << name;

  EXPECT_EQ(RemoveStaleTemporaries(dir_.Path()), 0) << "the writer still lives";
  EXPECT_TRUE(fs::exists(name));
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(RemoveStaleTemporaries(dir_.Path()), 1);
  EXPECT_FALSE(fs::exists(name));
}

TEST_F(SafeOutputTest, AStoppedOutputIsKeptAsUnfinishedOnlyWithFrames) {
  const std::string target = dir_.File("50% clip.mp4");
  // No frame or sample: removed, whatever its size.
  std::string temporary = TemporaryOutputName(target);
  std::ofstream(temporary) << std::string(653, 'h');
  TKeptOutput kept = KeepPartialOutput(temporary, target, false);
  EXPECT_TRUE(kept.Ok);
  EXPECT_TRUE(kept.Path.empty());
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_FALSE(fs::exists(target));

  // With frames: never under the target's name, even when it is free.
  const char* const expected[] = {"50% clip(未完成).mp4", "50% clip(未完成_1).mp4",
                                  "50% clip(未完成_2).mp4"};
  for (const char* name : expected) {
    temporary = TemporaryOutputName(target);
    std::ofstream(temporary) << "frames";
    kept = KeepPartialOutput(temporary, target, true);
    ASSERT_TRUE(kept.Ok) << kept.Reason;
    EXPECT_EQ(kept.Path, dir_.File(name));
    EXPECT_EQ(Bytes(kept.Path), "frames");
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(LockIsFree(kept.Path)) << "the lock ends with the run";
  }
  EXPECT_FALSE(fs::exists(target));
}

// A run stopped before its first frame reached the encoder: the file holds
// a header of some hundred bytes, the engine's count says no packet, and
// that count decides. The hook holds the first picture until the stop came;
// the engine looks at the stop before it encodes the picture.
TEST_F(SafeOutputTest, AStopBeforeTheFirstFrameLeavesNoPartialOutput) {
  const std::string source = dir_.File("video only.avi");
  MakeMediaFile({.container = "avi", .duration = 1.0, .audio = false}, source);
  const std::string target = dir_.File("50% stopped.avi");
  const std::string temporary = TemporaryOutputName(target);
  TFFmpegVCL vcl;
  ASSERT_EQ(vcl.AddInput(source), 0) << vcl.LastErrorMessage;
  TOutputOptions out;
  out.VideoCodec = "mpeg4";
  out.CustomHook = true;
  ASSERT_TRUE(vcl.SetOutput(0, temporary, &out)) << vcl.LastErrorMessage;
  std::mutex lock;
  std::condition_variable changed;
  bool first = false, ended = false, finished = true;
  vcl.OnCustomHook = [&](int index, TBitmap&, int, std::int64_t, bool&, bool&) {
    {
      std::lock_guard g(lock);
      if (first) return;
      first = true;
    }
    changed.notify_all();
    const TFFmpeg& task = vcl.Tasks.Get(index);
    while (!task.StopRequested) std::this_thread::yield();
  };
  vcl.OnTerminate = [&](int index, bool done, bool, const std::string&) {
    std::lock_guard g(lock);
    if (index >= 0) finished = done;
    ended = ended || index < 0;
    changed.notify_all();
  };
  vcl.StartConvert(1);
  {
    std::unique_lock g(lock);
    changed.wait(g, [&] { return first || ended; });
    ASSERT_TRUE(first) << "the hook never saw a picture";
  }
  vcl.StopConvert();
  EXPECT_FALSE(finished);
  EXPECT_GT(fs::file_size(temporary), 0u) << "the header is written";
  const std::int64_t packets = WrittenOutputPackets(vcl.Tasks.Get(0), 0);
  EXPECT_EQ(packets, 0);
  vcl.OnCustomHook = nullptr;
  vcl.OnTerminate = nullptr;
  vcl.ClearTasks();
  const TKeptOutput kept = KeepPartialOutput(temporary, target, packets > 0);
  EXPECT_TRUE(kept.Ok);
  EXPECT_TRUE(kept.Path.empty());
  // Only the source is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), fs::directory_iterator()), 1);
}

TEST_F(SafeOutputTest, ALinkAtTheTargetIsReplacedOnlyByChoiceAndNeverFollowed) {
  const std::string elsewhere = dir_.File("elsewhere");
  fs::create_directory(elsewhere);
  const std::string kept = elsewhere + "/kept.mp4";
  std::ofstream(kept) << "the link's target";
  const struct {
    const char* linkTo;  // null: a link that leads nowhere
    bool replace;
  } cases[] = {{nullptr, false}, {nullptr, true}, {"kept.mp4", false}, {"kept.mp4", true}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    const std::string target = dir_.File("link" + std::to_string(n++) + ".mp4");
    const std::string pointsTo = elsewhere + "/" + (c.linkTo ? c.linkTo : "missing.mp4");
    fs::create_symlink(pointsTo, target);
    const std::string temporary = TemporaryOutputName(target);
    std::ofstream(temporary) << "converted";
    const TKeptOutput result = KeepFinishedOutput(temporary, target, c.replace);
    ASSERT_TRUE(result.Ok) << result.Reason;
    if (c.replace) {
      EXPECT_EQ(result.Path, target);
      EXPECT_FALSE(IsLink(target));
    } else {
      EXPECT_NE(result.Path, target);
      EXPECT_TRUE(IsLink(target));
    }
    EXPECT_EQ(Bytes(result.Path), "converted");
    EXPECT_EQ(Bytes(kept), "the link's target");
    EXPECT_FALSE(fs::exists(elsewhere + "/missing.mp4"));
  }
}

}  // namespace
