// The rules by which an output keeps what its source says about itself:
// which tags describe the old encoding, which texts are legacy code pages,
// and which input the metadata options name.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/options/value_options.h"
#include "engine/output/source_tags.h"
#include "tests/support/library_setup.h"

namespace {

TEST(SourceTagRulesTest, TagsOfTheOldEncodingAreKnownInEveryContainersSpelling) {
  const struct {
    const char* key;
    bool old;
  } cases[] = {
      // The encoder and container brands of the source.
      {"encoder", true},
      {"ENCODER", true},
      {"ENCODER_SETTINGS", true},
      {"handler_name", true},
      {"vendor_id", true},
      {"major_brand", true},
      {"minor_version", true},
      {"compatible_brands", true},
      // Matroska statistics, per language.
      {"DURATION", true},
      {"DURATION-eng", true},
      {"BPS-eng", true},
      {"NUMBER_OF_FRAMES", true},
      {"NUMBER_OF_BYTES-eng", true},
      {"_STATISTICS_WRITING_APP", true},
      {"_STATISTICS_TAGS-eng", true},
      // ID3 length and encoder delay.
      {"TLEN", true},
      {"iTunSMPB", true},
      // What the work is stays.
      {"title", false},
      {"artist", false},
      {"album", false},
      {"date", false},
      {"comment", false},
      {"encoded_by", false},
      {"creation_time", false},
      {"title-eng", false},
      {"language", false},
      {"duration_note", false},
  };
  for (const auto& c : cases) EXPECT_EQ(DescribesOldEncoding(c.key), c.old) << c.key;
}

TEST(SourceTagRulesTest, OnlyGbkTextReadAsLatin1BecomesChinese) {
  const struct {
    std::string read;  // as the library gives it (UTF-8 of the Latin-1 reading)
    std::string kept;
  } cases[] = {
      // "中文" in GBK is D6 D0 CE C4, read as Latin-1.
      {"\xC3\x96\xC3\x90\xC3\x8E\xC3\x84", "中文"},
      {"Live \xC3\x96\xC3\x90\xC3\x8E\xC3\x84 2001", "Live 中文 2001"},
      // Western accented letters stay, even where GBK would take the bytes.
      {"Caf\xC3\xA9", "Café"},
      {"M\xC3\xBCller", "Müller"},
      {"Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9\x65", "Crème brûlée"},
      // Plain ASCII and real Unicode text are no legacy text.
      {"Nocturne", "Nocturne"},
      {"夜曲", "夜曲"},
      // High bytes that pair but are no GBK (80 and FF are never lead bytes).
      {"\xC3\xBF\xC3\xBF", "\xC3\xBF\xC3\xBF"},
      // GBK that holds no Chinese character (full-width Latin "ＡＢ": A3 C1 A3 C2).
      {"\xC2\xA3\xC3\x81\xC2\xA3\xC3\x82", "\xC2\xA3\xC3\x81\xC2\xA3\xC3\x82"},
  };
  for (const auto& c : cases) EXPECT_EQ(LegacyTextAsUtf8(c.read), c.kept) << c.read;
}

TEST(SourceTagRulesTest, MapMetadataNamesTheInputOfTheNextOutput) {
  EnsureLibrariesLoaded();
  TCustomFFmpeg e;
  e.OutputFileCount = 1;  // the next output is #1
  SetMetaDataSource(e, "-1");
  SetMetaDataSource(e, "2");
  e.OutputFileCount = 2;
  SetMetaDataSource(e, "0");
  ASSERT_EQ(e.MetaDataMapCount, 3);
  EXPECT_EQ(e.MetaDataMaps[0].OutFile, 1);
  EXPECT_EQ(e.MetaDataMaps[0].InFile, kNoSourceTags);
  EXPECT_EQ(e.MetaDataMaps[1].InFile, 2);
  EXPECT_EQ(e.MetaDataMaps[2].OutFile, 2);
  // The last map naming an output decides; an output without one keeps the
  // first input's, and none without inputs.
  EXPECT_EQ(TagSourceOf(e, 0), -1);
  EXPECT_TRUE(TagsMapped(e, 1));
  EXPECT_FALSE(TagsMapped(e, 0));
  EXPECT_THROW(SetMetaDataSource(e, "none"), FFmpegException);
  EXPECT_EQ(e.MetaDataMapCount, 3);
}

}  // namespace
