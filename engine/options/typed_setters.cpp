#include "engine/options/typed_setters.h"

#include <climits>

#include "engine/core/custom_ffmpeg.h"

void SetStartTime(TCustomFFmpeg& e, std::int64_t microseconds) {
  if (microseconds > 0) e.StartTime = microseconds;
}

void SetProgramId(TCustomFFmpeg& e, int programId) {
  if (programId >= 0) e.ProgramId = programId;
}

void SetRecordingTime(TCustomFFmpeg& e, std::int64_t microseconds) {
  if (microseconds <= 0) return;
  e.RecordingTime = microseconds;
  // The duration in ms is an int; a recording time beyond it means "longer
  // than any input", which INT_MAX says as well.
  std::int64_t ms = microseconds / 1000;
  e.TotalOutputDuration = ms > INT_MAX ? INT_MAX : int(ms);
}

void SetRecordingTimeMs(TCustomFFmpeg& e, int milliseconds) {
  if (milliseconds <= 0) return;
  e.RecordingTime = std::int64_t(milliseconds) * 1000;
  e.TotalOutputDuration = milliseconds;
}

void SetAudioVolume(TCustomFFmpeg& e, int volume) {
  if (volume >= 0) e.AudioVolume = volume;
}

void SetMuxMaxDelay(TCustomFFmpeg& e, float seconds) {
  if (seconds > 0) e.MuxMaxDelay = seconds;
}

void SetMuxPreload(TCustomFFmpeg& e, float seconds) {
  if (seconds > 0) e.MuxPreload = seconds;
}
