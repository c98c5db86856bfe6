// Sending pictures to a video encoder and writing what it gives back.
#pragma once

#include "engine/video/bitmap_context.h"

class TCustomFFmpeg;
struct AVCodecContext;
struct AVFrame;
struct OutputStream;

// Sends `frame` (null: end of input) to the encoder of ost and writes every
// packet it gives back: quality statistics kept, two-pass statistics
// appended, times rescaled from the encoder to the stream time base,
// VideoSize counted. With `preview` (a picture in the encoder's format and
// size), the first packet's time goes with it to the preview. Returns the
// size of the last packet written, 0 when none came out. Raises "Video
// encoding failed" when the encoder refuses.
int EncodeVideo(TCustomFFmpeg& e, OutputStream& ost, AVCodecContext* enc, const AVFrame* frame,
                const TPicture* preview);
