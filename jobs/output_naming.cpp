#include "jobs/output_naming.h"

#include <filesystem>
#include <system_error>

#include "profiles/profile_catalogue.h"

namespace {

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(path), ec);
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  if (a == b) return true;
  std::error_code ec;
  return std::filesystem::equivalent(std::filesystem::path(a), std::filesystem::path(b), ec);
}

}  // namespace

std::string_view FileExtension(std::string_view path) {
  const std::string_view name = FileNamePart(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

std::string FreeOutputName(const std::string& candidate, TExistingOutputPolicy policy,
                           const std::string& sourceFileName) {
  const bool isSource = SameFile(candidate, sourceFileName);
  if (!Exists(candidate) || (policy == eoOverwrite && !isSource)) return candidate;
  const std::string_view extension = FileExtension(candidate);
  const std::string base = candidate.substr(0, candidate.size() - extension.size());
  for (unsigned long n = 1;; ++n) {
    std::string name = base;
    name += kNewNameMarker;
    name += std::to_string(n);
    name += ')';
    name += extension;
    if (!Exists(name)) return name;
  }
}

std::string SeveralFilesCandidate(std::string_view outputDir, std::string_view sourceFileName,
                                  std::string_view fillOutputFileName) {
  return ComposeOutputFileName(outputDir, sourceFileName, FileExtension(fillOutputFileName));
}

std::string RebuildOutputName(std::string_view outputDir, std::string_view storedFileName,
                              TExistingOutputPolicy policy, const std::string& sourceFileName) {
  const std::string_view name = FileNamePart(storedFileName);
  std::string result(outputDir);
  result += '/';
  const std::size_t marker = name.find(kNewNameMarker);
  if (marker == std::string_view::npos) {
    result += name;
    // Unchanged, unless the output folder now holds the source under it.
    return SameFile(result, sourceFileName) ? FreeOutputName(result, eoNewName, sourceFileName)
                                            : result;
  }
  result += name.substr(0, marker);
  result += FileExtension(name);
  return FreeOutputName(result, policy, sourceFileName);
}
