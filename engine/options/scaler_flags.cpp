/*
 * Returns the scaler flags held in the scaler option context. It falls back to the engine's
 * SwsFlags when the context is missing or the read fails.
 */
#include "engine/options/scaler_flags.h"

#include <cstdint>

#include "engine/core/custom_ffmpeg.h"
#include "libbinding/ffapi.h"

unsigned ScalerOptionFlags(const TCustomFFmpeg& e) {
  SwsContext* scaler = e.OptionContexts.ScalerContext.get();
  std::int64_t flags = 0;
  if (!scaler || ff.av_opt_get_int(scaler, "sws_flags", 0, &flags) < 0) return e.SwsFlags;
  return static_cast<unsigned>(flags);
}
