/*
 * Carries an input's attached cover picture into a sound-only output, in one of two ways chosen by
 * the output muxer's name. For the Ogg family, AddCoverArt builds a FLAC picture block from the
 * picture bytes and tags, encodes it in base64 and sets it as a tag on each audio stream, and
 * nothing more happens later. For the other holders, AddCoverArt adds an attached-picture stream
 * before the header and records the output stream, input and source stream in e.CoverCopies.
 * WriteCoverArt, called after the header, reads that record and writes the input's stored picture
 * packet to the new stream, so the input must still be open then.
 */
#include "engine/output/cover_art.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/output/packet_writer.h"
#include "engine/output/source_tags.h"
#include "libbinding/av_handles.h"
#include "libbinding/ffapi.h"

namespace {

enum class THolding { Stream, Comment };

// Containers of sound that hold a cover picture, and how their muxers take it.
struct TCoverHolder {
  std::string_view Muxer;
  THolding Holding;
};
// The QuickTime muxer writes no cover atom (only its MP4 and iPod modes do).
constexpr TCoverHolder kCoverHolders[] = {
    {"mp3", THolding::Stream},  {"flac", THolding::Stream}, {"ipod", THolding::Stream},
    {"mp4", THolding::Stream},  {"ogg", THolding::Comment}, {"opus", THolding::Comment},
    {"oga", THolding::Comment}, {"spx", THolding::Comment},
};

struct TPictureCodec {
  AVCodecID Codec;
  std::string_view Mime;
};
// Only these two codecs are carried, each with the MIME type that the picture block names.
constexpr TPictureCodec kPictureCodecs[] = {
    {AV_CODEC_ID_MJPEG, "image/jpeg"},
    {AV_CODEC_ID_PNG, "image/png"},
};

// Picture types of a FLAC picture block, by the names the demuxers give
// them in the picture stream's "comment"; a picture without one is the front cover.
constexpr std::uint32_t kFrontCover = 3;
struct TPictureType {
  std::string_view Name;
  std::uint32_t Type;
};
// Names are compared whole against the picture stream's "comment" tag; an unlisted or missing name
// leaves the type at kFrontCover.
constexpr TPictureType kPictureTypes[] = {
    {"Other", 0},
    {"Cover (front)", 3},
    {"Cover (back)", 4},
    {"Leaflet page", 5},
    {"Media (e.g. label side of CD)", 6},
    {"Lead artist/lead performer/soloist", 7},
    {"Artist/performer", 8},
    {"Band/Orchestra", 10},
    {"Composer", 11},
};

// This is an exact match on the muxer's short name, so a muxer not in kCoverHolders, such as the
// QuickTime one, gets no cover.
const TCoverHolder* HolderOf(const AVFormatContext* oc) {
  for (const TCoverHolder& h : kCoverHolders)
    if (h.Muxer == oc->oformat->name) return &h;
  return nullptr;
}

const TPictureCodec* PictureCodecOf(AVCodecID id) {
  for (const TPictureCodec& p : kPictureCodecs)
    if (p.Codec == id) return &p;
  return nullptr;
}

bool HasStreamOf(const AVFormatContext* oc, AVMediaType type) {
  for (unsigned s = 0; s < oc->nb_streams; ++s)
    if (oc->streams[s]->codecpar->codec_type == type) return true;
  return false;
}

// The input's first attached picture that the containers take as it is.
int CoverStream(const AVFormatContext* ic) {
  // The picture must be flagged as attached, have stored data and use a codec from kPictureCodecs.
  // The lowest such stream index wins, and the result is -1 when there is none.
  for (unsigned s = 0; s < ic->nb_streams; ++s) {
    const AVStream* st = ic->streams[s];
    if ((st->disposition & AV_DISPOSITION_ATTACHED_PIC) && st->attached_pic.size > 0 &&
        PictureCodecOf(st->codecpar->codec_id))
      return int(s);
  }
  return -1;
}

std::string Tag(const AVDictionary* metadata, const char* key) {
  const AVDictionaryEntry* entry = ff.av_dict_get(metadata, key, nullptr, 0);
  return entry ? entry->value : "";
}

void PutBigEndian(std::string& out, std::uint32_t value) {
  // The most significant byte comes first: 0x01020304 appends the bytes 01 02 03 04.
  for (int shift = 24; shift >= 0; shift -= 8) out += char((value >> shift) & 0xFF);
}

std::string Base64(const std::string& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k)
      group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
    for (std::size_t k = 0; k < 4; ++k)
      out += k <= n ? kDigits[(group >> (18 - 6 * k)) & 0x3F] : '=';
  }
  return out;
}

// The picture as a FLAC picture block, the form Ogg streams carry in their
// comments.
std::string PictureBlock(const AVStream* st, std::string_view mime, const std::string& title) {
  // The fields follow in this order: picture type, MIME length and text, title length and text,
  // width, height, two fixed fields, then picture length and bytes. Each number is written as four
  // big-endian bytes.
  std::uint32_t type = kFrontCover;
  const std::string typeName = Tag(st->metadata, "comment");
  for (const TPictureType& t : kPictureTypes)
    if (t.Name == typeName) type = t.Type;
  std::string block;
  PutBigEndian(block, type);
  PutBigEndian(block, std::uint32_t(mime.size()));
  block += mime;
  PutBigEndian(block, std::uint32_t(title.size()));
  block += title;
  PutBigEndian(block, std::uint32_t(st->codecpar->width));
  PutBigEndian(block, std::uint32_t(st->codecpar->height));
  PutBigEndian(block, 24);
  PutBigEndian(block, 0);
  PutBigEndian(block, std::uint32_t(st->attached_pic.size));
  block.append(reinterpret_cast<const char*>(st->attached_pic.data),
               std::size_t(st->attached_pic.size));
  return block;
}

void SetTag(AVDictionary** metadata, const char* key, const std::string& value) {
  if (value.empty()) return;
  if (ff.av_dict_set(metadata, key, value.c_str(), 0) < 0) throw FFmpegException("av_mallocz fail");
}

}  // namespace

void AddCoverArt(TCustomFFmpeg& e, int file, int input) {
  // The entry is reset before any early return, so no record left from an earlier call for this
  // entry survives.
  e.CoverCopies[std::size_t(file)] = {};
  AVFormatContext* oc = e.OutputFiles[file];
  const AVFormatContext* ic = e.InputFiles[input].get();
  if (!oc || !ic || !oc->oformat) return;
  const TCoverHolder* holder = HolderOf(oc);
  // A picture stream of the output's own (a video) leaves no room for one.
  if (!holder || HasStreamOf(oc, AVMEDIA_TYPE_VIDEO) || !HasStreamOf(oc, AVMEDIA_TYPE_AUDIO))
    return;
  const int source = CoverStream(ic);
  if (source < 0) return;
  const AVStream* picture = ic->streams[source];
  const bool legacyText = MayHoldLegacyText(ic);
  // Tag text from an input that may hold legacy text is turned into UTF-8 before it reaches the
  // output.
  auto text = [&](const char* key) {
    const std::string value = Tag(picture->metadata, key);
    return legacyText ? LegacyTextAsUtf8(value) : value;
  };

  // No stream is added here and CoverCopies keeps the value reset above.
  if (holder->Holding == THolding::Comment) {
    const std::string block = Base64(
        PictureBlock(picture, PictureCodecOf(picture->codecpar->codec_id)->Mime, text("title")));
    for (unsigned s = 0; s < oc->nb_streams; ++s)
      if (oc->streams[s]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
        SetTag(&oc->streams[s]->metadata, "METADATA_BLOCK_PICTURE", block);
    e.Log(EngineLevelInfo, "Cover picture #" + std::to_string(input) + "." +
                               std::to_string(source) + " -> #" + std::to_string(file) +
                               " (picture comment)");
    return;
  }
  AVStream* st = ff.avformat_new_stream(oc, nullptr);
  if (!st) throw FFmpegException("av_mallocz fail");
  if (ff.avcodec_parameters_copy(st->codecpar, picture->codecpar) < 0)
    throw FFmpegException("av_mallocz fail");
  // The input container's codec tag need not fit the output container; 0 lets the output muxer
  // choose its own.
  st->codecpar->codec_tag = 0;
  st->disposition = AV_DISPOSITION_ATTACHED_PIC;
  // An input time base with a non-positive numerator is replaced by 1/90000.
  st->time_base = picture->time_base.num > 0 ? picture->time_base : AVRational{1, 90000};
  SetTag(&st->metadata, "title", text("title"));
  SetTag(&st->metadata, "comment", text("comment"));
  e.CoverCopies[std::size_t(file)] = {int(st->index), input, source};
  e.Log(EngineLevelInfo, "Cover picture #" + std::to_string(input) + "." + std::to_string(source) +
                             " -> #" + std::to_string(file) + "." + std::to_string(st->index) +
                             " (copy)");
}

void WriteCoverArt(TCustomFFmpeg& e, int file) {
  const TCustomFFmpeg::TCoverCopy cover = e.CoverCopies[std::size_t(file)];
  if (cover.OutputStream < 0) return;
  AVFormatContext* oc = e.OutputFiles[file];
  // SourceFile must still index an open input when this runs after the header.
  const AVStream* picture = e.InputFiles[cover.SourceFile]->streams[cover.SourceStream];
  // TPacketPtr releases the clone when the function returns or throws.
  TPacketPtr packet(ff.av_packet_clone(&picture->attached_pic));
  if (!packet) throw FFmpegException("av_mallocz fail");
  packet->stream_index = cover.OutputStream;
  // The picture goes out as a single keyframe packet at time 0 with no duration.
  packet->pts = packet->dts = 0;
  packet->duration = 0;
  packet->flags |= AV_PKT_FLAG_KEY;
  // An empty filter chain and no encoder mean the stored picture is written exactly as read.
  TBitstreamFilterChain none;
  WritePacket(e, oc, packet.get(), nullptr, none);
}
