// The probe's information text. The main window cuts values out of it by
// their labels, so labels and line order are fixed.
#include <sys/stat.h>

#include <cstdio>

#include "libbinding/ffapi.h"
#include "mediainfo/av_probe.h"
#include "mediainfo/probe_text.h"
#include "mediainfo/stream_line.h"

namespace {

// Every line ends with CR LF.
constexpr char kEol[] = "\r\n";

// Asks the I/O context first. For a size of 0 or less, it falls back to stat on the named file,
// but only when that file is regular. Otherwise the result stays at or below 0.
int64_t FileSize(AVFormatContext* context, const std::string& fileName) {
  int64_t size = context->pb ? ff.avio_size(context->pb) : 0;
  struct stat st {};
  if (size <= 0 && !fileName.empty() && stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    size = st.st_size;
  return size;
}

}  // namespace

bool TCustomAVProbe::GetInfoText(std::string& text) {
  text.clear();
  TFileStreamInfo info;
  // Without an input, the text stays empty and LastError says why.
  if (!GetFileStreamInfo(info)) return false;

  std::string out;
  auto line = [&out](const std::string& s) { out += s + kEol; };
  const std::string fileName = GetFileName();
  line("File Name: " + fileName);
  line("Format Name: " + GetFormatName());
  line("Format Long Name: " + GetFormatLongName());
  line("File Size: " + FormatSize(FileSize(context_, fileName)));
  // A field of -1 marks an unknown time.
  if (info.StartTime != -1) line("StartTime: " + FormatSecondsUs(info.StartTime));
  line("Duration: " + (info.Duration != -1 ? FormatDuration(info.Duration) : "N/A"));
  // Kilobits come by integer division: 128000 gives "128 Kbps", and 999 gives "0 Kbps".
  line("Bit Rate: " + (info.BitRate >= 1 ? std::to_string(info.BitRate / 1000) + " Kbps" : "N/A"));
  if (info.Timestamp > 0) line("Time Stamp: " + FormatLocalTimestamp(info.Timestamp));

  const std::pair<const char*, const std::string*> texts[] = {
      {"Title: ", &info.Title},     {"Author: ", &info.Author}, {"Copyright: ", &info.Copyright},
      {"Comment: ", &info.Comment}, {"Album: ", &info.Album},   {"Genre: ", &info.Genre},
  };
  for (const auto& [label, value] : texts)
    if (!value->empty()) line(label + *value);
  // Values of 0 (no leading digits) and -1 (absent) give no line.
  if (info.Year > 0) line("Year: " + std::to_string(info.Year));
  if (info.Track > 0) line("Track: #" + std::to_string(info.Track));

  // With programs, streams are listed under each program that names them. A stream in no program
  // is then left out, a stream in several appears each time, and an index past nb_streams is
  // skipped.
  if (context_->nb_programs == 0) {
    for (unsigned i = 0; i < context_->nb_streams; ++i) line(StreamLine(context_, int(i)));
  } else {
    for (unsigned p = 0; p < context_->nb_programs; ++p) {
      const AVProgram* program = context_->programs[p];
      line(ProgramLine(program));
      for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
        if (program->stream_index[k] < context_->nb_streams)
          line(StreamLine(context_, int(program->stream_index[k])));
    }
  }
  // The text is set in a single step once it is complete.
  text = std::move(out);
  return true;
}
