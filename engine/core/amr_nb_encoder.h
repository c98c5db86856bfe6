// AMR-NB audio encoder over the opencore library, for outputs that ask for
// an AMR-NB encoder the codec libraries do not contain.
//
// Input: 160 packed signed 16-bit mono samples at 8000 Hz per frame.
// Output: one frame in the AMR storage format per call (a header byte with
// the mode, then the speech bits), the packet layout of AV_CODEC_ID_AMR_NB
// that the "amr" and "3gp" muxers write as it is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "libbinding/ffapi.h"

class TOpencoreAmrNbLibrary;

class TAmrNbEncoder {
 public:
  static constexpr int FrameSamples = 160;
  static constexpr int EncoderSampleRate = 8000;
  // The largest frame: 12.2 kbit/s, 1 header byte and 31 bytes of speech.
  static constexpr int MaxFrameBytes = 32;
  static constexpr int ModeCount = 8;
  // The rate of an encoder opened without a bit rate.
  static constexpr int DefaultBitRate = 12200;

  // True when the opencore library can be loaded.
  static bool Available();
  // True for the encoder names this class stands in for ("libamr_nb",
  // "libopencore_amrnb").
  static bool ServesEncoderName(std::string_view name);
  // The mode (0 = 4.75 … 7 = 12.2 kbit/s) whose rate is closest to bitRate,
  // the lower one on a tie; bitRate <= 0 (not set) gives DefaultBitRate.
  static int ModeForBitRate(int bitRate);
  // The rate of a mode in bit/s; 0 for a mode outside the table.
  static int ModeBitRate(int mode);

  TAmrNbEncoder();
  ~TAmrNbEncoder();
  TAmrNbEncoder(const TAmrNbEncoder&) = delete;
  TAmrNbEncoder& operator=(const TAmrNbEncoder&) = delete;

  // Loads the library and creates the encoder state (voice activity
  // detection off, so every frame is coded at the chosen mode). Reopening
  // starts a new stream. False with the reason in error.
  bool Open(int bitRate, std::string& error);
  void Close();
  bool IsOpen() const { return state_ != nullptr; }

  int Mode() const { return mode_; }
  // The rate of the chosen mode, which is what the stream carries.
  int BitRate() const { return ModeBitRate(mode_); }
  int SampleRate() const { return EncoderSampleRate; }
  int Channels() const { return 1; }
  AVRational TimeBase() const { return {1, EncoderSampleRate}; }

  // Encodes FrameSamples samples into packet (replacing its contents).
  // Returns the byte count, or -1 when the encoder is not open or fails.
  int Encode(const int16_t* samples, std::vector<uint8_t>& packet);

  // For the engine's encode path: the parameters of the output stream
  // (codec, rate, mono layout, frame size, bit rate).
  void FillCodecParameters(AVCodecParameters* parameters) const;
  // Encodes one signed 16-bit mono 8000 Hz frame of at most FrameSamples
  // samples (a shorter last frame is padded with silence) into packet:
  // pts = dts = the frame's pts, or the end of the previous frame when it
  // has none, duration FrameSamples, all in TimeBase(); a key packet.
  // Returns 0 or a negative AVERROR code (EINVAL for a frame of another
  // layout, or when the encoder is not open).
  int EncodeFrame(const AVFrame* frame, AVPacket* packet);

 private:
  // Frees an encoder state with the exit function of the library that made it.
  struct TStateDeleter {
    void (*encoderExit)(void*);
    void operator()(void* state) const { encoderExit(state); }
  };

  // Declared before the state, so the state is freed while the library is
  // still loaded.
  std::unique_ptr<TOpencoreAmrNbLibrary> library_;
  std::unique_ptr<void, TStateDeleter> state_;
  int mode_ = 0;
  int64_t nextPts_ = 0;
};
