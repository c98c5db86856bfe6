#include "libbinding/file_names.h"

#include <iconv.h>
#include <langinfo.h>

#include <cstring>
#include <memory>

namespace {

struct IconvCloser {
  void operator()(iconv_t* cd) const {
    iconv_close(*cd);
    delete cd;
  }
};
using IconvPtr = std::unique_ptr<iconv_t, IconvCloser>;

IconvPtr OpenIconv(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return IconvPtr(new iconv_t(cd));
}

// Strict conversion: any character without a form in the target fails.
bool Convert(const char* to, const char* from, const std::string& in, std::string& out) {
  IconvPtr cd = OpenIconv(to, from);
  if (!cd) return false;
  out.assign(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  if (iconv(*cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1)) return false;
  if (iconv(*cd, nullptr, nullptr, &dst, &dstLeft) == size_t(-1)) return false;
  out.resize(out.size() - dstLeft);
  return true;
}

bool KeepsProtocolName(const std::string& name) {
  auto colon = name.find(':');
  if (colon == std::string::npos) return false;
  std::string key = ":" + name.substr(0, colon) + ":";
  return std::strstr(kKeptProtocols, key.c_str()) != nullptr;
}

}  // namespace

bool SurvivesLocaleCodeSet(const std::string& utf8) {
  const char* codeset = nl_langinfo(CODESET);
  if (!codeset || !*codeset) return false;
  if (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0) return true;
  std::string local, back;
  return Convert(codeset, "UTF-8", utf8, local) && Convert("UTF-8", codeset, local, back) &&
         back == utf8;
}

bool NeedsUnicodeUrl(const std::string& wideName) {
  if (KeepsProtocolName(wideName)) return false;
  return !SurvivesLocaleCodeSet(wideName);
}

// A name that survives the code set is handed over as it is: file names are
// byte strings here, and the file system holds the UTF-8 form, so a name
// re-encoded into the locale's code set would name another file.
std::string LibraryFileName(const std::string& wideName) {
  if (NeedsUnicodeUrl(wideName)) return kUnicodeUrlPrefix + wideName;
  return wideName;
}

bool IsUnicodeUrl(const std::string& libraryName) {
  return libraryName.size() >= 14 && libraryName.compare(0, 13, kUnicodeUrlPrefix) == 0;
}

std::string WideFileName(const std::string& libraryName) {
  if (IsUnicodeUrl(libraryName)) return libraryName.substr(13);
  return libraryName;
}
