// Rebuilding the converter component's tasks from the job slots when the
// queue starts: one task per Used slot, in slot order, so that a task's
// index is its row.
#pragma once

#include <string>
#include <vector>

#include "converter/ffmpeg_vcl.h"
#include "jobs/frame_server.h"
#include "jobs/job_log.h"
#include "jobs/job_slots.h"
#include "jobs/output_naming.h"

// The described duration of a frame-server script whose opening failed.
inline constexpr std::string_view kFailedScriptDuration = "00:00:10.00";
// Re-adds of such a script before its task is kept.
inline constexpr int kScriptReopenAttempts = 5;

struct TRebuiltTask {
  int Slot = -1;
  std::string OutputName;  // the output's name (its target)
  // The file the task writes: a temporary file beside the target, or the
  // target itself.
  std::string WrittenName;
  bool TargetExisted = false;  // a file had the target's name at the rebuild
  bool OutputOpened = false;
  std::string OutputError;  // SetOutput's reason when it refused
};

// A queued source that no longer opens (moved, deleted, unreadable): its
// slot gets no task.
struct TUnopenedSource {
  int Slot = -1;
  std::string Message;  // the component's reason
};

struct TRebuildResult {
  bool Ok = true;                         // false: the output folder could not be made
  std::string Message;                    // when not Ok: why
  std::vector<TRebuiltTask> Tasks;        // by task index, in slot order
  std::vector<TUnopenedSource> Unopened;  // in slot order
};

// Makes outputDir (with its parents) when missing, clears the component's
// tasks and adds each Used slot's input and output. A source that no longer
// opens is recorded in Unopened and left out, so that one file that went
// missing does not hold up the others. A refused output is recorded and otherwise
// ignored: that task then ends at once with the engine's message when it is
// started. No output takes the name of a queued source, of an output named
// before it in this rebuild or of a `reserved` name. With
// throughTemporaryFiles the temporaries killed runs left in outputDir are
// removed first, and every output that can be is opened under a temporary
// name (safe_output.h). A ".avs" source whose description shows
// the failed-script duration is registered with the frame server and added
// again, up to five times; a failed registration does not end the start.
TRebuildResult RebuildTasks(TFFmpegVCL& vcl, const TJobSlots& slots, const std::string& outputDir,
                            TExistingOutputPolicy policy, TJobLog& log,
                            IFrameServerRegistration& frameServer,
                            bool throughTemporaryFiles = false,
                            const std::vector<std::string>& reserved = {});
