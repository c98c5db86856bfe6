// A unique temporary folder that lives as long as the object.
#pragma once

#include <string>

class TempDir {
 public:
  // Made under $TMPDIR (or /tmp); throws std::runtime_error when it cannot be.
  TempDir();
  // Removes the folder with everything in it.
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // Path() + "/" + name.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};
