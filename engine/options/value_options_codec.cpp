// Codec choices: names, tags, quantiser matrices, bit rate, quality scale,
// pixel and sample formats.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "engine/core/codec_options.h"
#include "common/text.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/options/value_options.h"
#include "engine/options/value_text.h"
#include "libbinding/assertion_error.h"
#include "libbinding/ffapi.h"

namespace {

// The description lines are at most 127 characters.
constexpr int kFormatLineSize = 128;

// A null line is skipped, and blanks around the text are trimmed before logging.
void LogFormatLine(TCustomFFmpeg& e, const char* line) {
  if (line) e.Log(EngineLevelInfo, std::string(Trim(line)));
}

// The header line, then one line per pixel format the library describes.
void LogPixelFormats(TCustomFFmpeg& e) {
  char line[kFormatLineSize] = {};
  LogFormatLine(e, ff.av_get_pix_fmt_string(line, sizeof line, AV_PIX_FMT_NONE));
  for (const AVPixFmtDescriptor* d = ff.av_pix_fmt_desc_next(nullptr); d;
       d = ff.av_pix_fmt_desc_next(d)) {
    // The buffer is cleared before each call so that an earlier line is not logged again if
    // nothing is written.
    line[0] = '\0';
    LogFormatLine(e, ff.av_get_pix_fmt_string(line, sizeof line, ff.av_pix_fmt_desc_get_id(d)));
  }
}

void LogSampleFormats(TCustomFFmpeg& e) {
  char line[kFormatLineSize] = {};
  LogFormatLine(e, ff.av_get_sample_fmt_string(line, sizeof line, AV_SAMPLE_FMT_NONE));
  // Sample formats are numbered from 0 up, and the first number without a name ends the list.
  for (int f = 0; ff.av_get_sample_fmt_name(AVSampleFormat(f)); ++f) {
    line[0] = '\0';
    LogFormatLine(e, ff.av_get_sample_fmt_string(line, sizeof line, AVSampleFormat(f)));
  }
}

// Pointers to members let one handler reach the name and stream-copy fields of whichever kind it
// is given.
struct TCodecKindFields {
  std::string TEngineOptions::*name;
  bool TEngineOptions::*streamCopy;
};

constexpr TCodecKindFields KindFields(TCodecKind kind) {
  switch (kind) {
    case TCodecKind::Video:
      return {&TEngineOptions::VideoCodecName, &TEngineOptions::VideoStreamCopy};
    case TCodecKind::Audio:
      return {&TEngineOptions::AudioCodecName, &TEngineOptions::AudioStreamCopy};
    case TCodecKind::Subtitle:
      break;
  }
  // Subtitle, and any value outside the enum, fall through to the subtitle fields.
  return {&TEngineOptions::SubtitleCodecName, &TEngineOptions::SubtitleStreamCopy};
}

struct TTagOption {
  std::string_view option;
  std::uint32_t TEngineOptions::*tag;
  const char* lengthMessage;
};

constexpr TTagOption kTagOptions[] = {
    {"vtag", &TEngineOptions::VideoCodecTag, "video tag parameter must be 4 chars"},
    {"atag", &TEngineOptions::AudioCodecTag, "audio tag parameter must be 4 chars"},
};

using TMatrix = std::array<std::uint16_t, 64>;

struct TMatrixOption {
  std::string_view option;
  std::optional<TMatrix> TEngineOptions::*matrix;
};

constexpr TMatrixOption kMatrixOptions[] = {
    {"intra_matrix", &TEngineOptions::IntraMatrix},
    {"inter_matrix", &TEngineOptions::InterMatrix},
};

template <typename TOption, std::size_t N>
const TOption& FindOption(const TOption (&options)[N], const std::string& name) {
  for (const TOption& o : options)
    if (o.option == name) return o;
  // Only a caller passing a name missing from the table gets here; user values never do.
  throw TAssertionError("not an option of this handler: " + name);
}

// The whole number at the start of a matrix field: blanks, a sign, digits;
// anything after them ends it. Coefficients are 16-bit and keep the low bits.
std::uint16_t MatrixCoefficient(const std::string& value, std::size_t pos) {
  // strtoll stops at the comma or any other non-digit. The cast keeps the low 16 bits, so 65537
  // becomes 1.
  return static_cast<std::uint16_t>(std::strtoll(value.c_str() + pos, nullptr, 10));
}

}  // namespace

void SetFramePixFmt(TCustomFFmpeg& e, const std::string& value) {
  if (value == "list") {
    // "list" only logs, and only when a log handler is set; the stored format is left as it was.
    if (e.OnLog) LogPixelFormats(e);
    return;
  }
  e.FramePixFmt = ff.av_get_pix_fmt(value.c_str());
}

void SetAudioSampleFmt(TCustomFFmpeg& e, const std::string& value) {
  if (value == "list") {
    if (e.OnLog) LogSampleFormats(e);
    return;
  }
  e.AudioSampleFmt = ff.av_get_sample_fmt(value.c_str());
}

void SetBitrate(TCustomFFmpeg& e, const std::string& name, const std::string& value) {
  if (value.empty()) return;
  // The low-rate warning is considered only when SetCodecOption accepted the value and a log
  // handler exists.
  if (!SetCodecOption(e, name, value) || !e.OnLog) return;
  // Names starting with 'a' ("ab") read the audio context, and all others read the video context.
  const int type = !name.empty() && name[0] == 'a' ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO;
  AVCodecContext* context = e.OptionContexts.CodecContexts[type].get();
  std::int64_t bitRate = 0;
  // The rate is read back in bits/s, so "b 800" (800 bits/s) warns, while "b 800000" does not.
  if (context && ff.av_opt_get_int(context, "b", 0, &bitRate) >= 0 && bitRate < 1000)
    e.Log(EngineLevelInfo,
          "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not "
          "kbits/s");
}

void SetQScale(TCustomFFmpeg& e, double value) {
  // Written as a range test so that a NaN is refused too.
  if (!(value > 0 && value <= 255)) throw FFmpegException("qscale must be > 0.0 and <= 255");
  e.VideoQScale = float(value);
}

void SetCodecName(TCustomFFmpeg& e, TCodecKind kind, const std::string& value) {
  if (value.empty()) return;
  const TCodecKindFields fields = KindFields(kind);
  (e.*fields.name).clear();
  if (value == "copy")
    e.*fields.streamCopy = true;
  else
    e.*fields.name = value;
}

void SetCodecTag(TCustomFFmpeg& e, const std::string& name, const std::string& value) {
  const TTagOption& option = FindOption(kTagOptions, name);
  if (value.empty()) return;
  if (value.size() != 4) throw TAssertionError(option.lengthMessage);
  std::uint32_t tag = 0;
  // The first character lands in the lowest byte: "DIVX" puts 'D' in bits 0-7 and 'X' in bits
  // 24-31.
  for (int i = 3; i >= 0; --i) tag = (tag << 8) | static_cast<unsigned char>(value[i]);
  e.*option.tag = tag;
}

void SetMatrix(TCustomFFmpeg& e, const std::string& name, const std::string& value) {
  const TMatrixOption& option = FindOption(kMatrixOptions, name);
  TMatrix matrix{};
  std::size_t field = 0;
  for (int i = 0; i < 64; ++i) {
    matrix[i] = MatrixCoefficient(value, field);
    if (i == 63) break;  // text after the last coefficient is not read
    std::size_t comma = value.find(',', field);
    if (comma == std::string::npos)
      throw FFmpegException::Format("Syntax error in matrix \"%s\" at coeff %d", value.c_str(), i);
    field = comma + 1;
  }
  // The matrix is stored only once all 64 coefficients are read, so a syntax error leaves the
  // previous matrix in place.
  e.*option.matrix = matrix;
}
