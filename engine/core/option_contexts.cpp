/*
 * Makes the seven option contexts all or nothing. If any of the five codec contexts, the format
 * context or the scaler is missing, everything is freed and an FFmpegException is thrown.
 */
#include "engine/core/option_contexts.h"

#include "engine/core/ffmpeg_exception.h"
#include "libbinding/ffapi.h"

void TOptionContexts::Allocate(unsigned swsFlags) {
  // Clearing first lets a repeated call replace the old contexts and reset OptionNames.
  Clear();
  for (int type = 0; type < MediaTypeCount; ++type) {
    CodecContexts[type].reset(ff.avcodec_alloc_context3(nullptr));
    // Each context is tagged with the media type that matches its array index.
    if (CodecContexts[type]) CodecContexts[type]->codec_type = AVMediaType(type);
  }
  FormatContext.reset(ff.avformat_alloc_context());
  ScalerContext.reset(ff.sws_getContext(16, 16, AV_PIX_FMT_YUV420P, 16, 16, AV_PIX_FMT_YUV420P,
                                        int(swsFlags), nullptr, nullptr, nullptr));
  bool complete = FormatContext && ScalerContext;
  for (const TCodecContextPtr& c : CodecContexts) complete = complete && c;
  if (!complete) {
    Clear();
    throw FFmpegException("Cannot allocate the option contexts");
  }
}

void TOptionContexts::Clear() {
  OptionNames.clear();
  for (TCodecContextPtr& c : CodecContexts) c.reset();
  FormatContext.reset();
  ScalerContext.reset();
}
