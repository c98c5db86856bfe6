// Lookups over the per-stream tables of the output files.
//
// In join mode several OutputFiles entries name one container; its streams'
// encoder contexts, copy marks and bitstream-filter chains are kept at the
// first entry naming it.
#pragma once

class TCustomFFmpeg;
struct AVFormatContext;

// The entry that holds oc's per-stream tables: the first entry naming it,
// or OutputFileCount while oc is not registered yet.
int OutputFileIndexOf(const TCustomFFmpeg& e, const AVFormatContext* oc);
// The entry holding the tables of entry `file` (itself unless it repeats an
// earlier entry's container).
int OwnerOutputFile(const TCustomFFmpeg& e, int file);

// True when the output stream was created for stream copy.
bool IsStreamCopy(const TCustomFFmpeg& e, int file, int stream);
