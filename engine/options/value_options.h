// Handlers of the options whose values need parsing and checking.
//
// Each handler checks its value, raises FFmpegException with its own message
// when the value is refused (codec tags raise TAssertionError), and otherwise
// writes the engine's option state. The option dispatcher calls them for
// option-list lines; the converter component calls several of them directly
// for typed fields of its task records.
#pragma once

#include <cstdint>
#include <string>

class TCustomFFmpeg;

// Codec tags raise TAssertionError (libbinding/assertion_error.h).

// Container formats ("f"); "pgmyuv" stands for "image2" in compatibility mode.
void SetFormat(TCustomFFmpeg& e, const std::string& name);
void SetInputFormat(TCustomFFmpeg& e, const std::string& name);
void SetOutputFormat(TCustomFFmpeg& e, const std::string& name);

// Picture geometry: "r", "s", "aspect".
void SetFrameRate(TCustomFFmpeg& e, const std::string& value);
void SetFrameSize(TCustomFFmpeg& e, const std::string& value);
void SetFrameAspectRatio(TCustomFFmpeg& e, const std::string& value);
// "croptop", "cropbottom", "cropleft", "cropright" (option name decides the side).
void SetFrameCrop(TCustomFFmpeg& e, const std::string& name, int value);
// "padtop", "padbottom", "padleft", "padright".
void SetFramePad(TCustomFFmpeg& e, const std::string& name, int value);
// "padcolor": red in the lowest byte, green next, blue in the third.
void SetPadColor(TCustomFFmpeg& e, int color);

// "pix_fmt" and "sample_fmt"; the value "list" logs the formats.
void SetFramePixFmt(TCustomFFmpeg& e, const std::string& value);
void SetAudioSampleFmt(TCustomFFmpeg& e, const std::string& value);

// "b", "vb", "ab" with the low-rate warning.
void SetBitrate(TCustomFFmpeg& e, const std::string& name, const std::string& value);
// "qscale".
void SetQScale(TCustomFFmpeg& e, double value);

enum class TCodecKind { Video, Audio, Subtitle };
// "vcodec", "acodec", "scodec"; "copy" selects stream copy.
void SetCodecName(TCustomFFmpeg& e, TCodecKind kind, const std::string& value);
// "vtag", "atag": four characters.
void SetCodecTag(TCustomFFmpeg& e, const std::string& name, const std::string& value);
// "intra_matrix", "inter_matrix": 64 comma-separated numbers.
void SetMatrix(TCustomFFmpeg& e, const std::string& name, const std::string& value);

// "metadata" ("key=value"), or key and value from the component's record.
void AddMetadata(TCustomFFmpeg& e, const std::string& keyAndValue);
void AddMetadata(TCustomFFmpeg& e, const std::string& key, const std::string& value);

// "map", "map_meta_data", "itsscale".
void AddStreamMap(TCustomFFmpeg& e, const std::string& value);
void AddMetaDataMap(TCustomFFmpeg& e, const std::string& value);
// "map_metadata N": the output opened next takes its tags from input N; a
// negative N: from none (no tags, stream titles, chapters or cover picture).
void SetMetaDataSource(TCustomFFmpeg& e, const std::string& value);
void SetInputTsScale(TCustomFFmpeg& e, const std::string& value);

// "t", "ss", "itsoffset" (durations) and "timestamp" (a date).
void SetTimeValue(TCustomFFmpeg& e, const std::string& name, const std::string& value);

// "pass", "vstats", "vstats_file".
void SetPassNumber(TCustomFFmpeg& e, int value);
void SetVstats(TCustomFFmpeg& e);
void SetVstatsFile(TCustomFFmpeg& e, const std::string& value);

// "absf", "vbsf", "sbsf": appends a filter to the pending chain.
void AddBitstreamFilter(TCustomFFmpeg& e, const std::string& name, const std::string& value);

// "vhook": adds a frame-hook module with its argument words.
void AddVideoHook(TCustomFFmpeg& e, const std::string& value);

// "target" ("vcd", "pal-dvd", …) and the preset itself.
void SetTarget(TCustomFFmpeg& e, const std::string& value);
void ApplyTarget(TCustomFFmpeg& e, const std::string& type, const std::string& norm,
                 const std::string& defaultNorm);
