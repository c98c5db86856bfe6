#include "profiles/option_dialog_model.h"

bool TOptionDialogModel::Show(std::string_view outputDir, TOptionSettings& settings) {
  // Cleared: empty source box and lists, clear filter boxes.
  source_.clear();
  lists_ = {};
  selected_ = {};
  filters_ = {};
  settings.VideoFilters.clear();
  settings.VideoTag.clear();
  // Filled: video mode, then the profile's row.
  audio_only_ = false;
  disc_target_.clear();
  fill_output_.clear();
  settings.Format.clear();
  settings.Norm.clear();
  profile_ = settings.ProfileIndex;
  const TProfile* p = FindProfile(profile_);
  if (!p) {
    profile_ = 0;
    return false;
  }
  source_ = settings.SourceFileName;
  ApplyProfileFill(outputDir, settings);
  fill_output_ = settings.OutputFileName;
  disc_target_ = p->DiscTarget;
  audio_only_ = p->AudioOnly;
  for (TOptionList list : kAllOptionLists) SetList(list, p->List(list));
  return true;
}

void TOptionDialogModel::SetList(TOptionList list, const TListCell& cell) {
  lists_[list] = cell;
  selected_[list] = FindItem(cell.Items, cell.Preselected);
}

std::string_view TOptionDialogModel::SelectedItem(TOptionList list) const {
  const auto& index = selected_[list];
  return index ? lists_[list].Items[*index] : std::string_view{};
}

bool TOptionDialogModel::ChooseIndex(TOptionList list, std::size_t index) {
  if (!IsEnabled(list) || index >= lists_[list].Items.size()) return false;
  selected_[list] = index;
  const std::string_view item = lists_[list].Items[index];
  if (list == olVideoEncoder) {
    if (const TListCell* cell = VideoEncoderChangeRefill(profile_, item))
      SetList(olVideoBitRate, *cell);
  } else if (list == olAudioEncoder) {
    if (const TAudioEncoderRefill* r = AudioEncoderChangeRefill(profile_, item)) {
      SetList(olAudioBitRate, r->AudioBitRate);
      SetList(olSampleRate, r->SampleRate);
      SetList(olChannels, r->Channels);
    }
  }
  return true;
}

bool TOptionDialogModel::ChooseItem(TOptionList list, std::string_view query) {
  const auto index = ResolveItem(lists_[list].Items, query);
  return index && ChooseIndex(list, *index);
}

bool TOptionDialogModel::SetFilter(TVideoFilter filter, bool ticked) {
  if (!FiltersEnabled()) return false;
  filters_[filter] = ticked;
  return true;
}

void TOptionDialogModel::ResetCutBox(bool allowed) {
  cut_allowed_ = allowed;
  cut_.Enabled = false;
}

bool TOptionDialogModel::SetCutEnabled(bool enabled) {
  if (enabled && !cut_allowed_) return false;
  cut_.Enabled = enabled;
  return true;
}

void TOptionDialogModel::SetSourceDuration(std::optional<std::int64_t> durationUs) {
  std::optional<TDurationPrefill> prefill;
  if (durationUs) prefill = DurationPrefill(*durationUs);
  if (prefill) {
    source_duration_ = prefill->SourceDuration;
    cut_.Fields = prefill->Fields;
  } else {
    cut_.Fields = FailedOpenCutFields();
  }
}

TSelection TOptionDialogModel::Selection() const {
  TSelection selection;
  selection.ProfileIndex = profile_;
  for (TOptionList list : kAllOptionLists) selection.Items[list] = std::string(SelectedItem(list));
  selection.Filters = filters_;
  selection.Cut = cut_;
  selection.SourceDuration = source_duration_;
  selection.FillOutputFileName = fill_output_;
  return selection;
}

std::optional<std::string> TOptionDialogModel::Accept(TOptionSettings& settings) {
  if (cut_.Enabled) NormalizeCutFields(cut_.Fields);
  return ApplySelection(Selection(), settings);
}
