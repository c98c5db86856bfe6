/*
 * Builds tagged copies of plain media files and reads such descriptions back. DescribeMediaFile
 * remuxes a plain file's video and audio and adds tags, optional captions, an optional JPEG cover
 * and chapters. It declares every stream and chapter before the header, then writes the cover, the
 * captions and the copied packets in that order. PrependLegacyId3 puts a hand-built ID3v2.3 tag
 * before a file's bytes. ReadDescription collects the tags, stream types, cover and chapters the
 * demuxer reports. EncodeCover serves both the writer and FixtureCoverBytes, so a test can compare
 * a cover it reads with the bytes that were written.
 */
#include "tests/support/source_descriptions.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "libbinding/file_names.h"
#include "libbinding/unicode_protocol.h"
#include "tests/support/av_handles.h"

using namespace qv_fixture;

namespace {

// Cover size in pixels; the two chroma planes are half this in each direction.
constexpr int kCoverWidth = 64;
constexpr int kCoverHeight = 48;

std::string Lower(std::string text) {
  // The cast to unsigned char keeps tolower defined for bytes above 127.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

void SetTags(AVDictionary** metadata, const TTagList& tags) {
  for (const auto& [key, value] : tags)
    CheckAv(ff.av_dict_set(metadata, key.c_str(), value.c_str(), 0), "Tag " + key);
}

TInputPtr OpenInput(const std::string& path) {
  AVFormatContext* raw = nullptr;
  CheckAv(OpenInputUrl(&raw, LibraryFileName(path), nullptr, nullptr), "Opening " + path);
  TInputPtr ic(raw);
  CheckAv(ff.avformat_find_stream_info(ic.get(), nullptr), "Streams of " + path);
  return ic;
}

// A small grey ramp coded as a baseline JPEG.
TPacketPtr EncodeCover() {
  const AVCodec* codec = ff.avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  if (!codec) throw std::runtime_error("No JPEG encoder");
  TCodecContextPtr enc(CheckAlloc(ff.avcodec_alloc_context3(codec), "JPEG encoder"));
  enc->width = kCoverWidth;
  enc->height = kCoverHeight;
  // yuvj420p is the full-range format the mjpeg encoder takes, so the ramp values are coded as
  // given.
  enc->pix_fmt = AV_PIX_FMT_YUVJ420P;
  enc->time_base = AVRational{1, 25};
  // Bit-exact coding gives the same cover bytes on every call, so FixtureCoverBytes matches what
  // DescribeMediaFile wrote.
  enc->flags |= AV_CODEC_FLAG_BITEXACT;
  CheckAv(ff.avcodec_open2(enc.get(), codec, nullptr), "Opening the JPEG encoder");
  TFramePtr frame(CheckAlloc(ff.av_frame_alloc(), "Frame"));
  frame->format = enc->pix_fmt;
  frame->width = enc->width;
  frame->height = enc->height;
  CheckAv(ff.av_frame_get_buffer(frame.get(), 0), "Frame buffer");
  for (int p = 0; p < 3; ++p) {
    const int w = p ? kCoverWidth / 2 : kCoverWidth, h = p ? kCoverHeight / 2 : kCoverHeight;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) frame->data[p][y * frame->linesize[p] + x] = p ? 128 : 2 * x + y;
  }
  TPacketPtr pkt(CheckAlloc(ff.av_packet_alloc(), "Packet"));
  CheckAv(ff.avcodec_send_frame(enc.get(), frame.get()), "Coding the cover");
  // One frame goes in and one packet comes out with no flush, so an encoder that held the frame
  // back would make this throw.
  CheckAv(ff.avcodec_receive_packet(enc.get(), pkt.get()), "Coding the cover");
  return pkt;
}

void PutBigEndian(std::string& out, std::uint32_t value, int bytes) {
  // Writes the low `bytes` bytes, highest first: 300 in 4 bytes gives 00 00 01 2C.
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out += char((value >> shift) & 0xFF);
}

}  // namespace

std::vector<unsigned char> FixtureCoverBytes() {
  TPacketPtr pkt = EncodeCover();
  // Each call codes a fresh cover, and bit-exact coding makes its bytes the same every time.
  return std::vector<unsigned char>(pkt->data, pkt->data + pkt->size);
}

void DescribeMediaFile(const std::string& plain, const TSourceDescription& d,
                       const std::string& path) {
  TInputPtr ic = OpenInput(plain);
  // plain is the file read and path the file written; OpenInput passes plain through
  // LibraryFileName the same way.
  const std::string url = LibraryFileName(path);
  AVFormatContext* raw = nullptr;
  // The output format is guessed from the extension of path.
  CheckAv(ff.avformat_alloc_output_context2(&raw, nullptr, nullptr, url.c_str()), "Output " + path);
  TOutputPtr oc(raw);
  // Bit-exact muxing keeps volatile data, such as random ids and writer version strings, out of
  // the file.
  oc->flags |= AVFMT_FLAG_BITEXACT;
  SetTags(&oc->metadata, d.tags);

  // Output streams fed by each input stream.
  std::vector<std::vector<int>> targets(ic->nb_streams);
  auto copyOf = [&](unsigned s, const TTagList& tags) {
    AVStream* st = CheckAlloc(ff.avformat_new_stream(oc.get(), nullptr), "Stream");
    CheckAv(ff.avcodec_parameters_copy(st->codecpar, ic->streams[s]->codecpar), "Parameters");
    // A zero tag lets the output muxer choose its own codec tag instead of keeping the input
    // container's.
    st->codecpar->codec_tag = 0;
    st->time_base = ic->streams[s]->time_base;
    SetTags(&st->metadata, tags);
    targets[s].push_back(st->index);
  };
  for (unsigned s = 0; s < ic->nb_streams; ++s) {
    const AVMediaType type = ic->streams[s]->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO) copyOf(s, {});
    if (type != AVMEDIA_TYPE_AUDIO) continue;
    // With no audio descriptions, each audio stream is copied once without tags. Otherwise it is
    // copied once per description with that description's tags. Example: two entries turn one
    // input audio stream into two output streams with the same packets.
    if (d.audioStreams.empty()) copyOf(s, {});
    for (const TTagList& tags : d.audioStreams) copyOf(s, tags);
  }
  int subtitleStream = -1;
  if (d.subtitles) {
    AVStream* st = CheckAlloc(ff.avformat_new_stream(oc.get(), nullptr), "Subtitle stream");
    // This stream has no source; its SubRip packets are made below, one per second.
    st->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
    st->codecpar->codec_id = AV_CODEC_ID_SUBRIP;
    st->time_base = AVRational{1, 1000};
    SetTags(&st->metadata, d.subtitleTags);
    subtitleStream = st->index;
  }
  TPacketPtr cover;
  int coverStream = -1;
  if (d.cover) {
    cover = EncodeCover();
    AVStream* st = CheckAlloc(ff.avformat_new_stream(oc.get(), nullptr), "Cover stream");
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = AV_CODEC_ID_MJPEG;
    st->codecpar->width = kCoverWidth;
    st->codecpar->height = kCoverHeight;
    // The attached-picture mark makes the muxer treat this stream as a cover, not a video track.
    // Its single packet is written right after the header.
    st->disposition = AV_DISPOSITION_ATTACHED_PIC;
    st->time_base = AVRational{1, 90000};
    SetTags(&st->metadata, {{"title", "front"}, {"comment", "Cover (front)"}});
    coverStream = st->index;
  }
  for (const TChapterSpec& c : d.chapters) {
    auto* chapter =
        CheckAlloc(static_cast<AVChapter*>(ff.av_mallocz(sizeof(AVChapter))), "Chapter");
    // Chapter ids count from 1 in the order of d.chapters.
    chapter->id = oc->nb_chapters + 1;
    chapter->time_base = AVRational{1, 1000};
    // Seconds are rounded to whole milliseconds: 1.0006 s gives 1000.6 + 0.5 = 1001.1, which is
    // stored as 1001.
    chapter->start = std::int64_t(c.start * 1000 + 0.5);
    chapter->end = std::int64_t(c.end * 1000 + 0.5);
    CheckAv(ff.av_dict_set(&chapter->metadata, "title", c.title.c_str(), 0), "Chapter title");
    // The array grows by one per chapter. On failure the new chapter is freed before CheckAv
    // throws, so nothing is left outside the context.
    void* grown = ff.av_realloc(oc->chapters, (oc->nb_chapters + 1) * sizeof(AVChapter*));
    if (!grown) {
      ff.av_dict_free(&chapter->metadata);
      ff.av_free(chapter);
      CheckAv(AVERROR(ENOMEM), "Chapters");
    }
    oc->chapters = static_cast<AVChapter**>(grown);
    oc->chapters[oc->nb_chapters++] = chapter;
  }

  // Formats flagged AVFMT_NOFILE open no file here.
  if (!(oc->oformat->flags & AVFMT_NOFILE))
    CheckAv(OpenOutputUrl(&oc->pb, url, AVIO_FLAG_WRITE, nullptr), "Cannot create " + path);
  // Every stream and chapter must exist by the time the header is written.
  CheckAv(ff.avformat_write_header(oc.get(), nullptr), "Header of " + path);
  if (cover) {
    cover->stream_index = coverStream;
    // The cover is a single key packet at time 0.
    cover->pts = cover->dts = 0;
    cover->flags |= AV_PKT_FLAG_KEY;
    CheckAv(ff.av_interleaved_write_frame(oc.get(), cover.get()), "Cover of " + path);
  }
  if (subtitleStream >= 0) {
    // One caption per whole second of the source: 2.7 s gives captions 1 and 2 at 100 ms and 1100
    // ms, each 800 ms long. An unknown duration counts as one second, which gives one caption.
    const double seconds = ic->duration > 0 ? double(ic->duration) / AV_TIME_BASE : 1;
    for (int i = 0; i < int(seconds); ++i) {
      const std::string text = "Caption " + std::to_string(i + 1);
      TPacketPtr pkt(CheckAlloc(ff.av_packet_alloc(), "Packet"));
      CheckAv(ff.av_new_packet(pkt.get(), int(text.size())), "Caption");
      std::copy(text.begin(), text.end(), pkt->data);
      pkt->stream_index = subtitleStream;
      pkt->pts = pkt->dts = std::int64_t(i) * 1000 + 100;
      pkt->duration = 800;
      pkt->flags |= AV_PKT_FLAG_KEY;
      CheckAv(ff.av_interleaved_write_frame(oc.get(), pkt.get()), "Caption of " + path);
    }
  }
  TPacketPtr pkt(CheckAlloc(ff.av_packet_alloc(), "Packet"));
  for (;;) {
    const int r = ff.av_read_frame(ic.get(), pkt.get());
    if (r == AVERROR_EOF) break;
    CheckAv(r, "Reading " + plain);
    const unsigned s = unsigned(pkt->stream_index);
    for (int target : targets[s]) {
      // Each input packet is cloned once per target, because the interleaving writer takes over
      // the packet it is given.
      TPacketPtr copy(CheckAlloc(ff.av_packet_clone(pkt.get()), "Packet"));
      // Time stamps are rescaled although the time bases were set equal, because writing the
      // header may change an output stream's time base.
      ff.av_packet_rescale_ts(copy.get(), ic->streams[s]->time_base,
                              oc->streams[target]->time_base);
      copy->stream_index = target;
      // pos -1 drops the input's byte position, which has no meaning in the new file.
      copy->pos = -1;
      CheckAv(ff.av_interleaved_write_frame(oc.get(), copy.get()), "Writing " + path);
    }
    ff.av_packet_unref(pkt.get());
  }
  // The trailer ends the file; a failure here throws after the header and the packets have already
  // been written.
  CheckAv(ff.av_write_trailer(oc.get()), "Trailer of " + path);
}

void PrependLegacyId3(const std::string& path, const TTagList& frames) {
  std::string body;
  // Each frame is a four-character id, a 4-byte big-endian size, two zero flag bytes and then the
  // text after an encoding byte. The size counts that encoding byte, so a 5-byte text is stored
  // with size 6.
  for (const auto& [id, bytes] : frames) {
    body += id;
    PutBigEndian(body, std::uint32_t(bytes.size() + 1), 4);
    body += std::string(2, '\0');
    body += '\0';  // ISO-8859-1
    body += bytes;
  }
  // The header is "ID3", version 3.0, no flags, then the body size.
  std::string tag = "ID3";
  tag += char(3);
  tag += char(0);
  tag += char(0);
  const std::uint32_t size = std::uint32_t(body.size());
  // The size is written 7 bits per byte with the top bit clear: a body of 200 bytes becomes 00 00
  // 01 48 (1·128 + 72).
  for (int shift = 21; shift >= 0; shift -= 7) tag += char((size >> shift) & 0x7F);
  tag += body;
  // The whole file is read into memory and then rewritten from the start with the tag in front. A
  // tag the file already has stays after the new one.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read " + path);
  const std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << tag << rest;
  // The stream's state is checked only once, after both parts are written.
  if (!out) throw std::runtime_error("Cannot write " + path);
}

TDescriptionReadBack ReadDescription(const std::string& path) {
  TInputPtr ic = OpenInput(path);
  TDescriptionReadBack back;
  // emplace keeps the first value for a key, so after lower-casing, "Title" and "TITLE" yield
  // whichever came first.
  auto collect = [](const AVDictionary* metadata, std::map<std::string, std::string>& into) {
    const AVDictionaryEntry* tag = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
    // steps to the next one.
    while ((tag = ff.av_dict_get(metadata, "", tag, AV_DICT_IGNORE_SUFFIX)))
      into.emplace(Lower(tag->key), tag->value);
  };
  collect(ic->metadata, back.tags);
  // Ogg keeps a file's tags in the comments of its streams.
  bool firstAudio = std::string(ic->iformat->name) == "ogg";
  for (unsigned s = 0; s < ic->nb_streams; ++s) {
    const AVStream* st = ic->streams[s];
    const AVMediaType type = st->codecpar->codec_type;
    back.streamTypes.push_back(type == AVMEDIA_TYPE_AUDIO      ? "audio"
                               : type == AVMEDIA_TYPE_VIDEO    ? "video"
                               : type == AVMEDIA_TYPE_SUBTITLE ? "subtitle"
                                                               : "other");
    back.streamTags.emplace_back();
    collect(st->metadata, back.streamTags.back());
    if (type == AVMEDIA_TYPE_AUDIO && firstAudio) {
      collect(st->metadata, back.tags);
      firstAudio = false;
    }
    if (type != AVMEDIA_TYPE_VIDEO) continue;
    // Video streams without the attached-picture mark count as video; marked ones count as covers.
    if (!(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      ++back.videoStreams;
      continue;
    }
    // Every cover is counted, but only the first one's codec and bytes are kept.
    if (back.coverPictures++ == 0) {
      back.coverCodec = ff.avcodec_get_name(st->codecpar->codec_id);
      back.coverBytes.assign(st->attached_pic.data, st->attached_pic.data + st->attached_pic.size);
    }
  }
  for (unsigned c = 0; c < ic->nb_chapters; ++c) {
    const AVChapter* ch = ic->chapters[c];
    TChapterReadBack chapter;
    // Converted to seconds through the chapter's own time base: 1235 in 1/1000 gives 1.235 s.
    chapter.start = double(ch->start) * ch->time_base.num / ch->time_base.den;
    chapter.end = double(ch->end) * ch->time_base.num / ch->time_base.den;
    // A chapter without a title keeps an empty one.
    if (const AVDictionaryEntry* t = ff.av_dict_get(ch->metadata, "title", nullptr, 0))
      chapter.title = t->value;
    back.chapters.push_back(chapter);
  }
  return back;
}
