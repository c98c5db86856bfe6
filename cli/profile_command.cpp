#include "cli/profile_command.h"

#include <unistd.h>

#include <cstdio>

#include "cli/command_support.h"
#include "cli/profile_choices.h"
#include "cli/queue_run.h"
#include "cli/usage_text.h"
#include "jobs/job_builder.h"
#include "jobs/library_folder.h"
#include "jobs/task_rebuild.h"

namespace {

// A file of the command line and what became of it.
struct TFileRow {
  std::string Argument;
  int Slot = -1;  // -1: refused when added
  std::string Reason;
  TBoardRow Board;
};

std::string RefusalReason(const TAddResult& r, const std::string& source) {
  switch (r.Outcome) {
    case aoAdded: return {};
    case aoMissing: return "文件不存在: " + source;
    case aoOpenFailed: return r.UserMessage + " (" + r.Reason + ")";
    case aoOutputRefused: return std::string(kCannotConvertLogPrefix.substr(3)) + r.Reason;
    case aoNoFreeSlot: return "队列已满";
  }
  return {};
}

// Adds every file as a job; a refused file keeps its reason and no slot.
void AddFiles(std::vector<TFileRow>& files, const TOptionSettings& settings,
              const TAddRequest& request, TFFmpegVCL& vcl, TJobSlots& slots, TJobLog& log,
              IFrameServerRegistration& frameServer, const TStopSignal& stop) {
  for (TFileRow& file : files) {
    if (stop.Interrupted()) return;
    TOptionSettings s = settings;
    s.SourceFileName = AbsolutePath(file.Argument);
    try {
      const TAddResult r = AddJob(vcl, s, request, slots, log, frameServer);
      file.Slot = r.Slot;
      file.Reason = RefusalReason(r, s.SourceFileName);
    } catch (const std::exception& e) {  // an option value the records cannot take
      file.Reason = e.what();
    }
    if (!file.Reason.empty())
      std::fprintf(stderr, "错误 [%s]: %s\n", file.Argument.c_str(), file.Reason.c_str());
  }
}

// The board's rows in task order, and the file of each task.
std::vector<TBoardRow> BoardRows(const TRebuildResult& rebuilt, std::vector<TFileRow>& files,
                                 std::vector<int>& fileOfTask) {
  std::vector<TBoardRow> rows;
  if (!rebuilt.Ok) {
    std::fprintf(stderr, "错误: %s\n", rebuilt.Message.c_str());
    for (TFileRow& file : files)
      if (file.Slot >= 0 && file.Slot == rebuilt.FailedSlot) file.Reason = rebuilt.Message;
    return rows;
  }
  for (const TRebuiltTask& task : rebuilt.Tasks)
    for (std::size_t f = 0; f < files.size(); ++f) {
      if (files[f].Slot != task.Slot) continue;
      fileOfTask.push_back(int(f));
      TBoardRow row;
      row.Name = files[f].Argument;
      row.Output = task.OutputName;
      rows.push_back(row);
      // The task then fails at its start; this says why.
      if (!task.OutputOpened) files[f].Reason = task.OutputError;
    }
  return rows;
}

// The table and the exit status; files that never ran count as failed when
// they have a reason and as stopped otherwise.
int Report(std::vector<TFileRow>& files, const TQueueOutcome& outcome,
           const std::vector<int>& fileOfTask, bool rebuiltOk, bool interrupted) {
  for (std::size_t t = 0; t < outcome.Rows.size(); ++t) {
    TFileRow& file = files[fileOfTask[t]];
    file.Board = outcome.Rows[t];
    if (file.Reason.empty()) file.Reason = file.Board.Message;
  }
  std::vector<TResultRow> table;
  std::vector<std::pair<std::string, std::string>> failures;
  for (TFileRow& file : files) {
    if (file.Slot < 0 || !rebuiltOk) file.Board.State = file.Reason.empty() ? rsStopped : rsFailed;
    if (file.Board.State == rsWaiting || file.Board.State == rsRunning) file.Board.State = rsStopped;
    table.push_back(ResultRowOf(file.Board, file.Argument));
    if (file.Board.State == rsFailed) failures.emplace_back(file.Argument, file.Reason);
  }
  PrintReport(table, failures);
  return ExitStatusOf(table, interrupted);
}

}  // namespace

int RunProfileCommand(const TCliRequest& request, TStopSignal& stop) {
  std::vector<TFileRow> files;
  for (const std::string& argument : request.Files) files.push_back(TFileRow{argument, -1, {}, {}});
  const TAddMode mode = files.size() == 1 ? amOneFile : amSeveralFiles;
  if (request.Cut && mode != amOneFile) {
    std::fprintf(stderr, "quorvex-cli: --cut 只能用于一个文件\n\n%s", UsageText());
    return kExitUsage;
  }

  TJobLog log;
  TFFmpegVCL vcl;
  // While jobs are added the lines go to the log the rebuild reads; errors of
  // adding are reported with their file instead.
  vcl.OnLog = [&](int index, TLogLevel level, const std::string& msg) {
    log.AppendEvent(index, level, msg);
    if (request.LogLevel >= llInfo) PrintLogLine(request.LogLevel, level, msg);
  };
  if (!EnsureCodecLibraries(vcl, log)) {
    std::fprintf(stderr, "%s\n", vcl.LastErrorMessage.c_str());
    return kExitFailed;
  }

  const std::string outputDir = OutputFolder(request.OutputDir);
  TOptionSettings settings;
  settings.ProfileIndex = request.Profile;
  settings.SourceFileName = AbsolutePath(files[0].Argument);
  if (auto error = ApplyChoices(request, mode == amOneFile, outputDir, vcl, settings)) {
    std::fprintf(stderr, "提示: %s\n", error->Message.c_str());
    return kExitUsage;
  }
  std::string message;
  if (!MakeFolder(outputDir, message)) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return kExitFailed;
  }

  const TExistingOutputPolicy policy = request.Overwrite ? eoOverwrite : eoNewName;
  TJobSlots slots{};
  TNoFrameServer frameServer;
  AddFiles(files, settings, {outputDir, policy, mode}, vcl, slots, log, frameServer, stop);

  // The queue starts: its tasks are built again from the slots.
  TRebuildResult rebuilt;
  if (!stop.Interrupted()) rebuilt = RebuildTasks(vcl, slots, outputDir, policy, log, frameServer);
  std::vector<int> fileOfTask;
  std::vector<TBoardRow> rows = BoardRows(rebuilt, files, fileOfTask);

  vcl.SetLogLevel(request.LogLevel);
  vcl.SetProgressInterval(250);
  TProgressBoard board({stdout, stderr, isatty(fileno(stdout)) != 0, request.LogLevel});
  const TQueueOutcome outcome = RunQueue(vcl, board, std::move(rows), request.Jobs, stop);
  return Report(files, outcome, fileOfTask, rebuilt.Ok, outcome.Interrupted || stop.Interrupted());
}
