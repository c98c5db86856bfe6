/*
 * Checks a weak format probe against the file name's extension. ReopenByExtension lower-cases the
 * extension after the last dot, walks the registered demuxers for the first one whose
 * comma-separated list names it, and reopens the file with that demuxer. The reopened input is
 * kept only if its stream search succeeds and finds a stream with a codec id. Every early return
 * gives null, so the caller's probed input stays in use.
 */
#include "engine/input/probe_check.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "engine/core/custom_ffmpeg.h"
#include "engine/input/input_source.h"
#include "libbinding/ffapi.h"
#include "libbinding/loader.h"
#include "libbinding/unicode_protocol.h"

namespace {

// Below this the probe only guessed: a format's extension alone scores it.
constexpr int kTrustedScore = AVPROBE_SCORE_EXTENSION;

// The cast through unsigned char keeps bytes above 127 from reaching tolower as negative values,
// which it does not accept.
std::string Lower(std::string_view text) {
  std::string s(text);
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

std::string Extension(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  const std::size_t dot = fileName.find_last_of('.');
  // For "a.b/c" the last dot (1) lies before the last slash (3), so there is no extension;
  // "clip.MP4" gives "mp4". A trailing dot gives an empty extension, which DemuxerForExtension
  // rejects.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return Lower(std::string_view(fileName).substr(dot + 1));
}

bool ListsExtension(const char* list, const std::string& extension) {
  if (!list) return false;
  std::string_view rest(list);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    // Each entry is lower-cased before the compare, so "MP4,mov" matches "mp4"; substr with npos
    // takes the last entry whole.
    if (Lower(rest.substr(0, comma)) == extension) return true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return false;
}

const AVInputFormat* DemuxerForExtension(const std::string& extension) {
  if (extension.empty()) return nullptr;
  void* it = nullptr;
  // The first demuxer in the library's iteration order that lists the extension wins, even if a
  // later one also lists it.
  while (const AVInputFormat* f = ff.av_demuxer_iterate(&it))
    if (ListsExtension(f->extensions, extension)) return f;
  return nullptr;
}

bool HasKnownStream(const AVFormatContext* ic) {
  for (unsigned i = 0; i < ic->nb_streams; ++i)
    if (ic->streams[i]->codecpar->codec_id != AV_CODEC_ID_NONE) return true;
  return false;
}

}  // namespace

TOpenedInputPtr ReopenByExtension(TCustomFFmpeg& e, const std::string& fileName,
                                  const std::string& libraryName, const AVFormatContext* probed) {
  // A score at or above the extension-only score means the probe saw more than the name, so its
  // choice is kept.
  if (probed->probe_score >= kTrustedScore) return nullptr;
  const AVInputFormat* named = DemuxerForExtension(Extension(fileName));
  // Reopening with the demuxer the probe already chose would give the same reading.
  if (!named || named == probed->iformat) return nullptr;
  AVFormatContext* opened = ff.avformat_alloc_context();
  if (!opened) return nullptr;
  // Set before opening, so a stop request can interrupt both the open and the stream search.
  opened->interrupt_callback = InterruptOn(e.StopRequested);
  // A failed opening frees the context.
  if (OpenInputUrl(&opened, libraryName, named, nullptr) < 0) return nullptr;
  TOpenedInputPtr input(opened);
  int r = 0;
  {
    // The search opens decoders.
    std::lock_guard lock(CodecLock());
    // The lock is held only for the search; the check and the logging below run without it.
    r = ff.avformat_find_stream_info(input.get(), nullptr);
  }
  // A demuxer that opens the file but finds no stream with a known codec is no better reading, so
  // the probed input stands.
  if (r < 0 || !HasKnownStream(input.get())) return nullptr;
  char text[256];
  // snprintf cuts the message to the buffer, so a very long file name shortens the line rather
  // than overrunning it.
  std::snprintf(text, sizeof text, "%s: probed as %s with a low score (%d); read as %s instead",
                fileName.c_str(), probed->iformat->name, probed->probe_score, named->name);
  e.Log(EngineLevelInfo, text);
  return input;
}
