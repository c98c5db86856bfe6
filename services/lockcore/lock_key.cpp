#include "services/lockcore/lock_key.h"

#include <sodium.h>

#include <stdexcept>

#include "services/lockcore/registry.h"

namespace {

void InitSodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
}

bool MatchesHash(const std::optional<std::string>& hash, const std::string& entry) {
  if (!hash || hash->empty()) return false;
  return crypto_pwhash_str_verify(hash->c_str(), entry.data(), entry.size()) == 0;
}

}  // namespace

TLockKey ReadLockKey() {
  TLockKey key;
  try {
    const TRegistryHive hive = TRegistryHive::Load(THive::LocalMachine);
    if (!hive.HasKey(kLockKeyPath)) return key;
    key.Present = true;
    key.Password = hive.Read(kLockKeyPath, kLockPasswordValue);
    key.Alternative = hive.Read(kLockKeyPath, kLockAlternativeValue);
  } catch (const ERegistryError&) {
    // A hive this user cannot read holds no lock for this user.
  }
  return key;
}

std::string HashLockPassword(const std::string& password) {
  InitSodium();
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("Cannot hash the password: out of memory");
  return hash;
}

bool LockEntryMatches(const TLockKey& key, const std::string& entry) {
  InitSodium();
  const bool emptyPassword = !key.Password || key.Password->empty();
  if (emptyPassword ? entry.empty() : MatchesHash(key.Password, entry)) return true;
  return MatchesHash(key.Alternative, entry);
}

void SetUpLock(const std::string& password) {
  // Hash before loading, so a hashing failure leaves the hive untouched.
  const std::string ps = HashLockPassword(password);
  const std::string alt = HashLockPassword(kLockAlternativePassword);
  TRegistryHive hive = TRegistryHive::Load(THive::LocalMachine);
  hive.Write(kLockKeyPath, kLockPasswordValue, ps);
  hive.Write(kLockKeyPath, kLockAlternativeValue, alt);
  hive.Save();
}

bool ClearLock() {
  TRegistryHive hive = TRegistryHive::Load(THive::LocalMachine);
  if (!hive.DeleteKey(kLockKeyPath)) return false;
  hive.Save();
  return true;
}
