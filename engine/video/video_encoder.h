// Sending pictures to a video encoder and writing what it gives back.
#pragma once

#include "engine/core/bitmap_context.h"

class TCustomFFmpeg;
class TEncoderWorker;
struct AVCodecContext;
struct AVFrame;
struct OutputStream;

// Sends `frame` (null: end of input) to the encoder of ost and writes every
// packet it gives back: quality statistics kept, two-pass statistics
// appended, times rescaled from the encoder to the stream time base,
// VideoSize counted. With `preview` (a picture in the encoder's format and
// size), the first packet's time goes with it to the preview. Returns the
// size of the last packet written, 0 when none came out. Raises "Video
// encoding failed" when the encoder refuses. With a worker (OutputStream::
// Worker) the picture is queued and the packets written are those ready.
int EncodeVideo(TCustomFFmpeg& e, OutputStream& ost, AVCodecContext* enc, const AVFrame* frame,
                const TPicture* preview);

// Writes every packet a video encoder's worker has ready, each through the
// stream that sent the frame which let it out, as EncodeVideo does; raises
// "Video encoding failed" after them when the encoder failed. Returns the
// size of the last packet written, 0 when none.
int WriteVideoWorkerPackets(TCustomFFmpeg& e, TEncoderWorker& worker);
