/*
 * Gives the local path behind a library file name: unicode URLs are converted, file-protocol names
 * lose any "file:" prefix, and any other protocol gives an empty string.
 */
#include "engine/core/local_path.h"

#include <cstring>

#include "libbinding/ffapi.h"
#include "libbinding/file_names.h"
#include "libbinding/unicode_protocol.h"

std::string LocalOutputPath(const std::string& libraryName) {
  if (IsUnicodeUrl(libraryName)) return WideFileName(libraryName);
  const char* protocol = ff.avio_find_protocol_name(libraryName.c_str());
  if (!protocol || std::strcmp(protocol, "file") != 0) return {};
  constexpr char kFilePrefix[] = "file:";
  // The minus one drops the array's terminating zero, so "file:/a" gives "/a".
  if (libraryName.rfind(kFilePrefix, 0) == 0) return libraryName.substr(sizeof kFilePrefix - 1);
  return libraryName;
}
