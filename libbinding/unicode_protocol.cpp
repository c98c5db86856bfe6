/*
 * Serves "unicode:utf8:" URLs by opening the file with POSIX calls and wrapping the descriptor in
 * a custom AVIOContext whose callbacks map the protocol's results to library error codes.
 * OpenInputUrl and OpenOutputUrl handle these URLs and pass every other URL to avformat_open_input
 * or avio_open2. Each connection is heap-allocated, travels as the I/O context's opaque pointer,
 * and is freed together with the context in FreeIo, which the close functions reach for these
 * contexts only.
 */
#include "libbinding/unicode_protocol.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cassert>
#include "libbinding/assertion_error.h"

#include "libbinding/av_handles.h"
#include "libbinding/ffapi.h"
#include "libbinding/file_names.h"

namespace {

std::atomic<bool> g_registered{false};
constexpr int kIoBufferSize = 64 * 1024;

// The library expects the end of input as AVERROR_EOF, not 0, so a zero byte count is turned into
// it; other failures become EIO.
int IoRead(void* opaque, uint8_t* buf, int size) {
  int n = UnicodeRead(*static_cast<TUnicodeConnection*>(opaque), buf, size);
  if (n == 0) return AVERROR_EOF;
  return n < 0 ? AVERROR(EIO) : n;
}

int IoWrite(void* opaque, uint8_t* buf, int size) {
  int n = UnicodeWrite(*static_cast<TUnicodeConnection*>(opaque), buf, size);
  return n < 0 ? AVERROR(EIO) : n;
}

// The force flag is masked off, so only the origin (or the size request) reaches UnicodeSeek.
int64_t IoSeek(void* opaque, int64_t pos, int whence) {
  int64_t r = UnicodeSeek(*static_cast<TUnicodeConnection*>(opaque), pos, whence & ~AVSEEK_FORCE);
  return r < 0 ? AVERROR(EIO) : r;
}

// Recognizes this file's contexts by their callbacks: a read context carries IoRead and a write
// context carries IoWrite.
bool IsOurs(const AVIOContext* pb) {
  return pb && (pb->read_packet == IoRead || pb->write_packet == IoWrite);
}

// Wraps an open connection in an I/O context; frees the connection on failure.
AVIOContext* MakeIo(TUnicodeConnection* c, bool writing) {
  // The buffer goes to the context, and the connection becomes its opaque pointer, owned from here
  // on by the context.
  auto* buffer = static_cast<unsigned char*>(ff.av_malloc(kIoBufferSize));
  AVIOContext* pb = buffer ? ff.avio_alloc_context(buffer, kIoBufferSize, writing ? 1 : 0, c,
                                                   writing ? nullptr : IoRead,
                                                   writing ? IoWrite : nullptr, IoSeek)
                           : nullptr;
  if (!pb) {
    ff.av_free(buffer);
    UnicodeClose(*c);
    delete c;
  }
  return pb;
}

void FreeIo(AVIOContext** pb) {
  if (!*pb) return;
  auto* c = static_cast<TUnicodeConnection*>((*pb)->opaque);
  // Pending output is written out before the buffer goes away.
  if ((*pb)->write_flag) ff.avio_flush(*pb);
  // The library may have replaced the buffer it was given, so the context's current buffer is the
  // one freed; avio_context_free does not free it.
  ff.av_freep(&(*pb)->buffer);
  ff.avio_context_free(pb);
  UnicodeClose(*c);
  delete c;
}

}  // namespace

int UnicodeOpen(TUnicodeConnection& c, const std::string& url, int flags) {
  std::string name = WideFileName(url);
  int oflags;
  if (flags & kUrlReadWrite)
    oflags = O_RDWR | O_CREAT | O_TRUNC;
  else if (flags & kUrlWriteOnly)
    oflags = O_WRONLY | O_CREAT | O_TRUNC;
  else
    oflags = O_RDONLY;
  // O_CLOEXEC keeps the descriptor out of child processes. A write opening truncates an existing
  // file, and 0666 is filtered by the umask.
  c.fd = ::open(name.c_str(), oflags | O_CLOEXEC, 0666);
  c.lastErrno = c.fd < 0 ? errno : 0;
  // errno is saved at once, because later calls may overwrite it; callers report it as
  // AVERROR(lastErrno).
  return c.fd < 0 ? -2 : 0;
}

int UnicodeRead(TUnicodeConnection& c, std::uint8_t* buf, int size) {
  ssize_t n = ::read(c.fd, buf, size_t(size));
  return n < 0 ? -1 : int(n);
}

int UnicodeWrite(TUnicodeConnection& c, const std::uint8_t* buf, int size) {
  ssize_t n = ::write(c.fd, buf, size_t(size));
  return n < 0 ? -1 : int(n);
}

std::int64_t UnicodeSeek(TUnicodeConnection& c, std::int64_t pos, int whence) {
  // The size request is answered from fstat without moving the file position.
  if (whence == kUrlSeekSize) {
    struct stat st {};
    return fstat(c.fd, &st) == 0 ? std::int64_t(st.st_size) : -1;
  }
  off_t r = ::lseek(c.fd, off_t(pos), whence);
  return r < 0 ? -1 : std::int64_t(r);
}

int UnicodeClose(TUnicodeConnection& c) {
  // The descriptor is reset to -1, so a second close is a no-op returning 0.
  int r = c.fd >= 0 ? ::close(c.fd) : 0;
  c.fd = -1;
  return r;
}

void RegisterUnicodeProtocol() {
  if (!ff.avio_enum_protocols || !ff.avformat_open_input)
    throw TAssertionError("Assertion failure");
  // Sets the flag only; the checks above require the format library's open and protocol functions
  // to be bound.
  g_registered.store(true);
}

bool UnicodeProtocolRegistered() { return g_registered.load(); }

int OpenInputUrl(AVFormatContext** ps, const std::string& url, const AVInputFormat* fmt,
                 AVDictionary** options) {
  if (!IsUnicodeUrl(url)) return ff.avformat_open_input(ps, url.c_str(), fmt, options);
  // Like avformat_open_input, a failure frees a context the caller passed in.
  auto fail = [ps](int code) {
    TFormatContextPtr discarded(*ps);
    *ps = nullptr;
    return code;
  };
  auto* c = new TUnicodeConnection;
  if (UnicodeOpen(*c, url, kUrlReadOnly) != 0) {
    const int reason = c->lastErrno;
    delete c;
    return fail(AVERROR(reason));
  }
  AVIOContext* pb = MakeIo(c, false);
  if (!pb) return fail(AVERROR(ENOMEM));
  // A caller's context is reused so its settings, such as the interrupt callback, stay in force.
  AVFormatContext* ctx = *ps ? *ps : ff.avformat_alloc_context();
  if (!ctx) {
    FreeIo(&pb);
    // Here *ps was null, so there is no caller context to free.
    return AVERROR(ENOMEM);
  }
  ctx->pb = pb;
  // The custom I/O flag makes the library leave pb alone when the context closes, so FreeIo owns
  // it.
  ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
  int r = ff.avformat_open_input(&ctx, url.c_str(), fmt, options);
  if (r < 0) {
    // avformat_open_input freed the context but leaves custom I/O alone.
    FreeIo(&pb);
    *ps = nullptr;
    return r;
  }
  *ps = ctx;
  return r;
}

void CloseInputUrl(AVFormatContext** ps) {
  if (!*ps) return;
  // pb is read before the close, and only a context made here is freed afterwards.
  AVIOContext* pb = IsOurs((*ps)->pb) ? (*ps)->pb : nullptr;
  CloseLibraryInput(ps);
  FreeIo(&pb);
}

int OpenOutputUrl(AVIOContext** pb, const std::string& url, int flags, AVDictionary** options) {
  if (!IsUnicodeUrl(url)) return ff.avio_open2(pb, url.c_str(), flags, nullptr, options);
  auto* c = new TUnicodeConnection;
  // Asking for read access as well opens the file read-write; both modes create or truncate it.
  int mode = (flags & AVIO_FLAG_READ) ? kUrlReadWrite : kUrlWriteOnly;
  if (UnicodeOpen(*c, url, mode) != 0) {
    const int reason = c->lastErrno;
    delete c;
    return AVERROR(reason);
  }
  *pb = MakeIo(c, true);
  return *pb ? 0 : AVERROR(ENOMEM);
}

void CloseOutputUrl(AVIOContext** pb) {
  if (!*pb) return;
  // Contexts from avio_open2 go back to the library's own close.
  if (IsOurs(*pb))
    FreeIo(pb);
  else
    ff.avio_closep(pb);
}
