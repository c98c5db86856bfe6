// Container formats forced for the next input and output ("f").
#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/options/value_options.h"
#include "libbinding/ffapi.h"

namespace {

// "pgmyuv" survives as "image2" in its compatibility mode.
std::string CompatibleFormatName(TCustomFFmpeg& e, const std::string& name) {
  if (name != "pgmyuv") return name;
  // The flag is set before the lookup, so it stays set even when the name then proves unknown.
  e.PgmyuvCompatibility = 1;
  e.Log(EngineLevelInfo, "pgmyuv format is deprecated, use image2");
  return "image2";
}

const AVInputFormat* FindInputFormat(const std::string& name) {
  return ff.av_find_input_format(name.c_str());
}

// Matched by short name only: no file name and no MIME type take part.
const AVOutputFormat* FindOutputFormat(const std::string& name) {
  return ff.av_guess_format(name.c_str(), nullptr, nullptr);
}

}  // namespace

void SetInputFormat(TCustomFFmpeg& e, const std::string& name) {
  if (name.empty()) return;
  std::string n = CompatibleFormatName(e, name);
  const AVInputFormat* format = FindInputFormat(n);
  if (!format) throw FFmpegException::Format("Unknown input format: %s", n.c_str());
  // An unknown name throws before the write, which leaves any earlier forced input format
  // untouched.
  e.ForcedInputFormat = format;
}

void SetOutputFormat(TCustomFFmpeg& e, const std::string& name) {
  if (name.empty()) return;
  std::string n = CompatibleFormatName(e, name);
  const AVOutputFormat* format = FindOutputFormat(n);
  if (!format) throw FFmpegException::Format("Unknown output format: %s", n.c_str());
  e.ForcedOutputFormat = format;
}

void SetFormat(TCustomFFmpeg& e, const std::string& name) {
  if (name.empty()) return;
  std::string n = CompatibleFormatName(e, name);
  const AVInputFormat* input = FindInputFormat(n);
  const AVOutputFormat* output = FindOutputFormat(n);
  // The name must be known on at least one side. The side that does not know it is set to null,
  // which clears any earlier forced format there.
  if (!input && !output)
    throw FFmpegException::Format("Unknown input or output format: %s", n.c_str());
  e.ForcedInputFormat = input;
  e.ForcedOutputFormat = output;
}
