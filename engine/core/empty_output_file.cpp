/*
 * Removes output files that were opened but received no bytes. The deleter copies the file name
 * before freeing the context, then deletes a regular zero-size file found under that name.
 */
#include "engine/core/empty_output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/local_path.h"
#include "libbinding/av_handles.h"
#include "libbinding/ffapi.h"

bool RemoveEmptyOutputFile(const std::string& libraryName) {
  std::string path = LocalOutputPath(libraryName);
  if (path.empty()) return false;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) return false;
  return unlink(path.c_str()) == 0;
}

void TWrittenOutputDeleter::operator()(AVFormatContext* oc) const {
  if (!oc) return;
  // Contexts without a byte stream, or whose format writes no file (AVFMT_NOFILE), have nothing on
  // disk to check.
  const bool hasFile = oc->pb && oc->url && !(oc->oformat && (oc->oformat->flags & AVFMT_NOFILE));
  // The URL is copied because the context, and its url string, are freed by the reset below.
  const std::string written = hasFile ? oc->url : "";
  TOutputContextPtr closing(oc);
  closing.reset();
  if (!written.empty()) RemoveEmptyOutputFile(written);
}
