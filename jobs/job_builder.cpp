#include "jobs/job_builder.h"

#include <filesystem>
#include <system_error>

#include "profiles/profile_catalogue.h"

namespace {

// Whether the source is there; when it is not, why (a missing file, a loop
// of links, a folder that may not be searched).
bool IsFile(const std::string& path, std::string& reason) {
  std::error_code ec;
  const bool exists = std::filesystem::exists(std::filesystem::path(path), ec);
  if (ec) reason = ec.message();
  return exists;
}

std::string OpenFailureMessage(const std::string& source, IFrameServerRegistration& frameServer) {
  if (IsFrameServerScript(source) && frameServer.Register())
    return std::string(kFrameServerRegisteredMessage);
  return std::string(kUnrecognizedFileMessage) + source;
}

}  // namespace

TAddResult AddJob(TFFmpegVCL& vcl, const TOptionSettings& settings, const TAddRequest& request,
                  TJobSlots& slots, TJobLog& log, IFrameServerRegistration& frameServer) {
  TAddResult result;
  const std::string& source = settings.SourceFileName;
  if (!IsFile(source, result.Reason)) {
    result.Outcome = aoMissing;
    return result;
  }
  // Refused before the test task, so that a full queue leaves no task behind.
  if (!HasFreeSlot(slots)) {
    result.Outcome = aoNoFreeSlot;
    return result;
  }

  const TInputOptions input = InputOptionsFor(settings);
  result.Task = vcl.AddInput(source, &input);
  if (result.Task < 0) {
    result.Outcome = aoOpenFailed;
    result.Reason = vcl.LastErrorMessage;
    log.AddMessage(std::string(kOpenFailedLogPrefix) + result.Reason);
    result.UserMessage = OpenFailureMessage(source, frameServer);
    return result;
  }

  const std::string candidate =
      request.Mode == amOneFile
          ? settings.OutputFileName
          : SeveralFilesCandidate(request.OutputDir, source, settings.OutputFileName);
  std::vector<std::string> reserved = request.Reserved;
  reserved.push_back(source);
  result.OutputPath = FreeQueueOutputName(candidate, request.Policy, reserved);
  TOutputOptions output;
  try {
    output = OutputOptionsFor(settings, result.OutputPath, request.Mode);
  } catch (...) {
    vcl.RemoveTask(result.Task);
    throw;
  }
  const std::string openName = request.OutputDir + "/" + std::string(FileNamePart(result.OutputPath));
  if (!vcl.SetOutput(result.Task, openName, &output)) {
    vcl.RemoveTask(result.Task);
    result.Outcome = aoOutputRefused;
    result.Reason = vcl.LastErrorMessage;
    result.Task = -1;
    log.AddMessage(std::string(kCannotConvertLogPrefix) + result.Reason);
    return result;
  }
  result.Slot = StoreJob(slots, StoredInputOptions(settings), output);
  log.AddMessage(kAddedLogLine);
  return result;
}
