// Removal of an output file that received no bytes.
#pragma once

#include <memory>
#include <string>

struct AVFormatContext;

// libraryName is the name the output was opened under (a plain path, a
// "file:" URL or a "unicode:utf8:" URL). A regular file of size 0 there is
// deleted; names of other protocols are left alone. True when deleted.
bool RemoveEmptyOutputFile(const std::string& libraryName);

// An output container the engine made: its byte stream is closed, a file
// that received no bytes removed, then the context freed.
struct TWrittenOutputDeleter {
  void operator()(AVFormatContext* oc) const;
};
using TWrittenOutputPtr = std::unique_ptr<AVFormatContext, TWrittenOutputDeleter>;
