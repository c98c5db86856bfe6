// Reads a media file's container and stream parameters and presents them as
// counters, records and an information text.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "libbinding/av_handles.h"
#include "mediainfo/stream_info.h"

struct AVFormatContext;
struct AVStream;

// An input this probe opened (through the file-name opener).
using TOwnedInput = TOpenedInputPtr;

class TCustomAVProbe {
 public:
  TCustomAVProbe() = default;
  virtual ~TCustomAVProbe();
  TCustomAVProbe(const TCustomAVProbe&) = delete;
  TCustomAVProbe& operator=(const TCustomAVProbe&) = delete;

  // Opens fileName (UTF-8) and reads its stream parameters; formatName, when
  // not empty, forces the input format. False with LastError() on failure,
  // the probe then empty. Throws std::runtime_error when the libraries are
  // not loaded.
  // A source that is not a regular file, a block device or a URL is refused
  // ("<fileName>: not a regular file"); one that blocks gives up on Cancel.
  bool LoadFile(const std::string& fileName, const std::string& formatName = {});
  // From another thread: a LoadFile in progress gives up (it fails). The
  // next LoadFile starts afresh.
  void Cancel() { cancelled_ = true; }
  // Describes an input someone else opened and keeps open; Close() leaves it
  // alone. Throws std::runtime_error when the libraries are not loaded.
  void AttachContext(AVFormatContext* context);
  // Closing an input the probe opened takes the codec lock (its decoders
  // close with it); call it without holding that lock.
  void Close();

  // These never throw; on failure they return false with LastError() and
  // the emptied record or text. An index below 0 means the first stream of
  // the kind.
  bool GetFileStreamInfo(TFileStreamInfo& info);
  bool GetAudioStreamInfo(int index, TAudioStreamInfo& info);
  bool GetVideoStreamInfo(int index, TVideoStreamInfo& info);
  bool GetInfoText(std::string& text);

  std::string GetFileName() const;  // UTF-8
  std::string GetFormatName() const;
  std::string GetFormatLongName() const;

  // Throws std::runtime_error "LibAVCodec not loaded." ... for the first of
  // the codec, format, utility and scaling libraries that is not loaded.
  static void CheckLibraries();

  AVFormatContext* Context() const { return context_; }
  bool OwnsContext() const { return owned_ != nullptr; }
  const std::string& LastError() const { return lastError_; }
  const std::string& FormatName() const { return formatName_; }
  int StreamCount() const { return streamCount_; }
  int ProgramCount() const { return programCount_; }
  int AudioStreamCount() const { return audioStreamCount_; }
  int VideoStreamCount() const { return videoStreamCount_; }
  int SubtitleStreamCount() const { return subtitleStreamCount_; }
  int AudioStreamIndex() const { return audioStreamIndex_; }
  int VideoStreamIndex() const { return videoStreamIndex_; }
  int SubtitleStreamIndex() const { return subtitleStreamIndex_; }

 private:
  void CountStreams();
  // Sets LastError and writes it to the library log; always false.
  bool Fail(const std::string& message, int level);
  // The stream of a getter, or nullptr after a failure.
  AVStream* SelectStream(int index, int firstOfKind, int mediaType, const char* kind);

  std::atomic<bool> cancelled_{false};
  AVFormatContext* context_ = nullptr;
  TOwnedInput owned_;
  std::string lastError_;
  std::string formatName_;
  int streamCount_ = -1, programCount_ = -1;
  int audioStreamCount_ = -1, videoStreamCount_ = -1, subtitleStreamCount_ = -1;
  int audioStreamIndex_ = -1, videoStreamIndex_ = -1, subtitleStreamIndex_ = -1;
};

class TAVProbe : public TCustomAVProbe {};
