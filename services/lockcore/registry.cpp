/*
 * Keeps registry hives as plain ini-style text files, one per hive in a folder. Load parses a file
 * into keys in order of first appearance; Find, Read, Write, CreateKey and DeleteKey work on that
 * list in memory. Save writes the whole list back through a temporary file renamed over the old
 * one, and nothing reaches the disk before that. Key paths compare without leading or trailing
 * backslashes and without regard to ASCII case; value names compare exactly.
 */
#include "services/lockcore/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

struct THiveFile {
  THive hive;
  const char* file;
};
constexpr THiveFile kHiveFiles[] = {
    {THive::LocalMachine, "HKEY_LOCAL_MACHINE.ini"},
    {THive::ClassesRoot, "HKEY_CLASSES_ROOT.ini"},
};

std::string SystemReason(int error) { return std::strerror(error); }

// "\Software\X\" and "software\x" name the same key.
std::string NormalKey(const std::string& path) {
  // Example: "\Software\X\" becomes "Software\X", and a path of backslashes only becomes "".
  size_t begin = path.find_first_not_of('\\');
  if (begin == std::string::npos) return {};
  size_t end = path.find_last_not_of('\\');
  return path.substr(begin, end - begin + 1);
}

bool SameKey(const std::string& a, const std::string& b) {
  const std::string x = NormalKey(a), y = NormalKey(b);
  // The four-iterator std::equal makes paths of different lengths compare unequal before any
  // characters are compared.
  return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
    return std::tolower(static_cast<unsigned char>(p)) ==
           std::tolower(static_cast<unsigned char>(q));
  });
}

void CheckText(const std::string& text, bool isName, const std::string& what) {
  const bool breaks = text.find_first_of("\r\n") != std::string::npos;
  // Load would read a name with "=" or a leading "[" or ";" back as a shorter name, a section or a
  // comment, so such names are refused. Values may contain "=", because Load splits at the first
  // one.
  const bool structural =
      isName && (text.find('=') != std::string::npos ||
                 (!text.empty() && (text.front() == '[' || text.front() == ';')));
  if (breaks || structural || (isName && text.empty()))
    throw ERegistryError("Invalid registry " + what + ": \"" + text + "\"");
}

}  // namespace

std::string MachineRegistryFolder() { return QUORVEX_MACHINE_REGISTRY; }

std::string RegistryFolder() {
  const char* env = std::getenv("QUORVEX_REGISTRY");
  return env && *env ? std::string(env) : MachineRegistryFolder();
}

std::string HiveFileName(THive hive, const std::string& folder) {
  for (const THiveFile& h : kHiveFiles)
    if (h.hive == hive) return folder + "/" + h.file;
  return {};
}

bool HiveWritable(THive hive, const std::string& folder) {
  const std::string file = HiveFileName(hive, folder);
  // An existing file that cannot be written fails at once. For a missing file, the answer depends
  // on the nearest existing folder, where Save would create the folders and the file.
  if (::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), W_OK) != 0) return false;
  // The new file is made in the folder (or the folder in its parent) and
  // renamed over the old one.
  std::filesystem::path dir = std::filesystem::path(file).parent_path();
  while (!dir.empty() && ::access(dir.c_str(), F_OK) != 0) dir = dir.parent_path();
  std::error_code ec;
  return !dir.empty() && std::filesystem::is_directory(dir, ec) && ::access(dir.c_str(), W_OK) == 0;
}

TRegistryHive TRegistryHive::Load(THive hive, const std::string& folder) {
  TRegistryHive result(hive, folder);
  const std::string file = HiveFileName(hive, folder);
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    // When errno names a missing file or folder, the hive is empty, so writing to a fresh folder
    // works; any other open failure is raised.
    if (errno == ENOENT || errno == ENOTDIR) return result;  // no hive yet
    throw ERegistryError("Cannot read the registry file " + file + ": " + SystemReason(errno));
  }
  TRegistryKey* key = nullptr;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      // A repeated section adds to the key first made for it, because CreateKey finds that key
      // again.
      result.CreateKey(line.substr(1, line.size() - 2));
      key = result.Find(line.substr(1, line.size() - 2));
      continue;
    }
    const size_t eq = line.find('=');
    // Lines before the first section, lines without "=" and lines beginning with "=" are dropped,
    // and Save does not write them back.
    if (key == nullptr || eq == std::string::npos || eq == 0) continue;  // not ours: skipped
    const std::string name = line.substr(0, eq), value = line.substr(eq + 1);
    auto it = std::find_if(key->Values.begin(), key->Values.end(),
                           [&](const auto& v) { return v.first == name; });
    // A name repeated within a key keeps its last value, at the position where it first appeared.
    if (it != key->Values.end())
      it->second = value;
    else
      key->Values.emplace_back(name, value);
  }
  if (in.bad())
    throw ERegistryError("Cannot read the registry file " + file + ": " + SystemReason(errno));
  return result;
}

TRegistryKey* TRegistryHive::Find(const std::string& path) {
  for (TRegistryKey& k : keys_)
    if (SameKey(k.Path, path)) return &k;
  return nullptr;
}

const TRegistryKey* TRegistryHive::Find(const std::string& path) const {
  return const_cast<TRegistryHive*>(this)->Find(path);
}

bool TRegistryHive::HasKey(const std::string& path) const { return Find(path) != nullptr; }

std::optional<std::string> TRegistryHive::Read(const std::string& path,
                                               const std::string& name) const {
  const TRegistryKey* key = Find(path);
  if (!key) return std::nullopt;
  for (const auto& [n, v] : key->Values)
    if (n == name) return v;
  return std::nullopt;
}

void TRegistryHive::CreateKey(const std::string& path) {
  const std::string normal = NormalKey(path);
  if (normal.empty() || normal.find_first_of("[]\r\n") != std::string::npos)
    throw ERegistryError("Invalid registry key: \"" + path + "\"");
  // The key is stored in normalised form, so Save writes "[Software\X]" for "\Software\X\".
  if (!Find(normal)) keys_.push_back({normal, {}});
}

void TRegistryHive::Write(const std::string& path, const std::string& name,
                          const std::string& value) {
  CheckText(name, true, "value name");
  CheckText(value, false, "value");
  // CreateKey runs before Find, so Find returns the key and key is never null here.
  CreateKey(path);
  TRegistryKey* key = Find(path);
  for (auto& [n, v] : key->Values)
    if (n == name) {
      v = value;
      return;
    }
  key->Values.emplace_back(name, value);
}

bool TRegistryHive::DeleteKey(const std::string& path) {
  auto it = std::find_if(keys_.begin(), keys_.end(),
                         [&](const TRegistryKey& k) { return SameKey(k.Path, path); });
  if (it == keys_.end()) return false;
  keys_.erase(it);
  return true;
}

void TRegistryHive::Save() const {
  const std::string file = HiveFileName(hive_, folder_);
  const auto fail = [&](int error) {
    throw ERegistryError("Cannot write the registry file " + file + ": " + SystemReason(error));
  };
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  if (ec) fail(ec.value());
  // A read-only existing file is refused before anything is written, since rename could otherwise
  // replace it in a writable folder.
  if (::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), W_OK) != 0) fail(EACCES);

  std::ostringstream text;
  for (const TRegistryKey& k : keys_) {
    text << '[' << k.Path << "]\n";
    for (const auto& [n, v] : k.Values) text << n << '=' << v << '\n';
    text << '\n';
  }
  const std::string data = text.str();

  // mkstemp replaces the six X characters with a unique suffix in the same folder, so the later
  // rename stays on one file system.
  std::string temp = file + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) fail(errno);
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      fail(error);
    }
    done += size_t(n);
  }
  // Every user reads the machine's hives; only the owner writes them.
  int error = ::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0 ? errno : 0;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    fail(error);
  }
  // Rename replaces the old file in one step, so readers see either the old hive or the new one,
  // never part of it.
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    fail(error);
  }
}
