/*
 * Looks up the codec context of an input or output stream by its file and stream index. Instead of
 * returning null, it raises FFmpegException naming the stream, so callers use the result without
 * checking.
 */
#include "engine/setup/stream_contexts.h"

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/core/run_tables.h"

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
