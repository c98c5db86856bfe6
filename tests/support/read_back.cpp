/*
 * Reads a media file back through the libraries into plain values that tests can compare. ReadBack
 * opens and probes the file and takes each stream's properties from Describe. It then reads every
 * packet to count them and to find each stream's earliest time stamp and latest packet end.
 * PictureAt decodes the best video stream until it holds the requested picture. StreamTypeName
 * gives the type names that these records and the packet lists both use.
 */
#include "tests/support/read_back.h"

#include <algorithm>
#include <mutex>

#include "libbinding/file_names.h"
#include "libbinding/loader.h"
#include "libbinding/unicode_protocol.h"
#include "tests/support/av_handles.h"

using namespace qv_fixture;

namespace {

TStreamReadBack Describe(AVFormatContext* in, AVStream* st) {
  const AVCodecParameters* par = st->codecpar;
  TStreamReadBack s;
  s.type = StreamTypeName(par->codec_type);
  s.codec = ff.avcodec_get_name(par->codec_id);
  if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
    const char* name = ff.av_get_pix_fmt_name(AVPixelFormat(par->format));
    s.format = name ? name : "";
    s.width = par->width;
    s.height = par->height;
    AVRational rate = ff.av_guess_frame_rate(in, st, nullptr);
    // A zero denominator means no guess, and frameRate stays 0.
    s.frameRate = rate.den ? av_q2d(rate) : 0;
    s.colorPrimaries = par->color_primaries;
    s.colorTransfer = par->color_trc;
    // Any declared field order other than progressive counts as interlaced, whichever field comes
    // first.
    s.interlaced = par->field_order != AV_FIELD_UNKNOWN && par->field_order != AV_FIELD_PROGRESSIVE;
    const AVRational sar = ff.av_guess_sample_aspect_ratio(in, st, nullptr);
    // A missing or non-positive aspect reads as square, 1.0.
    s.sampleAspect = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
    // Only whether the side data or the tag exists is recorded, not the angle.
    s.displayMatrix = ff.av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr) != nullptr;
    s.rotateTag = ff.av_dict_get(st->metadata, "rotate", nullptr, 0) != nullptr;
  } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
    const char* name = ff.av_get_sample_fmt_name(AVSampleFormat(par->format));
    s.format = name ? name : "";
    s.sampleRate = par->sample_rate;
    s.channels = par->ch_layout.nb_channels;
  }
  return s;
}

}  // namespace

const TStreamReadBack* TReadBack::Find(const std::string& type) const {
  // Returns the first match in stream order. The pointer stays valid while this TReadBack and its
  // streams vector are unchanged.
  auto it = std::find_if(streams.begin(), streams.end(),
                         [&](const TStreamReadBack& s) { return s.type == type; });
  return it == streams.end() ? nullptr : &*it;
}

TReadBack ReadBack(const std::string& path) {
  AVFormatContext* raw = nullptr;
  CheckAv(OpenInputUrl(&raw, LibraryFileName(path), nullptr, nullptr), "Cannot open " + path);
  TInputPtr in(raw);
  {
    std::lock_guard lock(CodecLock());
    CheckAv(ff.avformat_find_stream_info(in.get(), nullptr), "Stream information of " + path);
  }
  TReadBack r;
  r.container = in->iformat->name;
  // The container's duration is in AV_TIME_BASE units; it stays 0 when the demuxer has none.
  if (in->duration != AV_NOPTS_VALUE) r.duration = double(in->duration) / AV_TIME_BASE;
  const unsigned count = in->nb_streams;
  for (unsigned i = 0; i < count; ++i) r.streams.push_back(Describe(in.get(), in->streams[i]));

  std::vector<std::int64_t> first(count, AV_NOPTS_VALUE), last(count, AV_NOPTS_VALUE);
  TPacketPtr pkt(CheckAlloc(ff.av_packet_alloc(), "Packet"));
  for (;;) {
    int ret = ff.av_read_frame(in.get(), pkt.get());
    if (ret == AVERROR_EOF) break;
    CheckAv(ret, "Reading " + path);
    const unsigned i = unsigned(pkt->stream_index);
    // pts is preferred, with dts used when pts is missing. Packets with neither are counted but
    // not timed.
    const std::int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (i < count) {
      ++r.streams[i].packets;
      if (ts != AV_NOPTS_VALUE) {
        // first keeps the lowest time seen and last the latest packet end, so pts that are out of
        // order in file order do not shrink the span.
        first[i] = first[i] == AV_NOPTS_VALUE ? ts : std::min(first[i], ts);
        last[i] =
            last[i] == AV_NOPTS_VALUE ? ts + pkt->duration : std::max(last[i], ts + pkt->duration);
      }
    }
    ff.av_packet_unref(pkt.get());
  }
  // Example: audio packets at 0, 1024 and 2048, each 1024 long, in time base 1/44100 give start 0
  // and duration 3072/44100 ≈ 0.0697 s. A stream with no timed packet keeps 0 for both.
  for (unsigned i = 0; i < count; ++i) {
    if (first[i] == AV_NOPTS_VALUE) continue;
    const double unit = av_q2d(in->streams[i]->time_base);
    r.streams[i].startTime = double(first[i]) * unit;
    r.streams[i].duration = double(last[i] - first[i]) * unit;
  }
  return r;
}

const char* StreamTypeName(int type) {
  switch (type) {
    case AVMEDIA_TYPE_VIDEO:
      return "video";
    case AVMEDIA_TYPE_AUDIO:
      return "audio";
    case AVMEDIA_TYPE_SUBTITLE:
      return "subtitle";
    case AVMEDIA_TYPE_DATA:
      return "data";
    default:
      return "other";
  }
}

TFramePtr PictureAt(const std::string& path, int index) {
  AVFormatContext* in = nullptr;
  // Opens the path as given and returns null rather than throwing when it cannot.
  if (ff.avformat_open_input(&in, path.c_str(), nullptr, nullptr) != 0) return nullptr;
  ff.avformat_find_stream_info(in, nullptr);
  const int stream = ff.av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream < 0) {
    CloseInputUrl(&in);
    return nullptr;
  }
  // dec, frame and pkt free themselves on return; only the input is closed by hand.
  TCodecContextPtr dec(ff.avcodec_alloc_context3(nullptr));
  ff.avcodec_parameters_to_context(dec.get(), in->streams[stream]->codecpar);
  ff.avcodec_open2(dec.get(), ff.avcodec_find_decoder(dec->codec_id), nullptr);
  TFramePtr frame(ff.av_frame_alloc());
  TPacketPtr pkt(ff.av_packet_alloc());
  // got is the number of the last picture received, −1 before any. Pictures before index are
  // released, and the one at index stays in frame, which also stops both loops.
  int got = -1;
  auto receive = [&] {
    while (got < index && ff.avcodec_receive_frame(dec.get(), frame.get()) >= 0)
      if (++got < index) ff.av_frame_unref(frame.get());
  };
  while (got < index && ff.av_read_frame(in, pkt.get()) >= 0) {
    if (pkt->stream_index == stream) ff.avcodec_send_packet(dec.get(), pkt.get());
    ff.av_packet_unref(pkt.get());
    receive();
  }
  // A null packet starts draining, which yields the pictures the decoder still holds after the
  // last packet.
  if (got < index && ff.avcodec_send_packet(dec.get(), nullptr) >= 0) receive();
  CloseInputUrl(&in);
  // Example: index 2 on a file with two pictures ends with got 1, so the result is null.
  return got == index ? std::move(frame) : nullptr;
}
