// Runs the tasks of a converter component with the progress board until
// the run ends or Ctrl-C stops it, and turns the outcome into the final
// table and the exit status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/display_format.h"
#include "cli/progress_board.h"
#include "cli/stop_signal.h"
#include "converter/ffmpeg_vcl.h"
#include "jobs/conversion_queue.h"

// Exit statuses of the command line.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;  // Ctrl-C; any stop signal n gives 128 + n

struct TQueueOutcome {
  std::vector<TBoardRow> Rows;  // by task index
  bool Interrupted = false;
  int Signal = 0;  // the stop signal that came, 0 none
  // RunQueue: packets each task's first output received (0: at most a
  // header), by task index.
  std::vector<std::int64_t> WrittenPackets{};
};

// Installs the component's OnLog, OnProgress and OnTerminate (removed again
// before returning), starts the tasks `concurrency` at a time and waits for
// the end of the run; Ctrl-C calls StopConvert from this thread, so every
// started output is closed properly. rows: one per task, in task order.
// A Ctrl-C that came before the run starts nothing.
TQueueOutcome RunQueue(TFFmpegVCL& vcl, TProgressBoard& board, std::vector<TBoardRow> rows,
                       int concurrency, TStopSignal& stop);

// Starts the conversion queue with `options` and shows its jobs on the
// board until the run ends; a stop signal calls Stop from this thread, so
// every started output is closed properly. rows: one per queue row, in row
// order. A stop signal that came before the run starts nothing; a start the
// queue refuses is returned in `started` (rows then end as they were).
TQueueOutcome RunJobs(TConversionQueue& queue, const TStartOptions& options, TProgressBoard& board,
                      std::vector<TBoardRow> rows, TStopSignal& stop, TStartResult& started);

// A row's table line: its output and the size on disk, when the file exists.
TResultRow ResultRowOf(const TBoardRow& row, const std::string& file);
// 128 + the signal after a stop signal (130 Ctrl-C, 143 SIGTERM, 129
// SIGHUP); else kExitFailed when any row did not finish, or finished from
// an incomplete source without acceptIncomplete; else kExitOk.
int ExitStatusOf(const std::vector<TResultRow>& rows, int stopSignal,
                 bool acceptIncomplete = false);
// The hint after the table when a row finished from an incomplete source
// and that was not accepted.
void PrintIncompleteNote(const std::vector<TResultRow>& rows, bool acceptIncomplete);
