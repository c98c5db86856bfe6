// Encoding a decoded subtitle for one output stream.
#pragma once

#include <cstdint>

class TCustomFFmpeg;
struct AVSubtitle;
struct InputStream;
struct OutputStream;

// Encodes `subtitle` (presentation time `pts` in the input stream's time
// base) and writes it; DVB subtitles give two packets, at the start and
// at the end of the display time. A subtitle without a time is refused:
// raised with ExitOnError, else logged and skipped.
void DoSubtitleOut(TCustomFFmpeg& e, OutputStream& ost, const InputStream& ist,
                   AVSubtitle* subtitle, std::int64_t pts);
