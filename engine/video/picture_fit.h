// Decoded pictures that no longer match the stream's set-up.
#pragma once

class TCustomFFmpeg;
struct AVFrame;
struct InputStream;

// The picture itself when its size and pixel format are those the stream
// was set up with (or the stream has no set-up); otherwise the picture
// converted to them, held by ist until the next call. The scaler is kept
// and made again only when the input changes once more. The first change
// is logged at level 1. Raises FFmpegException when no conversion exists.
AVFrame* FitPictureToSetup(TCustomFFmpeg& e, InputStream& ist, AVFrame* picture);
