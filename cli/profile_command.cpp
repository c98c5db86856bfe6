#include "cli/profile_command.h"

#include <unistd.h>

#include <cstdio>

#include "cli/command_support.h"
#include "cli/profile_choices.h"
#include "cli/queue_run.h"
#include "cli/usage_text.h"
#include "common/paths.h"
#include "jobs/conversion_queue.h"
#include "profiles/option_mapping.h"

namespace {

// A file of the command line and what became of it.
struct TFileRow {
  std::string Argument;
  TJobId Job = kNoJob;  // kNoJob: refused when added
  std::string Reason;
  TBoardRow Board;
};

std::string RefusalReason(const TAddResult& r, const std::string& source) {
  switch (r.Outcome) {
    case aoAdded:
      return {};
    case aoMissing:
      return r.Reason.empty() ? "文件不存在: " + source : source + ": " + r.Reason;
    case aoOpenFailed:
      return r.UserMessage + " (" + r.Reason + ")";
    case aoOutputRefused:
      return std::string(kCannotConvertLogPrefix.substr(3)) + r.Reason;
    case aoNoFreeSlot:
      return "队列已满";
    case aoBusy:
      return "正在转换";
  }
  return {};
}

// A library's line while a file is added (its probe) belongs to that file:
// in a list of files, an error line without a name could be any of them.
void PrintAddingLogLine(TLogLevel shownUpTo, TLogLevel level, const std::string& adding,
                        const std::string& message) {
  if (level > shownUpTo || message.empty()) return;
  if (level <= llError && !adding.empty())
    std::fprintf(stderr, "错误 [%s]: %s\n", adding.c_str(), message.c_str());
  else
    PrintLogLine(shownUpTo, level, message);
}

// Adds every file as a job; a refused file keeps its reason and no job.
// adding names the file being added while it is.
void AddFiles(std::vector<TFileRow>& files, const TOptionSettings& settings,
              const TAddRequest& request, TConversionQueue& queue, const TStopSignal& stop,
              std::string& adding) {
  for (TFileRow& file : files) {
    if (stop.Interrupted()) break;
    adding = file.Argument;
    TOptionSettings s = settings;
    s.SourceFileName = AbsolutePath(file.Argument);
    try {
      const TAddResult r = queue.Add(s, request);
      file.Job = r.JobId;
      file.Reason = RefusalReason(r, s.SourceFileName);
    } catch (const std::exception& e) {  // an option value the records cannot take
      file.Reason = e.what();
    }
    if (!file.Reason.empty())
      std::fprintf(stderr, "错误 [%s]: %s\n", file.Argument.c_str(), file.Reason.c_str());
  }
  adding.clear();
}

// The board's rows in queue order.
std::vector<TBoardRow> BoardRows(const TConversionQueue& queue,
                                 const std::vector<TFileRow>& files) {
  std::vector<TBoardRow> rows;
  for (const TQueueRow& row : queue.Rows())
    for (const TFileRow& file : files)
      if (file.Job == row.Id) {
        TBoardRow board;
        board.Name = file.Argument;
        rows.push_back(board);
      }
  return rows;
}

// The table and the exit status; files that never ran count as failed when
// they have a reason and as stopped otherwise.
int Report(std::vector<TFileRow>& files, const TConversionQueue& queue,
           const TQueueOutcome& outcome, const TStartResult& started, int stopSignal,
           bool acceptIncomplete) {
  if (!started.Ok) std::fprintf(stderr, "错误: %s\n", started.Message.c_str());
  for (TFileRow& file : files) {
    const int row = file.Job == kNoJob ? -1 : queue.RowOf(file.Job);
    if (row >= 0 && row < int(outcome.Rows.size())) {
      file.Board = outcome.Rows[row];
      if (file.Reason.empty()) file.Reason = file.Board.Message;
    }
    if (!started.Ok && file.Job != kNoJob && file.Job == started.FailedJob)
      file.Reason = started.Message;
  }
  std::vector<TResultRow> table;
  std::vector<std::pair<std::string, std::string>> failures;
  for (TFileRow& file : files) {
    if (file.Job == kNoJob || !started.Ok)
      file.Board.State = file.Reason.empty() ? rsStopped : rsFailed;
    if (file.Board.State == rsReady || file.Board.State == rsConverting ||
        file.Board.State == rsPaused)
      file.Board.State = rsStopped;
    table.push_back(ResultRowOf(file.Board, file.Argument));
    if (file.Board.State == rsFailed) failures.emplace_back(file.Argument, file.Reason);
  }
  PrintReport(table, failures);
  PrintIncompleteNote(table, acceptIncomplete);
  return ExitStatusOf(table, stopSignal, acceptIncomplete);
}

}  // namespace

int RunProfileCommand(const TCliRequest& request, TStopSignal& stop) {
  std::vector<TFileRow> files;
  for (const std::string& argument : request.Files)
    files.push_back(TFileRow{argument, kNoJob, {}, {}});
  const TAddMode mode = files.size() == 1 ? amOneFile : amSeveralFiles;
  if (request.Cut && mode != amOneFile) {
    std::fprintf(stderr, "quorvex-cli: --cut 只能用于一个文件\n\n%s", UsageText());
    return kExitUsage;
  }

  // The window's queue holds 101 rows; the command line converts its files
  // in queues of that size, one after another.
  TConversionQueue queue;
  // While jobs are added, errors of adding are reported with their file.
  queue.OnJobLog = [&](TJobId, TLogLevel level, const std::string& msg) {
    if (request.LogLevel >= llInfo) PrintLogLine(request.LogLevel, level, msg);
  };
  if (!queue.LoadLibraries()) {
    std::fprintf(stderr, "%s\n", queue.Component().LastErrorMessage.c_str());
    return kExitFailed;
  }

  const std::string outputDir = OutputFolder(request.OutputDir);
  TOptionSettings settings;
  settings.ProfileIndex = request.Profile;
  settings.SourceFileName = AbsolutePath(files[0].Argument);
  if (auto error =
          ApplyChoices(request, mode == amOneFile, outputDir, queue.Component(), settings)) {
    std::fprintf(stderr, "提示: %s\n", error->Message.c_str());
    return kExitUsage;
  }
  ApplyStripTags(request.StripTags, settings);
  if (const std::error_code ec = MakeFolder(outputDir)) {
    std::fprintf(stderr, "无法创建输出目录 %s: %s\n", outputDir.c_str(), ec.message().c_str());
    return kExitFailed;
  }

  const TExistingOutputPolicy policy = request.Overwrite ? eoOverwrite : eoNewName;
  TStartOptions start;
  start.OutputDir = outputDir;
  start.Policy = policy;
  start.ThreadCount = request.Jobs;
  start.LogLevel = request.LogLevel;
  start.ProgressIntervalMs = 250;

  // No output takes the name of any file of the command line, nor of an
  // output an earlier round wrote.
  std::vector<std::string> reserved;
  for (const TFileRow& file : files) reserved.push_back(AbsolutePath(file.Argument));
  int status = kExitOk;
  for (std::size_t first = 0; first < files.size() && !stop.Interrupted();) {
    // As many files as the queue takes; the rest wait for the next round.
    std::vector<TFileRow> batch;
    for (; first < files.size() && int(batch.size()) < kJobSlotCount; ++first)
      batch.push_back(files[first]);
    std::string adding;
    queue.OnJobLog = [&](TJobId, TLogLevel level, const std::string& msg) {
      if (request.LogLevel >= llInfo) PrintAddingLogLine(request.LogLevel, level, adding, msg);
    };
    AddFiles(batch, settings, {outputDir, policy, mode, reserved}, queue, stop, adding);
    start.Reserved = reserved;
    queue.OnJobLog = nullptr;
    TProgressBoard board({stdout, stderr, isatty(STDOUT_FILENO) != 0, request.LogLevel});
    TStartResult started;
    TQueueOutcome outcome;
    if (queue.RowCount() > 0)
      outcome = RunJobs(queue, start, board, BoardRows(queue, batch), stop, started);
    for (const TBoardRow& row : outcome.Rows)
      if (!row.Output.empty()) reserved.push_back(row.Output);
    const int batchStatus =
        Report(batch, queue, outcome, started, stop.Signal(), request.AcceptIncomplete);
    if (status == kExitOk || batchStatus > kExitFailed) status = batchStatus;
    queue.Clear();
  }
  return stop.Interrupted() ? 128 + stop.Signal() : status;
}
