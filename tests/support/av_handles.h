// Owning handles for library objects used by the test support, and error text.
#pragma once

#include <memory>
#include <string>

#include "libbinding/ffapi.h"

namespace qv_fixture {

struct TFrameFree {
  void operator()(AVFrame* p) const { ff.av_frame_free(&p); }
};
struct TPacketFree {
  void operator()(AVPacket* p) const { ff.av_packet_free(&p); }
};
struct TCodecContextFree {
  void operator()(AVCodecContext* p) const { ff.avcodec_free_context(&p); }
};
struct TSwsFree {
  void operator()(SwsContext* p) const { ff.sws_freeContext(p); }
};
struct TSwrFree {
  void operator()(SwrContext* p) const { ff.swr_free(&p); }
};
// An input opened with OpenInputUrl.
struct TInputClose {
  void operator()(AVFormatContext* p) const;
};
// An output context together with the file it writes, if it has one.
struct TOutputClose {
  void operator()(AVFormatContext* p) const;
};

using TFramePtr = std::unique_ptr<AVFrame, TFrameFree>;
using TPacketPtr = std::unique_ptr<AVPacket, TPacketFree>;
using TCodecContextPtr = std::unique_ptr<AVCodecContext, TCodecContextFree>;
using TSwsPtr = std::unique_ptr<SwsContext, TSwsFree>;
using TSwrPtr = std::unique_ptr<SwrContext, TSwrFree>;
using TInputPtr = std::unique_ptr<AVFormatContext, TInputClose>;
using TOutputPtr = std::unique_ptr<AVFormatContext, TOutputClose>;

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
