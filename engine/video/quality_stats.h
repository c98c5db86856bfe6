// The encoder's statistics of a coded video frame (quality, picture type,
// squared errors per plane), which reach the report and the video
// statistics file.
#pragma once

struct AVPacket;
struct OutputStream;

// Keeps the statistics a video packet carries (its quality-statistics side
// data) on the output stream. Call it for every encoded video packet
// before the packet goes to the writer. A packet without them changes
// nothing.
void RecordQualityStats(OutputStream& ost, const AVPacket* pkt);
