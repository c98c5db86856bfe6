/*
 * Applies the command line's choices to a profile's option dialog model the way a user would. It
 * shows the dialog for the output folder and settings, repeats the dialog's preselection for the
 * source, then chooses the --set items, filters and cut window. Accept finally writes the settings
 * or refuses, and the first refusal becomes the returned TChoiceError.
 */
#include "cli/profile_choices.h"

#include "jobs/source_duration.h"

namespace {

std::string ItemsOf(const TOptionDialogModel& dialog, TOptionList list) {
  std::string text;
  const auto items = dialog.Items(list);
  for (std::size_t i = 0; i < items.size(); ++i)
    text += "\n  " + std::to_string(i + 1) + "  " + std::string(items[i]);
  return text;
}

bool IsEncoderList(TOptionList list) { return list == olVideoEncoder || list == olAudioEncoder; }

}  // namespace

std::optional<TChoiceError> ApplyChoices(const TCliRequest& request, bool oneFile,
                                         const std::string& outputDir, TFFmpegVCL& vcl,
                                         TOptionSettings& settings) {
  TOptionDialogModel dialog;
  dialog.ResetCutBox(oneFile);
  if (!dialog.Show(outputDir, settings)) return TChoiceError{std::string(kNoProfileMessage)};
  // The same preselection as the dialog's, before the user's choices.
  PreselectForSource(dialog, vcl, settings.SourceFileName);

  // The first pass handles only the encoder --set entries and the second handles every other list,
  // each pass in the order given.
  for (bool encoders : {true, false})
    for (const auto& [list, item] : request.Sets) {
      if (IsEncoderList(list) != encoders) continue;
      if (!dialog.IsEnabled(list))
        return TChoiceError{std::string(ListName(list)) + ": 纯音频类型不能设置视频选项"};
      if (!dialog.ChooseItem(list, item))
        return TChoiceError{"列表 " + std::string(ListName(list)) + " 中没有 \"" + item +
                            "\"; 可选:" + ItemsOf(dialog, list)};
    }

  for (const TVideoFilterMapping& m : VideoFilterMappings())
    if (request.Filters[m.Filter] && !dialog.SetFilter(m.Filter, true))
      return TChoiceError{"纯音频类型不能使用视频滤镜"};

  if (request.Cut) {
    // The cut box was reset for oneFile earlier, so a refusal here is reported as the one-file
    // rule.
    if (!dialog.SetCutEnabled(true)) return TChoiceError{"--cut 只能用于一个文件"};
    // The source duration is handed to the dialog before the six cut fields are set.
    dialog.SetSourceDuration(ReadSourceDurationUs(vcl, settings.SourceFileName));
    for (int f = 0; f < kCutFieldCount; ++f) dialog.SetCutField(TCutField(f), (*request.Cut)[f]);
  }
  if (auto refusal = dialog.Accept(settings)) return TChoiceError{*refusal};
  return std::nullopt;
}
