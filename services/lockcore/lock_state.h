// Which start-up lock applies to this process, and the check of an entry.
//
// The lock is read from the machine's registry folder, fixed when the
// program is built, and also from $QUORVEX_REGISTRY when that names another
// folder: the variable can add a lock, never hide the machine's. Fail closed:
// a hive file that exists but cannot be read, or a lock value that is not a
// usable password hash (lock_key.h), is damaged lock data, which keeps the
// lock shut for every entry. Qt-free; reads the files when asked, keeps no
// state; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "services/lockcore/registry.h"

inline constexpr char kLockWrongMessage[] = "输入的密码错误,请和本机管理人员联系！";
inline constexpr char kLockDamagedMessage[] =
    "启动密码锁的数据已损坏或无法读取,请和本机管理人员联系！";

// One lock key as found in a hive.
struct TLockKey {
  std::string File;                        // the hive file that holds it
  std::optional<std::string> Password;     // hash of `ps`; absent or empty: an empty password
  std::optional<std::string> Alternative;  // hash of `alt`; absent or empty: none
};

struct TLockState {
  std::vector<TLockKey> Keys;  // every lock key found, machine's folder first
  std::string Damage;          // the file and the reason when lock data is unusable, else ""
  bool On() const { return !Keys.empty() || !Damage.empty(); }
};

enum class TLockVerdict { Opens, Wrong, Damaged };

// The machine's folder, then $QUORVEX_REGISTRY when it names another one.
std::vector<std::string> LockFolders(const std::string& machineFolder = MachineRegistryFolder());
// The lock as the hives of these folders hold it, read now.
TLockState ReadLockState(const std::vector<std::string>& folders);
// Opens when there is no lock, or when the entry opens every key found
// (so a lock in a folder the user chose never stands in for the
// machine's): the key's password (an absent or empty `ps` takes only the
// empty entry) or its alternative, exact and with case. Damaged lock data
// is refused before any hash is computed.
TLockVerdict CheckLockEntry(const TLockState& state, const std::string& entry);
