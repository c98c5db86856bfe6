// The "unicode:utf8:" opener.
//
// Today's libraries cannot register protocols, so a "unicode:utf8:" URL is
// served by a custom I/O context whose callbacks are the protocol operations
// below. Every other name goes to the library's own protocols.
#pragma once

#include <cstdint>
#include <string>

struct AVFormatContext;
struct AVInputFormat;
struct AVIOContext;
struct AVDictionary;

// Flags of the open operation.
constexpr int kUrlReadOnly = 0, kUrlWriteOnly = 1, kUrlReadWrite = 2;
// The seek origin that asks for the total size.
constexpr int kUrlSeekSize = 0x10000;

// One open file of the protocol.
struct TUnicodeConnection {
  int fd = -1;
  int lastErrno = 0;  // the system's reason when opening failed
};

// The protocol operations, with the protocol's results: open 0 or -2;
// read/write the byte count (0 at the end of the file) or -1; seek the new
// position, the total size for kUrlSeekSize, or -1; close the system's result.
int UnicodeOpen(TUnicodeConnection& c, const std::string& url, int flags);
int UnicodeRead(TUnicodeConnection& c, std::uint8_t* buf, int size);
int UnicodeWrite(TUnicodeConnection& c, const std::uint8_t* buf, int size);
std::int64_t UnicodeSeek(TUnicodeConnection& c, std::int64_t pos, int whence);
int UnicodeClose(TUnicodeConnection& c);

// Once per process; asserts ("Assertion failure") when the format library
// is not bound.
void RegisterUnicodeProtocol();
bool UnicodeProtocolRegistered();

// avformat_open_input that also serves "unicode:utf8:" URLs (a failure frees
// a context passed in, as the library does); the context it
// makes must be closed with CloseInputUrl.
int OpenInputUrl(AVFormatContext** ps, const std::string& url, const AVInputFormat* fmt,
                 AVDictionary** options);
void CloseInputUrl(AVFormatContext** ps);

// avio_open2 that also serves "unicode:utf8:" URLs (writing replaces an
// existing file); close with CloseOutputUrl.
int OpenOutputUrl(AVIOContext** pb, const std::string& url, int flags, AVDictionary** options);
void CloseOutputUrl(AVIOContext** pb);
