// Output streams that take their source's packets unchanged.
#include "engine/setup/stream_copy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/core/codec_time_base.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/core/stream_contexts.h"
#include "engine/setup/stream_setup.h"
#include "libbinding/ffapi.h"

namespace {

// The output format's tag table leaves the source's tag alone when it names
// the stream's own codec, or when the table has no tag for the codec. A tag
// that means another codec there (a transport stream's type 2 is ADPCM in
// the tables of AVI and Matroska) is dropped: the muxer would refuse it.
bool KeepsSourceTag(const AVOutputFormat* format, const AVCodecParameters* par) {
  if (!format->codec_tag) return true;
  return ff.av_codec_get_id(format->codec_tag, par->codec_tag) == par->codec_id ||
         ff.av_codec_get_tag(format->codec_tag, par->codec_id) <= 0;
}

void CopyExtradata(AVCodecContext* enc, const AVCodecParameters* par) {
  ff.av_freep(&enc->extradata);
  enc->extradata_size = 0;
  if (par->extradata_size <= 0 || !par->extradata) return;
  auto* data = static_cast<uint8_t*>(
      ff.av_mallocz(size_t(par->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!data) throw FFmpegException("av_mallocz fail");
  std::copy(par->extradata, par->extradata + par->extradata_size, data);
  enc->extradata = data;
  enc->extradata_size = par->extradata_size;
}

// Field codecs count their time base in ticks; a stream time base finer
// than one frame (and than a millisecond) is replaced by one frame.
AVRational CopyTimeBase(TCustomFFmpeg& e, const InputStream& ist) {
  const AVRational streamBase = ist.Stream->time_base;
  const int ticks = TicksPerFrame(ist.Stream->codecpar->codec_id);
  const AVRational codecBase = StreamCodecTimeBase(e.InputFiles[ist.FileIndex].get(), ist.Stream);
  if (av_q2d(streamBase) < av_q2d(codecBase) * ticks && av_q2d(streamBase) < 1.0 / 1000)
    return {codecBase.num * ticks, codecBase.den};
  return streamBase;
}

void CopyVideo(TCustomFFmpeg& e, AVCodecContext* enc, const AVCodecParameters* par) {
  if (e.OnCustomHook)
    throw FFmpegException("-vcodec copy and CustomHook are incompatible (frames are not decoded)");
  if (e.UsingVideoHooks)
    throw FFmpegException("-vcodec copy and -vhook are incompatible (frames are not decoded)");
  if (e.PreviewFlags != 0)
    throw FFmpegException("-vcodec copy and PostHooks are incompatible (frames are not decoded)");
  enc->pix_fmt = AVPixelFormat(par->format);
  enc->width = par->width;
  enc->height = par->height;
  enc->has_b_frames = par->video_delay;
}

// Copied pictures are not turned upright here, so players must still be
// told how to turn them.
void CopyDisplayMatrix(AVStream* out, const AVStream* in) {
  std::size_t size = 0;
  const std::uint8_t* matrix = ff.av_stream_get_side_data(in, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (!matrix || size == 0) return;
  if (std::uint8_t* copy = ff.av_stream_new_side_data(out, AV_PKT_DATA_DISPLAYMATRIX, size))
    std::memcpy(copy, matrix, size);
}

void CopyAudio(TCustomFFmpeg& e, AVCodecContext* enc, const AVCodecParameters* par) {
  if (e.AudioVolume != 256)
    throw FFmpegException("-acodec copy and -vol are incompatible (frames are not decoded)");
  if (ff.av_channel_layout_copy(&enc->ch_layout, &par->ch_layout) < 0)
    throw FFmpegException("av_mallocz fail");
  enc->sample_rate = par->sample_rate;
  enc->frame_size = par->frame_size;
  enc->block_align = par->block_align;
  if ((enc->block_align == 1 && enc->codec_id == AV_CODEC_ID_MP3) ||
      enc->codec_id == AV_CODEC_ID_AC3)
    enc->block_align = 0;
}

}  // namespace

void PrepareStreamCopy(TCustomFFmpeg& e, OutputStream& ost, const InputStream& ist) {
  AVCodecContext* enc = EncoderContext(e, ost);
  const AVCodecParameters* par = ist.Stream->codecpar;
  enc->codec_id = par->codec_id;
  enc->codec_type = par->codec_type;
  if (!enc->codec_tag && KeepsSourceTag(e.OutputFiles[ost.FileIndex]->oformat, par))
    enc->codec_tag = par->codec_tag;
  enc->bit_rate = par->bit_rate;
  CopyExtradata(enc, par);
  enc->time_base = CopyTimeBase(e, ist);
  switch (par->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      CopyVideo(e, enc, par);
      CopyDisplayMatrix(ost.Stream, ist.Stream);
      break;
    case AVMEDIA_TYPE_AUDIO:
      CopyAudio(e, enc, par);
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      enc->width = par->width;
      enc->height = par->height;
      break;
    default:
      throw FFmpegException("invalid codec_type of output stream");
  }
  // The muxer reads the stream's parameters; the context stays the
  // engine's record of them.
  if (ff.avcodec_parameters_from_context(ost.Stream->codecpar, enc) < 0)
    throw FFmpegException("av_mallocz fail");
  ost.Stream->time_base = enc->time_base;
}
