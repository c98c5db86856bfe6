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
  using TCustomFFmpegVCL::CodecThreadCount;
  using TCustomFFmpegVCL::LogLevel;
  using TCustomFFmpegVCL::Preview;
  using TCustomFFmpegVCL::PreviewBitmap;
  using TCustomFFmpegVCL::ProgressInterval;
  using TCustomFFmpegVCL::SetAbout;
  using TCustomFFmpegVCL::SetCodecThreadCount;
  using TCustomFFmpegVCL::SetLogLevel;
  using TCustomFFmpegVCL::SetPreview;
  using TCustomFFmpegVCL::SetPreviewBitmap;
  using TCustomFFmpegVCL::SetProgressInterval;
  using TCustomFFmpegVCL::SetSingleLoop;
  using TCustomFFmpegVCL::SetThreadPriority;
  using TCustomFFmpegVCL::SingleLoop;
  using TCustomFFmpegVCL::ThreadPriority;
  using TCustomFFmpegVCL::Version;

  using TCustomFFmpegVCL::OnBeforeHook;
  using TCustomFFmpegVCL::OnCustomHook;
  using TCustomFFmpegVCL::OnLog;
  using TCustomFFmpegVCL::OnPreviewBitmap;
  using TCustomFFmpegVCL::OnProgress;
  using TCustomFFmpegVCL::OnTerminate;
};
