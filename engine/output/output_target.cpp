#include "engine/output/output_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/local_path.h"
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

// A name that lstat finds: a link counts as the file of that name.
bool NameTaken(const std::string& path, struct stat& st) {
  return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

// The folder part of a local path, "." for a bare name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether a local output can be written there later: the existing file must
// be writable, a free name needs a folder that takes new files. A link is
// replaced when the header is written, so only its folder matters.
int CheckLocalTarget(const std::string& path) {
  struct stat st {};
  if (NameTaken(path, st)) {
    if (S_ISDIR(st.st_mode)) return AVERROR(EISDIR);
    if (!S_ISLNK(st.st_mode)) return ::access(path.c_str(), W_OK) == 0 ? 0 : AVERROR(errno);
  } else if (errno != ENOENT) {
    return AVERROR(errno);  // a name too long, a loop of links in the folders …
  }
  const std::string folder = FolderOf(path);
  struct stat dir {};
  if (::stat(folder.c_str(), &dir) != 0) return AVERROR(errno);
  if (!S_ISDIR(dir.st_mode)) return AVERROR(ENOTDIR);
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : AVERROR(errno);
}

// Opens the local output now. A link of that name is removed first and a
// new file made in its place: writing never follows it to another file.
int OpenLocalTarget(AVIOContext** pb, const std::string& url, const std::string& path) {
  struct stat st {};
  if (NameTaken(path, st) && S_ISLNK(st.st_mode) && ::unlink(path.c_str()) != 0)
    return AVERROR(errno);
  return OpenOutputUrl(pb, url, AVIO_FLAG_WRITE, nullptr);
}

// The opener of the files a muxer opens itself (numbered pictures,
// segments): one of them is never written through a link; such a name is
// refused, as opening it without following links would be.
int OpenMuxerFile(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                  AVDictionary** options) {
  if (flags & AVIO_FLAG_WRITE) {
    const std::string path = LocalOutputPath(url ? url : "");
    struct stat st {};
    if (!path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return AVERROR(ELOOP);
  }
  return ff.avio_open2(pb, url, flags, &s->interrupt_callback, options);
}

}  // namespace

void GuardMuxerOpens(AVFormatContext* oc) {
  if (oc) oc->io_open = OpenMuxerFile;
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
  const std::string path = LocalOutputPath(url);
  if (!path.empty()) return CheckLocalTarget(path);
  return OpenOutputUrl(&oc->pb, url, AVIO_FLAG_WRITE, nullptr);
}

bool OutputTargetPending(const AVFormatContext* oc) { return HasFile(oc) && !oc->pb; }

int WriteOutputHeader(TCustomFFmpeg& e, int file, AVDictionary** options) {
  if (file < 0 || file >= MaxFiles || !e.OutputFiles[file]) return AVERROR(EINVAL);
  AVFormatContext* oc = e.OutputFiles[file];
  if (OutputTargetPending(oc)) {
    const std::string url = oc->url ? oc->url : "";
    int r = OpenLocalTarget(&oc->pb, url, LocalOutputPath(url));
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
