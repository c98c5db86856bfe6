#include "engine/output/source_tags.h"

#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "libbinding/ffapi.h"

namespace {

// Tags of how a source was made. Matroska stores its statistics per stream
// and language ("BPS-eng", "_STATISTICS_TAGS-eng"); MP4 its brands and
// handler; ID3 the length (TLEN) and the encoder's delay and padding
// (iTunSMPB): all would be false of a new encoding.
constexpr std::string_view kOldEncodingKeys[] = {
    // the encoder
    "encoder",
    "encoder_settings",
    // MP4 brands and handlers
    "handler_name",
    "vendor_id",
    "major_brand",
    "minor_version",
    "compatible_brands",
    // Matroska statistics
    "duration",
    "bps",
    "number_of_frames",
    "number_of_bytes",
    // ID3
    "tlen",
    "itunsmpb",
};
constexpr std::string_view kOldEncodingPrefixes[] = {"_statistics_"};

// Muxers that write a file's tags into the comments of its streams.
constexpr std::string_view kStreamCommentMuxers[] = {"ogg", "opus", "oga", "spx"};

// Demuxers whose text comes from ID3 frames.
constexpr std::string_view kId3Demuxers[] = {"mp3", "aac"};

std::string LowerKey(std::string_view key) {
  std::string lower(key);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  // Matroska's per-language copies: "duration-eng".
  if (const std::size_t dash = lower.rfind('-'); dash != std::string::npos && dash > 0) {
    const std::size_t tail = lower.size() - dash - 1;
    if (tail >= 2 && tail <= 3) lower.erase(dash);
  }
  return lower;
}

// The code points of a UTF-8 text when all lie below 256 (the Latin-1
// reading of some bytes), else nothing.
bool Latin1Bytes(std::string_view utf8, std::string& bytes) {
  bytes.clear();
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      bytes += char(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size() &&
               (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
      bytes += char(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      return false;
    }
  }
  return true;
}

// Chinese text in GBK is pairs of high bytes (GB2312 uses A1-FE for both).
// A high byte followed by a plain letter is far more likely a Western
// accented letter ("Müller"), which GBK would also accept as one character.
bool HighBytesPaired(const std::string& bytes) {
  bool high = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) continue;
    high = true;
    if (c == 0x80 || c == 0xFF || i + 1 >= bytes.size()) return false;
    const auto trail = static_cast<unsigned char>(bytes[i + 1]);
    if (trail < 0x80 || trail == 0xFF) return false;
    ++i;
  }
  return high;
}

struct TIconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

bool GbkToUtf8(const std::string& bytes, std::string& utf8) {
  std::unique_ptr<void, TIconvCloser> cd(iconv_open("UTF-8", "GBK"));
  if (cd.get() == reinterpret_cast<void*>(-1)) {
    cd.release();
    return false;
  }
  std::string in = bytes;
  utf8.assign(bytes.size() * 2 + 4, '\0');
  char* inPtr = in.data();
  std::size_t inLeft = in.size();
  char* outPtr = utf8.data();
  std::size_t outLeft = utf8.size();
  if (iconv(static_cast<iconv_t>(cd.get()), &inPtr, &inLeft, &outPtr, &outLeft) == std::size_t(-1))
    return false;
  utf8.resize(utf8.size() - outLeft);
  return inLeft == 0;
}

bool HoldsChinese(std::string_view utf8) {
  for (std::size_t i = 0; i + 2 < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xF0) != 0xE0) continue;
    const std::uint32_t code = ((c & 0x0F) << 12) |
                               ((static_cast<unsigned char>(utf8[i + 1]) & 0x3F) << 6) |
                               (static_cast<unsigned char>(utf8[i + 2]) & 0x3F);
    if ((code >= 0x3400 && code <= 0x9FFF) || (code >= 0xF900 && code <= 0xFAFF)) return true;
  }
  return false;
}

}  // namespace

bool TagsMapped(const TCustomFFmpeg& e, int file) {
  for (int m = 0; m < e.MetaDataMapCount; ++m)
    if (e.MetaDataMaps[m].OutFile == file) return true;
  return false;
}

int TagSourceOf(const TCustomFFmpeg& e, int file) {
  int source = e.InputFileCount > 0 ? 0 : -1;
  for (int m = 0; m < e.MetaDataMapCount; ++m)
    if (e.MetaDataMaps[m].OutFile == file) source = e.MetaDataMaps[m].InFile;
  if (source == kNoSourceTags || source < 0 || source >= e.InputFileCount || !e.InputFiles[source])
    return -1;
  return source;
}

bool DescribesOldEncoding(std::string_view key) {
  const std::string lower = LowerKey(key);
  for (std::string_view k : kOldEncodingKeys)
    if (lower == k) return true;
  for (std::string_view p : kOldEncodingPrefixes)
    if (lower.compare(0, p.size(), p) == 0) return true;
  return false;
}

bool MayHoldLegacyText(const AVFormatContext* ic) {
  if (!ic || !ic->iformat || !ic->iformat->name) return false;
  for (std::string_view name : kId3Demuxers)
    if (name == ic->iformat->name) return true;
  return false;
}

std::string LegacyTextAsUtf8(std::string_view value) {
  std::string bytes, utf8;
  if (!Latin1Bytes(value, bytes) || !HighBytesPaired(bytes) || !GbkToUtf8(bytes, utf8) ||
      !HoldsChinese(utf8))
    return std::string(value);
  return utf8;
}

void CopySourceTags(const AVDictionary* from, AVDictionary** to, bool legacyText, bool replace) {
  const AVDictionaryEntry* tag = nullptr;
  while ((tag = ff.av_dict_get(from, "", tag, AV_DICT_IGNORE_SUFFIX))) {
    if (DescribesOldEncoding(tag->key)) continue;
    const std::string value = legacyText ? LegacyTextAsUtf8(tag->value) : std::string(tag->value);
    if (ff.av_dict_set(to, tag->key, value.c_str(), replace ? 0 : AV_DICT_DONT_OVERWRITE) < 0)
      throw FFmpegException("av_mallocz fail");
  }
}

void ShareFileTagsWithStreams(AVFormatContext* oc) {
  if (!oc || !oc->oformat || !oc->metadata) return;
  bool comments = false;
  for (std::string_view name : kStreamCommentMuxers)
    comments = comments || name == oc->oformat->name;
  if (!comments) return;
  for (unsigned s = 0; s < oc->nb_streams; ++s)
    if (ff.av_dict_copy(&oc->streams[s]->metadata, oc->metadata, 0) < 0)
      throw FFmpegException("av_mallocz fail");
}
