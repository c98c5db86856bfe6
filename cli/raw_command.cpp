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
#include "profiles/option_mapping.h"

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
void KeepOutput(TBoardRow& row, const std::string& written, const std::string& target, bool replace,
                bool holdsFrames) {
  row.Output.clear();
  if (written == target) {
    const std::string local = LocalOutputName(target);
    row.Output = local.empty() ? target : local;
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
    kept = KeepPartialOutput(written, target, holdsFrames);
  } else {
    DiscardOutput(written);
  }
  row.Output = kept.Path;
}

// The muxer an "f" line of the output's options forces; empty: none.
std::string ForcedFormat(const std::string& optionListText) {
  std::string format;
  for (const auto& [name, value] : OptionLines(optionListText))
    if (name == "f") format = value;
  return format;
}

// The folder of a local path, "." for a bare name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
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
  TJobLog log;
  TFFmpegVCL vcl;
  vcl.OnLog = [&](int, TLogLevel level, const std::string& msg) {
    if (request.LogLevel >= llInfo) PrintLogLine(request.LogLevel, level, msg);
  };
  if (!EnsureCodecLibraries(vcl, log)) return Fail(vcl.LastErrorMessage);
  // Every local name the libraries accept ("file:" ones too) is looked at
  // as the file it names; a link there is a file of that name.
  const std::string outputPath = LocalOutputName(request.Output);
  for (const TRawInput& input : request.Inputs) {
    const std::string inputPath = LocalOutputName(input.FileName);
    if (SameFile(inputPath.empty() ? input.FileName : inputPath,
                 outputPath.empty() ? request.Output : outputPath))
      return Fail("输出文件不能是输入文件: " + request.Output, kExitUsage);
  }
  std::error_code ec;
  const bool existed =
      !outputPath.empty() && std::filesystem::exists(std::filesystem::symlink_status(
                                 std::filesystem::path(outputPath), ec));
  if (!request.Overwrite && existed)
    return Fail("输出文件已存在: " + request.Output + " (用 --overwrite 覆盖)");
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
      if (!OpenFurtherInput(vcl, task, request.Inputs[i], message))
        failed = request.Inputs[i].FileName;
  }
  if (stop.Interrupted()) return Fail(kStoppedWhileOpening, 128 + stop.Signal());
  if (!failed.empty())
    return Fail(message.starts_with(failed + ": ") ? message : failed + ": " + message);

  TOutputOptions out;
  out.FileName = request.Output;
  out.ExtOptions = TakeDisableFlags(request.OutputOptions, out);
  // Given last, the flag wins over a map the options name.
  if (request.StripTags) out.ExtOptions += "\n" + std::string(kStripTagsLine);
  out.Join = request.Join;
  // Written beside the target and moved there only when finished. What
  // killed runs left in that folder goes first.
  const bool throughTemporary =
      WritesThroughTemporaryFile(request.Output, ForcedFormat(out.ExtOptions));
  if (throughTemporary) RemoveStaleTemporaries(FolderOf(outputPath));
  const std::string written =
      throughTemporary ? TemporaryOutputName(request.Output) : request.Output;
  if (!vcl.SetOutput(task, written, &out)) {
    if (throughTemporary) DiscardOutput(written);
    return Fail("Cannot convert: " + WithTargetName(vcl.LastErrorMessage, written, request.Output));
  }

  std::string name;
  for (const TRawInput& input : request.Inputs)
    name += (name.empty() ? "" : " + ") + input.FileName;
  vcl.SetLogLevel(request.LogLevel);
  vcl.SetProgressInterval(250);
  TProgressBoard board({stdout, stderr, isatty(STDOUT_FILENO) != 0, request.LogLevel});
  TBoardRow row;
  row.Name = name;
  row.Output = request.Output;
  const TQueueOutcome outcome = RunQueue(vcl, board, {row}, 1, stop);

  TBoardRow ended = outcome.Rows.at(0);
  ended.Message = WithTargetName(ended.Message, written, request.Output);
  KeepOutput(ended, written, request.Output, existed && request.Overwrite,
             !outcome.WrittenPackets.empty() && outcome.WrittenPackets[0] > 0);
  const std::vector<TResultRow> table{ResultRowOf(ended, name)};
  std::vector<std::pair<std::string, std::string>> failures;
  if (ended.State == rsFailed) failures.emplace_back(name, ended.Message);
  PrintReport(table, failures);
  PrintIncompleteNote(table, request.AcceptIncomplete);
  return ExitStatusOf(table, outcome.Signal, request.AcceptIncomplete);
}
