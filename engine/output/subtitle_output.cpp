/*
 * Encodes one decoded subtitle into a 64 KiB buffer kept on the stream, then copies the bytes into
 * the stream's reusable packet for WriteStreamPacket. The buffer grows to that size on first use.
 * Timestamps move from the input stream's time base to the output's, with display times added for
 * DVB.
 */
#include "engine/output/subtitle_output.h"

#include <algorithm>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/core/run_tables.h"
#include "engine/core/stream_contexts.h"
#include "engine/output/stream_packets.h"
#include "libbinding/ffapi.h"

namespace {

constexpr int kSubtitleBufferSize = 65536;
constexpr char kNoPts[] = "Subtitle packets must have a pts";

}  // namespace

void DoSubtitleOut(TCustomFFmpeg& e, OutputStream& ost, const InputStream& ist,
                   AVSubtitle* subtitle, std::int64_t pts) {
  if (pts == AV_NOPTS_VALUE) {
    if (e.ExitOnError) throw FFmpegException(kNoPts);
    e.Log(EngineLevelError, kNoPts);
    return;
  }
  AVCodecContext* enc = EncoderContext(e, ost);
  if (ost.SubtitleBuffer.size() < size_t(kSubtitleBufferSize))
    ost.SubtitleBuffer.resize(kSubtitleBufferSize);
  const bool dvb = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
  // DVB encodes the same subtitle twice: the first packet is timed at the start display time, the
  // second at the end.
  const int count = dvb ? 2 : 1;
  for (int i = 0; i < count; ++i) {
    const int size =
        ff.avcodec_encode_subtitle(enc, ost.SubtitleBuffer.data(), kSubtitleBufferSize, subtitle);
    if (size < 0) throw FFmpegException("Subtitle encoding failed");
    AVPacket* pkt = StreamPacket(ost);
    if (ff.av_new_packet(pkt, size) < 0) throw FFmpegException("av_malloc failed");
    std::copy(ost.SubtitleBuffer.data(), ost.SubtitleBuffer.data() + size, pkt->data);
    pkt->pts = ff.av_rescale_q(pts, ist.Stream->time_base, ost.Stream->time_base);
    if (dvb) {
      // Display times are milliseconds: 90 ticks each of a 90 kHz clock.
      const std::int64_t ms = i == 0 ? subtitle->start_display_time : subtitle->end_display_time;
      // A start_display_time of 500 ms becomes 45000 ticks at 1/90000; in a 1/1000 stream this
      // adds 500.
      pkt->pts += ff.av_rescale_q(90 * ms, AVRational{1, 90000}, ost.Stream->time_base);
    }
    // Only non-DVB packets carry a duration, and only when the end is after the start: a display
    // from 0 to 2000 ms gives 2000 ms in the stream's time base.
    if (!dvb && subtitle->end_display_time > subtitle->start_display_time)
      pkt->duration = ff.av_rescale_q(subtitle->end_display_time - subtitle->start_display_time,
                                      AVRational{1, 1000}, ost.Stream->time_base);
    pkt->dts = pkt->pts;
    WriteStreamPacket(e, ost, pkt, enc);
  }
}
