/*
 * Checks the ticks each codec spends per frame and the codec time base built from a frame rate and
 * that tick count.
 */
#include "engine/core/codec_time_base.h"

#include <gtest/gtest.h>

#include "tests/support/library_setup.h"

namespace {

class CodecTimeBaseTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureLibrariesLoaded(); }
};

TEST_F(CodecTimeBaseTest, CountsFieldsOfFieldCodecs) {
  EXPECT_EQ(TicksPerFrame(AV_CODEC_ID_MPEG2VIDEO), 2);
  EXPECT_EQ(TicksPerFrame(AV_CODEC_ID_H264), 2);
  EXPECT_EQ(TicksPerFrame(AV_CODEC_ID_MPEG1VIDEO), 1);
  EXPECT_EQ(TicksPerFrame(AV_CODEC_ID_MPEG4), 1);
  // The expected base is one over rate times ticks, so 30000/1001 at 2 ticks gives 1001/60000; a
  // zero part gives 0/1.
  const struct {
    AVRational rate;
    int ticks;
    AVRational tb;
  } cases[] = {
      {{25, 1}, 2, {1, 50}}, {{25, 1}, 1, {1, 25}}, {{30000, 1001}, 2, {1001, 60000}},
      {{0, 1}, 2, {0, 1}},   {{25, 0}, 1, {0, 1}},
  };
  for (const auto& c : cases) {
    AVRational tb = CodecTimeBase(c.rate, c.ticks);
    EXPECT_EQ(tb.num, c.tb.num);
    EXPECT_EQ(tb.den, c.tb.den);
  }
}

}  // namespace
