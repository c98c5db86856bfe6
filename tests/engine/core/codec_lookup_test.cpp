/*
 * Tests codec lookup and open-error messages. FindCodecId turns a name into a codec id for one
 * media type and one direction, encoder or decoder. It writes the id only on success and the error
 * text only on failure. An optional lookup function can resolve other names, while messages still
 * quote the name as given. FormatOpenError turns a library open-error code into a message prefixed
 * with the file name.
 */
#include "engine/core/codec_lookup.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "libbinding/ffapi.h"
#include "tests/support/library_setup.h"

namespace {

class CodecLookupTest : public ::testing::Test {
 protected:
  // Every lookup needs the libraries, so they are loaded before each test.
  void SetUp() override { EnsureLibrariesLoaded(); }
};

struct TLookupCase {
  const char* name;
  AVMediaType type;
  bool encoder;
  bool ok;
  AVCodecID id;
  const char* error;
};

TEST_F(CodecLookupTest, FindsCodecsOrNamesTheFault) {
  // An empty name succeeds with AV_CODEC_ID_NONE. A known codec of the wrong media type gives
  // "Invalid", and an unknown name gives "Unknown"; each message says encoder or decoder as asked.
  const TLookupCase cases[] = {
      {"", AVMEDIA_TYPE_VIDEO, true, true, AV_CODEC_ID_NONE, ""},
      {"mpeg4", AVMEDIA_TYPE_VIDEO, true, true, AV_CODEC_ID_MPEG4, ""},
      {"mp2", AVMEDIA_TYPE_AUDIO, true, true, AV_CODEC_ID_MP2, ""},
      {"h264", AVMEDIA_TYPE_VIDEO, false, true, AV_CODEC_ID_H264, ""},
      {"mp2", AVMEDIA_TYPE_VIDEO, true, false, AV_CODEC_ID_NONE, "Invalid encoder type 'mp2'"},
      {"mpeg4", AVMEDIA_TYPE_AUDIO, false, false, AV_CODEC_ID_NONE, "Invalid decoder type 'mpeg4'"},
      {"nosuchcodec", AVMEDIA_TYPE_VIDEO, true, false, AV_CODEC_ID_NONE,
       "Unknown encoder 'nosuchcodec'"},
      {"nosuchcodec", AVMEDIA_TYPE_AUDIO, false, false, AV_CODEC_ID_NONE,
       "Unknown decoder 'nosuchcodec'"},
  };
  for (const TLookupCase& c : cases) {
    SCOPED_TRACE(c.name);
    // No case expects AV_CODEC_ID_PROBE, so a failure that wrote the id would show.
    AVCodecID id = AV_CODEC_ID_PROBE;  // a value a failure must leave alone
    std::string error;
    EXPECT_EQ(FindCodecId(c.name, c.type, c.encoder, id, error), c.ok);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(id, c.ok ? c.id : AV_CODEC_ID_PROBE);
  }
}

TEST_F(CodecLookupTest, LookupCanResolveOtherNamesWhileMessagesKeepTheUsersName) {
  TCodecLookup withOldNames = [](const std::string& name, bool encoder) {
    const AVCodec* c = FindCodecByName(name, encoder);
    // Falls back to mp2 only for the name oldmp2, and only when the direct lookup found nothing.
    return c || name != "oldmp2" ? c : FindCodecByName("mp2", encoder);
  };
  AVCodecID id = AV_CODEC_ID_NONE;
  std::string error;
  EXPECT_TRUE(FindCodecId("oldmp2", AVMEDIA_TYPE_AUDIO, true, id, error, withOldNames));
  EXPECT_EQ(id, AV_CODEC_ID_MP2);
  EXPECT_FALSE(FindCodecId("oldmp2", AVMEDIA_TYPE_VIDEO, true, id, error, withOldNames));
  // The message quotes oldmp2, not the mp2 it resolved to.
  EXPECT_EQ(error, "Invalid encoder type 'oldmp2'");
}

TEST(FormatOpenErrorTest, MapsTodaysCodesOntoTheMessages) {
  EnsureLibrariesLoaded();  // the libraries name their own codes
  const struct {
    int code;
    const char* message;
  } cases[] = {
      {kUnknownFormatError, "in.xyz: Unknown format"},
      {AVERROR(EDOM),
       "in.xyz: Incorrect image filename syntax.\r\nUse '%d' to specify the image number:\r\n"
       "  for img1.jpg, img2.jpg, ..., use 'img%d.jpg';\r\n"
       "  for img001.jpg, img002.jpg, ..., use 'img%03d.jpg'."},
      {AVERROR_INVALIDDATA, "in.xyz: Error while parsing header"},
      {AVERROR(EINVAL), "in.xyz: Error while parsing header"},
      {AVERROR(ENOMEM), "in.xyz: memory allocation error occurred"},
      {AVERROR(EIO),
       "in.xyz: I/O error occurred\r\nUsually that means that input file is truncated and/or "
       "corrupted."},
      {AVERROR(ENOENT), "in.xyz: no such file or directory"},
      {AVERROR(EACCES), "in.xyz: Error while opening file: Permission denied"},
      {AVERROR(ENAMETOOLONG), "in.xyz: Error while opening file: File name too long"},
      {AVERROR(ELOOP), "in.xyz: Error while opening file: Too many levels of symbolic links"},
      {AVERROR(ENOSPC), "in.xyz: Error while opening file: No space left on device"},
      {AVERROR_PROTOCOL_NOT_FOUND, "in.xyz: Error while opening file: Protocol not found"},
  };
  // Each code maps to a fixed message; EINVAL and AVERROR_INVALIDDATA share one.
  for (const auto& c : cases) EXPECT_EQ(FormatOpenError("in.xyz", c.code), c.message);
}

TEST(FormatOpenErrorTest, FileNameIsTakenLiterally) {
  // Percent signs in the name pass through unchanged, so the name is never treated as a format
  // string.
  EXPECT_EQ(FormatOpenError("100%s %d%%.avi", AVERROR(ENOENT)),
            "100%s %d%%.avi: no such file or directory");
}

}  // namespace
