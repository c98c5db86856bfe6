// The pipelined transcode: the run's thread reads, decodes and prepares
// pictures and sound as the single loop does, hands each encoder its frames
// through a TEncoderWorker, and writes the packets the workers give back.
// The encoders get the same frames in the same order as in the single loop,
// and each packet is written through the stream that would have written it
// there, so the muxer gets the same packets.
#pragma once

class TCustomFFmpeg;
struct TRunTables;

// One worker per audio or video encoder context the run opened (the
// segments of a join share theirs), unless the engine's SingleLoop is set
// or the run writes video statistics, whose lines follow each encoding
// call. Encoders outside the libraries (AMR-NB) stay on the run's thread.
void StartEncoderWorkers(TCustomFFmpeg& e, TRunTables& t);

// Waits until every worker has encoded what it was given and writes all
// their packets, so that the output is where the single loop would have it.
// Raises the encoding failure of a worker whose encoder failed. `soundOnly`:
// only the audio encoders' workers.
void SettleEncoderWorkers(TCustomFFmpeg& e, TRunTables& t, bool soundOnly = false);

// Ends the workers (frames not yet encoded go) and detaches the streams
// from them; the run's thread then calls the encoders itself.
void StopEncoderWorkers(TRunTables& t);

// Whether a recording time or file size limit may be reached with what the
// workers still hold: the loop then settles them before it checks, so that
// it stops where the single loop stops. `first` and `last` delimit the
// output streams the check covers (a join: the current segment's).
bool LimitsNear(TCustomFFmpeg& e, const TRunTables& t, int first, int last);

// Whether the input choice compares output times of several files: the
// time of encoded sound counts what was written, so the sound workers are
// settled before each choice (pictures count when sent).
bool ChoiceComparesFiles(const TCustomFFmpeg& e, const TRunTables& t);
