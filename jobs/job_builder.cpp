#include "jobs/job_builder.h"

#include <filesystem>
#include <system_error>

extern "C" {
#include <libavformat/avformat.h>
}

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

// With streams copied, each kind of the source that holds more than one
// stream (cover pictures aside): its name and count; empty when none does.
std::string SurplusCopiedStreams(TFFmpegVCL& vcl, int task, const TOptionSettings& s) {
  if (s.VideoCodec != "copy" && s.AudioCodec != "copy") return {};
  const AVFormatContext* context = vcl.InputContext(task);
  if (!context) return {};
  constexpr std::pair<AVMediaType, std::string_view> kKinds[] = {
      {AVMEDIA_TYPE_VIDEO, "视频流"},
      {AVMEDIA_TYPE_AUDIO, "音频流"},
      {AVMEDIA_TYPE_SUBTITLE, "字幕流"},
  };
  for (const auto& [type, name] : kKinds) {
    int count = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
      const AVStream* st = context->streams[i];
      if (st->codecpar->codec_type == type && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
        ++count;
    }
    if (count > 1) return std::string(name) + " " + std::to_string(count);
  }
  return {};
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

  if (const std::string surplus = SurplusCopiedStreams(vcl, result.Task, settings);
      !surplus.empty()) {
    vcl.RemoveTask(result.Task);
    result.Outcome = aoOutputRefused;
    result.Reason = std::string(kCopyOneStreamPerKindMessage) + surplus;
    result.Task = -1;
    log.AddMessage(std::string(kCannotConvertLogPrefix) + result.Reason);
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
