/*
 * Holds the one table that maps each option name the engine handles itself to its value kind and
 * an action, plus the lookup and the runner. RunOptionEntry converts the text once, by the entry's
 * kind, into a TOptionValue and passes it to the action. Most actions either store that value into
 * one engine field through a Store template or call a setter that does more work. FindOptionEntry
 * scans the table in order and matches case-sensitively.
 */
#include "engine/options/option_vocabulary.h"

#include <algorithm>
#include <cfloat>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/output/output_file.h"
#include "engine/options/value_conversion.h"
#include "engine/options/value_options.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace {

using O = TEngineOptions;

// Actions that store the converted value in one option field.
template <auto Member>
void StoreFlag(TCustomFFmpeg& e, const std::string&, const TOptionValue& v) {
  // Applies a TEngineOptions member pointer to the engine object. One template is therefore
  // instantiated per field, and each fits the TOptionAction signature without a lambda.
  e.*Member = v.Flag;
}
template <auto Member>
void StoreTrue(TCustomFFmpeg& e, const std::string&, const TOptionValue&) {
  // Serves None entries such as "copyts": the option's presence alone turns the field on, whatever
  // value the line carries.
  e.*Member = true;
}
template <auto Member>
void StoreInt(TCustomFFmpeg& e, const std::string&, const TOptionValue& v) {
  e.*Member = v.Int;
}
template <auto Member>
void StoreInt64(TCustomFFmpeg& e, const std::string&, const TOptionValue& v) {
  e.*Member = v.Int64;
}
// The float fields are 32-bit: a value beyond their range is kept at its edge.
template <auto Member>
void StoreFloat(TCustomFFmpeg& e, const std::string&, const TOptionValue& v) {
  // For example, 1e40 is stored as FLT_MAX rather than going through an out-of-range
  // double-to-float conversion.
  e.*Member = float(std::clamp(v.Float, double(-FLT_MAX), double(FLT_MAX)));
}
template <auto Member>
void StoreText(TCustomFFmpeg& e, const std::string&, const TOptionValue& v) {
  e.*Member = v.Text;
}
// "ar", "ac": values <= 0 leave the field as it is.
template <auto Member>
void StorePositiveInt(TCustomFFmpeg& e, const std::string&, const TOptionValue& v) {
  // So "ar=0" or "ac=-1" keeps the earlier sample rate or channel count.
  if (v.Int > 0) e.*Member = v.Int;
}
// "vframes", "aframes", "dframes": the frame limit of one media type.
template <int MediaType>
void StoreMaxFrames(TCustomFFmpeg& e, const std::string&, const TOptionValue& v) {
  // The media-type number indexes MaxFrames directly, so a type beyond the array is rejected at
  // compile time.
  static_assert(MediaType >= 0 && MediaType < int(std::tuple_size_v<decltype(O::MaxFrames)>));
  e.MaxFrames[MediaType] = v.Int;
}

// Names taken from the command-line transcoder that have no meaning here.
void DoNothing(TCustomFFmpeg& e, const std::string& name, const TOptionValue&) {
  // Logs at info level and changes no state, so a list containing such a name is accepted rather
  // than refused.
  e.Log(EngineLevelInfo, "Do nothing: option - " + name);
}

void NotImplemented(TCustomFFmpeg&, const std::string& name, const TOptionValue&) {
  // Raising here ends ApplyOptionList at this line; the lines before it stay applied.
  throw FFmpegException("TODO: option - " + name);
}

// The container the "newvideo", "newaudio" and "newsubtitle" streams join.
AVFormatContext* LastOutputFile(TCustomFFmpeg& e, const std::string& name) {
  int last = e.OutputFileCount - 1;
  // Both the count range and the slot are checked before use, so a new-stream option given before
  // any output exists raises instead of indexing outside OutputFiles.
  if (last < 0 || last >= MaxFiles || !e.OutputFiles[last])
    throw FFmpegException("Option " + name + " needs an output file to add the stream to");
  return e.OutputFiles[last];
}

// A new stream takes the codec its line names ("newaudio=copy" copies the
// next mapped stream); without a value the codec options given so far apply.
void NewStream(TCustomFFmpeg& e, const std::string& name, TCodecKind kind, const std::string& codec,
               void (*make)(TCustomFFmpeg&, AVFormatContext*)) {
  AVFormatContext* oc = LastOutputFile(e, name);
  // The codec is set before make runs, so the new stream takes it. An empty value leaves the codec
  // settings as they were.
  if (!codec.empty()) SetCodecName(e, kind, codec);
  make(e, oc);
}

// One signature for every action written out in the table.
#define QV_ACTION(...)                                                   \
  [](TCustomFFmpeg& e, const std::string& name, const TOptionValue& v) { \
    (void)e;                                                             \
    (void)name;                                                          \
    (void)v;                                                             \
    __VA_ARGS__;                                                         \
  }

using K = TValueKind;

// Order matters: it is the search order of FindOptionEntry and the order OptionVocabulary lists. A
// second entry with an existing name would never be reached. TextKeepOnEmpty entries make an empty
// value a no-op, so "vcodec=" does not clear a codec chosen earlier.
const TOptionEntry kVocabulary[] = {
    // ---- Containers, files and time ----
    {"f", K::TextKeepOnEmpty, QV_ACTION(SetFormat(e, v.Text))},
    {"map", K::Text, QV_ACTION(AddStreamMap(e, v.Text))},
    {"map_meta_data", K::Text, QV_ACTION(AddMetaDataMap(e, v.Text))},
    {"map_metadata", K::Text, QV_ACTION(SetMetaDataSource(e, v.Text))},
    {"t", K::Text, QV_ACTION(SetTimeValue(e, name, v.Text))},
    {"fs", K::Int64, StoreInt64<&O::LimitFileSize>},
    {"ss", K::Text, QV_ACTION(SetTimeValue(e, name, v.Text))},
    {"itsoffset", K::Text, QV_ACTION(SetTimeValue(e, name, v.Text))},
    {"itsscale", K::Text, QV_ACTION(SetInputTsScale(e, v.Text))},
    {"timestamp", K::Text, QV_ACTION(SetTimeValue(e, name, v.Text))},
    {"metadata", K::Text, QV_ACTION(AddMetadata(e, v.Text))},
    {"loop_input", K::Flag, StoreFlag<&O::LoopInput>},
    {"loop_output", K::Int, StoreInt<&O::LoopOutput>},
    {"programid", K::Int, StoreInt<&O::ProgramId>},
    {"copyts", K::None, StoreTrue<&O::CopyTimestamps>},
    {"shortest", K::Flag, StoreFlag<&O::Shortest>},
    {"dts_delta_threshold", K::Float, StoreFloat<&O::DtsDeltaThreshold>},
    {"muxdelay", K::Float, StoreFloat<&O::MuxMaxDelay>},
    {"muxpreload", K::Float, StoreFloat<&O::MuxPreload>},
    {"isync", K::Flag, StoreFlag<&O::InputSync>},
    {"target", K::Text, QV_ACTION(SetTarget(e, v.Text))},

    // ---- Video ----
    {"vcodec", K::TextKeepOnEmpty, QV_ACTION(SetCodecName(e, TCodecKind::Video, v.Text))},
    {"b", K::TextKeepOnEmpty, QV_ACTION(SetBitrate(e, name, v.Text))},
    {"vb", K::TextKeepOnEmpty, QV_ACTION(SetBitrate(e, name, v.Text))},
    {"vframes", K::Int, StoreMaxFrames<AVMEDIA_TYPE_VIDEO>},
    {"r", K::TextKeepOnEmpty, QV_ACTION(SetFrameRate(e, v.Text))},
    {"s", K::TextKeepOnEmpty, QV_ACTION(SetFrameSize(e, v.Text))},
    {"aspect", K::TextKeepOnEmpty, QV_ACTION(SetFrameAspectRatio(e, v.Text))},
    {"pix_fmt", K::Text, QV_ACTION(SetFramePixFmt(e, v.Text))},
    {"croptop", K::Int, QV_ACTION(SetFrameCrop(e, name, v.Int))},
    {"cropbottom", K::Int, QV_ACTION(SetFrameCrop(e, name, v.Int))},
    {"cropleft", K::Int, QV_ACTION(SetFrameCrop(e, name, v.Int))},
    {"cropright", K::Int, QV_ACTION(SetFrameCrop(e, name, v.Int))},
    {"padtop", K::Int, QV_ACTION(SetFramePad(e, name, v.Int))},
    {"padbottom", K::Int, QV_ACTION(SetFramePad(e, name, v.Int))},
    {"padleft", K::Int, QV_ACTION(SetFramePad(e, name, v.Int))},
    {"padright", K::Int, QV_ACTION(SetFramePad(e, name, v.Int))},
    {"padcolor", K::Int, QV_ACTION(SetPadColor(e, v.Int))},
    {"intra", K::Flag, StoreFlag<&O::IntraOnly>},
    {"vn", K::Flag, StoreFlag<&O::VideoDisable>},
    {"vdt", K::Int, StoreInt<&O::VideoDiscard>},
    {"qscale", K::Float, QV_ACTION(SetQScale(e, v.Float))},
    {"rc_override", K::Text, StoreText<&O::VideoRcOverride>},
    {"me_threshold", K::Int, StoreInt<&O::MeThreshold>},
    {"sameq", K::Flag, StoreFlag<&O::SameQuality>},
    {"pass", K::Int, QV_ACTION(SetPassNumber(e, v.Int))},
    {"passlogfile", K::Text, StoreText<&O::PassLogFilePrefix>},
    {"deinterlace", K::Flag, StoreFlag<&O::Deinterlace>},
    {"psnr", K::Flag, StoreFlag<&O::ComputePsnr>},
    {"vstats", K::None, QV_ACTION(SetVstats(e))},
    {"vstats_file", K::Text, QV_ACTION(SetVstatsFile(e, v.Text))},
    {"vhook", K::Text, QV_ACTION(AddVideoHook(e, v.Text))},
    {"vfilters", K::TextKeepOnEmpty, StoreText<&O::VideoFilters>},
    {"intra_matrix", K::Text, QV_ACTION(SetMatrix(e, name, v.Text))},
    {"inter_matrix", K::Text, QV_ACTION(SetMatrix(e, name, v.Text))},
    {"top", K::Int, StoreInt<&O::TopFieldFirst>},
    {"dc", K::Int, StoreInt<&O::IntraDcPrecision>},
    {"vtag", K::TextKeepOnEmpty, QV_ACTION(SetCodecTag(e, name, v.Text))},
    {"qphist", K::Flag, StoreFlag<&O::QpHistogram>},
    {"force_fps", K::Flag, StoreFlag<&O::ForceFps>},
    {"vsync", K::Int, StoreInt<&O::VideoSyncMethod>},
    {"vglobal", K::Int, StoreInt<&O::GlobalHeaderFlags>},
    {"vc", K::Int, StoreInt<&O::VideoChannel>},
    {"tvstd", K::Text, StoreText<&O::VideoStandard>},
    {"newvideo", K::Text, QV_ACTION(NewStream(e, name, TCodecKind::Video, v.Text, NewVideoStream))},

    // ---- Audio and subtitles ----
    {"acodec", K::TextKeepOnEmpty, QV_ACTION(SetCodecName(e, TCodecKind::Audio, v.Text))},
    {"ab", K::TextKeepOnEmpty, QV_ACTION(SetBitrate(e, name, v.Text))},
    {"aframes", K::Int, StoreMaxFrames<AVMEDIA_TYPE_AUDIO>},
    {"dframes", K::Int, StoreMaxFrames<AVMEDIA_TYPE_DATA>},
    {"aq", K::Float, StoreFloat<&O::AudioQScale>},
    {"ar", K::Int, StorePositiveInt<&O::AudioSampleRate>},
    {"ac", K::Int, StorePositiveInt<&O::AudioChannels>},
    {"an", K::Flag, StoreFlag<&O::AudioDisable>},
    {"atag", K::TextKeepOnEmpty, QV_ACTION(SetCodecTag(e, name, v.Text))},
    {"vol", K::Int, StoreInt<&O::AudioVolume>},
    {"alang", K::Text, StoreText<&O::AudioLanguage>},
    {"sample_fmt", K::Text, QV_ACTION(SetAudioSampleFmt(e, v.Text))},
    {"async", K::Int, StoreInt<&O::AudioSyncMethod>},
    {"adrift_threshold", K::Float, StoreFloat<&O::AudioDriftThreshold>},
    {"newaudio", K::Text, QV_ACTION(NewStream(e, name, TCodecKind::Audio, v.Text, NewAudioStream))},
    {"sn", K::Flag, StoreFlag<&O::SubtitleDisable>},
    {"scodec", K::TextKeepOnEmpty, QV_ACTION(SetCodecName(e, TCodecKind::Subtitle, v.Text))},
    {"slang", K::Text, StoreText<&O::SubtitleLanguage>},
    {"newsubtitle", K::Text,
     QV_ACTION(NewStream(e, name, TCodecKind::Subtitle, v.Text, NewSubtitleStream))},
    {"absf", K::TextKeepOnEmpty, QV_ACTION(AddBitstreamFilter(e, name, v.Text))},
    {"vbsf", K::TextKeepOnEmpty, QV_ACTION(AddBitstreamFilter(e, name, v.Text))},
    {"sbsf", K::TextKeepOnEmpty, QV_ACTION(AddBitstreamFilter(e, name, v.Text))},

    // ---- Logging, debugging and behaviour of the run ----
    {"v", K::Int, QV_ACTION(e.SetLogLevel(v.Int))},
    {"dump", K::Flag, StoreFlag<&O::PacketDump>},
    {"hex", K::Flag, StoreFlag<&O::HexDump>},
    {"re", K::Flag, StoreFlag<&O::RateEmulation>},
    {"xerror", K::None, StoreTrue<&O::ExitOnError>},
    {"copyinkf", K::Int, StoreInt<&O::CopyInitialNonKeyFrames>},
    {"threads", K::None, NotImplemented},

    // ---- Accepted and ignored ----
    {"L", K::None, DoNothing},
    {"h", K::None, DoNothing},
    {"version", K::None, DoNothing},
    {"formats", K::None, DoNothing},
    {"i", K::None, DoNothing},
    {"y", K::None, DoNothing},
    {"benchmark", K::None, DoNothing},
    {"apre", K::None, DoNothing},
    {"vpre", K::None, DoNothing},
    {"spre", K::None, DoNothing},
};

#undef QV_ACTION

}  // namespace

// The array converts to a span over all its entries; the table is never copied.
std::span<const TOptionEntry> OptionVocabulary() { return kVocabulary; }

const TOptionEntry* FindOptionEntry(std::string_view name) {
  // string_view equality is exact, so "F" does not find "f". The unknown name then falls through
  // to the private and codec options.
  for (const TOptionEntry& entry : kVocabulary)
    if (entry.Name == name) return &entry;
  return nullptr;
}

void RunOptionEntry(TCustomFFmpeg& e, const TOptionEntry& entry, const std::string& name,
                    const std::string& text) {
  // Text binds by reference to the caller's string, so the value lives only as long as `text`,
  // which covers this call.
  TOptionValue value{text};
  // None and Text pass the text unconverted. With no default case, a kind added later must be
  // handled here, or its members stay zero.
  switch (entry.Kind) {
    case TValueKind::None:
    case TValueKind::Text:
      break;
    case TValueKind::TextKeepOnEmpty:
      // Returning before the action means an empty "vcodec=" or "b=" changes nothing at all.
      if (text.empty()) return;
      break;
    case TValueKind::Flag:
      // A conversion that raises skips the action, so a bad number leaves the option state
      // unchanged.
      value.Flag = StrToFlag(text);
      break;
    case TValueKind::Int:
      value.Int = StrToInt(text);
      break;
    case TValueKind::Int64:
      value.Int64 = StrToInt64(text);
      break;
    case TValueKind::Float:
      value.Float = StrToFloat(text);
      break;
  }
  entry.Action(e, name, value);
}
