/*
 * Runs whole conversions through the engine in tests. The fixture loads the libraries, resets its
 * engine and collects every log line. Convert applies input options, opens the input, applies
 * output options, opens the output and runs. ConvertOnOwnEngine does the same on a fresh engine.
 */
#include "tests/support/engine_run.h"

#include "engine/input/input_file.h"
#include "engine/options/option_list.h"
#include "engine/output/output_file.h"
#include "tests/support/library_setup.h"

void EngineRunTest::SetUp() {
  EnsureLibrariesLoaded();
  e.Reinitialize();
  e.OnLog = [this](TCustomFFmpeg&, int, const std::string& text) { lines.push_back(text); };
}

bool EngineRunTest::Convert(const std::string& source, const std::string& inputOptions,
                            const std::string& target, const std::string& outputOptions) {
  ApplyOptionList(e, inputOptions, false);
  EXPECT_TRUE(OpenInputFile(e, source)) << e.LastError;
  ApplyOptionList(e, outputOptions, false);
  EXPECT_TRUE(OpenOutputFile(e, target)) << e.LastError;
  // The run happens on the caller's thread, so it is over when Start returns.
  e.Start(false);
  return !e.ExceptionRaised;
}

int EngineRunTest::Logged(const std::string& part) const {
  int n = 0;
  // A line counts once, however often part occurs in it.
  for (const std::string& l : lines) n += l.find(part) != std::string::npos;
  return n;
}

bool ConvertOnOwnEngine(const std::string& source, const std::string& target,
                        const std::string& outputOptions) {
  EnsureLibrariesLoaded();
  TCustomFFmpeg engine;
  if (!OpenInputFile(engine, source)) return false;
  ApplyOptionList(engine, outputOptions, false);
  if (!OpenOutputFile(engine, target)) return false;
  engine.Start(false);
  // Unlike Convert, this also requires Finished, so a run that stops without an exception but does
  // not finish counts as a failure.
  return engine.Finished && !engine.ExceptionRaised;
}
