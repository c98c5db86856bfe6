// The automatic codec-thread choice on real codec contexts of the libraries.
#include <gtest/gtest.h>

#include <string>

#include "converter/codec_threads.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/core/library_handles.h"
#include "libbinding/ffapi.h"
#include "tests/support/library_setup.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

using TContext = TCodecContextPtr;

// An unopened context of the named decoder or encoder at width x height.
TContext MakeContext(const std::string& name, bool decoder, int width = 0, int height = 0) {
  // Returns nullptr when the loaded libraries lack the codec. The context is never opened; only
  // its width and height are set.
  const AVCodec* codec = decoder ? ff.avcodec_find_decoder_by_name(name.c_str())
                                 : ff.avcodec_find_encoder_by_name(name.c_str());
  if (!codec) return nullptr;
  TContext c(ff.avcodec_alloc_context3(codec));
  c->width = width;
  c->height = height;
  return c;
}

TEST(AutomaticCodecThreads, FollowsTheCodecsWayOfSplittingWork) {
  EnsureLibrariesLoaded();
  const struct {
    const char* codec;
    bool decoder;
    int width, height, budget;
    // A negative expected value means "the budget": for example, mpeg2video decoding at 720x576
    // with a budget of 2 expects 2.
    int expected;  // -1: the budget
  } cases[] = {
      // Frame-threaded decoders cost more than they gain beside a pipeline.
      {"h264", true, 640, 480, 2, 1},
      {"mpeg4", true, 1280, 720, 2, 1},
      // Slice threads of the MPEG family pay from 640x480 on.
      {"mpeg2video", true, 320, 240, 2, 1},
      {"mpeg2video", true, 720, 576, 2, -1},
      {"mpeg4", false, 320, 240, 2, 1},
      {"mpeg4", false, 640, 480, 4, -1},
      {"flv", false, 1280, 720, 2, 1},
      // Sound codecs, and a budget of one, get one thread.
      {"mp2", false, 0, 0, 2, 1},
      {"aac", true, 0, 0, 2, 1},
      {"mpeg2video", false, 1280, 720, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.codec) + (c.decoder ? " decoder " : " encoder ") +
                 std::to_string(c.width) + "x" + std::to_string(c.height));
    TContext context = MakeContext(c.codec, c.decoder, c.width, c.height);
    // Failing here stops a case whose codec is missing before its null context is used.
    ASSERT_TRUE(context);
    EXPECT_EQ(AutomaticCodecThreads(context.get(), c.decoder, c.budget),
              c.expected < 0 ? c.budget : c.expected);
  }
  // Runs only when libx264 is available. At 320x240 it expects the whole budget, where the mpeg4
  // encoder at that size gets 1.
  if (TContext x264 = MakeContext("libx264", false, 320, 240))
    EXPECT_EQ(AutomaticCodecThreads(x264.get(), false, 2), 2) << "threads of its own";
}

TEST(ApplyCodecThreads, GivesARequestedCountToEveryThreadedCodec) {
  EnsureLibrariesLoaded();
  TCustomFFmpeg e;
  // release() moves each context into the engine's slots, which then own it.
  e.InputCodecContexts[0][0].reset(MakeContext("h264", true, 640, 480).release());
  e.OutputCodecContexts[0][0].reset(MakeContext("mpeg4", false, 640, 480).release());
  e.OutputCodecContexts[0][1].reset(MakeContext("mp2", false).release());
  const auto threads = [&] {
    return std::to_string(e.InputCodecContexts[0][0]->thread_count) + " " +
           std::to_string(e.OutputCodecContexts[0][0]->thread_count) + " " +
           std::to_string(e.OutputCodecContexts[0][1]->thread_count);
  };
  // The arguments read as a requested count, tasks at once and a thread budget. A requested 3 goes
  // to h264 and mpeg4, while mp2 keeps 1.
  ApplyCodecThreads(e, 3, 1, 2);
  EXPECT_EQ(threads(), "3 3 1") << "a codec without threads keeps one";
  // With 0, the automatic choice applies: h264 at 640x480 gets 1, and mpeg4 at 640x480 gets the
  // budget of 2.
  ApplyCodecThreads(e, 0, 1, 2);
  EXPECT_EQ(threads(), "1 2 1") << "pipelined, automatic";
  // Two tasks sharing a budget of 2 leave one thread for each codec.
  ApplyCodecThreads(e, 0, 2, 2);
  EXPECT_EQ(threads(), "1 1 1") << "two tasks at once share two cores";
  e.SingleLoop = true;
  ApplyCodecThreads(e, 0, 1, 2);
  EXPECT_EQ(threads(), "2 2 1") << "the single loop gives every codec the budget";
}

}  // namespace
