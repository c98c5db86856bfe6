// Which file names reach the codec libraries unchanged and which become
// "unicode:utf8:" URLs, under a locale whose code set lacks some characters.
#include <gtest/gtest.h>

#include "libbinding/file_names.h"
#include "tests/support/legacy_locale.h"

namespace {

struct TNameCase {
  const char* name;
  bool urlUnderGbk;  // needs the URL under zh_CN.GBK
  bool urlUnderC;    // needs the URL under the C locale
};

const TNameCase kNames[] = {
    {"/tmp/plain/clip 01.avi", false, false},
    {"/tmp/视频/测试.avi", false, true},
    {"/tmp/テスト.avi", false, true},  // full-width kana are in GBK
    {"/tmp/café.avi", false, true},
    {"/tmp/ｶﾅ/clip.avi", true, true},  // half-width kana are not
    {"/tmp/한국.avi", true, true},
    {"relative/ｶﾅ.mp4", true, true},
    // Protocols that keep their names, even with such characters.
    {"http://example.org/ｶﾅ.mp4", false, false},
    {"pipe:ｶﾅ", false, false},
    {"unicode:utf8:/tmp/ｶﾅ.avi", false, false},
    {"rtp://host/ｶﾅ", false, false},
    {"tcp://host/ｶﾅ", false, false},
    {"udp://host/ｶﾅ", false, false},
    {"stream:ｶﾅ", false, false},
    {"gopher://host/ｶﾅ", false, false},
    // Only a whole protocol name of the list, spelt as listed, is kept.
    {"HTTP://example.org/ｶﾅ.mp4", true, true},
    {"https://example.org/ｶﾅ.mp4", true, true},
    {"file:/tmp/ｶﾅ.avi", true, true},
    {"tp:ｶﾅ", true, true},
    {":ｶﾅ", true, true},
};

class FileNames : public testing::Test {
 protected:
  static void SetUpTestSuite() { gbk_ = UseLegacyLocale() != "C"; }
  static bool gbk_;
};
bool FileNames::gbk_ = false;

TEST_F(FileNames, NamesOutsideTheCodeSetBecomeUnicodeUrlsAndComeBack) {
  for (const TNameCase& c : kNames) {
    SCOPED_TRACE(c.name);
    const bool url = gbk_ ? c.urlUnderGbk : c.urlUnderC;
    EXPECT_EQ(NeedsUnicodeUrl(c.name), url);
    const std::string libraryName = LibraryFileName(c.name);
    EXPECT_EQ(libraryName, url ? std::string("unicode:utf8:") + c.name : c.name);
    // A name that is itself a URL comes back as the name inside it.
    if (!IsUnicodeUrl(c.name)) {
      EXPECT_EQ(WideFileName(libraryName), c.name);
    }
  }
}

TEST_F(FileNames, WideFileNameStripsOnlyAWholePrefixWithAName) {
  const std::pair<const char*, const char*> cases[] = {
      {"unicode:utf8:/tmp/ｶﾅ.avi", "/tmp/ｶﾅ.avi"},
      {"unicode:utf8:x", "x"},
      {"unicode:utf8:", "unicode:utf8:"},  // the prefix alone names nothing
      {"unicode:utf16:/tmp/a.avi", "unicode:utf16:/tmp/a.avi"},
      {"/tmp/测试.avi", "/tmp/测试.avi"},
      {"pipe:1", "pipe:1"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(WideFileName(in), out) << in;
}

}  // namespace
