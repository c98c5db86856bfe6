// The option-list text, the dispatcher over the vocabulary, the value kinds,
// the library option fallback and the typed setters, on an engine with its
// option contexts allocated by the real libraries.
#include "engine/options/option_list.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/codec_options.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/core/hook_modules.h"
#include "engine/core/log_levels.h"
#include "engine/options/option_vocabulary.h"
#include "engine/options/typed_setters.h"
#include "engine/options/value_conversion.h"
#include "libbinding/ffapi.h"
#include "libbinding/loader.h"
#include "tests/support/library_setup.h"

namespace {

// The library log callback may run on other threads, so the buffer it appends to is guarded by
// this mutex.
std::mutex gLogLock;
std::string gLibraryLog;

// Each message is formatted into 1024 bytes, and vsnprintf truncates longer ones. Messages carry
// their own line breaks, so none is added.
void CaptureLibraryLog(void*, int, const char* format, va_list args) {
  char line[1024];
  std::vsnprintf(line, sizeof line, format, args);
  std::lock_guard lock(gLogLock);
  gLibraryLog += line;
}

class OptionListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureLibrariesLoaded();
    // The callback is installed before Reinitialize so the setup's own messages are caught, then
    // thrown away by the TakeLibraryLog below.
    TFFmpegLoader::Instance().SetLogCallback(CaptureLibraryLog);
    e_.Reinitialize();
    ASSERT_TRUE(e_.OptionContexts.Allocated());
    // Engine log lines are recorded as "level text", which is the form DoNothingNamesLogAtLevelOne
    // compares against.
    e_.OnLog = [this](TCustomFFmpeg&, int level, const std::string& text) {
      engineLog_.push_back(std::to_string(level) + " " + text);
    };
    TakeLibraryLog();
  }
  // The library log level is reset because DebugOptionRaisesTheLogLevel raises it to debug.
  void TearDown() override { SetLibraryLogLevel(EngineLevelInfo); }

  // exchange takes the text and empties the buffer in one locked step, so no line is lost between
  // reading and clearing.
  static std::string TakeLibraryLog() {
    std::lock_guard lock(gLogLock);
    return std::exchange(gLibraryLog, "");
  }
  // Option contexts are indexed by media type, and the holder keeps ownership.
  AVCodecContext* Context(AVMediaType type) { return e_.OptionContexts.CodecContexts[type].get(); }

  TCustomFFmpeg e_;
  std::vector<std::string> engineLog_;
};

// One option-list text, what it must leave in the engine, and the error it
// must raise (empty: none).
struct TListCase {
  // One option per line, as a bare name or name=value.
  const char* text;
  std::function<bool(const TCustomFFmpeg&)> check;
  // Compared with what() of any exception the list raises.
  const char* error = "";
};

TEST_F(OptionListTest, ListsSetTheEngineFields) {
  // vn=0 clears the flag while vn=no sets it. An empty vcodec keeps the earlier name, but an empty
  // alang clears the language. ar=0 and ac=-1 keep the defaults 44100 and 2. A refused value
  // leaves its field at INT_MAX or -99999. In "vn\nthreads=2\nan" the error at threads stops the
  // list before an.
  const TListCase cases[] = {
      {"vn", [](const TCustomFFmpeg& e) { return e.VideoDisable; }},
      {"vn\nvn=0", [](const TCustomFFmpeg& e) { return !e.VideoDisable; }},
      {"vn=no", [](const TCustomFFmpeg& e) { return e.VideoDisable; }},
      {"copyts=0", [](const TCustomFFmpeg& e) { return e.CopyTimestamps; }},
      {"xerror=0", [](const TCustomFFmpeg& e) { return e.ExitOnError; }},
      {"vcodec=mpeg4\nvcodec=", [](const TCustomFFmpeg& e) { return e.VideoCodecName == "mpeg4"; }},
      {"alang=chi\nalang=", [](const TCustomFFmpeg& e) { return e.AudioLanguage.empty(); }},
      {"metadata=title=Holiday",
       [](const TCustomFFmpeg& e) {
         // Only the first '=' splits the line, so the value is "title=Holiday", stored as one pair
         // with a count of 1.
         return e.MetadataCount == 1 && e.Metadata.size() == 1 &&
                e.Metadata[0] == std::pair<std::string, std::string>("title", "Holiday");
       }},
      {"ar=0\nac=-1",
       [](const TCustomFFmpeg& e) { return e.AudioSampleRate == 44100 && e.AudioChannels == 2; }},
      {"ar=22050\nac=1",
       [](const TCustomFFmpeg& e) { return e.AudioSampleRate == 22050 && e.AudioChannels == 1; }},
      {"vframes=abc", [](const TCustomFFmpeg& e) { return e.MaxFrames[0] == 2147483647; },
       "'abc' is not a valid integer value"},
      {"aframes=", [](const TCustomFFmpeg& e) { return e.MaxFrames[1] == 2147483647; },
       "'' is not a valid integer value"},
      {"vframes=10\naframes=20\ndframes=30",
       [](const TCustomFFmpeg& e) {
         // MaxFrames is indexed video, audio, data, and the fourth entry keeps its INT_MAX
         // default.
         return e.MaxFrames[0] == 10 && e.MaxFrames[1] == 20 && e.MaxFrames[2] == 30 &&
                e.MaxFrames[3] == 2147483647;
       }},
      {"fs=9876543210", [](const TCustomFFmpeg& e) { return e.LimitFileSize == 9876543210LL; }},
      {"muxdelay=0.25\nadrift_threshold=1e-1",
       [](const TCustomFFmpeg& e) {
         // The exact float comparisons hold because both texts convert to the same floats as the
         // literals, and an exponent is accepted.
         return e.MuxMaxDelay == 0.25f && e.AudioDriftThreshold == 0.1f;
       }},
      {"aq=1,5", [](const TCustomFFmpeg& e) { return e.AudioQScale == -99999.0f; },
       "'1,5' is not a valid floating point value"},
      {"vfilters=scale=320:240\nvfilters=",
       [](const TCustomFFmpeg& e) { return e.VideoFilters == "scale=320:240"; }},
      {"tvstd=pal\nrc_override=2,10,-5\npasslogfile=/tmp/x",
       [](const TCustomFFmpeg& e) {
         // Strings are stored verbatim, commas and slashes included.
         return e.VideoStandard == "pal" && e.VideoRcOverride == "2,10,-5" &&
                e.PassLogFilePrefix == "/tmp/x";
       }},
      {"vn\nthreads=2\nan",
       [](const TCustomFFmpeg& e) { return e.VideoDisable && !e.AudioDisable; },
       "TODO: option - threads"},
      // Names match exactly: these reach the libraries and are not found there.
      {"-vcodec=mpeg4\nVcodec=mpeg4",
       [](const TCustomFFmpeg& e) {
         // The leading '-' and the capital letter match no vocabulary entry, and the libraries do
         // not know the names either, so nothing is recorded.
         return e.VideoCodecName.empty() && e.OptionContexts.OptionNames.empty();
       }},
      // The three stream adders wait for the second pass.
      {"newaudio\nnewvideo\nnewsubtitle\nsn",
       [](const TCustomFFmpeg& e) { return e.SubtitleDisable; }},
  };
  // Each case gets a fresh engine. Any std::exception is caught so that its message, not its type,
  // is compared. No case may log to the engine or the libraries.
  for (const TListCase& c : cases) {
    SCOPED_TRACE(c.text);
    e_.Reinitialize();
    engineLog_.clear();
    std::string error;
    try {
      ApplyOptionList(e_, c.text, false);
    } catch (const std::exception& ex) {
      error = ex.what();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(c.check(e_));
    EXPECT_TRUE(engineLog_.empty());
    EXPECT_EQ(TakeLibraryLog(), "");
  }
}

TEST_F(OptionListTest, ErrorKindsNameTheirSource) {
  // Malformed values raise the conversion error, while unhandled options and failed stream adders
  // raise FFmpegException.
  EXPECT_THROW(ApplyOptionList(e_, "vframes=abc", false), EConvertError);
  EXPECT_THROW(ApplyOptionList(e_, "threads=2", false), FFmpegException);
  // Without an output file there is nothing to add a stream to.
  EXPECT_THROW(ApplyOptionList(e_, "newaudio", true), FFmpegException);
  // A corrupt count is refused rather than read past the table.
  e_.OutputFileCount = MaxFiles + 1;
  EXPECT_THROW(ApplyOptionList(e_, "newvideo", true), FFmpegException);
  // The count is set back so the engine is not left claiming more outputs than its table holds.
  e_.OutputFileCount = 0;
}

TEST_F(OptionListTest, TableLimitsAreRefusedNotOverrun) {
  auto repeat = [](const std::string& line, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += line + "\n";
    return text;
  };
  // "hook" plus MaxHookWords words is one word over the limit.
  std::string manyWords = "hook";
  for (int i = 1; i <= MaxHookWords; ++i) manyWords += " w";
  struct TCase {
    std::string text;
    std::function<bool(const TCustomFFmpeg&)> check;
  } cases[] = {
      {repeat("map=0:0", MaxStreamSlots + 1),
       [](const TCustomFFmpeg& e) { return e.StreamMapCount == MaxStreamSlots; }},
      {repeat("map_meta_data=0:0", MaxFiles + 1),
       [](const TCustomFFmpeg& e) { return e.MetaDataMapCount == MaxFiles; }},
      {"itsscale=20:2", [](const TCustomFFmpeg&) { return true; }},
      {"vhook=" + manyWords, [](const TCustomFFmpeg& e) { return e.HookModules.empty(); }},
  };
  // Every case throws, and its check shows the table was filled to its limit and no further.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    e_.Reinitialize();
    EXPECT_THROW(ApplyOptionList(e_, c.text, false), FFmpegException);
    EXPECT_TRUE(c.check(e_));
  }
  e_.Reinitialize();
  e_.InputFileCount = MaxFiles;  // no next input: nowhere to keep a scale
  EXPECT_THROW(ApplyOptionList(e_, "itsscale=1:2", false), FFmpegException);
  // The count is set back after the test.
  e_.InputFileCount = 0;
}

TEST_F(OptionListTest, SecondPassDispatchesOnlyTheStreamAdders) {
  // No output file: the adder raises, which shows it was dispatched; the
  // other lines are not applied again.
  try {
    ApplyOptionList(e_, "vn\nnewsubtitle\nan", true);
    ADD_FAILURE() << "newsubtitle was not dispatched";
  } catch (const FFmpegException& ex) {
    EXPECT_NE(std::string(ex.what()).find("newsubtitle"), std::string::npos) << ex.what();
  }
  // The second pass skips vn and an, so both flags keep their defaults.
  EXPECT_FALSE(e_.VideoDisable);
  EXPECT_FALSE(e_.AudioDisable);
}

TEST_F(OptionListTest, LineBreaksAndSurroundingBlanksDoNotMatter) {
  // LF, CRLF and bare CR line ends, blank lines, leading spaces and trailing blanks must all give
  // the same four settings.
  const char* texts[] = {
      "vcodec=mpeg4\nar=22050\nvn\nalang=eng",
      "\r\n\r\n  vcodec=mpeg4\r\nar=22050\r\nvn\r\nalang=eng\r\n\r\n",
      "vcodec=mpeg4\rar=22050\rvn\ralang=eng\t \n",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    e_.Reinitialize();
    ApplyOptionList(e_, text, false);
    EXPECT_EQ(e_.VideoCodecName, "mpeg4");
    EXPECT_EQ(e_.AudioSampleRate, 22050);
    EXPECT_TRUE(e_.VideoDisable);
    EXPECT_EQ(e_.AudioLanguage, "eng");
  }
}

TEST_F(OptionListTest, DoNothingNamesLogAtLevelOne) {
  // Options that do nothing are still named, each at level 1 as "Do nothing: option - name".
  ApplyOptionList(e_, "y\nbenchmark=1\nL", false);
  EXPECT_EQ(engineLog_, (std::vector<std::string>{"1 Do nothing: option - y",
                                                  "1 Do nothing: option - benchmark",
                                                  "1 Do nothing: option - L"}));
  // With no OnLog set, the same path must run without calling it.
  e_.OnLog = nullptr;
  ApplyOptionList(e_, "h", false);  // nobody to tell
}

// Options outside the vocabulary are passed to the libraries' contexts, and each accepted name is
// recorded.
TEST_F(OptionListTest, LibraryOptionsReachTheirContexts) {
  ApplyOptionList(e_, "g=15", false);
  EXPECT_EQ(Context(AVMEDIA_TYPE_VIDEO)->gop_size, 15);
  // "g" is a video option: the audio context keeps its default, the
  // type-less data and attachment contexts take every option.
  TCodecContextPtr fresh(ff.avcodec_alloc_context3(nullptr));
  EXPECT_EQ(Context(AVMEDIA_TYPE_AUDIO)->gop_size, fresh->gop_size);
  EXPECT_EQ(Context(AVMEDIA_TYPE_DATA)->gop_size, 15);
  EXPECT_EQ(e_.OptionContexts.OptionNames, std::vector<std::string>{"g"});

  struct TCase {
    const char* name;
    const char* value;
    bool accepted;
    const char* listed;  // name recorded, when accepted
  } cases[] = {
      {"vflags", "+gray", true, "flags"},        // the prefix rule: "flags" of the video context
      {"ab", "64000", true, "ab"},               // the libraries' audio bit rate
      {"probesize", "5000", true, "probesize"},  // the container context
      {"sws_flags", "bilinear", true, "sws_flags"},  // the scaler context
      {"g", "abc", false, ""},                       // refused value: logged
      {"nosuchoption", "1", false, ""},              // unknown: silent
      {" ", "1", false, ""},
      {"g", " \t", false, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The names are cleared before each case so each case shows only its own record.
    e_.OptionContexts.OptionNames.clear();
    // The return value reports whether any context accepted the option.
    EXPECT_EQ(SetCodecOption(e_, c.name, c.value), c.accepted);
    EXPECT_EQ(e_.OptionContexts.OptionNames,
              c.accepted ? std::vector<std::string>{c.listed} : std::vector<std::string>{});
  }
  // The values accepted earlier remain, and the refused g=abc left gop_size at 15.
  EXPECT_TRUE(Context(AVMEDIA_TYPE_VIDEO)->flags & AV_CODEC_FLAG_GRAY);
  EXPECT_EQ(Context(AVMEDIA_TYPE_AUDIO)->bit_rate, 64000);
  EXPECT_EQ(e_.OptionContexts.FormatContext->probesize, 5000);
  EXPECT_EQ(Context(AVMEDIA_TYPE_VIDEO)->gop_size, 15);
  // The libraries say why first; the engine's line closes the report.
  std::string log = TakeLibraryLog();
  // The engine adds nothing to its own log for the refusal, so the libraries' message is the last
  // line.
  EXPECT_TRUE(log.ends_with("Invalid value \"abc\" for option \"g\"\n")) << log;
  EXPECT_TRUE(engineLog_.empty());

  // The integer variant sets the same contexts without going through text.
  EXPECT_TRUE(SetCodecOptionInt(e_, "maxrate", 900000));
  EXPECT_EQ(Context(AVMEDIA_TYPE_VIDEO)->rc_max_rate, 900000);
}

TEST_F(OptionListTest, DebugOptionRaisesTheLogLevel) {
  // Verbose starts at 1. The "debug" option raises it to 2 and the library level to debug, and
  // TearDown puts the level back.
  ASSERT_EQ(e_.Verbose, 1);
  EXPECT_TRUE(SetCodecOption(e_, "debug", "qp"));
  EXPECT_EQ(e_.Verbose, 2);
  EXPECT_EQ(LibraryLogLevel(), EngineLevelDebug);
}

TEST_F(OptionListTest, CopyContextOptionsCopiesMatchingFlags) {
  ASSERT_TRUE(SetCodecOption(e_, "g", "15"));
  ASSERT_TRUE(SetCodecOption(e_, "b", "500000"));
  TCodecContextPtr fresh(ff.avcodec_alloc_context3(nullptr));
  const int gop = fresh->gop_size;
  const std::int64_t bitRate = fresh->bit_rate;
  // These guards make sure the expected values differ from the defaults, or the copy could not be
  // seen.
  ASSERT_NE(gop, 15);
  ASSERT_NE(bitRate, 500000);
  struct TCase {
    int flags;
    int gop;
    std::int64_t bitRate;
  } cases[] = {
      {AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_ENCODING_PARAM, 15, 500000},
      {AV_OPT_FLAG_AUDIO_PARAM, gop, 500000},  // "g" is no audio option
      {AV_OPT_FLAG_SUBTITLE_PARAM, gop, bitRate},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.flags);
    TCodecContextPtr destination(ff.avcodec_alloc_context3(nullptr));
    // The video-plus-encoding flags copy both values. The audio flag copies only "b", and the
    // subtitle flag copies neither.
    CopyContextOptions(e_, destination.get(), Context(AVMEDIA_TYPE_VIDEO), c.flags);
    EXPECT_EQ(destination->gop_size, c.gop);
    EXPECT_EQ(destination->bit_rate, c.bitRate);
  }
}

TEST_F(OptionListTest, VocabularyHoldsEveryNameOnce) {
  const char* names[] = {
      "f",
      "map",
      "map_meta_data",
      "map_metadata",
      "t",
      "fs",
      "ss",
      "itsoffset",
      "itsscale",
      "timestamp",
      "metadata",
      "loop_input",
      "loop_output",
      "programid",
      "copyts",
      "shortest",
      "dts_delta_threshold",
      "muxdelay",
      "muxpreload",
      "isync",
      "target",
      "vcodec",
      "b",
      "vb",
      "vframes",
      "r",
      "s",
      "aspect",
      "pix_fmt",
      "croptop",
      "cropbottom",
      "cropleft",
      "cropright",
      "padtop",
      "padbottom",
      "padleft",
      "padright",
      "padcolor",
      "intra",
      "vn",
      "vdt",
      "qscale",
      "rc_override",
      "me_threshold",
      "sameq",
      "pass",
      "passlogfile",
      "deinterlace",
      "psnr",
      "vstats",
      "vstats_file",
      "vhook",
      "vfilters",
      "intra_matrix",
      "inter_matrix",
      "top",
      "dc",
      "vtag",
      "qphist",
      "force_fps",
      "vsync",
      "vglobal",
      "vc",
      "tvstd",
      "newvideo",
      "acodec",
      "ab",
      "aframes",
      "dframes",
      "aq",
      "ar",
      "ac",
      "an",
      "atag",
      "vol",
      "alang",
      "sample_fmt",
      "async",
      "adrift_threshold",
      "newaudio",
      "sn",
      "scodec",
      "slang",
      "newsubtitle",
      "absf",
      "vbsf",
      "sbsf",
      "v",
      "dump",
      "hex",
      "re",
      "xerror",
      "copyinkf",
      "threads",
      "L",
      "h",
      "version",
      "formats",
      "i",
      "y",
      "benchmark",
      "apre",
      "vpre",
      "spre",
  };
  // insert returns false for a name already present, which reports a duplicate. Every entry must
  // have an action.
  std::set<std::string_view> listed;
  for (const TOptionEntry& entry : OptionVocabulary()) {
    EXPECT_TRUE(listed.insert(entry.Name).second) << "twice: " << entry.Name;
    EXPECT_NE(entry.Action, nullptr) << entry.Name;
  }
  // Every name is found, and with equal sizes the vocabulary holds no names beyond this list.
  for (const char* name : names) EXPECT_NE(FindOptionEntry(name), nullptr) << name;
  EXPECT_EQ(listed.size(), std::size(names));
}

// Integers accept a leading sign and leading spaces and cover the 32-bit range. Trailing blanks,
// decimals, hex and 2147483648 are refused with the quoted text in the message.
TEST(ValueConversionTest, NumbersOfEachKind) {
  struct TIntCase {
    const char* text;
    bool ok;
    long long value;
  } ints[] = {
      {"0", true, 0},
      {"-12", true, -12},
      {"+7", true, 7},
      {"  5", true, 5},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483648LL},
      {"2147483648", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"5 ", false, 0},
      {"1.0", false, 0},
      {"0x10", false, 0},
      {"abc", false, 0},
  };
  for (const TIntCase& c : ints) {
    SCOPED_TRACE(c.text);
    if (c.ok) {
      EXPECT_EQ(StrToInt(c.text), c.value);
    } else {
      try {
        StrToInt(c.text);
        ADD_FAILURE() << "accepted";
      } catch (const EConvertError& ex) {
        EXPECT_EQ(std::string(ex.what()),
                  std::string("'") + c.text + "' is not a valid integer value");
      }
    }
  }
  // The 64-bit variant covers its full range and refuses the value one past it.
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
  EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);

  // Floats accept a missing leading or trailing digit and an exponent. They refuse commas,
  // trailing text, inf, nan, hex floats, an empty exponent and 1e999, which overflows.
  struct TFloatCase {
    const char* text;
    bool ok;
    double value;
  } floats[] = {
      {"0.5", true, 0.5},  {"-1.25e2", true, -125}, {"3", true, 3},      {".5", true, 0.5},
      {"2.", true, 2},     {" 1.5", true, 1.5},     {"", false, 0},      {".", false, 0},
      {"1,5", false, 0},   {"1.5x", false, 0},      {"inf", false, 0},   {"nan", false, 0},
      {"0x1p3", false, 0}, {"1e", false, 0},        {"1e999", false, 0},
  };
  for (const TFloatCase& c : floats) {
    SCOPED_TRACE(c.text);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(StrToFloat(c.text), c.value);
    } else {
      try {
        StrToFloat(c.text);
        ADD_FAILURE() << "accepted";
      } catch (const EConvertError& ex) {
        EXPECT_EQ(std::string(ex.what()),
                  std::string("'") + c.text + "' is not a valid floating point value");
      }
    }
  }
  // Only "0" gives false, so empty text and "no" both give true.
  EXPECT_FALSE(StrToFlag("0"));
  EXPECT_TRUE(StrToFlag(""));
  EXPECT_TRUE(StrToFlag("no"));
}

TEST(TypedSettersTest, IgnoreTheValuesThatMeanNotGiven) {
  TCustomFFmpeg e;
  // Zero and negative start times mean not given, so StartTime keeps 0.
  SetStartTime(e, 0);
  SetStartTime(e, -5);
  EXPECT_EQ(e.StartTime, 0);
  SetStartTime(e, 1500000);
  EXPECT_EQ(e.StartTime, 1500000);

  SetProgramId(e, -1);
  EXPECT_EQ(e.ProgramId, 0);
  SetProgramId(e, 3);
  EXPECT_EQ(e.ProgramId, 3);

  // 0 keeps RecordingTime at INT64_MAX and TotalOutputDuration at -1. 10000000 µs sets both
  // fields, giving 10000 ms.
  SetRecordingTime(e, 0);
  EXPECT_EQ(e.RecordingTime, INT64_MAX);
  EXPECT_EQ(e.TotalOutputDuration, -1);
  SetRecordingTime(e, 10000000);
  EXPECT_EQ(e.RecordingTime, 10000000);
  EXPECT_EQ(e.TotalOutputDuration, 10000);
  // The millisecond variant ignores -1 and turns 2500 ms into 2500000 µs and 2500 ms.
  SetRecordingTimeMs(e, -1);
  EXPECT_EQ(e.RecordingTime, 10000000);
  SetRecordingTimeMs(e, 2500);
  EXPECT_EQ(e.RecordingTime, 2500000);
  EXPECT_EQ(e.TotalOutputDuration, 2500);

  // -1 keeps the default 256, but 0 is taken as a real volume.
  SetAudioVolume(e, -1);
  EXPECT_EQ(e.AudioVolume, 256);
  SetAudioVolume(e, 0);
  EXPECT_EQ(e.AudioVolume, 0);

  // 0 and -1 are ignored, leaving the defaults 0.7 and 0.5.
  SetMuxMaxDelay(e, 0);
  SetMuxPreload(e, -1);
  EXPECT_FLOAT_EQ(e.MuxMaxDelay, 0.7f);
  EXPECT_FLOAT_EQ(e.MuxPreload, 0.5f);
  SetMuxMaxDelay(e, 0.2f);
  SetMuxPreload(e, 0.3f);
  EXPECT_FLOAT_EQ(e.MuxMaxDelay, 0.2f);
  EXPECT_FLOAT_EQ(e.MuxPreload, 0.3f);
}

}  // namespace
