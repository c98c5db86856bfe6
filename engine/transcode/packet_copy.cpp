/*
 * Sends an input packet to an output stream by stream copy. The packet is referenced rather than
 * re-encoded, its times are rescaled from the input to the output time base, and the video and
 * audio byte counts and stream counters advance.
 */
#include "engine/transcode/packet_copy.h"

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/core/run_tables.h"
#include "engine/output/stream_packets.h"
#include "libbinding/ffapi.h"

namespace {

constexpr AVRational kMicroseconds{1, 1000000};

}  // namespace

void CopyPacket(TCustomFFmpeg& e, OutputStream& ost, const InputStream& ist, const AVPacket* pkt) {
  // FrameNumber stays 0 for a skipped packet, so each following packet is checked until a key
  // frame comes.
  if (ost.FrameNumber == 0 && !(pkt->flags & AV_PKT_FLAG_KEY) && !e.CopyInitialNonKeyFrames) return;
  const int type = ist.Stream->codecpar->codec_type;
  if (type == AVMEDIA_TYPE_AUDIO) {
    e.AudioSize += pkt->size;
  } else if (type == AVMEDIA_TYPE_VIDEO) {
    e.VideoSize += pkt->size;
    // SyncOpts counts copied video packets, the frame counter OutputStreamTime reads.
    ++ost.SyncOpts;
  }
  AVPacket* out = StreamPacket(ost);
  if (ff.av_packet_ref(out, pkt) < 0) throw FFmpegException("av_malloc failed");
  const AVRational from = ist.Stream->time_base, to = ost.Stream->time_base;
  out->pts = pkt->pts != AV_NOPTS_VALUE ? ff.av_rescale_q(pkt->pts, from, to) : AV_NOPTS_VALUE;
  // A missing dts comes from ist.Pts in µs: 2000000 in a 1/90000 base gives 180000.
  out->dts = pkt->dts == AV_NOPTS_VALUE ? ff.av_rescale_q(ist.Pts, kMicroseconds, to)
                                        : ff.av_rescale_q(pkt->dts, from, to);
  out->duration = ff.av_rescale_q(pkt->duration, from, to);
  WriteStreamPacket(e, ost, out, nullptr);
  ++ost.FrameNumber;
}
