// Owning handles for library objects used by the test support, and error text.
#pragma once

#include <memory>
#include <string>

#include "libbinding/av_handles.h"
#include "libbinding/ffapi.h"

namespace qv_fixture {

// The tree's own owning pointers under the names the fixtures use.
using TFramePtr = ::TFramePtr;
using TPacketPtr = ::TPacketPtr;
using TCodecContextPtr = ::TCodecContextPtr;
using TSwsPtr = ::TSwsContextPtr;
using TSwrPtr = ::TSwrContextPtr;
// An input opened with OpenInputUrl.
using TInputPtr = ::TOpenedInputPtr;
// An output context together with the file it writes, if it has one.
using TOutputPtr = ::TOutputContextPtr;

std::string AvErrorText(int err);
// Throws std::runtime_error "<what>: <library's text>" when ret is negative.
int CheckAv(int ret, const std::string& what);
// Allocation results: throws "<what>: out of memory" on null.
template <typename T>
T* CheckAlloc(T* p, const std::string& what) {
  if (!p) CheckAv(AVERROR(ENOMEM), what);
  return p;
}

}  // namespace qv_fixture
