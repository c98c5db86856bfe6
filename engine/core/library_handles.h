// Owning pointers for the library objects the engine holds.
//
// Each deleter calls the library's own free function through the bound
// function table, so these are usable wherever the libraries are loaded.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

struct AVAudioFifo;
struct AVBSFContext;
struct AVCodecContext;
struct AVFilterGraph;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct SwsContext;

// A codec context that is still open is closed under the codec lock before
// it is freed, because the libraries' close is not safe to run concurrently.
// Never let one go out of scope while holding the codec lock yourself.
struct TCodecContextDeleter {
  void operator()(AVCodecContext* c) const;
};
// For contexts made with avformat_alloc_context / avformat_alloc_output_context2
// (not for opened inputs: those are closed with CloseInputUrl).
struct TFormatContextDeleter {
  void operator()(AVFormatContext* c) const;
};
struct TSwsContextDeleter {
  void operator()(SwsContext* c) const;
};
struct TSwrContextDeleter {
  void operator()(SwrContext* c) const;
};
struct TFrameDeleter {
  void operator()(AVFrame* f) const;
};
struct TPacketDeleter {
  void operator()(AVPacket* p) const;
};
struct TBsfContextDeleter {
  void operator()(AVBSFContext* c) const;
};
struct TAudioFifoDeleter {
  void operator()(AVAudioFifo* f) const;
};
struct TFilterGraphDeleter {
  void operator()(AVFilterGraph* g) const;
};
// Memory from av_malloc / av_image_alloc.
struct TAvMemoryDeleter {
  void operator()(void* p) const;
};
struct TFileDeleter {
  void operator()(std::FILE* f) const;
};

using TCodecContextPtr = std::unique_ptr<AVCodecContext, TCodecContextDeleter>;
using TFormatContextPtr = std::unique_ptr<AVFormatContext, TFormatContextDeleter>;
using TSwsContextPtr = std::unique_ptr<SwsContext, TSwsContextDeleter>;
using TSwrContextPtr = std::unique_ptr<SwrContext, TSwrContextDeleter>;
using TFramePtr = std::unique_ptr<AVFrame, TFrameDeleter>;
using TPacketPtr = std::unique_ptr<AVPacket, TPacketDeleter>;
using TBsfContextPtr = std::unique_ptr<AVBSFContext, TBsfContextDeleter>;
using TAudioFifoPtr = std::unique_ptr<AVAudioFifo, TAudioFifoDeleter>;
using TFilterGraphPtr = std::unique_ptr<AVFilterGraph, TFilterGraphDeleter>;
using TAvBytesPtr = std::unique_ptr<std::uint8_t, TAvMemoryDeleter>;
using TFilePtr = std::unique_ptr<std::FILE, TFileDeleter>;
