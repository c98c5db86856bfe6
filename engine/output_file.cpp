// Placeholder until output creation lands; replaced whole by it.
#include "engine/output_file.h"

#include "engine/ffmpeg_exception.h"

// Raises FFmpegException at once with a fixed message; it opens nothing and uses neither argument.
bool OpenOutputFile(TCustomFFmpeg&, const std::string&) {
  throw FFmpegException("Output creation is not available");
}
// Each of the three stream creators below raises the same FFmpegException, whatever output context
// is passed, null included.
void NewVideoStream(TCustomFFmpeg&, AVFormatContext*) {
  throw FFmpegException("Output creation is not available");
}
void NewAudioStream(TCustomFFmpeg&, AVFormatContext*) {
  throw FFmpegException("Output creation is not available");
}
void NewSubtitleStream(TCustomFFmpeg&, AVFormatContext*) {
  throw FFmpegException("Output creation is not available");
}
