// The time estimate of a run, fed with made-up times: speeds after a
// warm-up, pauses left out, remaining times of jobs and of the whole run
// over simultaneous slots and waiting rows, figures that do not wobble,
// and the texts the rows show.
#include "jobs/time_estimate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace {

// An estimator that leaves the sharing of processor cores out: each job's
// speed stays what it was measured whatever else converts.
TTimeEstimator FixedShares() {
  TTimeEstimator e;
  e.SetCores(0);
  return e;
}

// Reports `job` converting at `speed` from `fromMs` (converted `baseMs`)
// every 500 ms up to `toMs`; returns what it has converted then.
std::int64_t Convert(TTimeEstimator& e, TJobId job, std::int64_t totalMs, double speed,
                     std::int64_t fromMs, std::int64_t toMs, std::int64_t baseMs = 0) {
  std::int64_t converted = baseMs;
  for (std::int64_t t = fromMs + 500; t <= toMs; t += 500) {
    converted = std::min<std::int64_t>(totalMs, baseMs + std::llround(speed * double(t - fromMs)));
    e.JobProgress(job, converted, totalMs, t);
  }
  return converted;
}

TEST(TimeEstimate, SteadySpeedIsUnknownFirstThenMeasured) {
  const double speeds[] = {0.5, 2.0, 25.0};
  for (const double speed : speeds) {
    SCOPED_TRACE(speed);
    TTimeEstimator e = FixedShares();
    const std::int64_t total = std::llround(600000 * speed);  // ten minutes of work
    e.AddJob(1, "p", total);
    e.JobStarted(1, 0);
    e.JobProgress(1, 10, total, 0);  // nothing written yet
    Convert(e, 1, total, speed, 0, 1500);
    // Too early to say anything.
    EXPECT_LT(e.Speed(1), 0);
    EXPECT_LT(e.JobRemainingMs(1, 1500), 0);
    EXPECT_LT(e.RunRemainingMs(1500), 0);
    EXPECT_EQ(SpeedText(e.Speed(1)), "--");
    EXPECT_EQ(RemainingText(e.RunRemainingMs(1500)), "--:--");

    const std::int64_t converted = Convert(e, 1, total, speed, 0, 30000);
    EXPECT_NEAR(e.Speed(1), speed, speed * 0.01);
    const double left = double(total - converted) / speed;  // 570 s
    EXPECT_NEAR(double(e.JobRemainingMs(1, 30000)), left, left * 0.01);
    EXPECT_NEAR(double(e.RunRemainingMs(30000)), left, left * 0.01);
    // Between reports the figures count down with the clock.
    EXPECT_NEAR(double(e.RunRemainingMs(30400)), left - 400, left * 0.01);
  }
}

TEST(TimeEstimate, SpeedFollowsAChangeWithinSeconds) {
  TTimeEstimator e = FixedShares();
  const std::int64_t total = 200000;
  e.AddJob(1, "p", total);
  e.JobStarted(1, 0);
  const std::int64_t atChange = Convert(e, 1, total, 1.0, 0, 20000);
  EXPECT_NEAR(e.Speed(1), 1.0, 0.01);
  // The other job of the run ended and left its core: three times as fast.
  const std::int64_t converted = Convert(e, 1, total, 3.0, 20000, 40000, atChange);
  EXPECT_NEAR(e.Speed(1), 3.0, 0.15);
  const double left = double(total - converted) / 3.0;
  EXPECT_NEAR(double(e.JobRemainingMs(1, 40000)), left, left * 0.08 + 100);
  EXPECT_NEAR(double(e.RunRemainingMs(40000)), left, left * 0.08 + 100);
}

TEST(TimeEstimate, PausedTimeCountsNeitherForSpeedNorAgainstTheRemainingTime) {
  TTimeEstimator e = FixedShares();
  const std::int64_t total = 60000;
  e.AddJob(1, "p", total);
  e.JobStarted(1, 0);
  Convert(e, 1, total, 1.0, 0, 10000);
  const std::int64_t before = e.RunRemainingMs(10000);
  EXPECT_NEAR(double(before), 50000, 500);
  e.Paused(10000);
  // A minute of pause: the figures stand still.
  EXPECT_EQ(e.RunRemainingMs(70000), before);
  EXPECT_EQ(e.JobRemainingMs(1, 70000), e.JobRemainingMs(1, 10000));
  e.Resumed(70000);
  Convert(e, 1, total, 1.0, 70000, 75000, 10000);
  EXPECT_NEAR(e.Speed(1), 1.0, 0.01);
  EXPECT_NEAR(double(e.RunRemainingMs(75000)), 45000, 500);
  EXPECT_NEAR(double(e.JobRemainingMs(1, 75000)), 45000, 500);
}

// Two jobs at once, p at 2x and q at 4x, both 7 s from their end after 3 s;
// a third row (p, 12 s) waits and goes to the first slot that frees, the
// fourth row to the other one.
TEST(TimeEstimate, WaitingRowsTakeTheSpeedOfTheirProfileElseTheRunsOnTheFreeSlots) {
  const struct {
    const char* why;
    std::string profile;
    std::int64_t totalMs;
    std::int64_t expectedMs;  // < 0: unknown
  } cases[] = {
      {"its profile converts at 4x", "q", 30000, 7000 + 7500},
      {"its profile converts at 2x", "p", 30000, 7000 + 15000},
      {"an unmeasured profile: the run's 3x", "r", 30000, 7000 + 10000},
      {"its profile from another source size", "q/1280x720", 30000, 7000 + 7500},
      {"a short row: the third ends last", "q", 4000, 7000 + 6000},
      {"an unknown duration", "q", 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TTimeEstimator e = FixedShares();
    e.SetSimultaneous(2);
    e.AddJob(1, "p", 20000);
    e.AddJob(2, "q", 40000);
    e.AddJob(3, "p", 12000);
    e.AddJob(4, c.profile, c.totalMs);
    e.JobStarted(1, 0);
    e.JobStarted(2, 0);
    for (std::int64_t t = 500; t <= 3000; t += 500) {
      e.JobProgress(1, 2 * t, 20000, t);
      e.JobProgress(2, 4 * t, 40000, t);
    }
    EXPECT_NEAR(e.Speed(1), 2.0, 1e-9);
    EXPECT_NEAR(e.Speed(2), 4.0, 1e-9);
    EXPECT_LT(e.JobRemainingMs(3, 3000), 0);  // waiting rows show no time
    if (c.expectedMs < 0) {
      EXPECT_LT(e.RunRemainingMs(3000), 0);
    } else {
      EXPECT_NEAR(double(e.RunRemainingMs(3000)), double(c.expectedMs), 50);
    }
  }
}

// Keys that name the source's pictures ("/640x480") or sound only
// ("/sound"): a row of another picture size goes at the square root of the
// ratio of the areas, and a row of an unmeasured profile takes the pace of
// the rows of its kind.
TEST(TimeEstimate, WaitingRowsOfOtherPictureSizesAndKindsAreScaled) {
  const struct {
    const char* why;
    std::string profile;
    std::int64_t totalMs;
    std::int64_t expectedMs;
  } cases[] = {
      {"its profile and size: 2x", "p/640x480", 30000, 2000 + 15000},
      {"its profile, three times the area: 2x / sqrt(3)", "p/1280x720", 30000,
       2000 + std::llround(30000 / (2 / std::sqrt(3.0)))},
      {"an unmeasured profile, a quarter of the area: the pictures' 2x * 2", "r/320x240", 30000,
       2000 + 7500},
      {"an unmeasured profile, sound only: the sound's 8x", "r/sound", 80000, 2000 + 10000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TTimeEstimator e = FixedShares();
    e.SetSimultaneous(2);
    e.AddJob(1, "p/640x480", 20000);
    e.AddJob(2, "s/sound", 40000);
    e.AddJob(3, c.profile, c.totalMs);
    e.JobStarted(1, 0);
    e.JobStarted(2, 0);
    for (std::int64_t t = 500; t <= 3000; t += 500) {
      e.JobProgress(1, 2 * t, 20000, t);
      e.JobProgress(2, 8 * t, 40000, t);
    }
    // The sound row ends at 5 s, when the third starts; the first ends at 10 s.
    EXPECT_NEAR(double(e.RunRemainingMs(3000)), double(std::max<std::int64_t>(7000, c.expectedMs)),
                50);
  }
}

TEST(TimeEstimate, WaitingRowsAlsoNeedTheTimeTheirProfileTakesToOpenFiles) {
  TTimeEstimator e = FixedShares();
  e.AddJob(1, "p", 20000);
  e.AddJob(2, "p", 10000);
  e.JobStarted(1, 0);
  // Two seconds of opening (the engine reports 10 ms meanwhile), then 2x.
  for (std::int64_t t = 500; t <= 2000; t += 500) e.JobProgress(1, 10, 20000, t);
  for (std::int64_t t = 2500; t <= 4500; t += 500) e.JobProgress(1, 2 * (t - 2000), 20000, t);
  EXPECT_NEAR(e.Speed(1), 2.0, 1e-9);
  EXPECT_NEAR(double(e.JobRemainingMs(1, 4500)), 7500, 50);
  // The first row's 7.5 s, then the second's opening and its 5 s.
  EXPECT_NEAR(double(e.RunRemainingMs(4500)), 7500 + 2000 + 5000, 50);
}

// A row whose source no longer opens ends at the start without converting.
TEST(TimeEstimate, ARowThatEndsWithoutConvertingIsNotWaitedFor) {
  TTimeEstimator e = FixedShares();
  e.AddJob(1, "p", 30000);
  e.AddJob(2, "p", 20000);
  e.AddJob(3, "p", 10000);
  e.JobEnded(1, 0);
  e.JobStarted(2, 0);
  Convert(e, 2, 20000, 2.0, 0, 3000);
  // The second row's 7 s, then the third's 5 s at the profile's 2x.
  EXPECT_NEAR(double(e.RunRemainingMs(3000)), 7000 + 5000, 50);
}

TEST(TimeEstimate, EndedRunShowsNothingLeftAndClearForgetsIt) {
  TTimeEstimator e = FixedShares();
  e.SetSimultaneous(2);
  e.AddJob(1, "p", 5000);
  e.JobStarted(1, 0);
  Convert(e, 1, 5000, 1.0, 0, 5000);
  EXPECT_GT(e.RunRemainingMs(4000), 0);
  e.JobEnded(1, 5000);
  EXPECT_EQ(e.RunRemainingMs(5000), 0);
  EXPECT_EQ(e.JobRemainingMs(1, 5000), 0);
  e.Clear();
  EXPECT_LT(e.RunRemainingMs(6000), 0);
  EXPECT_LT(e.Speed(1), 0);
  // The simultaneous count is a setting of the queue, not of one run: two
  // jobs of 10 s each at 1x end together.
  e.AddJob(1, "p", 10000);
  e.AddJob(2, "p", 10000);
  e.JobStarted(1, 0);
  e.JobStarted(2, 0);
  for (std::int64_t t = 500; t <= 3000; t += 500) {
    e.JobProgress(1, t, 10000, t);
    e.JobProgress(2, t, 10000, t);
  }
  EXPECT_NEAR(double(e.RunRemainingMs(3000)), 7000, 50);
}

// ---- Whole runs, simulated the way the queue runs them --------------------

struct TSimJob {
  std::string profile;
  std::int64_t totalMs;
  double speed;      // media ms per wall ms, with the machine to itself
  double noise = 0;  // each report's stretch alternately this share faster and slower
};

struct TSample {
  std::int64_t nowMs;
  std::int64_t shownMs;
};

// Runs the jobs `simultaneous` at a time in row order: each opens its files
// for 300 ms (the engine reports 10 ms meanwhile), then reports every
// 500 ms; the next row starts when a slot frees. With `cores` (> 0), a job
// keeps at most kCoresOfOneJob cores busy and the jobs share the cores
// evenly, so a job beside another on two cores goes at 1 / kCoresOfOneJob
// of its speed alone.
// Returns the run's shown remaining time every 100 ms and, in endMs, when
// the run ended.
std::vector<TSample> SimulateRun(TTimeEstimator& e, int simultaneous, int cores,
                                 const std::vector<TSimJob>& jobs, std::int64_t& endMs) {
  struct TRunning {
    std::size_t index;
    std::int64_t startMs;
    double converted = 0;
    int reports = 0;
  };
  e.SetSimultaneous(simultaneous);
  for (std::size_t i = 0; i < jobs.size(); ++i)
    e.AddJob(TJobId(i + 1), jobs[i].profile, jobs[i].totalMs);
  std::deque<std::size_t> waiting;
  for (std::size_t i = 0; i < jobs.size(); ++i) waiting.push_back(i);
  std::vector<TRunning> running;
  std::vector<TSample> samples;
  std::int64_t now = 0;
  const auto fill = [&] {
    while (int(running.size()) < simultaneous && !waiting.empty()) {
      running.push_back({waiting.front(), now});
      e.JobStarted(TJobId(waiting.front() + 1), now);
      waiting.pop_front();
    }
  };
  fill();
  while (!running.empty()) {
    now += 100;
    const double share =
        cores > 0
            ? std::min(kCoresOfOneJob, double(cores) / double(running.size())) / kCoresOfOneJob
            : 1.0;
    for (auto it = running.begin(); it != running.end();) {
      const TSimJob& job = jobs[it->index];
      const std::int64_t age = now - it->startMs;
      if (age > 300) {
        const double stretch = (it->reports % 2 ? 1 + job.noise : 1 - job.noise);
        it->converted = std::min<double>(double(job.totalMs),
                                         it->converted + 100 * job.speed * share * stretch);
      }
      const bool done = it->converted >= double(job.totalMs);
      if (age % 500 == 0 || done) {
        ++it->reports;
        e.JobProgress(TJobId(it->index + 1), age > 300 ? std::llround(it->converted) : 10,
                      job.totalMs, now);
      }
      if (done) {
        e.JobEnded(TJobId(it->index + 1), now);
        it = running.erase(it);
      } else {
        ++it;
      }
    }
    fill();
    samples.push_back({now, e.RunRemainingMs(now)});
  }
  endMs = now;
  return samples;
}

TEST(TimeEstimate, WholeRunRemainingIsCloseAndDoesNotWobble) {
  const struct {
    const char* why;
    int simultaneous;
    int cores;  // 0: every job keeps its speed whatever else converts
    std::vector<TSimJob> jobs;
    double fromShare;  // of the run's time, errors are checked from here on
    double tolerance;  // largest error, as a share of the true remaining time (+1 s)
  } cases[] = {
      {"one at a time, one speed",
       1,
       0,
       {{"p", 30000, 2}, {"p", 20000, 2}, {"p", 40000, 2}},
       0.1,
       0.05},
      {"two at once, profiles of different speeds",
       2,
       0,
       {{"p", 60000, 2}, {"q", 30000, 1}, {"p", 40000, 2}, {"q", 20000, 1}, {"p", 50000, 2}},
       0.2,
       0.08},
      {"two at once, uneven reports",
       2,
       0,
       {{"p", 60000, 2, 0.3}, {"q", 30000, 1, 0.3}, {"p", 80000, 2, 0.3}, {"q", 20000, 1, 0.3}},
       0.2,
       0.10},
      // The first row says 4x for the profile; the long second one makes 1x.
      // Only its own measurement can tell, so the figure is corrected once.
      {"a profile's speed misleads", 1, 0, {{"p", 20000, 4}, {"p", 60000, 1}}, 0.5, 0.10},
      // While it waits, the second row can only be guessed at the run's 2x;
      // when it starts, the figure stays until its own speed is known.
      {"a new profile starts mid-run", 1, 0, {{"p", 20000, 2}, {"q", 30000, 1}}, 0.4, 0.08},
      // Once the queue has no row left to start, the last job converts
      // alone and takes the cores the other one had.
      {"two at once on two cores, the last one alone",
       2,
       2,
       {{"p", 60000, 2}, {"q", 20000, 1}, {"p", 30000, 2}, {"q", 40000, 1}},
       0.2,
       0.08},
      {"three at once on two cores",
       3,
       2,
       {{"p", 60000, 2}, {"q", 20000, 1}, {"p", 30000, 2}, {"q", 40000, 1}, {"p", 40000, 2}},
       0.2,
       0.08},
      {"two at once on eight cores: no sharing",
       2,
       8,
       {{"p", 60000, 2}, {"q", 20000, 1}, {"p", 30000, 2}, {"q", 40000, 1}},
       0.2,
       0.08},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TTimeEstimator e;
    e.SetCores(c.cores);
    std::int64_t end = 0;
    const std::vector<TSample> samples = SimulateRun(e, c.simultaneous, c.cores, c.jobs, end);
    ASSERT_FALSE(samples.empty());
    EXPECT_LT(samples.front().shownMs, 0) << "known before anything was measured";
    std::int64_t previous = -1;
    for (const TSample& s : samples) {
      // Once known, the figure never goes back to unknown.
      if (previous >= 0) {
        ASSERT_GE(s.shownMs, 0) << "at " << s.nowMs;
      }
      const std::int64_t actual = end - s.nowMs;
      if (s.nowMs >= std::llround(c.fromShare * double(end))) {
        ASSERT_GE(s.shownMs, 0) << "at " << s.nowMs;
        EXPECT_LE(std::abs(double(s.shownMs - actual)), c.tolerance * double(actual) + 1000)
            << "at " << s.nowMs << " of " << end << ": shown " << s.shownMs;
      }
      // A figure that goes up again goes up for a reason: never by a
      // second or a few percent.
      if (previous >= 0 && s.shownMs > previous) {
        EXPECT_GT(s.shownMs - previous, std::max<std::int64_t>(1000, previous / 20))
            << "at " << s.nowMs << ": " << previous << " to " << s.shownMs;
      }
      previous = s.shownMs;
    }
  }
}

TEST(TimeEstimate, Texts) {
  const struct {
    double speed;
    const char* text;
  } speeds[] = {{-1, "--"},
                {0, "0.0\u00d7"},
                {2.44, "2.4\u00d7"},
                {2.45001, "2.5\u00d7"},
                {123.4, "123.4\u00d7"}};
  for (const auto& s : speeds) EXPECT_EQ(SpeedText(s.speed), s.text) << s.speed;
  const struct {
    std::int64_t ms;
    const char* text;
  } times[] = {{-1, "--:--"},      {0, "0:00"},          {1, "0:01"},
               {42000, "0:42"},    {41001, "0:42"},      {725000, "12:05"},
               {3599000, "59:59"}, {3723000, "1:02:03"}, {36000000, "10:00:00"}};
  for (const auto& t : times) EXPECT_EQ(RemainingText(t.ms), t.text) << t.ms;
}

}  // namespace
