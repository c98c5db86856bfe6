/*
 * Opens a source as an input task of the converter component, reads what the opened container
 * reports and removes the task again, never starting it. ReadSourceOutline takes the duration and
 * the first non-cover picture stream's size from one opening, and ReadSourceDurationUs keeps only
 * the duration. ReadSourceDisplayAspect opens the source a second time for the picture's display
 * shape, which PreselectForSource hands to the dialog model. The input options come from settings
 * that hold nothing but the source's name.
 */
#include "jobs/source_duration.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/video/picture_shape.h"
#include "jobs/job_records.h"

std::optional<std::int64_t> ReadSourceDurationUs(TFFmpegVCL& vcl, const std::string& source) {
  const std::optional<TSourceOutline> outline = ReadSourceOutline(vcl, source);
  // A source that opens but whose duration is unknown gives the outline's default of -1, not
  // nullopt.
  if (!outline) return std::nullopt;
  return outline->DurationUs;
}

std::optional<TSourceOutline> ReadSourceOutline(TFFmpegVCL& vcl, const std::string& source) {
  TOptionSettings settings;
  settings.SourceFileName = source;
  const TInputOptions input = InputOptionsFor(settings);
  const int task = vcl.AddInput(source, &input);
  if (task < 0) return std::nullopt;
  TSourceOutline outline;
  if (const AVFormatContext* context = vcl.InputContext(task)) {
    if (context->duration != AV_NOPTS_VALUE) outline.DurationUs = context->duration;
    // The search stops at the first picture stream with a nonzero width; a stream reporting width
    // 0 lets it go on.
    for (unsigned i = 0; i < context->nb_streams && outline.Width == 0; ++i) {
      const AVStream* st = context->streams[i];
      if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
          (st->disposition & AV_DISPOSITION_ATTACHED_PIC))
        continue;
      outline.Width = st->codecpar->width;
      outline.Height = st->codecpar->height;
    }
  }
  // Reached on every path after a successful AddInput, also when no context is given; the outline
  // then keeps its defaults.
  vcl.RemoveTask(task);
  return outline;
}

std::optional<double> ReadSourceDisplayAspect(TFFmpegVCL& vcl, const std::string& source) {
  TOptionSettings settings;
  settings.SourceFileName = source;
  const TInputOptions input = InputOptionsFor(settings);
  const int task = vcl.AddInput(source, &input);
  if (task < 0) return std::nullopt;
  std::optional<double> aspect;
  if (const AVFormatContext* context = vcl.InputContext(task))
    for (unsigned i = 0; i < context->nb_streams && !aspect; ++i) {
      const AVStream* st = context->streams[i];
      if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
          (st->disposition & AV_DISPOSITION_ATTACHED_PIC))
        continue;
      // A stream whose aspect is not positive is passed over, so a later picture stream may supply
      // it.
      if (const double a = StreamDisplayAspect(st); a > 0) aspect = a;
    }
  vcl.RemoveTask(task);
  return aspect;
}

void PreselectForSource(TOptionDialogModel& dialog, TFFmpegVCL& vcl, const std::string& source) {
  if (dialog.AudioOnlyMode()) return;
  dialog.PreselectForSourceShape(ReadSourceDisplayAspect(vcl, source));
}
