#include "engine/core/codec_lookup.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "libbinding/ffapi.h"

namespace {

struct TOpenErrorRow {
  std::initializer_list<int> codes;
  const char* message;  // "%s" is the file name, "%%" one "%"
};

// Probing that recognises no format and a demuxer that cannot read its
// header both end in AVERROR_INVALIDDATA today; the old generation's -22
// (EINVAL) shared that row. "Unknown format" is left to a format name
// that does not exist.
const TOpenErrorRow kOpenErrors[] = {
    {{kUnknownFormatError}, "%s: Unknown format"},
    {{AVERROR(EDOM)},
     "%s: Incorrect image filename syntax.\r\n"
     "Use '%%d' to specify the image number:\r\n"
     "  for img1.jpg, img2.jpg, ..., use 'img%%d.jpg';\r\n"
     "  for img001.jpg, img002.jpg, ..., use 'img%%03d.jpg'."},
    {{AVERROR_INVALIDDATA, AVERROR(EINVAL)}, "%s: Error while parsing header"},
    {{AVERROR(ENOMEM)}, "%s: memory allocation error occurred"},
    {{AVERROR(EIO)},
     "%s: I/O error occurred\r\nUsually that means that input file is truncated and/or corrupted."},
    {{AVERROR(ENOENT)}, "%s: no such file or directory"},
};
constexpr const char* kOtherOpenError = "%s: Error while opening file";
// Above every errno value; the libraries' own codes are far below -kLargestErrno.
constexpr int kLargestErrno = 4096;

// Expands "%s" and "%%" without handing the file name to printf: a name may
// itself contain "%".
std::string Expand(const char* message, const std::string& fileName) {
  std::string out;
  for (const char* p = message; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += fileName;
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace

const AVCodec* FindCodecByName(const std::string& name, bool encoder) {
  return encoder ? ff.avcodec_find_encoder_by_name(name.c_str())
                 : ff.avcodec_find_decoder_by_name(name.c_str());
}

bool FindCodecId(const std::string& name, AVMediaType mediaType, bool encoder, AVCodecID& codecId,
                 std::string& lastError, TCodecLookup lookup) {
  if (name.empty()) {
    codecId = AV_CODEC_ID_NONE;
    return true;
  }
  const std::string kind = encoder ? "encoder" : "decoder";
  const AVCodec* codec = lookup(name, encoder);
  if (!codec) {
    lastError = "Unknown " + kind + " '" + name + "'";
    return false;
  }
  if (codec->type != mediaType) {
    lastError = "Invalid " + kind + " type '" + name + "'";
    return false;
  }
  codecId = codec->id;
  return true;
}

std::string FormatOpenError(const std::string& fileName, int code) {
  for (const TOpenErrorRow& row : kOpenErrors)
    for (int c : row.codes)
      if (c == code) return Expand(row.message, fileName);
  return Expand(kOtherOpenError, fileName) + ": " + LibraryErrorText(code);
}

std::string LibraryErrorText(int code) {
  // System errors read the same from the system, with or without the libraries.
  if (code < 0 && code > -kLargestErrno) return std::strerror(-code);
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (!ff.av_strerror || (ff.av_strerror(code, text, sizeof text) < 0 && text[0] == 0))
    return "error " + std::to_string(code);
  return text;
}
