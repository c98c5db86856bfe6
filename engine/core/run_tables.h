// Records of the tables one transcode builds at its start and releases at
// its end: one InputFile per input file, one InputStream per stream of every
// input file and one OutputStream per stream of every output file, each in
// file order. The records own the per-stream library objects they hold.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/amr_nb_encoder.h"
#include "engine/core/encoder_worker.h"
#include "engine/core/library_handles.h"

extern "C" {
#include <libavutil/avutil.h>
}

struct AVFilterContext;
struct AVStream;
class TEncoderWorker;

struct InputFile {
  int EofReached = 0;
  int FirstStream = 0;  // index of the file's first entry in the InputStream table
  int BufferSize = 0;
  int StreamCount = 0;
  // What the run read of the file, to tell a complete source from one that
  // holds less than it declares: the end of the latest packet read (µs from
  // the file's start, before any correction; none yet: AV_NOPTS_VALUE), and
  // the file's size when reading began (-1: unknown).
  std::int64_t ReadEnd = AV_NOPTS_VALUE;
  std::int64_t SizeAtStart = -1;
  // The start of the first packet read (µs from the file's start; a start
  // time given for the input makes it late).
  std::int64_t FirstReadTime = AV_NOPTS_VALUE;
};

struct InputStream {
  int FileIndex = 0;
  int Index = 0;
  AVStream* Stream = nullptr;  // belongs to the input container
  int Discard = 1;             // true until some output stream uses it
  int DecodingNeeded = 0;
  std::int64_t SampleIndex = 0;
  std::int64_t ReadStart = 0;             // µs, wall clock (rate emulation)
  std::int64_t NextPts = AV_NOPTS_VALUE;  // µs
  std::int64_t Pts = 0;                   // µs
  int IsStart = 1;
  int Flushed = 0;  // join mode: the file ended and the decoder was flushed
  // A packet the demuxer did not flag corrupt was read: what the stream's
  // outputs hold came from the source, not only from the remains of a
  // truncated or damaged packet.
  bool IntactPacketRead = false;
  // The stream's latest packet came short (flagged corrupt): when the file
  // ends, it ends inside that packet.
  bool LastPacketCut = false;
  std::int64_t PacketsRead = 0;  // of this stream, from its file
  // A decoded frame lay wholly before the start time and was dropped: the
  // stream had content, just none inside the window.
  bool DecodedBeforeStart = false;
  // Video filter graph of this stream; the two ends belong to it.
  TFilterGraphPtr FilterGraph;
  AVFilterContext* OutputFilter = nullptr;
  AVFilterContext* InputFilter = nullptr;
  TFramePtr FilterFrame;
  bool HasFilterFrame = false;
  TFramePtr FilterPicture;

  // ---- Decoding and the audio path (packet processing) ----------------
  // Reused for every packet: the decoded frame, and decoded audio as packed
  // signed 16-bit at the decoder's rate and channel count (the engine's
  // intermediate format), made by DecodeConverter.
  TFramePtr DecodedFrame;
  TFramePtr FilteredFrame;  // a picture the filter graph delivered
  TSwrContextPtr DecodeConverter;
  int DecodeConverterFormat = -1;  // the sample format the converter was made for
  int DecodeConverterRate = 0;
  int DecodeConverterChannels = 0;
  std::vector<std::uint8_t> DecodedSamples;
  // Silence inserted ahead of decoded audio by the synchronisation.
  std::vector<std::uint8_t> SilenceFill;
  // The decoder has been sent its end of input.
  bool DecoderDrained = false;
  // Codec time base of a video stream (1 / (frame rate x ticks)); {0, 1} unknown.
  AVRational CodecTimeBase{0, 1};
  int TicksPerFrame = 1;
  // Video: the picture size and format the outputs were set up for (0 and
  // -1: no set-up); pictures that differ are converted to them through
  // FitScaler into FitFrame.
  int SetupWidth = 0;
  int SetupHeight = 0;
  int SetupFormat = -1;
  TSwsContextPtr FitScaler;
  TFramePtr FitFrame;
  bool PictureChangeLogged = false;
  // Video: the clockwise turn (0, 90, 180, 270) that shows the pictures
  // upright, set with the outputs; pre-processing turns each picture into
  // UprightFrame.
  int Rotation = 0;
  TFramePtr UprightFrame;
  // ---- End of decoding and audio path ---------------------------------
};

struct OutputStream {
  int FileIndex = 0;
  int Index = 0;
  int SourceIndex = 0;  // position of the source in the InputStream table
  // A join segment whose input has no stream of this kind: silence or
  // black pictures fill the segment's length. SourceIndex then names a
  // stream of the kind in another input, which only stands for the kind.
  bool Filler = false;
  AVStream* Stream = nullptr;  // belongs to the output container
  int EncodingNeeded = 0;      // false for stream copy
  int FrameNumber = 0;
  InputStream* SyncInput = nullptr;
  std::int64_t SyncOpts = 0;  // output frame counter in the encoder's time base
  // Seconds of the sync input's clock taken as discontinuities instead of
  // being filled, and whether that was logged (input/source_gap.h).
  double SourceGapShift = 0;
  bool SourceGapLogged = false;
  // Video
  bool VideoResample = false;
  TFramePtr PictTmp;
  TSwsContextPtr ResampleContext;
  int ResampleHeight = 0;
  bool VideoCrop = false;
  int CropTop = 0;
  int CropLeft = 0;
  bool VideoPad = false;
  int PadTop = 0;
  int PadBottom = 0;
  int PadLeft = 0;
  int PadRight = 0;
  // Audio
  bool AudioResample = false;
  TSwrContextPtr AudioResampleContext;
  int ReformatPair = -6;  // last (input, output) sample-format pair ReformatContext was made for
  TSwrContextPtr ReformatContext;
  TAudioFifoPtr Fifo;
  // Two-pass statistics file
  TFilePtr LogFile;

  // ---- Encoding, the audio path and the report --------------------------
  // Every packet this stream gives the writer goes through OutPacket.
  TPacketPtr OutPacket;
  // The stream's current time: the end of the last packet written by the
  // audio, subtitle and copy paths, in the stream's time base.
  std::int64_t CurrentPts = 0;
  // The decode timestamp of the last packet given to the writer (stream
  // time base), and whether one had to be corrected (logged once).
  std::int64_t LastDts = AV_NOPTS_VALUE;
  bool DtsCorrected = false;
  // Added to every timestamp of an encoded audio stream whose encoder
  // starts before zero, in containers that take no negative times.
  std::int64_t PrimingShift = 0;
  // Audio: Fifo holds samples in the encoder's format (FifoReady once it
  // is); the resampler writes into ResampleFrame; EncodeFrame carries
  // samples from the FIFO to the encoder. Both are reused and only grow.
  bool FifoReady = false;
  TFramePtr ResampleFrame;
  int ResampleCapacity = 0;  // samples
  TFramePtr EncodeFrame;
  int EncodeCapacity = 0;  // samples
  bool EncoderDrained = false;
  // Subtitles: encode buffer.
  std::vector<std::uint8_t> SubtitleBuffer;
  // Encoder quality statistics of the last video packet (the packet's
  // AV_PKT_DATA_QUALITY_STATS side data), kept by RecordQualityStats.
  bool HasQualityStats = false;
  int LastQuality = 0;                        // lambda units: 118 per quantiser step
  int LastPictType = 0;                       // AVPictureType
  std::array<std::uint64_t, 4> LastErrors{};  // squared errors per plane, last frame
  // Quantiser histogram of the report ("qphist"), kept on the first video stream.
  std::array<int, 52> QpHistogram{};
  // ---- End of encoding, audio path and report ---------------------------

  // The thread that runs this stream's encoder in a pipelined run (shared by
  // the segments of a join, which share the encoder); null: the run's own
  // thread calls the encoder. Owned by the run's tables.
  TEncoderWorker* Worker = nullptr;
  // Video: the last picture's chain went to the worker, which then uses
  // PictTmp, ResampleContext and VideoEncodeFrame until it has done it.
  bool ChainQueued = false;

  // ---- Video path -----------------------------------------------------
  // The picture handed to the video encoder, reused for every picture (it
  // only references or points at the planes, never owns copies).
  TFramePtr VideoEncodeFrame;
  // The last picture encoded (a reference), its quality, where its time
  // ends on the output clock in seconds, and how many pictures came: the
  // end of the run holds it that long, or as long as the sound beside it.
  TFramePtr HeldPicture;
  float HeldQuality = 0;
  double HeldPictureEnd = 0;
  int PicturesKept = 0;
  // ---- End of video path ----------------------------------------------
};

// A second-pass statistics text handed to an encoder as its stats_in. The
// text is the tables' to free; nothing else frees an encoder's stats_in.
struct TStatsInput {
  AVCodecContext* Encoder = nullptr;
  TAvBytesPtr Text;
};

struct TRunTables {
  TRunTables();
  // Takes the statistics texts back from the encoders, so release the
  // tables before the engine frees its codec contexts.
  ~TRunTables();
  TRunTables(const TRunTables&) = delete;
  TRunTables& operator=(const TRunTables&) = delete;
  // Takes the statistics texts back from the encoders, which must still
  // exist, and frees them; whoever frees an encoder of the run calls it first.
  void ReleaseStatsInputs();

  std::vector<InputFile> InputFiles;
  // Records are held by pointer: OutputStream::SyncInput points into them.
  std::vector<std::unique_ptr<InputStream>> InputStreams;
  std::vector<std::unique_ptr<OutputStream>> OutputStreams;
  // Output streams per output entry of the first file: in join mode the
  // table holds one segment of this size per input file.
  int SegmentSize = 0;
  // By input stream position: the channel count the decoder is asked to
  // deliver (0: no request).
  std::vector<int> RequestedChannels;
  // By output stream position: the AMR-NB encoder that stands in for a
  // library encoder the build lacks (null for every other stream). The
  // audio path encodes through it instead of the stream's codec context.
  std::vector<std::unique_ptr<TAmrNbEncoder>> AmrNbEncoders;
  std::vector<TStatsInput> StatsInputs;
  // The pipelined run's encoder threads, one per encoder context. Declared
  // last so they end first: before the records their packets name.
  std::vector<std::unique_ptr<TEncoderWorker>> EncoderWorkers;
};
