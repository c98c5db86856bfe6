// Whole conversions through the engine for the engine's tests: a fixture
// that runs one conversion on the test's thread and keeps the log lines,
// and a plain conversion on an engine of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/custom_ffmpeg.h"
#include "tests/support/temp_dir.h"

class EngineRunTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Options before the opening are the input's, after it the output's;
  // false when the run failed.
  bool Convert(const std::string& source, const std::string& inputOptions,
               const std::string& target, const std::string& outputOptions);

  // How many log lines contain `part`.
  int Logged(const std::string& part) const;

  TempDir dir;
  TCustomFFmpeg e;
  std::vector<std::string> lines;
};

// Converts source into target with the output options on a new engine, on
// the caller's thread; false when opening or the run failed.
bool ConvertOnOwnEngine(const std::string& source, const std::string& target,
                        const std::string& outputOptions);
