// The start-up lock key in a machine hive and its hashed values.
//
// `ps` holds the administrator's password and `alt` the alternative
// password the administrator chose (absent: none), each as a salted, slow
// libsodium password hash (crypto_pwhash_str, Argon2id), so the file never
// gives a password back. Which hives apply and how an entry is checked
// against them: lock_state.h.
#pragma once

#include <optional>
#include <string>

inline constexpr char kLockKeyPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Check_PsP";
inline constexpr char kLockPasswordValue[] = "ps";
inline constexpr char kLockAlternativeValue[] = "alt";
// The alternative password when the administrator chooses none of their own.
inline constexpr char kLockAlternativePassword[] = "qewmob";

// Upper bounds of the cost a stored hash may ask for. HashLockPassword
// writes libsodium's interactive cost: 2 passes over 64 MiB (m=65536 KiB,
// one lane). Four times that still verifies in about a second; anything
// above is damaged or planted data, which would otherwise hold the check
// (and the window waiting on it) for as long as it asks.
inline constexpr unsigned long long kLockHashMaxPasses = 8;
inline constexpr unsigned long long kLockHashMaxMemoryKiB = 256 * 1024;

// True for an Argon2id hash in libsodium's string form
// ("$argon2id$v=19$m=...,t=...,p=1$salt$hash") within the bounds above.
bool LockHashUsable(const std::string& hash);
// A password hash in libsodium's string form; std::runtime_error when the
// library cannot hash (out of memory).
std::string HashLockPassword(const std::string& password);
// True when the entry matches the hash, which must be LockHashUsable.
bool LockHashMatches(const std::string& hash, const std::string& entry);

// Writes `ps` (the password) and `alt` (the alternative password, or no
// `alt` at all for none) as hashes into the lock key of the hive in the
// registry folder, creating it; ERegistryError when the hive cannot be
// written, which then stays as it was.
void SetUpLock(const std::string& password, const std::optional<std::string>& alternative,
               const std::string& folder);
// Removes the lock key from the hive in the registry folder; false when
// there was none. ERegistryError when the hive cannot be written.
bool ClearLock(const std::string& folder);
