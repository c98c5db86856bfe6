// The registry layer and the lock key's hashed values, over a registry
// folder of the test.
#include "services/lockcore/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "services/lockcore/lock_key.h"
#include "services/lockcore/lock_setup.h"
#include "services/lockcore/lock_state.h"
#include "tests/support/temp_dir.h"

namespace {

// Returns the whole file as text, or an empty string when it cannot be opened, since the stream
// then yields nothing.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RegistryTest : public ::testing::Test {
 protected:
  // Each case points the registry at a fresh folder, so Load and HiveFileName without a folder
  // resolve there, as checked below.
  void SetUp() override { setenv("QUORVEX_REGISTRY", Folder().c_str(), 1); }
  void TearDown() override { unsetenv("QUORVEX_REGISTRY"); }
  // A folder that cannot be made, even by root: its parent is a file.
  void MakeRegistryUnwritable() {
    std::ofstream(dir_.File("plain")) << "x";
    setenv("QUORVEX_REGISTRY", dir_.File("plain/registry").c_str(), 1);
  }
  std::string Folder() const { return dir_.Path() + "/registry"; }
  TLockState Lock() const { return ReadLockState({Folder()}); }
  TempDir dir_;
};

TEST_F(RegistryTest, ValuesSurviveASaveAndKeysIgnoreCaseAndSlashes) {
  TRegistryHive hive = TRegistryHive::Load(THive::LocalMachine);
  EXPECT_FALSE(hive.HasKey("Software\\A"));
  // The leading backslash, the changed case and the trailing backslash all name one key, so after
  // these writes a single key holds two values and the third write replaces the second.
  hive.Write("\\Software\\A", kDefaultValueName, "first");
  hive.Write("Software\\A", "Name With Blanks", "x=y;z");
  hive.Write("software\\a\\", "Name With Blanks", "second");
  hive.Save();
  EXPECT_EQ(HiveFileName(THive::LocalMachine), dir_.Path() + "/registry/HKEY_LOCAL_MACHINE.ini");

  const TRegistryHive back = TRegistryHive::Load(THive::LocalMachine);
  ASSERT_EQ(back.Keys().size(), 1u);
  // The value written under kDefaultValueName is read back by the name "@", and key lookup ignores
  // case.
  EXPECT_EQ(back.Read("SOFTWARE\\a", "@"), "first");
  EXPECT_EQ(back.Read("Software\\A", "Name With Blanks"), "second");
  EXPECT_FALSE(back.Read("Software\\A", "other"));
  EXPECT_FALSE(TRegistryHive::Load(THive::ClassesRoot).HasKey("Software\\A"));
  // No temporary file is left beside the hive.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path() + "/registry"),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(RegistryTest, RefusesTextThatWouldChangeTheFile) {
  TRegistryHive hive = TRegistryHive::Load(THive::LocalMachine);
  // Written as is, each text would add a line, key or section to the ini file: an equals sign in a
  // name, a bracket opening a name, line breaks in a value or a key.
  EXPECT_THROW(hive.Write("K", "a=b", "v"), ERegistryError);
  EXPECT_THROW(hive.Write("K", "[x", "v"), ERegistryError);
  EXPECT_THROW(hive.Write("K", "n", "two\nlines"), ERegistryError);
  EXPECT_THROW(hive.Write("K]\n[L", "n", "v"), ERegistryError);
}

TEST_F(RegistryTest, AnUnwritableFolderFailsAndLeavesNothing) {
  MakeRegistryUnwritable();
  EXPECT_FALSE(HiveWritable(THive::LocalMachine));
  TRegistryHive hive = TRegistryHive::Load(THive::LocalMachine);
  // Write still succeeds in memory; only Save touches the disk, and it must throw with the hive
  // file's name in its message.
  hive.Write("K", "n", "v");
  try {
    hive.Save();
    FAIL() << "saved into " << HiveFileName(THive::LocalMachine);
  } catch (const ERegistryError& e) {
    EXPECT_NE(std::string(e.what()).find("HKEY_LOCAL_MACHINE.ini"), std::string::npos) << e.what();
  }
}

TEST_F(RegistryTest, LockValuesAreSlowHashesThatCheckTheEntry) {
  EXPECT_FALSE(Lock().On());
  SetUpLock("Secret1", std::string(kLockAlternativePassword), Folder());
  const std::string text = ReadAll(HiveFileName(THive::LocalMachine));
  // Neither the password nor the built-in alternative appears in the file as typed; only their
  // hashes are stored.
  EXPECT_EQ(text.find("Secret1"), std::string::npos);
  EXPECT_EQ(text.find("qewmob"), std::string::npos);
  const TLockState lock = Lock();
  ASSERT_EQ(lock.Keys.size(), 1u) << lock.Damage;
  const TLockKey& key = lock.Keys[0];
  ASSERT_TRUE(key.Password && key.Alternative);
  EXPECT_EQ(key.Password->rfind("$argon2id$", 0), 0u) << *key.Password;
  EXPECT_TRUE(LockHashUsable(*key.Password));
  struct Case {
    const char* entry;
    bool opens;
  };
  // Matching is exact: a change of case or a trailing blank is refused, and an empty entry does
  // not open a lock that has a password.
  for (const Case& c : {Case{"Secret1", true}, Case{"qewmob", true}, Case{"secret1", false},
                        Case{"QEWMOB", false}, Case{"", false}, Case{"Secret1 ", false}})
    EXPECT_EQ(CheckLockEntry(lock, c.entry) == TLockVerdict::Opens, c.opens)
        << '"' << c.entry << '"';

  // ClearLock reports whether it removed a lock, so a second call on the cleared folder returns
  // false.
  EXPECT_TRUE(ClearLock(Folder()));
  EXPECT_FALSE(Lock().On());
  EXPECT_FALSE(ClearLock(Folder()));
}

// quorvex-cli --set-lock / --clear-lock: two entries read without echo.
TEST_F(RegistryTest, SetLockAsksTwiceAndRefusesWhatItCannotKeep) {
  // The entries typed, in order: password, again, then the alternative
  // question (nothing: the default; "-": none; else the administrator's
  // own, asked twice).
  struct Case {
    std::vector<std::string> entries;
    int result;
    const char* alternative;  // what opens besides "pw", when set up
    const char* notOpening;
  };
  const Case cases[] = {
      {{"pw", "pw"}, 0, "qewmob", "x"},           // input ends: the default
      {{"pw", "pw", ""}, 0, "qewmob", "x"},       // Enter: the default
      {{"pw", "pw", "-"}, 0, nullptr, "qewmob"},  // switched off
      {{"pw", "pw", "mine", "mine"}, 0, "mine", "qewmob"},
      {{"pw", "pw", "mine", "other"}, 1, nullptr, nullptr},
      {{"pw", "other"}, 1, nullptr, nullptr},
      {{"", ""}, 1, nullptr, nullptr},
      {{}, 1, nullptr, nullptr},
  };
  // Each case starts without a lock; the reader hands out the entries in turn and answers
  // std::nullopt once they run out, which RunSetLock takes as the end of input.
  for (const Case& c : cases) {
    ClearLock(Folder());
    size_t asked = 0;
    std::string prompts;
    const TSecretReader read = [&](const std::string& prompt) -> std::optional<std::string> {
      prompts += prompt;
      if (asked >= c.entries.size()) return std::nullopt;
      return c.entries[asked++];
    };
    std::ostringstream out, err;
    // Zero means the lock was set; every failing case must leave no lock at all, which the next
    // check confirms.
    ASSERT_EQ(RunSetLock(read, out, err), c.result) << err.str();
    const TLockState lock = Lock();
    EXPECT_EQ(lock.On(), c.result == 0);
    if (c.result != 0) continue;
    // The administrator is told that an alternative exists and how to choose.
    EXPECT_NE(prompts.find("备用密码"), std::string::npos) << prompts;
    EXPECT_EQ(CheckLockEntry(lock, "pw"), TLockVerdict::Opens);
    if (c.alternative) {
      EXPECT_EQ(CheckLockEntry(lock, c.alternative), TLockVerdict::Opens);
    }
    // notOpening is x for the default cases and qewmob where the default alternative was switched
    // off or replaced, proving the default no longer opens there.
    EXPECT_EQ(CheckLockEntry(lock, c.notOpening), TLockVerdict::Wrong) << c.notOpening;
    // The stored key carries an alternative hash exactly when an alternative was chosen.
    EXPECT_EQ(lock.Keys.at(0).Alternative.has_value(), c.alternative != nullptr);
  }
  std::ostringstream out, err;
  EXPECT_EQ(RunClearLock(out, err), 0);
  EXPECT_FALSE(Lock().On());

  // Without write permission nothing is asked.
  MakeRegistryUnwritable();
  bool asked = false;
  // The reader would answer x, but RunSetLock must find the folder unwritable and return 1 before
  // asking anything.
  EXPECT_EQ(RunSetLock(
                [&](const std::string&) {
                  asked = true;
                  return std::optional<std::string>("x");
                },
                out, err),
            1);
  EXPECT_FALSE(asked);
  EXPECT_NE(err.str().find("没有写入权限"), std::string::npos);
  // Clearing in the unwritable folder returns 1 as well.
  EXPECT_EQ(RunClearLock(out, err), 1);
}

}  // namespace
