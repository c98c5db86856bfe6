// Output streams that are decoded and encoded again.
#pragma once

class TCustomFFmpeg;
struct InputStream;
struct OutputStream;
struct TRunTables;

// Prepares the output stream for encoding from ist: the audio FIFO
// and resampling decision, or the crop, pad and scaler state of video and
// its filter graph; marks both streams for the codec work.
void PrepareEncoding(TCustomFFmpeg& e, TRunTables& t, OutputStream& ost, InputStream& ist);
// The two-pass statistics of an encoder with the first- or second-pass
// flag: the file "<prefix>-<position>.log" is opened for writing (kept in
// ost.LogFile) or read whole into the encoder's stats_in.
void PrepareTwoPassLog(TCustomFFmpeg& e, TRunTables& t, OutputStream& ost, int position);
