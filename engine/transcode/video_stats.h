// The video statistics file ("vstats", "vstats_file"): one line per
// encoded video frame.
#pragma once

class TCustomFFmpeg;
struct OutputStream;

// Writes the line of the frame just encoded for `ost` (frameSize bytes),
// opening VstatsFileName on first use; raises "fopen fail: <name>" when
// it cannot. Streams that are not video write nothing.
void WriteVideoStats(TCustomFFmpeg& e, OutputStream& ost, int frameSize);

// -10 log10(error), the peak signal-to-noise ratio of a normalised error.
double Psnr(double error);
