#include "jobs/job_builder.h"

#include <filesystem>
#include <system_error>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
}

#include "jobs/hdr_tone_map.h"
#include "jobs/rewrap_plan.h"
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

// Drops the test task and refuses the settings with the reason, in the log too.
TAddResult RefuseOutput(TFFmpegVCL& vcl, TAddResult result, std::string reason, TJobLog& log) {
  vcl.RemoveTask(result.Task);
  result.Outcome = aoOutputRefused;
  result.Reason = std::move(reason);
  result.Task = -1;
  log.AddMessage(std::string(kCannotConvertLogPrefix) + result.Reason);
  return result;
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

  // Copying every kind re-wraps the whole source: each stream goes along.
  const bool rewrap = settings.VideoCodec == "copy" && settings.AudioCodec == "copy";
  const AVFormatContext* context = vcl.InputContext(result.Task);
  TRewrapPlan plan;
  if (rewrap && context) plan = PlanRewrap(*context);
  if (!plan.Refusal.empty()) return RefuseOutput(vcl, result, plan.Refusal, log);
  for (const std::string& stream : plan.LeftOut)
    log.AddMessage(std::string(kRewrapLeftOutLogPrefix) + stream);

  if (const std::string surplus =
          rewrap ? std::string() : SurplusCopiedStreams(vcl, result.Task, settings);
      !surplus.empty())
    return RefuseOutput(vcl, result, std::string(kCopyOneStreamPerKindMessage) + surplus, log);

  std::string candidate =
      request.Mode == amOneFile
          ? settings.OutputFileName
          : SeveralFilesCandidate(request.OutputDir, source, settings.OutputFileName);
  // The profile's Matroska becomes MP4 where every stream fits; a name the
  // user typed with another suffix stays as typed.
  if (!plan.Extension.empty() && candidate.ends_with(kRewrapDefaultExtension))
    candidate.replace(candidate.size() - kRewrapDefaultExtension.size(),
                      kRewrapDefaultExtension.size(), plan.Extension);
  std::vector<std::string> reserved = request.Reserved;
  reserved.push_back(source);
  result.OutputPath = FreeQueueOutputName(candidate, request.Policy, reserved);
  TOutputOptions output;
  try {
    output = OutputOptionsFor(settings, result.OutputPath, request.Mode);
    if (!plan.OptionLines.empty() && !output.ExtOptions.empty()) output.ExtOptions += '\n';
    output.ExtOptions += plan.OptionLines;
    if (context && IsHdrSource(*context) && WritesEightBits(output, result.OutputPath)) {
      AddToneMapping(output);
      log.AddMessage(kToneMapLogLine);
    }
  } catch (...) {
    vcl.RemoveTask(result.Task);
    throw;
  }
  const std::string openName =
      request.OutputDir + "/" + std::string(FileNamePart(result.OutputPath));
  if (!vcl.SetOutput(result.Task, openName, &output))
    return RefuseOutput(vcl, result, vcl.LastErrorMessage, log);
  result.Slot = StoreJob(slots, StoredInputOptions(settings), output);
  log.AddMessage(kAddedLogLine);
  return result;
}
