#include "engine/core/custom_ffmpeg.h"
#include "engine/setup/stream_setup.h"
#include "engine/transcode/transcode_loop.h"

// The tables live for this run only: leaving here, normally or by an
// error, releases them (before Execute closes what is still open).
void TCustomFFmpeg::Transcode() {
  TRunTables tables;
  SetupStreams(*this, tables);
  RunTranscodeLoop(*this, tables);
}
