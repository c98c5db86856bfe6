#include "cli/raw_command.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cli/command_support.h"
#include "cli/queue_run.h"
#include "engine/input/input_file.h"
#include "engine/options/option_list.h"
#include "jobs/library_folder.h"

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

}  // namespace

int RunRawCommand(const TCliRequest& request, TStopSignal& stop) {
  for (const TRawInput& input : request.Inputs)
    if (SameFile(input.FileName, request.Output))
      return Fail("输出文件不能是输入文件: " + request.Output, kExitUsage);
  std::error_code ec;
  if (!request.Overwrite && std::filesystem::exists(std::filesystem::path(request.Output), ec))
    return Fail("输出文件已存在: " + request.Output + " (用 --overwrite 覆盖)");

  TJobLog log;
  TFFmpegVCL vcl;
  vcl.OnLog = [&](int, TLogLevel level, const std::string& msg) {
    if (request.LogLevel >= llInfo) PrintLogLine(request.LogLevel, level, msg);
  };
  if (!EnsureCodecLibraries(vcl, log)) return Fail(vcl.LastErrorMessage);

  TInputOptions in;
  in.FileName = request.Inputs[0].FileName;
  in.ExtOptions = request.Inputs[0].Options;
  const int task = vcl.AddInput(in.FileName, &in);
  if (task < 0) return Fail(in.FileName + ": " + vcl.LastErrorMessage);
  std::string message;
  for (std::size_t i = 1; i < request.Inputs.size(); ++i)
    if (!OpenFurtherInput(vcl, task, request.Inputs[i], message))
      return Fail(request.Inputs[i].FileName + ": " + message);

  TOutputOptions out;
  out.FileName = request.Output;
  out.ExtOptions = request.OutputOptions;
  out.Join = request.Join;
  if (!vcl.SetOutput(task, request.Output, &out))
    return Fail("Cannot convert: " + vcl.LastErrorMessage);

  std::string name;
  for (const TRawInput& input : request.Inputs) name += (name.empty() ? "" : " + ") + input.FileName;
  vcl.SetLogLevel(request.LogLevel);
  vcl.SetProgressInterval(250);
  TProgressBoard board({stdout, stderr, isatty(fileno(stdout)) != 0, request.LogLevel});
  TBoardRow row;
  row.Name = name;
  row.Output = request.Output;
  const TQueueOutcome outcome = RunQueue(vcl, board, {row}, 1, stop);

  const TBoardRow& ended = outcome.Rows.at(0);
  const std::vector<TResultRow> table{ResultRowOf(ended, name)};
  std::vector<std::pair<std::string, std::string>> failures;
  if (ended.State == rsFailed) failures.emplace_back(name, ended.Message);
  PrintReport(table, failures);
  return ExitStatusOf(table, outcome.Interrupted);
}
