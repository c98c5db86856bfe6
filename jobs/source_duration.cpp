#include "jobs/source_duration.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include "jobs/job_records.h"

std::optional<std::int64_t> ReadSourceDurationUs(TFFmpegVCL& vcl, const std::string& source) {
  TOptionSettings settings;
  settings.SourceFileName = source;
  const TInputOptions input = InputOptionsFor(settings);
  const int task = vcl.AddInput(source, &input);
  if (task < 0) return std::nullopt;
  const AVFormatContext* context = vcl.InputContext(task);
  const std::int64_t duration = context ? context->duration : -1;
  vcl.RemoveTask(task);
  return duration == AV_NOPTS_VALUE ? -1 : duration;
}
