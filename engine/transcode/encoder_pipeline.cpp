/*
 * Attaches encoder worker threads to the output streams, settles or removes them, and gives the
 * transcode loop two checks for when it must settle them first. StartEncoderWorkers walks the
 * output stream table and makes one TEncoderWorker per distinct open audio or video encoder
 * context; streams sharing a context get the same worker through their Worker field.
 * SettleEncoderWorkers finishes workers and writes their packets, and StopEncoderWorkers detaches
 * every stream before destroying the workers. LimitsNear and ChoiceComparesFiles both return false
 * when no worker exists.
 */
#include "engine/transcode/encoder_pipeline.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/encoder_worker.h"
#include "engine/output/output_target.h"
#include "engine/core/stream_contexts.h"
#include "engine/setup/stream_setup.h"
#include "engine/transcode/input_choice.h"
#include "engine/output/stream_packets.h"
#include "engine/video/video_encoder.h"
#include "libbinding/ffapi.h"

namespace {

// Queue lengths in frames: a few pictures, more of the small sound frames.
constexpr std::size_t kVideoQueue = 8;
constexpr std::size_t kAudioQueue = 32;
// What the workers may still hold, at most: the limits are checked exactly
// from this far before them.
constexpr double kTimeMargin = 2.0;                           // s
constexpr std::int64_t kSizeMargin = std::int64_t(16) << 20;  // bytes

// In join mode the position is folded into its segment: with SegmentSize 3, position 5 looks up
// AmrNbEncoders[2]; a position outside the table counts as not AMR-NB.
bool UsesAmrNb(const TCustomFFmpeg& e, const TRunTables& t, int position) {
  if (e.JoinMode && t.SegmentSize > 0) position %= t.SegmentSize;
  return position >= 0 && position < int(t.AmrNbEncoders.size()) && t.AmrNbEncoders[position];
}

// Linear search by encoder pointer, so streams of several join segments that share one context
// reuse one worker; null when none has been made yet.
TEncoderWorker* WorkerOf(TRunTables& t, const AVCodecContext* enc) {
  for (const auto& worker : t.EncoderWorkers)
    if (worker->Encoder() == enc) return worker.get();
  return nullptr;
}

// True when any stream writing a LogFile uses this context; the flag goes to the worker's
// constructor.
bool KeepsStats(const TCustomFFmpeg& e, const TRunTables& t, const AVCodecContext* enc) {
  for (const auto& ost : t.OutputStreams)
    if (ost->LogFile && e.OutputCodecContext(ost->FileIndex, ost->Index) == enc) return true;
  return false;
}

}  // namespace

void StartEncoderWorkers(TCustomFFmpeg& e, TRunTables& t) {
  // Nothing is attached here, so no stream gets a worker.
  if (e.SingleLoop || !e.VstatsFileName.empty()) return;
  for (int i = 0; i < int(t.OutputStreams.size()); ++i) {
    OutputStream& ost = *t.OutputStreams[i];
    if (!ost.EncodingNeeded || UsesAmrNb(e, t, i)) continue;
    const int type = OutputMediaType(e, ost);
    if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO) continue;
    AVCodecContext* enc = EncoderContext(e, ost);
    // Streams whose encoder is missing or not open get no worker.
    if (!enc || !ff.avcodec_is_open(enc)) continue;
    TEncoderWorker* worker = WorkerOf(t, enc);
    if (!worker) {
      t.EncoderWorkers.push_back(std::make_unique<TEncoderWorker>(
          e, enc, KeepsStats(e, t, enc), type == AVMEDIA_TYPE_VIDEO ? kVideoQueue : kAudioQueue));
      worker = t.EncoderWorkers.back().get();
    }
    ost.Worker = worker;
  }
}

void SettleEncoderWorkers(TCustomFFmpeg& e, TRunTables& t, bool soundOnly) {
  for (const auto& worker : t.EncoderWorkers) {
    if (soundOnly && worker->Encoder()->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    // Finish comes before writing, so every packet the worker made is written; any non-video
    // worker is written through the audio path and counted into AudioSize.
    worker->Finish();
    if (worker->Encoder()->codec_type == AVMEDIA_TYPE_VIDEO)
      WriteVideoWorkerPackets(e, *worker);
    else
      WriteWorkerPackets(e, *worker, e.AudioSize, "Audio encoding failed");
  }
}

void StopEncoderWorkers(TRunTables& t) {
  for (const auto& ost : t.OutputStreams) {
    // Worker pointers are cleared before clear() destroys the workers they point to.
    ost->Worker = nullptr;
    ost->ChainQueued = false;
  }
  t.EncoderWorkers.clear();
}

bool LimitsNear(TCustomFFmpeg& e, const TRunTables& t, int first, int last) {
  if (t.EncoderWorkers.empty()) return false;
  // With a 100 MiB limit, a write position of 84 MiB plus the 16 MiB margin already counts as
  // near.
  if (e.LimitFileSize != 0 &&
      OutputWritePosition(e.OutputFiles[0]) + kSizeMargin >= e.LimitFileSize)
    return true;
  // The largest int64 means no recording time limit.
  if (e.RecordingTime == std::numeric_limits<std::int64_t>::max()) return false;
  // Encoded sound is written behind what was sent; its time is bounded by
  // the samples sent. Pictures count when sent, as in the single loop.
  double smallest = std::numeric_limits<double>::max();
  for (int i = first; i < last; ++i) {
    const OutputStream& ost = *t.OutputStreams[i];
    if (ost.Filler) continue;
    // As in the input choice: streams of an ended input no longer count.
    if (!e.JoinMode && t.InputFiles[t.InputStreams[ost.SourceIndex]->FileIndex].EofReached)
      continue;
    double time = OutputStreamTime(e, ost);
    if (ost.Worker && OutputMediaType(e, ost) == AVMEDIA_TYPE_AUDIO) {
      const AVCodecContext* enc = EncoderContext(e, ost);
      // Sound time is at least the samples sent over the rate: 96000 samples at 48000 Hz give 2 s.
      if (enc->sample_rate > 0) time = std::max(time, double(ost.SyncOpts) / enc->sample_rate);
    }
    smallest = std::min(smallest, time);
  }
  // RecordingTime is in µs: with 10000000 and a smallest time of 8 s, 8 + 2 >= 10 gives true. If
  // every stream is skipped, smallest stays the largest double and the result is true.
  return smallest + kTimeMargin >= double(e.RecordingTime) / 1000000;
}

bool ChoiceComparesFiles(const TCustomFFmpeg& e, const TRunTables& t) {
  // Only normal mode with more than one input compares files.
  return !t.EncoderWorkers.empty() && !e.JoinMode && e.InputFileCount > 1;
}
