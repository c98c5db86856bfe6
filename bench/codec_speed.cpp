/*
 * Measures how fast codecs encode and decode, calling them through the ff function table.
 * MakePictures builds synthetic panning YUV 4:2:0 pictures. TimeVideoEncoder feeds them in turn to
 * an encoder. EncodeClip keeps clones of the packets so that TimeVideoDecoder can decode them many
 * times over, and TimeAudioEncoder synthesizes its own tone frames. Each timer opens its codec
 * before starting a TStopwatch and stops it after the flush, so setup is not measured and the
 * codec's threads exist at both snapshots.
 */
#include "bench/codec_speed.h"

#include <dirent.h>
#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "bench/library_checks.h"
#include "libbinding/ffapi.h"

namespace {

// Video timestamps count frames, so pts i means i/25 of a second, matching the 25 fps frame rate.
constexpr AVRational kTimeBase{1, 25};

double Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// CPU time of each thread of this process by its id. A thread's CPU clock
// is reachable from its id alone (the kernel's per-thread clock encoding),
// so the codecs' own threads can be read too.
std::map<long, double> ThreadTimes() {
  std::map<long, double> times;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return times;
  while (const dirent* entry = readdir(tasks)) {
    // The "." and ".." entries give 0 from atol and are skipped.
    const long tid = std::atol(entry->d_name);
    if (tid <= 0) continue;
    const clockid_t clock = clockid_t((~unsigned(tid)) << 3 | 6);
    timespec t{};
    // A thread whose clock cannot be read, such as one that ended after readdir listed it, is left
    // out.
    if (clock_gettime(clock, &t) == 0) times[tid] = double(t.tv_sec) + double(t.tv_nsec) / 1e9;
  }
  closedir(tasks);
  return times;
}

// Wall, process CPU and per-thread CPU time around a piece of work; the
// codec's threads must live across it (opened before, closed after).
class TStopwatch {
 public:
  // busiest is the largest CPU time any one thread spent since the snapshot. A new thread counts
  // from zero, and a thread that ended before Stop is missed. For 100 frames, 2 s wall and 6 s
  // CPU, the result is 50 frames a second and a CPU-to-wall ratio of 3. A wall of zero gives zero
  // rates instead of a division by zero.
  TSpeed Stop(double frames) const {
    const double wall = Now(CLOCK_MONOTONIC) - wall_;
    const double cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu_;
    double busiest = 0;
    for (const auto& [tid, seconds] : ThreadTimes()) {
      const auto before = threads_.find(tid);
      busiest = std::max(busiest, seconds - (before == threads_.end() ? 0 : before->second));
    }
    return {wall > 0 ? frames / wall : 0, wall > 0 ? cpu / wall : 0, wall, frames, cpu, busiest};
  }

 private:
  // Members initialize in declaration order, so the thread snapshot is taken before the wall and
  // CPU start times.
  std::map<long, double> threads_ = ThreadTimes();
  double wall_ = Now(CLOCK_MONOTONIC);
  double cpu_ = Now(CLOCK_PROCESS_CPUTIME_ID);
};

// About 0.13 bit a pixel at 25 frames a second: 1 Mbit/s at 640x480.
std::int64_t BitRateFor(int width, int height) { return std::int64_t(width) * height * 13 / 4; }

TCodecContextPtr VideoEncoder(const std::string& name, int width, int height,
                              TThreadSetting threads) {
  const AVCodec* codec = Need(ff.avcodec_find_encoder_by_name(name.c_str()), "find encoder");
  TCodecContextPtr c(Need(ff.avcodec_alloc_context3(codec), "encoder context"));
  c->width = width;
  c->height = height;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = kTimeBase;
  c->framerate = {25, 1};
  c->sample_aspect_ratio = {1, 1};
  c->bit_rate = BitRateFor(width, height);
  c->thread_count = threads.Count;
  // A zero Type leaves the codec's default thread type.
  if (threads.Type) c->thread_type = threads.Type;
  Check(ff.avcodec_open2(c.get(), codec, nullptr), "open encoder");
  return c;
}

// Sends the frame (null: the end) and hands every packet to `take`.
template <typename Take>
void Encode(AVCodecContext* c, AVFrame* frame, AVPacket* pkt, Take&& take) {
  // EAGAIN means the encoder wants more input, and EOF follows the null flush. pkt is unreferenced
  // after each take, so take must copy anything it keeps.
  Check(ff.avcodec_send_frame(c, frame), "encode");
  for (;;) {
    const int r = ff.avcodec_receive_packet(c, pkt);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    Check(r, "encode");
    take(pkt);
    ff.av_packet_unref(pkt);
  }
}

template <typename Take>
void EncodePictures(AVCodecContext* c, const std::vector<TFramePtr>& pictures, int frames,
                    Take&& take) {
  TPacketPtr pkt(Need(ff.av_packet_alloc(), "packet"));
  for (int i = 0; i < frames; ++i) {
    // Pictures are reused in turn: 3 pictures over 7 frames go 0,1,2,0,1,2,0. pts is rewritten on
    // every send, so timestamps still rise.
    AVFrame* picture = pictures[std::size_t(i) % pictures.size()].get();
    picture->pts = i;
    Encode(c, picture, pkt.get(), take);
  }
  // The null send flushes the packets the encoder still holds back.
  Encode(c, nullptr, pkt.get(), take);
}

std::uint8_t Clamp(int v) { return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

std::vector<TFramePtr> MakePictures(int width, int height, int count) {
  // A scene larger than the picture by the pan's reach, with fine noise on
  // broad waves: detail that costs bits, motion that search can find.
  const int reach = 64, sceneW = width + reach, sceneH = height + reach;
  std::vector<std::uint8_t> scene(std::size_t(sceneW) * sceneH);
  std::uint32_t seed = 12345;
  for (int y = 0; y < sceneH; ++y)
    for (int x = 0; x < sceneW; ++x) {
      // seed >> 28 is 0 to 15, so after the minus 8 the noise runs from -8 to 7.
      seed = seed * 1664525u + 1013904223u;
      const double wave =
          60 * std::sin(x * 0.045) * std::cos(y * 0.035) + 30 * std::sin((x + y) * 0.11);
      scene[std::size_t(y) * sceneW + x] = Clamp(128 + int(wave) + int(seed >> 28) - 8);
    }
  std::vector<TFramePtr> pictures;
  for (int i = 0; i < count; ++i) {
    TFramePtr f(Need(ff.av_frame_alloc(), "frame"));
    f->format = AV_PIX_FMT_YUV420P;
    f->width = width;
    f->height = height;
    Check(ff.av_frame_get_buffer(f.get(), 0), "picture");
    // Each pan offset stays below reach, so scene indices stay in bounds. For example, frame 30
    // reads from offset (26, 60).
    const int panX = (i * 3) % reach, panY = (i * 2) % reach;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        f->data[0][y * f->linesize[0] + x] = scene[std::size_t(y + panY) * sceneW + x + panX];
    // The white box moves 8 pixels a frame and wraps within the width minus its own size. The loop
    // bounds clip it at the picture edge.
    const int boxX = (i * 8) % std::max(1, width - width / 5), boxY = height / 3;
    for (int y = boxY; y < boxY + height / 5 && y < height; ++y)
      for (int x = boxX; x < boxX + width / 5 && x < width; ++x)
        f->data[0][y * f->linesize[0] + x] = 235;
    // The chroma planes are half size in each direction. U ramps across x and shifts with i, while
    // V ramps down y and shifts against i.
    for (int p = 1; p < 3; ++p)
      for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x)
          f->data[p][y * f->linesize[p] + x] =
              Clamp(128 + (p == 1 ? x + i : y - i) * 96 / std::max(1, width / 2) - 48);
    pictures.push_back(std::move(f));
  }
  return pictures;
}

TSpeed TimeVideoEncoder(const std::string& encoder, const std::vector<TFramePtr>& pictures,
                        int frames, TThreadSetting threads) {
  // pictures must not be empty, and every picture is taken to have the first one's size.
  const AVFrame* first = pictures.front().get();
  TCodecContextPtr c = VideoEncoder(encoder, first->width, first->height, threads);
  const TStopwatch watch;
  EncodePictures(c.get(), pictures, frames, [](AVPacket*) {});
  return watch.Stop(frames);
}

std::vector<TPacketPtr> EncodeClip(const std::string& encoder,
                                   const std::vector<TFramePtr>& pictures, int frames) {
  const AVFrame* first = pictures.front().get();
  // A Count of 0 lets libavcodec choose the thread count.
  TCodecContextPtr c = VideoEncoder(encoder, first->width, first->height, {0, 0});
  std::vector<TPacketPtr> packets;
  EncodePictures(c.get(), pictures, frames, [&](AVPacket* pkt) {
    // The packet is cloned because Encode unreferences pkt after take returns.
    packets.emplace_back(Need(ff.av_packet_clone(pkt), "packet"));
  });
  return packets;
}

TSpeed TimeVideoDecoder(const std::string& decoder, const std::vector<TPacketPtr>& packets,
                        int repeats, TThreadSetting threads) {
  const AVCodec* codec = Need(ff.avcodec_find_decoder_by_name(decoder.c_str()), "find decoder");
  TCodecContextPtr c(Need(ff.avcodec_alloc_context3(codec), "decoder context"));
  c->thread_count = threads.Count;
  if (threads.Type) c->thread_type = threads.Type;
  Check(ff.avcodec_open2(c.get(), codec, nullptr), "open decoder");
  TFramePtr frame(Need(ff.av_frame_alloc(), "frame"));
  // Frames are counted as they come out, including those released by the final flush, so the rate
  // is the number of decoded frames over wall time.
  int decoded = 0;
  auto drain = [&] {
    for (;;) {
      const int r = ff.avcodec_receive_frame(c.get(), frame.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      Check(r, "decode");
      ++decoded;
      ff.av_frame_unref(frame.get());
    }
  };
  const TStopwatch watch;
  for (int r = 0; r < repeats; ++r)
    for (const TPacketPtr& pkt : packets) {
      Check(ff.avcodec_send_packet(c.get(), pkt.get()), "decode");
      drain();
    }
  // The decoder is flushed once after all repeats, not between them.
  Check(ff.avcodec_send_packet(c.get(), nullptr), "decode");
  drain();
  return watch.Stop(decoded);
}

TSpeed TimeAudioEncoder(const std::string& encoder, double seconds, TThreadSetting threads,
                        double& realTime) {
  const AVCodec* codec = Need(ff.avcodec_find_encoder_by_name(encoder.c_str()), "find encoder");
  TCodecContextPtr c(Need(ff.avcodec_alloc_context3(codec), "encoder context"));
  c->sample_rate = 48000;
  ff.av_channel_layout_default(&c->ch_layout, 2);
  // The encoder's first listed format is used, or S16 if it lists none.
  c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  c->bit_rate = 128000;
  c->time_base = {1, 48000};
  c->thread_count = threads.Count;
  if (threads.Type) c->thread_type = threads.Type;
  Check(ff.avcodec_open2(c.get(), codec, nullptr), "open encoder");
  // A frame_size of 0 means the codec takes any frame size, and 1152 samples are used then.
  const int frameSize = c->frame_size > 0 ? c->frame_size : 1152;
  // For 10 seconds at 1024 samples a frame, this gives 480000 / 1024 = 468 frames.
  const int frames = std::max(1, int(seconds * 48000 / frameSize));

  // One second of a tone with noise, in the encoder's format, used in turn.
  const int pieces = std::max(1, 48000 / frameSize);
  std::vector<TFramePtr> sound;
  std::uint32_t seed = 777;
  for (int i = 0; i < pieces; ++i) {
    TFramePtr f(Need(ff.av_frame_alloc(), "frame"));
    f->format = c->sample_fmt;
    f->nb_samples = frameSize;
    f->sample_rate = 48000;
    Check(ff.av_channel_layout_copy(&f->ch_layout, &c->ch_layout), "layout");
    Check(ff.av_frame_get_buffer(f.get(), 0), "sound");
    const bool planar = ff.av_sample_fmt_is_planar(c->sample_fmt);
    for (int s = 0; s < frameSize; ++s)
      for (int ch = 0; ch < 2; ++ch) {
        seed = seed * 1664525u + 1013904223u;
        const double t = double(i * frameSize + s) / 48000;
        const double v = 0.4 * std::sin(2 * M_PI * (440 + 110 * ch) * t) +
                         0.1 * (double(seed >> 8) / double(1 << 24) - 0.5);
        // Planar formats hold each channel in its own plane, while packed formats interleave the
        // channels in plane 0.
        const int index = planar ? s : s * 2 + ch;
        std::uint8_t* data = f->extended_data[planar ? ch : 0];
        // Float samples keep the value, 32-bit samples are scaled to the int32 range, and every
        // other format is written as 16-bit integers.
        switch (c->sample_fmt) {
          case AV_SAMPLE_FMT_FLTP:
          case AV_SAMPLE_FMT_FLT:
            reinterpret_cast<float*>(data)[index] = float(v);
            break;
          case AV_SAMPLE_FMT_S32P:
          case AV_SAMPLE_FMT_S32:
            reinterpret_cast<std::int32_t*>(data)[index] = std::int32_t(v * 2147483647.0);
            break;
          default:
            reinterpret_cast<std::int16_t*>(data)[index] = std::int16_t(v * 32767);
            break;
        }
      }
    sound.push_back(std::move(f));
  }
  TPacketPtr pkt(Need(ff.av_packet_alloc(), "packet"));
  const TStopwatch watch;
  for (int i = 0; i < frames; ++i) {
    AVFrame* f = sound[std::size_t(i) % sound.size()].get();
    // pts counts samples, matching the 1/48000 time base.
    f->pts = std::int64_t(i) * frameSize;
    Encode(c.get(), f, pkt.get(), [](AVPacket*) {});
  }
  Encode(c.get(), nullptr, pkt.get(), [](AVPacket*) {});
  const TSpeed speed = watch.Stop(frames);
  // Seconds of audio encoded per second of wall time. For example, 100 frames a second at 1024
  // samples a frame gives about 2.13.
  realTime = speed.FramesPerSecond * frameSize / 48000;
  return speed;
}

std::vector<TThreadSetting> ThreadSettingsOf(const std::string& name, bool encoder) {
  const AVCodec* codec = encoder ? ff.avcodec_find_encoder_by_name(name.c_str())
                                 : ff.avcodec_find_decoder_by_name(name.c_str());
  // An unknown codec gives an empty list. Otherwise there are up to two settings, each with 2
  // threads.
  if (!codec) return {};
  const int caps = codec->capabilities;
  // Codecs with threads of their own (libx264) take both kinds.
  const bool other = caps & AV_CODEC_CAP_OTHER_THREADS;
  std::vector<TThreadSetting> settings;
  if (other || (caps & AV_CODEC_CAP_FRAME_THREADS)) settings.push_back({2, FF_THREAD_FRAME});
  if (other || (caps & AV_CODEC_CAP_SLICE_THREADS)) settings.push_back({2, FF_THREAD_SLICE});
  return settings;
}
