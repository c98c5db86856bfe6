#include "jobs/time_estimate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace {

// The engine reports this much converted time while nothing is written yet.
constexpr std::int64_t kFlowingMs = 10;
// A job's speed becomes known after this much converting time from its
// first frames, or once it has done kWarmUpShare of its duration and at
// least kShortWarmUpMs: early rates are mostly the codecs filling up.
constexpr std::int64_t kWarmUpMs = 2000;
constexpr std::int64_t kShortWarmUpMs = 500;
constexpr double kWarmUpShare = 0.10;
// The smoothed pace follows the rate between reports with this time
// constant, taking intervals of at least kMinSampleMs: a change of speed
// shows within a few seconds, the unevenness of packets between two
// reports does not.
constexpr double kSmoothingMs = 5000;
constexpr std::int64_t kMinSampleMs = 400;
// A shown remaining time takes a new prediction only when the two differ by
// more than this share of it, and at least kBandMinMs.
constexpr double kBandShare = 0.08;
constexpr std::int64_t kBandMinMs = 1000;

// The part of a profile key before its first "/": the profile without the
// detail that the key may add (the source's picture size, say).
std::string_view KeyGroup(std::string_view key) { return key.substr(0, key.find('/')); }

// The picture area a key's detail names ("15/640x480": 307200); 0 for a
// sound-only row ("29/sound"), -1 when the key says nothing of it. Jobs of
// another picture size convert at about the inverse ratio of their areas.
double KeyPixels(std::string_view key) {
  const std::size_t slash = key.find('/');
  if (slash == std::string_view::npos) return -1;
  const std::string detail(key.substr(slash + 1));
  if (detail == "sound") return 0;
  int width = 0, height = 0;
  if (std::sscanf(detail.c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0)
    return -1;
  return double(width) * height;
}

// How much a measured job's media counts toward the pace of a job of
// `target` pixels, when both are known pictures: by the square root of the
// ratio of the areas (recorded runs: an FLV row of 4 times the area went 2.8
// times slower; parts of the work, the sound and the muxing, do not grow
// with the area).
double AreaScale(double measured, double target) {
  return measured > 0 && target > 0 ? std::sqrt(measured / target) : 1;
}

}  // namespace

// ---- The steady figure ------------------------------------------------

void TTimeEstimator::TSteadyFigure::Follow(std::int64_t predictedMs, std::int64_t runMs) {
  const std::int64_t shown = At(runMs);
  AtMs = runMs;
  // The first figure and nothing left are taken as they are: a finished
  // run must not go on counting down. A figure once shown goes on counting
  // down while the prediction is out for a moment (a job has just started
  // and has no speed yet to go by) rather than flickering to unknown.
  if (shown < 0 || predictedMs == 0) {
    ValueMs = predictedMs;
    return;
  }
  if (predictedMs < 0) {
    ValueMs = shown;
    return;
  }
  const double band = std::max<double>(double(kBandMinMs), kBandShare * double(shown));
  ValueMs = std::abs(double(predictedMs - shown)) <= band ? shown : predictedMs;
}

std::int64_t TTimeEstimator::TSteadyFigure::At(std::int64_t runMs) const {
  if (ValueMs < 0) return -1;
  return std::max<std::int64_t>(0, ValueMs - (runMs - AtMs));
}

// ---- Events -------------------------------------------------------------

void TTimeEstimator::Clear() {
  const int simultaneous = simultaneous_;
  const int cores = cores_;
  *this = TTimeEstimator{};
  simultaneous_ = simultaneous;
  cores_ = cores;
}

void TTimeEstimator::SetSimultaneous(int count) { simultaneous_ = std::max(1, count); }

void TTimeEstimator::SetCores(int count) { cores_ = std::max(0, count); }

int TTimeEstimator::MachineCores() { return int(std::thread::hardware_concurrency()); }

void TTimeEstimator::AddJob(TJobId job, const std::string& profileKey, std::int64_t totalMs) {
  TJob& j = Find(job);
  j.Profile = profileKey;
  j.TotalMs = totalMs;
  // The queue refuses rows while it runs; a figure from before no longer holds.
  run_ = {};
}

void TTimeEstimator::JobStarted(TJobId job, std::int64_t nowMs) {
  TJob& j = Find(job);
  if (j.Phase != phWaiting) return;
  Start(j, RunClock(nowMs));
  Refresh(nowMs);
}

void TTimeEstimator::JobProgress(TJobId job, std::int64_t convertedMs, std::int64_t totalMs,
                                 std::int64_t nowMs) {
  TJob& j = Find(job);
  if (j.Phase == phEnded) return;
  const std::int64_t runMs = RunClock(nowMs);
  if (j.Phase == phWaiting) Start(j, runMs);
  if (totalMs > 0) j.TotalMs = totalMs;
  Measure(j, convertedMs, runMs);
  std::int64_t left = -1;
  if (j.Pace > 0 && j.TotalMs > 0)
    left = std::llround(double(std::max<std::int64_t>(0, j.TotalMs - j.ConvertedMs)) /
                        (j.Pace * j.Share));
  j.Remaining.Follow(left, runMs);
  Refresh(nowMs);
}

void TTimeEstimator::JobEnded(TJobId job, std::int64_t nowMs) {
  TJob& j = Find(job);
  if (j.Phase == phEnded) return;
  const std::int64_t runMs = RunClock(nowMs);
  j.Phase = phEnded;
  j.Remaining = {0, runMs};
  Refresh(nowMs);
}

void TTimeEstimator::Paused(std::int64_t nowMs) {
  if (paused_) return;
  paused_ = true;
  pausedSinceMs_ = nowMs;
}

void TTimeEstimator::Resumed(std::int64_t nowMs) {
  if (!paused_) return;
  paused_ = false;
  pausedTotalMs_ += std::max<std::int64_t>(0, nowMs - pausedSinceMs_);
}

// ---- Questions ---------------------------------------------------------

double TTimeEstimator::Speed(TJobId job) const {
  const TJob* j = Get(job);
  return j && j->Pace > 0 ? j->Pace * j->Share : -1;
}

std::int64_t TTimeEstimator::JobRemainingMs(TJobId job, std::int64_t nowMs) const {
  const TJob* j = Get(job);
  if (!j || j->Phase == phWaiting) return -1;
  return j->Remaining.At(RunClock(nowMs));
}

std::int64_t TTimeEstimator::RunRemainingMs(std::int64_t nowMs) const {
  return run_.At(RunClock(nowMs));
}

// ---- Inside -------------------------------------------------------------

std::int64_t TTimeEstimator::RunClock(std::int64_t nowMs) const {
  const std::int64_t pausing = paused_ ? std::max<std::int64_t>(0, nowMs - pausedSinceMs_) : 0;
  return nowMs - pausedTotalMs_ - pausing;
}

TTimeEstimator::TJob& TTimeEstimator::Find(TJobId job) {
  auto [it, added] = jobs_.try_emplace(job);
  if (added) order_.push_back(job);
  return it->second;
}

const TTimeEstimator::TJob* TTimeEstimator::Get(TJobId job) const {
  const auto it = jobs_.find(job);
  return it == jobs_.end() ? nullptr : &it->second;
}

double TTimeEstimator::Share(int converting) const {
  if (cores_ <= 0) return 1;
  const double alone = std::min(kCoresOfOneJob, double(cores_));
  return std::min(alone, double(cores_) / std::max(1, converting)) / alone;
}

int TTimeEstimator::Converting() const {
  return int(std::count_if(jobs_.begin(), jobs_.end(),
                           [](const auto& j) { return j.second.Phase == phConverting; }));
}

void TTimeEstimator::Start(TJob& job, std::int64_t runMs) {
  job.Phase = phConverting;
  job.ReportMs = job.StartedMs = runMs;
  job.Share = Share(Converting());
}

void TTimeEstimator::Measure(TJob& job, std::int64_t convertedMs, std::int64_t runMs) {
  // The share since the last report: the jobs converting now.
  job.Share = Share(Converting());
  job.WorkMs += double(runMs - job.ReportMs) * job.Share;
  convertedMs = std::max(convertedMs, job.ConvertedMs);
  job.ConvertedMs = convertedMs;
  job.ReportMs = runMs;
  if (convertedMs <= kFlowingMs) return;
  if (job.BaseMs < 0) {
    job.BaseMs = job.SampleMs = runMs;
    job.BaseConvertedMs = job.SampleConvertedMs = convertedMs;
    job.BaseWorkMs = job.SampleWorkMs = job.WorkMs;
    return;
  }
  const std::int64_t media = convertedMs - job.BaseConvertedMs;
  const double work = job.WorkMs - job.BaseWorkMs;
  if (job.Pace <= 0) {
    const std::int64_t elapsed = runMs - job.BaseMs;
    const bool farEnough =
        job.TotalMs > 0 && double(convertedMs) >= kWarmUpShare * double(job.TotalMs);
    if (media > 0 && work > 0 &&
        (elapsed >= kWarmUpMs || (farEnough && elapsed >= kShortWarmUpMs))) {
      job.Pace = double(media) / work;
      job.SampleMs = runMs;
      job.SampleConvertedMs = convertedMs;
      job.SampleWorkMs = job.WorkMs;
    }
    return;
  }
  const std::int64_t dt = runMs - job.SampleMs;
  const double dWork = job.WorkMs - job.SampleWorkMs;
  if (dt < kMinSampleMs || dWork <= 0) return;
  const double pace = double(convertedMs - job.SampleConvertedMs) / dWork;
  const double alpha = 1 - std::exp(-double(dt) / kSmoothingMs);
  job.Pace += alpha * (pace - job.Pace);
  job.SampleMs = runMs;
  job.SampleConvertedMs = convertedMs;
  job.SampleWorkMs = job.WorkMs;
}

TTimeEstimator::TPace TTimeEstimator::MeasuredPace(const std::string* profile, bool group,
                                                   double pixels) const {
  double media = 0, work = 0, opening = 0;
  int jobs = 0;
  for (const auto& [id, j] : jobs_) {
    if (profile && (group ? KeyGroup(j.Profile) != KeyGroup(*profile) : j.Profile != *profile))
      continue;
    // Sound-only rows go by sound-only rows, pictures by pictures, when
    // the keys tell them apart.
    const double own = KeyPixels(j.Profile);
    if (pixels >= 0 && own >= 0 && (pixels == 0) != (own == 0)) continue;
    const double scale = AreaScale(own, pixels);
    // A converting job counts once its own pace is known: before, its
    // rate is mostly the codecs filling up.
    const bool measured = j.Phase == phEnded || (j.Phase == phConverting && j.Pace > 0);
    if (!measured || j.BaseMs < 0) continue;
    const double flowing = j.WorkMs - j.BaseWorkMs;
    if (flowing > 0 && j.ConvertedMs > j.BaseConvertedMs) {
      const double pace = double(j.ConvertedMs - j.BaseConvertedMs) / flowing;
      media += double(j.ConvertedMs - j.BaseConvertedMs) * scale;
      work += flowing;
      // The work before the first frames: opening the files.
      opening += std::max(0.0, j.BaseWorkMs - double(j.BaseConvertedMs) / pace);
    } else if (j.WorkMs > 0) {
      // Over too soon to tell the opening from the converting.
      media += double(j.ConvertedMs) * scale;
      work += j.WorkMs;
    } else {
      continue;
    }
    ++jobs;
  }
  if (work <= 0 || media <= 0) return {};
  return {media / work, opening / jobs};
}

TTimeEstimator::TPace TTimeEstimator::PlannedPace(const TJob& job) const {
  if (job.Pace > 0) return {job.Pace, 0};
  const TPace profile = MeasuredPace(&job.Profile, false, -1);
  if (profile.Pace > 0) return profile;
  const double pixels = KeyPixels(job.Profile);
  const TPace group = MeasuredPace(&job.Profile, true, pixels);
  if (group.Pace > 0) return group;
  // A waiting row may borrow the run's pace (of rows of its kind when there
  // are some); a converting job of a new profile will soon have its own,
  // which says more.
  if (job.Phase != phWaiting) return {};
  const TPace kind = MeasuredPace(nullptr, false, pixels);
  return kind.Pace > 0 ? kind : MeasuredPace(nullptr, false, -1);
}

double TTimeEstimator::WorkLeft(const TJob& job, std::int64_t runMs) const {
  const TPace pace = PlannedPace(job);
  if (job.TotalMs <= 0 || pace.Pace <= 0) return -1;
  if (job.Phase == phWaiting) return pace.OpeningMs + double(job.TotalMs) / pace.Pace;
  // Since the last report the job went on at its share.
  const double since = double(runMs - job.ReportMs) * job.Share;
  // A job still opening its files has that part of the opening ahead.
  const double opening = job.BaseMs < 0 ? std::max(0.0, pace.OpeningMs - job.WorkMs) : 0;
  const double left = double(std::max<std::int64_t>(0, job.TotalMs - job.ConvertedMs)) / pace.Pace;
  return std::max(0.0, left + opening - since);
}

std::int64_t TTimeEstimator::PredictRunMs(std::int64_t runMs) const {
  if (jobs_.empty()) return -1;
  // The converting jobs, then the waiting ones in row order as slots free;
  // whenever fewer convert, each of them gets a larger share.
  std::vector<double> converting;
  std::vector<double> waiting;
  for (const TJobId id : order_) {
    const TJob& j = jobs_.at(id);
    if (j.Phase == phEnded) continue;
    const double work = WorkLeft(j, runMs);
    if (work < 0) return -1;
    (j.Phase == phConverting ? converting : waiting).push_back(work);
  }
  double elapsed = 0;
  std::size_t next = 0;
  for (;;) {
    while (int(converting.size()) < simultaneous_ && next < waiting.size())
      converting.push_back(waiting[next++]);
    if (converting.empty()) break;
    const double share = Share(int(converting.size()));
    const double step = *std::min_element(converting.begin(), converting.end());
    elapsed += step / share;
    for (double& w : converting) w -= step;
    std::erase_if(converting, [](double w) { return w <= 1e-6; });
  }
  return std::llround(elapsed);
}

void TTimeEstimator::Refresh(std::int64_t nowMs) {
  const std::int64_t runMs = RunClock(nowMs);
  run_.Follow(PredictRunMs(runMs), runMs);
}

// ---- Texts ------------------------------------------------------------

std::string SpeedText(double speed) {
  if (!(speed >= 0) || !std::isfinite(speed)) return "--";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f\u00d7", speed);
  return text;
}

std::string RemainingText(std::int64_t ms) {
  if (ms < 0) return "--:--";
  // Whole seconds, rounded up: "0:00" only when nothing is left.
  const std::int64_t seconds = ms / 1000 + (ms % 1000 ? 1 : 0);
  char text[32];
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", (long long)(seconds / 3600),
                  (long long)(seconds / 60 % 60), (long long)(seconds % 60));
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", (long long)(seconds / 60),
                  (long long)(seconds % 60));
  return text;
}
