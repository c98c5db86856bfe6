// Stream copy: an input packet goes to an output stream unchanged, with
// its timestamps rescaled.
#pragma once

class TCustomFFmpeg;
struct AVPacket;
struct InputStream;
struct OutputStream;

// Leading packets that are not key frames are left out unless
// CopyInitialNonKeyFrames is set. Counts the bytes for the report.
void CopyPacket(TCustomFFmpeg& e, OutputStream& ost, const InputStream& ist, const AVPacket* pkt);
