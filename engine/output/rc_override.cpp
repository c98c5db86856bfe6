#include "engine/output/rc_override.h"

#include <cstring>

#include "libbinding/ffapi.h"

namespace {

// Reads a whole number at text[pos] (blanks skipped, sign allowed) and moves
// pos past it. A field without digits reads as 0.
int ReadNumber(const std::string& text, std::size_t& pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  long long value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    if (value < 0x7fffffffLL) value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  return int(negative ? -value : value);
}

// The number must be followed by one separator character, which is skipped.
bool ReadNumberAndSeparator(const std::string& text, std::size_t& pos, int& value) {
  value = ReadNumber(text, pos);
  if (pos >= text.size()) return false;
  ++pos;
  return true;
}

}  // namespace

bool ParseRcOverride(const std::string& text, std::vector<RcOverride>& entries) {
  entries.clear();
  if (text.empty()) return true;
  std::size_t pos = 0;
  for (;;) {
    RcOverride o{};
    if (!ReadNumberAndSeparator(text, pos, o.start_frame) ||
        !ReadNumberAndSeparator(text, pos, o.end_frame))
      return false;
    const int q = ReadNumber(text, pos);
    if (q > 0) {
      o.qscale = q;
      o.quality_factor = 1.0f;
    } else {
      o.qscale = 0;
      o.quality_factor = float(-q) / 100.0f;
    }
    entries.push_back(o);
    // The rest of the entry up to the next "/" is not read.
    pos = text.find('/', pos);
    if (pos == std::string::npos) return true;
    ++pos;
  }
}

bool SetRcOverride(AVCodecContext* context, const std::vector<RcOverride>& entries) {
  ff.av_freep(&context->rc_override);
  context->rc_override_count = 0;
  if (entries.empty()) return true;
  auto* list = static_cast<RcOverride*>(ff.av_malloc(sizeof(RcOverride) * entries.size()));
  if (!list) return false;
  std::memcpy(list, entries.data(), sizeof(RcOverride) * entries.size());
  context->rc_override = list;
  context->rc_override_count = int(entries.size());
  return true;
}
