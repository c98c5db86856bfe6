/*
 * Reads a packet's quality-statistics side data, little-endian, into the output stream's last
 * quality, picture type and per-plane error sums.
 */
#include "engine/video/quality_stats.h"

#include <cstdint>

#include "engine/core/run_tables.h"
#include "libbinding/ffapi.h"

namespace {

std::uint32_t ReadLe32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

std::uint64_t ReadLe64(const std::uint8_t* p) {
  return std::uint64_t(ReadLe32(p)) | std::uint64_t(ReadLe32(p + 4)) << 32;
}

}  // namespace

void RecordQualityStats(OutputStream& ost, const AVPacket* pkt) {
  size_t size = 0;
  // Layout: quality (32-bit), picture type, error count, two reserved
  // bytes, then one 64-bit error sum per plane.
  const std::uint8_t* data = ff.av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &size);
  // Six bytes cover quality, picture type and error count; shorter data leaves the stream
  // unchanged.
  if (!data || size < 6) return;
  ost.HasQualityStats = true;
  ost.LastQuality = int(ReadLe32(data));
  ost.LastPictType = data[4];
  const int errors = data[5];
  ost.LastErrors = {};
  // Errors beyond the array, or whose eight bytes pass size, stay zero: size 24 with three errors
  // fills two.
  for (int i = 0; i < errors && i < int(ost.LastErrors.size()); ++i)
    if (size >= size_t(8 + 8 * (i + 1))) ost.LastErrors[i] = ReadLe64(data + 8 + 8 * i);
}
