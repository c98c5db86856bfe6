// Folders and file identity against a real temporary folder.
#include "common/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// MakeFolder returns an empty error code on success, including when the folder already exists. A
// path under a regular file fails with a non-empty message.
TEST(Paths, MakeFolderMakesParentsOrSaysWhy) {
  TempDir dir;
  EXPECT_FALSE(MakeFolder(dir.File("a/b/c")));
  EXPECT_TRUE(fs::is_directory(dir.File("a/b/c")));
  EXPECT_FALSE(MakeFolder(dir.File("a/b/c")));  // already there
  std::ofstream(dir.File("file")) << "x";
  const std::error_code ec = MakeFolder(dir.File("file/sub"));
  EXPECT_TRUE(ec);
  EXPECT_FALSE(ec.message().empty());
}

// A symlink, or a path through "./", counts as the same file. A name that does not exist yet
// matches itself, and an empty path matches nothing.
TEST(Paths, SameFileThroughOtherNames) {
  TempDir dir;
  std::ofstream(dir.File("a")) << "x";
  fs::create_symlink(dir.File("a"), dir.File("link"));
  EXPECT_TRUE(SameFile(dir.File("a"), dir.File("link")));
  EXPECT_TRUE(SameFile(dir.File("a"), dir.Path() + "/./a"));
  EXPECT_TRUE(SameFile(dir.File("new"), dir.File("new")));  // one name, not yet a file
  EXPECT_FALSE(SameFile(dir.File("a"), dir.File("b")));
  EXPECT_FALSE(SameFile(dir.File("a"), ""));
}

TEST(Paths, ApplicationFolderEndsInASeparator) {
  // QUORVEX_HOME is used with a separator appended. It is unset afterwards so later tests in the
  // process see the default, which still ends in '/'.
  setenv("QUORVEX_HOME", "/opt/q", 1);
  EXPECT_EQ(ApplicationFolder(), "/opt/q/");
  unsetenv("QUORVEX_HOME");
  const std::string folder = ApplicationFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
}

}  // namespace
