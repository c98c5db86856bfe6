// What a media file says about itself — tags, stream languages and titles,
// chapters, a cover picture — added to a fixture by re-muxing it through the
// libraries, and read back for assertions.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

using TTagList = std::vector<std::pair<std::string, std::string>>;

struct TChapterSpec {
  double start = 0, end = 0;  // seconds
  std::string title;
};

struct TSourceDescription {
  TTagList tags;  // the file's own ("title", "artist", "album" …)
  // One copy of the plain file's sound stream per entry, with these stream
  // tags ("language", "title"); empty: the sound stream once, untagged.
  std::vector<TTagList> audioStreams;
  // A text subtitle stream with one caption a second, with these tags.
  bool subtitles = false;
  TTagList subtitleTags;
  std::vector<TChapterSpec> chapters;
  // A 64x48 JPEG front cover as an attached picture.
  bool cover = false;
};

// Writes `path` (muxer by its extension) with the streams of the plain
// fixture `plain` copied and the description added. Files are bit-exact.
// Throws std::runtime_error naming the failing step.
void DescribeMediaFile(const std::string& plain, const TSourceDescription& description,
                       const std::string& path);

// Puts an ID3v2.3 tag in front of the file whose text frames ("TIT2",
// "TPE1" …) are marked ISO-8859-1 but hold the given bytes, as taggers of
// Chinese systems wrote GBK text.
void PrependLegacyId3(const std::string& path, const TTagList& frames);

struct TChapterReadBack {
  double start = 0, end = 0;
  std::string title;
};

struct TDescriptionReadBack {
  // The file's tags; Ogg streams keep theirs with the sound, so the first
  // sound stream's tags fill in what the file level lacks. Keys in lower case.
  std::map<std::string, std::string> tags;
  // Per stream in order: type ("audio" …) and tags (keys in lower case).
  std::vector<std::string> streamTypes;
  std::vector<std::map<std::string, std::string>> streamTags;
  std::vector<TChapterReadBack> chapters;
  int coverPictures = 0;  // attached pictures
  int videoStreams = 0;   // video streams that are not attached pictures
  std::string coverCodec;
  std::vector<unsigned char> coverBytes;  // the first attached picture's data
};

// Throws std::runtime_error when the file cannot be opened.
TDescriptionReadBack ReadDescription(const std::string& path);

// The JPEG bytes DescribeMediaFile stores as the cover.
std::vector<unsigned char> FixtureCoverBytes();
