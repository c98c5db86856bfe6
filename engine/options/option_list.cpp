/*
 * Splits option-list text into name=value lines and sends each one through SetOption. SetOption
 * tries the vocabulary first, then the names kept for a private table, and treats anything else as
 * a codec option. The caller picks one of two passes, which separates the three new-stream options
 * from all the others.
 */
#include "engine/options/option_list.h"

#include <string_view>

#include "common/text.h"
#include "engine/core/codec_options.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/options/option_vocabulary.h"
#include "engine/output/private_options.h"

namespace {

// CR LF, a lone CR and a lone LF all become one LF.
std::string NormaliseLineBreaks(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      result += '\n';
      // CR LF counts as one break, so a Windows line ending does not leave an empty line between
      // entries.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

// The three names that add a stream to an output already created.
bool IsNewStreamOption(std::string_view name) {
  return name == "newvideo" || name == "newaudio" || name == "newsubtitle";
}

}  // namespace

void ApplyOptionList(TCustomFFmpeg& e, const std::string& text, bool newStreamPass) {
  const std::string lines = NormaliseLineBreaks(Trim(text));
  std::string_view rest = lines;
  while (!rest.empty()) {
    std::size_t lineEnd = rest.find('\n');
    std::string_view line = rest.substr(0, lineEnd);
    rest = lineEnd == std::string_view::npos ? std::string_view() : rest.substr(lineEnd + 1);
    std::size_t equals = line.find('=');
    // A line without '=' becomes a name with an empty value. The value keeps any further '=', so
    // "x=a=b" sets x to "a=b". Neither part is trimmed, and an empty line gives an empty name.
    std::string name(line.substr(0, equals));
    std::string value(equals == std::string_view::npos ? std::string_view()
                                                       : line.substr(equals + 1));
    if (IsNewStreamOption(name) == newStreamPass) SetOption(e, name, value);
  }
}

void SetOption(TCustomFFmpeg& e, const std::string& name, const std::string& value) {
  if (const TOptionEntry* entry = FindOptionEntry(name))
    RunOptionEntry(e, *entry, name, value);
  else if (!KeepPrivateOption(e, name, value))
    SetCodecOption(e, name, value);
}
