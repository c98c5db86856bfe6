/*
 * Wraps the opencore AMR-NB encoder, which is loaded at run time. Open loads the library, creates
 * an encoder state and picks the mode whose rate is nearest the requested bit rate. Encode codes
 * one 160-sample frame through the library. EncodeFrame puts that behind AVFrame and AVPacket: it
 * checks the frame's layout, pads a short frame with silence and sets the packet's timing. The
 * state depends on the library handle, so it is freed first, both by member order and by the order
 * of resets in Close; before Open, or after Close, both encode calls fail.
 */
#include "engine/core/amr_nb_encoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "engine/core/opencore_amrnb_library.h"

namespace {

// Rates of the modes MR475 … MR122, in mode order.
constexpr int ModeBitRates[TAmrNbEncoder::ModeCount] = {4750, 5150, 5900,  6700,
                                                        7400, 7950, 10200, 12200};

// ServesEncoderName compares names exactly, so case matters.
constexpr std::string_view ServedEncoderNames[] = {"libamr_nb", "libopencore_amrnb"};

}  // namespace

// TStateDeleter keeps the exit function as a plain void(*)(void*); if the library declared it
// differently, the build would stop here with this message.
static_assert(std::is_same_v<decltype(&::Encoder_Interface_exit), void (*)(void*)>,
              "the state deleter calls the library's exit function");

TAmrNbEncoder::TAmrNbEncoder() = default;
TAmrNbEncoder::~TAmrNbEncoder() = default;

bool TAmrNbEncoder::Available() {
  std::string error;
  // The returned handle is used only for this test and is dropped at once; the error text is
  // thrown away.
  return TOpencoreAmrNbLibrary::Load(error) != nullptr;
}

bool TAmrNbEncoder::ServesEncoderName(std::string_view name) {
  return std::find(std::begin(ServedEncoderNames), std::end(ServedEncoderNames), name) !=
         std::end(ServedEncoderNames);
}

int TAmrNbEncoder::ModeForBitRate(int bitRate) {
  if (bitRate <= 0) bitRate = DefaultBitRate;
  // Example: a request of 4950 is 200 away from both 4750 and 5150, so it keeps mode 0; a request
  // of 8000 is 50 from 7950 and gives mode 5.
  int best = 0;
  // Strictly closer only, so a tie keeps the lower mode.
  for (int mode = 1; mode < ModeCount; ++mode)
    if (std::abs(ModeBitRates[mode] - bitRate) < std::abs(ModeBitRates[best] - bitRate))
      best = mode;
  return best;
}

int TAmrNbEncoder::ModeBitRate(int mode) {
  return mode >= 0 && mode < ModeCount ? ModeBitRates[mode] : 0;
}

bool TAmrNbEncoder::Open(int bitRate, std::string& error) {
  // Frees any earlier state before library_ is replaced, so a reopen never frees a state after its
  // library has gone.
  Close();
  library_ = TOpencoreAmrNbLibrary::Load(error);
  if (!library_) return false;
  // The deleter holds the exit function of this library instance, so the state is freed by the
  // instance that made it.
  state_ = std::unique_ptr<void, TStateDeleter>(library_->encoderInit(0),
                                                TStateDeleter{library_->encoderExit});
  if (!state_) {
    error = "Cannot initialize the AMR-NB encoder";
    // Drops the library as well, so a failed Open leaves IsOpen false and nothing half open.
    library_.reset();
    return false;
  }
  mode_ = ModeForBitRate(bitRate);
  nextPts_ = 0;
  return true;
}

void TAmrNbEncoder::Close() {
  state_.reset();
  library_.reset();
}

int TAmrNbEncoder::Encode(const int16_t* samples, std::vector<uint8_t>& packet) {
  if (!IsOpen()) return -1;
  unsigned char frame[MaxFrameBytes * 2];  // headroom: the library does not take a size
  int bytes =
      library_->encoderEncode(state_.get(), static_cast<enum Mode>(mode_), samples, frame, 0);
  // A result over 32 bytes counts as a failure and is not copied, even though the stack buffer
  // could hold it.
  if (bytes <= 0 || bytes > MaxFrameBytes) return -1;
  packet.assign(frame, frame + bytes);
  return bytes;
}

void TAmrNbEncoder::FillCodecParameters(AVCodecParameters* parameters) const {
  parameters->codec_type = AVMEDIA_TYPE_AUDIO;
  parameters->codec_id = AV_CODEC_ID_AMR_NB;
  parameters->codec_tag = 0;
  parameters->format = AV_SAMPLE_FMT_S16;
  parameters->sample_rate = EncoderSampleRate;
  // Releases any layout the parameters already held before the default mono layout is written.
  ff.av_channel_layout_uninit(&parameters->ch_layout);
  ff.av_channel_layout_default(&parameters->ch_layout, 1);
  parameters->frame_size = FrameSamples;
  // This is the chosen mode's rate, for example 12200 for mode 7, not the rate that was passed to
  // Open.
  parameters->bit_rate = BitRate();
}

int TAmrNbEncoder::EncodeFrame(const AVFrame* frame, AVPacket* packet) {
  if (!IsOpen() || !frame || !packet) return AVERROR(EINVAL);
  // Planar and packed are the same bytes for one channel.
  const bool s16 = frame->format == AV_SAMPLE_FMT_S16 || frame->format == AV_SAMPLE_FMT_S16P;
  if (!s16 || frame->ch_layout.nb_channels != 1 || frame->sample_rate != EncoderSampleRate ||
      frame->nb_samples <= 0 || frame->nb_samples > FrameSamples || !frame->data[0])
    return AVERROR(EINVAL);

  // Zeroed so that a short last frame is padded with silence: 100 samples leave the last 60 as
  // zeros.
  int16_t samples[FrameSamples] = {};
  std::memcpy(samples, frame->data[0], std::size_t(frame->nb_samples) * sizeof(int16_t));
  std::vector<uint8_t> bytes;
  if (Encode(samples, bytes) < 0) return AVERROR_EXTERNAL;

  ff.av_packet_unref(packet);
  int ret = ff.av_new_packet(packet, int(bytes.size()));
  if (ret < 0) return ret;
  std::memcpy(packet->data, bytes.data(), bytes.size());
  // Example: after a frame at pts 320, frames without a pts get 480, then 640, and so on, in the
  // 1/8000 time base.
  const int64_t pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : nextPts_;
  packet->pts = packet->dts = pts;
  packet->duration = FrameSamples;
  packet->time_base = TimeBase();
  // Every AMR frame decodes on its own, so every packet is marked as a key packet.
  packet->flags |= AV_PKT_FLAG_KEY;
  nextPts_ = pts + FrameSamples;
  return 0;
}
