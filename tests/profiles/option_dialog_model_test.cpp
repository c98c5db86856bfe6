// The option settings dialog without widgets: fill, refill,
// modes, filters, cut window and "确定".
#include "profiles/option_dialog_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Copies a span of item texts into a vector, so that EXPECT_EQ can compare two whole lists and
// print both when they differ.
std::vector<std::string_view> V(std::span<const std::string_view> items) {
  return {items.begin(), items.end()};
}

// One dialog model and one settings object live through a whole test, so each further Show works
// on what earlier calls left behind; the refill, filter and cut tests depend on that.
struct OptionDialogModel : ::testing::Test {
  TOptionDialogModel dialog;
  TOptionSettings settings;

  // The output folder is always "/out". A failed ASSERT here ends only this helper, not the
  // calling test, which then goes on.
  void Show(int profile, std::string source = "/v/clip.rmvb") {
    settings.ProfileIndex = profile;
    settings.SourceFileName = std::move(source);
    ASSERT_TRUE(dialog.Show("/out", settings));
  }
};

// After a fill, each list holds its profile's items with the preselected one chosen. The output
// name takes the source's base name "clip" into "/out" with the profile's extension, and Show
// writes it into the settings.
TEST_F(OptionDialogModel, FillSelectsThePreselectedItems) {
  Show(1);
  for (TOptionList list : kAllOptionLists) {
    EXPECT_EQ(dialog.SelectedItem(list), PreselectedItem(1, list)) << ListName(list);
    EXPECT_EQ(V(dialog.Items(list)), V(ListItems(1, list))) << ListName(list);
    EXPECT_TRUE(dialog.IsEnabled(list));
  }
  // The volume list starts on its eleventh item, index 10.
  EXPECT_EQ(dialog.SelectedIndex(olVolume), 10u);
  EXPECT_EQ(dialog.DialogMode(), "Vedio");
  EXPECT_EQ(dialog.SourceFileName(), "/v/clip.rmvb");
  EXPECT_EQ(settings.OutputFileName, "/out/clip.avi");
  Show(4);
  EXPECT_EQ(settings.OutputFileName, "/out/clip.mp4");
}

// The aspect list follows the source's shape as shown.
struct TShapePreselection {
  // Width over height of the source picture, as shown.
  double aspect;
  std::string_view selected;
  bool keepItemAdded;             // "保持原比例" offered first
  std::string_view engineAspect;  // Aspect after "确定"
};

// A shape that is near a listed one selects that item; 1.85 still counts as near 16:9. The other
// four shapes add the keep item in front, and after Accept the engine aspect is empty.
constexpr TShapePreselection kShapePreselections[] = {
    // Near one of the list's shapes: that item, the list as described.
    {16.0 / 9.0, "宽屏视频16:9模式", false, "16:9"},
    {4.0 / 3.0, "普通视频4:3模式", false, "4:3"},
    {1.85, "宽屏视频16:9模式", false, "16:9"},
    // Near neither (cinema scope, portrait phone, 5:4, 11:9): the source's own shape.
    {2.4, "保持原比例", true, ""},
    {9.0 / 16.0, "保持原比例", true, ""},
    {1.25, "保持原比例", true, ""},
    {352.0 / 288.0, "保持原比例", true, ""},
};

// Profile 2 is shown again for each case so that an item added by the case before is gone. "stale"
// proves that Accept overwrites Aspect, even with an empty text.
TEST_F(OptionDialogModel, AspectItemNearestTheSourceShape) {
  for (const TShapePreselection& c : kShapePreselections) {
    SCOPED_TRACE(c.aspect);
    Show(2);
    settings.Aspect = "stale";
    dialog.PreselectForSourceShape(c.aspect);
    EXPECT_EQ(dialog.SelectedItem(olAspect), c.selected);
    // The expected list is the profile's own, with the keep item in front only where the case adds
    // it.
    std::vector<std::string_view> items = V(ListItems(2, olAspect));
    if (c.keepItemAdded) items.insert(items.begin(), "保持原比例");
    EXPECT_EQ(V(dialog.Items(olAspect)), items);
    ASSERT_EQ(dialog.Accept(settings), std::nullopt);
    EXPECT_EQ(settings.Aspect, c.engineAspect);
  }
}

// A source with no known shape keeps the fill's choice. Profile 29 ignores the shape: 2.4, which
// adds the keep item under profile 2, leaves its list as it was.
TEST_F(OptionDialogModel, UnknownShapeOrAudioOnlyKeepsTheFill) {
  Show(2);
  dialog.PreselectForSourceShape(std::nullopt);
  EXPECT_EQ(dialog.SelectedItem(olAspect), PreselectedItem(2, olAspect));
  Show(29);
  dialog.PreselectForSourceShape(2.4);
  EXPECT_EQ(V(dialog.Items(olAspect)), V(ListItems(29, olAspect)));
  EXPECT_EQ(dialog.SelectedItem(olAspect), PreselectedItem(29, olAspect));
}

// The bit-rate list follows the encoder: Mjpeg switches to kB8 with its high-quality item, and
// Divx 5 brings kB1 back with 528 selected, not the item chosen before.
TEST_F(OptionDialogModel, Profile1MjpegThenDivx5GivesB1With528) {
  Show(1);
  ASSERT_TRUE(dialog.ChooseItem(olVideoEncoder, "Mjpeg 视频压缩器"));
  EXPECT_EQ(V(dialog.Items(olVideoBitRate)), V(kB8.Items));
  EXPECT_EQ(dialog.SelectedItem(olVideoBitRate), "3000 kbps(高质量)");
  ASSERT_TRUE(dialog.ChooseItem(olVideoEncoder, "Divx 5 视频压缩器"));
  EXPECT_EQ(V(dialog.Items(olVideoBitRate)), V(kB1.Items));
  EXPECT_EQ(dialog.SelectedItem(olVideoBitRate), "528 kbps(中等质量)");
}

// Under profile 4 both encoders use kB2, so the user's 1500 kbps choice survives the encoder
// change.
TEST_F(OptionDialogModel, Profile4EncoderChangeKeepsBitRateList) {
  Show(4);
  ASSERT_TRUE(dialog.ChooseItem(olVideoBitRate, "1500 kbps(很高质量)"));
  ASSERT_TRUE(dialog.ChooseItem(olVideoEncoder, "H264/AVC高清视频压缩器"));
  EXPECT_EQ(V(dialog.Items(olVideoBitRate)), V(kB2.Items));
  EXPECT_EQ(dialog.SelectedItem(olVideoBitRate), "1500 kbps(很高质量)");
}

// AMR narrows the audio lists to kAB8, a single 8000 sample rate and mono. Switching to AAC moves
// to kAB3 and selects "12".
TEST_F(OptionDialogModel, Profile10AmrThenAac) {
  Show(10);
  ASSERT_TRUE(dialog.ChooseItem(olAudioEncoder, "AMR音频编码器"));
  EXPECT_EQ(V(dialog.Items(olAudioBitRate)), V(kAB8.Items));
  EXPECT_EQ(dialog.SelectedItem(olAudioBitRate), "7.4");
  EXPECT_EQ(dialog.SelectedItem(olSampleRate), "8000");
  EXPECT_EQ(dialog.Items(olSampleRate).size(), 1u);
  EXPECT_EQ(dialog.SelectedItem(olChannels), "单声道");
  ASSERT_TRUE(dialog.ChooseItem(olAudioEncoder, "AAC音频编码器"));
  EXPECT_EQ(V(dialog.Items(olAudioBitRate)), V(kAB3.Items));
  EXPECT_EQ(dialog.SelectedItem(olAudioBitRate), "12");
}

// Going back from AMR to AAC restores the fill's items and choices in all three lists. Accept then
// turns them into a bit rate of 48000 and the texts "32000" and "2".
TEST_F(OptionDialogModel, Profile11AmrThenAacRestoresTheFill) {
  Show(11);
  ASSERT_TRUE(dialog.ChooseItem(olAudioEncoder, "AMR音频编码器"));
  EXPECT_EQ(V(dialog.Items(olChannels)), std::vector<std::string_view>{"单声道"});
  ASSERT_TRUE(dialog.ChooseItem(olAudioEncoder, "AAC音频编码器"));
  for (TOptionList list : {olAudioBitRate, olSampleRate, olChannels}) {
    EXPECT_EQ(V(dialog.Items(list)), V(ListItems(11, list)));
    EXPECT_EQ(dialog.SelectedItem(list), PreselectedItem(11, list));
  }
  ASSERT_EQ(dialog.Accept(settings), std::nullopt);
  EXPECT_EQ(settings.AudioBitRate, 48000);
  EXPECT_EQ(settings.SampleRate, "32000");
  EXPECT_EQ(settings.Channels, "2");
}

// A filter is set under a video profile before the audio-only profile 29 is shown, so the test can
// check that the showing clears it.
TEST_F(OptionDialogModel, AudioOnlyAfterVideoAndBack) {
  Show(1);
  ASSERT_TRUE(dialog.SetFilter(vfNegative, true));
  Show(29);
  EXPECT_TRUE(dialog.AudioOnlyMode());
  EXPECT_EQ(dialog.DialogMode(), "Music");
  for (TOptionList list : {olVideoEncoder, olVideoBitRate, olResolution, olFrameRate, olAspect}) {
    EXPECT_FALSE(dialog.IsEnabled(list)) << ListName(list);
    ASSERT_EQ(dialog.Items(list).size(), 1u);
    // The single placeholder item can't be chosen, not even by its own index 0.
    EXPECT_EQ(dialog.SelectedItem(list), list == olVideoEncoder ? "该格式无视频" : "无");
    EXPECT_FALSE(dialog.ChooseIndex(list, 0));
  }
  EXPECT_TRUE(dialog.IsEnabled(olVolume));
  EXPECT_EQ(dialog.Items(olVolume).size(), 28u);
  EXPECT_FALSE(dialog.FiltersEnabled());
  EXPECT_FALSE(dialog.SetFilter(vfHorizontalFlip, true));
  EXPECT_FALSE(dialog.Filter(vfNegative));  // cleared by the showing
  // The volume stays usable in audio-only mode, but this choice doesn't survive the next Show,
  // which selects "音量保持不变" again.
  EXPECT_TRUE(dialog.ChooseItem(olVolume, "无声音"));
  Show(1);
  EXPECT_FALSE(dialog.AudioOnlyMode());
  for (TOptionList list : kAllOptionLists) EXPECT_TRUE(dialog.IsEnabled(list));
  EXPECT_TRUE(dialog.FiltersEnabled());
  EXPECT_EQ(dialog.SelectedItem(olVolume), "音量保持不变");
}

// Accept joins the filters with commas in the order hflip, vflip, negate. Showing again clears the
// dialog's filters and also empties VideoFilters and VideoTag in the settings.
TEST_F(OptionDialogModel, ShowingAgainClearsTheFilters) {
  Show(1);
  for (TVideoFilter f : {vfHorizontalFlip, vfVerticalFlip, vfNegative})
    ASSERT_TRUE(dialog.SetFilter(f, true));
  ASSERT_EQ(dialog.Accept(settings), std::nullopt);
  EXPECT_EQ(settings.VideoFilters, "hflip,vflip,negate");
  Show(1);
  for (TVideoFilter f : {vfHorizontalFlip, vfVerticalFlip, vfNegative})
    EXPECT_FALSE(dialog.Filter(f));
  EXPECT_EQ(settings.VideoFilters, "");
  EXPECT_EQ(settings.VideoTag, "");
}

// The disc target and the format come from the profile alone; showing profile 1 after 21 empties
// Format again.
TEST_F(OptionDialogModel, DiscTargetAndFormatFollowTheProfile) {
  Show(23);
  EXPECT_EQ(dialog.DiscTarget(), "dvd");
  Show(21);
  EXPECT_EQ(dialog.DiscTarget(), "");
  EXPECT_EQ(settings.Format, "mov");
  Show(1);
  EXPECT_EQ(settings.Format, "");
}

// Items can be chosen by "#4", by the start of their text ("1200") or by index. An unmatched text
// or an index past the end returns false and keeps the previous choice.
TEST_F(OptionDialogModel, ChooseByTextOrPosition) {
  Show(2);
  EXPECT_TRUE(dialog.ChooseItem(olResolution, "#4"));
  EXPECT_EQ(dialog.SelectedItem(olResolution), "320*240");
  EXPECT_TRUE(dialog.ChooseItem(olVideoBitRate, "1200"));
  EXPECT_EQ(dialog.SelectedItem(olVideoBitRate), "1200 kbps(很高质量)");
  EXPECT_TRUE(dialog.ChooseItem(olSampleRate, "48000"));
  EXPECT_FALSE(dialog.ChooseItem(olSampleRate, "96000"));
  EXPECT_EQ(dialog.SelectedItem(olSampleRate), "48000");
  EXPECT_FALSE(dialog.ChooseIndex(olChannels, 2));
  EXPECT_TRUE(dialog.ChooseIndex(olChannels, 1));
  EXPECT_EQ(dialog.SelectedItem(olChannels), "单声道");
}

// The duration is given in microseconds: 120 s fills the stop fields as 00:02:00. Emptying the
// stop minutes and seconds makes the stop 00:00:00, which is not after the start, so Accept
// refuses and writes "00" into the fields. One more Accept with a 01-minute stop succeeds and
// gives a RecordTime of 60000 ms.
TEST_F(OptionDialogModel, CutWindowOnePressAfterRefusal) {
  Show(25);
  dialog.ResetCutBox(true);
  dialog.SetSourceDuration(120LL * 1000000);
  EXPECT_EQ(dialog.SourceDuration(), "120");
  EXPECT_EQ(dialog.CutFields(), (TCutFields{"00", "00", "00", "00", "02", "00"}));
  ASSERT_TRUE(dialog.SetFilter(vfVerticalFlip, true));
  ASSERT_TRUE(dialog.SetCutEnabled(true));
  EXPECT_TRUE(dialog.CutFieldsEnabled());
  dialog.SetCutField(cfStopMinutes, "");
  dialog.SetCutField(cfStopSeconds, "");
  EXPECT_EQ(dialog.Accept(settings), std::string(kCutStopNotAfterStartMessage));
  EXPECT_EQ(dialog.CutFields(), (TCutFields{"00", "00", "00", "00", "00", "00"}));
  dialog.SetCutField(cfStopMinutes, "01");
  ASSERT_EQ(dialog.Accept(settings), std::nullopt);
  EXPECT_EQ(settings.VideoFilters, "vflip");
  EXPECT_EQ(settings.OutputFileName, "/out/clip_PAL.mpg");
  EXPECT_EQ(settings.Target, "vcd");
  EXPECT_EQ(settings.Norm, "PAL");
  EXPECT_EQ(settings.CutMode, "Select");
  EXPECT_EQ(settings.RecordTime, 60000);
}

// With several files the cut box can't be turned on, and Accept reports NoSelect with a start of
// 0.
TEST_F(OptionDialogModel, CutBoxNotAllowedForSeveralFiles) {
  Show(1);
  dialog.ResetCutBox(false);
  EXPECT_FALSE(dialog.SetCutEnabled(true));
  EXPECT_FALSE(dialog.CutEnabled());
  ASSERT_EQ(dialog.Accept(settings), std::nullopt);
  EXPECT_EQ(settings.CutMode, "NoSelect");
  EXPECT_EQ(settings.StartTime, 0);
}

// A source whose duration is not known (a raw stream, or one that does not
// open) is never judged by the duration of the file before it: only the
// stop-before-start check applies to its cut window.
TEST_F(OptionDialogModel, AnUnknownDurationForgetsThePreviousFilesDuration) {
  // Both -1 and an empty optional count as an unknown duration. Each one empties the stop fields
  // and the shown duration left by the 4 s file, so a 5 s stop then passes and only a stop of 00
  // is refused.
  for (const std::optional<std::int64_t> unknown :
       {std::optional<std::int64_t>(-1), std::optional<std::int64_t>()}) {
    Show(1);
    dialog.ResetCutBox(true);
    dialog.SetSourceDuration(4LL * 1000000);
    EXPECT_EQ(dialog.CutFields(), (TCutFields{"00", "00", "00", "00", "00", "04"}));
    dialog.SetSourceDuration(unknown);
    EXPECT_EQ(dialog.SourceDuration(), "");
    EXPECT_EQ(dialog.CutFields(), (TCutFields{"00", "00", "00", "", "", ""}));
    ASSERT_TRUE(dialog.SetCutEnabled(true));
    dialog.SetCutField(cfStopSeconds, "05");
    EXPECT_EQ(dialog.Accept(settings), std::nullopt);
    EXPECT_EQ(settings.CutMode, "Select");
    EXPECT_EQ(settings.RecordTime, 5000);
    dialog.SetCutField(cfStopSeconds, "00");
    EXPECT_EQ(dialog.Accept(settings), std::string(kCutStopNotAfterStartMessage));
  }
}

// Today's formats: every list filled with its items and preselection, the
// quality items first in the video bit-rate list, audio-only mode for Opus
// sound, and the source's shape kept whatever it is.
TEST_F(OptionDialogModel, TodaysProfilesFillEveryList) {
  // Profiles 39 to 43 have video and 44 is audio only. Each one is shown with a 16:9 source so the
  // test can check that the aspect list still keeps the source's shape.
  for (int profile : {39, 40, 41, 42, 43, 44}) {
    SCOPED_TRACE(profile);
    Show(profile, "/v/clip.mov");
    dialog.PreselectForSourceShape(16.0 / 9.0);
    const bool audioOnly = profile == 44;
    EXPECT_EQ(dialog.AudioOnlyMode(), audioOnly);
    EXPECT_EQ(dialog.DialogMode(), audioOnly ? "Music" : "Vedio");
    for (TOptionList list : kAllOptionLists) {
      SCOPED_TRACE(ListName(list));
      ASSERT_FALSE(dialog.Items(list).empty());
      EXPECT_EQ(V(dialog.Items(list)), V(ListItems(profile, list)));
      EXPECT_EQ(dialog.SelectedItem(list), PreselectedItem(profile, list));
      EXPECT_EQ(dialog.IsEnabled(list), !(audioOnly && IsVideoList(list)));
    }
    if (profile <= 42) {
      EXPECT_EQ(V(dialog.Items(olVideoBitRate)).front(), "高画质");
      EXPECT_EQ(dialog.SelectedItem(olVideoBitRate), "标准画质");
      EXPECT_EQ(dialog.SelectedItem(olAspect), "保持原比例");
      EXPECT_TRUE(dialog.ChooseItem(olVideoBitRate, "节省空间"));
      // "720p" selects "720p (不放大)" by the start of its text.
      EXPECT_TRUE(dialog.ChooseItem(olResolution, "720p"));
      EXPECT_EQ(dialog.SelectedItem(olResolution), "720p (不放大)");
    }
    // Only copied pictures make a cut begin before its start time.
    EXPECT_EQ(dialog.CutNote().empty(), profile != 43);
    ASSERT_EQ(dialog.Accept(settings), std::nullopt);
    EXPECT_EQ(settings.AudioOnly, audioOnly);
  }
  // These checks see profile 44, the last one shown in the loop: filters off and an .opus output.
  // Showing profile 40 afterwards turns the filters back on.
  EXPECT_FALSE(dialog.FiltersEnabled());
  EXPECT_EQ(settings.OutputFileName, "/out/clip.opus");
  Show(40, "/v/clip.mov");
  EXPECT_FALSE(dialog.AudioOnlyMode());
  EXPECT_TRUE(dialog.FiltersEnabled());
  EXPECT_EQ(settings.OutputFileName, "/out/clip.webm");
}

// With profile 0 Show fails and leaves every list empty, and Accept returns the no-profile message
// instead of writing settings.
TEST_F(OptionDialogModel, InvalidProfileLeavesEmptyLists) {
  settings.ProfileIndex = 0;
  EXPECT_FALSE(dialog.Show("/out", settings));
  for (TOptionList list : kAllOptionLists) EXPECT_TRUE(dialog.Items(list).empty());
  EXPECT_EQ(dialog.Accept(settings), std::string(kNoProfileMessage));
}

}  // namespace
