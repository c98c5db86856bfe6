// Output names of jobs against real files in a temporary folder.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "jobs/output_naming.h"
#include "tests/support/temp_dir.h"

namespace {

// One byte is enough; only the file's existence matters to the naming rules.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

// Only the final path component is searched, and the last dot wins. A hidden file's leading dot
// counts as an extension, while a dot in a folder name does not.
TEST(OutputNaming, Extension) {
  EXPECT_EQ(FileExtension("/out/clip.avi"), ".avi");
  EXPECT_EQ(FileExtension("/out/clip.tar.gz"), ".gz");
  EXPECT_EQ(FileExtension("/out.d/clip"), "");
  EXPECT_EQ(FileExtension("/out/.hidden"), ".hidden");
}

// Each case runs in its own temporary folder. New_N counts from 1 and takes the lowest free
// number, so a free New_1 is used even when New_2 exists. eoOverwrite keeps the candidate. A name
// without an extension gets the suffix at its end.
TEST(OutputNaming, RuleForExistingFiles) {
  struct Case {
    std::vector<std::string> existing;
    const char* candidate;
    TExistingOutputPolicy policy;
    const char* expected;
  } cases[] = {
      {{}, "clip.avi", eoNewName, "clip.avi"},
      {{"clip.avi"}, "clip.avi", eoNewName, "clip(New_1).avi"},
      {{"clip.avi", "clip(New_1).avi"}, "clip.avi", eoNewName, "clip(New_2).avi"},
      {{"clip.avi", "clip(New_2).avi"}, "clip.avi", eoNewName, "clip(New_1).avi"},
      {{"clip.avi", "clip(New_1).avi"}, "clip.avi", eoOverwrite, "clip.avi"},
      {{"clip"}, "clip", eoNewName, "clip(New_1)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const std::string& name : c.existing) Touch(dir.File(name));
    EXPECT_EQ(FreeOutputName(dir.File(c.candidate), c.policy), dir.File(c.expected))
        << c.candidate << " with " << c.existing.size() << " existing";
  }
}

TEST(OutputNaming, TheSourceIsNeverOverwritten) {
  TempDir dir;
  const std::string source = dir.File("clip.avi");
  Touch(source);
  // Passing the source as the third argument keeps its path from being returned even under
  // eoOverwrite.
  EXPECT_EQ(FreeOutputName(source, eoOverwrite, source), dir.File("clip(New_1).avi"));
  // Also when it is named another way.
  EXPECT_EQ(FreeOutputName(dir.Path() + "/./clip.avi", eoOverwrite, source),
            dir.Path() + "/./clip(New_1).avi");
}

TEST(OutputNaming, QueuedSourcesAndOtherOutputsAreNeverTaken) {
  struct Case {
    std::vector<std::string> existing;
    std::vector<std::string> reserved;
    TExistingOutputPolicy policy;
    const char* expected;
  } cases[] = {
      // Reserved names get a new one whatever the policy, existing or not.
      {{}, {"a.mp3"}, eoOverwrite, "a(New_1).mp3"},
      {{"a.mp3"}, {"a.mp3"}, eoOverwrite, "a(New_1).mp3"},
      {{}, {"a.mp3", "a(New_1).mp3"}, eoNewName, "a(New_2).mp3"},
      {{"a(New_1).mp3"}, {"a.mp3"}, eoOverwrite, "a(New_2).mp3"},
      // Other existing files follow the policy.
      {{"a.mp3"}, {"b.mp3"}, eoOverwrite, "a.mp3"},
      {{"a.mp3"}, {"b.mp3"}, eoNewName, "a(New_1).mp3"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const std::string& name : c.existing) Touch(dir.File(name));
    std::vector<std::string> reserved;
    for (const std::string& name : c.reserved) reserved.push_back(dir.File(name));
    // A reserved name is skipped whatever the policy and whether or not it exists. A name that
    // only exists on disk follows the policy.
    EXPECT_EQ(FreeQueueOutputName(dir.File("a.mp3"), c.policy, reserved), dir.File(c.expected))
        << c.reserved.size() << " reserved, " << c.existing.size() << " existing";
  }
  // At the rebuild a plain name is kept unless it is reserved.
  TempDir dir;
  // The name is built from the folder and the source's file name. Under eoOverwrite it moves on
  // only because the plain name is reserved.
  EXPECT_EQ(RebuildQueueOutputName(dir.Path(), "/in/a.mp3", eoOverwrite, {dir.File("a.mp3")}),
            dir.File("a(New_1).mp3"));
}

TEST(OutputNaming, SeveralFilesTakeTheProfileExtension) {
  // The source's base name goes into the output folder with the extension of the composed name.
  // The composed name's "_PAL" part is not carried over, and a source without an extension gains
  // one.
  EXPECT_EQ(SeveralFilesCandidate("/out", "/in/a.avi", "/out/x.flac"), "/out/a.flac");
  EXPECT_EQ(SeveralFilesCandidate("/out", "/in/b.mkv", "/out/x.flac"), "/out/b.flac");
  EXPECT_EQ(SeveralFilesCandidate("/out", "/in/c", "/out/x_PAL.mpg"), "/out/c.mpg");
}

TEST(OutputNaming, NameAtRebuild) {
  struct Case {
    std::vector<std::string> existing;
    const char* stored;  // file name kept in the job
    TExistingOutputPolicy policy;
    const char* expected;
  } cases[] = {
      {{}, "clip(New_1).avi", eoNewName, "clip.avi"},
      {{"clip.avi"}, "clip(New_1).avi", eoNewName, "clip(New_1).avi"},
      {{"clip.avi", "clip(New_1).avi"}, "clip(New_3).avi", eoNewName, "clip(New_2).avi"},
      {{"clip.avi"}, "clip(New_1).avi", eoOverwrite, "clip.avi"},
      {{"clip.avi"}, "clip.avi", eoNewName, "clip.avi"},  // a plain name is used as it is
      {{}, "a(New_1)b(New_2).mp3", eoNewName, "a.mp3"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const std::string& name : c.existing) Touch(dir.File(name));
    // The stored folder does not count: the output folder of the start does.
    EXPECT_EQ(RebuildOutputName(dir.Path(), std::string("/elsewhere/") + c.stored, c.policy),
              dir.File(c.expected))
        << c.stored;
  }
}

TEST(OutputNaming, FolderNamesAreNotCut) {
  TempDir dir;
  const std::string folder = dir.File("x(New_1)");
  // Only the file name is cut; a "(New_1)" in the folder's name stays.
  EXPECT_EQ(RebuildOutputName(folder, folder + "/clip.avi", eoNewName), folder + "/clip.avi");
}

}  // namespace
