/*
 * Decides whether a job's output needs HDR tone mapping and adds it to the output settings.
 * IsHdrSource reads the opened source, WritesEightBits reads the output settings, and
 * AddToneMapping edits those settings in place once both hold.
 */
#include "jobs/hdr_tone_map.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include "libbinding/ffapi.h"

namespace {

// Unknown formats give depth 0, so they never count as 8 bits.
int Depth(AVPixelFormat format) {
  const AVPixFmtDescriptor* d = ff.av_pix_fmt_desc_get(format);
  return d ? d->comp[0].depth : 0;
}

// The value of an option line "name=value", or empty.
std::string LineValue(const std::string& lines, std::string_view name) {
  const std::string key = std::string(name) + "=";
  std::size_t at = 0;
  std::string value;
  // A key counts only at the start of a line, and the last such line wins:
  // "crf=20\npix_fmt=yuv420p" with "pix_fmt" gives "yuv420p".
  while ((at = lines.find(key, at)) != std::string::npos) {
    if (at == 0 || lines[at - 1] == '\n') {
      const std::size_t end = lines.find('\n', at);
      value = lines.substr(at + key.size(), end == std::string::npos ? end : end - at - key.size());
    }
    at += key.size();
  }
  return value;
}

// An empty or "AUTO" name falls back to the default video codec of the container guessed from the
// format name or the path; null when none is found.
const AVCodec* OutputEncoder(const TOutputOptions& output, const std::string& outputPath) {
  const std::string& name = output.VideoCodec;
  if (!name.empty() && name != "AUTO") return ff.avcodec_find_encoder_by_name(name.c_str());
  const AVOutputFormat* format = ff.av_guess_format(
      output.FileFormat.empty() ? nullptr : output.FileFormat.c_str(), outputPath.c_str(), nullptr);
  return format ? ff.avcodec_find_encoder(format->video_codec) : nullptr;
}

}  // namespace

bool IsHdrSource(const AVFormatContext& source) {
  for (unsigned i = 0; i < source.nb_streams; ++i) {
    const AVStream* st = source.streams[i];
    if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
        (st->disposition & AV_DISPOSITION_ATTACHED_PIC))
      continue;
    // Only the first video stream that is not a cover picture decides.
    return st->codecpar->color_trc == AVCOL_TRC_SMPTE2084 ||
           st->codecpar->color_trc == AVCOL_TRC_ARIB_STD_B67;
  }
  return false;
}

bool WritesEightBits(const TOutputOptions& output, const std::string& outputPath) {
  if (output.VideoCodec == "copy" || output.DisableVideo) return false;
  const std::string pixelFormat = LineValue(output.ExtOptions, "pix_fmt");
  if (!pixelFormat.empty()) return Depth(ff.av_get_pix_fmt(pixelFormat.c_str())) == 8;
  const AVCodec* encoder = OutputEncoder(output, outputPath);
  // Without a known list of formats no tone mapping is added.
  if (!encoder || !encoder->pix_fmts) return false;
  for (const AVPixelFormat* f = encoder->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
    if (Depth(*f) > 8) return false;
  return true;
}

void AddToneMapping(TOutputOptions& output) {
  output.VideoFilters =
      std::string(kToneMapChain) + (output.VideoFilters.empty() ? "" : "," + output.VideoFilters);
  // Ends the last existing line with a newline so the colour lines start their own lines.
  if (!output.ExtOptions.empty() && output.ExtOptions.back() != '\n') output.ExtOptions += '\n';
  output.ExtOptions += "color_primaries=bt709\ncolor_trc=bt709\ncolorspace=bt709\n";
}
