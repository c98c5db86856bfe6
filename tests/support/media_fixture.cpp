/*
 * Generates small synthetic media files for tests from a TFixtureSpec: a video stream with a
 * moving test pattern and an audio stream with a sine tone. MakeMediaFile picks a muxer and builds
 * the streams. It then asks the unfinished stream whose next timestamp is earliest for a frame and
 * encodes it, so packets reach the interleaver in time order. Finally it drains every encoder and
 * writes the trailer. Bit-exact flags and deterministic content make files identical between runs.
 * Optional distortions are added along the way: early or jumping timestamps, a size or format
 * change halfway, black or silent starts, and grain.
 */
#include "tests/support/media_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "libbinding/file_names.h"
#include "libbinding/loader.h"
#include "libbinding/unicode_protocol.h"
#include "tests/support/av_handles.h"

using namespace qv_fixture;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Container names people write that are not muxer names.
const struct {
  const char* alias;
  const char* muxer;
} kContainerAliases[] = {{"mkv", "matroska"}, {"mpg", "mpeg"}, {"ts", "mpegts"}};

// An alias is resolved first, so "mkv" becomes "matroska". An empty container lets the path's
// extension choose. This throws rather than returning null.
const AVOutputFormat* FindMuxer(const std::string& container, const std::string& path) {
  std::string name = container;
  for (const auto& a : kContainerAliases)
    if (name == a.alias) name = a.muxer;
  const AVOutputFormat* fmt = name.empty() ? ff.av_guess_format(nullptr, path.c_str(), nullptr)
                                           : ff.av_guess_format(name.c_str(), nullptr, nullptr);
  if (!fmt) throw std::runtime_error("No muxer '" + container + "' for " + path);
  return fmt;
}

// An exact encoder name wins, whatever its capabilities. Otherwise the name is taken as a codec
// name, and the first registered encoder for that codec that is neither hardware nor experimental
// is returned. The result is null when neither matches.
const AVCodec* FindEncoder(const std::string& name) {
  if (const AVCodec* c = ff.avcodec_find_encoder_by_name(name.c_str())) return c;
  const AVCodecDescriptor* d = ff.avcodec_descriptor_get_by_name(name.c_str());
  if (!d) return nullptr;
  // Hardware encoders are listed in most builds but seldom usable on a test machine.
  void* it = nullptr;
  while (const AVCodec* c = ff.av_codec_iterate(&it))
    if (c->id == d->id && ff.av_codec_is_encoder(c) &&
        !(c->capabilities & (AV_CODEC_CAP_HARDWARE | AV_CODEC_CAP_EXPERIMENTAL)))
      return c;
  return nullptr;
}

// One encoded stream: its encoder, its muxer stream, and the time of the
// next frame and of the end, in the encoder's time base.
class TOutStream {
 public:
  virtual ~TOutStream() = default;
  virtual TFramePtr NextFrame() = 0;

  // Video counts both values in frames and audio in samples, because each time base is one frame
  // or one sample.
  bool Done() const { return next_ >= end_; }
  // av_compare_ts orders timestamps across different time bases, so a video frame number and an
  // audio sample number can be compared.
  bool Before(const TOutStream& o) const {
    return ff.av_compare_ts(next_, enc_->time_base, o.next_, o.enc_->time_base) < 0;
  }
  // Sends one frame (null: the end) and writes every packet that comes back.
  void Encode(AVFrame* frame, AVFormatContext* oc, AVPacket* pkt) {
    // A null frame starts draining; receive then returns each buffered packet, followed by
    // AVERROR_EOF.
    CheckAv(ff.avcodec_send_frame(enc_.get(), frame), std::string("Encoding ") + enc_->codec->name);
    for (;;) {
      int r = ff.avcodec_receive_packet(enc_.get(), pkt);
      // EAGAIN means the encoder wants more input and EOF means it is drained; in both cases no
      // packet is pending.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      CheckAv(r, std::string("Encoding ") + enc_->codec->name);
      // The muxer may change the stream's time base when it writes the header, so packets are
      // rescaled from the encoder's time base.
      ff.av_packet_rescale_ts(pkt, enc_->time_base, st_->time_base);
      // Every second packet gets pts and dts pulled back by earlyUs_, so it overlaps the packet
      // before it. packets_ only advances while earlyUs_ is non-zero. Example: 20000 µs in a
      // 1/44100 stream is 882 ticks.
      if (earlyUs_ != 0 && packets_++ % 2 == 1) {
        const std::int64_t early =
            ff.av_rescale_q(earlyUs_, AVRational{1, 1000000}, st_->time_base);
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= early;
        if (pkt->dts != AV_NOPTS_VALUE) pkt->dts -= early;
      }
      // Each packet whose original dts is at or past jumpAtUs_ is shifted later by jumpByUs_,
      // which leaves a gap. Packets without a dts are never shifted.
      if (jumpByUs_ != 0 && pkt->dts != AV_NOPTS_VALUE &&
          ff.av_rescale_q(pkt->dts, st_->time_base, AVRational{1, 1000000}) >= jumpAtUs_) {
        const std::int64_t by = ff.av_rescale_q(jumpByUs_, AVRational{1, 1000000}, st_->time_base);
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += by;
        pkt->dts += by;
      }
      pkt->stream_index = st_->index;
      // On success the muxer takes the packet's data and resets pkt, so pkt can be reused by the
      // next receive.
      CheckAv(ff.av_interleaved_write_frame(oc, pkt), "Writing a packet");
    }
  }

 protected:
  // Only allocates and flags the encoder; the subclass sets its parameters before calling Open.
  TOutStream(const std::string& codecName, AVFormatContext* oc) {
    const AVCodec* codec = FindEncoder(codecName);
    if (!codec) throw std::runtime_error("No encoder for '" + codecName + "' in this build");
    enc_.reset(CheckAlloc(ff.avcodec_alloc_context3(codec), "Encoder context"));
    enc_->flags |= AV_CODEC_FLAG_BITEXACT;
    // Muxers that want extradata in the header need the encoder to produce it globally.
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) enc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  // Opens the configured encoder and adds its stream to the output.
  void Open(AVFormatContext* oc, const TFixtureSpec& spec) {
    // Set in the shared Open, so a jump applies to video and audio alike.
    jumpAtUs_ = std::llround(spec.jumpAt * 1000000);
    jumpByUs_ = std::llround(spec.jumpBy * 1000000);
    {
      std::lock_guard lock(CodecLock());
      CheckAv(ff.avcodec_open2(enc_.get(), enc_->codec, nullptr),
              std::string("Cannot open encoder ") + enc_->codec->name);
    }
    // The stream is added after the encoder has opened, so its parameters, including any
    // extradata, come from a fully set-up context.
    st_ = CheckAlloc(ff.avformat_new_stream(oc, nullptr), "New stream");
    st_->time_base = enc_->time_base;
    CheckAv(ff.avcodec_parameters_from_context(st_->codecpar, enc_.get()), "Stream parameters");
  }

  TCodecContextPtr enc_;
  AVStream* st_ = nullptr;
  std::int64_t next_ = 0, end_ = 0;
  std::int64_t earlyUs_ = 0;                  // every second packet is stamped this early
  std::int64_t jumpAtUs_ = 0, jumpByUs_ = 0;  // packets from jumpAt on are stamped later
  int packets_ = 0;
};

TFramePtr NewVideoFrame(AVPixelFormat format, int width, int height) {
  TFramePtr f(CheckAlloc(ff.av_frame_alloc(), "Video frame"));
  f->format = format;
  f->width = width;
  f->height = height;
  CheckAv(ff.av_frame_get_buffer(f.get(), 0), "Video frame buffer");
  return f;
}

// A gradient that drifts with the frame number, and a white box sliding
// right, so motion and field order show in every frame.
void DrawPattern(AVFrame* f, std::int64_t i) {
  // Luma is x + y + 3i, wrapping at 256, so the gradient shifts three levels per frame.
  for (int y = 0; y < f->height; ++y)
    for (int x = 0; x < f->width; ++x)
      f->data[0][y * f->linesize[0] + x] = std::uint8_t(x + y + i * 3);
  // The chroma planes are half size, rounded up, as in 4:2:0. Cb varies by row and Cr by column.
  for (int y = 0; y < (f->height + 1) / 2; ++y)
    for (int x = 0; x < (f->width + 1) / 2; ++x) {
      f->data[1][y * f->linesize[1] + x] = std::uint8_t(128 + y + i * 2);
      f->data[2][y * f->linesize[2] + x] = std::uint8_t(64 + x + i * 5);
    }
  // The box side is an eighth of the smaller dimension and at least 2. The box moves 4 pixels a
  // frame and wraps within the width. Example: at 320x240 the box is 30 pixels, at row 80, with
  // its left edge at 4i mod 290.
  const int box = std::max(2, std::min(f->width, f->height) / 8);
  const int left = int(i * 4 % std::max(1, f->width - box)), top = f->height / 3;
  for (int y = top; y < std::min(f->height, top + box); ++y)
    for (int x = left; x < left + box; ++x) f->data[0][y * f->linesize[0] + x] = 235;
}

// A grain that is the same in every frame and every run (a small linear
// congruential generator), so the files stay bit-exact.
void AddGrain(AVFrame* f, int amplitude) {
  // Reseeded on every call, so every frame gets identical grain.
  std::uint32_t state = 12345;
  for (int y = 0; y < f->height; ++y)
    for (int x = 0; x < f->width; ++x) {
      state = state * 1664525u + 1013904223u;
      std::uint8_t& v = f->data[0][y * f->linesize[0] + x];
      // Adds 0 to amplitude-1 from the generator's upper bits, wrapping past 255; the amplitude
      // must be positive.
      v = std::uint8_t(v + (state >> 16) % std::uint32_t(amplitude));
    }
}

// Black in the planes of yuv420p.
void Blacken(AVFrame* f) {
  // 16 is black luma and 128 is neutral chroma in limited-range YUV.
  for (int y = 0; y < f->height; ++y) std::fill_n(f->data[0] + y * f->linesize[0], f->width, 16);
  for (int p = 1; p < 3; ++p)
    for (int y = 0; y < (f->height + 1) / 2; ++y)
      std::fill_n(f->data[p] + y * f->linesize[p], (f->width + 1) / 2, 128);
}

class TVideoOut : public TOutStream {
 public:
  TVideoOut(const TFixtureSpec& spec, AVFormatContext* oc) : TOutStream(spec.videoCodec, oc) {
    AVCodecContext* c = enc_.get();
    c->width = spec.width;
    c->height = spec.height;
    // The time base is one frame, so next_ and pts count frames; 30000/1001 gives a time base of
    // 1001/30000.
    c->time_base = {spec.frameRateDen, spec.frameRateNum};
    c->framerate = {spec.frameRateNum, spec.frameRateDen};
    c->pix_fmt = PixelFormat(spec, c->codec);
    if (spec.colorPrimaries) c->color_primaries = AVColorPrimaries(spec.colorPrimaries);
    if (spec.colorTransfer) c->color_trc = AVColorTransferCharacteristic(spec.colorTransfer);
    if (spec.colorSpace) c->colorspace = AVColorSpace(spec.colorSpace);
    c->bit_rate = spec.videoBitRate;
    c->gop_size = 12;
    // With no B-frames, the encoder does not reorder frames.
    c->max_b_frames = 0;
    if (spec.interlaced) {
      c->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
      // Matches the top-field-first flags that NextFrame sets on each frame.
      c->field_order = AV_FIELD_TT;
    }
    interlaced_ = spec.interlaced;
    if (spec.sampleAspectNum > 0 && spec.sampleAspectDen > 0)
      c->sample_aspect_ratio = {spec.sampleAspectNum, spec.sampleAspectDen};
    Open(oc, spec);
    st_->sample_aspect_ratio = c->sample_aspect_ratio;
    if (spec.displayRotation != 0) {
      auto* matrix = reinterpret_cast<std::int32_t*>(CheckAlloc(
          ff.av_stream_new_side_data(st_, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t)),
          "Display matrix"));
      // Written as a phone writes a portrait recording to be turned 90
      // degrees clockwise (read back as a rotation of -90 degrees).
      ff.av_display_rotation_set(matrix, spec.displayRotation);
    }
    // Frames for the duration: 2 s at 25/1 is 50, and 2 s at 30000/1001 rounds 59.94 up to 60.
    end_ = std::llround(spec.duration * spec.frameRateNum / spec.frameRateDen);
    blankUntil_ = spec.blankUntil;
    grain_ = spec.grain;
    MakeScaler();
    // The later encoder copies flags, rate and bit rate, but takes its own size or format where
    // the spec gives one. It has no stream of its own: after the swap its packets go into st_,
    // whose parameters describe the first encoder.
    if (spec.laterWidth > 0 || !spec.laterPixelFormat.empty()) {
      later_.reset(CheckAlloc(ff.avcodec_alloc_context3(c->codec), "Encoder context"));
      AVCodecContext* l = later_.get();
      l->flags = c->flags;
      l->width = spec.laterWidth > 0 ? spec.laterWidth : c->width;
      l->height = spec.laterHeight > 0 ? spec.laterHeight : c->height;
      l->time_base = c->time_base;
      l->framerate = c->framerate;
      l->pix_fmt = spec.laterPixelFormat.empty() ? c->pix_fmt
                                                 : ff.av_get_pix_fmt(spec.laterPixelFormat.c_str());
      l->bit_rate = c->bit_rate;
      std::lock_guard lock(CodecLock());
      CheckAv(ff.avcodec_open2(l, l->codec, nullptr), "Cannot open the later encoder");
    }
  }

  TFramePtr NextFrame() override {
    // At frame end_/2 (frame 25 of 50) the later encoder replaces the first, which is freed, and
    // the scaler is rebuilt for the new format.
    if (later_ && next_ >= end_ / 2) {
      std::swap(enc_, later_);
      later_.reset();
      MakeScaler();
    }
    const AVCodecContext* c = enc_.get();
    // When a scaler exists, the pattern is drawn in yuv420p and then converted.
    TFramePtr f = NewVideoFrame(sws_ ? AV_PIX_FMT_YUV420P : c->pix_fmt, c->width, c->height);
    DrawPattern(f.get(), next_);
    if (grain_ > 0) AddGrain(f.get(), grain_);
    // A frame is black when its start time in seconds is before blankUntil_; with blankUntil 1 at
    // 25 fps, frames 0 to 24 are black.
    if (double(next_) * c->time_base.num / c->time_base.den < blankUntil_) Blacken(f.get());
    if (sws_) {
      TFramePtr out = NewVideoFrame(c->pix_fmt, c->width, c->height);
      ff.sws_scale(sws_.get(), f->data, f->linesize, 0, c->height, out->data, out->linesize);
      f = std::move(out);
    }
    f->interlaced_frame = interlaced_;
    f->top_field_first = interlaced_;
    // pts is the frame number; next_ then moves to the following frame.
    f->pts = next_++;
    return f;
  }

 private:
  static AVPixelFormat PixelFormat(const TFixtureSpec& spec, const AVCodec* codec) {
    // Without a requested format, the codec's first listed format is used, or yuv420p when the
    // codec lists none.
    if (spec.pixelFormat.empty()) return codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    AVPixelFormat f = ff.av_get_pix_fmt(spec.pixelFormat.c_str());
    if (f == AV_PIX_FMT_NONE) throw std::runtime_error("Unknown pixel format " + spec.pixelFormat);
    return f;
  }

  // yuvj420p has the planes of yuv420p; the pattern is drawn straight into it.
  void MakeScaler() {
    const AVCodecContext* c = enc_.get();
    sws_.reset();
    // The scaler is cleared first, so a switch to yuv420p leaves no stale scaler.
    if (c->pix_fmt == AV_PIX_FMT_YUV420P || c->pix_fmt == AV_PIX_FMT_YUVJ420P) return;
    sws_.reset(ff.sws_getContext(c->width, c->height, AV_PIX_FMT_YUV420P, c->width, c->height,
                                 c->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws_) throw std::runtime_error("No conversion to the encoder's pixel format");
  }

  TSwsPtr sws_;
  TCodecContextPtr later_;
  bool interlaced_ = false;
  double blankUntil_ = 0;
  int grain_ = 0;
};

class TToneOut : public TOutStream {
 public:
  TToneOut(const TFixtureSpec& spec, AVFormatContext* oc)
      : TOutStream(spec.audioCodec, oc), hz_(spec.toneHz), blankUntil_(spec.blankUntil) {
    AVCodecContext* c = enc_.get();
    c->sample_rate = spec.sampleRate;
    // The time base is one sample, so next_, end_ and pts count samples.
    c->time_base = {1, spec.sampleRate};
    c->sample_fmt = SampleFormat(spec, c->codec);
    ff.av_channel_layout_uninit(&c->ch_layout);
    ff.av_channel_layout_default(&c->ch_layout, spec.channels);
    if (spec.audioBitRate > 0) c->bit_rate = spec.audioBitRate;
    Open(oc, spec);
    // A late start moves the first pts, for example to 24000 for 0.5 s at 48000 Hz.
    start_ = next_ = std::llround(spec.audioStart * spec.sampleRate);
    earlyUs_ = std::llround(spec.audioOverlap * 1000000);
    end_ = std::llround(spec.duration * spec.sampleRate);
    // The tone is made as packed 16-bit samples and converted to what the encoder takes.
    SwrContext* swr = nullptr;
    // Input and output share the layout and rate, so only the sample format changes and the sample
    // count stays the same.
    CheckAv(ff.swr_alloc_set_opts2(&swr, &c->ch_layout, c->sample_fmt, c->sample_rate,
                                   &c->ch_layout, AV_SAMPLE_FMT_S16, c->sample_rate, 0, nullptr),
            "Sample converter");
    swr_.reset(swr);
    CheckAv(ff.swr_init(swr), "Sample converter");
  }

  TFramePtr NextFrame() override {
    const AVCodecContext* c = enc_.get();
    const int channels = c->ch_layout.nb_channels;
    // Fixed-size encoders get exactly frame_size samples; the others get 1024.
    int n = c->frame_size > 0 && !(c->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)
                ? c->frame_size
                : 1024;
    // Encoders that take only whole frames get a last frame that runs past the end.
    if (c->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
      n = int(std::min<std::int64_t>(n, end_ - next_));
    TFramePtr f(CheckAlloc(ff.av_frame_alloc(), "Audio frame"));
    f->format = c->sample_fmt;
    f->sample_rate = c->sample_rate;
    f->nb_samples = n;
    CheckAv(ff.av_channel_layout_copy(&f->ch_layout, &c->ch_layout), "Channel layout");
    CheckAv(ff.av_frame_get_buffer(f.get(), 0), "Audio frame buffer");
    std::vector<std::int16_t> pcm(std::size_t(n) * channels);
    for (int i = 0; i < n; ++i) {
      // t counts from the audio start, so the tone's phase begins at zero; blanking uses absolute
      // time instead.
      double t = double(next_ - start_ + i) / c->sample_rate;
      const bool blank = double(next_ + i) / c->sample_rate < blankUntil_;
      auto v =
          blank ? std::int16_t(0) : std::int16_t(std::lround(9000 * std::sin(2 * kPi * hz_ * t)));
      std::fill_n(pcm.begin() + std::ptrdiff_t(i) * channels, channels, v);
    }
    const std::uint8_t* in[] = {reinterpret_cast<const std::uint8_t*>(pcm.data())};
    // A single input plane holds the interleaved S16 samples; the output may be planar.
    CheckAv(ff.swr_convert(swr_.get(), f->data, n, in, n), "Sample conversion");
    f->pts = next_;
    next_ += n;
    return f;
  }

 private:
  static AVSampleFormat SampleFormat(const TFixtureSpec& spec, const AVCodec* codec) {
    if (spec.sampleFormat.empty())
      return codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    AVSampleFormat f = ff.av_get_sample_fmt(spec.sampleFormat.c_str());
    if (f == AV_SAMPLE_FMT_NONE)
      throw std::runtime_error("Unknown sample format " + spec.sampleFormat);
    return f;
  }

  double hz_;
  double blankUntil_;
  std::int64_t start_ = 0;
  TSwrPtr swr_;
};

}  // namespace

// True for an exact encoder name, or for a codec name that has a software, non-experimental
// encoder.
bool HasEncoder(const std::string& codecName) { return FindEncoder(codecName) != nullptr; }

void MakeMediaFile(const TFixtureSpec& spec, const std::string& path) {
  if (!spec.video && !spec.audio) throw std::runtime_error("A fixture needs audio or video");
  // The library gets the converted name, while messages keep the caller's path.
  const std::string url = LibraryFileName(path);
  const AVOutputFormat* fmt = FindMuxer(spec.container, path);
  AVFormatContext* raw = nullptr;
  CheckAv(ff.avformat_alloc_output_context2(&raw, fmt, nullptr, url.c_str()), "Output " + path);
  TOutputPtr oc(raw);
  // No time of day, random identifier or version text in the file.
  oc->flags |= AVFMT_FLAG_BITEXACT;

  std::vector<std::unique_ptr<TOutStream>> streams;
  // Video is added first, so it is stream 0 when both streams are present.
  if (spec.video) streams.push_back(std::make_unique<TVideoOut>(spec, oc.get()));
  if (spec.audio) streams.push_back(std::make_unique<TToneOut>(spec, oc.get()));

  // Muxers flagged AVFMT_NOFILE do their own output, so no file is opened for them.
  if (!(fmt->flags & AVFMT_NOFILE))
    CheckAv(OpenOutputUrl(&oc->pb, url, AVIO_FLAG_WRITE, nullptr), "Cannot create " + path);
  CheckAv(ff.avformat_write_header(oc.get(), nullptr), "Header of " + path);
  TPacketPtr pkt(CheckAlloc(ff.av_packet_alloc(), "Packet"));
  // Ties go to the stream listed first; the loop ends when every stream has reached its end.
  for (;;) {
    TOutStream* earliest = nullptr;
    for (auto& s : streams)
      if (!s->Done() && (!earliest || s->Before(*earliest))) earliest = s.get();
    if (!earliest) break;
    earliest->Encode(earliest->NextFrame().get(), oc.get(), pkt.get());
  }
  // Drains each encoder so delayed packets are written before the trailer.
  for (auto& s : streams) s->Encode(nullptr, oc.get(), pkt.get());
  CheckAv(ff.av_write_trailer(oc.get()), "Trailer of " + path);
}

void TruncateFile(const std::string& path, std::int64_t keepBytes) {
  // Throws with the system's error text when the file cannot be cut to keepBytes.
  if (::truncate(path.c_str(), off_t(keepBytes)) != 0)
    throw std::runtime_error("Cannot truncate " + path + ": " + std::strerror(errno));
}
