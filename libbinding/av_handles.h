// Owning pointers for every library object the tree holds: the one set of
// deleters, each calling the library's own free function through the bound
// function table, so they work wherever the libraries are loaded.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

struct AVAudioFifo;
struct AVBSFContext;
struct AVCodecContext;
struct AVDictionary;
struct AVFilterGraph;
struct AVFilterInOut;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct SwsContext;

// An open codec context is freed under the codec lock, because the
// libraries' close is not safe to run concurrently. Never let one go out of
// scope while holding the codec lock yourself. An encoder's pass statistics
// go with it.
struct TCodecContextDeleter {
  void operator()(AVCodecContext* c) const;
};
// For contexts made with avformat_alloc_context / avformat_alloc_output_context2
// that were never opened as inputs.
struct TFormatContextDeleter {
  void operator()(AVFormatContext* c) const;
};
// For inputs opened with OpenInputUrl (libbinding/unicode_protocol.h): a
// "unicode:utf8:" input releases its own I/O too. Closing frees the decoders
// the stream-information search opened, so it takes the codec lock like the
// codec contexts' deleter: never while holding that lock yourself.
struct TOpenedInputDeleter {
  void operator()(AVFormatContext* c) const;
};
// For an output context and the byte stream it writes, when it has one
// (opened with OpenOutputUrl).
struct TOutputContextDeleter {
  void operator()(AVFormatContext* c) const;
};
struct TSwsContextDeleter {
  void operator()(SwsContext* c) const;
};
struct TSwrContextDeleter {
  void operator()(SwrContext* c) const;
};
struct TBsfContextDeleter {
  void operator()(AVBSFContext* c) const;
};
struct TFrameDeleter {
  void operator()(AVFrame* f) const;
};
struct TPacketDeleter {
  void operator()(AVPacket* p) const;
};
struct TAudioFifoDeleter {
  void operator()(AVAudioFifo* f) const;
};
struct TFilterGraphDeleter {
  void operator()(AVFilterGraph* g) const;
};
struct TFilterInOutDeleter {
  void operator()(AVFilterInOut* p) const;
};
struct TDictionaryDeleter {
  void operator()(AVDictionary* d) const;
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
using TOpenedInputPtr = std::unique_ptr<AVFormatContext, TOpenedInputDeleter>;
using TOutputContextPtr = std::unique_ptr<AVFormatContext, TOutputContextDeleter>;
using TSwsContextPtr = std::unique_ptr<SwsContext, TSwsContextDeleter>;
using TSwrContextPtr = std::unique_ptr<SwrContext, TSwrContextDeleter>;
using TBsfContextPtr = std::unique_ptr<AVBSFContext, TBsfContextDeleter>;
using TFramePtr = std::unique_ptr<AVFrame, TFrameDeleter>;
using TPacketPtr = std::unique_ptr<AVPacket, TPacketDeleter>;
using TAudioFifoPtr = std::unique_ptr<AVAudioFifo, TAudioFifoDeleter>;
using TFilterGraphPtr = std::unique_ptr<AVFilterGraph, TFilterGraphDeleter>;
using TFilterInOutPtr = std::unique_ptr<AVFilterInOut, TFilterInOutDeleter>;
using TDictionaryPtr = std::unique_ptr<AVDictionary, TDictionaryDeleter>;
using TAvBytesPtr = std::unique_ptr<std::uint8_t, TAvMemoryDeleter>;
using TFilePtr = std::unique_ptr<std::FILE, TFileDeleter>;

// The library's closing of an opened input, for the opener alone
// (CloseInputUrl), which then releases any I/O of its own.
void CloseLibraryInput(AVFormatContext** ps);
