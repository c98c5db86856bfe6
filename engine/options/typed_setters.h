// Typed setters for record fields the converter component passes straight
// to the engine. Each ignores the values that mean "not given".
#pragma once

#include <cstdint>

class TCustomFFmpeg;

// StartTime, µs; ignored when <= 0.
void SetStartTime(TCustomFFmpeg& e, std::int64_t microseconds);
// ProgramId; ignored when < 0.
void SetProgramId(TCustomFFmpeg& e, int programId);
// RecordingTime, µs, and TotalOutputDuration in ms; ignored when <= 0.
void SetRecordingTime(TCustomFFmpeg& e, std::int64_t microseconds);
// The same from milliseconds; ignored when <= 0.
void SetRecordingTimeMs(TCustomFFmpeg& e, int milliseconds);
// AudioVolume (256 leaves the volume as it is); ignored when < 0.
void SetAudioVolume(TCustomFFmpeg& e, int volume);
// MuxMaxDelay and MuxPreload, seconds; ignored when <= 0.
void SetMuxMaxDelay(TCustomFFmpeg& e, float seconds);
void SetMuxPreload(TCustomFFmpeg& e, float seconds);
