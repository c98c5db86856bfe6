// Input tables and the choice of every output stream's source.
#include <new>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/core/media_type_name.h"
#include "engine/core/stream_contexts.h"
#include "engine/output/output_streams.h"
#include "engine/core/decodable_streams.h"
#include "engine/setup/stream_setup.h"
#include "libbinding/ffapi.h"

namespace {

template <typename T>
std::unique_ptr<T> NewRecord() {
  try {
    return std::make_unique<T>();
  } catch (const std::bad_alloc&) {
    throw FFmpegException("av_mallocz fail");
  }
}

int InputType(const InputStream& ist) { return ist.Stream->codecpar->codec_type; }

void DumpOutput(TCustomFFmpeg& e, int file) {
  AVFormatContext* oc = e.OutputFiles[file];
  ff.av_dump_format(oc, file, oc->url ? oc->url : "", 1);
}

bool ValidStream(const TCustomFFmpeg& e, const TRunTables& t, int file, int stream) {
  return file >= 0 && file < e.InputFileCount && stream >= 0 &&
         stream < t.InputFiles[file].StreamCount;
}

InputStream* StreamAt(TRunTables& t, int file, int stream) {
  return t.InputStreams[t.InputFiles[file].FirstStream + stream].get();
}

// Whether an encoded output stream can be fed from the stream: its decoder
// opens. The output was made with the undecodable ones named and left out.
bool Feeds(const TCustomFFmpeg& e, const InputStream& ist, bool encoded) {
  return !encoded || DecoderRefusal(e, ist.FileIndex, ist.Index).empty();
}

// A cover picture is a tag of the file, carried as one where the output
// holds it, never a video of one still frame.
bool CoverPicture(const InputStream& ist) {
  return (ist.Stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

// Usable for automatic mapping: not taken yet, of the type, no cover
// picture, in join mode from the input that feeds this output entry, and
// decodable when encoded.
bool Candidate(const TCustomFFmpeg& e, const InputStream& ist, int type, int outFile,
               bool encoded) {
  return ist.Discard && InputType(ist) == type && !CoverPicture(ist) &&
         (!e.JoinMode || ist.FileIndex == outFile) && Feeds(e, ist, encoded);
}

int ProgramSource(TCustomFFmpeg& e, TRunTables& t, int type, int outFile, bool encoded) {
  for (int f = 0; f < e.InputFileCount; ++f) {
    AVFormatContext* ic = e.InputFiles[f].get();
    for (unsigned p = 0; p < ic->nb_programs; ++p) {
      const AVProgram* program = ic->programs[p];
      if (program->id != e.ProgramId) continue;
      for (unsigned k = 0; k < program->nb_stream_indexes; ++k) {
        int stream = int(program->stream_index[k]);
        if (stream >= t.InputFiles[f].StreamCount) continue;
        int position = t.InputFiles[f].FirstStream + stream;
        if (Candidate(e, *t.InputStreams[position], type, outFile, encoded)) return position;
      }
    }
  }
  return -1;
}

int AutomaticSource(TCustomFFmpeg& e, TRunTables& t, int type, int outFile, bool encoded) {
  if (e.ProgramId != 0) return ProgramSource(e, t, type, outFile, encoded);
  const int count = int(t.InputStreams.size());
  for (int p = 0; p < count; ++p)
    if (Candidate(e, *t.InputStreams[p], type, outFile, encoded)) return p;
  // Several outputs of one kind may share the last stream of that kind.
  if (!e.JoinMode)
    for (int p = count - 1; p >= 0; --p)
      if (InputType(*t.InputStreams[p]) == type && !CoverPicture(*t.InputStreams[p]) &&
          Feeds(e, *t.InputStreams[p], encoded))
        return p;
  return -1;
}

// A join input without a stream of the type: an encoded output stream
// fills its segment (silence, black pictures) and is set up like a stream
// of the type from another input. Copied streams have nothing to fill with.
int FillerStandIn(TCustomFFmpeg& e, TRunTables& t, int type, bool encoded) {
  if (!e.JoinMode || !encoded || (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO))
    return -1;
  for (int p = 0; p < int(t.InputStreams.size()); ++p)
    if (InputType(*t.InputStreams[p]) == type && Feeds(e, *t.InputStreams[p], true)) return p;
  return -1;
}

void MapStream(TCustomFFmpeg& e, TRunTables& t, OutputStream& ost, int position) {
  const int type = OutputMediaType(e, ost);
  if (e.StreamMapCount > 0) {
    const StreamMap& map = e.StreamMaps[position];
    ost.SourceIndex = t.InputFiles[map.FileIndex].FirstStream + map.StreamIndex;
    const InputStream& source = *t.InputStreams[ost.SourceIndex];
    if (InputType(source) != type) {
      DumpOutput(e, ost.FileIndex);
      throw FFmpegException::Format("Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)",
                                    map.FileIndex, map.StreamIndex,
                                    MediaTypeName(InputType(source)), ost.FileIndex, ost.Index,
                                    MediaTypeName(type));
    }
    ost.SyncInput = StreamAt(t, map.SyncFileIndex, map.SyncStreamIndex);
  } else {
    const bool encoded = !IsStreamCopy(e, ost.FileIndex, ost.Index);
    ost.SourceIndex = AutomaticSource(e, t, type, ost.FileIndex, encoded);
    if (ost.SourceIndex < 0) {
      ost.SourceIndex = FillerStandIn(e, t, type, encoded);
      ost.Filler = ost.SourceIndex >= 0;
      if (ost.Filler) return;
    }
    if (ost.SourceIndex < 0) {
      DumpOutput(e, ost.FileIndex);
      throw FFmpegException::Format(
          "Could not find input stream matching output stream #%d.%d (%s)", ost.FileIndex,
          ost.Index, MediaTypeName(type));
    }
    ost.SyncInput = t.InputStreams[ost.SourceIndex].get();
  }
  t.InputStreams[ost.SourceIndex]->Discard = 0;
}

}  // namespace

void BuildInputTables(TCustomFFmpeg& e, TRunTables& t) {
  t.InputFiles.assign(e.InputFileCount, InputFile{});
  t.InputStreams.clear();
  for (int f = 0; f < e.InputFileCount; ++f) {
    AVFormatContext* ic = e.InputFiles[f].get();
    InputFile& file = t.InputFiles[f];
    file.FirstStream = int(t.InputStreams.size());
    file.StreamCount = int(ic->nb_streams);
    file.EofReached = 0;
    for (int s = 0; s < file.StreamCount; ++s) {
      std::unique_ptr<InputStream> ist = NewRecord<InputStream>();
      ist->FileIndex = f;
      ist->Index = s;
      ist->Stream = ic->streams[s];
      ist->Discard = 1;
      if (e.RateEmulation) ist->ReadStart = ff.av_gettime();
      t.InputStreams.push_back(std::move(ist));
    }
  }
  t.RequestedChannels.assign(t.InputStreams.size(), 0);
}

void BuildOutputStreamTable(TCustomFFmpeg& e, TRunTables& t) {
  int total = 0;
  for (int f = 0; f < e.OutputFileCount; ++f) {
    AVFormatContext* oc = e.OutputFiles[f];
    if (oc->nb_streams == 0) {
      DumpOutput(e, f);
      throw FFmpegException::Format("Output file #%d does not contain any stream", f);
    }
    total += int(oc->nb_streams);
  }
  t.SegmentSize = e.OutputFileCount > 0 ? int(e.OutputFiles[0]->nb_streams) : 0;

  if (e.StreamMapCount > 0 && e.StreamMapCount != total)
    throw FFmpegException("Number of stream maps must match number of output streams");
  for (int m = 0; m < e.StreamMapCount; ++m) {
    const StreamMap& map = e.StreamMaps[m];
    if (!ValidStream(e, t, map.FileIndex, map.StreamIndex))
      throw FFmpegException::Format("Could not find input stream #%d.%d", map.FileIndex,
                                    map.StreamIndex);
    if (!ValidStream(e, t, map.SyncFileIndex, map.SyncStreamIndex))
      throw FFmpegException::Format("Could not find sync stream #%d.%d", map.SyncFileIndex,
                                    map.SyncStreamIndex);
  }

  t.OutputStreams.clear();
  for (int i = 0; i < total; ++i) t.OutputStreams.push_back(NewRecord<OutputStream>());
  t.AmrNbEncoders.clear();
  t.AmrNbEncoders.resize(total);

  int position = 0;
  for (int f = 0; f < e.OutputFileCount; ++f) {
    AVFormatContext* oc = e.OutputFiles[f];
    for (int s = 0; s < int(oc->nb_streams); ++s, ++position) {
      OutputStream& ost = *t.OutputStreams[position];
      ost.FileIndex = f;
      ost.Index = s;
      ost.Stream = oc->streams[s];
      MapStream(e, t, ost, position);
    }
  }
}
