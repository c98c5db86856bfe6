#include "engine/core/encoder_worker.h"

#include <algorithm>
#include <cerrno>
#include <exception>

#include "engine/core/custom_ffmpeg.h"
#include "libbinding/ffapi.h"

namespace {

// Beyond a few frames a queue only adds memory: the stage that is ahead
// waits anyway. The byte bound covers large pictures.
constexpr std::size_t kMaxQueuedBytes = std::size_t(48) << 20;

}  // namespace

std::size_t FrameBufferBytes(const AVFrame* frame) {
  std::size_t bytes = 0;
  for (const AVBufferRef* buffer : frame->buf)
    if (buffer) bytes += buffer->size;
  for (int i = 0; i < frame->nb_extended_buf; ++i) bytes += frame->extended_buf[i]->size;
  return bytes;
}

TEncoderWorker::TEncoderWorker(TCustomFFmpeg& engine, AVCodecContext* encoder, bool keepStats,
                               std::size_t maxFrames)
    : engine_(engine),
      encoder_(encoder),
      keepStats_(keepStats),
      maxFrames_(std::max<std::size_t>(maxFrames, 1)),
      batch_(std::max<std::size_t>(maxFrames_ / 4, 1)) {
  // Run waits for the lock, so the thread is announced before it can log.
  std::lock_guard lock(mutex_);
  thread_ = std::thread([this] { Run(); });
  engine_.AddHelperThread(thread_.get_id());
}

TEncoderWorker::~TEncoderWorker() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  work_.notify_all();
  room_.notify_all();
  const std::thread::id id = thread_.get_id();
  thread_.join();
  engine_.RemoveHelperThread(id);
}

int TEncoderWorker::Send(const AVFrame* frame, OutputStream* writer) {
  TItem item;
  item.Writer = writer;
  if (frame) {
    item.Frame.reset(ff.av_frame_alloc());
    // A picture without buffers of its own is copied here, as the encoder
    // would copy it: its planes may be reused before the encoder runs.
    if (!item.Frame || ff.av_frame_ref(item.Frame.get(), frame) < 0) return AVERROR(ENOMEM);
    item.Bytes = FrameBufferBytes(item.Frame.get());
  }
  return Push(std::move(item));
}

int TEncoderWorker::SendJob(TJob job, OutputStream* writer, std::size_t bytes) {
  TItem item;
  item.Job = std::move(job);
  item.Writer = writer;
  item.Bytes = bytes;
  return Push(std::move(item));
}

int TEncoderWorker::Push(TItem item) {
  const bool end = !item.Frame && !item.Job;
  std::unique_lock lock(mutex_);
  const auto room = [&] {
    return failure_ < 0 || queue_.empty() ||
           (queue_.size() < maxFrames_ && queuedBytes_ + item.Bytes <= kMaxQueuedBytes);
  };
  if (!room()) {
    urgent_ = true;  // a queue full of large pictures may be below the batch
    work_.notify_one();
    room_.wait(lock, room);
  }
  if (failure_ < 0) return failure_;
  queuedBytes_ += item.Bytes;
  queue_.push_back(std::move(item));
  if (end) urgent_ = true;
  const bool wake = urgent_ || queue_.size() >= batch_;
  lock.unlock();
  if (wake) work_.notify_one();
  return 0;
}

void TEncoderWorker::Finish() {
  std::unique_lock lock(mutex_);
  if (queue_.empty() && !busy_) return;
  urgent_ = true;
  work_.notify_one();
  room_.wait(lock, [&] { return (queue_.empty() && !busy_) || quit_; });
}

bool TEncoderWorker::Take(TEncodedPacket& out) {
  std::lock_guard lock(mutex_);
  if (ready_.empty()) return false;
  out = std::move(ready_.front());
  ready_.pop_front();
  return true;
}

int TEncoderWorker::Failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

std::string TEncoderWorker::FailureMessage() const {
  std::lock_guard lock(mutex_);
  return failureMessage_;
}

void TEncoderWorker::Run() {
  for (;;) {
    TItem item;
    bool skip = false;
    {
      std::unique_lock lock(mutex_);
      // Woken for a batch of frames rather than for each one: fewer hand-
      // overs between the cores. Once awake it works the queue off.
      work_.wait(lock, [&] {
        return quit_ || (!queue_.empty() && (busy_ || urgent_ || queue_.size() >= batch_));
      });
      if (quit_) return;
      item = std::move(queue_.front());
      queue_.pop_front();
      queuedBytes_ -= item.Bytes;
      busy_ = true;
      // After a failure nothing more is encoded. A stop request changes
      // nothing here: what was sent before it is encoded, as the single
      // loop encodes each frame before it reads on (a few frames at most).
      skip = failure_ < 0;
    }
    room_.notify_all();
    std::string message;
    int r = 0;
    if (!skip) {
      try {
        r = Process(item);
      } catch (const std::exception& failure) {
        r = AVERROR_EXTERNAL;
        message = failure.what();
      }
    }
    item = TItem{};  // the frame's references go on this thread
    {
      std::lock_guard lock(mutex_);
      if (r < 0 && failure_ == 0) {
        failure_ = r;
        failureMessage_ = message;
      }
      // Idle once the queue is worked off; the next batch wakes it again.
      if (queue_.empty()) {
        busy_ = false;
        urgent_ = false;
      }
    }
    room_.notify_all();
  }
}

int TEncoderWorker::Process(const TItem& item) {
  if (!item.Job) return Encode(item.Frame.get(), item.Writer);
  jobWriter_ = item.Writer;
  jobFailure_ = 0;
  item.Job(*this);
  return jobFailure_;
}

bool TEncoderWorker::EncodeOnThread(const AVFrame* frame) {
  if (jobFailure_ < 0) return false;
  jobFailure_ = Encode(frame, jobWriter_);
  return jobFailure_ >= 0;
}

// One frame in, every packet it lets out to the ready list.
int TEncoderWorker::Encode(const AVFrame* frame, OutputStream* writer) {
  int r = ff.avcodec_send_frame(encoder_, frame);
  // An encoder already at its end has nothing more to give.
  if (!frame && r == AVERROR_EOF) return 0;
  if (r < 0) return r;
  for (;;) {
    TEncodedPacket out;
    out.Packet.reset(ff.av_packet_alloc());
    if (!out.Packet) return AVERROR(ENOMEM);
    r = ff.avcodec_receive_packet(encoder_, out.Packet.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
    if (r < 0) return r;
    out.Writer = writer;
    if (keepStats_ && encoder_->stats_out) out.Stats = encoder_->stats_out;
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(out));
  }
}
