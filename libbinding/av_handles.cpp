/*
 * Implements the deleters declared in the header: each ignores null and frees its object through
 * the library's own function in the ff table. The opened-input deleter always takes CodecLock, and
 * the codec-context deleter takes it only for an opened context. The output-context deleter closes
 * the byte stream itself before freeing the context.
 */
#include "libbinding/av_handles.h"

#include <mutex>

#include "libbinding/ffapi.h"
#include "libbinding/loader.h"
#include "libbinding/unicode_protocol.h"

void TCodecContextDeleter::operator()(AVCodecContext* c) const {
  if (!c) return;
  // An opened context is freed under the lock, together with its stats_out buffer; one that was
  // never opened is freed below without taking the lock.
  if (ff.avcodec_is_open(c)) {
    std::lock_guard lock(CodecLock());
    ff.av_freep(&c->stats_out);
    ff.avcodec_free_context(&c);
    return;
  }
  ff.avcodec_free_context(&c);
}

void TFormatContextDeleter::operator()(AVFormatContext* c) const {
  if (c) ff.avformat_free_context(c);
}

void TOpenedInputDeleter::operator()(AVFormatContext* c) const {
  if (!c) return;
  std::lock_guard lock(CodecLock());
  CloseInputUrl(&c);
}

void TOutputContextDeleter::operator()(AVFormatContext* c) const {
  if (!c) return;
  // A format flagged AVFMT_NOFILE does its own I/O, so its pb is left alone; a context without an
  // output format also keeps its pb.
  if (c->pb && !(c->oformat && (c->oformat->flags & AVFMT_NOFILE))) CloseOutputUrl(&c->pb);
  ff.avformat_free_context(c);
}

// Does nothing when *ps is already null; avformat_close_input sets *ps to null once it has closed
// the input.
void CloseLibraryInput(AVFormatContext** ps) {
  if (*ps) ff.avformat_close_input(ps);
}

void TSwsContextDeleter::operator()(SwsContext* c) const {
  if (c) ff.sws_freeContext(c);
}

void TSwrContextDeleter::operator()(SwrContext* c) const {
  if (c) ff.swr_free(&c);
}

void TBsfContextDeleter::operator()(AVBSFContext* c) const {
  if (c) ff.av_bsf_free(&c);
}

void TFrameDeleter::operator()(AVFrame* f) const {
  if (f) ff.av_frame_free(&f);
}

void TPacketDeleter::operator()(AVPacket* p) const {
  if (p) ff.av_packet_free(&p);
}

void TAudioFifoDeleter::operator()(AVAudioFifo* f) const {
  if (f) ff.av_audio_fifo_free(f);
}

void TFilterGraphDeleter::operator()(AVFilterGraph* g) const {
  if (g) ff.avfilter_graph_free(&g);
}

void TFilterInOutDeleter::operator()(AVFilterInOut* p) const {
  if (p) ff.avfilter_inout_free(&p);
}

void TDictionaryDeleter::operator()(AVDictionary* d) const {
  if (d) ff.av_dict_free(&d);
}

void TAvMemoryDeleter::operator()(void* p) const {
  if (p) ff.av_free(p);
}

void TFileDeleter::operator()(std::FILE* f) const {
  if (f) std::fclose(f);
}
