/*
 * Copies container tags into the outputs and then writes their headers, in that order.
 * ApplyMetaDataMaps applies the explicit map_meta_data pairs first. It then gives each output its
 * tag source's tags (unless a map already covered it), chapters and cover art, and shares file
 * tags with the streams. WriteOutputHeaders writes each header with the muxing options, followed
 * by its cover art. In join mode every OutputFiles entry names one container, so HeaderCount
 * limits both loops to the first entry. When every output is RTP and a log handler is set, the
 * session description is logged.
 */
#include "engine/output/output_headers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "common/text.h"
#include "engine/core/codec_lookup.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/output/chapters.h"
#include "engine/output/cover_art.h"
#include "engine/output/output_target.h"
#include "engine/output/source_tags.h"
#include "libbinding/ffapi.h"

namespace {

constexpr int kSdpSize = 2048;

// Options the muxers take at header time: the initial demux-decode delay
// and, when asked for, the output loop count.
TDictionaryPtr MuxingOptions(const TCustomFFmpeg& e) {
  AVDictionary* options = nullptr;
  // Seconds become microseconds, so a preload of 0.5 gives 500000; a negative result is not passed
  // on, and a negative LoopOutput means no loop count was asked for.
  const auto preload = static_cast<std::int64_t>(e.MuxPreload * 1000000);
  if (preload >= 0) ff.av_dict_set_int(&options, "preload", preload, 0);
  if (e.LoopOutput >= 0) ff.av_dict_set_int(&options, "loop", e.LoopOutput, 0);
  return TDictionaryPtr(options);
}

int HeaderCount(const TCustomFFmpeg& e) {
  // Joined entries all name the same container, so it gets a single header; min also yields 0 when
  // there are no outputs.
  return e.JoinMode ? std::min(1, e.OutputFileCount) : e.OutputFileCount;
}

bool AllRtp(const TCustomFFmpeg& e) {
  for (int f = 0; f < e.OutputFileCount; ++f)
    if (std::strcmp(e.OutputFiles[f]->oformat->name, "rtp") != 0) return false;
  // With no outputs the loop proves nothing, so false is returned and no empty description is
  // logged.
  return e.OutputFileCount > 0;
}

void LogSdp(TCustomFFmpeg& e) {
  char sdp[kSdpSize] = {};
  // A failed creation logs nothing and does not stop the run.
  if (ff.av_sdp_create(e.OutputFiles.data(), e.OutputFileCount, sdp, sizeof(sdp)) < 0) return;
  e.Log(1, "SDP:\r\n" + std::string(Trim(sdp)));
}

}  // namespace

void ApplyMetaDataMaps(TCustomFFmpeg& e) {
  for (int m = 0; m < e.MetaDataMapCount; ++m) {
    const MetaDataMap& map = e.MetaDataMaps[m];
    if (map.OutFile < 0 || map.OutFile >= e.OutputFileCount)
      throw FFmpegException::Format("Invalid output file index %d map_meta_data(%d,%d)",
                                    map.OutFile, map.OutFile, map.InFile);
    // The output index is still checked above, but a map with this input marker copies no tags
    // here.
    if (map.InFile == kNoSourceTags) continue;
    if (map.InFile < 0 || map.InFile >= e.InputFileCount)
      throw FFmpegException::Format("Invalid input file index %d map_meta_data(%d,%d)", map.InFile,
                                    map.OutFile, map.InFile);
    // Key names are the libraries' generic ones on both sides: demuxers
    // convert on reading and muxers on writing.
    const AVFormatContext* ic = e.InputFiles[map.InFile].get();
    CopySourceTags(ic->metadata, &e.OutputFiles[map.OutFile]->metadata, MayHoldLegacyText(ic),
                   true);
  }
  // Without a map an output keeps the first input's tags; the ones given
  // for the output itself win.
  for (int f = 0; f < HeaderCount(e); ++f) {
    // Reset before AddCoverArt so each output starts with no cover copies of its own.
    e.CoverCopies[std::size_t(f)] = {};
    const int source = TagSourceOf(e, f);
    // A negative source means the output has no input to take tags from, so it also gets no
    // chapters or cover art.
    if (source < 0) continue;
    const AVFormatContext* ic = e.InputFiles[source].get();
    if (!TagsMapped(e, f))
      CopySourceTags(ic->metadata, &e.OutputFiles[f]->metadata, MayHoldLegacyText(ic), false);
    CopyChapters(e, f, source);
    AddCoverArt(e, f, source);
  }
  for (int f = 0; f < HeaderCount(e); ++f) ShareFileTagsWithStreams(e.OutputFiles[f]);
}

void WriteOutputHeaders(TCustomFFmpeg& e) {
  for (int f = 0; f < HeaderCount(e); ++f) {
    TDictionaryPtr options = MuxingOptions(e);
    // WriteOutputHeader takes the dictionary by address and may replace it, so ownership is handed
    // over for the call and taken back afterwards, which frees whatever remains.
    AVDictionary* raw = options.release();
    const int ret = WriteOutputHeader(e, f, &raw);
    options.reset(raw);
    if (ret < 0)
      throw FFmpegException("Could not write header for output file #" + std::to_string(f) +
                            " (incorrect codec parameters ?): " + LibraryErrorText(ret) +
                            OutputFileMention(e.OutputFiles[f]));
    // Cover art is written only after its header succeeded.
    WriteCoverArt(e, f);
  }
  // OnLog is checked first so the description is never built when nobody listens.
  if (e.OnLog && AllRtp(e)) LogSdp(e);
}
