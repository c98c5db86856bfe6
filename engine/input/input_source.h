// What an input may be, and how a blocked opening or read is stopped.
//
// Sources are regular files, block devices and the URLs of the libraries'
// other protocols. A local name that is something else (a FIFO, a folder, a
// socket, a character device) would block or fail obscurely, so it is
// refused before opening. Every opening and read of an input carries an
// interrupt callback that answers a stop flag, so a source that never
// delivers is given up once the flag is set.
#pragma once

#include <atomic>
#include <string>

extern "C" {
#include <libavformat/avio.h>
}

// Empty when fileName (the caller's name, libraryName the name the libraries
// see) may be opened; else "<fileName>: not a regular file".
std::string RefuseSourceKind(const std::string& fileName, const std::string& libraryName);

// An interrupt callback that asks the libraries to give up once stop is set;
// stop must outlive every context that carries it.
AVIOInterruptCB InterruptOn(const std::atomic<bool>& stop);
