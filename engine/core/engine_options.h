// The engine's option state: every value the option handlers write, with
// its default. TCustomFFmpeg holds it as its base, so handlers reach the
// fields by name on the engine, and ResetOptions restores all defaults by
// assigning a fresh value.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine_types.h"
#include "engine/core/library_handles.h"

extern "C" {
#include <libavutil/rational.h>
}

// A pending chain of bitstream filters (made, not yet initialised for a stream).
using TBitstreamFilterChain = std::vector<TBsfContextPtr>;

struct TEngineOptions {
  // ---- Video option state --------------------------------------------

  int FrameWidth = 0;  // 0: source size
  int FrameHeight = 0;
  bool FrameSizeGiven = false;  // the size is the user's, not the source's
  float FrameAspectRatio = 0;   // 0: source aspect
  int FramePixFmt = -1;
  int PadTop = 0, PadBottom = 0, PadLeft = 0, PadRight = 0;
  std::array<int, 3> PadColor{16, 128, 128};  // Y, U, V
  int CropTop = 0, CropBottom = 0, CropLeft = 0, CropRight = 0;
  std::array<int, 4> MaxFrames{2147483647, 2147483647, 2147483647, 2147483647};  // by media type
  AVRational FrameRate{0, 0};                                                    // 0/0: source rate
  float VideoQScale = 0;
  std::optional<std::array<std::uint16_t, 64>> IntraMatrix;
  std::optional<std::array<std::uint16_t, 64>> InterMatrix;
  std::string VideoRcOverride;
  bool VideoDisable = false;
  int VideoDiscard = 0;
  std::string VideoCodecName;  // empty: default encoder
  std::uint32_t VideoCodecTag = 0;
  bool SameQuality = false;
  bool Deinterlace = false;
  int TopFieldFirst = -1;
  int MeThreshold = 0;
  int IntraDcPrecision = 8;
  bool LoopInput = false;
  int LoopOutput = -1;
  bool QpHistogram = false;
  std::string VideoFilters;
  bool FiltersEnabled = false;
  bool IntraOnly = false;

  // ---- Audio and subtitle option state -------------------------------

  int AudioSampleRate = 44100;
  std::int64_t ChannelLayout = 0;
  float AudioQScale = -99999.0f;  // -99999: none
  bool AudioDisable = false;
  int AudioChannels = 2;
  int AudioSampleFmt = -1;
  std::string AudioCodecName;
  std::uint32_t AudioCodecTag = 0;
  std::string AudioLanguage;
  bool SubtitleDisable = false;
  std::string SubtitleCodecName;
  std::string SubtitleLanguage;

  // ---- Muxing, timing and general state ------------------------------

  float MuxPreload = 0.5f;                             // s
  float MuxMaxDelay = 0.7f;                            // s
  std::int64_t RecordingTime = 9223372036854775807LL;  // µs; unlimited
  std::int64_t StartTime = 0;                          // µs
  std::int64_t RecordingTimestamp = 0;                 // s
  std::int64_t InputTsOffset = 0;                      // µs
  bool HexDump = false;
  bool PacketDump = false;
  bool ComputePsnr = false;
  int PassNumber = 0;
  std::string PassLogFilePrefix;  // empty: "ffmpeg2pass"
  bool AudioStreamCopy = false;
  bool VideoStreamCopy = false;
  bool SubtitleStreamCopy = false;
  int VideoSyncMethod = -1;
  int AudioSyncMethod = 0;
  float AudioDriftThreshold = 0.1f;  // s
  bool CopyTimestamps = false;
  bool Shortest = false;
  int GlobalHeaderFlags = 0;
  std::string VstatsFileName;
  TFilePtr VstatsFile;
  int ProgramId = 0;
  int CopyInitialNonKeyFrames = 0;
  bool RateEmulation = false;
  int VideoChannel = 0;
  std::string VideoStandard;
  int AudioVolume = 256;
  bool ExitOnError = false;
  bool UsingVideoHooks = false;
  int Verbose = 1;
  int ThreadCount = 1;
  // The transcode as one loop on the run's thread, as before the pipeline:
  // decoding, encoding and muxing one after another. Off: every encoder
  // that can runs on a thread of its own, fed through a bounded queue.
  bool SingleLoop = false;
  std::int64_t VideoSize = 0;
  std::int64_t AudioSize = 0;
  std::int64_t ExtraSize = 0;
  int FramesDuplicated = 0;
  int FramesDropped = 0;
  bool InputSync = false;
  std::int64_t LimitFileSize = 0;  // 0: none
  bool ForceFps = false;
  int PgmyuvCompatibility = 0;
  float DtsDeltaThreshold = 10.0f;  // s
  unsigned SwsFlags = 4;            // bicubic
  std::int64_t TimerStart = 0;      // µs

  // Bitstream filters: pending chains for the next stream of each kind, and
  // the chains attached to created output streams [output file][stream].
  TBitstreamFilterChain VideoBitstreamFilters;
  TBitstreamFilterChain AudioBitstreamFilters;
  TBitstreamFilterChain SubtitleBitstreamFilters;
  std::array<std::array<TBitstreamFilterChain, MaxStreamsPerFile>, MaxFiles> BitstreamFilters;

  // Settings the disc presets make that today's libraries keep in one
  // encoder's or one muxer's own option table ("scan_offset" of the MPEG-2
  // encoder, "muxrate" of the MPEG muxers) rather than the generic ones.
  // The next output applies them where its encoder or muxer knows them.
  std::vector<std::pair<std::string, std::string>> VideoEncoderPrivateOptions;
  std::vector<std::pair<std::string, std::string>> MuxerPrivateOptions;
};
