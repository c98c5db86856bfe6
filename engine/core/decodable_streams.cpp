/*
 * Checks, for each input stream of one media type, whether a decoder opens for it, so that streams
 * this build cannot decode are reported and left out. Slot turns a file and stream pair into a
 * running index over all input streams. DecoderRefusal uses that index to pick the forced decoder,
 * falling back to the library's decoder for the codec id, and then opens a throwaway context to
 * test it. KeepDecodableStreams runs that test over every matching stream and logs each refusal.
 */
#include "engine/core/decodable_streams.h"

#include <algorithm>
#include <mutex>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/media_type_name.h"
#include "libbinding/ffapi.h"
#include "libbinding/loader.h"

namespace {

// The stream's slot among all input streams, as forced decoders are kept.
int Slot(const TCustomFFmpeg& e, int file, int stream) {
  // Adds the stream counts of all earlier files: with files 0 and 1 holding 3 and 2 streams, file
  // 2's stream 1 gets slot 6. A missing file context adds nothing.
  int slot = stream;
  for (int f = 0; f < file; ++f)
    if (const AVFormatContext* ic = e.InputFiles[f].get()) slot += int(ic->nb_streams);
  return slot;
}

std::string ErrorText(int code) {
  char text[128] = {};
  // av_strerror returns a negative value when it has no text for the code, so the number itself is
  // given instead.
  if (ff.av_strerror(code, text, sizeof text) < 0) return "error " + std::to_string(code);
  return text;
}

}  // namespace

std::string DecoderRefusal(const TCustomFFmpeg& e, int file, int stream) {
  const AVFormatContext* ic = e.InputFiles[file].get();
  if (!ic || stream < 0 || stream >= int(ic->nb_streams)) return "no such stream";
  const AVCodecParameters* par = ic->streams[stream]->codecpar;
  const int slot = Slot(e, file, stream);
  // A slot at or beyond MaxStreamSlots has no forced decoder, so the library's decoder is looked
  // up instead.
  const AVCodec* codec = slot < MaxStreamSlots ? e.InputCodecs[slot] : nullptr;
  if (!codec) codec = ff.avcodec_find_decoder(par->codec_id);
  if (!codec) return "no decoder for it in this build";
  TCodecContextPtr context(ff.avcodec_alloc_context3(codec));
  if (!context) return ErrorText(AVERROR(ENOMEM));
  int r = ff.avcodec_parameters_to_context(context.get(), par);
  if (r >= 0) {
    std::lock_guard lock(CodecLock());
    r = ff.avcodec_open2(context.get(), codec, nullptr);
  }
  // An empty string means the decoder opened. The throwaway context is freed by TCodecContextPtr
  // on return.
  return r < 0 ? ErrorText(r) : std::string();
}

bool KeepDecodableStreams(TCustomFFmpeg& e, int mediaType) {
  bool any = false;
  // The loop stops at whichever is smaller, the file count or MaxFiles.
  for (int f = 0; f < e.InputFileCount && f < MaxFiles; ++f) {
    const AVFormatContext* ic = e.InputFiles[f].get();
    for (unsigned s = 0; ic && s < ic->nb_streams; ++s) {
      const AVCodecParameters* par = ic->streams[s]->codecpar;
      if (par->codec_type != mediaType) continue;
      const std::string refusal = DecoderRefusal(e, f, int(s));
      if (refusal.empty()) {
        any = true;
        continue;
      }
      e.Log(EngineLevelError, "Input #" + std::to_string(f) + ", stream #" + std::to_string(s) +
                                  " (" + MediaTypeName(mediaType) + ", " +
                                  ff.avcodec_get_name(par->codec_id) + ") cannot be decoded (" +
                                  refusal + "); it is left out");
    }
  }
  return any;
}
