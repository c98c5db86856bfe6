// The converter component as its owner uses it: TCustomFFmpegVCL with its
// properties and events public.
#pragma once

#include "converter/custom_ffmpeg_vcl.h"

class TFFmpegVCL : public TCustomFFmpegVCL {
 public:
  TFFmpegVCL() = default;
  // Tasks still running stop while this class is whole.
  ~TFFmpegVCL() override { ShutDown(); }

  using TCustomFFmpegVCL::About;
  using TCustomFFmpegVCL::SetAbout;
  using TCustomFFmpegVCL::Version;
  using TCustomFFmpegVCL::LogLevel;
  using TCustomFFmpegVCL::SetLogLevel;
  using TCustomFFmpegVCL::Preview;
  using TCustomFFmpegVCL::SetPreview;
  using TCustomFFmpegVCL::PreviewBitmap;
  using TCustomFFmpegVCL::SetPreviewBitmap;
  using TCustomFFmpegVCL::ProgressInterval;
  using TCustomFFmpegVCL::SetProgressInterval;
  using TCustomFFmpegVCL::ThreadPriority;
  using TCustomFFmpegVCL::SetThreadPriority;
  using TCustomFFmpegVCL::CodecThreadCount;
  using TCustomFFmpegVCL::SetCodecThreadCount;
  using TCustomFFmpegVCL::SingleLoop;
  using TCustomFFmpegVCL::SetSingleLoop;

  using TCustomFFmpegVCL::OnBeforeHook;
  using TCustomFFmpegVCL::OnCustomHook;
  using TCustomFFmpegVCL::OnLog;
  using TCustomFFmpegVCL::OnPreviewBitmap;
  using TCustomFFmpegVCL::OnProgress;
  using TCustomFFmpegVCL::OnTerminate;
};
