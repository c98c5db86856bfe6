// Room engine/transcode: the main loop: input choice, timestamp correction,
// packet processing, stream copy, the encoder pipeline, progress and the
// video statistics. It is the top room: it may include every other room, and
// none includes it (engine/README.md).
//
// The transcode main loop over the tables SetupStreams built: reading,
// timestamp correction, packet processing and progress, with the encoders
// on threads of their own unless the engine's SingleLoop is set; then the
// drain, the trailers, the last report and closing the codecs.
#pragma once

class TCustomFFmpeg;
struct TRunTables;

// Runs until every input has ended, a limit is reached or a stop is
// requested; a stop still ends the outputs cleanly, and so does a failure,
// which is then raised as FFmpegException (the caller releases the tables).
void RunTranscodeLoop(TCustomFFmpeg& e, TRunTables& t);

// Frees the encoders (join mode: the first segment's) and then the decoders
// the run opened, taking them off the engine's open codec lists; their
// deleter closes each under the codec lock, so the caller must not hold it.
void CloseRunCodecs(TCustomFFmpeg& e, TRunTables& t);
