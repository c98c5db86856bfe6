#include "engine/custom_ffmpeg.h"
#include "engine/ffmpeg_exception.h"

// Stream mapping, codec set-up and the transcode loop plug in here.
void TCustomFFmpeg::Transcode() { throw FFmpegException("Transcoding is not available"); }
