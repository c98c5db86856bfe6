/*
 * Appends one line per encoded video frame to the stats file, which is opened for writing on the
 * first call even when that call's stream turns out not to be video. Each line gives the frame
 * number, quantizer, optional PSNR, frame size, total video size, time and bit rates.
 */
#include "engine/transcode/video_stats.h"

#include <cmath>
#include <cstdio>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/core/run_tables.h"
#include "engine/core/stream_contexts.h"
#include "libbinding/ffapi.h"

double Psnr(double error) { return -10.0 * std::log10(error); }

void WriteVideoStats(TCustomFFmpeg& e, OutputStream& ost, int frameSize) {
  if (!e.VstatsFile) {
    e.VstatsFile.reset(std::fopen(e.VstatsFileName.c_str(), "w"));
    if (!e.VstatsFile) throw FFmpegException("fopen fail: " + e.VstatsFileName);
  }
  const AVCodecContext* enc = EncoderContext(e, ost);
  if (enc->codec_type != AVMEDIA_TYPE_VIDEO) return;
  std::FILE* f = e.VstatsFile.get();
  // LastQuality is in lambda units; dividing by FF_QP2LAMBDA gives the quantizer.
  std::fprintf(f, "frame= %5d q= %2.1f ", ost.FrameNumber, ost.LastQuality / double(FF_QP2LAMBDA));
  if (enc->flags & AV_CODEC_FLAG_PSNR)
    std::fprintf(f, "PSNR= %6.2f ",
                 Psnr(double(ost.LastErrors[0]) / (enc->width * enc->height * 255.0 * 255.0)));
  std::fprintf(f, "f_size= %6d ", frameSize);
  const double timeBase = av_q2d(enc->time_base);
  double ti1 = double(ost.SyncOpts) * timeBase;
  // The floor of 0.01 s keeps the average rate finite on the first frames.
  if (ti1 < 0.01) ti1 = 0.01;
  // One frame counts as one time-base tick: 5000 bytes at 1/25 gives 5000 * 8 * 25 / 1000 = 1000
  // kbit/s.
  const double bitrate = timeBase > 0 ? frameSize * 8 / timeBase / 1000.0 : 0;
  const double averageBitrate = double(e.VideoSize) * 8 / ti1 / 1000.0;
  std::fprintf(f, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
               double(e.VideoSize) / 1024, ti1, bitrate, averageBitrate);
  std::fprintf(f, "type= %c\n", ff.av_get_picture_type_char(AVPictureType(ost.LastPictType)));
}
