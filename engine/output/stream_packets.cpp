/*
 * Takes the packets an output stream's encoder produces, either directly or through its
 * TEncoderWorker, and writes them. Each packet gets the stream's index and is moved to the
 * stream's time base. Its DTS is kept increasing, it advances the stream's CurrentPts, and it then
 * goes to the packet writer with the stream's bitstream filters. SendToEncoder puts frames in and
 * WriteEncodedPackets takes packets out; a stream with a worker routes both through that worker.
 * Each stream reuses one packet, allocated on first use.
 */
#include "engine/output/stream_packets.h"

#include <cerrno>
#include <string>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/encoder_worker.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/output/packet_writer.h"
#include "engine/core/run_tables.h"
#include "engine/output/dts_guard.h"
#include "libbinding/ffapi.h"

AVPacket* StreamPacket(OutputStream& ost) {
  if (!ost.OutPacket) {
    ost.OutPacket.reset(ff.av_packet_alloc());
    if (!ost.OutPacket) throw FFmpegException("av_malloc failed");
  }
  return ost.OutPacket.get();
}

void WriteStreamPacket(TCustomFFmpeg& e, OutputStream& ost, AVPacket* pkt,
                       const AVCodecContext* encoder) {
  pkt->stream_index = ost.Index;
  KeepDtsIncreasing(e, ost, pkt, encoder);
  // The packet's end is pts (dts when pts is unknown) plus any positive duration: pts 1000 with
  // duration 40 gives 1040. CurrentPts only ever grows, so an earlier-ending packet leaves it
  // unchanged.
  std::int64_t end = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
  if (end != AV_NOPTS_VALUE) {
    if (pkt->duration > 0) end += pkt->duration;
    if (end > ost.CurrentPts) ost.CurrentPts = end;
  }
  TBitstreamFilterChain* chain = OutputBitstreamFilters(e, ost.FileIndex, ost.Index);
  // A stream without a filter chain is written through an empty one.
  TBitstreamFilterChain none;
  WritePacket(e, e.OutputFiles[ost.FileIndex], pkt, encoder, chain ? *chain : none);
}

namespace {

void WriteEncodedPacket(TCustomFFmpeg& e, OutputStream& ost, const AVCodecContext* enc,
                        AVPacket* pkt, std::int64_t& byteCounter) {
  byteCounter += pkt->size;
  // Every audio packet starts a decodable unit.
  if (enc->codec_type == AVMEDIA_TYPE_AUDIO) pkt->flags |= AV_PKT_FLAG_KEY;
  ff.av_packet_rescale_ts(pkt, enc->time_base, ost.Stream->time_base);
  WriteStreamPacket(e, ost, pkt, enc);
}

}  // namespace

std::int64_t WriteEncodedPackets(TCustomFFmpeg& e, OutputStream& ost, AVCodecContext* enc,
                                 std::int64_t& byteCounter, const char* failure) {
  if (ost.Worker) return WriteWorkerPackets(e, *ost.Worker, byteCounter, failure);
  AVPacket* pkt = StreamPacket(ost);
  std::int64_t written = 0;
  for (;;) {
    const int r = ff.avcodec_receive_packet(enc, pkt);
    // EAGAIN means the encoder wants more input and EOF that it is drained; both end the loop
    // normally with the bytes counted so far.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return written;
    if (r < 0) throw FFmpegException(failure);
    // Counted before writing, since the writer leaves the packet blank.
    written += pkt->size;
    WriteEncodedPacket(e, ost, enc, pkt, byteCounter);
  }
}

int SendToEncoder(OutputStream& ost, AVCodecContext* enc, const AVFrame* frame) {
  if (!ost.Worker) return ff.avcodec_send_frame(enc, frame);
  const int r = ost.Worker->Send(frame, &ost);
  // Finish follows the null end-of-input frame even when Send reported an error.
  if (!frame) ost.Worker->Finish();
  return r;
}

std::int64_t WriteWorkerPackets(TCustomFFmpeg& e, TEncoderWorker& worker, std::int64_t& byteCounter,
                                const char* failure) {
  std::int64_t written = 0;
  TEncodedPacket packet;
  while (worker.Take(packet)) {
    written += packet.Packet->size;
    WriteEncodedPacket(e, *packet.Writer, worker.Encoder(), packet.Packet.get(), byteCounter);
  }
  if (worker.Failure() < 0) {
    const std::string message = worker.FailureMessage();
    // The worker's own message is preferred; the caller's text is used only when the worker's
    // message is empty.
    throw FFmpegException(message.empty() ? failure : message);
  }
  return written;
}

double StreamCurrentTime(const OutputStream& ost) {
  // A CurrentPts of 3000 in a 1/1000 time base gives 3.0 seconds.
  return double(ost.CurrentPts) * av_q2d(ost.Stream->time_base);
}
