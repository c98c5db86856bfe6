// A model of the option settings dialog without widgets:
// the ten lists with their selections, the refill rules on a user's encoder
// change, the audio-only mode, the filter boxes, the cut window and "确定". The Qt
// dialog mirrors it in its widgets; the command line drives it directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "profiles/option_mapping.h"
#include "profiles/option_settings.h"
#include "profiles/profile_catalogue.h"

class TOptionDialogModel {
 public:
  // Showing the dialog, without the skin and the duration reading: clears the
  // dialog and fills the lists for settings.ProfileIndex, writing OutputFileName, Format, Norm,
  // VideoFilters and VideoTag of `settings` (ApplyProfileFill). Every list gets its preselected
  // item. Returns false, with every list empty, when ProfileIndex is not 1..44. The cut window is
  // untouched.
  bool Show(std::string_view outputDir, TOptionSettings& settings);

  int ProfileIndex() const { return profile_; }
  bool AudioOnlyMode() const { return audio_only_; }
  std::string_view DialogMode() const { return audio_only_ ? kDialogModeMusic : kDialogModeVideo; }
  std::string_view DiscTarget() const { return disc_target_; }
  const std::string& SourceFileName() const { return source_; }
  const std::string& FillOutputFileName() const { return fill_output_; }

  // Lists.
  std::span<const std::string_view> Items(TOptionList list) const { return lists_[list].Items; }
  std::optional<std::size_t> SelectedIndex(TOptionList list) const { return selected_[list]; }
  std::string_view SelectedItem(TOptionList list) const;
  // The video lists are disabled in the audio-only mode (IsVideoList).
  bool IsEnabled(TOptionList list) const { return !(audio_only_ && IsVideoList(list)); }
  // A choice made by the user: selects the item and, for the two encoder lists,
  // runs the refill rule of their change event. False (nothing changes) when the
  // list is disabled or the index / query names no item (ResolveItem).
  bool ChooseIndex(TOptionList list, std::size_t index);
  bool ChooseItem(TOptionList list, std::string_view query);

  // Filter boxes; disabled in the audio-only mode (SetFilter then returns false).
  bool FiltersEnabled() const { return !audio_only_; }
  bool SetFilter(TVideoFilter filter, bool ticked);
  bool Filter(TVideoFilter filter) const { return filters_[filter]; }

  // Cut window. The main window, before each add, clears the enable box and
  // allows it (one file) or not (several files).
  void ResetCutBox(bool allowed);
  bool CutAllowed() const { return cut_allowed_; }
  // Ticks or clears the enable box; false when ticking a box that is not allowed.
  bool SetCutEnabled(bool enabled);
  bool CutEnabled() const { return cut_.Enabled; }
  // The time fields are enabled exactly while the box is ticked.
  bool CutFieldsEnabled() const { return cut_.Enabled; }
  void SetCutField(TCutField field, std::string text) { cut_.Fields[field] = std::move(text); }
  const TCutFields& CutFields() const { return cut_.Fields; }

  // What the cut window does differently with the chosen items: a copied
  // picture stream can only begin on a keyframe. Empty when nothing.
  std::string_view CutNote() const;

  // The duration reading's outcome: the source's container duration in µs, or nullopt
  // when the source could not be opened. A negative (unknown) duration or a failed
  // open leaves the stop fields and SourceDuration empty, which skips the duration
  // check of the cut window.
  void SetSourceDuration(std::optional<std::int64_t> durationUs);
  const std::string& SourceDuration() const { return source_duration_; }

  // The source's shape as players show it (width / height, upright), or
  // nullopt when unknown: the aspect list preselects its item nearest that
  // shape; when none is within kNearShape the list gets "保持原比例" first
  // and selects it. The dialog and the command line call it after Show.
  // 1.85:1 cinema (4 % from 16:9) still takes the 16:9 item with thin
  // borders; 5:4 (7 % from 4:3), 3:2 and 2.39:1 keep their own shape.
  static constexpr double kNearShape = 0.05;
  void PreselectForSourceShape(std::optional<double> displayAspect);

  // The dialog's state as ApplySelection reads it.
  TSelection Selection() const;
  // "确定": empty time fields become "00", then ApplySelection.
  // nullopt when accepted (the dialog and the catalogue close), else the refusal.
  std::optional<std::string> Accept(TOptionSettings& settings);

 private:
  void SetList(TOptionList list, const TListCell& cell);

  int profile_ = 0;
  bool audio_only_ = false;
  std::string disc_target_;
  std::string source_;
  std::string fill_output_;
  std::array<TListCell, kOptionListCount> lists_{};
  std::array<std::optional<std::size_t>, kOptionListCount> selected_{};
  std::array<bool, kVideoFilterCount> filters_{};
  bool cut_allowed_ = true;
  TCutWindow cut_;
  std::string source_duration_;
};
