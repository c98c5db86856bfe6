// Frames per second of each codec the profiles use, with one thread and with
// two threads of each kind the codec has, at three picture sizes: what the
// automatic codec-thread rule is based on. Measured in this process on
// generated pictures and sound; the settings of a row alternate, the order
// flipping every round, and each prints its median.
//
//   bench_codec_rule [--rounds N] [--seconds S] [--only NAME]
//
// S (0.6) is the length of one measurement with one thread; the amount of
// work is calibrated to it per codec and size.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_stats.h"
#include "bench/codec_speed.h"
#include "bench/machine_share.h"
#include "libbinding/ffapi.h"
#include "bench/arguments.h"
#include "tests/support/library_setup.h"

namespace {

struct TArguments {
  int Rounds = 3;
  double TargetSeconds = 0.6;  // of one measurement with one thread
  std::string Only;            // one codec name, else all
};

TArguments Parse(int argc, char** argv) {
  TArguments a;
  ParseBenchOptions(
      argc, argv, "usage: bench_codec_rule [--rounds N] [--seconds S] [--only NAME]",
      {{"--rounds", [&](const char* v) { a.Rounds = std::max(1, std::atoi(v)); }},
       {"--seconds", [&](const char* v) { a.TargetSeconds = std::max(0.05, std::atof(v)); }},
       {"--only", [&](const char* v) { a.Only = v; }}});
  return a;
}

struct TSize {
  int Width, Height;
  int Frames;  // a first guess, calibrated to the target time
};
constexpr TSize kSizes[] = {{320, 240, 100}, {640, 480, 50}, {1280, 720, 25}};
constexpr TSize kH263Size = {352, 288, 80};  // h263 takes only its standard sizes

enum TRole { rlVideoEncoder, rlVideoDecoder, rlAudioEncoder };
struct TCodecRow {
  const char* Name;  // encoder or decoder name
  TRole Role;
  const char* Source;  // decoders: the encoder that makes their input
};
constexpr TCodecRow kCodecs[] = {
    {"h264", rlVideoDecoder, "libx264"},
    {"mpeg4", rlVideoDecoder, "mpeg4"},
    {"mpeg2video", rlVideoDecoder, "mpeg2video"},
    {"mpeg4", rlVideoEncoder, nullptr},
    {"flv", rlVideoEncoder, nullptr},
    {"h263", rlVideoEncoder, nullptr},
    {"wmv2", rlVideoEncoder, nullptr},
    {"msmpeg4", rlVideoEncoder, nullptr},
    {"libx264", rlVideoEncoder, nullptr},
    {"mpeg2video", rlVideoEncoder, nullptr},
    {"mpeg1video", rlVideoEncoder, nullptr},
    {"libmp3lame", rlAudioEncoder, nullptr},
    {"aac", rlAudioEncoder, nullptr},
    {"ac3", rlAudioEncoder, nullptr},
    {"mp2", rlAudioEncoder, nullptr},
};

const char* RoleName(TRole role) { return role == rlVideoDecoder ? "decoder" : "encoder"; }

std::string SettingName(const TThreadSetting& s) {
  if (s.Count == 1) return "1";
  return std::to_string(s.Count) + (s.Type == FF_THREAD_FRAME   ? " frame"
                                    : s.Type == FF_THREAD_SLICE ? " slice"
                                                                : "");
}

// The work of one measurement: `amount` pictures, audio seconds or clip
// repeats with the given setting.
using TMeasure = std::function<TSpeed(const TThreadSetting&, int amount)>;

// The amount that keeps one thread busy for about the target time, from a
// first measurement (which also warms the caches up).
int Calibrate(const TArguments& a, const TMeasure& measure, int amount) {
  for (int tries = 0; tries < 4; ++tries) {
    const TSpeed speed = measure({1, 0}, amount);
    if (speed.WallSeconds >= a.TargetSeconds * 0.7) break;
    const double factor = a.TargetSeconds / std::max(speed.WallSeconds, 0.001);
    amount = int(amount * std::min(factor, 50.0)) + 1;
  }
  return amount;
}

// Medians of one setting's measurements.
struct TRowFigures {
  std::vector<double> Fps, Load, CpuPerFrame, BusiestPerFrame;
  void Add(const TSpeed& s) {
    Fps.push_back(s.FramesPerSecond);
    Load.push_back(s.CpuPerWall);
    CpuPerFrame.push_back(s.CpuSeconds / s.Frames);
    BusiestPerFrame.push_back(s.BusiestThreadSeconds / s.Frames);
  }
  // The time a picture would take on idle cores at best: the work spread
  // over the cores, but no less than the busiest thread's share.
  double IdleCoreSeconds(unsigned cores) const {
    return std::max(Median(CpuPerFrame) / cores, Median(BusiestPerFrame));
  }
};

// Runs every setting `rounds` times, alternating, and prints one line each.
void MeasureRow(const TArguments& a, const TCodecRow& row, const std::string& size,
                const std::vector<TThreadSetting>& settings, const TMeasure& measure, int amount) {
  amount = Calibrate(a, measure, amount);
  std::vector<TRowFigures> figures(settings.size());
  for (int r = 0; r < a.Rounds; ++r)
    for (std::size_t k = 0; k < settings.size(); ++k) {
      const std::size_t i = r % 2 == 0 ? k : settings.size() - 1 - k;
      figures[i].Add(measure(settings[i], amount));
    }
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const TRowFigures& one = figures[0];
  for (std::size_t i = 0; i < settings.size(); ++i) {
    const TRowFigures& f = figures[i];
    const double fps = Median(f.Fps);
    std::printf("%-11s %-8s %-10s %-9s %9.1f %8.2f %8.2f %6.2f %6.2f\n", row.Name,
                RoleName(row.Role), size.c_str(), SettingName(settings[i]).c_str(), fps,
                fps / std::max(Median(one.Fps), 1e-9), Median(f.Load),
                Median(f.CpuPerFrame) / std::max(Median(one.CpuPerFrame), 1e-12),
                one.IdleCoreSeconds(cores) / std::max(f.IdleCoreSeconds(cores), 1e-12));
  }
  std::fflush(stdout);
}

void MeasureCodec(const TArguments& a, const TCodecRow& row) {
  const bool encoder = row.Role != rlVideoDecoder;
  const AVCodec* codec = encoder ? ff.avcodec_find_encoder_by_name(row.Name)
                                 : ff.avcodec_find_decoder_by_name(row.Name);
  if (!codec || (row.Source && !ff.avcodec_find_encoder_by_name(row.Source))) {
    std::printf("%-11s %-8s not in this build of the libraries\n", row.Name, RoleName(row.Role));
    return;
  }
  std::vector<TThreadSetting> settings{{1, 0}};
  for (const TThreadSetting& s : ThreadSettingsOf(row.Name, encoder)) settings.push_back(s);

  if (row.Role == rlAudioEncoder) {
    MeasureRow(
        a, row, "48k 2ch", settings,
        [&](const TThreadSetting& s, int seconds) {
          double realTime = 0;
          return TimeAudioEncoder(row.Name, seconds, s, realTime);
        },
        5);
    return;
  }
  std::vector<TSize> sizes(std::begin(kSizes), std::end(kSizes));
  if (std::string(row.Name) == "h263") sizes = {kH263Size};
  for (const TSize& size : sizes) {
    const std::vector<TFramePtr> pictures = MakePictures(size.Width, size.Height, 25);
    const std::string sizeText = std::to_string(size.Width) + "x" + std::to_string(size.Height);
    if (row.Role == rlVideoEncoder) {
      MeasureRow(
          a, row, sizeText, settings,
          [&](const TThreadSetting& s, int frames) {
            return TimeVideoEncoder(row.Name, pictures, frames, s);
          },
          size.Frames);
    } else {
      // Two seconds of pictures, decoded as often as the target time needs.
      const std::vector<TPacketPtr> packets = EncodeClip(row.Source, pictures, 50);
      MeasureRow(
          a, row, sizeText, settings,
          [&](const TThreadSetting& s, int repeats) {
            return TimeVideoDecoder(row.Name, packets, repeats, s);
          },
          1);
    }
  }
}

int Bench(const TArguments& a) {
  EnsureLibrariesLoaded();
  ff.av_log_set_level(AV_LOG_ERROR);
  std::printf(
      "%u processor cores, %.2f of them free now, load averages %s; median of %d rounds\n"
      "fps: pictures (audio: encoder frames) a second; speed-up: fps over one "
      "thread's; cpu/wall: cores kept busy; cpu x: CPU time a frame over one "
      "thread's; bound: speed-up on idle cores at best, from each thread's CPU time\n",
      std::thread::hardware_concurrency(), FreeCores(1.0), LoadAverages().c_str(), a.Rounds);
  std::printf("%-11s %-8s %-10s %-9s %9s %8s %8s %6s %6s\n", "codec", "role", "size", "threads",
              "fps", "speed-up", "cpu/wall", "cpu x", "bound");
  for (const TCodecRow& row : kCodecs)
    if (a.Only.empty() || a.Only == row.Name) MeasureCodec(a, row);
  std::printf("at the end: %.2f cores free, load averages %s\n", FreeCores(1.0),
              LoadAverages().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Bench(Parse(argc, argv));
  } catch (const std::exception& x) {
    std::fprintf(stderr, "bench_codec_rule: %s\n", x.what());
    return 1;
  }
}
