/*
 * Names a stream's codec for the probe text by trying, in order, the decoder found for its codec
 * id, a fixed name for MPEG-2 TS, the codec's descriptor name, and last the raw codec tag.
 */
#include "mediainfo/codec_name.h"

#include <cstdio>

#include "common/text.h"
#include "libbinding/ffapi.h"

namespace {

// Splits the tag into four bytes, lowest first, and shows them as characters only when every one
// is printable ASCII (32 to 126).
std::string TagName(unsigned tag) {
  char buf[64];
  unsigned char c[4];
  bool printable = true;
  for (int i = 0; i < 4; ++i) {
    c[i] = static_cast<unsigned char>(tag >> (8 * i));
    printable = printable && c[i] >= 32 && c[i] <= 126;
  }
  if (printable)
    std::snprintf(buf, sizeof buf, "%c%c%c%c / 0x%04X", c[0], c[1], c[2], c[3], tag);
  else
    std::snprintf(buf, sizeof buf, "0x%04x", tag);
  return buf;
}

}  // namespace

std::string CodecName(const AVCodecParameters* par) {
  if (const AVCodec* decoder = ff.avcodec_find_decoder(par->codec_id)) {
    std::string name = decoder->name;
    if (decoder->long_name && !IsBlank(decoder->long_name))
      name += std::string("(") + decoder->long_name + ")";
    return name;
  }
  if (par->codec_id == AV_CODEC_ID_MPEG2TS) return "mpeg2ts";
  // The stream's own codec name of old is the codec's registered name now.
  const AVCodecDescriptor* desc =
      par->codec_id != AV_CODEC_ID_NONE ? ff.avcodec_descriptor_get(par->codec_id) : nullptr;
  if (desc && desc->name && !IsBlank(desc->name)) return desc->name;
  return TagName(par->codec_tag);
}
