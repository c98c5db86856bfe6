#include "jobs/rewrap_plan.h"

#include <algorithm>
#include <array>

extern "C" {
#include <libavformat/avformat.h>
}

#include "libbinding/ffapi.h"

namespace {

struct TKind {
  AVMediaType Type;
  std::string_view Name;     // as the user reads it
  std::string_view NewLine;  // the line that adds one more copied stream
};
// In the order the output opens its own streams.
constexpr std::array<TKind, 3> kKinds = {{
    {AVMEDIA_TYPE_VIDEO, "视频流", "newvideo=copy"},
    {AVMEDIA_TYPE_AUDIO, "音频流", "newaudio=copy"},
    {AVMEDIA_TYPE_SUBTITLE, "字幕流", "newsubtitle=copy"},
}};

// Codecs that players of MP4 files take; anything else goes into Matroska,
// which carries nearly everything.
constexpr AVCodecID kMp4Codecs[] = {
    AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_AV1,  AV_CODEC_ID_MPEG4, AV_CODEC_ID_AAC,
    AV_CODEC_ID_MP3,  AV_CODEC_ID_AC3,  AV_CODEC_ID_EAC3, AV_CODEC_ID_ALAC,  AV_CODEC_ID_MOV_TEXT,
};

bool FitsMp4(AVCodecID id) {
  return std::find(std::begin(kMp4Codecs), std::end(kMp4Codecs), id) != std::end(kMp4Codecs);
}

// RealMedia's codecs: Matroska names them, but its muxer cannot write them.
constexpr AVCodecID kMatroskaCannotWrite[] = {
    AV_CODEC_ID_RV10,   AV_CODEC_ID_RV20, AV_CODEC_ID_RV30, AV_CODEC_ID_RV40,   AV_CODEC_ID_RA_144,
    AV_CODEC_ID_RA_288, AV_CODEC_ID_SIPR, AV_CODEC_ID_COOK, AV_CODEC_ID_ATRAC3,
};

// Matroska's own codec names, else the Windows tags it stores pictures
// (VFW) and sound (ACM) under, as AVI and ASF do.
bool FitsMatroska(AVCodecID id, AVMediaType type) {
  if (std::find(std::begin(kMatroskaCannotWrite), std::end(kMatroskaCannotWrite), id) !=
      std::end(kMatroskaCannotWrite))
    return false;
  const AVOutputFormat* matroska = ff.av_guess_format("matroska", nullptr, nullptr);
  if (matroska && ff.avformat_query_codec(matroska, id, FF_COMPLIANCE_NORMAL) == 1) return true;
  const AVCodecTag* const video[] = {ff.avformat_get_riff_video_tags(), nullptr};
  const AVCodecTag* const audio[] = {ff.avformat_get_riff_audio_tags(), nullptr};
  if (type == AVMEDIA_TYPE_VIDEO) return ff.av_codec_get_tag(video, id) != 0;
  if (type == AVMEDIA_TYPE_AUDIO) return ff.av_codec_get_tag(audio, id) != 0;
  return false;
}

std::string CodecName(AVCodecID id) {
  const char* name = ff.avcodec_get_name(id);
  return name ? name : "?";
}

}  // namespace

TRewrapPlan PlanRewrap(const AVFormatContext& source) {
  TRewrapPlan plan;
  // Per kind, the source's streams of it in file order; a cover picture is
  // an attachment, not a picture track.
  std::array<std::vector<unsigned>, kKinds.size()> streams;
  bool mp4 = true;
  for (unsigned i = 0; i < source.nb_streams; ++i) {
    const AVStream* st = source.streams[i];
    const AVCodecParameters* par = st->codecpar;
    const auto kind = std::find_if(kKinds.begin(), kKinds.end(),
                                   [&](const TKind& k) { return k.Type == par->codec_type; });
    if (kind == kKinds.end() || (st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      plan.LeftOut.push_back("#" + std::to_string(i) + " (" + CodecName(par->codec_id) + ")");
      continue;
    }
    auto& list = streams[std::size_t(kind - kKinds.begin())];
    list.push_back(i);
    if (!FitsMatroska(par->codec_id, par->codec_type) && plan.Refusal.empty())
      plan.Refusal = std::string(kRewrapRefusedMessage) + std::string(kind->Name) + " " +
                     std::to_string(list.size()) + " (" + CodecName(par->codec_id) + ")";
    mp4 = mp4 && FitsMp4(par->codec_id);
  }
  plan.Extension = mp4 ? ".mp4" : ".mkv";

  std::string maps, extra;
  for (std::size_t k = 0; k < kKinds.size(); ++k)
    if (!streams[k].empty()) maps += "map=0:" + std::to_string(streams[k].front()) + "\n";
  for (std::size_t k = 0; k < kKinds.size(); ++k)
    for (std::size_t n = 1; n < streams[k].size(); ++n) {
      maps += "map=0:" + std::to_string(streams[k][n]) + "\n";
      extra += std::string(kKinds[k].NewLine) + "\n";
    }
  plan.OptionLines = maps + extra;
  if (mp4) plan.OptionLines += "movflags=+faststart\n";
  return plan;
}
