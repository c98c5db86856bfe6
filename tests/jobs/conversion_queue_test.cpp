// The conversion queue on generated media: stable job ids through removals
// and a run, the events of a run, outputs that never destroy a file that was
// there before, and no two jobs writing one file.
#include "jobs/conversion_queue.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "jobs/source_duration.h"
#include "profiles/option_dialog_model.h"
#include "tests/support/folder_contents.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/read_back.h"
#include "tests/support/stream_timeline.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Profile indices passed as TOptionSettings::ProfileIndex. The tests rely on profile 1 writing
// .avi outputs (long.avi, clip.avi) and profile 36 writing FLAC, which ReadBack confirms as codec
// "flac".
constexpr int kAviProfile = 1;     // "电脑上使用的AVI/MPEG视频"
constexpr int kFlacProfile = 36;   // "FLAC音频格式"
constexpr int kIPhoneProfile = 8;  // "Apple(苹果) iPhone MP4视频": MP4 with AAC sound

// What the events of one run said, collected from the worker threads.
struct TRunRecord {
  // Guards every field below. The queue's callbacks fill them from worker threads, and the wait
  // predicates read them under this lock.
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<TJobId> Started;
  std::map<TJobId, TJobEnd> Ended;
  std::map<TJobId, int> LastPercent;
  std::map<TJobId, std::int64_t> LastConvertedMs;
  // Progress reports are collapsed. Repeated reports from one job push a single "p<id>", so s3,
  // p3, p3, e3 is recorded as "s3", "p3", "e3", giving the order of phases.
  std::vector<std::string> Order;  // "s<id>", "p<id>", "e<id>", "run"
  bool RunEnded = false;
  bool Stopped = false;

  // Replaces all four queue callbacks with lambdas that capture this, so a later Bind on the same
  // queue redirects every event to the newer record.
  void Bind(TConversionQueue& queue) {
    queue.OnJobStarted = [this](TJobId id) {
      std::lock_guard g(Lock);
      Started.push_back(id);
      Order.push_back("s" + std::to_string(id));
      Changed.notify_all();
    };
    // The third argument is ignored. Only the last percent and converted milliseconds per job are
    // kept, so a finished job's entry shows its final report.
    queue.OnJobProgress = [this](TJobId id, std::int64_t converted, std::int64_t, int percent) {
      std::lock_guard g(Lock);
      LastPercent[id] = percent;
      LastConvertedMs[id] = converted;
      // Order.back() is checked first only when Order is non-empty, so the very first report
      // always pushes its entry.
      if (Order.empty() || Order.back() != "p" + std::to_string(id))
        Order.push_back("p" + std::to_string(id));
      Changed.notify_all();
    };
    queue.OnJobEnded = [this](TJobId id, const TJobEnd& end) {
      std::lock_guard g(Lock);
      Ended[id] = end;
      Order.push_back("e" + std::to_string(id));
      Changed.notify_all();
    };
    // The flag passed here becomes Stopped. Tests expect true after queue_.Stop() and false after
    // a run that ends by itself.
    queue.OnRunEnded = [this](bool stopped) {
      std::lock_guard g(Lock);
      RunEnded = true;
      Stopped = stopped;
      Order.push_back("run");
      Changed.notify_all();
    };
  }
  // The predicate form handles spurious wakeups. It also returns at once if OnRunEnded fired
  // before the wait began.
  void WaitForEnd() {
    std::unique_lock g(Lock);
    Changed.wait(g, [this] { return RunEnded; });
  }
  // Releases on the first progress report from any job, or at run end, so a run that ends without
  // progress cannot hang the caller.
  void WaitForProgress() {
    std::unique_lock g(Lock);
    Changed.wait(g, [this] { return !LastPercent.empty() || RunEnded; });
  }
  // Until a job reports converted time: its output holds frames then (the
  // engine reports 10 ms while nothing is written).
  void WaitForWrittenFrames() {
    // RunEnded also releases the wait. A run that ends before passing the 10 ms mark therefore
    // returns instead of blocking the test forever.
    std::unique_lock g(Lock);
    Changed.wait(g, [this] {
      return RunEnded || std::any_of(LastConvertedMs.begin(), LastConvertedMs.end(),
                                     [](const auto& job) { return job.second > 10; });
    });
  }
};

// Each test gets a fresh temporary folder with an "out" folder, a new queue and a new run record.
// Fixture sources live under dir_, outside out_, unless a test places them there.
class ConversionQueueTest : public ::testing::Test {
 protected:
  // The shared libraries are loaded before the queue binds them. An ASSERT failure here ends the
  // test before its body runs.
  void SetUp() override {
    EnsureLibrariesLoaded();
    ASSERT_TRUE(queue_.LoadLibraries());
    out_ = dir_.File("out");
    fs::create_directory(out_);
  }
  // Stop comes first so no worker is still raising events. The callbacks are then cleared so
  // nothing can reach a run record after the fixture is destroyed.
  void TearDown() override {
    queue_.Stop();
    queue_.OnJobStarted = nullptr;
    queue_.OnJobProgress = nullptr;
    queue_.OnJobEnded = nullptr;
    queue_.OnRunEnded = nullptr;
  }

  // Parent folders are created first, so names such as "d1/sample.avi" work. The default spec is
  // used unless a test gives its own.
  std::string Fixture(const std::string& name, TFixtureSpec spec = {}) {
    const std::string path = dir_.File(name);
    fs::create_directories(fs::path(path).parent_path());
    MakeMediaFile(spec, path);
    return path;
  }

  // Fills the settings the way the options dialog would: Show with out_, then Accept. The test
  // treats Accept returning nullopt as an accepted dialog.
  TOptionSettings Chosen(int profile, const std::string& source) {
    TOptionSettings s;
    s.ProfileIndex = profile;
    s.SourceFileName = source;
    TOptionDialogModel dialog;
    EXPECT_TRUE(dialog.Show(out_, s));
    EXPECT_EQ(dialog.Accept(s), std::nullopt);
    return s;
  }

  // Adds with the given policy and mode. On refusal it records a failure, with the source and
  // reason, and still returns r.JobId, so the test goes on.
  TJobId Add(int profile, const std::string& source, TExistingOutputPolicy policy = eoNewName,
             TAddMode mode = amSeveralFiles) {
    const TAddResult r = queue_.Add(Chosen(profile, source), TAddRequest{out_, policy, mode});
    EXPECT_EQ(r.Outcome, aoAdded) << source << ": " << r.Reason;
    return r.JobId;
  }

  // Defaults are eoNewName and one thread, so jobs run one after another unless a test asks for
  // more.
  TStartOptions Options(TExistingOutputPolicy policy = eoNewName, int threads = 1) {
    TStartOptions o;
    o.OutputDir = out_;
    o.Policy = policy;
    o.ThreadCount = threads;
    return o;
  }

  TempDir dir_;
  std::string out_;
  TConversionQueue queue_;
  TRunRecord run_;
};

// Removing row 0 shifts b and c up one row, but their ids do not change. RowOf then maps ids to
// current rows and gives -1 for the removed id.
TEST_F(ConversionQueueTest, JobsKeepTheirIdsWhenRowsAboveThemAreRemoved) {
  const TJobId a = Add(kFlacProfile, Fixture("a.avi"));
  const TJobId b = Add(kFlacProfile, Fixture("b.avi"));
  const TJobId c = Add(kFlacProfile, Fixture("c.avi"));
  EXPECT_TRUE(a != b && b != c && a != c);
  ASSERT_TRUE(queue_.Remove(0));
  ASSERT_EQ(queue_.RowCount(), 2);
  EXPECT_EQ(queue_.Rows()[0].Id, b);
  EXPECT_EQ(queue_.Rows()[1].Id, c);
  EXPECT_EQ(queue_.RowOf(a), -1);
  EXPECT_EQ(queue_.RowOf(c), 1);
  // The removed row's slot is Retired at the end until the queue is cleared.
  EXPECT_EQ(queue_.Slots()[kJobSlotCount - 1].SlotState, ssRetired);

  // Bound only after the rows are edited, so the record sees events from this run alone.
  run_.Bind(queue_);
  ASSERT_TRUE(queue_.Start(Options()).Ok);
  run_.WaitForEnd();
  EXPECT_FALSE(run_.Stopped);
  EXPECT_EQ(run_.Started, (std::vector<TJobId>{b, c}));
  ASSERT_EQ(run_.Ended.size(), 2u);
  for (TJobId id : {b, c}) {
    EXPECT_EQ(run_.Ended[id].Outcome, joFinished) << run_.Ended[id].Reason;
    EXPECT_EQ(ReadBack(run_.Ended[id].OutputPath).streams.at(0).codec, "flac");
  }
  // Under eoNewName, with no clash in out_, the output keeps the source stem plus the profile's
  // extension.
  EXPECT_EQ(run_.Ended[b].OutputPath, out_ + "/b.flac");
  // Each job starts before its reports and ends before the next starts.
  const std::string sb = "s" + std::to_string(b), eb = "e" + std::to_string(b);
  const std::string sc = "s" + std::to_string(c);
  // Returns the index of the first match. A missing entry yields Order.size(), so it sorts after
  // every present entry.
  const auto at = [&](const std::string& what) {
    return std::find(run_.Order.begin(), run_.Order.end(), what) - run_.Order.begin();
  };
  EXPECT_LT(at(sb), at(eb));
  EXPECT_LT(at(eb), at(sc));
  EXPECT_EQ(run_.Order.back(), "run");
  // The last report of a finished job is 100%.
  EXPECT_EQ(run_.LastPercent[b], 100);
  EXPECT_EQ(queue_.Rows()[0].Id, b);  // ids outlive the run
  // No temporary file of the run may remain in the output folder after it ends.
  EXPECT_EQ(TemporaryFiles(out_), 0);
}

// MoveUp on the first row and MoveDown on the last row are refused with false. Only MoveDown(0)
// reorders the two rows.
TEST_F(ConversionQueueTest, RowsMoveAndClearFreesEverySlot) {
  const TJobId a = Add(kFlacProfile, Fixture("a.avi"));
  const TJobId b = Add(kFlacProfile, Fixture("b.avi"));
  EXPECT_FALSE(queue_.MoveUp(0));
  EXPECT_FALSE(queue_.MoveDown(1));
  ASSERT_TRUE(queue_.MoveDown(0));
  EXPECT_EQ(queue_.Rows()[0].Id, b);
  EXPECT_EQ(queue_.Rows()[1].Id, a);
  ASSERT_TRUE(queue_.Clear());
  EXPECT_EQ(queue_.RowCount(), 0);
  // After Clear, even the last slot is Free. In the removal test that slot stays Retired until the
  // queue is cleared.
  EXPECT_EQ(queue_.Slots()[kJobSlotCount - 1].SlotState, ssFree);
}

TEST_F(ConversionQueueTest, AStoppedConversionNeverReplacesAnExistingFile) {
  const std::string source =
      Fixture("long.avi", {.container = "avi", .duration = 12.0, .width = 160, .height = 120});
  // A file the user keeps already sits at the exact output name, and the job is added with
  // eoOverwrite.
  std::ofstream(out_ + "/long.avi") << "a file the user keeps";
  const std::string before = Bytes(out_ + "/long.avi");
  TOptionSettings settings = Chosen(kAviProfile, source);
  settings.FrameSize = "1280*720";  // slow enough to be caught running
  const TAddResult added = queue_.Add(settings, TAddRequest{out_, eoOverwrite, amOneFile});
  ASSERT_EQ(added.Outcome, aoAdded) << added.Reason;

  run_.Bind(queue_);
  ASSERT_TRUE(queue_.Start(Options(eoOverwrite)).Ok);
  // Stopping only after frames are written makes sure the partial output has packets to check.
  run_.WaitForWrittenFrames();
  queue_.Stop();
  run_.WaitForEnd();
  EXPECT_TRUE(run_.Stopped);
  const TJobEnd end = run_.Ended.at(added.JobId);
  ASSERT_EQ(end.Outcome, joStopped);
  // Compared byte for byte with the copy taken before the run.
  EXPECT_EQ(Bytes(out_ + "/long.avi"), before);
  // The playable part is kept beside it, named as unfinished.
  ASSERT_EQ(end.OutputPath, out_ + "/long(未完成).avi");
  const TReadBack partial = ReadBack(end.OutputPath);
  ASSERT_NE(partial.Find("video"), nullptr);
  EXPECT_GT(partial.Find("video")->packets, 0);
  EXPECT_EQ(TemporaryFiles(out_), 0);
}

TEST_F(ConversionQueueTest, AFailedConversionNeverReplacesAnExistingFile) {
  const std::string source = Fixture("clip.avi");
  std::ofstream(out_ + "/clip.avi") << "a file the user keeps";
  const std::string before = Bytes(out_ + "/clip.avi");
  TOptionSettings settings = Chosen(kAviProfile, source);
  settings.VideoFilters = "no_such_filter";  // accepted when added, refused when run
  const TAddResult added = queue_.Add(settings, TAddRequest{out_, eoOverwrite, amOneFile});
  ASSERT_EQ(added.Outcome, aoAdded) << added.Reason;

  run_.Bind(queue_);
  ASSERT_TRUE(queue_.Start(Options(eoOverwrite)).Ok);
  run_.WaitForEnd();
  const TJobEnd end = run_.Ended.at(added.JobId);
  EXPECT_EQ(end.Outcome, joFailed);
  EXPECT_FALSE(end.Reason.empty());
  // A failed job reports no output path, so nothing was kept beside the existing file.
  EXPECT_TRUE(end.OutputPath.empty());
  EXPECT_EQ(Bytes(out_ + "/clip.avi"), before);
  EXPECT_EQ(TemporaryFiles(out_), 0);
}

// Two threads make jobs run at the same time, so name clashes between concurrent jobs are tested.
TEST_F(ConversionQueueTest, NoJobWritesASourceOrAnotherJobsOutput) {
  // Sources of the same name in three folders, and one source in the
  // output folder that another job's output would be named after.
  std::vector<std::string> sources = {
      Fixture("d1/sample.avi"), Fixture("d2/sample.avi"),
      Fixture("d3/sample.avi", {.container = "avi", .duration = 0.5})};
  // This source sits in out_ under the name that the three sample.avi jobs' FLAC outputs would
  // take.
  const std::string flacSource = out_ + "/sample.flac";
  MakeMediaFile({.container = "flac", .video = false, .audioCodec = "flac"}, flacSource);
  sources.push_back(flacSource);
  std::map<std::string, std::string> before;
  for (const std::string& s : sources) before[s] = Bytes(s);

  std::vector<TJobId> jobs;
  // eoOverwrite is used, yet no job may write over out_/sample.flac, because it is another job's
  // source.
  for (const std::string& s : sources) jobs.push_back(Add(kFlacProfile, s, eoOverwrite));
  run_.Bind(queue_);
  ASSERT_TRUE(queue_.Start(Options(eoOverwrite, 2)).Ok);
  run_.WaitForEnd();

  std::vector<std::string> outputs;
  for (TJobId id : jobs) {
    const TJobEnd& end = run_.Ended.at(id);
    ASSERT_EQ(end.Outcome, joFinished) << end.Reason;
    outputs.push_back(end.OutputPath);
    EXPECT_EQ(ReadBack(end.OutputPath).streams.at(0).codec, "flac");
  }
  // After sorting, std::unique returns end() only when no two neighbours are equal, meaning every
  // output path is distinct.
  std::sort(outputs.begin(), outputs.end());
  EXPECT_EQ(std::unique(outputs.begin(), outputs.end()), outputs.end()) << "two jobs, one file";
  for (const std::string& s : sources) EXPECT_EQ(Bytes(s), before[s]) << s << " changed";
  EXPECT_EQ(TemporaryFiles(out_), 0);
}

// Odd names never switch the protection off: an output folder "100%" and a
// source "50%.avi" (no picture sequence, so "%" is a plain character).
TEST_F(ConversionQueueTest, OddNamesLoseNothingWhenAConversionFailsOrStops) {
  // Folder and file names hold "%" sequences, "%03d", spaces and a leading "-". Each name is tried
  // once failing and once stopped, except the last, which is only stopped.
  const struct {
    const char* folder;
    const char* source;
    bool stop;  // else it fails
  } cases[] = {{"100%", "50%.avi", false},
               {"100%", "50%.avi", true},
               {"a%d", "b%03d.avi", false},
               {"a%d", "b%03d.avi", true},
               {"空 格", "-x (1).avi", true}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + "/" + c.source + (c.stop ? " stopped" : " failed"));
    // n is incremented here, so the first case writes to "0/100%" and takes its source from
    // "src1/50%.avi". Every case gets separate folders.
    out_ = dir_.File(std::to_string(n++) + "/" + c.folder);
    fs::create_directories(out_);
    const std::string source =
        Fixture("src" + std::to_string(n) + "/" + c.source,
                {.container = "avi", .duration = c.stop ? 12.0 : 1.0, .width = 160, .height = 120});
    const std::string target = out_ + "/" + c.source;
    std::ofstream(target) << "a file the user keeps";
    TOptionSettings settings = Chosen(kAviProfile, source);
    if (c.stop)
      settings.FrameSize = "1280*720";  // slow enough to be caught running
    else
      settings.VideoFilters = "no_such_filter";  // accepted when added, refused when run
    const TAddResult added = queue_.Add(settings, TAddRequest{out_, eoOverwrite, amOneFile});
    ASSERT_EQ(added.Outcome, aoAdded) << added.Reason;

    // A fresh record per case, so events from earlier cases cannot satisfy this case's waits.
    TRunRecord run;
    run.Bind(queue_);
    ASSERT_TRUE(queue_.Start(Options(eoOverwrite)).Ok);
    if (c.stop) {
      run.WaitForWrittenFrames();
      queue_.Stop();
    }
    run.WaitForEnd();
    const TJobEnd end = run.Ended.at(added.JobId);
    EXPECT_EQ(end.Outcome, c.stop ? joStopped : joFailed) << end.Reason;
    EXPECT_EQ(Bytes(target), "a file the user keeps");
    if (c.stop) {
      // Drops the four characters of ".avi". For example, ".../50%.avi" becomes ".../50%",
      // expected as ".../50%(未完成).avi".
      const std::string base = target.substr(0, target.size() - 4);
      ASSERT_EQ(end.OutputPath, base + "(未完成).avi");
      EXPECT_GT(ReadBack(end.OutputPath).Find("video")->packets, 0);
    } else {
      EXPECT_TRUE(end.OutputPath.empty());
    }
    EXPECT_EQ(TemporaryFiles(out_), 0);
    // Cleared so that the next case's Start runs only that case's job.
    ASSERT_TRUE(queue_.Clear());
  }
}

// A link at the output's name is a file of that name: adding the job makes
// nothing, and the run never writes through it, whatever the policy.
TEST_F(ConversionQueueTest, ALinkAtTheOutputNameIsNeverFollowed) {
  // The link target lives outside out_, so any write that follows the link would show up here.
  const std::string elsewhere = dir_.File("elsewhere");
  fs::create_directory(elsewhere);
  const std::string kept = elsewhere + "/kept.flac";
  std::ofstream(kept) << "the link's target";
  const struct {
    const char* linkTo;
    TExistingOutputPolicy policy;
  } cases[] = {{"missing.flac", eoNewName},
               {"missing.flac", eoOverwrite},
               {"kept.flac", eoNewName},
               {"kept.flac", eoOverwrite}};
  const std::string source = Fixture("clip.avi");
  const std::string link = out_ + "/clip.flac";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.linkTo) + (c.policy == eoOverwrite ? " overwrite" : " new name"));
    // Empties out_ each case, removing the previous case's output and link.
    for (const auto& entry : fs::directory_iterator(out_)) fs::remove(entry.path());
    // The link either dangles (missing.flac) or points at the existing kept.flac.
    fs::create_symlink(elsewhere + "/" + c.linkTo, link);
    const TJobId job = Add(kFlacProfile, source, c.policy);
    // Adding a job must not create a file through a dangling link at its output name.
    EXPECT_FALSE(fs::exists(elsewhere + "/missing.flac")) << "adding made the link's target";
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));

    TRunRecord run;
    run.Bind(queue_);
    ASSERT_TRUE(queue_.Start(Options(c.policy)).Ok);
    run.WaitForEnd();
    const TJobEnd end = run.Ended.at(job);
    ASSERT_EQ(end.Outcome, joFinished) << end.Reason;
    EXPECT_EQ(ReadBack(end.OutputPath).streams.at(0).codec, "flac");
    EXPECT_FALSE(fs::exists(elsewhere + "/missing.flac"));
    EXPECT_EQ(Bytes(kept), "the link's target");
    // Overwrite replaces the link itself with a regular file. New name leaves the link and takes
    // the next free name, clip(New_1).flac.
    if (c.policy == eoOverwrite) {
      EXPECT_EQ(end.OutputPath, link);
      EXPECT_FALSE(fs::is_symlink(fs::symlink_status(link)));
    } else {
      EXPECT_EQ(end.OutputPath, out_ + "/clip(New_1).flac");
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    }
    ASSERT_TRUE(queue_.Clear());
  }
}

TEST_F(ConversionQueueTest, JobsAStopCancelsBeforeTheyRunLeaveNothing) {
  const std::string source =
      Fixture("long.avi", {.container = "avi", .duration = 12.0, .width = 160, .height = 120});
  TOptionSettings settings = Chosen(kAviProfile, source);
  settings.FrameSize = "1280*720";
  // With one thread, the slow 1280*720 job runs first and the clip job waits behind it.
  const TAddResult first = queue_.Add(settings, TAddRequest{out_, eoNewName, amOneFile});
  const TJobId second = Add(kFlacProfile, Fixture("clip.avi"));
  ASSERT_EQ(first.Outcome, aoAdded) << first.Reason;
  run_.Bind(queue_);
  ASSERT_TRUE(queue_.Start(Options(eoNewName, 1)).Ok);
  run_.WaitForWrittenFrames();
  queue_.Stop();
  run_.WaitForEnd();
  EXPECT_EQ(run_.Ended.at(first.JobId).OutputPath, out_ + "/long(未完成).avi");
  const TJobEnd end = run_.Ended.at(second);
  // The queued job is ended as stopped without ever starting. It has no output path and no
  // clip.flac is made.
  EXPECT_EQ(end.Outcome, joStopped);
  EXPECT_TRUE(end.OutputPath.empty());
  EXPECT_FALSE(fs::exists(out_ + "/clip.flac"));
  EXPECT_EQ(TemporaryFiles(out_), 0);
}

// What a killed run left goes when the next run starts in that folder;
// a temporary some live run holds, and every other name, stays.
TEST_F(ConversionQueueTest, AStartRemovesTheTemporariesOfKilledRuns) {
  // The stale temporary follows the run's temporary naming: a dot, the output name, ".qvpart-",
  // eight characters, then the extension.
  const std::string stale = out_ + "/.x.avi.qvpart-0123abcd.avi";
  std::ofstream(stale) << std::string(4096, 'p');
  const std::string held = out_ + "/.y.avi.qvpart-89abcdef.avi";
  std::ofstream(held) << "written by a live run";
  // An exclusive flock marks the file as held by a live run, so the start's sweep must leave it in
  // place.
  const int heldFd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(heldFd, LOCK_EX), 0);
  // Names that look like temporaries but differ: a plain output name, a dot name with no suffix,
  // and a suffix of seven characters instead of eight.
  const std::string others[] = {out_ + "/x.avi", out_ + "/.x.avi",
                                out_ + "/.x.avi.qvpart-0123abc.avi"};
  for (const std::string& name : others) std::ofstream(name) << "keep";
  const TJobId job = Add(kFlacProfile, Fixture("clip.avi"));
  run_.Bind(queue_);
  ASSERT_TRUE(queue_.Start(Options()).Ok);
  run_.WaitForEnd();
  EXPECT_EQ(run_.Ended.at(job).Outcome, joFinished);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(held));
  for (const std::string& name : others) EXPECT_EQ(Bytes(name), "keep") << name;
  ::close(heldFd);
}

// A small file system of its own, mounted while the test runs (root only).
class TSmallDisk {
 public:
  // Mounts a 96 KiB tmpfs only when running as effective root and the mount succeeds. Otherwise
  // Mounted() is false and the destructor unmounts nothing.
  explicit TSmallDisk(const std::string& folder) : folder_(folder) {
    fs::create_directories(folder);
    mounted_ = geteuid() == 0 && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=96k") == 0;
  }
  ~TSmallDisk() {
    if (mounted_) ::umount(folder_.c_str());
  }
  bool Mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

TEST_F(ConversionQueueTest, AFullDiskFailsWithItsReasonAndLeavesNothing) {
  // The mount covers out_, which SetUp created empty. The test expects the 4 s AVI output to
  // outgrow 96 KiB.
  const TSmallDisk disk(out_);
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a small file system needs root";
  const std::string source =
      Fixture("long.avi", {.container = "avi", .duration = 4.0, .width = 160, .height = 120});
  const TJobId job = Add(kAviProfile, source, eoNewName, amOneFile);
  run_.Bind(queue_);
  ASSERT_TRUE(queue_.Start(Options()).Ok);
  run_.WaitForEnd();
  const TJobEnd end = run_.Ended.at(job);
  EXPECT_EQ(end.Outcome, joFailed);
  // Reason keeps the engine's English text. UserReason wraps the same system reason in the Chinese
  // cause.
  EXPECT_NE(end.Reason.find("No space left on device"), std::string::npos) << end.Reason;
  EXPECT_NE(end.UserReason.find("无法写入输出文件"), std::string::npos) << end.UserReason;
  EXPECT_NE(end.UserReason.find("No space left on device"), std::string::npos) << end.UserReason;
  // Neither a partial output nor a temporary may stay on the full disk.
  EXPECT_TRUE(fs::is_empty(out_)) << "a partial file was left";
}

// A source cut to a third of the 30 s it declares finishes with its output
// kept and a warning; one without any whole sound fails with the cause in
// Chinese and leaves nothing; a whole source finishes without a warning.
TEST_F(ConversionQueueTest, OutcomesSayWhatTheSourceHeld) {
  // 30 s of 8000 Hz mono 16-bit PCM is 8000 × 2 × 30 = 480,000 data bytes. Cutting the file to a
  // third leaves about 10 s of the 30 s the header declares.
  const TFixtureSpec sound{.container = "wav",
                           .duration = 30.0,
                           .video = false,
                           .audioCodec = "pcm_s16le",
                           .sampleRate = 8000,
                           .channels = 1};
  const std::string cut = Fixture("cut.wav", sound);
  TruncateFile(cut, std::int64_t(fs::file_size(cut) / 3));
  const std::string whole = Fixture("whole.wav", sound);
  const std::string tiny = Fixture("tiny.wav", sound);
  // 100 bytes holds little beyond the header, so no whole sound survives.
  TruncateFile(tiny, 100);
  const TJobId cutJob = Add(kFlacProfile, cut);
  const TJobId wholeJob = Add(kFlacProfile, whole);
  const TJobId tinyJob = Add(kFlacProfile, tiny);
  run_.Bind(queue_);
  ASSERT_TRUE(queue_.Start(Options()).Ok);
  run_.WaitForEnd();

  const TJobEnd cutEnd = run_.Ended.at(cutJob);
  EXPECT_EQ(cutEnd.Outcome, joFinished);
  // rfind with position 0 is a starts-with check on the Chinese incomplete-source prefix.
  EXPECT_EQ(cutEnd.Warning.rfind("源文件不完整：", 0), 0u) << cutEnd.Warning;
  EXPECT_TRUE(fs::exists(cutEnd.OutputPath));

  const TJobEnd wholeEnd = run_.Ended.at(wholeJob);
  EXPECT_EQ(wholeEnd.Outcome, joFinished);
  EXPECT_EQ(wholeEnd.Warning, "");

  const TJobEnd tinyEnd = run_.Ended.at(tinyJob);
  EXPECT_EQ(tinyEnd.Outcome, joFailed);
  EXPECT_NE(tinyEnd.Reason.find("the source holds no audio"), std::string::npos) << tinyEnd.Reason;
  EXPECT_NE(tinyEnd.UserReason.find("源文件中没有可以转换的声音"), std::string::npos)
      << tinyEnd.UserReason;
  EXPECT_EQ(tinyEnd.OutputPath, "");
  EXPECT_FALSE(fs::exists(out_ + "/tiny.flac"));
}

// The same phone recording added twice, as the window adds one file: once
// with the dialog's cut window 00:00:05 to 00:00:12 and once whole, both
// to an iPhone MP4 with H.264 pictures, converted at once. The cut job
// holds that window in sound and pictures, found by where the source's
// mark (picture and tone from 6 s on) lands; the whole job holds all of it.
TEST_F(ConversionQueueTest, ACutJobHoldsItsWindowInSoundAndPictures) {
  // Skipped, not failed, when the loaded libraries lack the H.264 encoder.
  if (!HasEncoder("libx264")) GTEST_SKIP() << "this build of the libraries has no H.264 encoder";
  const std::string source = Fixture("phone.mp4", {.container = "mp4",
                                                   .duration = 29,
                                                   .videoCodec = "libx264",
                                                   .width = 160,
                                                   .height = 120,
                                                   .audioCodec = "aac",
                                                   .blankUntil = 6});
  // Builds each job as the window does for one file: reset cut box, Show, source-based
  // preselection, H.264 encoder choice, then the source duration so the cut fields can be checked
  // against it.
  const auto add = [&](const TCutFields* cut) {
    TOptionSettings s;
    s.ProfileIndex = kIPhoneProfile;
    s.SourceFileName = source;
    TOptionDialogModel dialog;
    dialog.ResetCutBox(true);
    EXPECT_TRUE(dialog.Show(out_, s));
    PreselectForSource(dialog, queue_.Component(), source);
    EXPECT_TRUE(dialog.ChooseItem(olVideoEncoder, "H264/AVC高清视频压缩器"));
    dialog.SetSourceDuration(ReadSourceDurationUs(queue_.Component(), source));
    if (cut) {
      EXPECT_TRUE(dialog.SetCutEnabled(true));
      for (int f = 0; f < kCutFieldCount; ++f) dialog.SetCutField(TCutField(f), (*cut)[f]);
    }
    EXPECT_EQ(dialog.Accept(s), std::nullopt);
    const TAddResult r = queue_.Add(s, TAddRequest{out_, eoNewName, amOneFile});
    EXPECT_EQ(r.Outcome, aoAdded) << r.Reason;
    return r.JobId;
  };
  // Hours, minutes and seconds of the start, then of the end: 00:00:05 to 00:00:12, a window 7 s
  // long.
  const TCutFields window{"00", "00", "05", "00", "00", "12"};
  const TJobId cutJob = add(&window);
  const TJobId wholeJob = add(nullptr);

  run_.Bind(queue_);
  // Two threads so the cut and whole jobs convert at the same time.
  ASSERT_TRUE(queue_.Start(Options(eoNewName, 2)).Ok);
  run_.WaitForEnd();
  const TJobEnd cutEnd = run_.Ended.at(cutJob), wholeEnd = run_.Ended.at(wholeJob);
  ASSERT_EQ(cutEnd.Outcome, joFinished) << cutEnd.Reason;
  ASSERT_EQ(wholeEnd.Outcome, joFinished) << wholeEnd.Reason;
  const TReadBack back = ReadBack(cutEnd.OutputPath);
  ASSERT_NE(back.Find("video"), nullptr);
  ASSERT_NE(back.Find("audio"), nullptr);
  EXPECT_EQ(back.Find("video")->codec, "h264");
  EXPECT_EQ(back.Find("audio")->codec, "aac");
  const TFileTimelines original = ReadTimelines(source);
  {
    SCOPED_TRACE("cut");
    // Start 5 s and length 7 s, matching the 00:00:05 to 00:00:12 window.
    ExpectHoldsWindow(original, ReadTimelines(cutEnd.OutputPath), 5, 7);
  }
  {
    SCOPED_TRACE("whole");
    ExpectHoldsWindow(original, ReadTimelines(wholeEnd.OutputPath), 0, kToTheSourcesEnd);
  }
}

// Both sources open when added. One is removed and one is overwritten before Start, so the failure
// shows only at run time.
TEST_F(ConversionQueueTest, ASourceThatNoLongerOpensFailsItsOwnJobOnly) {
  const std::string gone = Fixture("gone.avi");
  const std::string spoilt = Fixture("spoilt.avi");
  const TJobId first = Add(kFlacProfile, Fixture("first.avi"));
  const TJobId goneJob = Add(kFlacProfile, gone);
  const TJobId spoiltJob = Add(kFlacProfile, spoilt);
  const TJobId last = Add(kFlacProfile, Fixture("last.avi"));
  fs::remove(gone);
  // Truncating and writing text leaves a file that exists but no longer opens as media.
  std::ofstream(spoilt, std::ios::trunc) << "no longer a media file";

  run_.Bind(queue_);
  const TStartResult started = queue_.Start(Options(eoNewName, 2));
  ASSERT_TRUE(started.Ok) << started.Message;
  run_.WaitForEnd();
  EXPECT_FALSE(run_.Stopped);
  struct TCase {
    TJobId Job;
    TJobOutcome Outcome;
    std::string UserReason;
  };
  // Expected Chinese causes: a missing source names its path, and an unopenable source also names
  // possible damage or lack of read permission.
  const TCase cases[] = {
      {first, joFinished, ""},
      {goneJob, joFailed, "源文件不存在（已被移动、改名或删除）：" + gone},
      {spoiltJob, joFailed, "源文件无法打开：" + spoilt + "（文件可能已损坏，或没有读取权限）"},
      {last, joFinished, ""},
  };
  for (const TCase& c : cases) {
    ASSERT_EQ(run_.Ended.count(c.Job), 1u) << c.Job;
    const TJobEnd& end = run_.Ended.at(c.Job);
    EXPECT_EQ(end.Outcome, c.Outcome) << c.Job << ": " << end.Reason;
    EXPECT_EQ(end.UserReason, c.UserReason) << c.Job;
    // Failed jobs never raise OnJobStarted, and finished jobs raise it exactly once.
    const bool started = std::count(run_.Started.begin(), run_.Started.end(), c.Job) == 1;
    EXPECT_EQ(started, c.Outcome == joFinished) << c.Job;  // never started when it failed to open
    if (c.Outcome == joFailed) {
      EXPECT_FALSE(end.Reason.empty()) << c.Job;  // the component's own words, for the log
      EXPECT_TRUE(end.OutputPath.empty()) << c.Job;
    }
  }
  EXPECT_EQ(run_.Order.back(), "run");
  EXPECT_TRUE(fs::exists(out_ + "/first.flac"));
  EXPECT_TRUE(fs::exists(out_ + "/last.flac"));
  EXPECT_FALSE(fs::exists(out_ + "/gone.flac"));
  EXPECT_FALSE(fs::exists(out_ + "/spoilt.flac"));
  EXPECT_EQ(TemporaryFiles(out_), 0);
}

// Every source is missing, so Start is refused and names the first failing job, aJob.
TEST_F(ConversionQueueTest, NoSourceThatOpensRefusesTheStartUntilOneIsBack) {
  const std::string a = Fixture("a.avi");
  const std::string b = Fixture("b.avi");
  const std::string kept = dir_.File("kept.avi");
  // A copy kept outside the queue lets the test bring one source back later.
  fs::copy_file(a, kept);
  const TJobId aJob = Add(kFlacProfile, a);
  Add(kFlacProfile, b);
  fs::remove(a);
  fs::remove(b);

  run_.Bind(queue_);
  const TStartResult refused = queue_.Start(Options());
  EXPECT_FALSE(refused.Ok);
  EXPECT_EQ(refused.FailedJob, aJob);
  EXPECT_EQ(refused.Message, "源文件不存在（已被移动、改名或删除）：" + a);
  EXPECT_FALSE(queue_.Running());
  {
    // Read under the lock, since the callbacks are bound and write under it.
    std::lock_guard g(run_.Lock);
    EXPECT_TRUE(run_.Order.empty());  // a refused start raises nothing
  }
  EXPECT_TRUE(fs::is_empty(out_));

  // The queue is not jammed: with one source back, it runs.
  fs::copy_file(kept, a);
  ASSERT_TRUE(queue_.Start(Options()).Ok);
  run_.WaitForEnd();
  EXPECT_EQ(run_.Ended.at(aJob).Outcome, joFinished) << run_.Ended.at(aJob).Reason;
  // Both jobs end: a finishes, and b, still missing, ends as well.
  EXPECT_EQ(run_.Ended.size(), 2u);
}

// 30000/120000 gives 25, and 119999 gives 99 because the result is truncated. 7 h in ms times 100
// is 2,520,000,000, above the 32-bit limit, and 87.5 truncates to 87. A zero total gives 0, and
// converted past total is capped at 100.
TEST(ProgressPercent, WideArithmeticWithinBounds) {
  EXPECT_EQ(ProgressPercent(30000, 120000), 25);
  EXPECT_EQ(ProgressPercent(119999, 120000), 99);
  EXPECT_EQ(ProgressPercent(7LL * 3600 * 1000, 8LL * 3600 * 1000), 87);  // past 32-bit products
  EXPECT_EQ(ProgressPercent(5000, 0), 0);
  EXPECT_EQ(ProgressPercent(5000, 4000), 100);
}

}  // namespace
