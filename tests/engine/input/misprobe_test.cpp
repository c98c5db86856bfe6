// Files the format probe takes for something else: an MP3 behind 100 kB of
// junk that looks like AMR-NB speech frames is read as the MP3 its name says.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/custom_ffmpeg.h"
#include "engine/input/input_file.h"
#include "engine/options/option_list.h"
#include "engine/output/output_file.h"
#include "libbinding/ffapi.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/read_back.h"
#include "tests/support/temp_dir.h"

namespace {

// Writes `junk` bytes that look like AMR-NB frames (a mode-7 header byte
// and 31 bytes of payload) and then the file at `from`.
void PrefixWithJunk(const std::string& from, const std::string& to, std::size_t junk) {
  std::ifstream in(from, std::ios::binary);
  std::vector<char> body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream out(to, std::ios::binary);
  for (std::size_t i = 0; i < junk; ++i) out.put(char(i % 32 == 0 ? 0x3C : (i * 37) & 0xFF));
  out.write(body.data(), std::streamsize(body.size()));
}

class MisprobeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureLibrariesLoaded();
    e.Reinitialize();
    e.OnLog = [this](TCustomFFmpeg&, int, const std::string& text) { lines.push_back(text); };
  }
  TempDir dir;
  TCustomFFmpeg e;
  std::vector<std::string> lines;
};

TEST_F(MisprobeTest, AnMp3BehindJunkIsReadAsMp3) {
  if (!HasEncoder("mp3")) GTEST_SKIP() << "no MP3 encoder in this build";
  const std::string clean = dir.File("clean.mp3");
  MakeMediaFile({.container = "mp3", .duration = 3.0, .video = false, .audioCodec = "mp3"}, clean);
  const std::string source = dir.File("junk.mp3");
  PrefixWithJunk(clean, source, 100 * 1024);

  ASSERT_TRUE(OpenInputFile(e, source)) << e.LastError;
  EXPECT_STREQ(e.InputFiles[0]->iformat->name, "mp3");
  ApplyOptionList(e, "acodec=mp2", false);
  ASSERT_TRUE(OpenOutputFile(e, dir.File("out.mp2"))) << e.LastError;
  e.Start(false);
  ASSERT_FALSE(e.ExceptionRaised) << e.ExceptionMessage;
  const TReadBack audioBack = ReadBack(dir.File("out.mp2"));
  const TStreamReadBack* audio = audioBack.Find("audio");
  ASSERT_NE(audio, nullptr);
  EXPECT_NEAR(audio->duration, 3.0, 0.1);
  EXPECT_EQ(audio->sampleRate, 44100);
}

TEST_F(MisprobeTest, AFileNeitherFormatReadsStillFails) {
  const std::string source = dir.File("noise.mp3");
  std::ofstream(source, std::ios::binary) << std::string(4096, '\x5a');
  EXPECT_FALSE(OpenInputFile(e, source));
  EXPECT_FALSE(e.LastError.empty());
}

}  // namespace
