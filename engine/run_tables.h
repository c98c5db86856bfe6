// Records of the tables one transcode builds at its start and releases at
// its end: one InputFile per input file, one InputStream per stream of every
// input file and one OutputStream per stream of every output file, each in
// file order. The records own the per-stream library objects they hold.
#pragma once

#include <cstdint>

#include "engine/library_handles.h"

extern "C" {
#include <libavutil/avutil.h>
}

struct AVFilterContext;
struct AVStream;

struct InputFile {
  int EofReached = 0;
  int FirstStream = 0;  // index of the file's first entry in the InputStream table
  int BufferSize = 0;
  int StreamCount = 0;
};

struct InputStream {
  int FileIndex = 0;
  int Index = 0;
  AVStream* Stream = nullptr;  // belongs to the input container
  int Discard = 1;             // true until some output stream uses it
  int DecodingNeeded = 0;
  std::int64_t SampleIndex = 0;
  std::int64_t ReadStart = 0;              // µs, wall clock (rate emulation)
  std::int64_t NextPts = AV_NOPTS_VALUE;   // µs
  std::int64_t Pts = 0;                    // µs
  int IsStart = 1;
  int Flushed = 0;  // join mode: the file ended and the decoder was flushed
  // Video filter graph of this stream; the two ends belong to it.
  TFilterGraphPtr FilterGraph;
  AVFilterContext* OutputFilter = nullptr;
  AVFilterContext* InputFilter = nullptr;
  TFramePtr FilterFrame;
  bool HasFilterFrame = false;
  TFramePtr FilterPicture;
};

struct OutputStream {
  int FileIndex = 0;
  int Index = 0;
  int SourceIndex = 0;          // position of the source in the InputStream table
  AVStream* Stream = nullptr;   // belongs to the output container
  int EncodingNeeded = 0;       // false for stream copy
  int FrameNumber = 0;
  InputStream* SyncInput = nullptr;
  std::int64_t SyncOpts = 0;    // output frame counter in the encoder's time base
  // Video
  bool VideoResample = false;
  TFramePtr PictTmp;
  TSwsContextPtr ResampleContext;
  int ResampleHeight = 0;
  bool VideoCrop = false;
  int CropTop = 0;
  int CropLeft = 0;
  bool VideoPad = false;
  int PadTop = 0;
  int PadBottom = 0;
  int PadLeft = 0;
  int PadRight = 0;
  // Audio
  bool AudioResample = false;
  TSwrContextPtr AudioResampleContext;
  int ReformatPair = -6;  // last (input, output) sample-format pair ReformatContext was made for
  TSwrContextPtr ReformatContext;
  TAudioFifoPtr Fifo;
  // Two-pass statistics file
  TFilePtr LogFile;
};
