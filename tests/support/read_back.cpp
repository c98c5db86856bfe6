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
    s.frameRate = rate.den ? av_q2d(rate) : 0;
    s.interlaced = par->field_order != AV_FIELD_UNKNOWN && par->field_order != AV_FIELD_PROGRESSIVE;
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
    const std::int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (i < count) {
      ++r.streams[i].packets;
      if (ts != AV_NOPTS_VALUE) {
        first[i] = first[i] == AV_NOPTS_VALUE ? ts : std::min(first[i], ts);
        last[i] = last[i] == AV_NOPTS_VALUE ? ts + pkt->duration
                                            : std::max(last[i], ts + pkt->duration);
      }
    }
    ff.av_packet_unref(pkt.get());
  }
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
    case AVMEDIA_TYPE_VIDEO: return "video";
    case AVMEDIA_TYPE_AUDIO: return "audio";
    case AVMEDIA_TYPE_SUBTITLE: return "subtitle";
    case AVMEDIA_TYPE_DATA: return "data";
    default: return "other";
  }
}
