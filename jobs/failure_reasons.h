// What the user is told about a job that failed or finished with a
// warning: the cause in Chinese, made from the engine's English message,
// which stays as it is in the log. One table maps the messages to kinds of
// failure and one maps each kind to its text.
#pragma once

#include <cstdint>
#include <string>

#include "converter/task_records.h"

enum TFailureKind : int {
  fkOther,              // not one of the common causes
  fkNoStreams,          // the output got no stream from the source
  fkNoSound,            // an output that needs sound; the source has none
  fkNoPicture,          // an output that needs pictures; the source has none
  fkNoContent,          // nothing in the source could be decoded
  fkEncoderSettings,    // an encoder refused the output's settings
  fkDecoderOpen,        // a stream of the source cannot be decoded at all
  fkSoundConversion,    // sound cannot be brought to the output's channels and rate
  fkPictureScaling,     // pictures cannot be brought to the output's size and format
  fkPictureChanged,     // the source changed its picture size on the way
  fkMuxerRefused,       // the output format refused what the source gave
  fkWriteFailed,        // the output file could not be written
  fkVideoEncoding,      // the video encoder failed on the way
  fkAudioEncoding,      // the audio encoder failed on the way
  fkDamagedSource,      // the source cannot be read past a point
  fkSourceShort,        // finished, but the source ends before its declared end
  fkSourceChanged,      // finished, but the source changed while converted
  fkSourceCut,          // finished, but the source breaks off inside a packet
  fkSourceFrames,       // finished, but the source holds fewer frames than declared
  fkStartPastEnd,       // the cut's start lies at or past the end of what decodes
  fkJoinMissingStream,  // a joined source lacks the sound or picture the others have
};

// What the queue knows beside the message.
struct TFailureContext {
  const TOutputOptions* Output = nullptr;  // the job's output settings
  std::int64_t ConvertedMs = 0;            // how far the job got (0: unknown)
  std::string LibraryLine;                 // the last library error line of the job
};

TFailureKind FailureKindOf(const std::string& engineMessage, const TFailureContext& context);
// The Chinese reason for a failed job, naming the cause and, where the
// message tells them, the stream, the file and the system's reason.
std::string UserFailureReason(const std::string& engineMessage, const TFailureContext& context);
// The Chinese reason for a queued job whose source no longer opens when a
// run starts, telling a file that is gone from one that is there but cannot
// be read.
std::string UnopenedSourceReason(const std::string& sourcePath);
// The Chinese warning for a finished job whose source was incomplete
// (engine note TCustomFFmpeg::IncompleteSource): "源文件不完整：…".
std::string IncompleteSourceWarning(const std::string& engineNote);
