#include "cli/terminal_code_set.h"

#include <iconv.h>
#include <langinfo.h>
#include <stdio.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// One converting stream: bytes of an unfinished UTF-8 character wait for
// the next write.
struct TConvertingStream {
  int Fd = -1;
  iconv_t Converter{};
  std::string Pending;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

ssize_t WriteConverted(void* cookie, const char* data, size_t size) {
  auto* stream = static_cast<TConvertingStream*>(cookie);
  stream->Pending.append(data, size);
  std::string out(stream->Pending.size() * 2 + 16, '\0');
  char* in = stream->Pending.data();
  std::size_t inLeft = stream->Pending.size();
  char* to = out.data();
  std::size_t toLeft = out.size();
  while (inLeft > 0) {
    if (iconv(stream->Converter, &in, &inLeft, &to, &toLeft) != std::size_t(-1)) continue;
    if (errno == EINVAL) break;  // an unfinished character: wait for the rest
    if (errno == E2BIG || toLeft == 0) {
      const std::size_t used = std::size_t(to - out.data());
      out.resize(out.size() * 2);
      to = out.data() + used;
      toLeft = out.size() - used;
      continue;
    }
    // No form in the code set (or not UTF-8): one "?" for the byte.
    *to++ = '?';
    --toLeft;
    ++in;
    --inLeft;
  }
  const std::size_t written = std::size_t(to - out.data());
  stream->Pending.erase(0, stream->Pending.size() - inLeft);
  if (!WriteAll(stream->Fd, out.data(), written)) return -1;
  return ssize_t(size);
}

int CloseConverted(void* cookie) {
  auto* stream = static_cast<TConvertingStream*>(cookie);
  iconv_close(stream->Converter);
  delete stream;
  return 0;
}

FILE* ConvertingStream(int fd, const char* codeSet, int buffering) {
  const iconv_t converter = iconv_open(codeSet, "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return nullptr;
  auto* stream = new TConvertingStream{fd, converter, {}};
  cookie_io_functions_t functions{};
  functions.write = WriteConverted;
  functions.close = CloseConverted;
  FILE* file = fopencookie(stream, "w", functions);
  if (!file) {
    CloseConverted(stream);
    return nullptr;
  }
  setvbuf(file, nullptr, buffering, BUFSIZ);
  return file;
}

}  // namespace

void UseTerminalCodeSet() {
  const char* codeSet = nl_langinfo(CODESET);
  if (!codeSet || !*codeSet || strcasecmp(codeSet, "UTF-8") == 0 ||
      strcasecmp(codeSet, "UTF8") == 0)
    return;
  // Plain ASCII terminals (the "C" locale) take UTF-8 bytes as they are, as
  // before: converting would only turn every Chinese text into "?".
  if (strcasecmp(codeSet, "ANSI_X3.4-1968") == 0 || strcasecmp(codeSet, "ASCII") == 0) return;
  if (FILE* out = ConvertingStream(STDOUT_FILENO, codeSet, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF))
    stdout = out;
  if (FILE* err = ConvertingStream(STDERR_FILENO, codeSet, _IOLBF)) stderr = err;
}
