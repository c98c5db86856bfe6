// Fuzzes the option-list text: a fresh engine per input, both passes of
// ApplyOptionList, every refusal the engine raises caught. Lines named
// "vhook" are left out: they load a shared library named by the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/text.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/options/option_list.h"
#include "engine/options/value_conversion.h"
#include "libbinding/assertion_error.h"
#include "libbinding/loader.h"

namespace {

// The libraries' log lines (the fuzzer turns on their debug output too) are
// dropped rather than flooding the fuzzer's output.
void DropLibraryLog(void*, int, const char*, va_list) {}

// Held for the process; never destroyed, so no exit-time release races the
// libraries' own teardown.
TCustomFFmpeg* gEngine = nullptr;

// The input with every "vhook" line removed, split the way ApplyOptionList
// splits it (trimmed ends, CR LF, CR and LF as line breaks).
std::string WithoutVhookLines(std::string_view text) {
  text = Trim(text);
  std::string result;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    if (line.substr(0, line.find('=')) != "vhook") {
      result.append(line);
      result += '\n';
    }
    if (end == std::string_view::npos) break;
    pos = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return result;
}

void ApplyPass(const std::string& text, bool newStreamPass) {
  try {
    ApplyOptionList(*gEngine, text, newStreamPass);
  } catch (const FFmpegException&) {
  } catch (const EConvertError&) {
  } catch (const TAssertionError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TFFmpegLoader& loader = TFFmpegLoader::Instance();
  loader.SetLogCallback(DropLibraryLog);
  if (!loader.LoadLibraries(RequiredLibraries)) {
    std::fprintf(stderr, "fuzz_option_list: %s\n", loader.LastError().c_str());
    std::abort();
  }
  gEngine = new TCustomFFmpeg;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gEngine->Reinitialize();
  std::string text = WithoutVhookLines(std::string_view(reinterpret_cast<const char*>(data), size));
  ApplyPass(text, false);
  ApplyPass(text, true);
  return 0;
}
