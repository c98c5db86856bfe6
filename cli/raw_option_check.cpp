/*
 * Checks a raw option-list text before anything opens and returns the first refusal. Each line is
 * tried in turn as a private encoder or muxer option, checked against the last "vcodec" value.
 * Next it is tried as an entry of the engine's vocabulary, whose value must convert to the entry's
 * kind and then meet its rule in kRules. Last it is tried as a name the libraries' option tables
 * know, whose value must set on a scratch engine built per call for these lookups.
 */
#include "cli/raw_option_check.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
}

#include <cstdint>
#include <string_view>
#include <vector>

#include "converter/ffmpeg_task.h"
#include "engine/core/codec_options.h"
#include "engine/options/option_vocabulary.h"
#include "engine/output/private_options.h"
#include "engine/options/value_conversion.h"
#include "libbinding/ffapi.h"

namespace {

// What a value must be beyond the engine's conversion of its kind.
enum TValueRule {
  vrPositiveBitRate,   // taken by the libraries' "b" and above 0
  vrPositiveNumber,    // a whole number above 0
  vrPositiveDuration,  // a duration above 0
  vrDuration,          // a duration of 0 or more
  vrPixelFormat,       // a pixel format the libraries know ("list" lists them)
  vrFilterChain,       // filters the libraries know
};

struct TRuleRow {
  std::string_view Name;
  TValueRule Rule;
};

constexpr TRuleRow kRules[] = {
    {"b", vrPositiveBitRate},   {"ab", vrPositiveBitRate},   {"ar", vrPositiveNumber},
    {"ac", vrPositiveNumber},   {"t", vrPositiveDuration},   {"ss", vrDuration},
    {"pix_fmt", vrPixelFormat}, {"vfilters", vrFilterChain},
};

std::string Refusal(const std::string& name, const std::string& what) {
  return "-" + name + ": " + what;
}

std::string BadValue(const std::string& name, const std::string& value) {
  return Refusal(name, "无效的值 \"" + value + "\"");
}

// The engine's own conversion of the value to its entry's kind.
bool ConvertsToKind(TValueKind kind, const std::string& value) {
  try {
    switch (kind) {
      case TValueKind::Int:
        StrToInt(value);
        break;
      case TValueKind::Int64:
        StrToInt64(value);
        break;
      case TValueKind::Float:
        StrToFloat(value);
        break;
      default:
        break;
    }
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

bool ParsesAsDuration(const std::string& value, std::int64_t& us) {
  // av_parse_time with its duration flag set reads the value as a span in microseconds, so "1:30"
  // gives 90000000; a negative return means the text did not parse.
  return ff.av_parse_time(&us, value.c_str(), 1) >= 0;
}

// Each filter of a chain ("a=x,b;c") by its name; labels in brackets and
// instance names after "@" are not part of it.
bool FiltersKnown(const std::string& chain, std::string& unknown) {
  std::size_t start = 0;
  // The test is <= rather than <, so a chain that ends in a separator yields one more, empty item:
  // "hflip," reaches an empty name after "hflip" and is refused.
  while (start <= chain.size()) {
    std::size_t end = chain.find_first_of(",;", start);
    if (end == std::string::npos) end = chain.size();
    std::string item = chain.substr(start, end - start);
    std::string name;
    bool inLabel = false;
    // Bracketed labels and spaces are skipped, and the name ends at "=" or "@", so
    // "[in]scale=640:-1" yields "scale" and "hflip@h" yields "hflip".
    for (char c : item) {
      if (c == '[')
        inLabel = true;
      else if (c == ']')
        inLabel = false;
      else if (!inLabel && (c == '=' || c == '@'))
        break;
      else if (!inLabel && c != ' ')
        name += c;
    }
    if (name.empty() || !ff.avfilter_get_by_name(name.c_str())) {
      unknown = name.empty() ? item : name;
      return false;
    }
    start = end + 1;
  }
  return true;
}

std::optional<std::string> CheckRule(TFFmpeg& scratch, TValueRule rule, const std::string& name,
                                     const std::string& value) {
  std::int64_t number = 0;
  switch (rule) {
    case vrPositiveBitRate: {
      // The value goes through the libraries' own parsing of "b", so suffixes count: "128k" reads
      // back as 128000 bits per second, and a result of 0 or less is refused.
      if (!SetCodecOption(scratch, name, value)) return BadValue(name, value);
      const int type = name[0] == 'a' ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO;
      AVCodecContext* context = scratch.OptionContexts.CodecContexts[type].get();
      if (ff.av_opt_get_int(context, "b", 0, &number) < 0 || number <= 0)
        return Refusal(name, "比特率必须大于 0: " + value);
      return std::nullopt;
    }
    case vrPositiveNumber:
      if (StrToInt(value) <= 0) return Refusal(name, "必须大于 0: " + value);
      return std::nullopt;
    case vrPositiveDuration:
    case vrDuration:
      if (!ParsesAsDuration(value, number)) return Refusal(name, "无效的时间 \"" + value + "\"");
      // A leading minus parses to a negative span, which both rules refuse; "0" passes for "ss"
      // but is refused for "t".
      if (number < 0 || (rule == vrPositiveDuration && number == 0))
        return Refusal(name,
                       std::string(rule == vrDuration ? "不能小于 0: " : "必须大于 0: ") + value);
      return std::nullopt;
    case vrPixelFormat:
      // "list" is let through so the engine can list formats; av_get_pix_fmt returns
      // AV_PIX_FMT_NONE for a name the libraries do not have.
      if (value != "list" && ff.av_get_pix_fmt(value.c_str()) == AV_PIX_FMT_NONE)
        return Refusal(name, "未知的像素格式 \"" + value + "\"");
      return std::nullopt;
    case vrFilterChain: {
      std::string unknown;
      if (!value.empty() && !FiltersKnown(value, unknown))
        return Refusal(name, "未知的滤镜 \"" + unknown + "\"");
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// A name the libraries' option tables hold, under the same lookups as the
// engine's (every context, then the a/v/s prefix).
bool LibrariesKnow(TFFmpeg& scratch, const std::string& name) {
  TOptionContexts& oc = scratch.OptionContexts;
  void* contexts[] = {oc.CodecContexts[AVMEDIA_TYPE_VIDEO].get(), oc.FormatContext.get(),
                      oc.ScalerContext.get()};
  for (void* context : contexts)
    if (context && ff.av_opt_find(context, name.c_str(), nullptr, 0, 0)) return true;
  // A name longer than one letter that starts with a, v or s is retried without that letter, on
  // the codec context only, so "vqmin" is found as "qmin".
  if (name.size() > 1 && (name[0] == 'a' || name[0] == 'v' || name[0] == 's'))
    return ff.av_opt_find(oc.CodecContexts[AVMEDIA_TYPE_VIDEO].get(), name.c_str() + 1, nullptr, 0,
                          0) != nullptr;
  return false;
}

std::optional<std::string> CheckLine(TFFmpeg& scratch, const std::string& name,
                                     const std::string& value, const std::string& videoEncoder) {
  // Encoder and muxer options of their own tables ("crf", "preset" …),
  // checked on the encoder the lines name.
  if (IsPrivateOptionName(name)) {
    // The private table's own reason is not kept; the refusal is the plain bad-value text.
    if (PrivateOptionRefusal(name, value, videoEncoder)) return BadValue(name, value);
    return std::nullopt;
  }
  if (const TOptionEntry* entry = FindOptionEntry(name)) {
    if (!ConvertsToKind(entry->Kind, value)) return BadValue(name, value);
    for (const TRuleRow& row : kRules)
      if (row.Name == name) return CheckRule(scratch, row.Rule, name, value);
    return std::nullopt;
  }
  // A name outside the vocabulary must be known to the libraries, and its value must set on the
  // scratch contexts; that setting only tests the value.
  if (!LibrariesKnow(scratch, name)) return "未知的选项: -" + name;
  if (!SetCodecOption(scratch, name, value)) return BadValue(name, value);
  return std::nullopt;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> OptionLines(const std::string& optionListText) {
  std::vector<std::pair<std::string, std::string>> lines;
  std::size_t start = 0;
  // Lines split at the first "=", so "b=1M\n\nan" gives ("b", "1M") and ("an", ""), and "x=a=b"
  // gives ("x", "a=b").
  while (start < optionListText.size()) {
    std::size_t end = optionListText.find('\n', start);
    if (end == std::string::npos) end = optionListText.size();
    const std::string line = optionListText.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    const std::size_t equals = line.find('=');
    lines.emplace_back(line.substr(0, equals),
                       equals == std::string::npos ? std::string() : line.substr(equals + 1));
  }
  return lines;
}

std::optional<std::string> CheckRawOptions(const std::string& optionListText) {
  TFFmpeg scratch;
  scratch.Reinitialize();  // the libraries' option contexts
  const auto lines = OptionLines(optionListText);
  // The last "vcodec" line wins, and it is found before any check, so private options given ahead
  // of it are still checked on that encoder.
  std::string videoEncoder;
  for (const auto& [name, value] : lines)
    if (name == "vcodec") videoEncoder = value;
  for (const auto& [name, value] : lines)
    if (auto refusal = CheckLine(scratch, name, value, videoEncoder)) return refusal;
  return std::nullopt;
}
