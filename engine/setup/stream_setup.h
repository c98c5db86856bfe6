// Room engine/setup: the start of a run: stream mapping, codec set-up,
// stream copy, encoder parameters. It includes every room but transcode
// (engine/README.md).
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

#include "engine/core/run_tables.h"

class TCustomFFmpeg;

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
