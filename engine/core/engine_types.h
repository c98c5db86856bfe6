// Small shared types of the transcoding engine: table limits, levels,
// hook decisions, priorities, map records and the callback signatures.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TCustomFFmpeg;
struct TBitmap;

// Table sizes. Option handlers refuse to write past them; the run never
// indexes past the counts.
constexpr int MaxFiles = 20;           // input files, output files, metadata maps
constexpr int MaxStreamsPerFile = 20;  // streams of one file
constexpr int MaxStreamSlots = MaxFiles * MaxStreamsPerFile;  // 400: codecs and stream maps

// Media types as the libraries number them (video 0 … attachment 4).
constexpr int MediaTypeCount = 5;

// The owner's log levels; TLogLevel L stands for engine level L - 1.
enum TLogLevel : int { llQuiet = 0, llError = 1, llInfo = 2, llDebug = 3, llAll = 4 };

// Engine message levels: -1 quiet (always shown), 0 error, 1 information,
// 2 debug, 3 everything.
constexpr int EngineLevelQuiet = -1;
constexpr int EngineLevelError = 0;
constexpr int EngineLevelInfo = 1;
constexpr int EngineLevelDebug = 2;
constexpr int EngineLevelAll = 3;

// The before-hook's decision for one video frame.
enum THookAction : int { haContinue = 0, haIgnore = 1, haStop = 2 };

// Worker-thread priorities.
enum TConvertPriority : int { tpIdle = 0, tpLowest = 1, tpLower = 2, tpNormal = 3 };

// Bits of PreviewFlags.
enum TPreviewFlag : unsigned { pfPreview = 1u, pfPreviewBitmap = 2u };
using TPreviewFlags = unsigned;

// One explicit input-to-output stream mapping ("map"); the sync pair
// defaults to the source pair.
struct StreamMap {
  int FileIndex = 0;
  int StreamIndex = 0;
  int SyncFileIndex = 0;
  int SyncStreamIndex = 0;
};

// Copy of an input file's metadata to an output file ("map_meta_data").
struct MetaDataMap {
  int OutFile = 0;
  int InFile = 0;
};

// Callbacks. Each receives the engine as its first argument (the sender);
// an empty function is skipped.
using TBeforeHookCallback =
    std::function<void(TCustomFFmpeg& ASender, std::int64_t APTS, THookAction& AHookAction)>;
using TCustomHookCallback =
    std::function<void(TCustomFFmpeg& ASender, TBitmap& ABitmap, int AFrameNumber,
                       std::int64_t APTS, bool& AUpdate, bool& AStopHook)>;
using TLogCallback =
    std::function<void(TCustomFFmpeg& ASender, int ALogLevel, const std::string& AMsg)>;
using TPreviewBitmapCallback = std::function<void(TCustomFFmpeg& ASender, TBitmap& ABitmap,
                                                  int AFrameNumber, std::int64_t APTS)>;
using TProgressCallback = std::function<void(TCustomFFmpeg& ASender, int AFrameNumber, int AFPS,
                                             int ACurrentDuration, float AQuality, float ABitRate,
                                             std::int64_t ACurrentSize, int ATotalOutputDuration)>;
using TTerminateCallback = std::function<void(TCustomFFmpeg& ASender)>;
