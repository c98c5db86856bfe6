#include "jobs/failure_reasons.h"

#include <filesystem>
#include <regex>
#include <system_error>

namespace {

// Engine messages by kind, first match wins: the specific forms before the
// general ones (a muxer's refusal before a write failure, both before a
// source that cannot be read).
struct TMessageRow {
  TFailureKind Kind;
  const char* Pattern;  // ECMAScript, searched in the message
};
const TMessageRow kMessages[] = {
    {fkNoStreams, R"(Output file #\d+ does not contain any stream)"},
    {fkStartPastEnd, R"(the start time lies at or past the end of what the source holds)"},
    // Only a join leaves an output stream without a source of its kind.
    {fkJoinMissingStream, R"(Could not find input stream matching output stream #(\d+)\.\d+)"},
    {fkNoSound, R"(the source holds no audio that could be decoded)"},
    {fkNoPicture, R"(the source holds no video that could be decoded)"},
    {fkNoContent, R"(the source holds no frames that could be decoded)"},
    {fkEncoderSettings, R"(Error while opening codec for output stream #(\d+\.\d+) \((\w+)\))"},
    {fkDecoderOpen, R"(Error while opening codec for input stream #(\d+\.\d+) \((\w+)\))"},
    {fkSoundConversion,
     R"(Can not resample (\d+) channels @ (\d+) Hz to (\d+) channels @ (\d+) Hz)"},
    {fkPictureScaling, R"(Cannot get resampling context)"},
    {fkPictureChanged, R"(Video picture (\S+ \(\S+\)) does not fit the (\S+ \(\S+\)))"},
    // Codes a muxer gives for data it will not take (EPERM is the libraries'
    // generic -1), not for a disk that failed.
    {fkMuxerRefused,
     R"(^av_\w+\(\): [\s\S]*?(Operation not permitted|Error while parsing header|Invalid argument|Invalid data found[^\r\n(]*?|Not yet implemented[^\r\n(]*?)(?=\s*(?:\(|\r|\n|$)))"},
    {fkWriteFailed,
     R"(^av_\w+\(\): (?:Error while opening file: )?([^\r\n(]*?)\s*(?:[\r\n][\s\S]*?)?\s*\(([^()]*)\)$)"},
    {fkVideoEncoding, R"(^Video encoding failed)"},
    {fkAudioEncoding, R"(^Audio encoding failed)"},
    {fkDamagedSource, R"(Error while decoding stream #(\d+\.\d+) \((\w+)\))"},
    {fkDamagedSource,
     R"(^([^\r\n]+?): (?:I/O error occurred|Error while parsing header|could not find codec parameters|Error while opening file: Operation not permitted))"},
    {fkSourceShort, R"(ends at ([\d.]+) s of the ([\d.]+) s its header declares)"},
    {fkSourceChanged, R"(its size changed from (\d+) to (\d+) bytes)"},
    {fkSourceCut, R"(it breaks off inside a packet at ([\d.]+) s)"},
    {fkSourceFrames, R"(it holds (\d+) of the (\d+) video frames its header declares)"},
};

// What the user reads for each kind; $n are the groups of the message row
// that matched. Indexed by TFailureKind.
const char* const kTexts[] = {
    /* fkOther */ "转换失败（详细原因见日志）",
    /* fkNoStreams */ "源文件中没有这个格式需要的音频或视频",
    /* fkNoSound */ "源文件中没有可以转换的声音：音频格式需要有声音的源文件",
    /* fkNoPicture */ "源文件中没有可以转换的画面：这个格式需要有视频的源文件",
    /* fkNoContent */ "源文件中没有能够解码的音频或视频",
    /* fkEncoderSettings */
    "编码器无法按这些设置打开（输出流 #$1 $2）：请检查比特率、采样率、声道、分辨率或帧率",
    /* fkDecoderOpen */ "无法解码源文件的流 #$1（$2）：源文件可能已损坏或编码格式不受支持",
    /* fkSoundConversion */ "声音无法从 $1 声道 $2 Hz 转换为 $3 声道 $4 Hz",
    /* fkPictureScaling */ "画面无法转换为输出的尺寸或像素格式：请检查分辨率设置",
    /* fkPictureChanged */ "源文件的画面中途改变了尺寸或格式（$1 → $2），无法继续转换",
    /* fkMuxerRefused */
    "输出格式不接受转换得到的数据（$"
    "1）：源文件可能已损坏（例如时间戳错乱），或设置超出了这个格式的限制",
    /* fkWriteFailed */ "无法写入输出文件 $2：$1",
    /* fkVideoEncoding */ "视频编码器在转换中出错：请检查分辨率、帧率和比特率，或换一种视频编码器",
    /* fkAudioEncoding */ "音频编码器在转换中出错：请检查采样率、声道和比特率，或换一种音频编码器",
    /* fkDamagedSource */ "源文件已损坏，无法读取：$1",
    /* fkSourceShort */ "源文件不完整：只读到 $1 秒，文件头声明 $2 秒",
    /* fkSourceChanged */ "源文件不完整：转换时源文件的大小由 $1 字节变为 $2 字节",
    /* fkSourceCut */ "源文件不完整：文件在 $1 秒处被截断",
    /* fkSourceFrames */ "源文件不完整：只有 $1 帧画面，文件头声明 $2 帧",
    /* fkStartPastEnd */
    "截取的开始时间在源文件能够解码的内容结束之处或之后：请把开始时间设在源文件的时长之内",
    /* fkJoinMissingStream */
    "无法合并：源文件 #$1 缺少其他源文件都有的声音或画面，合并的文件需要有同样种类的音频和视频",
};
static_assert(std::size(kTexts) == fkJoinMissingStream + 1, "one text per failure kind");

// The kinds of a finished job's warning.
constexpr TFailureKind kIncompleteKinds[] = {fkSourceShort, fkSourceChanged, fkSourceCut,
                                             fkSourceFrames};

// An output that got no stream at all is missing what the profile wants.
struct TRefineRow {
  bool TOutputOptions::*Disabled;
  TFailureKind Kind;
};
const TRefineRow kNoStreamRefinements[] = {
    {&TOutputOptions::DisableVideo, fkNoSound},
    {&TOutputOptions::DisableAudio, fkNoPicture},
};

// Kinds where the library's last error line of the job names what it
// refused, and the words that lead into it.
struct TLibraryWords {
  TFailureKind Kind;
  const char* Lead;
};
const TLibraryWords kLibraryWords[] = {
    {fkEncoderSettings, "；编码器的说明："},
    {fkMuxerRefused, "；输出格式的说明："},
    {fkVideoEncoding, "；编码器的说明："},
    {fkAudioEncoding, "；编码器的说明："},
};

// Kinds where the point the conversion reached tells where the source broke.
constexpr TFailureKind kWhereKinds[] = {fkMuxerRefused, fkDamagedSource, fkDecoderOpen};

struct TMatch {
  TFailureKind Kind = fkOther;
  std::smatch Groups;
};

TMatch Classify(const std::string& message, const TFailureContext& context) {
  TMatch match;
  for (const TMessageRow& row : kMessages) {
    if (!std::regex_search(message, match.Groups, std::regex(row.Pattern))) continue;
    match.Kind = row.Kind;
    break;
  }
  if (match.Kind == fkNoStreams && context.Output)
    for (const TRefineRow& refine : kNoStreamRefinements)
      if (context.Output->*refine.Disabled) match.Kind = refine.Kind;
  return match;
}

// A library line without its "[name @ address]" prefix.
std::string WithoutContext(const std::string& line) {
  if (line.rfind('[', 0) != 0) return line;
  const std::size_t close = line.find(']');
  if (close == std::string::npos) return line;
  const std::size_t text = line.find_first_not_of(' ', close + 1);
  return text == std::string::npos ? std::string() : line.substr(text);
}

}  // namespace

TFailureKind FailureKindOf(const std::string& engineMessage, const TFailureContext& context) {
  return Classify(engineMessage, context).Kind;
}

std::string UserFailureReason(const std::string& engineMessage, const TFailureContext& context) {
  const TMatch match = Classify(engineMessage, context);
  std::string text = match.Groups.empty() ? std::string(kTexts[match.Kind])
                                          : match.Groups.format(kTexts[match.Kind]);
  for (TFailureKind kind : kWhereKinds)
    if (kind == match.Kind && context.ConvertedMs > 0)
      text += "（约在第 " + std::to_string(context.ConvertedMs / 1000) + " 秒处）";
  // The library says which setting, or what data, it refused.
  for (const TLibraryWords& words : kLibraryWords)
    if (words.Kind == match.Kind && !context.LibraryLine.empty())
      text += words.Lead + WithoutContext(context.LibraryLine);
  return text;
}

std::string IncompleteSourceWarning(const std::string& engineNote) {
  const TMatch match = Classify(engineNote, {});
  for (TFailureKind kind : kIncompleteKinds)
    if (kind == match.Kind) return match.Groups.format(kTexts[match.Kind]);
  return "源文件不完整：" + engineNote;
}

std::string UnopenedSourceReason(const std::string& sourcePath) {
  std::error_code ec;
  // A link that leads nowhere is gone for the user too.
  if (!std::filesystem::exists(std::filesystem::path(sourcePath), ec))
    return "源文件不存在（已被移动、改名或删除）：" + sourcePath;
  return "源文件无法打开：" + sourcePath + "（文件可能已损坏，或没有读取权限）";
}
