// Blanks and trimming as every folder uses them.
#include "common/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, TrimAndBlanks) {
  struct Case {
    std::string_view text;
    bool (*blank)(char);
    std::string_view trimmed;
  } cases[] = {
      {" \t\r\n a b \x01", IsBlank, "a b"},
      {"", IsBlank, ""},
      {"\n\t", IsBlank, ""},
      {" \t 高质量 \t", IsSpaceOrTab, "高质量"},
      {"\r x \n", IsSpaceOrTab, "\r x \n"},  // only spaces and tabs
  };
  for (const Case& c : cases) EXPECT_EQ(Trim(c.text, c.blank), c.trimmed) << c.text;
  EXPECT_TRUE(IsBlank(std::string_view()));
  EXPECT_TRUE(IsBlank(" \t\r\n"));
  EXPECT_FALSE(IsBlank(" x "));
  EXPECT_FALSE(IsBlank("\xE9\xAB\x98"));  // bytes above 127 are text
}

}  // namespace
