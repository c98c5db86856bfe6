// Registration of the script frame server in the registry layer, so that
// ".avs" scripts can be opened as sources: the server's entries under the
// classes hive, then under the machine hive, in a fixed order.
#pragma once

#include <string>
#include <vector>

#include "jobs/frame_server.h"
#include "services/lockcore/registry.h"

struct TRegistryEntry {
  THive Hive;
  std::string Key;
  std::string Name;  // kDefaultValueName for the key's unnamed value
  std::string Data;
};

// The entries in the order written; appFolder with its trailing "/".
std::vector<TRegistryEntry> FrameServerEntries(const std::string& appFolder);

class TFrameServerRegistration : public IFrameServerRegistration {
 public:
  explicit TFrameServerRegistration(std::string appFolder) : appFolder_(std::move(appFolder)) {}
  // Writes every entry (creating missing keys) and returns true; a hive that
  // cannot be written raises ERegistryError, which the program's error
  // display shows. Each hive is saved whole, so it never holds a part.
  bool Register() override;

 private:
  std::string appFolder_;
};
