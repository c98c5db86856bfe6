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
#include "tests/support/temp_dir.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("QUORVEX_REGISTRY", (dir_.Path() + "/registry").c_str(), 1); }
  void TearDown() override { unsetenv("QUORVEX_REGISTRY"); }
  // A folder that cannot be made, even by root: its parent is a file.
  void MakeRegistryUnwritable() {
    std::ofstream(dir_.File("plain")) << "x";
    setenv("QUORVEX_REGISTRY", dir_.File("plain/registry").c_str(), 1);
  }
  TempDir dir_;
};

TEST_F(RegistryTest, ValuesSurviveASaveAndKeysIgnoreCaseAndSlashes) {
  TRegistryHive hive = TRegistryHive::Load(THive::LocalMachine);
  EXPECT_FALSE(hive.HasKey("Software\\A"));
  hive.Write("\\Software\\A", kDefaultValueName, "first");
  hive.Write("Software\\A", "Name With Blanks", "x=y;z");
  hive.Write("software\\a\\", "Name With Blanks", "second");
  hive.Save();
  EXPECT_EQ(HiveFileName(THive::LocalMachine), dir_.Path() + "/registry/HKEY_LOCAL_MACHINE.ini");

  const TRegistryHive back = TRegistryHive::Load(THive::LocalMachine);
  ASSERT_EQ(back.Keys().size(), 1u);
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
  EXPECT_THROW(hive.Write("K", "a=b", "v"), ERegistryError);
  EXPECT_THROW(hive.Write("K", "[x", "v"), ERegistryError);
  EXPECT_THROW(hive.Write("K", "n", "two\nlines"), ERegistryError);
  EXPECT_THROW(hive.Write("K]\n[L", "n", "v"), ERegistryError);
}

TEST_F(RegistryTest, AnUnwritableFolderFailsAndLeavesNothing) {
  MakeRegistryUnwritable();
  EXPECT_FALSE(HiveWritable(THive::LocalMachine));
  TRegistryHive hive = TRegistryHive::Load(THive::LocalMachine);
  hive.Write("K", "n", "v");
  try {
    hive.Save();
    FAIL() << "saved into " << HiveFileName(THive::LocalMachine);
  } catch (const ERegistryError& e) {
    EXPECT_NE(std::string(e.what()).find("HKEY_LOCAL_MACHINE.ini"), std::string::npos) << e.what();
  }
}

TEST_F(RegistryTest, LockValuesAreSlowHashesThatCheckTheEntry) {
  EXPECT_FALSE(ReadLockKey().Present);
  SetUpLock("Secret1");
  const std::string text = ReadAll(HiveFileName(THive::LocalMachine));
  EXPECT_EQ(text.find("Secret1"), std::string::npos);
  EXPECT_EQ(text.find("qewmob"), std::string::npos);
  const TLockKey key = ReadLockKey();
  ASSERT_TRUE(key.Present);
  ASSERT_TRUE(key.Password && key.Alternative);
  EXPECT_EQ(key.Password->rfind("$argon2", 0), 0u) << *key.Password;
  struct Case {
    const char* entry;
    bool opens;
  };
  for (const Case& c : {Case{"Secret1", true}, Case{"qewmob", true}, Case{"secret1", false},
                        Case{"QEWMOB", false}, Case{"", false}, Case{"Secret1 ", false}})
    EXPECT_EQ(LockEntryMatches(key, c.entry), c.opens) << '"' << c.entry << '"';

  EXPECT_TRUE(ClearLock());
  EXPECT_FALSE(ReadLockKey().Present);
  EXPECT_FALSE(ClearLock());
}

// quorvex-cli --set-lock / --clear-lock: two entries read without echo.
TEST_F(RegistryTest, SetLockAsksTwiceAndRefusesWhatItCannotKeep) {
  struct Case {
    std::vector<std::string> entries;
    int result;
  };
  const Case cases[] = {
      {{"pw", "pw"}, 0},
      {{"pw", "other"}, 1},
      {{"", ""}, 1},
      {{}, 1},
  };
  for (const Case& c : cases) {
    ClearLock();
    size_t asked = 0;
    const TSecretReader read = [&](const std::string&) -> std::optional<std::string> {
      if (asked >= c.entries.size()) return std::nullopt;
      return c.entries[asked++];
    };
    std::ostringstream out, err;
    EXPECT_EQ(RunSetLock(read, out, err), c.result) << err.str();
    EXPECT_EQ(ReadLockKey().Present, c.result == 0);
    if (c.result == 0) EXPECT_TRUE(LockEntryMatches(ReadLockKey(), "pw"));
  }
  std::ostringstream out, err;
  EXPECT_EQ(RunClearLock(out, err), 0);
  EXPECT_FALSE(ReadLockKey().Present);

  // Without write permission nothing is asked.
  MakeRegistryUnwritable();
  bool asked = false;
  EXPECT_EQ(RunSetLock(
                [&](const std::string&) {
                  asked = true;
                  return std::optional<std::string>("x");
                },
                out, err),
            1);
  EXPECT_FALSE(asked);
  EXPECT_NE(err.str().find("没有写入权限"), std::string::npos);
  EXPECT_EQ(RunClearLock(out, err), 1);
}

}  // namespace
