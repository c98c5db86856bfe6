#include "jobs/task_rebuild.h"

#include <filesystem>
#include <system_error>

namespace {

bool MakeFolder(const std::string& folder, std::string& message) {
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::path(folder);
  if (std::filesystem::is_directory(path, ec)) return true;
  std::filesystem::create_directories(path, ec);
  if (ec || !std::filesystem::is_directory(path, ec)) {
    message = "Cannot create the output folder " + folder + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

TRebuildResult RebuildTasks(TFFmpegVCL& vcl, const TJobSlots& slots, const std::string& outputDir,
                            TExistingOutputPolicy policy, TJobLog& log,
                            IFrameServerRegistration& frameServer) {
  TRebuildResult result;
  if (!MakeFolder(outputDir, result.Message)) {
    result.Ok = false;
    return result;
  }
  vcl.ClearTasks();
  for (int slot = 0; slot < kJobSlotCount; ++slot) {
    const TJobSlot& job = slots[slot];
    if (job.SlotState != ssUsed) continue;
    const auto fail = [&] {
      result.Ok = false;
      result.FailedSlot = slot;
      result.Message = vcl.LastErrorMessage;
      return result;
    };
    log.Clear();
    int task = vcl.AddInput(job.InputOptions.FileName, &job.InputOptions);
    if (task < 0) return fail();
    if (IsFrameServerScript(job.InputOptions.FileName)) {
      for (int attempt = 0; attempt < kScriptReopenAttempts; ++attempt) {
        if (log.Empty() || log.DescribedDuration() != kFailedScriptDuration) break;
        frameServer.Register();  // its outcome does not hold up the start
        vcl.RemoveTask(task);
        log.Clear();
        task = vcl.AddInput(job.InputOptions.FileName, &job.InputOptions);
        if (task < 0) return fail();
      }
    }
    TRebuiltTask rebuilt;
    rebuilt.Slot = slot;
    rebuilt.OutputName =
        RebuildOutputName(outputDir, job.OutputOptions.FileName, policy, job.InputOptions.FileName);
    rebuilt.OutputOpened = vcl.SetOutput(task, rebuilt.OutputName, &job.OutputOptions);
    if (!rebuilt.OutputOpened) rebuilt.OutputError = vcl.LastErrorMessage;
    result.Tasks.push_back(std::move(rebuilt));
  }
  return result;
}
