// Output file names of jobs: the rule for existing files and the names a
// job gets when it is added and when the tasks are rebuilt at start.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// What to do when the output file exists ("如果输出目标文件存在：").
enum TExistingOutputPolicy : int {
  eoNewName = 0,    // "自动生成相应的新文件名"
  eoOverwrite = 1,  // "直接覆盖该文件"
};

inline constexpr std::string_view kNewNameMarker = "(New_";

// The extension of the file-name part with its dot, from its last "."; empty
// when the file-name part has none.
std::string_view FileExtension(std::string_view path);

// The rule for existing files: the candidate itself when no file of that name
// exists or the policy overwrites; otherwise base + "(New_n)" + extension for
// the smallest free n. The source is never a candidate for overwriting: when
// the candidate names the source file itself, a new name is made whatever the
// policy, so a conversion cannot destroy its own input.
std::string FreeOutputName(const std::string& candidate, TExistingOutputPolicy policy,
                           const std::string& sourceFileName = {});

// The rule for existing files within a queue: `reserved` holds the names
// no output may take (queued sources, other jobs' outputs), which get the
// next free "(New_n)" name whatever the policy; the policy decides only
// about other files that exist.
std::string FreeQueueOutputName(const std::string& candidate, TExistingOutputPolicy policy,
                                const std::vector<std::string>& reserved);

// The candidate of a file added together with others: outputDir, "/", the
// source's file name without its extension, and the extension of the output
// name the list fill composed (the profile's extension).
std::string SeveralFilesCandidate(std::string_view outputDir, std::string_view sourceFileName,
                                  std::string_view fillOutputFileName);

// The output name at start: outputDir, "/" and the file-name part of the
// stored name. A file-name part holding "(New_" is cut at its first "(New_",
// keeps its extension, and goes through the rule for existing files again;
// any other name is used unchanged (unless it names the source). Only the
// file-name part is looked at, so a folder whose name holds "(New_" is kept
// whole.
std::string RebuildOutputName(std::string_view outputDir, std::string_view storedFileName,
                              TExistingOutputPolicy policy, const std::string& sourceFileName = {});
// The same within a queue: any reserved name is never used unchanged.
std::string RebuildQueueOutputName(std::string_view outputDir, std::string_view storedFileName,
                                   TExistingOutputPolicy policy,
                                   const std::vector<std::string>& reserved);
