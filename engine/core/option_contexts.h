// Library option contexts that receive every option the engine's own
// vocabulary does not know: one codec context per media type, one
// container context and one scaler context, plus the names set through them.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine_types.h"
#include "engine/core/library_handles.h"

struct TOptionContexts {
  // Option names set through the contexts, in order; a name set twice is
  // listed twice. Their count is OptionNames.size().
  std::vector<std::string> OptionNames;
  // Indexed by media type: video, audio, data, subtitle, attachment.
  std::array<TCodecContextPtr, MediaTypeCount> CodecContexts;
  TFormatContextPtr FormatContext;
  TSwsContextPtr ScalerContext;
  // Called with 2 when an option turns on the libraries' debug output; the
  // engine installs its SetLogLevel here.
  std::function<void(int)> DebugLevelCallback;

  bool Allocated() const { return FormatContext != nullptr; }
  // Makes all seven contexts; the scaler is a 16x16 to 16x16 one made with
  // swsFlags. Raises FFmpegException when the libraries cannot make one.
  void Allocate(unsigned swsFlags);
  // Frees the contexts and forgets the names; keeps DebugLevelCallback.
  void Clear();
};
