// Sources damaged the way the media fuzzer's mutations damage them, each
// kept because it once broke a conversion (the inputs the fuzzer found are
// in fuzz/corpus/fuzz_media_convert as regress_*). They convert or fail with
// a message, never crash; the sanitizer build of these tests turns a
// silent fault of a plain build (an overflow, a stray read) into a failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/custom_ffmpeg.h"
#include "engine/input/input_file.h"
#include "engine/options/option_list.h"
#include "engine/output/output_file.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void PutLe32(std::string& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = char((value >> (8 * i)) & 0xff);
}

class DamagedSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureLibrariesLoaded();
    e.Reinitialize();
  }

  // Runs the conversion the fuzzer ran; true when it ended (either way).
  bool ConvertOpened(const std::string& target, const std::string& options) {
    ApplyOptionList(e, options, false);
    if (OpenOutputFile(e, target)) e.Start(false);
    return e.Terminated || !e.LastError.empty();
  }

  TempDir dir;
  TCustomFFmpeg e;
};

// An AVI stream header whose picture size is two large numbers: their product
// overflows an int, so the aspect is worked out from each size alone.
TEST_F(DamagedSourceTest, AnAviPictureSizeWhoseAreaOverflowsKeepsItsAspect) {
  const std::string path = dir.File("huge.avi");
  MakeMediaFile({.container = "avi", .duration = 0.2, .width = 64, .height = 48, .audio = false},
                path);
  std::string bytes = ReadBytes(path);
  const std::size_t strf = bytes.find("strf");
  ASSERT_NE(strf, std::string::npos);
  // After the chunk's id and length: the picture header's own length, its
  // width and height, planes and bits, and the codec's tag, made unknown so
  // that no decoder reads the true size from the pictures.
  constexpr std::uint32_t kWidth = 880327137, kHeight = 796880369;
  PutLe32(bytes, strf + 12, kWidth);
  PutLe32(bytes, strf + 16, kHeight);
  bytes.replace(strf + 24, 4, "QV!?");
  WriteBytes(path, bytes);

  ASSERT_TRUE(OpenInputFile(e, path)) << e.LastError;
  ASSERT_EQ(e.FrameWidth, int(kWidth));
  ASSERT_EQ(e.FrameHeight, int(kHeight));
  EXPECT_NEAR(e.FrameAspectRatio, double(kWidth) / kHeight, 1e-4);
  EXPECT_TRUE(ConvertOpened(dir.File("out.avi"), "vcodec=mpeg4\ns=96x64\nt=1"));
}

}  // namespace
