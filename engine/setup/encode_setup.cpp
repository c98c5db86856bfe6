#include "engine/setup/encode_setup.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/video/filter_graph.h"
#include "engine/options/scaler_flags.h"
#include "engine/setup/stream_contexts.h"
#include "engine/setup/stream_setup.h"
#include "libbinding/ffapi.h"

namespace {

// The audio path keeps its samples as packed signed 16-bit.
constexpr int kInitialFifoBytes = 1024;

int EncoderChannels(const TCustomFFmpeg& e, const AVCodecContext* enc) {
  if (enc->ch_layout.nb_channels > 0) return enc->ch_layout.nb_channels;
  return e.AudioChannels > 0 ? e.AudioChannels : 1;
}

void PrepareAudio(TCustomFFmpeg& e, TRunTables& t, OutputStream& ost, InputStream& ist) {
  AVCodecContext* enc = EncoderContext(e, ost);
  AVCodecContext* dec = DecoderContext(e, ist);
  const int channels = EncoderChannels(e, enc);
  ost.Fifo.reset(ff.av_audio_fifo_alloc(AV_SAMPLE_FMT_S16, channels,
                                        std::max(1, kInitialFifoBytes / (2 * channels))));
  if (!ost.Fifo) throw FFmpegException("av_fifo_init fail");
  ost.ReformatPair = -6;
  ost.AudioResample = dec->sample_rate != enc->sample_rate || e.AudioSyncMethod > 1;
  t.RequestedChannels[ost.SourceIndex] = channels;
}

TFramePtr AllocatePicture(const AVCodecContext* enc, const char* failure) {
  TFramePtr picture(ff.av_frame_alloc());
  if (picture) {
    picture->format = enc->pix_fmt;
    picture->width = enc->width;
    picture->height = enc->height;
  }
  if (!picture || ff.av_frame_get_buffer(picture.get(), 0) < 0) throw FFmpegException(failure);
  return picture;
}

void PrepareVideo(TCustomFFmpeg& e, OutputStream& ost, InputStream& ist) {
  AVCodecContext* enc = EncoderContext(e, ost);
  AVCodecContext* dec = DecoderContext(e, ist);
  const int cropWidth = e.CropLeft + e.CropRight, cropHeight = e.CropTop + e.CropBottom;
  const int padWidth = e.PadLeft + e.PadRight, padHeight = e.PadTop + e.PadBottom;
  ist.SetupWidth = dec->width;
  ist.SetupHeight = dec->height;
  ist.SetupFormat = dec->pix_fmt;
  ost.VideoCrop = e.CropTop + e.CropBottom + e.CropLeft + e.CropRight != 0;
  ost.VideoPad = e.PadTop + e.PadBottom + e.PadLeft + e.PadRight != 0;
  ost.VideoResample =
      !(dec->width - cropWidth + padWidth == enc->width &&
        dec->height - cropHeight + padHeight == enc->height && dec->pix_fmt == enc->pix_fmt);
  if (ost.VideoCrop) {
    ost.CropTop = e.CropTop;
    ost.CropLeft = e.CropLeft;
  }
  if (ost.VideoPad) {
    ost.PadTop = e.PadTop;
    ost.PadBottom = e.PadBottom;
    ost.PadLeft = e.PadLeft;
    ost.PadRight = e.PadRight;
    if (!ost.VideoResample) ost.PictTmp = AllocatePicture(enc, "avpicture_alloc fail");
  }
  if (ost.VideoResample) {
    ost.PictTmp = AllocatePicture(enc, "Cannot allocate temp picture, check pix fmt");
    e.SwsFlags = ScalerOptionFlags(e);
    ost.ResampleContext.reset(ff.sws_getContext(
        dec->width - cropWidth, dec->height - cropHeight, dec->pix_fmt, enc->width - padWidth,
        enc->height - padHeight, enc->pix_fmt, int(e.SwsFlags), nullptr, nullptr, nullptr));
    if (!ost.ResampleContext) throw FFmpegException("Cannot get resampling context");
    ost.ResampleHeight = e.FiltersEnabled ? dec->height : dec->height - cropHeight;
  }
  e.LastError.clear();
  if (e.FiltersEnabled && SetupFilterGraph(e, ost, ist) != 0) {
    if (e.LastError.empty()) throw FFmpegException("Error opening filters!");
    throw FFmpegException("Error opening filters: " + e.LastError);
  }
}

}  // namespace

void PrepareEncoding(TCustomFFmpeg& e, TRunTables& t, OutputStream& ost, InputStream& ist) {
  const int type = OutputMediaType(e, ost);
  if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_SUBTITLE)
    throw FFmpegException("invalid codec_type of output stream");
  ost.EncodingNeeded = 1;
  ist.DecodingNeeded = 1;
  if (type == AVMEDIA_TYPE_AUDIO) PrepareAudio(e, t, ost, ist);
  if (type == AVMEDIA_TYPE_VIDEO) PrepareVideo(e, ost, ist);
}

void PrepareTwoPassLog(TCustomFFmpeg& e, TRunTables& t, OutputStream& ost, int position) {
  AVCodecContext* enc = EncoderContext(e, ost);
  if (!(enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2))) return;
  std::string name =
      (e.PassLogFilePrefix.empty() ? std::string("ffmpeg2pass") : e.PassLogFilePrefix) + "-" +
      std::to_string(position) + ".log";
  if (name.size() > 1023) name.resize(1023);
  if (enc->flags & AV_CODEC_FLAG_PASS1) {
    TFilePtr file(std::fopen(name.c_str(), "wb"));
    if (!file)
      throw FFmpegException::Format("Cannot write log file %s for pass-1 encoding", name.c_str());
    ost.LogFile = std::move(file);
    return;
  }
  TFilePtr file(std::fopen(name.c_str(), "rb"));
  if (!file)
    throw FFmpegException::Format("Cannot read log file %s for pass-2 encoding", name.c_str());
  long size = -1;
  if (std::fseek(file.get(), 0, SEEK_END) == 0) size = std::ftell(file.get());
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
    throw FFmpegException::Format("Cannot read log file %s for pass-2 encoding", name.c_str());
  TAvBytesPtr text(static_cast<std::uint8_t*>(ff.av_malloc(size_t(size) + 1)));
  if (!text) throw FFmpegException("Could not allocate log buffer");
  const size_t got = std::fread(text.get(), 1, size_t(size), file.get());
  file.reset();
  text.get()[got] = 0;
  enc->stats_in = reinterpret_cast<char*>(text.get());
  t.StatsInputs.push_back({enc, std::move(text)});
}
