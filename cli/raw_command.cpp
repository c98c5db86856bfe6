#include "cli/raw_command.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "cli/command_support.h"
#include "cli/queue_run.h"
#include "cli/raw_option_check.h"
#include "engine/input/input_file.h"
#include "engine/options/option_list.h"
#include "engine/options/value_conversion.h"
#include "common/paths.h"
#include "jobs/library_folder.h"
#include "jobs/safe_output.h"

namespace {

int Fail(const std::string& message, int status = kExitFailed) {
  std::fprintf(stderr, "错误: %s\n", message.c_str());
  return status;
}

// The inputs after the first join the first one's task through the engine:
// the component adds one input per task.
bool OpenFurtherInput(TFFmpegVCL& vcl, int task, const TRawInput& input, std::string& message) {
  TFFmpeg& engine = vcl.Tasks.Get(task);
  try {
    ApplyOptionList(engine, input.Options, false);
    if (OpenInputFile(engine, input.FileName)) return true;
    message = engine.LastError;
  } catch (const std::exception& e) {
    message = e.what();
  }
  return false;
}

// The output's "an", "vn" and "sn" lines become the record's typed fields:
// the component sets those fields after the option text, so a line alone
// would be undone.
struct TDisableFlag {
  std::string_view Name;
  bool TOutputOptions::*Field;
};
constexpr TDisableFlag kDisableFlags[] = {{"an", &TOutputOptions::DisableAudio},
                                          {"vn", &TOutputOptions::DisableVideo},
                                          {"sn", &TOutputOptions::DisableSubtitle}};

std::string TakeDisableFlags(const std::string& text, TOutputOptions& out) {
  std::string rest;
  for (const auto& [name, value] : OptionLines(text)) {
    bool taken = false;
    for (const TDisableFlag& flag : kDisableFlags)
      if (flag.Name == name) {
        out.*flag.Field = StrToFlag(value);
        taken = true;
      }
    if (!taken) rest += name + (value.empty() ? "" : "=" + value) + "\n";
  }
  return rest;
}

// The written file becomes the output as the row's end allows: a finished
// conversion replaces a file that was there only with --overwrite; a
// stopped one keeps its partial output under a free name; a failed one
// leaves nothing.
void KeepOutput(TBoardRow& row, const std::string& written, const std::string& target,
                bool replace) {
  row.Output.clear();
  if (written == target) {
    row.Output = target;
    return;
  }
  TKeptOutput kept;
  if (row.State == rsFinished) {
    kept = KeepFinishedOutput(written, target, replace);
    if (!kept.Ok) {
      row.State = rsFailed;
      row.Message = target + ": " + kept.Reason;
    }
  } else if (row.State == rsStopped) {
    kept = KeepPartialOutput(written, target);
  } else {
    DiscardOutput(written);
  }
  row.Output = kept.Path;
}

constexpr const char* kStoppedWhileOpening = "打开输入文件时已停止, 没有写出文件";

// Opening a source can wait on a pipe or a network peer that never sends;
// while it does, a stop signal reaches the opening through the component,
// as it reaches a running task. A plain read of a pipe does not look at the
// stop, so an opening that still waits a second later ends the program:
// nothing has been written yet.
class TStopWhileOpening {
 public:
  TStopWhileOpening(TStopSignal& stop, TFFmpegVCL& vcl)
      : stop_(stop), watcher_([this, &vcl] {
          while (!done_)
            if (stop_.Wait(-1)) {
              vcl.StopConvert();
              stop_.Wait(1000);  // woken when the opening ends, or by a second signal
              if (done_) return;
              std::fprintf(stderr, "错误: %s\n", kStoppedWhileOpening);
              _exit(128 + stop_.Signal());
            }
        }) {}
  ~TStopWhileOpening() {
    done_ = true;
    stop_.Wake();
    watcher_.join();
  }
  TStopWhileOpening(const TStopWhileOpening&) = delete;
  TStopWhileOpening& operator=(const TStopWhileOpening&) = delete;

 private:
  TStopSignal& stop_;
  std::atomic<bool> done_{false};
  std::thread watcher_;
};

}  // namespace

int RunRawCommand(const TCliRequest& request, TStopSignal& stop) {
  for (const TRawInput& input : request.Inputs)
    if (SameFile(input.FileName, request.Output))
      return Fail("输出文件不能是输入文件: " + request.Output, kExitUsage);
  std::error_code ec;
  const bool existed = std::filesystem::exists(std::filesystem::path(request.Output), ec);
  if (!request.Overwrite && existed)
    return Fail("输出文件已存在: " + request.Output + " (用 --overwrite 覆盖)");

  TJobLog log;
  TFFmpegVCL vcl;
  vcl.OnLog = [&](int, TLogLevel level, const std::string& msg) {
    if (request.LogLevel >= llInfo) PrintLogLine(request.LogLevel, level, msg);
  };
  if (!EnsureCodecLibraries(vcl, log)) return Fail(vcl.LastErrorMessage);
  // Refused before anything opens: the engine would pass over them.
  std::vector<std::string> texts{request.OutputOptions};
  for (const TRawInput& input : request.Inputs) texts.push_back(input.Options);
  for (const std::string& text : texts)
    if (auto refusal = CheckRawOptions(text)) return Fail(*refusal, kExitUsage);

  TInputOptions in;
  in.FileName = request.Inputs[0].FileName;
  in.ExtOptions = request.Inputs[0].Options;
  int task = -1;
  std::string message;
  std::string failed;
  {
    TStopWhileOpening watch(stop, vcl);
    task = vcl.AddInput(in.FileName, &in);
    if (task < 0) {
      failed = in.FileName;
      message = vcl.LastErrorMessage;
    }
    for (std::size_t i = 1; task >= 0 && failed.empty() && i < request.Inputs.size(); ++i)
      if (!OpenFurtherInput(vcl, task, request.Inputs[i], message)) failed = request.Inputs[i].FileName;
  }
  if (stop.Interrupted()) return Fail(kStoppedWhileOpening, 128 + stop.Signal());
  if (!failed.empty())
    return Fail(message.starts_with(failed + ": ") ? message : failed + ": " + message);

  TOutputOptions out;
  out.FileName = request.Output;
  out.ExtOptions = TakeDisableFlags(request.OutputOptions, out);
  out.Join = request.Join;
  // Written beside the target and moved there only when finished.
  const std::string written = WritesThroughTemporaryFile(request.Output)
                                  ? TemporaryOutputName(request.Output)
                                  : request.Output;
  if (!vcl.SetOutput(task, written, &out))
    return Fail("Cannot convert: " + WithTargetName(vcl.LastErrorMessage, written, request.Output));

  std::string name;
  for (const TRawInput& input : request.Inputs) name += (name.empty() ? "" : " + ") + input.FileName;
  vcl.SetLogLevel(request.LogLevel);
  vcl.SetProgressInterval(250);
  TProgressBoard board({stdout, stderr, isatty(STDOUT_FILENO) != 0, request.LogLevel});
  TBoardRow row;
  row.Name = name;
  row.Output = request.Output;
  const TQueueOutcome outcome = RunQueue(vcl, board, {row}, 1, stop);

  TBoardRow ended = outcome.Rows.at(0);
  ended.Message = WithTargetName(ended.Message, written, request.Output);
  KeepOutput(ended, written, request.Output, existed && request.Overwrite);
  const std::vector<TResultRow> table{ResultRowOf(ended, name)};
  std::vector<std::pair<std::string, std::string>> failures;
  if (ended.State == rsFailed) failures.emplace_back(name, ended.Message);
  PrintReport(table, failures);
  return ExitStatusOf(table, outcome.Signal);
}
