// The start-up lock key in the machine-wide hive and its hashed values.
//
// `ps` holds the administrator's password and `alt` the alternative
// password, each as a salted, slow libsodium password hash
// (crypto_pwhash_str), so the file never gives a password back. The lock is
// on when the key exists in a hive file this process can read.
#pragma once

#include <optional>
#include <string>

inline constexpr char kLockKeyPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Check_PsP";
inline constexpr char kLockPasswordValue[] = "ps";
inline constexpr char kLockAlternativeValue[] = "alt";
// Written as `alt` when the lock is set up.
inline constexpr char kLockAlternativePassword[] = "qewmob";

struct TLockKey {
  bool Present = false;                    // the key exists and could be read
  std::optional<std::string> Password;     // hash of `ps`
  std::optional<std::string> Alternative;  // hash of `alt`
};

// The lock key as this process sees it; an unreadable hive reads as no lock.
TLockKey ReadLockKey();

// A password hash in libsodium's string form; std::runtime_error when the
// library cannot hash (out of memory).
std::string HashLockPassword(const std::string& password);
// True when the entry opens the lock: it matches `ps` (an absent or empty
// `ps` is an empty password) or `alt`. Exact, with case.
bool LockEntryMatches(const TLockKey& key, const std::string& entry);

// Writes `ps` (the password) and `alt` ("qewmob") as hashes into the lock key
// of the machine hive, creating it; ERegistryError when the hive cannot be
// written.
void SetUpLock(const std::string& password);
// Removes the lock key; false when there was none. ERegistryError when the
// hive cannot be written.
bool ClearLock();
