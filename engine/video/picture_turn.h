// Turning decoded pictures upright.
#pragma once

class TCustomFFmpeg;
struct AVFrame;
struct InputStream;

// Turns the picture clockwise by ist.Rotation (90, 180 or 270; 0 leaves it)
// into ist.UprightFrame and lays the picture's planes, size and sample
// aspect over it, as pre-processing does with its working picture. The
// picture keeps no reference to the decoder's buffers afterwards.
// Raises FFmpegException when no buffer can be had.
void TurnPictureUpright(TCustomFFmpeg& e, InputStream& ist, AVFrame* picture);
