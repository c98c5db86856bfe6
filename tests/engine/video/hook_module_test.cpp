// The video-hook registry against a real module built for the tests: the
// results and log lines of every refusal, configuring, processing and
// releasing, and the "vhook" option reaching it.
#include "engine/core/hook_modules.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/options/option_list.h"
#include "libbinding/loader.h"
#include "tests/support/library_setup.h"

namespace {

std::mutex gLogLock;
std::string gLibraryLog;

void CaptureLibraryLog(void*, int, const char* format, va_list args) {
  char line[1024];
  std::vsnprintf(line, sizeof line, format, args);
  std::lock_guard lock(gLogLock);
  gLibraryLog += line;
}

std::string TakeLibraryLog() {
  std::lock_guard lock(gLogLock);
  return std::exchange(gLibraryLog, "");
}

// The test module's own count of released contexts.
int ReleasedCount() {
  void* module = dlopen(TEST_HOOK_MODULE, RTLD_NOW | RTLD_NOLOAD);
  if (!module) return -1;
  auto count = reinterpret_cast<int (*)()>(dlsym(module, "TestHookReleasedCount"));
  int n = count ? count() : -1;
  dlclose(module);
  return n;
}

class HookModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureLibrariesLoaded();
    TFFmpegLoader::Instance().SetLogCallback(CaptureLibraryLog);
    TakeLibraryLog();
  }
  // Adds a module with these words; the words outlive the entry, as a
  // module may keep them.
  int Add(std::vector<std::string> words) {
    kept_.push_back(std::move(words));
    std::vector<char*> argv;
    for (std::string& w : kept_.back()) argv.push_back(w.data());
    argv.push_back(nullptr);
    return AddHookModule(modules_, int(kept_.back().size()), argv.data());
  }
  void TearDown() override { ReleaseHookModules(modules_); }

  std::vector<THookEntry> modules_;
  std::vector<std::vector<std::string>> kept_;
};

TEST_F(HookModuleTest, RefusalsGiveTheirResultsAndLogLines) {
  struct TCase {
    std::vector<std::string> words;
    int result;
    std::string log;  // a part of what the libraries' log received
  } cases[] = {
      {{}, -2, ""},
      {{"/nonexistent/hook_module.so"}, -1, "/nonexistent/hook_module.so"},
      // A library without the entry points.
      {{"libm.so.6"}, -2, "Failed to find Process entrypoint in libm.so.6\n"},
      {{TEST_HOOK_MODULE, "fail"},
       -22,
       std::string("Failed to Configure ") + TEST_HOOK_MODULE + "\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.words.empty() ? "(no words)" : c.words[0]);
    EXPECT_EQ(Add(c.words), c.result);
    std::string log = TakeLibraryLog();
    if (c.log.empty())
      EXPECT_EQ(log, "");
    else
      EXPECT_NE(log.find(c.log), std::string::npos) << log;
    EXPECT_TRUE(modules_.empty());
  }
}

TEST_F(HookModuleTest, ConfiguredModulesProcessInOrderAndReleaseOnce) {
  ASSERT_EQ(Add({TEST_HOOK_MODULE, "7"}), 0);
  ASSERT_EQ(Add({TEST_HOOK_MODULE}), 0);  // the module is reused; no argument: fill 0x55
  EXPECT_EQ(TakeLibraryLog(), "");
  ASSERT_EQ(modules_.size(), 2u);
  for (const THookEntry& entry : modules_) {
    EXPECT_NE(entry.Configure, nullptr);
    EXPECT_NE(entry.Process, nullptr);
    EXPECT_NE(entry.Release, nullptr);
    EXPECT_NE(entry.Context, nullptr);
  }
  EXPECT_NE(modules_[0].Context, modules_[1].Context);

  std::vector<std::uint8_t> pixels(4 * 3, 0);
  TPicture picture;
  picture.data[0] = pixels.data();
  picture.linesize[0] = 4;
  modules_[0].Process(modules_[0].Context, &picture, 0, 4, 3, 0);
  EXPECT_EQ(pixels, std::vector<std::uint8_t>(12, 7));
  modules_[1].Process(modules_[1].Context, &picture, 0, 4, 3, 0);
  EXPECT_EQ(pixels, std::vector<std::uint8_t>(12, 0x55));

  int released = ReleasedCount();
  ReleaseHookModules(modules_);
  EXPECT_TRUE(modules_.empty());
  EXPECT_EQ(ReleasedCount(), released + 2);
  ReleaseHookModules(modules_);  // nothing left to release
  EXPECT_EQ(ReleasedCount(), released + 2);
}

TEST_F(HookModuleTest, VhookOptionAddsTheModuleToTheEngine) {
  TCustomFFmpeg e;
  e.Reinitialize();
  ApplyOptionList(e, std::string("vhook=") + TEST_HOOK_MODULE + " 9", false);
  ASSERT_EQ(e.HookModules.size(), 1u);
  EXPECT_TRUE(e.UsingVideoHooks);
  EXPECT_THROW(ApplyOptionList(e, "vhook=/nonexistent/hook_module.so", false), FFmpegException);
  EXPECT_EQ(e.HookModules.size(), 1u);

  int released = ReleasedCount();
  e.Reinitialize();  // the engine lets its hooks go with its resources
  EXPECT_TRUE(e.HookModules.empty());
  EXPECT_EQ(ReleasedCount(), released + 1);
}

}  // namespace
