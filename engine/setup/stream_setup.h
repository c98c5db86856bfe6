// Room engine/setup: the start of a run: stream mapping, codec set-up,
// stream copy, encoder parameters, codec time bases. It may call core,
// options, output, and the audio and video rooms for their encoder set-up.
//
// Stream mapping and codec set-up at the start of a run.
//
// SetupStreams builds the per-run tables, maps every output stream to its
// source, prepares each output stream for stream copy or for encoding,
// opens the encoders and decoders, copies container metadata and writes
// the output headers. Every failure raises FFmpegException; whatever was
// made so far belongs to the tables (and to the engine's open codec lists),
// so dropping the tables after a failure releases it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/amr_nb_encoder.h"
#include "engine/core/encoder_worker.h"
#include "engine/core/library_handles.h"
#include "engine/core/run_tables.h"

class TCustomFFmpeg;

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

// All steps below, in order.
void SetupStreams(TCustomFFmpeg& e, TRunTables& t);

// Input file and input stream tables.
void BuildInputTables(TCustomFFmpeg& e, TRunTables& t);
// Output stream table: checks the outputs and the stream maps, then gives
// every output stream its source (explicit maps or automatic choice).
void BuildOutputStreamTable(TCustomFFmpeg& e, TRunTables& t);
// Per-stream parameters: language and disposition, then stream copy or
// encoding preparation (crop, pad, scaler, audio FIFO, filter graph,
// two-pass statistics).
void PrepareOutputStreams(TCustomFFmpeg& e, TRunTables& t);
// Dumps the outputs and logs "Stream mapping:".
void LogStreamMapping(TCustomFFmpeg& e, const TRunTables& t);
// Opens the encoders (join mode: the first segment's) and the decoders,
// each under the codec lock, listing them in OpenEncoders / OpenDecoders.
void OpenStreamEncoders(TCustomFFmpeg& e, TRunTables& t);
void OpenStreamDecoders(TCustomFFmpeg& e, TRunTables& t);
// Pts 0, NextPts none, IsStart 1.
void ResetInputStreamClocks(TRunTables& t);
// "map_meta_data": container metadata from an input to an output.
void ApplyMetaDataMaps(TCustomFFmpeg& e);
// Writes the headers with the muxing options; logs the SDP of "rtp" outputs.
void WriteOutputHeaders(TCustomFFmpeg& e);

// The output stream's media type (from its codec context).
int OutputMediaType(TCustomFFmpeg& e, const OutputStream& ost);
