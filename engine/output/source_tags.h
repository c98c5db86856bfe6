// What a source says about itself — its tags, its streams' titles, its
// chapters and its cover picture — carried to the outputs: which input an
// output takes them from, which tags are left behind, and legacy text.
#pragma once

#include <climits>
#include <string>
#include <string_view>

class TCustomFFmpeg;
struct AVDictionary;
struct AVFormatContext;

// The input of "map_metadata -1": the output keeps nothing its sources say
// about themselves (tags, stream titles, chapters, cover picture). Far from
// any index, so that a wrong index of the older map form is still refused.
inline constexpr int kNoSourceTags = INT_MIN;

// The input whose tags, chapters and cover picture output `file` keeps: the
// last map naming the output, else the first input; -1 when none.
int TagSourceOf(const TCustomFFmpeg& e, int file);

// Whether a map names output `file` (the maps then decide its tags alone).
bool TagsMapped(const TCustomFFmpeg& e, int file);

// Tags that describe how the source was made (its encoder, handlers, brands,
// old duration and bit rate statistics) and would be false of the output.
// Keys are compared without case and without a "-lang" suffix.
bool DescribesOldEncoding(std::string_view key);

// Whether the input's text came from ID3 frames, where legacy code-page
// bytes are read as Latin-1.
bool MayHoldLegacyText(const AVFormatContext* ic);

// `value` as UTF-8: a text read as Latin-1 whose bytes are GBK holding
// Chinese characters becomes those characters; anything else is returned
// unchanged.
std::string LegacyTextAsUtf8(std::string_view value);

// Copies every tag of `from` that does not describe the old encoding into
// `to`, values converted from legacy text when `legacyText`. Keys already
// in `to` are replaced only when `replace`. Throws FFmpegException when out
// of memory.
void CopySourceTags(const AVDictionary* from, AVDictionary** to, bool legacyText, bool replace);

// Ogg keeps a file's tags in the comments of each of its streams, where a
// stream's own title would hide the file's: there the file's tags replace
// the streams' tags of the same name. Other containers are left alone.
// Throws FFmpegException when out of memory.
void ShareFileTagsWithStreams(AVFormatContext* oc);
