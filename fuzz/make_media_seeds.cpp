// Writes the seed files of fuzz_media_convert into a folder: a fraction of
// a second of small pictures and quiet mono sound in each container the
// fuzzer starts from, a few KB each. The committed seeds in
// fuzz/corpus/fuzz_media_convert were made by it:
//   make_media_seeds fuzz/corpus/fuzz_media_convert
// A seed whose encoder this build of the libraries lacks is skipped.
#include <cstdio>
#include <exception>
#include <string>

#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"

namespace {

// Short, tiny and mono, so the fuzzer's mutations land on headers and
// timestamps rather than in long runs of coded pictures.
TFixtureSpec Small(TFixtureSpec spec) {
  spec.width = 64;
  spec.height = 48;
  spec.videoBitRate = 60000;
  spec.sampleRate = spec.sampleRate == 44100 ? 22050 : spec.sampleRate;
  spec.channels = 1;
  spec.audioBitRate = spec.audioBitRate == 128000 ? 32000 : spec.audioBitRate;
  return spec;
}

const struct {
  const char* name;
  TFixtureSpec spec;
} kSeeds[] = {
    {"mp4_h264_aac.mp4",
     {.container = "mp4", .duration = 0.2, .videoCodec = "libx264", .audioCodec = "aac"}},
    {"mp4_mpeg4_aac.mp4", {.container = "mp4", .duration = 0.2, .audioCodec = "aac"}},
    {"mkv_h264_vorbis.mkv",
     {.container = "matroska",
      .duration = 0.2,
      .videoCodec = "libx264",
      .audioCodec = "libvorbis",
      .audioBitRate = 0}},
    {"avi_mpeg4_mp3.avi", {.container = "avi", .duration = 0.2, .audioCodec = "libmp3lame"}},
    {"avi_mjpeg_pcm.avi",
     {.container = "avi", .duration = 0.12, .videoCodec = "mjpeg", .audioCodec = "pcm_s16le"}},
    {"flv_flv1_mp3.flv",
     {.container = "flv", .duration = 0.2, .videoCodec = "flv", .audioCodec = "libmp3lame"}},
    {"ts_mpeg2_mp2.ts", {.container = "mpegts", .duration = 0.2, .videoCodec = "mpeg2video"}},
    {"ps_mpeg1_mp2.mpg", {.container = "mpeg", .duration = 0.2, .videoCodec = "mpeg1video"}},
    {"wav_pcm.wav",
     {.container = "wav", .duration = 0.1, .video = false, .audioCodec = "pcm_s16le"}},
    {"mp3_lame.mp3",
     {.container = "mp3", .duration = 0.2, .video = false, .audioCodec = "libmp3lame"}},
    {"ogg_theora_vorbis.ogg",
     {.container = "ogg",
      .duration = 0.2,
      .videoCodec = "libtheora",
      .audioCodec = "libvorbis",
      .audioBitRate = 0}},
    {"ogg_opus.ogg",
     {.container = "ogg",
      .duration = 0.2,
      .video = false,
      .audioCodec = "libopus",
      .sampleRate = 48000,
      .audioBitRate = 0}},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  try {
    EnsureLibrariesLoaded();
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "%s\n", ex.what());
    return 1;
  }
  int failures = 0;
  for (const auto& seed : kSeeds) {
    const TFixtureSpec spec = Small(seed.spec);
    if ((spec.video && !HasEncoder(spec.videoCodec)) ||
        (spec.audio && !HasEncoder(spec.audioCodec))) {
      std::fprintf(stderr, "skipped %s: no encoder\n", seed.name);
      continue;
    }
    try {
      MakeMediaFile(spec, std::string(argv[1]) + "/" + seed.name);
    } catch (const std::exception& ex) {
      std::fprintf(stderr, "%s: %s\n", seed.name, ex.what());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
