/*
 * Sends each packet through its stream's bitstream-filter chain and then to the container's
 * interleaving writer, counting written packets per stream. Filter failures are raised, logged or
 * dropped according to ExitOnError and OnLog. RunChain recurses once per filter, so each output of
 * a filter reaches the next filter before this one is asked for more. InitBitstreamFilters runs
 * before the header is written: each filter gets the previous filter's output parameters, and
 * filters that refuse them are removed from the chain.
 */
#include "engine/output/packet_writer.h"

#include <cerrno>
#include <string>

#include "engine/core/codec_lookup.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/output/output_streams.h"
#include "engine/output/output_target.h"
#include "libbinding/ffapi.h"

namespace {

std::string CodecName(const AVCodecContext* encoder) {
  // A null encoder marks a copied stream.
  if (!encoder) return "copy";
  if (encoder->codec) return encoder->codec->name;
  return ff.avcodec_get_name(encoder->codec_id);
}

// Raised with ExitOnError, logged when someone listens, else dropped.
void ReportFilterFailure(TCustomFFmpeg& e, const AVBSFContext* filter, int streamIndex,
                         const AVCodecContext* encoder, int code) {
  // With neither set, the message is never built.
  if (!e.ExitOnError && !e.OnLog) return;
  const std::string what = std::string(filter->filter->name) + " failed for stream " +
                           std::to_string(streamIndex) + ", codec " + CodecName(encoder);
  const std::string message = FormatOpenError(what, code);
  if (e.ExitOnError) throw FFmpegException(message);
  e.Log(EngineLevelError, message);
}

void Write(TCustomFFmpeg& e, AVFormatContext* oc, AVPacket* packet) {
  const int stream = packet->stream_index;  // the writer blanks the packet
  int r = ff.av_interleaved_write_frame(oc, packet);
  // Only a successful write is counted, and it is counted under the index read before the call.
  if (r >= 0) e.CountWrittenPacket(oc, stream);
  if (r < 0)
    throw FFmpegException(FormatOpenError("av_interleaved_write_frame()", r) +
                          OutputFileMention(oc));
}

TPacketPtr NewPacket() {
  TPacketPtr p(ff.av_packet_alloc());
  if (!p) throw FFmpegException(FormatOpenError("av_packet_alloc()", AVERROR(ENOMEM)));
  return p;
}

// Filters `packet` with chain[index] and passes every result on to the next
// filter, the last one to the writer. A filter may hold a packet back and
// give it out with a later one.
void RunChain(TCustomFFmpeg& e, AVFormatContext* oc, AVPacket* packet,
              const AVCodecContext* encoder, TBitstreamFilterChain& chain, std::size_t index) {
  // With an empty chain, index 0 already equals the size, so the packet goes straight to the
  // writer.
  if (index == chain.size()) {
    Write(e, oc, packet);
    return;
  }
  AVBSFContext* filter = chain[index].get();
  // Kept for the failure message.
  const int streamIndex = packet->stream_index;
  // The filter gets its own reference, so a refusal leaves the packet intact.
  TPacketPtr input = NewPacket();
  int r = ff.av_packet_ref(input.get(), packet);
  if (r >= 0) r = ff.av_bsf_send_packet(filter, input.get());
  if (r < 0) {
    ReportFilterFailure(e, filter, streamIndex, encoder, r);
    // A refused packet skips this filter and goes on to the next one unchanged.
    RunChain(e, oc, packet, encoder, chain, index + 1);
    return;
  }
  TPacketPtr output = NewPacket();
  bool produced = false;
  for (;;) {
    r = ff.av_bsf_receive_packet(filter, output.get());
    // EAGAIN ends this packet's turn without a report, because the filter is waiting for more
    // input.
    if (r == AVERROR(EAGAIN)) return;
    if (r < 0) {
      ReportFilterFailure(e, filter, streamIndex, encoder, r);
      // Nothing came out for this packet: it goes on as it was.
      if (!produced) RunChain(e, oc, packet, encoder, chain, index + 1);
      return;
    }
    // Once something has come out, a later error does not resend the input, which would duplicate
    // it.
    produced = true;
    RunChain(e, oc, output.get(), encoder, chain, index + 1);
    // Empties output for the next receive.
    ff.av_packet_unref(output.get());
  }
}

}  // namespace

void WritePacket(TCustomFFmpeg& e, AVFormatContext* oc, AVPacket* packet,
                 const AVCodecContext* encoder, TBitstreamFilterChain& chain) {
  RunChain(e, oc, packet, encoder, chain, 0);
  // The caller's packet is blanked here even when it only went through filters.
  ff.av_packet_unref(packet);
}

void InitBitstreamFilters(TCustomFFmpeg& e, TBitstreamFilterChain& chain, AVStream* st,
                          const AVCodecContext* encoder) {
  AVCodecParameters* parameters = st->codecpar;
  AVRational timeBase = st->time_base;
  // The iterator is advanced by hand because erasing a refused filter already moves it to the next
  // one.
  for (auto it = chain.begin(); it != chain.end();) {
    AVBSFContext* filter = it->get();
    int r = ff.avcodec_parameters_copy(filter->par_in, parameters);
    filter->time_base_in = timeBase;
    if (r >= 0) r = ff.av_bsf_init(filter);
    if (r < 0) {
      ReportFilterFailure(e, filter, st->index, encoder, r);
      it = chain.erase(it);
      continue;
    }
    // The next filter reads this one's output; with filters A and B, B gets A's par_out and
    // time_base_out.
    parameters = filter->par_out;
    timeBase = filter->time_base_out;
    ++it;
  }
  // The pointers differ only when at least one filter stayed in the chain; the last filter's
  // output then becomes the stream's parameters.
  if (parameters != st->codecpar) {
    int r = ff.avcodec_parameters_copy(st->codecpar, parameters);
    if (r < 0) throw FFmpegException(FormatOpenError("avcodec_parameters_copy()", r));
  }
}

TBitstreamFilterChain* OutputBitstreamFilters(TCustomFFmpeg& e, int file, int stream) {
  int owner = OwnerOutputFile(e, file);
  // The table is MaxFiles by MaxStreamsPerFile, so the owner is range-checked as well as the
  // stream.
  if (owner < 0 || owner >= MaxFiles || stream < 0 || stream >= MaxStreamsPerFile) return nullptr;
  return &e.BitstreamFilters[owner][stream];
}

std::int64_t WrittenOutputPackets(const TCustomFFmpeg& e, int file) {
  // An index outside the table reads as 0 packets.
  if (file < 0 || file >= MaxFiles) return 0;
  std::int64_t total = 0;
  for (std::int64_t count : e.WrittenStreamPackets[file]) total += count;
  return total;
}
