/*
 * Looks up the codec context the engine holds for a stream record by its file and stream index,
 * raising FFmpegException when there is none, and derives an output stream's media type from it.
 */
#include "engine/core/stream_contexts.h"

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/core/run_tables.h"
#include "libbinding/ffapi.h"

AVCodecContext* DecoderContext(TCustomFFmpeg& e, const InputStream& ist) {
  AVCodecContext* c = e.InputCodecContext(ist.FileIndex, ist.Index);
  if (!c)
    throw FFmpegException::Format("No codec context for input stream #%d.%d", ist.FileIndex,
                                  ist.Index);
  return c;
}

AVCodecContext* EncoderContext(TCustomFFmpeg& e, const OutputStream& ost) {
  AVCodecContext* c = e.OutputCodecContext(ost.FileIndex, ost.Index);
  if (!c)
    throw FFmpegException::Format("No codec context for output stream #%d.%d", ost.FileIndex,
                                  ost.Index);
  return c;
}

int OutputMediaType(TCustomFFmpeg& e, const OutputStream& ost) {
  const AVCodecContext* enc = EncoderContext(e, ost);
  // Unknown encoder type: the stream's codec parameters decide, or unknown when no stream exists.
  if (enc->codec_type != AVMEDIA_TYPE_UNKNOWN) return enc->codec_type;
  return ost.Stream ? ost.Stream->codecpar->codec_type : AVMEDIA_TYPE_UNKNOWN;
}
