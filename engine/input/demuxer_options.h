// The input option state as demuxer options.
//
// Raw and image demuxers cannot learn a picture size, pixel format, frame
// rate, sample rate or channel count from the file; the engine hands its
// option state over for them as the demuxers' own options.
#pragma once

struct AVDictionary;
struct AVInputFormat;
class TCustomFFmpeg;

// Owns an option dictionary for one opening.
class TDemuxerOptions {
 public:
  TDemuxerOptions() = default;
  ~TDemuxerOptions();
  TDemuxerOptions(const TDemuxerOptions&) = delete;
  TDemuxerOptions& operator=(const TDemuxerOptions&) = delete;

  AVDictionary** Address() { return &dict_; }

 private:
  AVDictionary* dict_ = nullptr;
};

// The option state's values for the demuxer: only the options that have a
// value and that `format` knows (with no format, that some demuxer knows:
// the library then gives the probed one what it knows of them).
void BuildDemuxerOptions(const TCustomFFmpeg& e, const AVInputFormat* format,
                         TDemuxerOptions& options);

// True when the demuxer has a private option of that name.
bool DemuxerHasOption(const AVInputFormat* format, const char* name);
