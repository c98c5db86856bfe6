// Shared by the option handler tests: an engine with its option contexts
// and its log captured, and the message of a refused call.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "tests/support/library_setup.h"
#include "tests/support/temp_dir.h"

// The message of the FFmpegException the call raised; empty when none.
inline std::string Refusal(const std::function<void()>& call) {
  try {
    call();
  } catch (const FFmpegException& ex) {
    return ex.what();
  }
  return "";
}

class EngineOptionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureLibrariesLoaded(); }
  void SetUp() override {
    e.Reinitialize();
    e.OnLog = [this](TCustomFFmpeg&, int level, const std::string& msg) {
      logged.push_back(std::to_string(level) + " " + msg);
    };
  }
  // A logged line as "<level> <text>".
  bool Logged(const std::string& line) const {
    for (const std::string& l : logged)
      if (l == line) return true;
    return false;
  }

  // Declared before the engine so that the engine closes its files first.
  TempDir dir;
  TCustomFFmpeg e;
  std::vector<std::string> logged;
};
