// Disc target presets ("vcd", "svcd", "dvd", "dv", "dv50") and their TV norms.
#include <array>
#include <cmath>
#include <string_view>

#include "engine/core/codec_options.h"
#include "engine/core/codec_time_base.h"
#include "common/text.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/options/value_options.h"
#include "engine/options/value_text.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

enum TNorm : int { nmPal = 0, nmNtsc = 1, nmFilm = 2 };

struct TNormName {
  std::string_view name;
  TNorm norm;
};

constexpr TNormName kNormNames[] = {{"pal", nmPal}, {"ntsc", nmNtsc}, {"film", nmFilm}};

// "pal-dvd" and the like: the norm before the type.
struct TNormPrefix {
  std::string_view prefix;
  const char* norm;
};

constexpr TNormPrefix kNormPrefixes[] = {{"pal-", "pal"}, {"ntsc-", "ntsc"}, {"film-", "film"}};

constexpr const char* kNormFrameRates[] = {"25", "30000/1001", "24000/1001"};

// A setting by norm: PAL, then NTSC and film alike. nullptr: unchanged.
struct TByNorm {
  const char* pal = nullptr;
  const char* other = nullptr;
  const char* For(TNorm norm) const { return norm == nmPal ? pal : other; }
};

constexpr TByNorm Same(const char* value) { return {value, value}; }

// Library options of a preset, in this order.
constexpr const char* kLibraryOptionNames[] = {"g",     "b",  "maxrate",    "minrate", "bufsize",
                                               "flags", "ab", "packetsize", "muxrate"};
constexpr std::size_t kLibraryOptionCount = std::size(kLibraryOptionNames);

enum class TChannelRule { Stereo, MonoToStereo };

struct TTargetPreset {
  std::string_view type;
  const char* videoCodec;  // nullptr: unchanged
  const char* audioCodec;
  const char* format;
  TByNorm frameSize;
  std::array<TByNorm, kLibraryOptionCount> libraryOptions;
  int sampleRate;
  TChannelRule channels;
  float muxPreload;  // 0: unchanged
  TByNorm pixelFormat;
  const char* aspect;  // when no aspect is set; nullptr: never
  // Disc players take 4:3 pictures, and 16:9 where the standard has it
  // (not VCD); any other shape is shown as the nearest of these, the
  // picture placed inside it with borders by the codec set-up.
  bool wideAllowed;
};

constexpr TByNorm kGop{"15", "18"};
constexpr TByNorm kUnchanged{};

constexpr TTargetPreset kTargetPresets[] = {
    {"vcd",
     "mpeg1video",
     "mp2",
     "vcd",
     {"352x288", "352x240"},
     {kGop, Same("1150000"), Same("1150000"), Same("1150000"), Same("327680"), kUnchanged,
      Same("224000"), Same("2324"), Same("1411200")},
     44100,
     TChannelRule::Stereo,
     0.44f,
     kUnchanged,
     "4:3",
     false},
    {"svcd",
     "mpeg2video",
     "mp2",
     "svcd",
     {"480x576", "480x480"},
     {kGop, Same("2040000"), Same("2516000"), Same("0"), Same("1835008"), Same("+scan_offset"),
      Same("224000"), Same("2324"), kUnchanged},
     44100,
     TChannelRule::MonoToStereo,
     0,
     kUnchanged,
     "4:3",
     true},
    {"dvd",
     "mpeg2video",
     "ac3",
     "dvd",
     {"720x576", "720x480"},
     {kGop, Same("6000000"), Same("9000000"), Same("0"), Same("1835008"), kUnchanged,
      Same("448000"), Same("2048"), Same("10080000")},
     48000,
     TChannelRule::MonoToStereo,
     0,
     kUnchanged,
     "16:9",
     true},
    {"dv",
     nullptr,
     nullptr,
     "dv",
     {"720x576", "720x480"},
     {},
     48000,
     TChannelRule::Stereo,
     0,
     {"yuv420p", "yuv411p"},
     nullptr,
     false},
    {"dv50",
     nullptr,
     nullptr,
     "dv",
     {"720x576", "720x480"},
     {},
     48000,
     TChannelRule::Stereo,
     0,
     Same("yuv422p"),
     nullptr,
     false},
};

// Preset settings that today's libraries no longer take through their
// generic option tables: they go to the next output's video encoder or
// muxer instead (value nullptr: the preset's value as it is).
struct TPrivateRoute {
  std::string_view name;
  std::string_view value;  // empty: any value
  bool muxer;
  const char* privateName;
  const char* privateValue;
};

constexpr TPrivateRoute kPrivateRoutes[] = {
    {"flags", "+scan_offset", false, "scan_offset", "1"},
    {"muxrate", "", true, "muxrate", nullptr},
};

bool RouteToPrivateOptions(TCustomFFmpeg& e, std::string_view name, const char* value) {
  for (const TPrivateRoute& r : kPrivateRoutes) {
    if (r.name != name || (!r.value.empty() && r.value != value)) continue;
    auto& list = r.muxer ? e.MuxerPrivateOptions : e.VideoEncoderPrivateOptions;
    list.emplace_back(r.privateName, r.privateValue ? r.privateValue : value);
    return true;
  }
  return false;
}

// 25, 29.97 and 23.976 frames a second, as rates times 1000.
int NormOfRate(long long rateTimes1000) {
  if (rateTimes1000 == 25000) return nmPal;
  if (rateTimes1000 == 29970 || rateTimes1000 == 23976) return nmNtsc;
  return -1;
}

// The first video stream of the opened inputs whose codec clock runs at a
// norm's rate decides.
int NormOfInputs(TCustomFFmpeg& e) {
  for (int f = 0; f < e.InputFileCount && f < MaxFiles; ++f) {
    AVFormatContext* ic = e.InputFiles[f].get();
    if (!ic) continue;
    for (unsigned s = 0; s < ic->nb_streams; ++s) {
      AVRational tb = StreamCodecTimeBase(ic, ic->streams[s]);
      if (tb.num == 0) continue;
      int norm = NormOfRate(std::llround(double(tb.den) * 1000.0 / double(tb.num)));
      if (norm >= 0) return norm;
    }
  }
  return -1;
}

TNorm ResolveNorm(TCustomFFmpeg& e, const std::string& norm, const std::string& defaultNorm) {
  for (const TNormName& n : kNormNames)
    if (n.name == norm) return n.norm;
  if (e.FrameRate.den == 0) throw FFmpegException("frame_rate is invalid.");
  int found = NormOfRate(std::llround(double(e.FrameRate.num) * 1000.0 / double(e.FrameRate.den)));
  if (found < 0) found = NormOfInputs(e);
  if (found < 0) found = defaultNorm == "film" ? nmFilm : defaultNorm == "ntsc" ? nmNtsc : nmPal;
  if (e.Verbose > 0)
    e.Log(EngineLevelInfo,
          std::string("Assuming ") + (found == nmPal ? "PAL" : "NTSC") + " for target.");
  return TNorm(found);
}

const TTargetPreset& FindPreset(const std::string& type) {
  for (const TTargetPreset& p : kTargetPresets)
    if (p.type == type) return p;
  throw FFmpegException("Unknown target type");
}

// The aspect taken from the source (or given) becomes the nearest one the
// disc allows, compared as ratios so that 2.21 goes to 16:9 and 1.25 to 4:3.
void KeepDiscAspect(TCustomFFmpeg& e, bool wideAllowed) {
  constexpr double kNarrow = 4.0 / 3.0, kWide = 16.0 / 9.0;
  const double aspect = e.FrameAspectRatio;
  if (!(aspect > 0)) return;
  const bool wide =
      wideAllowed && std::abs(std::log(aspect / kWide)) < std::abs(std::log(aspect / kNarrow));
  const double allowed = wide ? kWide : kNarrow;
  if (std::abs(aspect / allowed - 1) < 1e-4) return;
  const char* text = wide ? "16:9" : "4:3";
  e.Log(EngineLevelInfo, std::string("Using ") + text + " aspect ratio for the disc");
  SetFrameAspectRatio(e, text);
}

}  // namespace

void SetTarget(TCustomFFmpeg& e, const std::string& value) {
  const std::string target = std::string(Trim(value));
  for (const TNormPrefix& p : kNormPrefixes)
    if (target.starts_with(p.prefix)) {
      ApplyTarget(e, target.substr(p.prefix.size()), p.norm, "ntsc");
      return;
    }
  ApplyTarget(e, target, "auto", "ntsc");
}

void ApplyTarget(TCustomFFmpeg& e, const std::string& type, const std::string& norm,
                 const std::string& defaultNorm) {
  const TNorm n = ResolveNorm(e, norm, defaultNorm);
  const TTargetPreset& preset = FindPreset(type);

  if (preset.videoCodec) SetCodecName(e, TCodecKind::Video, preset.videoCodec);
  if (preset.audioCodec) SetCodecName(e, TCodecKind::Audio, preset.audioCodec);
  SetOutputFormat(e, preset.format);
  SetFrameSize(e, preset.frameSize.For(n));
  SetFrameRate(e, kNormFrameRates[n]);
  for (std::size_t i = 0; i < kLibraryOptionCount; ++i)
    if (const char* v = preset.libraryOptions[i].For(n))
      if (!RouteToPrivateOptions(e, kLibraryOptionNames[i], v))
        SetCodecOption(e, kLibraryOptionNames[i], v);
  e.AudioSampleRate = preset.sampleRate;
  if (preset.channels == TChannelRule::Stereo || e.AudioChannels == 1) e.AudioChannels = 2;
  if (preset.muxPreload > 0) e.MuxPreload = preset.muxPreload;
  if (const char* pixelFormat = preset.pixelFormat.For(n)) SetFramePixFmt(e, pixelFormat);

  if (preset.aspect && e.FrameAspectRatio == 0) {
    e.Log(EngineLevelInfo, std::string("Assuming ") + preset.aspect + " for aspect ratio");
    SetFrameAspectRatio(e, preset.aspect);
  }
  if (preset.aspect) KeepDiscAspect(e, preset.wideAllowed);
}
