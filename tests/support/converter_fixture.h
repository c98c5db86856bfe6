// The converter component's test fixture: one generated AVI source with
// picture and sound shared by a suite, a component with one codec thread
// and a recorder of its events.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "converter/ffmpeg_vcl.h"
#include "tests/support/event_recorder.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/temp_dir.h"

class ConverterFixture : public ::testing::Test {
 protected:
  // Called by a suite's SetUpTestSuite: the source lasts `seconds`.
  static void MakeSource(double seconds) {
    EnsureLibrariesLoaded();
    dir_ = new TempDir;
    source_ = dir_->File("source.avi");
    MakeMediaFile(TFixtureSpec{.container = "avi", .duration = seconds}, source_);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // libavcodec's own threads hand memory over in ways the race detector
  // cannot follow; a test that wants them sets its own count.
  void SetUp() override { vcl_.SetCodecThreadCount(1); }

  // A task converting the source to output with MPEG-4 video and MP2 sound;
  // its index.
  int AddTask(const std::string& output, TOutputOptions out = {}) {
    const int index = vcl_.AddInput(source_);
    EXPECT_GE(index, 0) << vcl_.LastErrorMessage;
    out.VideoCodec = "mpeg4";
    out.AudioCodec = "mp2";
    EXPECT_TRUE(vcl_.SetOutput(index, output, &out)) << vcl_.LastErrorMessage;
    return index;
  }

  static inline TempDir* dir_ = nullptr;
  static inline std::string source_;
  TEventRecorder recorder_;  // outlives the component, whose tasks call it
  TFFmpegVCL vcl_;
};
