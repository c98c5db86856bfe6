// printf-style formatting into a string, shared by the engine, the media
// information texts and the command line.
#include "common/printf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Printf, FormatsAsTheCLibraryDoes) {
  EXPECT_EQ(Printf("%.2d:%.2d:%.2d.%.3d", 1, 2, 3, 4), "01:02:03.004");
  EXPECT_EQ(Printf("%3.0f%%", 42.4), " 42%");
  EXPECT_EQ(Printf("[0x%x] %s", 255, "video"), "[0xff] video");
  EXPECT_EQ(Printf("%s", ""), "");
}

TEST(Printf, LongTextsComeOutWhole) {
  const std::string path(1000, 'a');
  const std::string text = Printf("Source #%d (%s) is incomplete", 0, path.c_str());
  EXPECT_EQ(text, "Source #0 (" + path + ") is incomplete");
}

}  // namespace
