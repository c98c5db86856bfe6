// The temporary folder is emptied and removed without reaching outside it.
#include <gtest/gtest.h>

#include <QString>
#include <filesystem>
#include <fstream>

#include "services/qt_text.h"
#include "services/temp_folder.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Tests DeleteDir, which removes a folder and everything in it, and the program's temporary folder
// under QUORVEX_HOME. Each test builds its tree in a fresh TempDir. Links inside the folder point
// outside it, and the checks confirm that the folder is gone while the link targets and their
// files remain. A path that does not exist counts as success; a regular file in its place is
// refused.
TEST(TempFolder, IsRemovedWithItsContentsButLinksAreNotFollowed) {
  TempDir dir;
  fs::create_directories(dir.File("outside/keep"));
  std::ofstream(dir.File("outside/keep/file.txt")) << "kept";
  fs::create_directories(dir.File("temp/sub/deeper"));
  std::ofstream(dir.File("temp/a.tmp")) << "x";
  std::ofstream(dir.File("temp/sub/deeper/b.tmp")) << "y";
  fs::create_directory_symlink(dir.File("outside/keep"), dir.File("temp/sub/link_to_folder"));
  fs::create_symlink(dir.File("outside/keep/file.txt"), dir.File("temp/link_to_file"));

  EXPECT_TRUE(DeleteDir(Text(dir.File("temp"))));
  // symlink_status looks at the path itself, so a dangling link left behind would still count as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.File("temp"))));
  EXPECT_TRUE(fs::is_regular_file(dir.File("outside/keep/file.txt")));
}

TEST(TempFolder, AFolderThatIsALinkLosesOnlyTheLink) {
  TempDir dir;
  fs::create_directories(dir.File("elsewhere"));
  std::ofstream(dir.File("elsewhere/data")) << "kept";
  fs::create_directory_symlink(dir.File("elsewhere"), dir.File("temp"));
  // The folder path is itself a link here, so removing it deletes only the link, and the folder it
  // points to keeps its file.
  EXPECT_TRUE(DeleteDir(Text(dir.File("temp"))));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.File("temp"))));
  EXPECT_TRUE(fs::is_regular_file(dir.File("elsewhere/data")));
}

TEST(TempFolder, AMissingFolderIsNoErrorAndAFileIsNotAFolder) {
  TempDir dir;
  EXPECT_TRUE(DeleteDir(Text(dir.File("temp"))));
  std::ofstream(dir.File("temp")) << "a file named temp";
  // A regular file where the folder should be gives false and is left in place.
  EXPECT_FALSE(DeleteDir(Text(dir.File("temp"))));
  EXPECT_TRUE(fs::is_regular_file(dir.File("temp")));
}

TEST(TempFolder, TheProgramsTemporaryFolderIsInTheApplicationFolder) {
  TempDir dir;
  // TempFolderPath is the temp folder inside QUORVEX_HOME; the variable is unset at the end so
  // other tests are not affected.
  qputenv("QUORVEX_HOME", dir.Path().c_str());
  fs::create_directories(dir.File("temp/work"));
  EXPECT_EQ(TempFolderPath(), Text(dir.File("temp")));
  RemoveTempFolder();
  EXPECT_FALSE(fs::exists(dir.File("temp")));
  qunsetenv("QUORVEX_HOME");
}

}  // namespace
