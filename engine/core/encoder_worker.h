// An encoder on a thread of its own, for the pipelined transcode.
//
// The run's thread hands it frames by reference through a bounded queue
// (frames and bytes, so memory stays flat whatever the speeds) and takes
// back the packets it made, in the encoder's order, each tagged with the
// output stream that was current when the frame that let it out was sent:
// that stream writes it, exactly as if the run's thread had called the
// encoder itself. Only the encoder's thread calls the codec; the run's
// thread only reads the context's set-up fields, which the codec leaves.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "engine/core/library_handles.h"

class TCustomFFmpeg;
struct AVCodecContext;
struct AVFrame;
struct OutputStream;

struct TEncodedPacket {
  TPacketPtr Packet;
  OutputStream* Writer = nullptr;
  // The encoder's statistics line after this packet (two-pass), else empty.
  std::string Stats;
};

// The bytes of the buffers `frame` holds (what it keeps alive in a queue).
std::size_t FrameBufferBytes(const AVFrame* frame);

class TEncoderWorker {
 public:
  // The thread starts at once and is announced to the engine, so that the
  // libraries' lines from it reach the engine's task. `keepStats`: collect
  // the encoder's stats_out with every packet.
  TEncoderWorker(TCustomFFmpeg& engine, AVCodecContext* encoder, bool keepStats,
                 std::size_t maxFrames);
  // Ends the thread after the call it is in; frames not yet encoded go.
  ~TEncoderWorker();
  TEncoderWorker(const TEncoderWorker&) = delete;
  TEncoderWorker& operator=(const TEncoderWorker&) = delete;

  // Queues a reference to `frame` (null: the end of input), written later by
  // `writer`; waits while the queue is full. Returns the encoder's first
  // failure (negative) if one happened, else 0.
  int Send(const AVFrame* frame, OutputStream* writer);
  // Work done on the encoder's thread in place of a plain frame: it makes
  // pictures there and encodes them through EncodeOnThread, so that the
  // picture's scaling runs beside the decoding. `bytes`: what it holds. An
  // exception it raises is the worker's failure, with its message. Queued
  // as Send's frames are.
  using TJob = std::function<void(TEncoderWorker&)>;
  int SendJob(TJob job, OutputStream* writer, std::size_t bytes);
  // From a job, on the encoder's thread: encodes `frame` for the job's
  // writer. False when the encoder failed; the job then returns.
  bool EncodeOnThread(const AVFrame* frame);
  // Waits until everything sent has been through the encoder.
  void Finish();
  // The oldest packet not yet taken; false when none is ready.
  bool Take(TEncodedPacket& out);
  // The encoder's first failure (negative), 0 while none, and the message of
  // a job's exception (empty for the encoder's own failures).
  int Failure() const;
  std::string FailureMessage() const;

  AVCodecContext* Encoder() const { return encoder_; }

 private:
  struct TItem {
    TFramePtr Frame;  // null, and no job: the end of input
    TJob Job;
    OutputStream* Writer = nullptr;
    std::size_t Bytes = 0;
  };

  int Push(TItem item);
  void Run();
  int Process(const TItem& item);
  int Encode(const AVFrame* frame, OutputStream* writer);

  TCustomFFmpeg& engine_;
  AVCodecContext* const encoder_;
  const bool keepStats_;
  const std::size_t maxFrames_;
  const std::size_t batch_;  // queued frames that wake an idle worker
  mutable std::mutex mutex_;
  std::condition_variable work_;  // the worker waits here for frames
  std::condition_variable room_;  // senders wait here for room, Finish for the end
  bool urgent_ = false;           // wake for any frame: an end, a Finish, a full queue
  std::deque<TItem> queue_;
  std::deque<TEncodedPacket> ready_;
  std::size_t queuedBytes_ = 0;
  bool busy_ = false;  // working the queue off: an item in hand or more queued
  bool quit_ = false;
  int failure_ = 0;
  std::string failureMessage_;
  // The worker thread's own: the writer and the failure of the running job.
  OutputStream* jobWriter_ = nullptr;
  int jobFailure_ = 0;
  std::thread thread_;
};
