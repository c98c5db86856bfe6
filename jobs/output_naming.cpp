/*
 * Picks output file names. A candidate is kept when it names no existing file (or the policy
 * overwrites) and no reserved name; otherwise "(New_n)" names are tried from n = 1 until one is
 * neither present nor reserved. Links count as files even when broken, and reserved names match
 * both through SameFile and as lexically normal text. At start, a stored name carrying "(New_" is
 * cut back to its base so the number is chosen again against the files present then.
 */
#include "jobs/output_naming.h"

#include <filesystem>
#include <system_error>

#include "common/paths.h"
#include "profiles/profile_catalogue.h"

namespace {

// A link is a file of that name, also when it leads nowhere: an output
// never writes through it.
bool Exists(const std::string& path) {
  // A path whose status cannot be read counts as not existing.
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::path(path), ec));
}

// Names of files that do not exist yet are compared as written, once made
// plain ("a/./b", "a//b").
bool IsReserved(const std::string& path, const std::vector<std::string>& reserved) {
  const std::string plain = std::filesystem::path(path).lexically_normal().string();
  for (const std::string& name : reserved) {
    // Empty reserved entries never match anything.
    if (name.empty()) continue;
    if (SameFile(path, name) || plain == std::filesystem::path(name).lexically_normal().string())
      return true;
  }
  return false;
}

std::vector<std::string> SourceOnly(const std::string& sourceFileName) {
  // An empty source reserves nothing, so no comparison is made against it.
  if (sourceFileName.empty()) return {};
  return {sourceFileName};
}

}  // namespace

std::string_view FileExtension(std::string_view path) {
  const std::string_view name = FileNamePart(path);
  const std::size_t dot = name.rfind('.');
  // "dir.v1/clip.tar.gz" gives ".gz", "dir.v1/clip" gives empty, "clip." gives "." and ".hidden"
  // gives ".hidden".
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

std::string FreeOutputName(const std::string& candidate, TExistingOutputPolicy policy,
                           const std::string& sourceFileName) {
  return FreeQueueOutputName(candidate, policy, SourceOnly(sourceFileName));
}

std::string FreeQueueOutputName(const std::string& candidate, TExistingOutputPolicy policy,
                                const std::vector<std::string>& reserved) {
  // A reserved name is renamed even under eoOverwrite; an unreserved one is kept when it is absent
  // or the policy overwrites.
  const bool taken = IsReserved(candidate, reserved);
  if (!taken && (!Exists(candidate) || policy == eoOverwrite)) return candidate;
  const std::string_view extension = FileExtension(candidate);
  // "/out/a.mp4" gives base "/out/a", so the tries are "/out/a(New_1).mp4", "/out/a(New_2).mp4"
  // and so on.
  const std::string base = candidate.substr(0, candidate.size() - extension.size());
  // No upper bound: the loop ends only at the first name neither existing nor reserved.
  for (unsigned long n = 1;; ++n) {
    std::string name = base;
    name += kNewNameMarker;
    name += std::to_string(n);
    name += ')';
    name += extension;
    if (!Exists(name) && !IsReserved(name, reserved)) return name;
  }
}

std::string SeveralFilesCandidate(std::string_view outputDir, std::string_view sourceFileName,
                                  std::string_view fillOutputFileName) {
  return ComposeOutputFileName(outputDir, sourceFileName, FileExtension(fillOutputFileName));
}

std::string RebuildOutputName(std::string_view outputDir, std::string_view storedFileName,
                              TExistingOutputPolicy policy, const std::string& sourceFileName) {
  return RebuildQueueOutputName(outputDir, storedFileName, policy, SourceOnly(sourceFileName));
}

std::string RebuildQueueOutputName(std::string_view outputDir, std::string_view storedFileName,
                                   TExistingOutputPolicy policy,
                                   const std::vector<std::string>& reserved) {
  const std::string_view name = FileNamePart(storedFileName);
  std::string result(outputDir);
  result += '/';
  // The first marker, so "clip(New_2)(New_1).mp4" is cut to "clip" and gets ".mp4" back from the
  // whole name.
  const std::size_t marker = name.find(kNewNameMarker);
  if (marker == std::string_view::npos) {
    result += name;
    // Unchanged, unless a source or another job's output now has that name.
    return IsReserved(result, reserved) ? FreeQueueOutputName(result, eoNewName, reserved) : result;
  }
  result += name.substr(0, marker);
  result += FileExtension(name);
  // Only a name that carried the marker goes through the caller's policy.
  return FreeQueueOutputName(result, policy, reserved);
}
