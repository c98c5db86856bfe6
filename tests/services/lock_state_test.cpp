// Which start-up lock applies, read as a plain user would read it: the
// machine's folder always counts, $QUORVEX_REGISTRY only adds, unreadable or
// damaged lock data keeps the lock shut, and stored hashes whose cost is out
// of bounds are refused before anything is computed.
#include "services/lockcore/lock_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "services/lockcore/lock_key.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = std::filesystem;

// Lets every user read the path, and search it when it is a folder, while
// it stays the superuser's (a test's temporary folder is made private).
void OpenToEveryone(const std::string& path) {
  ::chmod(path.c_str(), fs::is_directory(path) ? 0755 : 0644);
}

// 4 GiB and 2^32-1 passes: hours of work and more memory than the machine has.
constexpr char kHugeCost[] =
    "$argon2id$v=19$m=4194304,t=4294967295,p=1$c29tZXNhbHRzb21lc2FsdA$aGFzaGhhc2hoYXNoaGFzaA";

struct TEnv {
  TEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~TEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  const char* name_;
  std::optional<std::string> old_;
};

TEST(LockHash, WhatHashLockPasswordWritesIsUsableAndOutOfBoundsIsNot) {
  const std::string written = HashLockPassword("pw");
  EXPECT_TRUE(LockHashUsable(written)) << written;
  EXPECT_TRUE(LockHashMatches(written, "pw"));
  EXPECT_FALSE(LockHashMatches(written, "pW"));
  const std::string tail = "$c29tZXNhbHRzb21lc2FsdA$aGFzaGhhc2hoYXNoaGFzaA";
  struct Case {
    std::string hash;
    bool usable;
    const char* why;
  };
  const Case cases[] = {
      {"$argon2id$v=19$m=65536,t=2,p=1" + tail, true, "the cost written"},
      {"$argon2id$v=19$m=262144,t=8,p=1" + tail, true, "at the bounds"},
      {"$argon2id$v=19$m=262145,t=2,p=1" + tail, false, "memory above the bound"},
      {"$argon2id$v=19$m=65536,t=9,p=1" + tail, false, "passes above the bound"},
      {kHugeCost, false, "enormous cost"},
      {"$argon2id$v=19$m=99999999999999999999999,t=2,p=1" + tail, false, "overflowing number"},
      {"$argon2id$v=19$m=65536,t=2,p=4" + tail, false, "lanes never written"},
      {"$argon2id$v=16$m=65536,t=2,p=1" + tail, false, "other version"},
      {"$argon2i$v=19$m=65536,t=2,p=1" + tail, false, "other algorithm"},
      {"$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHQ", false, "no hash part"},
      {"$argon2id$v=19$m=65536,t=2,p=1" + tail + "$x", false, "trailing part"},
      {"$argon2id$v=19$m=-1,t=2,p=1" + tail, false, "negative"},
      {"not a hash", false, "text"},
      {"", false, "empty"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LockHashUsable(c.hash), c.usable) << c.why;
    // The check answers (and refuses) instead of working for hours.
    if (!c.usable) {
      EXPECT_FALSE(LockHashMatches(c.hash, "pw")) << c.why;
    }
  }
}

TEST(LockFolders, TheVariableAddsAFolderAndNeverReplacesTheMachines) {
  struct Case {
    std::optional<std::string> env;
    std::vector<std::string> folders;
  };
  const Case cases[] = {
      {std::nullopt, {"/machine"}},
      {"", {"/machine"}},
      {"/machine", {"/machine"}},
      {"/elsewhere", {"/machine", "/elsewhere"}},
  };
  for (const Case& c : cases) {
    TEnv env("QUORVEX_REGISTRY", c.env);
    EXPECT_EQ(LockFolders("/machine"), c.folders) << c.env.value_or("(unset)");
  }
  // The program's own folder is the one fixed at build time.
  TEnv env("QUORVEX_REGISTRY", "/elsewhere");
  EXPECT_EQ(MachineRegistryFolder(), QUORVEX_TEST_MACHINE_REGISTRY);
  EXPECT_EQ(LockFolders().front(), QUORVEX_TEST_MACHINE_REGISTRY);
  EXPECT_EQ(RegistryFolder(), "/elsewhere");
}

// Each case sets up a machine folder and a folder the user names, then a
// plain user reads the lock and tries an entry.
class LockAsPlainUserTest : public ::testing::Test {
 public:
  void SetUp() override {
    OpenToEveryone(dir_.Path());
    fs::create_directories(Machine());
    fs::create_directories(Named());
    OpenToEveryone(Machine());
    OpenToEveryone(Named());
  }
  std::string Machine() const { return dir_.File("machine"); }
  std::string Named() const { return dir_.File("named"); }
  std::string MachineHive() const { return HiveFileName(THive::LocalMachine, Machine()); }
  void WritePs(const std::string& folder, const std::string& ps) {
    TRegistryHive hive = TRegistryHive::Load(THive::LocalMachine, folder);
    hive.Write(kLockKeyPath, kLockPasswordValue, ps);
    hive.Save();
  }
  // Reads the lock as the plain user, $QUORVEX_REGISTRY naming the user's
  // folder, and tries the entry; empty when the state (0 no lock, 1 locked,
  // 2 damaged) and the verdict are as expected, else what they were.
  std::string ReadAsPlainUser(const std::string& entry, int status, TLockVerdict verdict) {
    TEnv env("QUORVEX_REGISTRY", Named());
    return RunUnprivileged([&]() -> std::string {
      const TLockState lock = ReadLockState(LockFolders(Machine()));
      const int seen = !lock.Damage.empty() ? 2 : lock.On() ? 1 : 0;
      const TLockVerdict said = CheckLockEntry(lock, entry);
      if (seen == status && said == verdict) return {};
      return "state " + std::to_string(seen) + ", verdict " + std::to_string(int(said)) + " " +
             lock.Damage;
    });
  }
  TempDir dir_;
};

constexpr int kOff = 0, kLocked = 1, kDamaged = 2;
constexpr TLockVerdict kOpens = TLockVerdict::Opens, kWrong = TLockVerdict::Wrong,
                       kRefused = TLockVerdict::Damaged;

TEST_F(LockAsPlainUserTest, MachineLockHoldsAndUnreadableDataIsShut) {
  struct Case {
    const char* what;
    std::function<void(LockAsPlainUserTest&)> prepare;
    const char* entry;
    int status;
    TLockVerdict verdict;
  };
  const Case cases[] = {
      {"no lock anywhere", [](auto&) {}, "", kOff, kOpens},
      // The user's empty folder does not hide the machine's lock.
      {"machine lock, entry wrong",
       [](auto& t) { SetUpLock("Machine", std::nullopt, t.Machine()); }, "", kLocked, kWrong},
      {"machine lock, entry right",
       [](auto& t) { SetUpLock("Machine", std::nullopt, t.Machine()); }, "Machine", kLocked,
       kOpens},
      // A lock the user made in their own folder does not stand in for it.
      {"both locks, the user's password",
       [](auto& t) {
         SetUpLock("Machine", std::nullopt, t.Machine());
         SetUpLock("Mine", std::nullopt, t.Named());
       },
       "Mine", kLocked, kWrong},
      {"the user's folder alone", [](auto& t) { SetUpLock("Mine", std::nullopt, t.Named()); }, "x",
       kLocked, kWrong},
      {"machine hive readable by root only",
       [](auto& t) {
         SetUpLock("Machine", std::nullopt, t.Machine());
         chmod(t.MachineHive().c_str(), 0600);
       },
       "Machine", kDamaged, kRefused},
      {"machine hive without a lock, readable by root only",
       [](auto& t) {
         TRegistryHive hive = TRegistryHive::Load(THive::LocalMachine, t.Machine());
         hive.Write("Software\\Other", "n", "v");
         hive.Save();
         chmod(t.MachineHive().c_str(), 0600);
       },
       "", kDamaged, kRefused},
      {"machine folder closed to the user",
       [](auto& t) {
         SetUpLock("Machine", std::nullopt, t.Machine());
         chmod(t.Machine().c_str(), 0700);
       },
       "Machine", kDamaged, kRefused},
      {"enormous cost", [](auto& t) { t.WritePs(t.Machine(), kHugeCost); }, "x", kDamaged,
       kRefused},
      {"no hash", [](auto& t) { t.WritePs(t.Machine(), "plain text"); }, "plain text", kDamaged,
       kRefused},
  };
  for (const Case& c : cases) {
    fs::remove_all(Machine());
    fs::remove_all(Named());
    SetUp();
    c.prepare(*this);
    EXPECT_EQ(ReadAsPlainUser(c.entry, c.status, c.verdict), "") << c.what;
  }
}

}  // namespace
