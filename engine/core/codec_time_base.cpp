/*
 * Works out a video stream's codec time base from its frame rate and its codec's ticks per frame;
 * the ticks come from a small table, and codecs not in it get one tick.
 */
#include "engine/core/codec_time_base.h"

#include "libbinding/ffapi.h"

namespace {

struct TFieldCodec {
  AVCodecID id;
  int ticksPerFrame;
};

// The decoders that set two ticks per frame (H.264 always, MPEG-2 from its
// sequence header; MPEG-1 keeps one).
constexpr TFieldCodec kFieldCodecs[] = {
    {AV_CODEC_ID_MPEG2VIDEO, 2},
    {AV_CODEC_ID_H264, 2},
};

}  // namespace

int TicksPerFrame(AVCodecID codecId) {
  for (const TFieldCodec& c : kFieldCodecs)
    if (c.id == codecId) return c.ticksPerFrame;
  return 1;
}

AVRational CodecTimeBase(AVRational frameRate, int ticksPerFrame) {
  // A zero or negative rate part, or a tick count that is not positive, gives {0, 1}.
  if (frameRate.num <= 0 || frameRate.den <= 0 || ticksPerFrame <= 0) return {0, 1};
  AVRational tb;
  // Example: 25/1 fps with 2 ticks gives 1/50, and 30000/1001 with 2 ticks gives 1001/60000; the
  // 64-bit product cannot overflow before the reduction.
  ff.av_reduce(&tb.num, &tb.den, frameRate.den, int64_t(frameRate.num) * ticksPerFrame, INT32_MAX);
  return tb;
}

AVRational StreamCodecTimeBase(AVFormatContext* context, AVStream* stream) {
  if (!stream || !stream->codecpar || stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
    return {0, 1};
  AVRational rate = ff.av_guess_frame_rate(context, stream, nullptr);
  return CodecTimeBase(rate, TicksPerFrame(stream->codecpar->codec_id));
}
