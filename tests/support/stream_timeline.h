// Where the sound and the pictures of a media file start, end, and where a
// mark lies in each (the first loud sample, the first bright picture), read
// by decoding every frame. A fixture made with TFixtureSpec::blankUntil has
// such a mark at that moment, so a test finds where a moment of the source
// lands in an output by its content, not by what the output declares.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

// Seconds on the file's clock; -1 where the stream or its mark is missing.
struct TStreamTimeline {
  double Start = -1;        // the first decoded frame
  double Mark = -1;         // the first loud sample or bright picture
  double End = -1;          // the end of the last decoded frame
  double FrameSeconds = 0;  // pictures: the time one frame lasts; sound: 0
};

struct TFileTimelines {
  TStreamTimeline Audio, Video;  // of the best stream of each type
};

// Decodes the whole file (through the "unicode:utf8:" opener when its name
// needs it). Throws std::runtime_error when the file cannot be opened.
TFileTimelines ReadTimelines(const std::string& path);

// A window's length that runs to where each stream of the source ends.
inline constexpr double kToTheSourcesEnd = -1;

// The output of a cut from `start` lasting `length` seconds holds that
// window of the source in both streams: each starts at the source's content
// of `start` (its mark lies as far into the output as into the window) and
// lasts `length`, and the two start together; sound within 30 ms, pictures
// within 30 ms or, where their length or a new frame rate can only be met
// on the output's frames, within one of those.
inline void ExpectHoldsWindow(const TFileTimelines& source, const TFileTimelines& cut, double start,
                              double length) {
  constexpr double kTolerance = 0.030;
  // The source's clock counts from its earliest stream, as a start time does.
  const double origin = std::min(source.Audio.Start, source.Video.Start);
  const double frame = cut.Video.FrameSeconds * 1.01;
  const bool sameFrames =
      std::abs(cut.Video.FrameSeconds - source.Video.FrameSeconds) < 0.01 * cut.Video.FrameSeconds;
  const struct {
    const char* name;
    const TStreamTimeline& source;
    const TStreamTimeline& cut;
    double markTolerance, lengthTolerance;
  } streams[] = {{"audio", source.Audio, cut.Audio, kTolerance, kTolerance},
                 {"video", source.Video, cut.Video, sameFrames ? kTolerance : frame, frame}};
  for (const auto& s : streams) {
    SCOPED_TRACE(s.name);
    ASSERT_GE(s.source.Mark - origin, start) << "the source's mark lies before the window";
    ASSERT_GE(s.cut.Mark, 0) << "the mark is missing from the output";
    EXPECT_NEAR(s.cut.Mark - s.cut.Start, s.source.Mark - origin - start, s.markTolerance);
    const double wanted = length >= 0 ? length : s.source.End - origin - start;
    EXPECT_NEAR(s.cut.End - s.cut.Start, wanted, s.lengthTolerance);
  }
  EXPECT_NEAR(cut.Video.Start, cut.Audio.Start, kTolerance);
}
