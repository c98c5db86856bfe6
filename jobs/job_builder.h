// Adding a file to the queue: a test task in the converter component proves
// that the source opens and the output settings are accepted, then the job
// goes into a slot. The windows and the command line drive this with their
// own choices of the file and the settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter/ffmpeg_vcl.h"
#include "jobs/frame_server.h"
#include "jobs/job_log.h"
#include "jobs/job_records.h"
#include "jobs/job_slots.h"
#include "jobs/output_naming.h"
#include "profiles/option_settings.h"

inline constexpr std::string_view kOpenFailedLogPrefix = "***文件打开失败: ";
inline constexpr std::string_view kCannotConvertLogPrefix = "***Cannot convert: ";
inline constexpr std::string_view kAddedLogLine = "装入成功.";
inline constexpr std::string_view kFrameServerRegisteredMessage =
    "该文件类型注册成功！请重新加入该文件即可！";
inline constexpr std::string_view kUnrecognizedFileMessage = "无法识别的音频或视频文件！";
// Copying streams carries one stream of each kind; a source with more is
// refused rather than losing the rest without a word. The kind and the
// count follow.
inline constexpr std::string_view kCopyOneStreamPerKindMessage =
    "不重新编码时每类只能复制一条流，源文件的这类流有多条: ";

enum TAddOutcome : int {
  aoAdded,
  aoMissing,        // the source does not exist
  aoOpenFailed,     // AddInput refused the source
  aoOutputRefused,  // SetOutput refused the settings
  aoNoFreeSlot,     // every slot is taken
  aoBusy,           // the queue is converting; nothing is added meanwhile
};

struct TAddRequest {
  std::string OutputDir;  // without a trailing "/"
  TExistingOutputPolicy Policy = eoNewName;
  TAddMode Mode = amOneFile;
  // Names the output may not take besides the source (the queue's sources
  // and its other jobs' outputs): they get a new name whatever the policy.
  std::vector<std::string> Reserved{};
};

struct TAddResult {
  TAddOutcome Outcome = aoAdded;
  int Slot = -1;            // the slot that holds the job
  std::int64_t JobId = -1;  // the queue's id of the job (conversion_queue.h)
  int Task = -1;            // the test task's index
  std::string OutputPath;   // the job's output file
  // The component's reason (LastErrorMessage) of a refusal; for a missing
  // source the system's reason when it gave one (a loop of links).
  std::string Reason;
  // What the user is told of an open failure: the registration note for a
  // frame-server script, else kUnrecognizedFileMessage and the path.
  std::string UserMessage;
};

// Adds one file whose SourceFileName is set in `settings`: input options,
// test task, output name, output options, SetOutput, slot. Log lines go to
// `log`. A frame-server script that fails to open triggers a registration;
// the user is told to add it again only when the registration succeeded.
// Throws what the option values throw (a volume that is not a number).
TAddResult AddJob(TFFmpegVCL& vcl, const TOptionSettings& settings, const TAddRequest& request,
                  TJobSlots& slots, TJobLog& log, IFrameServerRegistration& frameServer);
