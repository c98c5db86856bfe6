// system.ini: sections and keys kept as written, and the output folder read
// at start with its fallbacks.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <fstream>

#include "services/settings_file.h"
#include "services/settings_output_folder.h"
#include "tests/support/temp_dir.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string Text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(IniFile, WritesSectionsAndKeysAndKeepsTheRest) {
  TempDir dir;
  const std::string path = dir.File("system.ini");
  std::ofstream(path) << "; written by hand\n[skin]\nSetSkin=skin17\n\n[Other]\nKey=Value\n";
  TIniFile ini(Q(path));
  EXPECT_EQ(ini.ReadString("skin", "SetSkin", "Error"), "skin17");
  EXPECT_EQ(ini.ReadString("OutPath", "OutPath", "Error"), "Error");
  ASSERT_TRUE(ini.WriteString("OutPath", "OutPath", "/视频/输出"));
  ASSERT_TRUE(ini.WriteString("skin", "SetSkin", "skin18"));
  EXPECT_EQ(Text(path),
            "; written by hand\n[skin]\nSetSkin=skin18\n\n[Other]\nKey=Value\n\n"
            "[OutPath]\nOutPath=/视频/输出\n");
  EXPECT_EQ(ini.ReadString("outpath", "OUTPATH", "Error"), "/视频/输出");
}

TEST(IniFile, AMissingFileReadsAsDefaultsAndIsMadeByTheFirstWrite) {
  TempDir dir;
  TIniFile ini(Q(dir.File("system.ini")));
  EXPECT_FALSE(ini.Exists());
  EXPECT_EQ(ini.ReadString("skin", "SetSkin", "Error"), "Error");
  ASSERT_TRUE(ini.WriteString("skin", "SetSkin", "skin1"));
  EXPECT_EQ(Text(dir.File("system.ini")), "[skin]\nSetSkin=skin1\n");
}

struct TOutputFolderCase {
  const char* Name;
  const char* IniText;  // null: no settings file
  const char* Stored;   // the folder the file names ({dir} replaced), when any
  bool DefaultParentExists;
  const char* Expected;  // "default" or "stored"
  bool FileNamesExpected;
};

class OutputFolderTest : public ::testing::TestWithParam<TOutputFolderCase> {};

TEST_P(OutputFolderTest, ReadsMakesAndStoresTheFolder) {
  const TOutputFolderCase& c = GetParam();
  TempDir dir;
  const std::string defaultFolder =
      c.DefaultParentExists ? dir.File("home/Video_Directory") : dir.File("gone/home/Video_Directory");
  if (c.DefaultParentExists) std::filesystem::create_directories(dir.File("home"));
  const std::string iniPath = dir.File("system.ini");
  std::string stored;
  if (c.Stored) stored = dir.File(c.Stored);
  if (c.IniText) {
    std::string text = c.IniText;
    if (const auto at = text.find("{dir}"); at != std::string::npos) text.replace(at, 5, stored);
    std::ofstream(iniPath) << text;
  }
  TIniFile ini(Q(iniPath));
  const QString folder = ReadOutputFolder(ini, Q(defaultFolder));

  const std::string expected = std::string(c.Expected) == "stored" ? stored : defaultFolder;
  EXPECT_EQ(folder.toStdString(), expected) << c.Name;
  EXPECT_TRUE(std::filesystem::is_directory(expected)) << c.Name;
  if (c.FileNamesExpected) {
    EXPECT_EQ(ini.ReadString("OutPath", "OutPath", "Error").toStdString(), expected) << c.Name;
  }
}

const TOutputFolderCase kOutputFolderCases[] = {
    {"first start", nullptr, nullptr, true, "default", true},
    {"stored folder with missing parents", "[OutPath]\nOutPath={dir}\n", "conv/out", true, "stored", true},
    {"key missing", "[skin]\nSetSkin=skin3\n", nullptr, true, "default", true},
    {"key reads Error", "[OutPath]\nOutPath=Error\n", nullptr, true, "default", true},
    {"empty key", "[OutPath]\nOutPath=\n", nullptr, true, "default", true},
    // The default made as a single folder fails without its parent; the
    // fallback makes the parents.
    {"default parent missing", "[OutPath]\nOutPath=Error\n", nullptr, false, "default", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, OutputFolderTest, ::testing::ValuesIn(kOutputFolderCases));

TEST(OutputFolder, AStoredFolderThatCannotBeMadeFallsBackToTheDefault) {
  TempDir dir;
  std::ofstream(dir.File("blocker")) << "a file where a folder should go";
  const std::string iniPath = dir.File("system.ini");
  std::ofstream(iniPath) << "[OutPath]\nOutPath=" << dir.File("blocker/out") << "\n";
  TIniFile ini(Q(iniPath));
  const QString folder = ReadOutputFolder(ini, Q(dir.File("Video_Directory")));
  EXPECT_EQ(folder, Q(dir.File("Video_Directory")));
  EXPECT_EQ(ini.ReadString("OutPath", "OutPath", "Error"), folder);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.File("blocker")));
}

TEST(OutputFolder, OnlyAnExistingFolderIsWritten) {
  TempDir dir;
  TIniFile ini(Q(dir.File("system.ini")));
  EXPECT_FALSE(WriteOutputFolder(ini, Q(dir.File("missing"))));
  EXPECT_FALSE(ini.Exists());
  EXPECT_TRUE(WriteOutputFolder(ini, Q(dir.Path())));
  EXPECT_EQ(ini.ReadString("OutPath", "OutPath", "Error"), Q(dir.Path()));
}

}  // namespace
