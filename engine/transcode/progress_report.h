// The progress report of a run: OnProgress, or a log line when nobody
// listens for progress, and after the last one the byte summary.
#pragma once

class TCustomFFmpeg;
struct TRunTables;

// One report; `last` marks the one after the loop. An output with a video
// stream reports nothing before its first frame is written.
void PrintReport(TCustomFFmpeg& e, TRunTables& t, bool last);
