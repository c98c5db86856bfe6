#include "engine/video/video_encoder.h"

#include <cstdio>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/output/packet_writer.h"
#include "engine/video/preview.h"
#include "engine/transcode/quality_stats.h"
#include "engine/core/run_tables.h"
#include "libbinding/ffapi.h"

namespace {

constexpr char kVideoEncodingFailed[] = "Video encoding failed";

AVPacket* StreamPacket(OutputStream& ost) {
  if (!ost.OutPacket) ost.OutPacket.reset(ff.av_packet_alloc());
  if (!ost.OutPacket) throw FFmpegException(kVideoEncodingFailed);
  return ost.OutPacket.get();
}

void WriteVideoPacket(TCustomFFmpeg& e, OutputStream& ost, AVCodecContext* enc, AVPacket* pkt) {
  RecordQualityStats(ost, pkt);
  if (ost.LogFile && enc->stats_out) std::fputs(enc->stats_out, ost.LogFile.get());
  pkt->stream_index = ost.Index;
  ff.av_packet_rescale_ts(pkt, enc->time_base, ost.Stream->time_base);
  e.VideoSize += pkt->size;
  TBitstreamFilterChain noFilters;
  TBitstreamFilterChain* chain = OutputBitstreamFilters(e, ost.FileIndex, ost.Index);
  WritePacket(e, e.OutputFiles[ost.FileIndex], pkt, enc, chain ? *chain : noFilters);
}

}  // namespace

int EncodeVideo(TCustomFFmpeg& e, OutputStream& ost, AVCodecContext* enc, const AVFrame* frame,
                const TPicture* preview) {
  AVPacket* pkt = StreamPacket(ost);
  int r = ff.avcodec_send_frame(enc, frame);
  // An encoder already at its end has nothing more to give.
  if (!frame && r == AVERROR_EOF) return 0;
  if (r < 0) throw FFmpegException(kVideoEncodingFailed);
  int size = 0;
  bool first = true;
  while ((r = ff.avcodec_receive_packet(enc, pkt)) >= 0) {
    if (first && preview && e.PreviewFlags != 0) {
      const std::int64_t pts = pkt->pts == AV_NOPTS_VALUE
                                   ? AV_NOPTS_VALUE
                                   : ff.av_rescale_q(pkt->pts, enc->time_base, AV_TIME_BASE_Q);
      PreviewPicture(e, *preview, enc->pix_fmt, enc->width, enc->height, pts);
    }
    first = false;
    size = pkt->size;
    WriteVideoPacket(e, ost, enc, pkt);
  }
  if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) throw FFmpegException(kVideoEncodingFailed);
  return size;
}
