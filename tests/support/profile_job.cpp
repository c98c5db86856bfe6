/*
 * Drives the option dialog model and the job code the way the user interface does, then runs one
 * conversion and returns its output name. RunProfileJob shows the dialog for a profile and applies
 * the source-based preselection. It then overrides only the items the caller names, accepts, and
 * hands the settings to RunAcceptedJob. RunAcceptedJob adds one job, rebuilds the tasks, starts
 * task 0 and checks the outcome reported through the converter's callbacks. Failures are gtest
 * assertions, which return from the helper rather than throwing.
 */
#include "tests/support/profile_job.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "converter/ffmpeg_vcl.h"
#include "jobs/job_builder.h"
#include "jobs/source_duration.h"
#include "jobs/task_rebuild.h"
#include "profiles/option_dialog_model.h"

void RunProfileJob(int profile, const std::string& source, const std::string& out,
                   std::string_view audioEncoder, std::string_view videoEncoder, TOptionSettings& s,
                   std::string& output, std::vector<std::string>* lines,
                   std::string_view videoBitRate, std::string_view resolution) {
  // Only the last level of the path is created, so its parent folder must already exist.
  std::filesystem::create_directory(out);
  s.ProfileIndex = profile;
  s.SourceFileName = source;
  TOptionDialogModel dialog;
  ASSERT_TRUE(dialog.Show(out, s));
  // The source's shape picks the aspect item, as in the dialog.
  TFFmpegVCL reader;
  const std::optional<double> sourceAspect = ReadSourceDisplayAspect(reader, source);
  // The aspect is only checked to be readable; its value is not used further here.
  ASSERT_TRUE(sourceAspect);
  PreselectForSource(dialog, reader, source);
  // Named items are chosen after the preselection, so they replace what it picked.
  if (!videoEncoder.empty()) {
    ASSERT_TRUE(dialog.ChooseItem(olVideoEncoder, videoEncoder));
  }
  if (!audioEncoder.empty()) {
    ASSERT_TRUE(dialog.ChooseItem(olAudioEncoder, audioEncoder));
  }
  if (!videoBitRate.empty()) {
    ASSERT_TRUE(dialog.ChooseItem(olVideoBitRate, videoBitRate));
  }
  if (!resolution.empty()) {
    ASSERT_TRUE(dialog.ChooseItem(olResolution, resolution));
  }
  // Accept returns no value when it takes the settings; any returned value is a refusal and fails
  // the test.
  ASSERT_EQ(dialog.Accept(s), std::nullopt);
  RunAcceptedJob(s, out, output, lines);
}

void RunAcceptedJob(const TOptionSettings& s, const std::string& out, std::string& output,
                    std::vector<std::string>* lines) {
  TFFmpegVCL vcl;
  TJobLog log;
  TJobSlots slots{};
  TNoFrameServer frameServer;
  vcl.OnLog = [&](int index, TLogLevel level, const std::string& msg) {
    log.AppendEvent(index, level, msg);
  };
  bool finished = false;
  std::string failure;
  // Only task 0 is watched. finished is true only for a normal end without an exception, and msg
  // keeps the failure text.
  vcl.OnTerminate = [&](int index, bool done, bool exception, const std::string& msg) {
    if (index != 0) return;
    finished = done && !exception;
    failure = msg;
  };
  const TAddResult added =
      AddJob(vcl, s, TAddRequest{out, eoNewName, amOneFile}, slots, log, frameServer);
  ASSERT_EQ(added.Outcome, aoAdded) << added.Reason;
  const TRebuildResult rebuilt = RebuildTasks(vcl, slots, out, eoNewName, log, frameServer);
  ASSERT_TRUE(rebuilt.Ok) << rebuilt.Message;
  ASSERT_EQ(rebuilt.Tasks.size(), 1u);
  ASSERT_TRUE(rebuilt.Tasks[0].OutputOpened) << rebuilt.Tasks[0].OutputError;
  // finished is read right after this call, so the check below passes only if task 0's terminate
  // callback ran before StartConvert returned.
  vcl.StartConvert(0);
  // The log lines are copied before the assertion, so the caller gets them even when the job
  // failed.
  if (lines) *lines = log.Lines();
  ASSERT_TRUE(finished) << failure;
  output = rebuilt.Tasks[0].OutputName;
}

std::optional<TOptionSettings> PreselectedSettings(int profile, const std::string& source,
                                                   const std::string& outputDir) {
  TOptionSettings s;
  s.ProfileIndex = profile;
  s.SourceFileName = source;
  TOptionDialogModel dialog;
  // Unlike RunProfileJob, this applies no source-based preselection and chooses no items; it keeps
  // what Show and Accept leave in s.
  if (!dialog.Show(outputDir, s) || dialog.Accept(s) != std::nullopt) return std::nullopt;
  return s;
}
