// What a media file holds, as the libraries read it, for assertions.
#pragma once

#include <string>
#include <vector>

#include "libbinding/av_handles.h"

struct TStreamReadBack {
  std::string type;    // "video", "audio", "subtitle", "data"
  std::string codec;   // codec name: "mpeg4", "h264", "mp2", "pcm_s16le" …
  std::string format;  // pixel or sample format name: "yuv420p", "fltp" …
  int width = 0, height = 0;
  double frameRate = 0;        // frames per second, as the libraries guess it
  bool interlaced = false;     // the stream declares a field order
  double sampleAspect = 1;     // pixel shape as a player takes it (1: square)
  bool displayMatrix = false;  // the stream asks players to turn its pictures
  bool rotateTag = false;
  // The libraries' AVColorPrimaries and AVColorTransferCharacteristic
  // values the stream declares (2: unspecified).
  int colorPrimaries = 2;
  int colorTransfer = 2;
  int sampleRate = 0, channels = 0;
  // From the packets' time stamps, in seconds: the first packet's time, and
  // the end of the last packet minus that.
  double startTime = 0;
  double duration = 0;
  int packets = 0;
};

struct TReadBack {
  std::string container;  // demuxer name: "avi", "mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm" …
  double duration = 0;    // the container's own duration in seconds, 0 when unknown
  std::vector<TStreamReadBack> streams;

  // The first stream of that type, or null.
  const TStreamReadBack* Find(const std::string& type) const;
};

// Opens the file (through the "unicode:utf8:" opener when its name needs it),
// reads its stream information and every packet. Throws std::runtime_error
// when the file cannot be opened or read.
TReadBack ReadBack(const std::string& path);

// The stream type names of TStreamReadBack::type for an AVMediaType value
// ("other" for the rest).
const char* StreamTypeName(int mediaType);

// Video picture number `index` of a file, decoded; null when the file does
// not open or has fewer pictures.
TFramePtr PictureAt(const std::string& path, int index = 0);
