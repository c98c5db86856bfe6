// A source's chapters carried to an output, on the output's clock.
#pragma once

class TCustomFFmpeg;

// Gives output entry `file` the chapters of input `input`, moved by the cut
// window's start and trimmed to the window; chapters wholly outside it are
// left out, as is every chapter when the output already has some. Muxers
// that hold no chapters ignore them. Throws FFmpegException when out of
// memory.
void CopyChapters(TCustomFFmpeg& e, int file, int input);
