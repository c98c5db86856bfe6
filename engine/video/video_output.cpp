// The video output step of one output stream: how often the picture is
// encoded, the crop, scale and pad chain, and the encoding itself.
#include "engine/video/video_output.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/encoder_worker.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/output/output_target.h"
#include "engine/video/picture_views.h"
#include "engine/core/run_tables.h"
#include "engine/core/stream_contexts.h"
#include "engine/core/run_tables.h"
#include "engine/input/source_gap.h"
#include "engine/output/stream_packets.h"
#include "engine/video/video_encoder.h"
#include "libbinding/ffapi.h"

namespace {

// How many times the picture is encoded: 0 drops it, more than 1
// duplicates it, so that SyncOpts follows the sync input's clock.
// `clockSeconds` receives the picture's time on the output clock.
int FramesForClock(TCustomFFmpeg& e, OutputStream& ost, const InputStream& ist,
                   const AVCodecContext* enc, double& clockSeconds) {
  const InputStream& sync = ost.SyncInput ? *ost.SyncInput : ist;
  const double tb = av_q2d(enc->time_base);
  clockSeconds = SyncClockSeconds(e, ost, sync, double(ost.SyncOpts) * tb);
  const double target = clockSeconds / tb;
  if (!(e.VideoSyncMethod > 0 || (e.VideoSyncMethod != 0 && tb > 0.001))) {
    ost.SyncOpts = std::llround(target);
    return 1;
  }
  const AVFormatContext* oc = e.OutputFiles[ost.FileIndex];
  const bool variableRate = e.VideoSyncMethod == 2 || (e.VideoSyncMethod < 0 && oc &&
                                                       (oc->oformat->flags & AVFMT_VARIABLE_FPS));
  const double vdelta = target - double(ost.SyncOpts);
  int n = 1;
  if (vdelta < -1.1) {
    n = 0;
  } else if (variableRate) {
    if (vdelta <= -0.6)
      n = 0;
    else if (vdelta > 0.6)
      ost.SyncOpts = std::llround(target);
  } else if (vdelta > 1.1) {
    n = int(std::min(std::llround(vdelta), (long long)INT_MAX));
  }
  if (n == 0) {
    ++e.FramesDropped;
    if (e.Verbose > 2) e.Log(EngineLevelInfo, "*** drop!");
  } else if (n > 1) {
    e.FramesDuplicated += n - 1;
    if (e.Verbose > 2) {
      char text[32];
      std::snprintf(text, sizeof(text), "*** %d dup!", n - 1);
      e.Log(EngineLevelInfo, text);
    }
  }
  return n;
}

const char* PixelFormatName(int format) {
  const char* name = ff.av_get_pix_fmt_name(AVPixelFormat(format));
  return name ? name : "none";
}

// A crop or pad view that cannot be made ends the picture, or the run.
bool ViewFailed(TCustomFFmpeg& e, const char* message) {
  if (e.ExitOnError) throw FFmpegException(message);
  e.Log(EngineLevelError, message);
  return false;
}

// ost.PictTmp as a writable picture of the encoder's format and size. The
// encoder may still hold the previous picture; it then gets a new buffer.
AVFrame* WritablePictTmp(OutputStream& ost, const AVCodecContext* enc) {
  AVFrame* tmp = ost.PictTmp.get();
  if (!tmp) {
    ost.PictTmp.reset(ff.av_frame_alloc());
    tmp = ost.PictTmp.get();
    if (!tmp) throw FFmpegException("Cannot allocate temp picture, check pix fmt");
  }
  // The filter graph may have set the encoder's size after the picture was
  // made. The chain writes every pixel, so a buffer still held elsewhere is
  // replaced, not copied.
  if (tmp->format != enc->pix_fmt || tmp->width != enc->width || tmp->height != enc->height ||
      !tmp->buf[0] || !ff.av_frame_is_writable(tmp)) {
    ff.av_frame_unref(tmp);
    tmp->format = enc->pix_fmt;
    tmp->width = enc->width;
    tmp->height = enc->height;
    if (ff.av_frame_get_buffer(tmp, 0) < 0)
      throw FFmpegException("Cannot allocate temp picture, check pix fmt");
  }
  return tmp;
}

void CopyPicture(const TPicture& dst, const TPicture& src, AVPixelFormat format, int width,
                 int height) {
  TPicture to = dst;
  ff.av_image_copy(to.data, to.linesize, const_cast<const std::uint8_t**>(src.data), src.linesize,
                   format, width, height);
}

// The scaler reports a full-range format by its plain twin (the range is a
// flag of its own), so the two count as one here.
int PlainFormat(int format) {
  constexpr std::pair<AVPixelFormat, AVPixelFormat> kTwins[] = {
      {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P}, {AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV422P},
      {AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUV444P}, {AV_PIX_FMT_YUVJ440P, AV_PIX_FMT_YUV440P},
      {AV_PIX_FMT_YUVJ411P, AV_PIX_FMT_YUV411P},
  };
  for (const auto& [full, plain] : kTwins)
    if (format == full) return plain;
  return format;
}

// The crop, scale and pad chain reads a fixed area of the picture, set up
// from the stream's parameters. A picture that does not cover it (the
// stream changed its size or format on the way) cannot be encoded: reading
// it would run past its planes.
void CheckPictureFits(const OutputStream& ost, const AVFrame* picture, const AVCodecContext* enc,
                      bool scale) {
  std::int64_t width = enc->width - ost.PadLeft - ost.PadRight;
  std::int64_t height = enc->height - ost.PadTop - ost.PadBottom;
  std::int64_t format = enc->pix_fmt;
  if (scale) {
    SwsContext* scaler = ost.ResampleContext.get();
    ff.av_opt_get_int(scaler, "srcw", 0, &width);
    ff.av_opt_get_int(scaler, "src_format", 0, &format);
    height = ost.ResampleHeight;
  }
  const int top = ost.VideoCrop ? ost.CropTop : 0, left = ost.VideoCrop ? ost.CropLeft : 0;
  if (picture->width >= left + width && picture->height >= top + height &&
      PlainFormat(picture->format) == PlainFormat(int(format)))
    return;
  throw FFmpegException::Format(
      "Video picture %dx%d (%s) does not fit the %dx%d (%s) the output stream #%d.%d was set "
      "up for",
      picture->width, picture->height, PixelFormatName(picture->format), int(left + width),
      int(top + height), PixelFormatName(int(format)), ost.FileIndex, ost.Index);
}

// The picture chain: crop view of the decoded picture, scaling into
// PictTmp (inside its pad border), the border fill. `final` and `owner` get
// the picture to encode and the frame whose buffers hold it.
bool FinalPicture(TCustomFFmpeg& e, OutputStream& ost, AVFrame* picture, const AVCodecContext* enc,
                  TPicture& final, const AVFrame*& owner) {
  const AVPixelFormat format = AVPixelFormat(picture->format);
  TPicture cropped = PictureOf(picture);
  if (ost.VideoCrop && !PictureView(cropped, cropped, format, ost.CropTop, ost.CropLeft))
    return ViewFailed(e, "error cropping picture");
  const bool scale = ost.VideoResample && !e.FiltersEnabled && ost.ResampleContext;
  CheckPictureFits(ost, picture, enc, scale);
  if (!scale && !ost.VideoPad) {
    final = cropped;
    owner = picture;
    return true;
  }
  AVFrame* tmp = WritablePictTmp(ost, enc);
  const TPicture whole = PictureOf(tmp);
  TPicture inner = whole;
  if (ost.VideoPad && !PictureView(inner, whole, enc->pix_fmt, ost.PadTop, ost.PadLeft))
    return ViewFailed(e, "error padding picture");
  if (scale)
    ff.sws_scale(ost.ResampleContext.get(), cropped.data, cropped.linesize, 0, ost.ResampleHeight,
                 inner.data, inner.linesize);
  else
    CopyPicture(inner, cropped, enc->pix_fmt, enc->width - ost.PadLeft - ost.PadRight,
                enc->height - ost.PadTop - ost.PadBottom);
  if (ost.VideoPad)
    FillPictureBorder(whole, enc->pix_fmt, enc->height, enc->width, ost.PadTop, ost.PadBottom,
                      ost.PadLeft, ost.PadRight, e.PadColor);
  final = whole;
  owner = tmp;
  return true;
}

// Fills ost's encoder frame for one picture. It references the buffers of
// `owner` when it has any (the encoder then keeps them as long as it needs
// them); a picture without buffers is copied by the encoder.
AVFrame* EncoderFrame(TCustomFFmpeg& e, OutputStream& ost, const AVCodecContext* enc,
                      const TPicture& final, const AVFrame* owner, const AVFrame* picture,
                      float inputQuality, std::int64_t pts) {
  if (!ost.VideoEncodeFrame) ost.VideoEncodeFrame.reset(ff.av_frame_alloc());
  AVFrame* frame = ost.VideoEncodeFrame.get();
  if (!frame) throw FFmpegException("Video encoding failed");
  ff.av_frame_unref(frame);
  if (owner->buf[0] && ff.av_frame_ref(frame, owner) < 0)
    throw FFmpegException("Video encoding failed");
  for (int i = 0; i < 4; ++i) {
    frame->data[i] = final.data[i];
    frame->linesize[i] = final.linesize[i];
  }
  frame->format = enc->pix_fmt;
  frame->width = enc->width;
  frame->height = enc->height;
  frame->interlaced_frame = picture->interlaced_frame;
  // The field order option only applies to encoders coding fields; the
  // others are told the input's order.
  frame->top_field_first = picture->top_field_first;
  if ((enc->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME)) &&
      e.TopFieldFirst != -1)
    frame->top_field_first = e.TopFieldFirst;
  frame->quality = e.SameQuality ? int(std::lrint(inputQuality)) : enc->global_quality;
  frame->pict_type = e.MeThreshold ? picture->pict_type : AV_PICTURE_TYPE_NONE;
  frame->key_frame = 0;
  frame->sample_aspect_ratio = enc->sample_aspect_ratio;
  frame->pts = pts;
  return frame;
}

// Join mode gives every input file a segment of output streams that share
// one encoder; only the last segment's end is the encoder's end.
bool OwnsEncoderEnd(const TCustomFFmpeg& e, const TRunTables& t, const OutputStream& ost) {
  if (!e.JoinMode || t.SegmentSize <= 0) return true;
  const int count = int(t.OutputStreams.size());
  for (int i = std::max(0, count - t.SegmentSize); i < count; ++i)
    if (t.OutputStreams[std::size_t(i)].get() == &ost) return true;
  return false;
}

// Whether the picture chain has work (scaling, or copying into a padded
// picture) worth doing on the encoder's thread. A preview shows the chain's
// picture, so it is made where the preview is drawn.
bool ChainOnWorker(const TCustomFFmpeg& e, const OutputStream& ost) {
  if (!ost.Worker || e.PreviewFlags != 0) return false;
  return ost.VideoPad || (ost.VideoResample && !e.FiltersEnabled && ost.ResampleContext);
}

// What can make the chain refuse a picture is checked here, before the
// clock counts it, as the single loop does; the chain then cannot fail on
// the encoder's thread but for a lack of memory.
bool ChainAccepts(TCustomFFmpeg& e, const OutputStream& ost, const AVFrame* picture,
                  const AVCodecContext* enc) {
  TPicture view;
  if (ost.VideoCrop &&
      !PictureView(view, TPicture{}, AVPixelFormat(picture->format), ost.CropTop, ost.CropLeft))
    return ViewFailed(e, "error cropping picture");
  const bool scale = ost.VideoResample && !e.FiltersEnabled && ost.ResampleContext;
  CheckPictureFits(ost, picture, enc, scale);
  if (ost.VideoPad && !PictureView(view, TPicture{}, enc->pix_fmt, ost.PadTop, ost.PadLeft))
    return ViewFailed(e, "error padding picture");
  return true;
}

// The picture chain and the encoding of `count` frames from `firstPts` on,
// on the stream's encoder thread; the picture goes by reference.
void QueueChain(TCustomFFmpeg& e, OutputStream& ost, AVCodecContext* enc, const AVFrame* picture,
                float inputQuality, int count) {
  auto held = std::make_shared<TFramePtr>(ff.av_frame_alloc());
  if (!*held || ff.av_frame_ref(held->get(), picture) < 0)
    throw FFmpegException("Video encoding failed");
  const std::size_t bytes = FrameBufferBytes(held->get());
  const std::int64_t firstPts = ost.SyncOpts;
  TEncoderWorker::TJob job = [&e, &ost, enc, held, inputQuality, count,
                              firstPts](TEncoderWorker& worker) {
    const AVFrame* source = held->get();
    TPicture final;
    const AVFrame* owner = nullptr;
    if (!FinalPicture(e, ost, const_cast<AVFrame*>(source), enc, final, owner)) return;
    for (int i = 0; i < count; ++i) {
      AVFrame* frame = EncoderFrame(e, ost, enc, final, owner, source, inputQuality, firstPts + i);
      const bool encoded = worker.EncodeOnThread(frame);
      ff.av_frame_unref(frame);
      if (!encoded) return;
    }
  };
  const int r = ost.Worker->SendJob(std::move(job), &ost, bytes);
  WriteVideoWorkerPackets(e, *ost.Worker);
  if (r < 0) throw FFmpegException("Video encoding failed");
}

// Whether the stream's frame times follow the clock as they come (no
// duplication): the sync is off, or the container takes variable rates.
bool TimesFollowClock(const TCustomFFmpeg& e, const OutputStream& ost, const AVCodecContext* enc) {
  const double tb = av_q2d(enc->time_base);
  if (!(e.VideoSyncMethod > 0 || (e.VideoSyncMethod != 0 && tb > 0.001))) return true;
  const AVFormatContext* oc = e.OutputFiles[ost.FileIndex];
  return e.VideoSyncMethod == 2 ||
         (e.VideoSyncMethod < 0 && oc && (oc->oformat->flags & AVFMT_VARIABLE_FPS));
}

// Containers that store no duration with a picture: a stream there ends
// at its last picture's time.
bool KeepsPictureDurations(const AVFormatContext* oc) {
  constexpr const char* kNoDurations[] = {"flv", "asf"};
  for (const char* name : kNoDurations)
    if (oc && std::strcmp(oc->oformat->name, name) == 0) return false;
  return true;
}

// Whether the container keeps sound that goes on after the last picture;
// the Flash muxer writes sound only beside pictures and loses the rest.
bool SoundWithoutPictures(const AVFormatContext* oc) {
  return !(oc && std::strcmp(oc->oformat->name, "swf") == 0);
}

// Keeps a reference to the newest picture for the end of the run, which
// may have to show it for the rest of its duration.
void KeepPicture(OutputStream& ost, const AVFrame* picture, float quality, double end) {
  if (!ost.HeldPicture) ost.HeldPicture.reset(ff.av_frame_alloc());
  AVFrame* held = ost.HeldPicture.get();
  if (!held) throw FFmpegException("av_malloc failed");
  ff.av_frame_unref(held);
  if (ff.av_frame_ref(held, picture) < 0) throw FFmpegException("av_malloc failed");
  ost.HeldQuality = quality;
  ost.HeldPictureEnd = end;
  ++ost.PicturesKept;
}

// Encodes `picture` n times from ost.SyncOpts on. Returns the size of the
// last packet the encoder gave, 0 when it gave none.
int EncodeCopies(TCustomFFmpeg& e, OutputStream& ost, AVCodecContext* enc, AVFrame* picture,
                 float inputQuality, int n) {
  if (ChainOnWorker(e, ost)) {
    if (!ChainAccepts(e, ost, picture, enc)) return 0;
    e.WaitWhilePaused();
    if (e.StopRequested) return 0;
    QueueChain(e, ost, enc, picture, inputQuality, n);
    ost.ChainQueued = true;
    ost.SyncOpts += n;
    ost.FrameNumber += n;
    return 0;
  }

  if (ost.ChainQueued && ost.Worker) {
    // A preview began: the chain comes back to this thread once the worker is done with it.
    ost.Worker->Finish();
    ost.ChainQueued = false;
  }
  TPicture final;
  const AVFrame* owner = nullptr;
  if (!FinalPicture(e, ost, picture, enc, final, owner)) return 0;

  int size = 0;
  for (int i = 0; i < n; ++i) {
    e.WaitWhilePaused();
    if (e.StopRequested) break;
    AVFrame* frame = EncoderFrame(e, ost, enc, final, owner, picture, inputQuality, ost.SyncOpts);
    const int written = EncodeVideo(e, ost, enc, frame, &final);
    ff.av_frame_unref(frame);
    if (written > 0) size = written;
    ++ost.SyncOpts;
    ++ost.FrameNumber;
  }
  return size;
}

}  // namespace

int DoVideoOut(TCustomFFmpeg& e, TRunTables& /*t*/, OutputStream& ost, InputStream& ist,
               AVFrame* picture, float inputQuality) {
  AVCodecContext* enc = EncoderContext(e, ost);
  double clockSeconds = 0;
  const int clockFrames = FramesForClock(e, ost, ist, enc, clockSeconds);
  const long long left = (long long)e.MaxFrames[AVMEDIA_TYPE_VIDEO] - ost.FrameNumber;
  if (left <= 0) return 0;
  // The picture lasts until the source's next one (NextPts has moved past
  // it); a dropped one still ends later than the one before.
  // Either time may still be unknown (no timestamp yet): no duration then.
  const bool known = ist.NextPts != AV_NOPTS_VALUE && ist.Pts != AV_NOPTS_VALUE;
  const double duration =
      known ? double(std::max<std::int64_t>(0, ist.NextPts - ist.Pts)) / 1000000 : 0;
  KeepPicture(ost, picture, inputQuality, clockSeconds + duration);
  const int n = int(std::min<long long>(clockFrames, left));
  if (n <= 0) return 0;
  return EncodeCopies(e, ost, enc, picture, inputQuality, n);
}

void HoldLastPicture(TCustomFFmpeg& e, TRunTables& t, OutputStream& ost) {
  if (!ost.EncodingNeeded || !ost.HeldPicture) return;
  TFramePtr held = std::move(ost.HeldPicture);
  AVCodecContext* enc = EncoderContext(e, ost);
  if (e.StopRequested || enc->codec_type != AVMEDIA_TYPE_VIDEO || !ff.avcodec_is_open(enc)) return;
  // A run that stopped at its size limit adds nothing more.
  if (e.LimitFileSize != 0 && OutputWritePosition(e.OutputFiles[0]) > e.LimitFileSize) return;
  double end = ost.HeldPictureEnd;
  // A still over sound from its own file (a disc menu) stays until the
  // sound ends, and so does the last picture where the container writes
  // sound only beside pictures; elsewhere players hold the last picture
  // while the sound plays on. Not when the run ends with its shortest stream.
  const int sourceFile = t.InputStreams[std::size_t(ost.SourceIndex)]->FileIndex;
  const bool toSound = ost.PicturesKept == 1 || !SoundWithoutPictures(e.OutputFiles[ost.FileIndex]);
  if (!e.Shortest && toSound)
    for (const auto& other : t.OutputStreams)
      if (other->FileIndex == ost.FileIndex &&
          t.InputStreams[std::size_t(other->SourceIndex)]->FileIndex == sourceFile &&
          OutputMediaType(e, *other) == AVMEDIA_TYPE_AUDIO)
        end = std::max(end, StreamCurrentTime(*other));
  end = std::min(end, double(e.RecordingTime) / 1000000);
  const double tb = av_q2d(enc->time_base);
  if (!(tb > 0) || !std::isfinite(end)) return;
  const long long endTicks = std::llround(end / tb);
  const long long left = (long long)e.MaxFrames[AVMEDIA_TYPE_VIDEO] - ost.FrameNumber;
  // The last packet written lasts one tick (WriteVideoPacket), so the
  // stream already reaches SyncOpts, unless the container keeps no
  // durations: there a closing copy marks the end.
  const bool closing = !KeepsPictureDurations(e.OutputFiles[ost.FileIndex]);
  const long long last = closing ? endTicks : endTicks - 1;
  const long long missing = std::min(last - ost.SyncOpts + 1, left);
  if (missing <= 0) return;
  int n = int(std::min<long long>(missing, INT_MAX));
  // Where times follow the clock, one copy at the end does.
  if (TimesFollowClock(e, ost, enc)) {
    ost.SyncOpts = last;
    n = 1;
  }
  e.FramesDuplicated += n;
  EncodeCopies(e, ost, enc, held.get(), ost.HeldQuality, n);
}

void FillBlackPictures(TCustomFFmpeg& e, TRunTables& t, OutputStream& ost, double until) {
  AVCodecContext* enc = EncoderContext(e, ost);
  if (!ost.EncodingNeeded || enc->codec_type != AVMEDIA_TYPE_VIDEO || !ff.avcodec_is_open(enc))
    return;
  TFramePtr black(ff.av_frame_alloc());
  if (!black) throw FFmpegException("av_malloc failed");
  black->format = enc->pix_fmt;
  black->width = enc->width;
  black->height = enc->height;
  if (ff.av_frame_get_buffer(black.get(), 0) < 0) throw FFmpegException("av_malloc failed");
  std::ptrdiff_t linesizes[4];
  for (int i = 0; i < 4; ++i) linesizes[i] = black->linesize[i];
  if (ff.av_image_fill_black(black->data, linesizes, enc->pix_fmt, enc->color_range, enc->width,
                             enc->height) < 0)
    throw FFmpegException("Video encoding failed");
  // The picture is already the encoder's: no crop, scale or border.
  ost.VideoCrop = false;
  ost.VideoPad = false;
  ost.VideoResample = false;
  ost.PadTop = ost.PadBottom = ost.PadLeft = ost.PadRight = 0;
  // One at the segment's start, then held until `until` like a last
  // picture (never stretched to the sound).
  const double tb = av_q2d(enc->time_base);
  if (!(tb > 0) || !(until > double(ost.SyncOpts) * tb) ||
      ost.FrameNumber >= e.MaxFrames[AVMEDIA_TYPE_VIDEO])
    return;
  EncodeCopies(e, ost, enc, black.get(), 0, 1);
  ost.HeldPicture = std::move(black);
  ost.HeldQuality = 0;
  ost.HeldPictureEnd = until;
  ost.PicturesKept = 2;
  HoldLastPicture(e, t, ost);
}

void DrainVideoEncoder(TCustomFFmpeg& e, TRunTables& t, OutputStream& ost) {
  if (!ost.EncodingNeeded || ost.EncoderDrained || !OwnsEncoderEnd(e, t, ost)) return;
  AVCodecContext* enc = EncoderContext(e, ost);
  if (enc->codec_type != AVMEDIA_TYPE_VIDEO || !ff.avcodec_is_open(enc)) return;
  ost.EncoderDrained = true;
  EncodeVideo(e, ost, enc, nullptr, nullptr);
}
