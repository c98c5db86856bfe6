/*
 * Hashes and checks lock passwords with libsodium's Argon2id string form, and writes or removes
 * the lock key in a machine hive. LockHashUsable parses a stored hash and bounds its cost before
 * LockHashMatches verifies against it. SetUpLock hashes every password before touching the hive,
 * and ClearLock saves only when a key was removed.
 */
#include "services/lockcore/lock_key.h"

#include <sodium.h>

#include <cctype>
#include <charconv>
#include <stdexcept>
#include <string_view>

#include "services/lockcore/registry.h"

namespace {

void InitSodium() {
  // sodium_init may run more than once; only a negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
}

// Takes "<name>=<decimal>" from the front of text.
bool TakeNumber(std::string_view& text, std::string_view name, unsigned long long& value) {
  if (text.substr(0, name.size()) != name) return false;
  text.remove_prefix(name.size());
  // A missing number ("v=$") or one beyond the range of unsigned long long makes the parse fail.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return false;
  text.remove_prefix(size_t(end - text.data()));
  return true;
}

bool TakeText(std::string_view& text, std::string_view expected) {
  if (text.substr(0, expected.size()) != expected) return false;
  text.remove_prefix(expected.size());
  return true;
}

// The unpadded base64 of the salt or the hash, up to the next "$" or the end.
bool TakeBase64(std::string_view& text) {
  size_t n = 0;
  // Only letters, digits, "+" and "/" are taken; a padding "=" stops the run, so a padded string
  // fails the later "$" or end check.
  while (n < text.size() &&
         (std::isalnum(static_cast<unsigned char>(text[n])) || text[n] == '+' || text[n] == '/'))
    ++n;
  text.remove_prefix(n);
  return n > 0;
}

}  // namespace

bool LockHashUsable(const std::string& hash) {
  // A string that would not fit libsodium's fixed buffer, terminator included, is refused before
  // parsing.
  if (hash.size() >= crypto_pwhash_STRBYTES) return false;
  std::string_view text = hash;
  unsigned long long version = 0, memory = 0, passes = 0, lanes = 0;
  const bool parsed = TakeText(text, crypto_pwhash_argon2id_STRPREFIX) &&
                      TakeNumber(text, "v=", version) && TakeText(text, "$") &&
                      TakeNumber(text, "m=", memory) && TakeText(text, ",") &&
                      TakeNumber(text, "t=", passes) && TakeText(text, ",") &&
                      TakeNumber(text, "p=", lanes) && TakeText(text, "$") && TakeBase64(text) &&
                      TakeText(text, "$") && TakeBase64(text) && text.empty();
  // Example: "$argon2id$v=19$m=65536,t=2,p=1$salt$hash" passes; t=9, m=262145 or p=2 would fail.
  return parsed && version == 19 && passes >= 1 && passes <= kLockHashMaxPasses && memory >= 8 &&
         memory <= kLockHashMaxMemoryKiB && lanes == 1;
}

std::string HashLockPassword(const std::string& password) {
  InitSodium();
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("Cannot hash the password: out of memory");
  // The library nul-terminates the buffer, so the string ends where the hash ends.
  return hash;
}

bool LockHashMatches(const std::string& hash, const std::string& entry) {
  InitSodium();
  // Checking usability first keeps a hash that asks for a huge cost from ever reaching the slow
  // verify.
  if (!LockHashUsable(hash)) return false;
  return crypto_pwhash_str_verify(hash.c_str(), entry.data(), entry.size()) == 0;
}

void SetUpLock(const std::string& password, const std::optional<std::string>& alternative,
               const std::string& folder) {
  // Hash before loading, so a hashing failure leaves the hive untouched.
  const std::string ps = HashLockPassword(password);
  const std::optional<std::string> alt =
      alternative ? std::optional(HashLockPassword(*alternative)) : std::nullopt;
  TRegistryHive hive = TRegistryHive::Load(THive::LocalMachine, folder);
  // The key is written whole: no value of an earlier set-up survives.
  hive.DeleteKey(kLockKeyPath);
  hive.Write(kLockKeyPath, kLockPasswordValue, ps);
  if (alt) hive.Write(kLockKeyPath, kLockAlternativeValue, *alt);
  hive.Save();
}

bool ClearLock(const std::string& folder) {
  TRegistryHive hive = TRegistryHive::Load(THive::LocalMachine, folder);
  if (!hive.DeleteKey(kLockKeyPath)) return false;
  hive.Save();
  return true;
}
