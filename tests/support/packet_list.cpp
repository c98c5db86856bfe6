/*
 * Reads every packet of a file into per-stream records and finds the first place where two such
 * record lists disagree. ReadPackets opens the file and probes its streams under CodecLock. It
 * records each stream's type, codec, time base and extradata hash, then appends one record per
 * packet with the payload hashed. FirstPacketDifference walks two results stream by stream and
 * reports the first mismatch in a fixed order. It uses FieldDifferences for a packet both sides
 * have and Describe for a packet only one side has.
 */
#include "tests/support/packet_list.h"

#include <algorithm>
#include <mutex>

#include "libbinding/file_names.h"
#include "libbinding/loader.h"
#include "libbinding/unicode_protocol.h"
#include "tests/support/av_handles.h"
#include "tests/support/read_back.h"

using namespace qv_fixture;

namespace {

// FNV-1a, 64 bits: enough to tell two payloads apart in a test.
std::uint64_t Hash(const std::uint8_t* data, int size) {
  std::uint64_t h = 14695981039346656037ull;
  // A size of zero returns the starting value unchanged, so every stream without extradata hashes
  // alike.
  for (int i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

std::string Describe(const TPacketRecord& p) {
  return "size " + std::to_string(p.size) + ", pts " + std::to_string(p.pts) + ", dts " +
         std::to_string(p.dts) + ", duration " + std::to_string(p.duration) + ", flags " +
         std::to_string(p.flags);
}

// The fields of one packet that differ, "pts 1152 / 1176; flags 1 / 0".
std::string FieldDifferences(const TPacketRecord& a, const TPacketRecord& b) {
  // Every field is widened to int64 so that size and flags fit one table with the time stamps. The
  // fields appear in the order the message lists them.
  const struct {
    const char* name;
    std::int64_t x, y;
  } fields[] = {
      {"size", a.size, b.size},    {"pts", a.pts, b.pts},
      {"dts", a.dts, b.dts},       {"duration", a.duration, b.duration},
      {"flags", a.flags, b.flags},
  };
  std::string text;
  auto add = [&](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
  for (const auto& f : fields)
    if (f.x != f.y)
      add(std::string(f.name) + " " + std::to_string(f.x) + " / " + std::to_string(f.y));
  // Payloads are compared only through their hashes, and the message says only that they differ,
  // not where.
  if (a.hash != b.hash) add("data differs");
  return text;
}

}  // namespace

std::vector<TStreamPackets> ReadPackets(const std::string& path) {
  AVFormatContext* raw = nullptr;
  CheckAv(OpenInputUrl(&raw, LibraryFileName(path), nullptr, nullptr), "Cannot open " + path);
  TInputPtr in(raw);
  {
    // Stream probing holds CodecLock, so it does not overlap other code that takes the same lock.
    std::lock_guard lock(CodecLock());
    CheckAv(ff.avformat_find_stream_info(in.get(), nullptr), "Stream information of " + path);
  }
  // One entry per stream in stream index order, so FirstPacketDifference lines up the two files'
  // streams by index.
  std::vector<TStreamPackets> streams(in->nb_streams);
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    const AVStream* st = in->streams[i];
    streams[i].type = StreamTypeName(st->codecpar->codec_type);
    streams[i].codec = ff.avcodec_get_name(st->codecpar->codec_id);
    streams[i].timeBaseNum = st->time_base.num;
    streams[i].timeBaseDen = st->time_base.den;
    streams[i].extradataHash = Hash(st->codecpar->extradata, st->codecpar->extradata_size);
  }
  TPacketPtr pkt(CheckAlloc(ff.av_packet_alloc(), "Packet"));
  for (;;) {
    const int ret = ff.av_read_frame(in.get(), pkt.get());
    // End of file ends the loop; any other negative result throws through CheckAv.
    if (ret == AVERROR_EOF) break;
    CheckAv(ret, "Reading " + path);
    // The unsigned cast makes a negative index compare large, so a packet outside the list of
    // streams is dropped.
    if (unsigned(pkt->stream_index) < streams.size())
      streams[pkt->stream_index].packets.push_back(
          {pkt->size, Hash(pkt->data, pkt->size), pkt->pts, pkt->dts, pkt->duration, pkt->flags});
    // Unreferencing after each read lets the one allocated packet be reused for the next.
    ff.av_packet_unref(pkt.get());
  }
  return streams;
}

std::string FirstPacketDifference(const std::vector<TStreamPackets>& a,
                                  const std::vector<TStreamPackets>& b) {
  // The checks run in this order: stream count, then for each stream its type and codec, time
  // base, extradata, each packet's fields, and finally the packet count. The first check that
  // fails is the answer.
  if (a.size() != b.size())
    return "stream count " + std::to_string(a.size()) + " / " + std::to_string(b.size());
  for (std::size_t s = 0; s < a.size(); ++s) {
    const TStreamPackets& x = a[s];
    const TStreamPackets& y = b[s];
    const std::string where = "stream " + std::to_string(s) + " (" + x.type + ")";
    if (x.type != y.type || x.codec != y.codec)
      return where + ": " + x.type + " " + x.codec + " / " + y.type + " " + y.codec;
    if (x.timeBaseNum != y.timeBaseNum || x.timeBaseDen != y.timeBaseDen)
      return where + ": time base " + std::to_string(x.timeBaseNum) + "/" +
             std::to_string(x.timeBaseDen) + " / " + std::to_string(y.timeBaseNum) + "/" +
             std::to_string(y.timeBaseDen);
    if (x.extradataHash != y.extradataHash) return where + ": codec extradata differs";
    // Packets are compared only up to the shorter list, so a list that is a prefix of the other
    // shows up as a count difference. Example: 100 against 98 equal packets gives "packet count
    // 100 / 98; first extra packet 98 on the first side: …".
    const std::size_t common = std::min(x.packets.size(), y.packets.size());
    for (std::size_t p = 0; p < common; ++p) {
      const std::string diff = FieldDifferences(x.packets[p], y.packets[p]);
      if (!diff.empty()) return where + ", packet " + std::to_string(p) + ": " + diff;
    }
    if (x.packets.size() != y.packets.size()) {
      const bool xLonger = x.packets.size() > y.packets.size();
      // The index common is valid here because the longer side holds more than common packets.
      const TPacketRecord& extra = (xLonger ? x : y).packets[common];
      return where + ": packet count " + std::to_string(x.packets.size()) + " / " +
             std::to_string(y.packets.size()) + "; first extra packet " + std::to_string(common) +
             " on the " + (xLonger ? "first" : "second") + " side: " + Describe(extra);
    }
  }
  // An empty result means equal, including two files with no streams.
  return {};
}
