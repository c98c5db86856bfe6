/*
 * Converts decoded pictures whose size or pixel format no longer matches the stream's set-up back
 * to that set-up. FitPictureToSetup passes matching pictures through and logs the first mismatch
 * once per stream. It scales every other picture into ist.FitFrame, reusing the scaler cached in
 * ist.FitScaler.
 */
#include "engine/video/picture_fit.h"

#include <cstdio>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/core/run_tables.h"
#include "engine/options/scaler_flags.h"
#include "libbinding/ffapi.h"

namespace {

const char* FormatName(int format) {
  const char* name = ff.av_get_pix_fmt_name(AVPixelFormat(format));
  // An unknown format prints as "none" instead of handing a null pointer to the formatter.
  return name ? name : "none";
}

void LogFirstChange(TCustomFFmpeg& e, InputStream& ist, const AVFrame* picture) {
  if (ist.PictureChangeLogged) return;
  ist.PictureChangeLogged = true;
  char text[200];
  std::snprintf(text, sizeof text,
                "Input stream #%d.%d changed to %dx%d (%s); its pictures are converted to the "
                "%dx%d (%s) the output was set up for",
                ist.FileIndex, ist.Index, picture->width, picture->height,
                FormatName(picture->format), ist.SetupWidth, ist.SetupHeight,
                FormatName(ist.SetupFormat));
  e.Log(EngineLevelInfo, text);
}

}  // namespace

AVFrame* FitPictureToSetup(TCustomFFmpeg& e, InputStream& ist, AVFrame* picture) {
  // A stream with no recorded size or format has nothing to match against, so its pictures pass
  // unchanged.
  if (ist.SetupWidth <= 0 || ist.SetupHeight <= 0 || ist.SetupFormat < 0) return picture;
  if (picture->width == ist.SetupWidth && picture->height == ist.SetupHeight &&
      picture->format == ist.SetupFormat)
    return picture;
  LogFirstChange(e, ist, picture);
  ist.FitScaler.reset(ff.sws_getCachedContext(
      ist.FitScaler.release(), picture->width, picture->height, AVPixelFormat(picture->format),
      ist.SetupWidth, ist.SetupHeight, AVPixelFormat(ist.SetupFormat), int(ScalerOptionFlags(e)),
      nullptr, nullptr, nullptr));
  if (!ist.FitScaler) throw FFmpegException("Cannot get resampling context");
  if (!ist.FitFrame) ist.FitFrame.reset(ff.av_frame_alloc());
  AVFrame* out = ist.FitFrame.get();
  if (!out) throw FFmpegException("av_malloc failed");
  // The previous converted picture is released here, so a returned frame stays valid only until
  // the next mismatching picture.
  ff.av_frame_unref(out);
  out->format = ist.SetupFormat;
  out->width = ist.SetupWidth;
  out->height = ist.SetupHeight;
  if (ff.av_frame_get_buffer(out, 0) < 0 || ff.av_frame_copy_props(out, picture) < 0)
    throw FFmpegException("Cannot allocate temp picture, check pix fmt");
  ff.sws_scale(ist.FitScaler.get(), picture->data, picture->linesize, 0, picture->height, out->data,
               out->linesize);
  return out;
}
