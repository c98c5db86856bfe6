// The process-wide table of bound FFmpeg functions.
//
// Call library functions as ff.name(...). Each entry has the exact type of
// the library's declaration (decltype of the header's prototype, which does
// not reference the symbol), so calls are type-checked while the binary
// stays free of FFmpeg symbols.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "libbinding/ffapi_list.h"

#define QV_ALL_FUNCS(X)                                                               \
  QV_AVUTIL_FUNCS(X)                                                                  \
  QV_SWRESAMPLE_FUNCS(X) QV_SWSCALE_FUNCS(X) QV_AVCODEC_FUNCS(X) QV_AVFORMAT_FUNCS(X) \
      QV_AVFILTER_FUNCS(X)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
struct TFFApi {
#define QV_DECLARE_FN(name) decltype(&::name) name = nullptr;
  QV_ALL_FUNCS(QV_DECLARE_FN)
#undef QV_DECLARE_FN
};
#pragma GCC diagnostic pop

// Filled by TFFmpegLoader; read without a lock by every thread while the
// libraries stay loaded (they never change during a conversion).
extern TFFApi ff;
