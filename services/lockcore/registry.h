// The machine-wide registry of this platform: each hive is one INI file
// in a registry folder, a key path being a section and a value name a key
// ("@" for a key's unnamed value). The machine's folder is fixed when the
// program is built (QUORVEX_MACHINE_REGISTRY, default /etc/quorvex/registry);
// $QUORVEX_REGISTRY points reading and writing elsewhere (tests, a private
// set-up), except for the start-up lock, which always reads the machine's
// folder too (lock_state.h).
//
// Key paths compare without letter case and without leading or trailing
// "\". Reading needs read permission on the hive's file, writing needs write
// permission on it (or on the folder while the file does not exist). A hive
// is saved whole: a new file beside the old one, then a rename, so a reader
// never sees half a file. Qt-free; used by the windows and quorvex-cli.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

enum class THive { LocalMachine, ClassesRoot };

// A registry file that cannot be read or written; the message names the
// file and the system's reason.
class ERegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The folder fixed at build time, whatever the environment says.
std::string MachineRegistryFolder();
// $QUORVEX_REGISTRY when set, else MachineRegistryFolder().
std::string RegistryFolder();
// The file of a hive ("HKEY_LOCAL_MACHINE.ini") in a registry folder.
std::string HiveFileName(THive hive, const std::string& folder = RegistryFolder());
// True when this process may save the hive.
bool HiveWritable(THive hive, const std::string& folder = RegistryFolder());

// The value name that stands for a key's unnamed value.
inline constexpr char kDefaultValueName[] = "@";

struct TRegistryKey {
  std::string Path;
  std::vector<std::pair<std::string, std::string>> Values;  // in the order written
};

// One hive loaded into memory. Not thread-safe; load, change, save.
class TRegistryHive {
 public:
  // An absent file loads as an empty hive; a file that exists and cannot be
  // read raises ERegistryError.
  static TRegistryHive Load(THive hive, const std::string& folder = RegistryFolder());

  THive Hive() const { return hive_; }
  bool HasKey(const std::string& path) const;
  // Empty when the key or the value is absent.
  std::optional<std::string> Read(const std::string& path, const std::string& name) const;
  // Creates the key when missing. Names with "=", "[" or "]" at the start,
  // or line breaks anywhere, raise ERegistryError: they would change the file's
  // structure.
  void Write(const std::string& path, const std::string& name, const std::string& value);
  void CreateKey(const std::string& path);
  // False when there was no such key.
  bool DeleteKey(const std::string& path);
  const std::vector<TRegistryKey>& Keys() const { return keys_; }

  // Writes the hive's file (in the folder it was loaded from) atomically,
  // creating the folder when missing; ERegistryError on any failure, the old
  // file then unchanged.
  void Save() const;

 private:
  TRegistryHive(THive hive, std::string folder) : hive_(hive), folder_(std::move(folder)) {}
  TRegistryKey* Find(const std::string& path);
  const TRegistryKey* Find(const std::string& path) const;

  THive hive_;
  std::string folder_;
  std::vector<TRegistryKey> keys_;
};
