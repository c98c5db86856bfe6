// Stream maps, meta-data maps, timestamp scales and output metadata.
#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/options/value_options.h"
#include "engine/output/source_tags.h"
#include "engine/options/value_text.h"

using value_text::ReadCDouble;
using value_text::ReadCInteger;

namespace {

// Skips one character of any kind when there is one.
void SkipSeparator(const std::string& text, std::size_t& pos) {
  if (pos < text.size()) ++pos;
}

}  // namespace

// Reads "file[sep]stream[sep]syncfile[sep]syncstream", where each separator is any one character.
// For "1:2" the map is file 1, stream 2, synced to 1.2 itself, and "0:1:2:3" gives sync 2.3.
void AddStreamMap(TCustomFFmpeg& e, const std::string& value) {
  if (e.StreamMapCount >= MaxStreamSlots)
    throw FFmpegException::Format("Too many stream maps (at most %d)", MaxStreamSlots);
  StreamMap map;
  std::size_t pos = 0;
  map.FileIndex = ReadCInteger(value, pos);
  // The stream index is read only when text is left after the file index; otherwise StreamIndex
  // keeps StreamMap's own initial value.
  if (pos < value.size()) {
    ++pos;
    map.StreamIndex = ReadCInteger(value, pos);
  }
  if (pos < value.size()) {
    ++pos;
    map.SyncFileIndex = ReadCInteger(value, pos);
    SkipSeparator(value, pos);
    map.SyncStreamIndex = ReadCInteger(value, pos);
  } else {
    map.SyncFileIndex = map.FileIndex;
    map.SyncStreamIndex = map.StreamIndex;
  }
  e.StreamMaps[e.StreamMapCount++] = map;
}

// A missing number reads as 0, so "2" links output 2 to input 0.
void AddMetaDataMap(TCustomFFmpeg& e, const std::string& value) {
  if (e.MetaDataMapCount >= MaxFiles)
    throw FFmpegException::Format("Too many meta-data maps (at most %d)", MaxFiles);
  MetaDataMap map;
  std::size_t pos = 0;
  map.OutFile = ReadCInteger(value, pos);
  SkipSeparator(value, pos);
  map.InFile = ReadCInteger(value, pos);
  e.MetaDataMaps[e.MetaDataMapCount++] = map;
}

// This shares the MaxFiles limit with AddMetaDataMap. The map targets the output entry at index
// OutputFileCount, and a negative index such as "-1" stores kNoSourceTags instead of an input.
void SetMetaDataSource(TCustomFFmpeg& e, const std::string& value) {
  if (e.MetaDataMapCount >= MaxFiles)
    throw FFmpegException::Format("Too many meta-data maps (at most %d)", MaxFiles);
  std::size_t pos = 0;
  const int input = ReadCInteger(value, pos);
  // pos stays 0 only when no number could be read at the start, as for "x" or an empty value.
  if (pos == 0) throw FFmpegException("Invalid input file index " + value + " for map_metadata");
  MetaDataMap map;
  map.OutFile = e.OutputFileCount;
  map.InFile = input < 0 ? kNoSourceTags : input;
  e.MetaDataMaps[e.MetaDataMapCount++] = map;
}

// The scale belongs to the input file that will be opened next.
void SetInputTsScale(TCustomFFmpeg& e, const std::string& value) {
  // Reads "stream[sep]scale": "1:0.5" stores 0.5 for stream 1 of the input at index
  // InputFileCount.
  std::size_t pos = 0;
  int stream = ReadCInteger(value, pos);
  SkipSeparator(value, pos);
  double scale = ReadCDouble(value, pos);
  if (stream < 0 || stream >= MaxStreamsPerFile)
    throw FFmpegException::Format("stream index over MAX_STREAMS(%d)", MaxStreamsPerFile);
  if (e.InputFileCount < 0 || e.InputFileCount >= MaxFiles)
    throw FFmpegException::Format(
        "Cannot set itsscale: no more input files can be opened (at most %d)", MaxFiles);
  e.InputTsScales[e.InputFileCount][stream] = scale;
}

void AddMetadata(TCustomFFmpeg& e, const std::string& keyAndValue) {
  // The text is split at the first '=', so "a=b=c" gives key "a" and value "b=c".
  std::size_t eq = keyAndValue.find('=');
  if (eq == std::string::npos) throw FFmpegException("Missing =");
  AddMetadata(e, keyAndValue.substr(0, eq), keyAndValue.substr(eq + 1));
}

void AddMetadata(TCustomFFmpeg& e, const std::string& key, const std::string& value) {
  // Only the first MetadataCount pairs are pending; anything past them was
  // consumed by an earlier output and is dropped before appending.
  if (e.MetadataCount < 0) e.MetadataCount = 0;
  // Example: three pairs with MetadataCount 0, after an output took them, are cut to none, and the
  // new pair then makes the count 1.
  if (e.Metadata.size() > std::size_t(e.MetadataCount)) e.Metadata.resize(e.MetadataCount);
  e.Metadata.emplace_back(key, value);
  e.MetadataCount = int(e.Metadata.size());
}
