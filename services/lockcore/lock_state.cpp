/*
 * Reads the lock keys from each folder's machine hive into one state and checks an entry against
 * them. ReadFolder either adds a key or records the damage. ReadLockState stops at the first
 * damage. CheckLockEntry refuses a damaged state, then requires every key to open.
 */
#include "services/lockcore/lock_state.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "services/lockcore/lock_key.h"

namespace {

bool Empty(const std::optional<std::string>& value) { return !value || value->empty(); }

// Adds the folder's lock key to state, or the reason its data is unusable.
void ReadFolder(const std::string& folder, TLockState& state) {
  const std::string file = HiveFileName(THive::LocalMachine, folder);
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return;  // no hive, no lock here
    // A folder this user may not search could hide a lock: shut.
    state.Damage = file + ": " + std::strerror(errno);
    return;
  }
  if (!S_ISREG(info.st_mode)) {
    state.Damage = file + ": not a regular file";
    return;
  }
  std::optional<TRegistryHive> hive;
  try {
    hive = TRegistryHive::Load(THive::LocalMachine, folder);
  } catch (const ERegistryError& e) {
    state.Damage = e.what();
    return;
  }
  // A hive without the lock key adds nothing, so this folder leaves the state off.
  if (!hive->HasKey(kLockKeyPath)) return;
  TLockKey key{file, hive->Read(kLockKeyPath, kLockPasswordValue),
               hive->Read(kLockKeyPath, kLockAlternativeValue)};
  // Both values are checked before the key is added, so one bad value marks the state damaged and
  // no key from this folder is kept.
  for (const auto& [name, value] : {std::pair{kLockPasswordValue, key.Password},
                                    std::pair{kLockAlternativeValue, key.Alternative}})
    if (!Empty(value) && !LockHashUsable(*value)) {
      state.Damage = file + ": the value \"" + name + "\" is no usable password hash";
      return;
    }
  state.Keys.push_back(std::move(key));
}

bool KeyOpens(const TLockKey& key, const std::string& entry) {
  // Example: a key with no `ps` opens only for "", while a key with a hash opens for the matching
  // entry; in either case the alternative is tried next.
  if (Empty(key.Password) ? entry.empty() : LockHashMatches(*key.Password, entry)) return true;
  return !Empty(key.Alternative) && LockHashMatches(*key.Alternative, entry);
}

}  // namespace

std::vector<std::string> LockFolders(const std::string& machineFolder) {
  std::vector<std::string> folders{machineFolder};
  const char* env = std::getenv("QUORVEX_REGISTRY");
  // A variable naming the machine folder itself is not added a second time.
  if (env && *env && env != machineFolder) folders.emplace_back(env);
  return folders;
}

TLockState ReadLockState(const std::vector<std::string>& folders) {
  TLockState state;
  for (const std::string& folder : folders) {
    ReadFolder(folder, state);
    if (!state.Damage.empty()) break;
  }
  return state;
}

TLockVerdict CheckLockEntry(const TLockState& state, const std::string& entry) {
  if (!state.Damage.empty()) return TLockVerdict::Damaged;
  for (const TLockKey& key : state.Keys)
    if (!KeyOpens(key, entry)) return TLockVerdict::Wrong;
  return TLockVerdict::Opens;
}
