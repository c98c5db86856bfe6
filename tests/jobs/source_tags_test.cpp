// What a source says about itself — its tags, its streams' languages and
// titles, its chapters and its cover picture — reaches the outputs of the
// profiles, read back through the libraries and, when installed, by an
// independent media-information tool; and none of it with the strip setting.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/ffmpeg_vcl.h"
#include "jobs/frame_server.h"
#include "jobs/job_builder.h"
#include "jobs/job_log.h"
#include "jobs/job_slots.h"
#include "jobs/source_duration.h"
#include "jobs/task_rebuild.h"
#include "profiles/option_dialog_model.h"
#include "profiles/option_mapping.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/media_info_tool.h"
#include "tests/support/source_descriptions.h"
#include "tests/support/profile_job.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kMp3Profile = 29;
constexpr int kAacProfile = 32;
constexpr int kFlacProfile = 36;
constexpr int kOpusProfile = 44;
constexpr int kMkvProfile = 20;
constexpr int kRewrapProfile = 43;

struct TJobChoice {
  int profile = 0;
  bool strip = false;
  // Whole seconds of the cut window's start and stop; stop 0: no window.
  int cutStart = 0, cutStop = 0;
};

// Adds the source as a job with the profile's preselected items (and the
// cut window and strip setting asked for), runs it, and returns the output.
std::string Convert(const std::string& source, const std::string& outDir, const TJobChoice& c) {
  std::filesystem::create_directories(outDir);
  TOptionSettings s;
  s.ProfileIndex = c.profile;
  s.SourceFileName = source;
  TOptionDialogModel dialog;
  EXPECT_TRUE(dialog.Show(outDir, s));
  TFFmpegVCL reader;
  PreselectForSource(dialog, reader, source);
  if (c.cutStop > 0) {
    dialog.ResetCutBox(true);
    dialog.SetSourceDuration(ReadSourceDurationUs(reader, source));
    EXPECT_TRUE(dialog.SetCutEnabled(true));
    const TCutFields fields = {"0", "0", std::to_string(c.cutStart),
                               "0", "0", std::to_string(c.cutStop)};
    for (int f = 0; f < kCutFieldCount; ++f) dialog.SetCutField(TCutField(f), fields[f]);
  }
  EXPECT_EQ(dialog.Accept(s), std::nullopt);
  ApplyStripTags(c.strip, s);
  std::string output;
  RunAcceptedJob(s, outDir, output);
  return output;
}

// The media-information tool's view of the file's general part
// ("title|artist|album|videos|cover"); nothing when the tool is missing.
std::optional<std::string> MediaInfoGeneral(const std::string& path) {
  return MediaInfoText(path, "General;%Title%|%Performer%|%Album%|%VideoCount%|%Cover%");
}

std::string Utf8ToGbk(const std::string& text) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  std::string in = text, out(text.size() * 2 + 4, '\0');
  char* inPtr = in.data();
  char* outPtr = out.data();
  std::size_t inLeft = in.size(), outLeft = out.size();
  iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

std::string TagOf(const TDescriptionReadBack& back, const std::string& key) {
  const auto it = back.tags.find(key);
  return it == back.tags.end() ? std::string() : it->second;
}

std::string StreamTag(const TDescriptionReadBack& back, std::size_t stream,
                      const std::string& key) {
  const auto it = back.streamTags[stream].find(key);
  return it == back.streamTags[stream].end() ? std::string() : it->second;
}

const std::vector<TChapterSpec> kChapters = {{0, 2, "Opening"}, {2, 4, "Middle"}, {4, 6, "Ending"}};

class SourceTagsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EnsureLibrariesLoaded();
    dir_ = new TempDir;
    if (!HasEncoder("mp3")) return;
    // A tagged song with a front cover, as music folders hold them.
    TFixtureSpec sound;
    sound.container = "mp3";
    sound.video = false;
    sound.audioCodec = "mp3";
    sound.duration = 1.0;
    const std::string plainSong = dir_->File("plain.mp3");
    MakeMediaFile(sound, plainSong);
    TSourceDescription song;
    song.tags = {{"title", "夜曲 Nocturne"},
                 {"artist", "The Testers"},
                 {"album", "Fixtures"},
                 {"date", "2024"}};
    song.cover = true;
    song_ = dir_->File("song.mp3");
    DescribeMediaFile(plainSong, song, song_);
    // The same song tagged the way old Chinese taggers did.
    legacySong_ = dir_->File("legacy.mp3");
    std::filesystem::copy_file(plainSong, legacySong_);
    PrependLegacyId3(legacySong_, {{"TIT2", Utf8ToGbk(kLegacyTitle)},
                                   {"TPE1", Utf8ToGbk(kLegacyArtist)},
                                   {"TALB", "Caf\xE9 M\xFCller"}});

    // A film with two sound languages, captions and chapters.
    TFixtureSpec clip;
    clip.container = "matroska";
    clip.duration = 6.0;
    const std::string plainFilm = dir_->File("plain.mkv");
    MakeMediaFile(clip, plainFilm);
    TSourceDescription film;
    film.tags = {{"title", "Test Film"},
                 {"DURATION", "00:00:09.000000000"},
                 {"_STATISTICS_WRITING_APP", "an old muxer"}};
    film.audioStreams = {{{"language", "eng"}, {"title", "English"}},
                         {{"language", "jpn"}, {"title", "Japanese"}}};
    film.subtitles = true;
    film.subtitleTags = {{"language", "chi"}, {"title", "Chinese"}};
    film.chapters = kChapters;
    film_ = dir_->File("film.mkv");
    DescribeMediaFile(plainFilm, film, film_);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (song_.empty()) GTEST_SKIP() << "no MP3 encoder in this build";
  }

  static constexpr const char* kLegacyTitle = "月亮代表我的心";
  static constexpr const char* kLegacyArtist = "邓丽君";
  static TempDir* dir_;
  static std::string song_, legacySong_, film_;
};

TempDir* SourceTagsTest::dir_ = nullptr;
std::string SourceTagsTest::song_;
std::string SourceTagsTest::legacySong_;
std::string SourceTagsTest::film_;

// Each container names the tags its own way (ID3v2 frames, Vorbis
// comments, MP4 atoms); all read back as the source's, with the cover as a
// picture of the file, not as a video.
TEST_F(SourceTagsTest, SongKeepsItsTagsAndCoverInEveryMusicFormat) {
  const std::vector<unsigned char> cover = FixtureCoverBytes();
  for (int profile : {kMp3Profile, kFlacProfile, kAacProfile, kOpusProfile}) {
    SCOPED_TRACE("profile " + std::to_string(profile));
    const std::string output = Convert(song_, dir_->File("music" + std::to_string(profile)),
                                       TJobChoice{.profile = profile});
    ASSERT_FALSE(output.empty());
    const TDescriptionReadBack back = ReadDescription(output);
    EXPECT_EQ(TagOf(back, "title"), "夜曲 Nocturne");
    EXPECT_EQ(TagOf(back, "artist"), "The Testers");
    EXPECT_EQ(TagOf(back, "album"), "Fixtures");
    EXPECT_EQ(back.videoStreams, 0);
    EXPECT_EQ(back.coverPictures, 1);
    EXPECT_EQ(back.coverCodec, "mjpeg");
    EXPECT_TRUE(back.coverBytes == cover) << "the cover was coded again";
    if (const auto info = MediaInfoGeneral(output)) {
      EXPECT_EQ(*info, "夜曲 Nocturne|The Testers|Fixtures||Yes");
    }
  }
}

// The other containers name the tags their own way too (ASF attributes,
// RIFF INFO, Vorbis comments, AVI INFO, MP4 atoms, Matroska tags); Ogg holds
// the cover as a picture comment, the others hold none.
TEST_F(SourceTagsTest, EveryContainerReadsTheTagsBack) {
  const struct {
    int profile;
    bool film;  // the film's title, else the song's title, artist and album
    int covers;
  } cases[] = {
      {30, false, 0},  // WMA
      {31, false, 0},  // WAV
      {34, false, 1},  // OGG
      {34, true, 0},   // OGG, where the film's title is not hidden by its sound's
      {1, true, 0},    // AVI
      {16, true, 0},   // MP4
      {20, true, 0},   // MKV
      {43, true, 0},   // MKV of copied streams
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("profile " + std::to_string(c.profile));
    const std::string output =
        Convert(c.film ? film_ : song_, dir_->File("every" + std::to_string(c.profile)),
                TJobChoice{.profile = c.profile});
    ASSERT_FALSE(output.empty());
    const TDescriptionReadBack back = ReadDescription(output);
    if (c.film) {
      EXPECT_EQ(TagOf(back, "title"), "Test Film");
    } else {
      EXPECT_EQ(TagOf(back, "title"), "夜曲 Nocturne");
      EXPECT_EQ(TagOf(back, "artist"), "The Testers");
      EXPECT_EQ(TagOf(back, "album"), "Fixtures");
      EXPECT_EQ(back.videoStreams, 0);
    }
    EXPECT_EQ(back.coverPictures, c.covers);
  }
}

// GBK bytes in frames marked Latin-1 come out as the Chinese text they
// are; Latin-1 text that is Latin-1 stays as it is.
TEST_F(SourceTagsTest, LegacyCodePageTagsBecomeUnicode) {
  const std::string output =
      Convert(legacySong_, dir_->File("legacy"), TJobChoice{.profile = kMp3Profile});
  ASSERT_FALSE(output.empty());
  const TDescriptionReadBack back = ReadDescription(output);
  EXPECT_EQ(TagOf(back, "title"), kLegacyTitle);
  EXPECT_EQ(TagOf(back, "artist"), kLegacyArtist);
  EXPECT_EQ(TagOf(back, "album"), "Café Müller");
  if (const auto info = MediaInfoGeneral(output)) {
    EXPECT_EQ(*info, std::string(kLegacyTitle) + "|" + kLegacyArtist + "|Café Müller||");
  }
}

// The MKV profiles, encoding or copying, keep the film's title, the
// language and title of the streams they carry and the chapters; with a cut window from 3 s to 5 s
// the chapters move by 3 s and the first, which ends at 2 s, goes. Tags of
// the old encoding stay behind.
TEST_F(SourceTagsTest, FilmKeepsLanguagesAndChaptersThroughTheCutWindow) {
  const std::vector<TChapterSpec> cut = {{0, 1, "Middle"}, {1, 2, "Ending"}};
  const struct {
    int profile;
    int cutStart, cutStop;
    std::vector<TChapterSpec> chapters;
  } cases[] = {
      {kMkvProfile, 0, 0, kChapters},
      {kMkvProfile, 3, 5, cut},
      // Streams copied as they are.
      {kRewrapProfile, 0, 0, kChapters},
      {kRewrapProfile, 3, 5, cut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("profile " + std::to_string(c.profile) + ", cut " + std::to_string(c.cutStart) +
                 "-" + std::to_string(c.cutStop));
    const std::string output =
        Convert(film_, dir_->File("film" + std::to_string(c.profile) + std::to_string(c.cutStop)),
                TJobChoice{.profile = c.profile, .cutStart = c.cutStart, .cutStop = c.cutStop});
    ASSERT_FALSE(output.empty());
    const TDescriptionReadBack back = ReadDescription(output);
    EXPECT_EQ(TagOf(back, "title"), "Test Film");
    EXPECT_EQ(TagOf(back, "_statistics_writing_app"), "");
    EXPECT_NE(TagOf(back, "duration"), "00:00:09.000000000");
    int audio = 0, subtitles = 0;
    for (std::size_t s = 0; s < back.streamTypes.size(); ++s) {
      if (back.streamTypes[s] == "audio") {
        ++audio;
        const std::string language = StreamTag(back, s, "language");
        EXPECT_TRUE(language == "eng" || language == "jpn") << language;
        EXPECT_EQ(StreamTag(back, s, "title"), language == "eng" ? "English" : "Japanese");
      }
      if (back.streamTypes[s] == "subtitle") {
        ++subtitles;
        EXPECT_EQ(StreamTag(back, s, "language"), "chi");
        EXPECT_EQ(StreamTag(back, s, "title"), "Chinese");
      }
    }
    EXPECT_GE(audio, 1);
    EXPECT_EQ(subtitles, 1);
    ASSERT_EQ(back.chapters.size(), c.chapters.size());
    for (std::size_t i = 0; i < c.chapters.size(); ++i) {
      EXPECT_NEAR(back.chapters[i].start, c.chapters[i].start, 0.01) << i;
      EXPECT_NEAR(back.chapters[i].end, c.chapters[i].end, 0.01) << i;
      EXPECT_EQ(back.chapters[i].title, c.chapters[i].title);
    }
  }
}

// With the strip setting nothing the source says about itself is carried,
// but the languages, by which players choose a track.
TEST_F(SourceTagsTest, StripSettingCarriesNoneOfIt) {
  for (int profile : {kMp3Profile, kOpusProfile}) {
    SCOPED_TRACE("profile " + std::to_string(profile));
    const std::string output = Convert(song_, dir_->File("bare" + std::to_string(profile)),
                                       TJobChoice{.profile = profile, .strip = true});
    ASSERT_FALSE(output.empty());
    const TDescriptionReadBack back = ReadDescription(output);
    EXPECT_EQ(TagOf(back, "title"), "");
    EXPECT_EQ(TagOf(back, "artist"), "");
    EXPECT_EQ(TagOf(back, "album"), "");
    EXPECT_EQ(back.coverPictures, 0);
    EXPECT_EQ(back.videoStreams, 0);
  }
  const std::string output =
      Convert(film_, dir_->File("barefilm"), TJobChoice{.profile = kMkvProfile, .strip = true});
  ASSERT_FALSE(output.empty());
  const TDescriptionReadBack back = ReadDescription(output);
  EXPECT_EQ(TagOf(back, "title"), "");
  EXPECT_TRUE(back.chapters.empty());
  for (std::size_t s = 0; s < back.streamTypes.size(); ++s) {
    EXPECT_EQ(StreamTag(back, s, "title"), "") << s;
    if (back.streamTypes[s] == "audio") {
      EXPECT_EQ(StreamTag(back, s, "language"), "eng");
    }
  }
}

// The engine's own options, as the raw form gives them, with every stream
// copied: titles and languages follow the copied streams, the chapters and
// the film's title come along by default; "metadata" given for the output
// wins over the source's tag; "map_metadata -1" keeps all of it out.
TEST_F(SourceTagsTest, RawOptionsDecideOverCopiedStreams) {
  const struct {
    const char* options;
    const char* title;
    bool described;  // chapters and stream titles carried
  } cases[] = {
      {"", "Test Film", true},
      {"metadata=title=Given Title", "Given Title", true},
      {"map_meta_data=0:0", "Test Film", true},
      {"map_metadata=0", "Test Film", true},
      {"map_metadata=-1", "", false},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    TFFmpegVCL vcl;
    const int index = vcl.AddInput(film_);
    ASSERT_GE(index, 0) << vcl.LastErrorMessage;
    TOutputOptions out;
    out.ExtOptions = std::string("vcodec=copy\nacodec=copy\nscodec=copy\n") + c.options;
    const std::string output = dir_->File("raw" + std::to_string(run++) + ".mkv");
    ASSERT_TRUE(vcl.SetOutput(index, output, &out)) << vcl.LastErrorMessage;
    bool finished = false;
    std::string failure;
    vcl.OnTerminate = [&](int, bool done, bool exception, const std::string& msg) {
      finished = done && !exception;
      failure = msg;
    };
    vcl.StartConvert(0);
    ASSERT_TRUE(finished) << failure;
    const TDescriptionReadBack back = ReadDescription(output);
    EXPECT_EQ(TagOf(back, "title"), c.title);
    EXPECT_EQ(back.chapters.size(), c.described ? kChapters.size() : 0u);
    int titled = 0;
    for (std::size_t s = 0; s < back.streamTypes.size(); ++s) {
      const std::string language = StreamTag(back, s, "language");
      if (back.streamTypes[s] == "audio") {
        EXPECT_EQ(language, "eng");
      }
      if (back.streamTypes[s] == "subtitle") {
        EXPECT_EQ(language, "chi");
      }
      titled += !StreamTag(back, s, "title").empty();
    }
    EXPECT_EQ(titled, c.described ? 2 : 0);
  }
}

}  // namespace
