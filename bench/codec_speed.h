// Throughput of one codec with a given thread setting, in this process, on
// generated pictures and sound: what the automatic codec-thread rule is
// measured with.
#pragma once

#include <string>
#include <vector>

#include "engine/core/library_handles.h"

struct TThreadSetting {
  int Count = 1;
  int Type = 0;  // FF_THREAD_FRAME or FF_THREAD_SLICE; 0: the library's choice
};

struct TSpeed {
  double FramesPerSecond = 0;
  double CpuPerWall = 0;  // cores kept busy on average
  double WallSeconds = 0;
  double Frames = 0;
  // CPU time of every thread of the process, and of the busiest one, in the
  // measurement: what the work costs, and how it splits, whatever other work
  // on the machine does to the wall time.
  double CpuSeconds = 0;
  double BusiestThreadSeconds = 0;
};

// Pictures of the given size in yuv420p: a textured scene panning under a
// moving box, so encoders see detail and motion. `count` distinct ones,
// used in turn.
std::vector<TFramePtr> MakePictures(int width, int height, int count);

// Encodes `frames` pictures (cycling through `pictures`) with the encoder,
// flushed; the opening is not timed.
TSpeed TimeVideoEncoder(const std::string& encoder, const std::vector<TFramePtr>& pictures,
                        int frames, TThreadSetting threads);

// The packets of `frames` pictures coded by `encoder`, as input for a decoder.
std::vector<TPacketPtr> EncodeClip(const std::string& encoder,
                                   const std::vector<TFramePtr>& pictures, int frames);
// Decodes the packets `repeats` times over as one stream with the codec's
// decoder, flushed; frames per second.
TSpeed TimeVideoDecoder(const std::string& decoder, const std::vector<TPacketPtr>& packets,
                        int repeats, TThreadSetting threads);

// Encodes `seconds` of stereo 48 kHz sound; encoder frames per second.
// `realTime` receives how many times faster than real time that is.
TSpeed TimeAudioEncoder(const std::string& encoder, double seconds, TThreadSetting threads,
                        double& realTime);

// The thread settings worth measuring for the codec beyond one thread:
// two threads of each kind it has.
std::vector<TThreadSetting> ThreadSettingsOf(const std::string& name, bool encoder);
