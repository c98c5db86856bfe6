/*
 * Turns the Used job slots into the converter component's tasks when the queue starts. It makes
 * the output folder, clears the old tasks and, with temporary files, sweeps stale temporaries.
 * Each Used slot's source is then added, and its output gets a name that avoids queued sources,
 * caller-reserved names and outputs named earlier in the pass. Frame-server scripts whose log
 * shows the failed-script duration are registered and added again. Suitable outputs are opened
 * under a locked temporary name from safe_output.
 */
#include "jobs/task_rebuild.h"

#include <filesystem>
#include <system_error>

#include "common/paths.h"
#include "jobs/safe_output.h"

namespace {

bool MakeOutputFolder(const std::string& folder, std::string& message) {
  const std::error_code ec = MakeFolder(folder);
  if (!ec) return true;
  message = "Cannot create the output folder " + folder + ": " + ec.message();
  return false;
}

std::vector<std::string> QueuedSources(const TJobSlots& slots) {
  std::vector<std::string> sources;
  for (const TJobSlot& job : slots)
    if (job.SlotState == ssUsed) sources.push_back(job.InputOptions.FileName);
  return sources;
}

// A link, even one that leads nowhere, is a file of that name.
bool Exists(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow links, and with an error code an unreadable path counts as
  // missing instead of throwing.
  return std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::path(path), ec));
}

}  // namespace

TRebuildResult RebuildTasks(TFFmpegVCL& vcl, const TJobSlots& slots, const std::string& outputDir,
                            TExistingOutputPolicy policy, TJobLog& log,
                            IFrameServerRegistration& frameServer, bool throughTemporaryFiles,
                            const std::vector<std::string>& reservedNames) {
  TRebuildResult result;
  if (!MakeOutputFolder(outputDir, result.Message)) {
    result.Ok = false;
    return result;
  }
  // Cleared before any add, so the tasks added below are the only ones and Tasks lines up with
  // their indices.
  vcl.ClearTasks();
  // Temporaries of runs that were killed; those of live runs stay.
  if (throughTemporaryFiles) RemoveStaleTemporaries(outputDir);
  // Queued sources come first, so no output overwrites an input of this queue.
  std::vector<std::string> reserved = QueuedSources(slots);
  reserved.insert(reserved.end(), reservedNames.begin(), reservedNames.end());
  for (int slot = 0; slot < kJobSlotCount; ++slot) {
    const TJobSlot& job = slots[slot];
    if (job.SlotState != ssUsed) continue;
    // Cleared per slot, so the duration check reads only this source's opening.
    log.Clear();
    int task = vcl.AddInput(job.InputOptions.FileName, &job.InputOptions);
    if (IsFrameServerScript(job.InputOptions.FileName)) {
      for (int attempt = 0; task >= 0 && attempt < kScriptReopenAttempts; ++attempt) {
        // After kScriptReopenAttempts re-adds, the last task is kept whatever its log shows.
        if (log.Empty() || log.DescribedDuration() != kFailedScriptDuration) break;
        frameServer.Register();  // its outcome does not hold up the start
        vcl.RemoveTask(task);
        log.Clear();
        task = vcl.AddInput(job.InputOptions.FileName, &job.InputOptions);
      }
    }
    if (task < 0) {
      // A failed AddInput leaves no task behind: the next slot's task takes
      // the next index.
      result.Unopened.push_back(TUnopenedSource{slot, vcl.LastErrorMessage});
      continue;
    }
    TRebuiltTask rebuilt;
    rebuilt.Slot = slot;
    rebuilt.OutputName =
        RebuildQueueOutputName(outputDir, job.OutputOptions.FileName, policy, reserved);
    // Reserved at once, so no later slot takes this name.
    reserved.push_back(rebuilt.OutputName);
    // Checked before a temporary file is made beside the target.
    rebuilt.TargetExisted = Exists(rebuilt.OutputName);
    rebuilt.WrittenName =
        throughTemporaryFiles &&
                WritesThroughTemporaryFile(rebuilt.OutputName, job.OutputOptions.FileFormat)
            ? TemporaryOutputName(rebuilt.OutputName)
            : rebuilt.OutputName;
    rebuilt.OutputOpened = vcl.SetOutput(task, rebuilt.WrittenName, &job.OutputOptions);
    // A refused output still gets its entry, keeping Tasks aligned with the task indices.
    if (!rebuilt.OutputOpened) rebuilt.OutputError = vcl.LastErrorMessage;
    result.Tasks.push_back(std::move(rebuilt));
  }
  return result;
}
