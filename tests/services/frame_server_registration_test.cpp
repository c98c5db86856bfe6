// Frame-server registration: every entry read back from the registry files,
// in order, after registering twice; an unwritable registry raises the error.
#include "services/frame_server_registration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace {

TEST(FrameServerRegistrationTest, EntriesReadBackAfterRegisteringTwice) {
  TempDir dir;
  // Points the registry at a file in the temporary folder. The last argument 1 replaces any
  // earlier value.
  setenv("QUORVEX_REGISTRY", dir.File("registry").c_str(), 1);
  TFrameServerRegistration registration("/opt/quorvex/");
  ASSERT_TRUE(registration.Register());
  // Registering a second time must not add duplicates. The key counts below, 5 and 8, hold after
  // two calls.
  ASSERT_TRUE(registration.Register());

  const auto entries = FrameServerEntries("/opt/quorvex/");
  ASSERT_EQ(entries.size(), 17u);
  const TRegistryHive classes = TRegistryHive::Load(THive::ClassesRoot);
  const TRegistryHive machine = TRegistryHive::Load(THive::LocalMachine);
  // Each entry is read from the hive it names and must hold exactly its data.
  for (const TRegistryEntry& e : entries) {
    const TRegistryHive& hive = e.Hive == THive::ClassesRoot ? classes : machine;
    EXPECT_EQ(hive.Read(e.Key, e.Name), e.Data) << e.Key << " " << e.Name;
  }
  EXPECT_EQ(classes.Keys().size(), 5u);
  EXPECT_EQ(machine.Keys().size(), 8u);
  // A few entries as a user of the registry sees them, in the written order.
  EXPECT_EQ(classes.Keys().front().Path, "avsfile");
  EXPECT_EQ(classes.Read("avsfile\\DefaultIcon", "@"), "/opt/quorvex/LibAV/AviSynth.dll,0");
  EXPECT_EQ(machine.Keys().front().Path, "SOFTWARE\\AviSynth");
  EXPECT_EQ(machine.Read("SOFTWARE\\AviSynth", "@"), "/opt/quorvex");
  EXPECT_EQ(machine.Read("SOFTWARE\\AviSynth", "plugindir2_5"), "/opt/quorvex/LibAV");
  EXPECT_EQ(machine.Read("SOFTWARE\\Classes\\Media Type\\Extensions\\.avs", "Source Filter"),
            "{D3588AB0-0781-11CE-B03A-0020AF0BA770}");
  unsetenv("QUORVEX_REGISTRY");
}

TEST(FrameServerRegistrationTest, AnUnwritableRegistryRaisesTheError) {
  TempDir dir;
  std::ofstream(dir.File("plain")) << "x";
  // The path runs through a regular file, so the registry cannot be created there and Register
  // throws.
  setenv("QUORVEX_REGISTRY", dir.File("plain/registry").c_str(), 1);
  TFrameServerRegistration registration("/opt/quorvex/");
  EXPECT_THROW(registration.Register(), ERegistryError);
  // Cleared so later tests do not see this unusable path.
  unsetenv("QUORVEX_REGISTRY");
}

}  // namespace
