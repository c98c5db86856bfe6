/*
 * Decides whether a source's colour description (primaries, transfer, matrix) may pass on, by
 * looking for colour-changing filter names in the chain's text. When it may, the description is
 * copied from decoder to encoder, but only for encoder formats that are not RGB and have at least
 * three components.
 */
#include "engine/setup/colour_description.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

#include "libbinding/ffapi.h"

namespace {

constexpr std::string_view kColourFilters[] = {"zscale", "tonemap", "colorspace", "colormatrix",
                                               "libplacebo"};

}  // namespace

bool FiltersChangeColours(std::string_view filterChain) {
  for (std::string_view name : kColourFilters)
    if (filterChain.find(name) != std::string_view::npos) return true;
  return false;
}

void KeepColourDescription(const AVCodecContext& decoder, AVCodecContext& encoder, bool keep) {
  if (!keep) return;
  const AVPixFmtDescriptor* d = ff.av_pix_fmt_desc_get(encoder.pix_fmt);
  if (!d || (d->flags & AV_PIX_FMT_FLAG_RGB) || d->nb_components < 3) return;
  encoder.color_primaries = decoder.color_primaries;
  encoder.color_trc = decoder.color_trc;
  encoder.colorspace = decoder.colorspace;
}
