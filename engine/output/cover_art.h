// A source's cover picture carried to sound-only outputs whose container
// holds one, copied as it is stored, never as a video stream of pictures.
#pragma once

class TCustomFFmpeg;

// Before the header of output entry `file`: when the output has no picture
// stream of its own and input `input` has an attached JPEG or PNG picture,
// gives MP3, FLAC and MP4/M4A outputs a picture stream marked as attached
// (recorded in e.CoverCopies), and Ogg outputs, whose muxer takes no
// picture stream, the picture as a METADATA_BLOCK_PICTURE comment on their
// sound streams. Throws FFmpegException when out of memory.
void AddCoverArt(TCustomFFmpeg& e, int file, int input);

// After the header of output entry `file`: writes the picture recorded for
// it, if any. Throws FFmpegException when the muxer refuses it.
void WriteCoverArt(TCustomFFmpeg& e, int file);
