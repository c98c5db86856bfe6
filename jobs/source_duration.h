// The source's duration for the cut window: the container's duration read
// through a task that is opened and never started.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "converter/ffmpeg_vcl.h"
#include "profiles/option_dialog_model.h"

// Microseconds (negative when the container does not know); nullopt when the
// source does not open. The task is removed again.
std::optional<std::int64_t> ReadSourceDurationUs(TFFmpegVCL& vcl, const std::string& source);

// What a source holds, read in one opening: its duration (-1 unknown) and
// the size of its first picture stream that is not a cover (0x0: sound only).
struct TSourceOutline {
  std::int64_t DurationUs = -1;
  int Width = 0, Height = 0;
};
std::optional<TSourceOutline> ReadSourceOutline(TFFmpegVCL& vcl, const std::string& source);

// The shape of the source's first video picture as players show it (width /
// height, sample aspect and display rotation applied); nullopt when the
// source does not open or holds no picture. The task is removed again.
std::optional<double> ReadSourceDisplayAspect(TFFmpegVCL& vcl, const std::string& source);

// The preselection the dialog and the command line's profile form share,
// run after the dialog's fill: the aspect item nearest the source's shape
// (TOptionDialogModel::PreselectForSourceShape). Audio-only profiles have
// no picture to fit and leave the source unopened.
void PreselectForSource(TOptionDialogModel& dialog, TFFmpegVCL& vcl, const std::string& source);
