// Frame pre-processing: deinterlacing, the owner's hooks and the hook
// modules, on each decoded picture right after decoding.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>

#include "engine/core/custom_ffmpeg.h"
#include "engine/video/custom_hook.h"
#include "engine/video/deinterlace.h"
#include "engine/video/picture_turn.h"
#include "engine/video/picture_views.h"
#include "engine/core/run_tables.h"
#include "engine/core/stream_contexts.h"
#include "engine/video/video_output.h"
#include "libbinding/ffapi.h"

namespace {

// Line alignment of the hook buffer's picture: the scaler and the hooks
// read it row by row, aligned rows keep that fast.
constexpr int kHookPictureAlign = 32;

// OnBeforeHook, or without one the time ranges, decide HookAction for the
// picture at `pts`.
void DecideHookAction(TCustomFFmpeg& e, std::int64_t pts) {
  if (e.OnBeforeHook) {
    try {
      e.OnBeforeHook(e, pts, e.HookAction);
    } catch (const std::exception& x) {
      e.Log(EngineLevelError, std::string("Error occurs OnBeforeHook: ") + x.what());
      e.HookAction = haStop;
    } catch (...) {
      e.Log(EngineLevelError, "Error occurs OnBeforeHook: ");
      e.HookAction = haStop;
    }
    if (e.HookAction == haStop) e.UsingVideoHooks = false;
    return;
  }
  const int count = std::min(e.HookRangeCount, int(e.HookTimeRanges.size()));
  if (count <= 0) return;
  // Ranges are sorted by their end, and pictures come in time order, so the
  // search goes on from the range that matched last.
  e.HookAction = haIgnore;
  for (int i = std::max(e.CurrentRange, 0); i < count; ++i) {
    const THookTimeRange& range = e.HookTimeRanges[std::size_t(i)];
    if (range.Start <= pts && pts <= range.End) {
      e.CurrentRange = i;
      e.HookAction = haContinue;
      return;
    }
    if (i == count - 1 && range.End < pts) {
      e.HookAction = haStop;
      e.UsingVideoHooks = false;
    }
  }
}

// Lays `working` over the engine's hook buffer, grown to a picture of the
// format and size when it is smaller (it never shrinks).
bool LayHookBuffer(TCustomFFmpeg& e, TPicture& working, AVPixelFormat format, int width,
                   int height) {
  const int size = ff.av_image_get_buffer_size(format, width, height, kHookPictureAlign);
  if (size <= 0) return false;
  if (!e.HookBuffer || size > e.HookBufferSize) {
    e.HookBuffer.reset(static_cast<std::uint8_t*>(ff.av_malloc(std::size_t(size))));
    e.HookBufferSize = e.HookBuffer ? size : 0;
    if (!e.HookBuffer) return false;
  }
  working = TPicture{};
  return ff.av_image_fill_arrays(working.data, working.linesize, e.HookBuffer.get(), format, width,
                                 height, kHookPictureAlign) >= 0;
}

void CopyPicture(const TPicture& dst, const TPicture& src, AVPixelFormat format, int width,
                 int height) {
  TPicture to = dst;
  ff.av_image_copy(to.data, to.linesize, const_cast<const std::uint8_t**>(src.data), src.linesize,
                   format, width, height);
}

}  // namespace

void PreProcessPicture(TCustomFFmpeg& e, InputStream& ist, AVFrame* picture) {
  ++e.HookFrameCounter;
  // Upright first: the hooks, the scaler and the filters all work on the
  // picture as it is meant to be seen.
  TurnPictureUpright(e, ist, picture);
  const std::int64_t pts = ist.Pts;
  if (!e.OnCustomHook && e.UsingVideoHooks) DecideHookAction(e, pts);
  const bool runModules = e.UsingVideoHooks && e.HookAction == haContinue;
  if (!e.Deinterlace && !e.OnCustomHook && !runModules) return;

  AVPixelFormat format = AVPixelFormat(picture->format);
  int width = picture->width, height = picture->height;
  if (format == AV_PIX_FMT_NONE || width <= 0 || height <= 0) {
    const AVCodecContext* dec = DecoderContext(e, ist);
    format = dec->pix_fmt;
    width = dec->width;
    height = dec->height;
  }
  TPicture working;
  if (!LayHookBuffer(e, working, format, width, height)) {
    e.Log(EngineLevelError, "hook buf malloc error.");
    return;
  }
  const TPicture source = PictureOf(picture);
  if (e.Deinterlace && !DeinterlacePicture(working, source, format, width, height)) {
    e.Log(EngineLevelError, "Deinterlacing failed.");
    // The hooks still get the picture as it is, in the hook buffer: the
    // decoder's own buffer may be a reference for the pictures to come and
    // must not be written.
    CopyPicture(working, source, format, width, height);
  } else if (!e.Deinterlace) {
    CopyPicture(working, source, format, width, height);
  }

  if (e.OnCustomHook)
    RunCustomHook(e, working, format, width, height, pts);
  else if (runModules)
    for (const THookEntry& entry : e.HookModules)
      if (entry.Process) entry.Process(entry.Context, &working, int(format), width, height, pts);

  // The picture now lives in the hook buffer until the next picture comes.
  // Its references to the decoder's buffers go, so that whoever keeps the
  // picture (encoder, filter graph) copies its planes instead of holding a
  // buffer they no longer point into.
  for (int i = 0; i < 4; ++i) {
    picture->data[i] = working.data[i];
    picture->linesize[i] = working.linesize[i];
  }
  for (AVBufferRef*& buffer : picture->buf) ff.av_buffer_unref(&buffer);
}
