// The engine's level scale (-1 quiet … 3 everything) against the libraries'
// AV_LOG_* scale, and the process-wide library log level.
//
// Both crossings go through here: setting the libraries' level and reading
// the level of a message the libraries write.
#pragma once

// Engine level → library level: -1 quiet, 0 error, 1 info (warnings are
// more severe and so shown too), 2 debug (verbose included), 3 trace.
// Below -1 counts as quiet, above 3 as trace.
int EngineToLibraryLogLevel(int engineLevel);
// Library level of a message → engine level: error and more severe 0,
// warning and info 1, verbose and debug 2, trace 3; quiet -1.
int LibraryToEngineLogLevel(int libraryLevel);

// Sets the libraries' level from an engine level and keeps the level read
// back from them (in engine scale). Does nothing while the utility library
// is not bound.
void SetLibraryLogLevel(int engineLevel);
// The engine-scale level last read back from the libraries; library
// messages above it are not delivered. 1 until first set.
int LibraryLogLevel();
