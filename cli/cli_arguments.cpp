/*
 * Turns the argument vector into either a TCliRequest or a usage error. ParseArguments looks at
 * the first token: help, version and the listings stand alone, while --show-profile and --info
 * take exactly one operand. Otherwise it scans every token for "--profile", which selects the
 * profile form, and only then for "-i", which selects the raw form. The profile form reads named
 * options and file operands into the request. The raw form gathers option tokens, binds those seen
 * before each -i to that input and gives the rest, minus the final output name, to the output;
 * OptionListText turns each such run into option-list text.
 */
#include "cli/cli_arguments.h"

#include <charconv>
#include <string_view>

namespace {

// Succeeds only when a decimal integer fills the whole text: "12" gives 12, while "12a", "+3", ""
// or a number outside int fail. from_chars accepts a leading "-", so callers check the range
// themselves.
bool ReadInt(std::string_view text, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// Empty pieces are kept and at least one piece always comes back: "a,,b" gives "a", "", "b", and
// "" gives a single empty piece. The last piece is taken with npos as its length, which means the
// rest of the text.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// A lone "-" is not an option name. A minus followed by a digit or "." is a value too, so "-5" and
// "-.5" can follow an option as its argument.
bool IsOptionName(std::string_view token) {
  if (token.size() < 2 || token[0] != '-') return false;
  const char c = token[1];
  return !(c >= '0' && c <= '9') && c != '.';
}

// "HH:MM:SS-HH:MM:SS" into the six fields; their digits are checked by the
// cut window itself, with its own message.
std::optional<TCutFields> ParseCut(std::string_view text) {
  // There must be exactly one "-" and exactly two ":" on each side of it. "00:01:00-00:02:30"
  // fills fields 0..2 with "00", "01", "00" and fields 3..5 with "00", "02", "30". Empty pieces
  // such as "::" still pass at this stage.
  const auto ends = Split(text, '-');
  if (ends.size() != 2) return std::nullopt;
  TCutFields fields;
  for (int e = 0; e < 2; ++e) {
    const auto parts = Split(ends[e], ':');
    if (parts.size() != 3) return std::nullopt;
    for (int k = 0; k < 3; ++k) fields[e * 3 + k] = std::string(parts[k]);
  }
  return fields;
}

std::optional<TUsageError> ParseFilters(std::string_view text, TCliRequest& r) {
  // FiltersGiven is set before any name is checked, so a refused list still counts as given. A
  // name turns on every mapping that carries it. An empty piece, as in "hflip,", is unknown and
  // refused.
  r.FiltersGiven = true;
  for (std::string_view name : Split(text, ',')) {
    bool known = false;
    for (const TVideoFilterMapping& m : VideoFilterMappings())
      if (m.Name == name) {
        r.Filters[m.Filter] = true;
        known = true;
      }
    if (!known)
      return TUsageError{"未知的滤镜: " + std::string(name) + " (可用: hflip, vflip, negate)"};
  }
  return std::nullopt;
}

std::optional<TUsageError> ParseLevel(std::string_view text, TCliRequest& r) {
  int level = 0;
  // The number must lie between llQuiet and llAll inclusive before it is cast to TLogLevel.
  if (!ReadInt(text, level) || level < llQuiet || level > llAll)
    return TUsageError{"-v 需要 0 到 4 之间的日志级别"};
  r.LogLevel = TLogLevel(level);
  return std::nullopt;
}

std::optional<TUsageError> ParseJobs(std::string_view text, TCliRequest& r) {
  // The value is read straight into r.Jobs, so 0 and 11 are both refused here.
  if (!ReadInt(text, r.Jobs) || r.Jobs < 1 || r.Jobs > 10)
    return TUsageError{"-j 需要 1 到 10 之间的文件个数"};
  return std::nullopt;
}

std::variant<TCliRequest, TUsageError> ParseProfileForm(const std::vector<std::string>& args) {
  TCliRequest r;
  r.Mode = cmProfile;
  bool profileGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // This lambda both checks that a next token exists and advances i past it, so the loop never
    // sees the value as an argument of its own. A value starting with "-", as in "--out -x", is
    // still taken. When there is no next token, i stays unchanged and missing() names the option.
    const auto value = [&]() -> const std::string* {
      return i + 1 < args.size() ? &args[++i] : nullptr;
    };
    const auto missing = [&] { return TUsageError{a + " 缺少参数"}; };
    std::optional<TUsageError> error;
    if (a == "--profile") {
      const std::string* v = value();
      if (!v) return missing();
      // A second --profile is refused even when it repeats the same number.
      if (profileGiven) return TUsageError{"--profile 只能给出一次"};
      if (!ReadInt(*v, r.Profile) || !FindProfile(r.Profile))
        return TUsageError{"没有这个转换类型: " + *v + " (1 到 " + std::to_string(ProfileCount()) +
                           ")"};
      profileGiven = true;
    } else if (a == "--set") {
      const std::string* v = value();
      if (!v) return missing();
      const std::size_t eq = v->find('=');
      // The list name is the text before the first "="; the item is everything after it and may
      // contain further "=".
      const auto list = eq == std::string::npos ? std::nullopt : ListFromName(v->substr(0, eq));
      if (!list)
        return TUsageError{
            "--set 需要 LIST=ITEM, LIST 为 video-encoder, video-bitrate, resolution, frame-rate, "
            "audio-encoder, audio-bitrate, sample-rate, channels, aspect, volume 之一: " +
            *v};
      r.Sets.emplace_back(*list, v->substr(eq + 1));
    } else if (a == "--filters") {
      const std::string* v = value();
      if (!v) return missing();
      error = ParseFilters(*v, r);
    } else if (a == "--cut") {
      const std::string* v = value();
      if (!v) return missing();
      r.Cut = ParseCut(*v);
      if (!r.Cut) return TUsageError{"--cut 需要 HH:MM:SS-HH:MM:SS: " + *v};
    } else if (a == "--out") {
      const std::string* v = value();
      if (!v) return missing();
      r.OutputDir = *v;
    } else if (a == "--overwrite") {
      r.Overwrite = true;
    } else if (a == "--accept-incomplete") {
      r.AcceptIncomplete = true;
    } else if (a == "--strip-tags") {
      r.StripTags = true;
    } else if (a == "-j") {
      const std::string* v = value();
      if (!v) return missing();
      error = ParseJobs(*v, r);
    } else if (a == "-v") {
      const std::string* v = value();
      if (!v) return missing();
      error = ParseLevel(*v, r);
    } else if (a == "--") {
      // Every token after "--" is a file, even one that starts with "-".
      r.Files.insert(r.Files.end(), args.begin() + i + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      return TUsageError{"未知的选项: " + a};
    } else {
      r.Files.push_back(a);
    }
    // Errors from the helper parsers are held in `error` and returned here, after the value has
    // been consumed.
    if (error) return *error;
  }
  if (!profileGiven) return TUsageError{"请用 --profile N 选择一个要转换的类型"};
  if (r.Files.empty()) return TUsageError{"没有要转换的文件"};
  return r;
}

std::variant<TCliRequest, TUsageError> ParseRawForm(const std::vector<std::string>& args) {
  TCliRequest r;
  r.Mode = cmRaw;
  // Tokens other than -i and the form's own flags accumulate here, keeping their order.
  std::vector<std::string> pending;  // option tokens since the last input
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    std::optional<TUsageError> error;
    if (a == "-i") {
      if (!hasValue) return TUsageError{"-i 缺少输入文件"};
      // The tokens gathered since the last input become this input's options. For "-ss 5 -i a.mp4"
      // the input "a.mp4" gets "ss=5\n".
      const auto text = OptionListText(pending);
      if (auto* e = std::get_if<TUsageError>(&text)) return *e;
      r.Inputs.push_back({args[++i], std::get<std::string>(text)});
      pending.clear();
    } else if (a == "--join") {
      r.Join = true;
    } else if (a == "--overwrite" || a == "-y") {
      r.Overwrite = true;
    } else if (a == "--accept-incomplete") {
      r.AcceptIncomplete = true;
    } else if (a == "--strip-tags") {
      r.StripTags = true;
    } else if (a == "-v" && hasValue) {
      error = ParseLevel(args[++i], r);
    } else if (a == "-vf") {
      // Only the name is renamed. The filter text that follows is pushed on the next pass as a
      // plain token.
      pending.push_back("-vfilters");  // the engine's name of the filter chain
    } else {
      pending.push_back(a);
    }
    if (error) return *error;
  }
  // The last pending token is the output file, so it must not look like an option name. For "-i
  // a.mp4 -b 500 out.avi" the output is "out.avi" and the output options are "b=500\n".
  if (pending.empty() || IsOptionName(pending.back())) return TUsageError{"缺少输出文件"};
  r.Output = pending.back();
  pending.pop_back();
  const auto text = OptionListText(pending);
  if (auto* e = std::get_if<TUsageError>(&text)) return *e;
  r.OutputOptions = std::get<std::string>(text);
  // --join needs at least two inputs.
  if (r.Join && r.Inputs.size() < 2) return TUsageError{"--join 需要两个以上的输入文件"};
  return r;
}

}  // namespace

std::variant<std::string, TUsageError> OptionListText(const std::vector<std::string>& tokens) {
  std::string text;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    if (!IsOptionName(token)) return TUsageError{"选项应以 \"-\" 开头: " + token};
    const std::string name = token.substr(1);
    if (name.find_first_of("=\r\n") != std::string::npos)
      return TUsageError{"选项名不能含有 \"=\" 或换行: " + token};
    text += name;
    if (i + 1 < tokens.size() && !IsOptionName(tokens[i + 1])) {
      const std::string& value = tokens[++i];
      if (value.find_first_of("\r\n") != std::string::npos)
        return TUsageError{"选项值不能含有换行: -" + name};
      text += "=" + value;
    }
    text += "\n";
  }
  return text;
}

std::variant<TCliRequest, TUsageError> ParseArguments(const std::vector<std::string>& args) {
  TCliRequest r;
  // An empty argument list is an error. Plain help, by contrast, returns the default request,
  // whose mode is cmHelp, and ignores any further arguments.
  if (args.empty()) return TUsageError{"缺少参数"};
  const std::string& first = args[0];
  if (first == "--help" || first == "-h") return r;
  if (first == "--version" || first == "-V") {
    r.Mode = cmVersion;
  } else if (first == "--list-profiles") {
    r.Mode = cmListProfiles;
  } else if (first == "--show-profile") {
    r.Mode = cmShowProfile;
    if (args.size() != 2 || !ReadInt(args[1], r.Profile) || !FindProfile(r.Profile))
      return TUsageError{"--show-profile 需要一个 1 到 " + std::to_string(ProfileCount()) +
                         " 之间的类型编号"};
    return r;
  } else if (first == "--info") {
    r.Mode = cmInfo;
    if (args.size() != 2) return TUsageError{"--info 需要一个文件"};
    r.Files.push_back(args[1]);
    return r;
  } else {
    // "--profile" is searched for first, so when both are present the profile form wins and then
    // refuses "-i" as an unknown option.
    for (const std::string& a : args)
      if (a == "--profile") return ParseProfileForm(args);
    for (const std::string& a : args)
      if (a == "-i") return ParseRawForm(args);
    return TUsageError{"请用 --profile N 转换文件, 或用 -i 给出输入文件"};
  }
  // Version and the profile list accept no other argument.
  if (args.size() != 1) return TUsageError{"多余的参数: " + args[1]};
  return r;
}
