/*
 * Copies an input's chapters into an output's format context, on the output's clock. Each
 * chapter's start and end are converted to microseconds and moved by the input's timestamp offset.
 * They are then clipped to the span that OutputSpan derives from the start time, the input's start
 * cut and the recording time, and shifted so the output starts at 0. Each kept chapter is
 * allocated, gets its tags through CopySourceTags and is appended to oc->chapters. On any failure
 * the chapter being built is freed before the exception leaves.
 */
#include "engine/output/chapters.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/output/source_tags.h"
#include "libbinding/ffapi.h"

namespace {

constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

// The span of the input's corrected clock (µs, as the run reads its
// packets) that reaches the output, as the run keeps decoded frames: from
// the start given for the input or the output, for the recording time.
struct TSpan {
  std::int64_t Start = std::numeric_limits<std::int64_t>::min();
  std::int64_t Stop = kNoLimit;
};

// Example: StartTime 10 s and RecordingTime 30 s give [10 s, 40 s], and an input start cut of 12 s
// raises Start to 12 s. Stop stays unlimited when StartTime + RecordingTime would overflow.
TSpan OutputSpan(const TCustomFFmpeg& e, int input) {
  TSpan span;
  if (e.StartTime != 0) span.Start = e.StartTime;
  const std::int64_t cut = e.InputStartCuts[std::size_t(input)];
  if (cut != AV_NOPTS_VALUE) span.Start = std::max(span.Start, cut);
  if (e.RecordingTime != kNoLimit && e.StartTime <= kNoLimit - e.RecordingTime)
    span.Stop = e.StartTime + e.RecordingTime;
  return span;
}

std::int64_t Microseconds(std::int64_t value, AVRational timeBase) {
  return ff.av_rescale_q(value, timeBase, AVRational{1, 1000000});
}

void Append(AVFormatContext* oc, AVChapter* chapter) {
  // The pointer array grows by exactly one slot per chapter; when av_realloc fails the old array
  // is left as it was.
  void* grown = ff.av_realloc(oc->chapters, (oc->nb_chapters + 1) * sizeof(AVChapter*));
  if (!grown) {
    ff.av_dict_free(&chapter->metadata);
    ff.av_free(chapter);
    throw FFmpegException("av_mallocz fail");
  }
  oc->chapters = static_cast<AVChapter**>(grown);
  oc->chapters[oc->nb_chapters++] = chapter;
}

}  // namespace

void CopyChapters(TCustomFFmpeg& e, int file, int input) {
  AVFormatContext* oc = e.OutputFiles[file];
  const AVFormatContext* ic = e.InputFiles[input].get();
  if (!oc || !ic || oc->nb_chapters > 0) return;
  const TSpan span = OutputSpan(e, input);
  const std::int64_t offset = e.InputTsOffsets[std::size_t(input)];
  const bool legacyText = MayHoldLegacyText(ic);
  for (unsigned c = 0; c < ic->nb_chapters; ++c) {
    const AVChapter* from = ic->chapters[c];
    std::int64_t start = Microseconds(from->start, from->time_base) + offset;
    std::int64_t end = Microseconds(from->end, from->time_base) + offset;
    if (end <= span.Start || start >= span.Stop || end <= start) continue;
    // On the output's clock, which begins at the output's start time.
    start = std::max(start, span.Start) - e.StartTime;
    end = std::min(end, span.Stop) - e.StartTime;
    // A negative offset can put a chapter before the output's zero: with offset -2 s and no start
    // time, a chapter at 0–5 s becomes -2–3 s and is cut to 0–3 s.
    start = std::max<std::int64_t>(start, 0);
    if (end <= start) continue;
    auto* chapter = static_cast<AVChapter*>(ff.av_mallocz(sizeof(AVChapter)));
    if (!chapter) throw FFmpegException("av_mallocz fail");
    chapter->id = from->id;
    chapter->time_base = AVRational{1, 1000000};
    chapter->start = start;
    chapter->end = end;
    try {
      CopySourceTags(from->metadata, &chapter->metadata, legacyText, true);
    } catch (...) {
      ff.av_dict_free(&chapter->metadata);
      ff.av_free(chapter);
      throw;
    }
    Append(oc, chapter);
  }
}
