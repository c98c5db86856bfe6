// The scaler flags the user set through the scaler option context.
#pragma once

class TCustomFFmpeg;

// "sws_flags" of the scaler option context; the engine's SwsFlags while
// the option contexts are not allocated.
unsigned ScalerOptionFlags(const TCustomFFmpeg& e);
