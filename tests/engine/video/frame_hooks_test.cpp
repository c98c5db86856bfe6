// Frame pre-processing on pictures made in memory: which frames the hook
// modules see (time ranges, the before-hook), the owner's custom hook with
// its update and stop flags, and the deinterlacer with its hook buffer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/custom_ffmpeg.h"
#include "engine/video/deinterlace.h"
#include "engine/core/run_tables.h"
#include "engine/video/video_output.h"
#include "libbinding/ffapi.h"
#include "tests/support/library_setup.h"

namespace {

// Microseconds per second, the unit of both picture times and hook ranges.
constexpr std::int64_t kSecond = 1000000;

// A picture whose every plane holds `value` (or, with `striped`, rows
// alternating 0 and 200).
TFramePtr MakePicture(AVPixelFormat format, int width, int height, int value,
                      bool striped = false) {
  TFramePtr frame(ff.av_frame_alloc());
  frame->format = format;
  frame->width = width;
  frame->height = height;
  // EXPECT rather than ASSERT, because a failing ASSERT cannot return from a function that returns
  // a value.
  EXPECT_GE(ff.av_frame_get_buffer(frame.get(), 0), 0);
  const AVPixFmtDescriptor* d = ff.av_pix_fmt_desc_get(format);
  for (int p = 0; p < 4 && frame->data[p]; ++p) {
    // Planes 1 and 2 use the height rounded up by the format's vertical chroma shift: 48 rows with
    // a shift of 1 give 24, and 5 rows give 3. Other planes use the full height.
    const int rows = p == 1 || p == 2 ? -((-height) >> d->log2_chroma_h) : height;
    // Each row is filled across its full line size, padding included.
    for (int y = 0; y < rows; ++y)
      std::memset(frame->data[p] + std::ptrdiff_t(y) * frame->linesize[p],
                  striped ? (y % 2 ? 200 : 0) : value, std::size_t(frame->linesize[p]));
  }
  return frame;
}

int Luma(const AVFrame* f, int x, int y) {
  // For packed formats this is the first byte of the pixel, not a luma value.
  return f->data[0][std::ptrdiff_t(y) * f->linesize[0] + x];
}

// The hook entry of a module: records the time of every picture it gets
// and fills its first plane with 0x55.
struct TRecorder {
  std::vector<std::int64_t> times;
};

// The trailing int is unused; width and height bound the rows and bytes of the first plane that it
// overwrites.
extern "C" void RecordingProcess(void* context, TPicture* picture, int, int width, int height,
                                 std::int64_t pts) {
  static_cast<TRecorder*>(context)->times.push_back(pts);
  for (int y = 0; y < height; ++y)
    std::memset(picture->data[0] + std::ptrdiff_t(y) * picture->linesize[0], 0x55,
                std::size_t(width));
}

class FrameHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureLibrariesLoaded();
    e.Reinitialize();
    // Only level-0 messages are kept as errors in these tests.
    e.OnLog = [this](TCustomFFmpeg&, int level, const std::string& text) {
      if (level == 0) errors.push_back(text);
    };
  }

  // Pictures at `times` through PreProcessPicture; returns each picture's
  // luma at (0,0) afterwards.
  std::vector<int> Process(const std::vector<std::int64_t>& times,
                           AVPixelFormat format = AV_PIX_FMT_YUV420P) {
    std::vector<int> luma;
    for (std::int64_t time : times) {
      // Each picture starts at luma 16, so any other value at (0,0) shows an edit.
      TFramePtr picture = MakePicture(format, 64, 48, 16);
      // The hooks take the picture's time from the stream, not from the frame.
      ist.Pts = time;
      PreProcessPicture(e, ist, picture.get());
      luma.push_back(Luma(picture.get(), 0, 0));
    }
    return luma;
  }

  TCustomFFmpeg e;
  InputStream ist;
  std::vector<std::string> errors;
};

std::vector<std::int64_t> HalfSeconds(int count) {
  std::vector<std::int64_t> times;
  // With a count of 4 this gives 0, 500000, 1000000 and 1500000.
  for (int i = 0; i < count; ++i) times.push_back(i * kSecond / 2);
  return times;
}

TEST_F(FrameHooksTest, RangesAndTheBeforeHookChooseTheFramesForTheModules) {
  using TBefore = std::function<void(TCustomFFmpeg&, std::int64_t, THookAction&)>;
  const struct {
    const char* name;
    std::vector<THookTimeRange> ranges;
    TBefore before;
    std::vector<std::int64_t> processed;
    // UsingVideoHooks stays true only while a range is still ahead: the 10–11 s range lies beyond
    // the 4 s of pictures, while the first row has passed its only range.
    bool hooksAfter;
    std::string error;
  } cases[] = {
      {"2 s to 3 s",
       {{2 * kSecond, 3 * kSecond}},
       nullptr,
       {2 * kSecond, 5 * kSecond / 2, 3 * kSecond},
       false,
       ""},
      {"two ranges",
       {{kSecond / 2, kSecond}, {2 * kSecond, 2 * kSecond}, {10 * kSecond, 11 * kSecond}},
       nullptr,
       {kSecond / 2, kSecond, 2 * kSecond},
       true,
       ""},
      {"before-hook ignores and stops",
       {{0, 0}},  // not consulted while there is a before-hook
       [](TCustomFFmpeg&, std::int64_t t, THookAction& a) {
         // From 3 s on, the stop ends all processing; before that, half seconds are ignored and
         // whole seconds go on, leaving 0, 1 and 2 s.
         a = t >= 3 * kSecond ? haStop : t % kSecond ? haIgnore : haContinue;
       },
       {0, kSecond, 2 * kSecond},
       false,
       ""},
      {"before-hook fails",
       {},
       [](TCustomFFmpeg&, std::int64_t t, THookAction&) {
         // The throw at 1 s is logged once and ends hook use, so only 0 and 0.5 s were processed.
         if (t == kSecond) throw std::runtime_error("boom");
       },
       {0, kSecond / 2},
       false,
       "Error occurs OnBeforeHook: boom"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reinitializes the engine and the log handler for every case.
    SetUp();
    errors.clear();
    TRecorder recorder;
    // The recorder is the module's context; the other entries stay null.
    e.HookModules.push_back({nullptr, RecordingProcess, nullptr, &recorder});
    e.UsingVideoHooks = true;
    e.HookTimeRanges = c.ranges;
    // The count is set together with the list of ranges.
    e.HookRangeCount = int(c.ranges.size());
    e.OnBeforeHook = c.before;
    const std::vector<int> luma = Process(HalfSeconds(9));
    EXPECT_EQ(recorder.times, c.processed);
    EXPECT_EQ(e.UsingVideoHooks, c.hooksAfter);
    // The module's edit is in exactly the pictures it processed.
    const auto times = HalfSeconds(9);
    for (std::size_t i = 0; i < times.size(); ++i) {
      // A picture must be edited exactly when its time was processed.
      const bool edited = std::count(c.processed.begin(), c.processed.end(), times[i]) > 0;
      EXPECT_EQ(luma[i], edited ? 0x55 : 16) << "picture " << i;
    }
    EXPECT_EQ(errors,
              c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
    // The recorder dies with this iteration, so the module entry must not outlive it.
    e.HookModules.clear();
  }
}

// The hook module the build makes for the hook tests.
TEST_F(FrameHooksTest, ALoadedModuleRunsOnlyInsideItsRange) {
  std::string path = TEST_HOOK_MODULE;
  ASSERT_EQ(access(path.c_str(), R_OK), 0) << "the build did not make " << path;
  // The module's own arguments: its path, then the value it writes into the picture.
  char* argv[] = {path.data(), const_cast<char*>("99")};
  // An argc of 2, one for each argv entry.
  ASSERT_EQ(AddHookModule(e.HookModules, 2, argv), 0);
  e.UsingVideoHooks = true;
  e.HookTimeRanges = {{2 * kSecond, 3 * kSecond}};
  e.HookRangeCount = 1;
  // Only the pictures at 2, 2.5 and 3 s, the fifth to the seventh, hold 99.
  EXPECT_EQ(Process(HalfSeconds(9)), (std::vector<int>{16, 16, 16, 16, 99, 99, 99, 16, 16}));
  // Once the pictures have passed the last range, the engine sets HookAction to haStop.
  EXPECT_EQ(e.HookAction, haStop);
}

TEST_F(FrameHooksTest, TheCustomHookEditsUntilItAsksToStop) {
  const struct {
    const char* name;
    AVPixelFormat format;
    int stopAt;  // call that sets the stop flag, 0: none
    bool update;
    int throwAt;  // call that raises, 0: none
    int calls;
    std::vector<bool> edited;
    std::string error;
  } cases[] = {
      {"stop on the second", AV_PIX_FMT_YUV420P, 2, true, 0, 2, {true, true, false, false}, ""},
      {"stop on the second, BGR", AV_PIX_FMT_BGR24, 2, true, 0, 2, {true, true, false, false}, ""},
      {"no update", AV_PIX_FMT_YUV420P, 0, false, 0, 4, {false, false, false, false}, ""},
      {"a failing handler",
       AV_PIX_FMT_YUV420P,
       0,
       true,
       1,
       4,
       {false, true, true, true},
       "Error occurs OnCustomHook: boom"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    errors.clear();
    int calls = 0;
    std::vector<int> frameNumbers;
    std::vector<std::int64_t> times;
    e.OnCustomHook = [&](TCustomFFmpeg&, TBitmap& bitmap, int frame, std::int64_t pts, bool& update,
                         bool& stop) {
      ++calls;
      frameNumbers.push_back(frame);
      times.push_back(pts);
      // Each call starts with update true and stop false.
      EXPECT_TRUE(update);
      EXPECT_FALSE(stop);
      EXPECT_EQ(bitmap.Width, 64);
      std::fill(bitmap.Pixels.begin(), bitmap.Pixels.end(), 255);  // white
      update = c.update;
      // After the call that sets stop, the handler is removed, so the call count stays at stopAt.
      stop = calls == c.stopAt;
      // A throw on call 1 comes after the fill, yet that picture stays unedited while later calls
      // go on editing theirs.
      if (calls == c.throwAt) throw std::runtime_error("boom");
    };
    const std::vector<int> luma = Process(HalfSeconds(4), c.format);
    EXPECT_EQ(calls, c.calls);
    // Frame numbers count the pre-processed pictures; times are the stream's.
    std::vector<int> expectedNumbers;
    for (int i = 1; i <= c.calls; ++i) expectedNumbers.push_back(i);
    EXPECT_EQ(frameNumbers, expectedNumbers);
    // The times are the first calls' half-second times.
    EXPECT_EQ(times, std::vector<std::int64_t>(HalfSeconds(c.calls)));
    for (std::size_t i = 0; i < c.edited.size(); ++i)
      if (c.edited[i]) {
        EXPECT_GT(luma[i], 200) << "picture " << i;  // white: 235 in YUV, 255 in BGR
      } else {
        EXPECT_EQ(luma[i], 16) << "picture " << i;
      }
    // The handler is cleared only when it asked to stop.
    EXPECT_EQ(bool(e.OnCustomHook), c.stopAt == 0);
    EXPECT_EQ(e.HookAction, c.stopAt ? haStop : haContinue);
    EXPECT_EQ(errors,
              c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
  }
}

TEST_F(FrameHooksTest, DeinterlacingBlendsRowsOfByteFormats) {
  const struct {
    AVPixelFormat format;
    bool blends;
  } cases[] = {
      {AV_PIX_FMT_YUV420P, true},      {AV_PIX_FMT_YUV422P, true}, {AV_PIX_FMT_YUVJ420P, true},
      {AV_PIX_FMT_GRAY8, true},        {AV_PIX_FMT_NV12, true},    {AV_PIX_FMT_RGB24, true},
      {AV_PIX_FMT_YUV420P10LE, false},
  };
  // Deinterlacing stays on for the buffer-size checks at the end.
  e.Deinterlace = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(ff.av_get_pix_fmt_name(c.format));
    errors.clear();
    TFramePtr picture = MakePicture(c.format, 64, 48, 0, true);
    // A second striped picture, kept to compare against after a failed pass.
    const TFramePtr original = MakePicture(c.format, 64, 48, 0, true);
    PreProcessPicture(e, ist, picture.get());
    // The planes now live in the hook buffer, not in the picture's own.
    EXPECT_EQ(picture->buf[0], nullptr);
    if (!c.blends) {
      // The 10-bit format is not blended: one error is logged and the first row keeps its bytes.
      EXPECT_EQ(errors, std::vector<std::string>{"Deinterlacing failed."});
      EXPECT_EQ(std::memcmp(picture->data[0], original->data[0], 64), 0);
      continue;
    }
    EXPECT_TRUE(errors.empty());
    for (int p = 0; p < 4 && picture->data[p]; ++p) {
      // Rows per plane: full height for luma, for the single RGB24 plane and for 4:2:2 chroma;
      // half height for 4:2:0 chroma and the interleaved NV12 plane.
      const int rows = p == 0 ? 48 : c.format == AV_PIX_FMT_YUV422P ? 48 : 24;
      auto at = [&](int y) { return picture->data[p][std::ptrdiff_t(y) * picture->linesize[p]]; };
      EXPECT_EQ(at(0), 50) << "plane " << p;  // (0 + 2 x 0 + 200 + 2) / 4
      // Every inner row becomes 100, whether it held 0 or 200.
      for (int y = 1; y + 1 < rows; ++y) ASSERT_EQ(at(y), 100) << "plane " << p << " row " << y;
      EXPECT_EQ(at(rows - 1), 150) << "plane " << p;  // (0 + 2 x 200 + 200 + 2) / 4
    }
  }
  // The hook buffer only grows.
  const int size = e.HookBufferSize;
  TFramePtr small = MakePicture(AV_PIX_FMT_GRAY8, 16, 16, 0);
  PreProcessPicture(e, ist, small.get());
  EXPECT_EQ(e.HookBufferSize, size);
  TFramePtr large = MakePicture(AV_PIX_FMT_YUV444P, 128, 96, 0);
  PreProcessPicture(e, ist, large.get());
  EXPECT_GT(e.HookBufferSize, size);
}

}  // namespace
