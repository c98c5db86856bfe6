/*
 * Keeps the option dialog's state in plain arrays indexed by list. Show clears everything but the
 * cut window and fills each list from the chosen profile. ChooseIndex and ChooseItem record the
 * user's picks and refill the dependent lists after an encoder change, while the cut and duration
 * setters fill the cut window. PreselectForSourceShape runs after Show and may swap the aspect
 * list. Selection copies all of it into a TSelection, which Accept passes to ApplySelection after
 * tidying the cut fields.
 */
#include "profiles/option_dialog_model.h"

#include <cmath>

#include "profiles/item_sets.h"

namespace {

// The display shape each item of the aspect list X1 gives.
struct TAspectShape {
  std::string_view Item;
  double Aspect;
};
// These texts must equal X1's items exactly, since the nearest one is looked up by text in the
// aspect list. 4:3 comes first, so it wins a tie because the comparison below is strict.
constexpr TAspectShape kAspectShapes[] = {
    {"普通视频4:3模式", 4.0 / 3.0},
    {"宽屏视频16:9模式", 16.0 / 9.0},
};

}  // namespace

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
  // ApplyProfileFill writes settings.OutputFileName, so fill_output_ must be read after that call.
  fill_output_ = settings.OutputFileName;
  disc_target_ = p->DiscTarget;
  audio_only_ = p->AudioOnly;
  for (TOptionList list : kAllOptionLists) SetList(list, p->List(list));
  return true;
}

void TOptionDialogModel::SetList(TOptionList list, const TListCell& cell) {
  lists_[list] = cell;
  // The selection follows the cell's Preselected text, so a refill replaces both the items and any
  // earlier choice in that list.
  selected_[list] = FindItem(cell.Items, cell.Preselected);
}

std::string_view TOptionDialogModel::SelectedItem(TOptionList list) const {
  const auto& index = selected_[list];
  // With no selection the empty view comes back, and Selection then records an empty string for
  // that list.
  return index ? lists_[list].Items[*index] : std::string_view{};
}

bool TOptionDialogModel::ChooseIndex(TOptionList list, std::size_t index) {
  if (!IsEnabled(list) || index >= lists_[list].Items.size()) return false;
  // The pick is stored before the refill, and the refill only touches the dependent lists. The new
  // encoder therefore stays selected while the bit rate (and, for audio, the sample rate and
  // channels) return to their preselected items.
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
  // A query that resolves to nothing never reaches ChooseIndex, and a resolved index can still be
  // refused there when the list is disabled.
  return index && ChooseIndex(list, *index);
}

bool TOptionDialogModel::SetFilter(TVideoFilter filter, bool ticked) {
  if (!FiltersEnabled()) return false;
  filters_[filter] = ticked;
  return true;
}

void TOptionDialogModel::ResetCutBox(bool allowed) {
  cut_allowed_ = allowed;
  // Every reset clears the box, so a tick from an earlier add never carries over.
  cut_.Enabled = false;
}

bool TOptionDialogModel::SetCutEnabled(bool enabled) {
  // Clearing is always accepted; only ticking a box that is not allowed fails.
  if (enabled && !cut_allowed_) return false;
  cut_.Enabled = enabled;
  return true;
}

void TOptionDialogModel::SetSourceDuration(std::optional<std::int64_t> durationUs) {
  std::optional<TDurationPrefill> prefill;
  // A prefill is asked for only when the duration is known; a failed open and a prefill that
  // declines both take the else branch.
  if (durationUs) prefill = DurationPrefill(*durationUs);
  if (prefill) {
    source_duration_ = prefill->SourceDuration;
    cut_.Fields = prefill->Fields;
  } else {
    // Unknown for this source: an earlier file's duration must not judge
    // its cut window, so the duration check is skipped.
    source_duration_.clear();
    cut_.Fields = FailedOpenCutFields();
  }
}

TSelection TOptionDialogModel::Selection() const {
  TSelection selection;
  selection.ProfileIndex = profile_;
  // Items are copied into owning strings, so the selection stays valid after later refills.
  for (TOptionList list : kAllOptionLists) selection.Items[list] = std::string(SelectedItem(list));
  selection.Filters = filters_;
  selection.Cut = cut_;
  selection.SourceDuration = source_duration_;
  selection.FillOutputFileName = fill_output_;
  return selection;
}

std::optional<std::string> TOptionDialogModel::Accept(TOptionSettings& settings) {
  // Normalizing only when the box is ticked leaves the fields of a disabled cut window as typed.
  if (cut_.Enabled) NormalizeCutFields(cut_.Fields);
  return ApplySelection(Selection(), settings);
}

void TOptionDialogModel::PreselectForSourceShape(std::optional<double> displayAspect) {
  // The negated test also turns away NaN, which compares false with 0.
  if (!displayAspect || !(*displayAspect > 0) || audio_only_) return;
  const std::span<const std::string_view> items = lists_[olAspect].Items;
  // This compares array addresses, not texts, so only a list that is X1 itself qualifies. An X2
  // list, or one already swapped to kX1KeepItems, is left alone, so a second call does nothing.
  if (items.data() != std::span<const std::string_view>(kX1Items).data()) return;
  const TAspectShape* nearest = nullptr;
  double distance = 0;
  for (const TAspectShape& shape : kAspectShapes) {
    // The log of the ratio makes the distance symmetric. For example, 1.39 against 4/3 gives |ln
    // 1.0425| ≈ 0.0416, below ln 1.05 ≈ 0.0488, so the 4:3 item is chosen; 1.7 against 16/9 gives
    // ≈ 0.0447, also near.
    const double d = std::abs(std::log(*displayAspect / shape.Aspect));
    if (!nearest || d < distance) {
      nearest = &shape;
      distance = d;
    }
  }
  if (nearest && distance < std::log1p(kNearShape)) {
    selected_[olAspect] = FindItem(items, nearest->Item);
    return;
  }
  // No shape is near, so the list is swapped for the keep list under X1's name and index 0, the
  // keep item, is selected.
  lists_[olAspect] = TListCell{kX1.Name, kX1KeepItems, kKeepAspectItem};
  selected_[olAspect] = 0;
}

std::string_view TOptionDialogModel::CutNote() const {
  // The note depends only on the selected video encoder's text matching the copy item.
  return SelectedItem(olVideoEncoder) == kCopyVideoItem ? kCopiedCutNote : std::string_view();
}
