// A preview switched on and off in the middle of a pipelined run that scales
// its pictures: the picture chain moves from the encoder's thread to the
// run's thread and back, and the muxer still gets the single loop's packets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/custom_ffmpeg.h"
#include "engine/input/input_file.h"
#include "engine/options/option_list.h"
#include "engine/output/output_file.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/packet_list.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr char kOptions[] = "vcodec=mpeg4\nacodec=mp2\ns=128x96\npadtop=8\npadbottom=8";

// Converts `source` on the calling thread; with `previewFrom` > 0 the
// preview bitmaps are on from that progress report to twice it. Returns the
// bitmaps drawn.
int Convert(const std::string& source, const std::string& target, bool singleLoop,
            int previewFrom) {
  TCustomFFmpeg e;
  e.Reinitialize();
  e.ThreadCount = 1;
  e.ProgressInterval = 0;  // a report after every packet
  int reports = 0, bitmaps = 0;
  e.OnProgress = [&](TCustomFFmpeg& sender, int, int, int, float, float, std::int64_t, int) {
    ++reports;
    if (previewFrom <= 0) return;
    if (reports == previewFrom) sender.SetPreviewFlags(pfPreviewBitmap);
    if (reports == 2 * previewFrom) sender.SetPreviewFlags(0);
  };
  e.OnPreviewBitmap = [&](TCustomFFmpeg&, TBitmap&, int, std::int64_t) { ++bitmaps; };
  EXPECT_TRUE(OpenInputFile(e, source)) << e.LastError;
  ApplyOptionList(e, kOptions, false);
  EXPECT_TRUE(OpenOutputFile(e, target)) << e.LastError;
  e.SingleLoop = singleLoop;
  e.Start(false);
  EXPECT_FALSE(e.ExceptionRaised) << e.ExceptionMessage;
  return bitmaps;
}

TEST(PipelinePreviewTest, APreviewMidRunChangesNoPacket) {
  EnsureLibrariesLoaded();
  TempDir dir;
  const std::string source = dir.File("source.avi");
  MakeMediaFile({.container = "avi", .duration = 3.0}, source);
  Convert(source, dir.File("single.avi"), true, 0);
  const int bitmaps = Convert(source, dir.File("pipelined.avi"), false, 30);
  EXPECT_GT(bitmaps, 0) << "the preview was drawn";
  EXPECT_EQ(FirstPacketDifference(ReadPackets(dir.File("single.avi")),
                                  ReadPackets(dir.File("pipelined.avi"))),
            "");
}

}  // namespace
