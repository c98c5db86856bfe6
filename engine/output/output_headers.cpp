// Container metadata maps and the output headers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "common/text.h"
#include "engine/core/codec_lookup.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/output/output_target.h"
#include "engine/setup/stream_setup.h"
#include "libbinding/ffapi.h"

namespace {

constexpr int kSdpSize = 2048;


// Options the muxers take at header time: the initial demux-decode delay
// and, when asked for, the output loop count.
TDictionaryPtr MuxingOptions(const TCustomFFmpeg& e) {
  AVDictionary* options = nullptr;
  const auto preload = static_cast<std::int64_t>(e.MuxPreload * 1000000);
  if (preload >= 0) ff.av_dict_set_int(&options, "preload", preload, 0);
  if (e.LoopOutput >= 0) ff.av_dict_set_int(&options, "loop", e.LoopOutput, 0);
  return TDictionaryPtr(options);
}

int HeaderCount(const TCustomFFmpeg& e) {
  return e.JoinMode ? std::min(1, e.OutputFileCount) : e.OutputFileCount;
}

bool AllRtp(const TCustomFFmpeg& e) {
  for (int f = 0; f < e.OutputFileCount; ++f)
    if (std::strcmp(e.OutputFiles[f]->oformat->name, "rtp") != 0) return false;
  return e.OutputFileCount > 0;
}

void LogSdp(TCustomFFmpeg& e) {
  char sdp[kSdpSize] = {};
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
    if (map.InFile < 0 || map.InFile >= e.InputFileCount)
      throw FFmpegException::Format("Invalid input file index %d map_meta_data(%d,%d)", map.InFile,
                                    map.OutFile, map.InFile);
    // Key names are the libraries' generic ones on both sides: demuxers
    // convert on reading and muxers on writing.
    AVFormatContext* oc = e.OutputFiles[map.OutFile];
    if (ff.av_dict_copy(&oc->metadata, e.InputFiles[map.InFile]->metadata, 0) < 0)
      throw FFmpegException("av_mallocz fail");
  }
}

void WriteOutputHeaders(TCustomFFmpeg& e) {
  for (int f = 0; f < HeaderCount(e); ++f) {
    TDictionaryPtr options = MuxingOptions(e);
    AVDictionary* raw = options.release();
    const int ret = WriteOutputHeader(e, f, &raw);
    options.reset(raw);
    if (ret < 0)
      throw FFmpegException("Could not write header for output file #" + std::to_string(f) +
                            " (incorrect codec parameters ?): " + LibraryErrorText(ret) +
                            OutputFileMention(e.OutputFiles[f]));
  }
  if (e.OnLog && AllRtp(e)) LogSdp(e);
}
