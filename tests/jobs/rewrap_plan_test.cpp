// Which container a re-wrap chooses and the lines that copy every stream.
#include "jobs/rewrap_plan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "libbinding/ffapi.h"
#include "tests/support/library_setup.h"

namespace {

struct TStreamSpec {
  AVMediaType type;
  AVCodecID codec;
  bool cover = false;
};

struct TPlanCase {
  std::string name;
  std::vector<TStreamSpec> streams;
  std::string extension;
  std::string lines;
  std::string refusal;  // part of it; empty: none
  std::size_t leftOut = 0;
};

TRewrapPlan PlanFor(const std::vector<TStreamSpec>& streams) {
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> context(
      ff.avformat_alloc_context(), [](AVFormatContext* c) { ff.avformat_free_context(c); });
  for (const TStreamSpec& spec : streams) {
    AVStream* st = ff.avformat_new_stream(context.get(), nullptr);
    st->codecpar->codec_type = spec.type;
    st->codecpar->codec_id = spec.codec;
    if (spec.cover) st->disposition |= AV_DISPOSITION_ATTACHED_PIC;
  }
  return PlanRewrap(*context);
}

TEST(RewrapPlan, ChoosesTheContainerAndCopiesEveryStream) {
  EnsureLibrariesLoaded();
  constexpr auto V = AVMEDIA_TYPE_VIDEO;
  constexpr auto A = AVMEDIA_TYPE_AUDIO;
  constexpr auto S = AVMEDIA_TYPE_SUBTITLE;
  const TPlanCase cases[] = {
      {"phone video",
       {{V, AV_CODEC_ID_H264}, {A, AV_CODEC_ID_AAC}},
       ".mp4",
       "map=0:0\nmap=0:1\nmovflags=+faststart\n",
       "",
       0},
      // The output opens one stream of each kind in the order pictures,
      // sound, captions; the rest follow in file order.
      {"dubbed film with captions",
       {{V, AV_CODEC_ID_H264}, {A, AV_CODEC_ID_AAC}, {A, AV_CODEC_ID_AC3}, {S, AV_CODEC_ID_SUBRIP}},
       ".mkv",
       "map=0:0\nmap=0:1\nmap=0:3\nmap=0:2\nnewaudio=copy\n",
       "",
       0},
      {"sound stored first",
       {{A, AV_CODEC_ID_MP3}, {V, AV_CODEC_ID_MPEG4}},
       ".mp4",
       "map=0:1\nmap=0:0\nmovflags=+faststart\n",
       "",
       0},
      {"web video",
       {{V, AV_CODEC_ID_VP9}, {A, AV_CODEC_ID_OPUS}},
       ".mkv",
       "map=0:0\nmap=0:1\n",
       "",
       0},
      {"two pictures",
       {{V, AV_CODEC_ID_HEVC}, {V, AV_CODEC_ID_HEVC}, {A, AV_CODEC_ID_EAC3}},
       ".mp4",
       "map=0:0\nmap=0:2\nmap=0:1\nnewvideo=copy\nmovflags=+faststart\n",
       "",
       0},
      // A cover and a font are not tracks: left out, and said so.
      {"cover and font",
       {{A, AV_CODEC_ID_FLAC},
        {V, AV_CODEC_ID_MJPEG, true},
        {AVMEDIA_TYPE_ATTACHMENT, AV_CODEC_ID_TTF}},
       ".mkv",
       "map=0:0\n",
       "",
       2},
      // Codecs without a Matroska name of their own go under their Windows
      // tags, as in AVI.
      {"windows media",
       {{V, AV_CODEC_ID_WMV2}, {A, AV_CODEC_ID_WMAV2}},
       ".mkv",
       "map=0:0\nmap=0:1\n",
       "",
       0},
      {"phone recording",
       {{V, AV_CODEC_ID_H263}, {A, AV_CODEC_ID_AMR_NB}},
       ".mkv",
       "map=0:0\nmap=0:1\n",
       "",
       0},
      {"realmedia",
       {{V, AV_CODEC_ID_RV10}, {A, AV_CODEC_ID_COOK}},
       ".mkv",
       "",
       "视频流 1 (rv10)",
       0},
      // MP4's captions with sound MP4 does not take: Matroska has no place
      // for those captions.
      {"mp4 captions beside opus",
       {{V, AV_CODEC_ID_H264}, {A, AV_CODEC_ID_OPUS}, {S, AV_CODEC_ID_MOV_TEXT}},
       ".mkv",
       "",
       "字幕流 1 (mov_text)",
       0},
  };
  for (const TPlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TRewrapPlan plan = PlanFor(c.streams);
    EXPECT_EQ(plan.Extension, c.extension);
    if (c.refusal.empty()) {
      EXPECT_EQ(plan.Refusal, "");
      EXPECT_EQ(plan.OptionLines, c.lines);
    } else {
      EXPECT_NE(plan.Refusal.find(c.refusal), std::string::npos) << plan.Refusal;
    }
    EXPECT_EQ(plan.LeftOut.size(), c.leftOut);
  }
}

}  // namespace
