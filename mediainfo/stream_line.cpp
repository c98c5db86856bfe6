/*
 * Builds one report line per stream: index, optional hex id, language, reduced time base, the
 * library's codec description, aspect and rate items for video, then start time and duration
 * converted to microseconds. The stream's time base is corrected in place before it is used, so
 * everything after that reads a nonzero denominator.
 */
#include "mediainfo/stream_line.h"

#include <memory>

#include "common/printf.h"
#include "engine/core/codec_time_base.h"
#include "libbinding/av_handles.h"
#include "libbinding/ffapi.h"
#include "mediainfo/metadata.h"
#include "mediainfo/probe_text.h"

namespace {

// The library's one-line codec description, which it builds from a codec
// context; streams carry only parameters now, so a transient context is
// filled from them.
std::string CodecDescription(const AVStream* stream) {
  TCodecContextPtr codec(ff.avcodec_alloc_context3(nullptr));
  // A failed allocation or parameter copy yields an empty description rather than a partial one.
  if (!codec || ff.avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0) return {};
  char buf[256] = {};
  ff.avcodec_string(buf, sizeof buf, codec.get(), 0);
  return buf;
}

std::string AspectItems(const AVStream* stream) {
  const AVCodecParameters* par = stream->codecpar;
  AVRational sar = stream->sample_aspect_ratio;
  // Items appear only when the stream's aspect ratio is set and differs from the codec
  // parameters'. DAR is width*sar.num : height*sar.den, reduced: 720x576 with 16:15 gives
  // 11520:8640, which is 4:3.
  if (sar.num == 0 || av_cmp_q(sar, par->sample_aspect_ratio) == 0) return {};
  AVRational dar{0, 1};
  ff.av_reduce(&dar.num, &dar.den, int64_t(par->width) * sar.num, int64_t(par->height) * sar.den,
               1024 * 1024);
  return Printf(", PAR %d:%d DAR %d:%d", sar.num, sar.den, dar.num, dar.den);
}

// A rational with a zero part counts as unknown, which also keeps the reciprocals below from
// dividing by zero.
bool Known(AVRational q) { return q.num != 0 && q.den != 0; }

std::string RateItems(AVFormatContext* context, AVStream* stream) {
  std::string items;
  if (Known(stream->r_frame_rate)) items += FormatRate(av_q2d(stream->r_frame_rate), "tbr");
  if (Known(stream->time_base)) items += FormatRate(1 / av_q2d(stream->time_base), "tbn");
  AVRational codecTimeBase = StreamCodecTimeBase(context, stream);
  if (Known(codecTimeBase)) items += FormatRate(1 / av_q2d(codecTimeBase), "tbc");
  return items;
}

}  // namespace

void CorrectTimeBase(AVStream* stream) {
  if (stream->time_base.den == 0) stream->time_base.den = stream->time_base.num;
  if (stream->time_base.den == 0) stream->time_base.den = 1;
}

std::string StreamLine(AVFormatContext* context, int index) {
  AVStream* stream = context->streams[index];
  std::string line = Printf("Stream #%d", index);
  if (context->iformat && (context->iformat->flags & AVFMT_SHOW_IDS))
    line += Printf("[0x%x]", stream->id);
  if (const AVDictionaryEntry* lang = ff.av_dict_get(stream->metadata, "language", nullptr, 0))
    line += std::string("(") + lang->value + ")";

  CorrectTimeBase(stream);
  AVRational tb = stream->time_base;
  int64_t g = ff.av_gcd(tb.num, tb.den);
  if (g == 0) g = 1;
  // Printed reduced by the gcd, so 2/180000 shows as 1/90000.
  line += Printf(", %d/%d", int(tb.num / g), int(tb.den / g));

  line += ": " + CodecDescription(stream);
  line += AspectItems(stream);
  if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) line += RateItems(context, stream);

  // Both values are rescaled from the stream time base to microseconds: 126000 at 1/90000 gives
  // 1400000 µs, which prints as "1.400000".
  if (stream->start_time != AV_NOPTS_VALUE)
    line += ", StartTime: " +
            FormatSecondsUs(ff.av_rescale_q(stream->start_time, tb, AVRational{1, AV_TIME_BASE}));
  if (stream->duration != AV_NOPTS_VALUE)
    line += ", Duration: " +
            FormatDuration(ff.av_rescale_q(stream->duration, tb, AVRational{1, AV_TIME_BASE}));
  else
    line += ", Duration: N/A";
  return line;
}

std::string ProgramLine(const AVProgram* program) {
  std::string provider = MetadataValue(program->metadata, kProviderKeys);
  std::string name = MetadataValue(program->metadata, kProgramNameKeys);
  if (provider.empty()) provider = "N/A";
  if (name.empty()) name = "N/A";
  return Printf("Program %d ", program->id) + provider + "@" + name;
}
