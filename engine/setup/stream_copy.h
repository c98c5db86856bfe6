// Output streams that take their source's packets unchanged.
#pragma once

class TCustomFFmpeg;
struct InputStream;
struct OutputStream;

// Gives the output stream (its codec context and the stream's parameters)
// the source's codec, tag, bit rate, extra data, time base and picture or
// sound parameters. Refuses what needs decoded frames: hooks and preview
// for video, a volume change for audio.
void PrepareStreamCopy(TCustomFFmpeg& e, OutputStream& ost, const InputStream& ist);
