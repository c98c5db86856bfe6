#include "engine/output/output_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/custom_ffmpeg.h"
#include "engine/output/output_streams.h"
#include "engine/output/packet_writer.h"
#include "libbinding/ffapi.h"
#include "libbinding/file_names.h"
#include "libbinding/unicode_protocol.h"

namespace {

bool HasFile(const AVFormatContext* oc) {
  return oc->oformat && !(oc->oformat->flags & AVFMT_NOFILE);
}

bool Exists(const std::string& path, struct stat& st) {
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string LocalOutputPath(const std::string& libraryName) {
  if (IsUnicodeUrl(libraryName)) return WideFileName(libraryName);
  const char* protocol = ff.avio_find_protocol_name(libraryName.c_str());
  if (!protocol || std::strcmp(protocol, "file") != 0) return {};
  constexpr char kFilePrefix[] = "file:";
  if (libraryName.rfind(kFilePrefix, 0) == 0) return libraryName.substr(sizeof kFilePrefix - 1);
  return libraryName;
}

std::string OutputFileMention(const AVFormatContext* oc) {
  if (!oc || !oc->url || !*oc->url) return {};
  const std::string path = LocalOutputPath(oc->url);
  return " (" + (path.empty() ? std::string(oc->url) : path) + ")";
}

bool SameLocalFile(const std::string& libraryNameA, const std::string& libraryNameB) {
  struct stat a {
  }, b{};
  return Exists(LocalOutputPath(libraryNameA), a) && Exists(LocalOutputPath(libraryNameB), b) &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int OpenOutputTarget(AVFormatContext* oc) {
  if (!HasFile(oc) || oc->pb) return 0;
  const std::string url = oc->url ? oc->url : "";
  struct stat st {};
  if (Exists(LocalOutputPath(url), st)) {
    if (S_ISDIR(st.st_mode)) return AVERROR(EISDIR);
    return ::access(LocalOutputPath(url).c_str(), W_OK) == 0 ? 0 : AVERROR(errno);
  }
  return OpenOutputUrl(&oc->pb, url, AVIO_FLAG_WRITE, nullptr);
}

bool OutputTargetPending(const AVFormatContext* oc) { return HasFile(oc) && !oc->pb; }

int WriteOutputHeader(TCustomFFmpeg& e, int file, AVDictionary** options) {
  if (file < 0 || file >= MaxFiles || !e.OutputFiles[file]) return AVERROR(EINVAL);
  AVFormatContext* oc = e.OutputFiles[file];
  if (OutputTargetPending(oc)) {
    int r = OpenOutputUrl(&oc->pb, oc->url ? oc->url : "", AVIO_FLAG_WRITE, nullptr);
    if (r < 0) return r;
  }
  const int owner = OwnerOutputFile(e, file);
  for (unsigned i = 0; i < oc->nb_streams && i < unsigned(MaxStreamsPerFile); ++i) {
    const AVCodecContext* encoder =
        IsStreamCopy(e, owner, int(i)) ? nullptr : e.OutputCodecContext(owner, int(i));
    InitBitstreamFilters(e, e.BitstreamFilters[owner][i], oc->streams[i], encoder);
  }
  return ff.avformat_write_header(oc, options);
}

std::int64_t OutputWritePosition(AVFormatContext* oc) {
  return oc && oc->pb ? ff.avio_seek(oc->pb, 0, SEEK_CUR) : 0;
}
