// Which input the transcode loop reads next, and the join-mode seam
// between two inputs.
#pragma once

class TCustomFFmpeg;
struct OutputStream;
struct TRunTables;

// The output time of a stream in seconds: a video stream's frame counter
// in its encoder's time base, any other stream's current timestamp.
double OutputStreamTime(TCustomFFmpeg& e, const OutputStream& ost);

// The input file to read from next, or -1 when none is left (all inputs
// ended, or a stream reached its MaxFrames). Normal mode takes the file
// of the output (InputSync: input) furthest behind; join mode stays with
// `current`. smallestOpts receives the smallest output time considered.
int ChooseInputFile(TCustomFFmpeg& e, TRunTables& t, int current, double& smallestOpts);

// Join mode, at the end of input file `current`: drains its decoders,
// hands the counters and waiting samples on to the next segment and
// moves the next file's timestamps behind this one's. True when it was
// the last input (the loop ends); otherwise `current` moves on.
// Inputs without sound or pictures get silence or black pictures for
// their segment's length.
bool FinishJoinSegment(TCustomFFmpeg& e, TRunTables& t, int& current);

// After the reading ended, before the decoders are drained: silence or
// black pictures for the fillers of segment `current` up to where its own
// streams got (a run ended early by a limit; nothing once it was filled).
void FillJoinSegment(TCustomFFmpeg& e, TRunTables& t, int current);

// After the decoders were drained: the filler streams of a join's last
// segment give out what their encoders hold. Once.
void DrainJoinFillers(TCustomFFmpeg& e, TRunTables& t);
