/*
 * Runs the start-of-run steps in a fixed order and holds two of them: logging the mapping and
 * resetting input clocks. Each step builds on what the one before left in the tables. Mapping
 * needs the input tables, logging needs each output's source, and encoders open after decoders.
 */
#include "engine/setup/stream_setup.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/core/media_type_name.h"
#include "engine/core/stream_contexts.h"
#include "engine/output/output_headers.h"
#include "libbinding/ffapi.h"

void SetupStreams(TCustomFFmpeg& e, TRunTables& t) {
  BuildInputTables(e, t);
  BuildOutputStreamTable(e, t);
  PrepareOutputStreams(e, t);
  LogStreamMapping(e, t);
  // Decoders first: text subtitle encoders take the decoder's subtitle header.
  OpenStreamDecoders(e, t);
  OpenStreamEncoders(e, t);
  ResetInputStreamClocks(t);
  ApplyMetaDataMaps(e);
  WriteOutputHeaders(e);
}

void LogStreamMapping(TCustomFFmpeg& e, const TRunTables& t) {
  // Encoded streams get their parameters once their encoders open; show the
  // settings they are about to be opened with rather than "Unknown: none".
  for (const auto& ost : t.OutputStreams) {
    // Only streams whose parameters are still unknown are filled from the encoder context; copied
    // streams already carry theirs.
    if (ost->Stream->codecpar->codec_type != AVMEDIA_TYPE_UNKNOWN) continue;
    if (AVCodecContext* enc = e.OutputCodecContext(ost->FileIndex, ost->Index))
      ff.avcodec_parameters_from_context(ost->Stream->codecpar, enc);
  }
  // Join mode dumps only the first output, or none when there are no outputs.
  const int dumps = e.JoinMode ? std::min(1, e.OutputFileCount) : e.OutputFileCount;
  for (int f = 0; f < dumps; ++f) {
    AVFormatContext* oc = e.OutputFiles[f];
    ff.av_dump_format(oc, f, oc->url ? oc->url : "", 1);
  }
  // Negative verbosity or a missing log handler skips the mapping lines.
  if (e.Verbose < 0 || !e.OnLog) return;
  e.Log(1, "Stream mapping:");
  // Longer lines are cut at 127 characters by snprintf.
  char line[128];
  for (const auto& ost : t.OutputStreams) {
    const InputStream& source = *t.InputStreams[ost->SourceIndex];
    const char* typeName = MediaTypeName(OutputMediaType(e, *ost));
    // A filler stream has no real source, so its line names the input that lacks the type.
    if (ost->Filler) {
      std::snprintf(line, sizeof(line), "  Input #%d has no %s stream -> #0.%d (%s)",
                    ost->FileIndex, typeName, ost->Index,
                    OutputMediaType(e, *ost) == AVMEDIA_TYPE_AUDIO ? "silence" : "black pictures");
      e.Log(1, line);
      continue;
    }
    std::snprintf(line, sizeof(line), "  Stream #%d.%d -> #%d.%d (%s)", source.FileIndex,
                  source.Index, e.JoinMode ? 0 : ost->FileIndex, ost->Index, typeName);
    e.Log(1, line);
    // The sync stream is shown only when it differs from the source.
    if (ost->SyncInput && ost->SyncInput != &source) {
      std::snprintf(line, sizeof(line), " [sync #%d.%d (%s)]", ost->SyncInput->FileIndex,
                    ost->SyncInput->Index,
                    MediaTypeName(ost->SyncInput->Stream->codecpar->codec_type));
      e.Log(1, line);
    }
  }
}

void ResetInputStreamClocks(TRunTables& t) {
  for (auto& ist : t.InputStreams) {
    ist->Pts = 0;
    ist->NextPts = AV_NOPTS_VALUE;
    ist->IsStart = 1;
  }
}
