// What tests read back from files and folders an output was written into.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// The whole file, byte for byte ("" when it cannot be read).
inline std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Hidden temporary outputs left in a folder.
inline int TemporaryFiles(const std::string& folder) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    count += entry.path().filename().string().find(".qvpart-") != std::string::npos;
  return count;
}
