// Keeping encoded audio in step with its sync input's clock. The
// arithmetic works on the intermediate audio: bytes of packed signed
// 16-bit samples at the decoder's rate and channel count.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/audio/audio_output.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/core/run_tables.h"
#include "engine/core/stream_contexts.h"
#include "engine/input/source_gap.h"
#include "libbinding/ffapi.h"

namespace {

// Differences up to this many samples are left alone.
constexpr double kDeadZoneSamples = 50;
// The most audio (silence included) one call hands on.
constexpr int kMaxAudioPacket = 131072;

void LogVerbose(TCustomFFmpeg& e, const char* format, auto... args) {
  if (e.Verbose <= 2 || !e.OnLog) return;
  char text[128];
  std::snprintf(text, sizeof(text), format, args...);
  e.Log(1, text);
}

}  // namespace

bool SynchroniseAudio(TCustomFFmpeg& e, OutputStream& ost, InputStream& ist,
                      const std::uint8_t*& buf, int& size) {
  const AVCodecContext* enc = EncoderContext(e, ost);
  const AVCodecContext* dec = DecoderContext(e, ist);
  const int encRate = enc->sample_rate, decRate = dec->sample_rate;
  const int decChannels = dec->ch_layout.nb_channels;
  const int frameBytes = 2 * decChannels;
  const InputStream& syncInput = ost.SyncInput ? *ost.SyncInput : ist;

  const double queued = double(ost.SyncOpts) + ff.av_audio_fifo_size(ost.Fifo.get());
  const double sync = SyncClockSeconds(e, ost, syncInput, queued / encRate);
  const double delta = sync * encRate - queued;
  const double idelta = delta * decRate / encRate;
  // Wide enough for a jump of hours; the steps below bound it to the buffer.
  const std::int64_t wideDelta = std::int64_t(idelta) * frameBytes;
  int byteDelta = int(std::clamp<std::int64_t>(wideDelta, -(1LL << 30), 1LL << 30));
  if (std::fabs(delta) <= kDeadZoneSamples) return true;

  if (ist.IsStart || std::fabs(delta) > encRate * double(e.AudioDriftThreshold)) {
    if (byteDelta < 0) {
      byteDelta = std::max(byteDelta, -size);
      size += byteDelta;
      buf -= byteDelta;
      LogVerbose(e, "discarding %d audio samples", int(-delta));
      if (size == 0) return false;
      ist.IsStart = 0;
      return true;
    }
    if (byteDelta + size > kMaxAudioPacket) {
      // Whole sample frames only, and never less than nothing.
      byteDelta = std::max(0, (kMaxAudioPacket - size) / frameBytes * frameBytes);
    } else {
      ist.IsStart = 0;
    }
    std::vector<std::uint8_t>& fill = ist.SilenceFill;
    if (fill.size() < size_t(byteDelta + size)) fill.resize(size_t(byteDelta + size));
    std::memset(fill.data(), 0, size_t(byteDelta));
    std::memcpy(fill.data() + byteDelta, buf, size_t(size));
    buf = fill.data();
    size += byteDelta;
    LogVerbose(e, "adding %d audio samples of silence", int(delta));
    return true;
  }
  if (e.AudioSyncMethod > 1) {
    const int compensation = std::clamp(int(delta), -e.AudioSyncMethod, e.AudioSyncMethod);
    LogVerbose(e, "compensating audio timestamp drift:%f compensation:%d in:%d", delta,
               compensation, encRate);
    if (ost.AudioResampleContext)
      ff.swr_set_compensation(ost.AudioResampleContext.get(), compensation, encRate);
  }
  return true;
}
