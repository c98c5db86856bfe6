#include "engine/video/video_encoder.h"

#include <cstdio>
#include <string>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/encoder_worker.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/output/packet_writer.h"
#include "engine/video/preview.h"
#include "engine/video/quality_stats.h"
#include "engine/output/stream_packets.h"
#include "engine/core/run_tables.h"
#include "libbinding/ffapi.h"

namespace {

constexpr char kVideoEncodingFailed[] = "Video encoding failed";

void WriteVideoPacket(TCustomFFmpeg& e, OutputStream& ost, const AVCodecContext* enc, AVPacket* pkt,
                      const char* stats) {
  RecordQualityStats(ost, pkt);
  if (ost.LogFile && stats) std::fputs(stats, ost.LogFile.get());
  pkt->stream_index = ost.Index;
  // Each picture is one tick of the encoder's clock. Without a duration,
  // containers give the last picture none, and players skip a picture of
  // zero length (a one-picture file shows nothing).
  if (pkt->duration <= 0) pkt->duration = 1;
  ff.av_packet_rescale_ts(pkt, enc->time_base, ost.Stream->time_base);
  e.VideoSize += pkt->size;
  TBitstreamFilterChain noFilters;
  TBitstreamFilterChain* chain = OutputBitstreamFilters(e, ost.FileIndex, ost.Index);
  WritePacket(e, e.OutputFiles[ost.FileIndex], pkt, enc, chain ? *chain : noFilters);
}

[[noreturn]] void ThrowWorkerFailure(const TEncoderWorker& worker) {
  const std::string message = worker.FailureMessage();
  throw FFmpegException(message.empty() ? kVideoEncodingFailed : message);
}

// The pipelined form: the picture goes to the stream's encoder thread and
// whatever it has made so far is written. The preview shows the picture as
// it is sent, since its packet may come out later.
int EncodeVideoOnWorker(TCustomFFmpeg& e, OutputStream& ost, TEncoderWorker& worker,
                        AVCodecContext* enc, const AVFrame* frame, const TPicture* preview) {
  if (frame && preview && e.PreviewFlags != 0) {
    const std::int64_t pts = frame->pts == AV_NOPTS_VALUE
                                 ? AV_NOPTS_VALUE
                                 : ff.av_rescale_q(frame->pts, enc->time_base, AV_TIME_BASE_Q);
    PreviewPicture(e, *preview, enc->pix_fmt, enc->width, enc->height, pts);
  }
  const int r = SendToEncoder(ost, enc, frame);
  const int size = WriteVideoWorkerPackets(e, worker);
  if (r < 0) ThrowWorkerFailure(worker);
  return size;
}

}  // namespace

int WriteVideoWorkerPackets(TCustomFFmpeg& e, TEncoderWorker& worker) {
  int size = 0;
  TEncodedPacket packet;
  while (worker.Take(packet)) {
    size = packet.Packet->size;
    WriteVideoPacket(e, *packet.Writer, worker.Encoder(), packet.Packet.get(),
                     packet.Stats.empty() ? nullptr : packet.Stats.c_str());
  }
  if (worker.Failure() < 0) ThrowWorkerFailure(worker);
  return size;
}

int EncodeVideo(TCustomFFmpeg& e, OutputStream& ost, AVCodecContext* enc, const AVFrame* frame,
                const TPicture* preview) {
  if (ost.Worker) return EncodeVideoOnWorker(e, ost, *ost.Worker, enc, frame, preview);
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
    WriteVideoPacket(e, ost, enc, pkt, enc->stats_out);
  }
  if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) throw FFmpegException(kVideoEncodingFailed);
  return size;
}
