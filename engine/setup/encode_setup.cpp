/*
 * Prepares an output stream that is decoded and encoded again. Audio gets a packed 16-bit FIFO and
 * a resample decision. Video gets its encoder frame shaped to the source (rotation, crop, pixel
 * aspect, chroma grid, borders), then crop, pad and scaler state, the colour description and an
 * optional filter graph. PrepareEncoding dispatches by media type, and PrepareTwoPassLog
 * separately opens or reads the per-stream pass log. ShapeEncoderFrame must run before
 * PrepareVideo sets its crop, pad and resample flags, because those flags read the pads and
 * encoder size it leaves behind.
 */
#include "engine/setup/encode_setup.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <cstdio>
#include <string>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/video/filter_graph.h"
#include "engine/video/picture_shape.h"
#include "engine/options/scaler_flags.h"
#include "engine/setup/colour_description.h"
#include "engine/core/stream_contexts.h"
#include "engine/setup/stream_setup.h"
#include "libbinding/ffapi.h"

namespace {

// The audio path keeps its samples as packed signed 16-bit.
constexpr int kInitialFifoBytes = 1024;

int EncoderChannels(const TCustomFFmpeg& e, const AVCodecContext* enc) {
  // A layout the encoder already has wins; otherwise the engine's channel count is used, or mono
  // when that count is zero or negative.
  if (enc->ch_layout.nb_channels > 0) return enc->ch_layout.nb_channels;
  return e.AudioChannels > 0 ? e.AudioChannels : 1;
}

void PrepareAudio(TCustomFFmpeg& e, TRunTables& t, OutputStream& ost, InputStream& ist) {
  AVCodecContext* enc = EncoderContext(e, ost);
  AVCodecContext* dec = DecoderContext(e, ist);
  const int channels = EncoderChannels(e, enc);
  // The initial capacity in samples per channel is 1024 bytes over 2 bytes per sample per channel:
  // stereo gives 256, and more than 512 channels would give 0, so it is raised to 1.
  ost.Fifo.reset(ff.av_audio_fifo_alloc(AV_SAMPLE_FMT_S16, channels,
                                        std::max(1, kInitialFifoBytes / (2 * channels))));
  if (!ost.Fifo) throw FFmpegException("av_fifo_init fail");
  ost.ReformatPair = -6;
  // Resampling is needed when the decoder and encoder rates differ, or when the audio sync method
  // is above 1.
  ost.AudioResample = dec->sample_rate != enc->sample_rate || e.AudioSyncMethod > 1;
  // The channel count is recorded under the source stream's table position, not the output's.
  t.RequestedChannels[ost.SourceIndex] = channels;
}

TFramePtr AllocatePicture(const AVCodecContext* enc, const char* failure) {
  TFramePtr picture(ff.av_frame_alloc());
  if (picture) {
    picture->format = enc->pix_fmt;
    picture->width = enc->width;
    picture->height = enc->height;
  }
  // An allocation failure and a buffer failure both raise the caller's message; the frame has the
  // encoder's full size and format, borders included.
  if (!picture || ff.av_frame_get_buffer(picture.get(), 0) < 0) throw FFmpegException(failure);
  return picture;
}

// The pixel grid of a subsampled format: sizes a multiple of the chroma
// step, which encoders of such formats (libx264 among them) insist on.
void RoundToChromaGrid(AVCodecContext* enc) {
  const AVPixFmtDescriptor* d = ff.av_pix_fmt_desc_get(enc->pix_fmt);
  if (!d) return;
  const int stepW = 1 << d->log2_chroma_w, stepH = 1 << d->log2_chroma_h;
  // Sizes are rounded down to the step but never below one step: 4:2:0 (steps 2 and 2) turns
  // 719x481 into 718x480, and a width of 1 becomes 2.
  enc->width = std::max(stepW, enc->width / stepW * stepW);
  enc->height = std::max(stepH, enc->height / stepH * stepH);
}

// Codecs whose streams carry no pixel shape, neither in their own headers
// nor in the containers that hold them (RealMedia, Flash video): players
// show their pixels square, so their pictures are fitted with borders.
constexpr AVCodecID kSquarePixelCodecs[] = {AV_CODEC_ID_RV10, AV_CODEC_ID_RV20, AV_CODEC_ID_FLV1};

bool KeepsNoPixelShape(AVCodecID codec) {
  return std::find(std::begin(kSquarePixelCodecs), std::end(kSquarePixelCodecs), codec) !=
         std::end(kSquarePixelCodecs);
}

// A missing or invalid ratio, such as 0/1, counts as square pixels.
double PixelAspect(AVRational sar) { return sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0; }

// Sample aspect that shows width x height pixels at `displayAspect`.
AVRational SampleAspectFor(double displayAspect, int width, int height) {
  // Pixel aspect is display aspect times height over width, kept to terms of at most 255: 16:9 at
  // 720x576 gives 1.7778 × 576 / 720 ≈ 1.4222, which is 64/45.
  return ff.av_d2q(displayAspect * height / width, 255);
}

// The encoder's frame for the source as shown (cropped, upright): a frame
// that took the source's own size is turned with it, and one shown in the
// whole stored picture's shape (the aspect came from the source) is shown in
// the cropped, upright shape instead; a subsampled encoder gets a size on
// its chroma grid; a frame of any other shape gets the source fitted into it
// with borders (ost's pads), unless the engine's own pads already place it.
// Gives the source size as shown.
void ShapeEncoderFrame(TCustomFFmpeg& e, OutputStream& ost, InputStream& ist, AVCodecContext* enc,
                       const AVCodecContext* dec, int& sourceWidth, int& sourceHeight) {
  const int rotation = StreamRotation(ist.Stream);
  // A rotation the pixel format cannot be turned in is dropped to 0, and the drop is logged.
  ist.Rotation = CanTurnPixelFormat(dec->pix_fmt, rotation) ? rotation : 0;
  if (ist.Rotation != rotation)
    e.Log(EngineLevelInfo, "The source's display rotation cannot be applied to its pixel format");
  // A rotation whose remainder by 180 is 90 swaps the source's width and height.
  const bool across = ist.Rotation % 180 == 90;
  const int cropWidth = e.CropLeft + e.CropRight, cropHeight = e.CropTop + e.CropBottom;
  const int enginePadWidth = e.PadLeft + e.PadRight, enginePadHeight = e.PadTop + e.PadBottom;
  AVRational sar = dec->sample_aspect_ratio;
  if (sar.num <= 0 && ist.Stream) sar = ist.Stream->sample_aspect_ratio;
  const double pixel = PixelAspect(sar);
  // This is the whole decoded picture as displayed: 720x576 with 16/15 pixels gives 768/576 ≈
  // 1.333.
  const double storedAspect = double(dec->width) * pixel / std::max(1, dec->height);
  sourceWidth = (across ? dec->height : dec->width) - cropWidth;
  sourceHeight = (across ? dec->width : dec->height) - cropHeight;
  // When the picture is turned across, the stored pixel's width becomes its height, so the pixel
  // aspect is inverted.
  const double sourceAspect =
      double(sourceWidth) * (across ? 1 / pixel : pixel) / std::max(1, sourceHeight);

  const double frameAspect =
      double(enc->width) * PixelAspect(enc->sample_aspect_ratio) / std::max(1, enc->height);
  // Explicit engine pads are taken as given, and the encoder size, sample aspect and chroma grid
  // are left untouched.
  if (enginePadWidth + enginePadHeight != 0) {
    ost.PadTop = e.PadTop;
    ost.PadBottom = e.PadBottom;
    ost.PadLeft = e.PadLeft;
    ost.PadRight = e.PadRight;
    return;
  }
  // An encoder size equal to the cropped stored size was taken from the source, so it turns with
  // the picture: 1920x1080 turned by 90 becomes 1080x1920.
  if (across && enc->width == dec->width - cropWidth && enc->height == dec->height - cropHeight)
    std::swap(enc->width, enc->height);
  RoundToChromaGrid(enc);
  // The frame's aspect is measured before the swap and rounding; within the tolerance of the
  // stored shape, the frame counts as the source's own and is given the cropped, upright aspect.
  const bool ownShape = std::abs(frameAspect / storedAspect - 1) < kShapeTolerance;
  if (KeepsNoPixelShape(enc->codec_id))
    enc->sample_aspect_ratio = {1, 1};
  else
    enc->sample_aspect_ratio =
        SampleAspectFor(ownShape ? sourceAspect : frameAspect, enc->width, enc->height);
  const TShapeFit fit = FitShape(enc->width, enc->height, enc->sample_aspect_ratio, sourceAspect);
  ost.PadTop = fit.Top;
  ost.PadBottom = fit.Bottom;
  ost.PadLeft = fit.Left;
  ost.PadRight = fit.Right;
  // The stream's aspect is kept equal to the encoder's, so the container states the same pixel
  // shape.
  if (ost.Stream) ost.Stream->sample_aspect_ratio = enc->sample_aspect_ratio;
}

void PrepareVideo(TCustomFFmpeg& e, OutputStream& ost, InputStream& ist) {
  AVCodecContext* enc = EncoderContext(e, ost);
  AVCodecContext* dec = DecoderContext(e, ist);
  ist.SetupWidth = dec->width;
  ist.SetupHeight = dec->height;
  ist.SetupFormat = dec->pix_fmt;
  int sourceWidth = 0, sourceHeight = 0;
  ShapeEncoderFrame(e, ost, ist, enc, dec, sourceWidth, sourceHeight);
  const int padWidth = ost.PadLeft + ost.PadRight, padHeight = ost.PadTop + ost.PadBottom;
  ost.VideoCrop = e.CropTop + e.CropBottom + e.CropLeft + e.CropRight != 0;
  ost.VideoPad = padWidth + padHeight != 0;
  // Scaling is skipped only when source plus borders fills the frame exactly in the same pixel
  // format. For example, a 720x560 source with 8+8 vertical pads going into 720x576, with the same
  // format on both sides, needs no scaler.
  ost.VideoResample = !(sourceWidth + padWidth == enc->width &&
                        sourceHeight + padHeight == enc->height && dec->pix_fmt == enc->pix_fmt);
  if (ost.VideoCrop) {
    ost.CropTop = e.CropTop;
    ost.CropLeft = e.CropLeft;
  }
  // Padding without scaling still needs a picture of the full encoder size.
  if (ost.VideoPad && !ost.VideoResample)
    ost.PictTmp = AllocatePicture(enc, "avpicture_alloc fail");
  if (ost.VideoResample) {
    ost.PictTmp = AllocatePicture(enc, "Cannot allocate temp picture, check pix fmt");
    e.SwsFlags = ScalerOptionFlags(e);
    // The scaler maps the cropped, upright source size to the frame minus its borders.
    ost.ResampleContext.reset(ff.sws_getContext(
        sourceWidth, sourceHeight, dec->pix_fmt, enc->width - padWidth, enc->height - padHeight,
        enc->pix_fmt, int(e.SwsFlags), nullptr, nullptr, nullptr));
    if (!ost.ResampleContext) throw FFmpegException("Cannot get resampling context");
    ost.ResampleHeight = sourceHeight;
  }
  KeepColourDescription(*dec, *enc, !FiltersChangeColours(e.VideoFilters));
  // This is cleared so that a message SetupFilterGraph leaves can be told from an earlier one.
  e.LastError.clear();
  if (e.FiltersEnabled && SetupFilterGraph(e, ost, ist) != 0) {
    if (e.LastError.empty()) throw FFmpegException("Error opening filters!");
    throw FFmpegException("Error opening filters: " + e.LastError);
  }
}

}  // namespace

void PrepareEncoding(TCustomFFmpeg& e, TRunTables& t, OutputStream& ost, InputStream& ist) {
  const int type = OutputMediaType(e, ost);
  // Data and attachment streams are refused; subtitles are marked for codec work but need no
  // preparation here.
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
  // Names are capped at 1023 characters.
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
  // The size comes from seeking to the end; a failed seek or tell is reported the same way as an
  // unreadable file.
  if (std::fseek(file.get(), 0, SEEK_END) == 0) size = std::ftell(file.get());
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
    throw FFmpegException::Format("Cannot read log file %s for pass-2 encoding", name.c_str());
  // One byte more is allocated for the terminating zero, which is written after the bytes actually
  // read, so a short read yields a shorter string.
  TAvBytesPtr text(static_cast<std::uint8_t*>(ff.av_malloc(size_t(size) + 1)));
  if (!text) throw FFmpegException("Could not allocate log buffer");
  const size_t got = std::fread(text.get(), 1, size_t(size), file.get());
  // The file is closed before the text is handed to the encoder.
  file.reset();
  text.get()[got] = 0;
  enc->stats_in = reinterpret_cast<char*>(text.get());
  // stats_in only points into the buffer; the run tables own the buffer, paired with its encoder.
  t.StatsInputs.push_back({enc, std::move(text)});
}
