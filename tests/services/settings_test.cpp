// system.ini: sections and keys kept as written, and the output folder read
// at start with its fallbacks.
#include <gtest/gtest.h>

#include <iconv.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "services/qt_text.h"
#include "services/settings_file.h"
#include "services/settings_output_folder.h"
#include "services/skin.h"
#include "tests/support/temp_dir.h"

namespace {

// Returns the file's bytes as one string, empty when the file is missing.
std::string FileText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(IniFile, WritesSectionsAndKeysAndKeepsTheRest) {
  TempDir dir;
  const std::string path = dir.File("system.ini");
  // A hand-written comment, a blank line and an unrelated section must all survive the writes
  // below.
  std::ofstream(path) << "; written by hand\n[skin]\nSetSkin=skin17\n\n[Other]\nKey=Value\n";
  TIniFile ini(Text(path));
  EXPECT_EQ(ini.ReadString("skin", "SetSkin", "Error"), "skin17");
  EXPECT_EQ(ini.ReadString("OutPath", "OutPath", "Error"), "Error");
  ASSERT_TRUE(ini.WriteString("OutPath", "OutPath", "/视频/输出"));
  ASSERT_TRUE(ini.WriteString("skin", "SetSkin", "skin18"));
  // The existing key changes in place, while the new section goes at the end after one blank line;
  // names are later matched without regard to case.
  EXPECT_EQ(FileText(path),
            "; written by hand\n[skin]\nSetSkin=skin18\n\n[Other]\nKey=Value\n\n"
            "[OutPath]\nOutPath=/视频/输出\n");
  EXPECT_EQ(ini.ReadString("outpath", "OUTPATH", "Error"), "/视频/输出");
}

TEST(IniFile, AMissingFileReadsAsDefaultsAndIsMadeByTheFirstWrite) {
  TempDir dir;
  TIniFile ini(Text(dir.File("system.ini")));
  // Reads return the fallback, and the first write creates the file with no blank line before its
  // only section.
  EXPECT_FALSE(ini.Exists());
  EXPECT_EQ(ini.ReadString("skin", "SetSkin", "Error"), "Error");
  ASSERT_TRUE(ini.WriteString("skin", "SetSkin", "skin1"));
  EXPECT_EQ(FileText(dir.File("system.ini")), "[skin]\nSetSkin=skin1\n");
}

// One start-up case: whether a settings file exists and what it holds, the folder it names,
// whether the default folder's parent exists, which folder must win, and whether the file must
// name that folder afterwards.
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
  // Without its parent the default lies under a gone folder, so making it needs every missing
  // parent made.
  const std::string defaultFolder = c.DefaultParentExists ? dir.File("home/Video_Directory")
                                                          : dir.File("gone/home/Video_Directory");
  if (c.DefaultParentExists) std::filesystem::create_directories(dir.File("home"));
  const std::string iniPath = dir.File("system.ini");
  std::string stored;
  if (c.Stored) stored = dir.File(c.Stored);
  if (c.IniText) {
    std::string text = c.IniText;
    // {dir} becomes the absolute stored path, e.g. conv/out under the temporary folder, whose conv
    // parent does not yet exist.
    if (const auto at = text.find("{dir}"); at != std::string::npos) text.replace(at, 5, stored);
    std::ofstream(iniPath) << text;
  }
  TIniFile ini(Text(iniPath));
  const QString folder = ReadOutputFolder(ini, Text(defaultFolder));

  const std::string expected = std::string(c.Expected) == "stored" ? stored : defaultFolder;
  EXPECT_EQ(folder.toStdString(), expected) << c.Name;
  // Whichever folder wins must exist afterwards, so reading also creates it.
  EXPECT_TRUE(std::filesystem::is_directory(expected)) << c.Name;
  if (c.FileNamesExpected) {
    // The chosen folder is written back, so a first start or an unusable value leaves the file
    // naming the default.
    EXPECT_EQ(ini.ReadString("OutPath", "OutPath", "Error").toStdString(), expected) << c.Name;
  }
}

// A missing key, an empty value and the literal text Error all count as no stored folder and
// select the default.
const TOutputFolderCase kOutputFolderCases[] = {
    {"first start", nullptr, nullptr, true, "default", true},
    {"stored folder with missing parents", "[OutPath]\nOutPath={dir}\n", "conv/out", true, "stored",
     true},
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
  // The stored path runs through a regular file and cannot be made; the default is used and stored
  // instead, and the blocking file stays as it was.
  std::ofstream(dir.File("blocker")) << "a file where a folder should go";
  const std::string iniPath = dir.File("system.ini");
  std::ofstream(iniPath) << "[OutPath]\nOutPath=" << dir.File("blocker/out") << "\n";
  TIniFile ini(Text(iniPath));
  const QString folder = ReadOutputFolder(ini, Text(dir.File("Video_Directory")));
  EXPECT_EQ(folder, Text(dir.File("Video_Directory")));
  EXPECT_EQ(ini.ReadString("OutPath", "OutPath", "Error"), folder);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.File("blocker")));
}

TEST(OutputFolder, OnlyAnExistingFolderIsWritten) {
  TempDir dir;
  TIniFile ini(Text(dir.File("system.ini")));
  // A folder that does not exist is refused, and the refusal does not create the settings file.
  EXPECT_FALSE(WriteOutputFolder(ini, Text(dir.File("missing"))));
  EXPECT_FALSE(ini.Exists());
  EXPECT_TRUE(WriteOutputFolder(ini, Text(dir.Path())));
  EXPECT_EQ(ini.ReadString("OutPath", "OutPath", "Error"), Text(dir.Path()));
}

// Text in the code page older installations wrote their settings in.
QByteArray Gbk(const QString& text) {
  const QByteArray in = text.toUtf8();
  iconv_t cd = iconv_open("GBK", "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  // For the characters used here GBK needs no more bytes than UTF-8, so twice the input plus 8
  // leaves room: "OutPath=/旧" is 12 bytes in and 11 out of a 32-byte buffer, and the resize below
  // keeps 32 minus the 21 left, that is 11.
  QByteArray out(in.size() * 2 + 8, '\0');
  char* src = const_cast<char*>(in.constData());
  char* dst = out.data();
  size_t srcLeft = size_t(in.size()), dstLeft = size_t(out.size());
  EXPECT_NE(iconv(cd, &src, &srcLeft, &dst, &dstLeft), size_t(-1)) << text.toStdString();
  iconv_close(cd);
  out.resize(out.size() - qsizetype(dstLeft));
  return out;
}

QByteArray Bytes(const std::string& path) {
  QFile file(Text(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

void Put(const std::string& path, const QByteArray& bytes) {
  QFile file(Text(path));
  // Truncating lets one path be reused case after case without leftover bytes.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// Folder names are kept exactly: blanks at the end, quotes and the file's
// own marks read back as they were written, and no other folder is made on
// the way.
TEST(OutputFolder, OddFolderNamesReadBackExactly) {
  // Besides leading and trailing blanks and a tab, the names carry quotes, an equals sign,
  // brackets and a leading semicolon, each meaningful in ini syntax.
  const char* names[] = {
      "out ",   " out  ", "out\t", "输出 ",  // blanks the file's reader would trim
      "'out '", "out\"",  "a=b",   "[out]", ";out",
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    TempDir dir;
    const QString folder = Text(dir.File("p/" + std::string(name)));
    ASSERT_TRUE(QDir().mkpath(folder));
    TIniFile ini(Text(dir.File("system.ini")));
    ASSERT_TRUE(WriteOutputFolder(ini, folder));
    // The value read back must equal the folder exactly, and since it exists it wins over the
    // default.
    EXPECT_EQ(ReadOutputFolder(ini, Text(dir.File("Video_Directory"))), folder);
    // p holds only the folder made above, so no trimmed or unquoted spelling of the name was
    // created while reading.
    EXPECT_EQ(QDir(Text(dir.File("p"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{Text(name)});
    // The default folder was never made, so the stored one was used directly.
    EXPECT_FALSE(QFileInfo::exists(Text(dir.File("Video_Directory"))));
  }
}

// A line break cannot live on one line: such a folder is used for the run
// but not stored, and the file keeps the folder stored before.
TEST(OutputFolder, AFolderNameWithALineBreakIsNotStored) {
  // The last name would add a second OutPath line if it were written as is.
  for (const char* name : {"a\nb", "a\r", "\nout", "a\r\nOutPath=/tmp"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const QString before = Text(dir.File("before"));
    const QString odd = Text(dir.File(name));
    ASSERT_TRUE(QDir().mkpath(before));
    ASSERT_TRUE(QDir().mkpath(odd));
    TIniFile ini(Text(dir.File("system.ini")));
    ASSERT_TRUE(WriteOutputFolder(ini, before));
    // The bytes after the first write are kept, to show that the refused write leaves them
    // untouched.
    const QByteArray stored = Bytes(dir.File("system.ini"));
    EXPECT_FALSE(WriteOutputFolder(ini, odd));
    EXPECT_EQ(Bytes(dir.File("system.ini")), stored);
    EXPECT_EQ(ReadOutputFolder(ini, Text(dir.File("Video_Directory"))), before);
  }
}

// Bytes that decode neither as UTF-8 nor as GB18030.
const QByteArray kUndecodable = "\xff\xfe\x80";

// One read case: the raw file bytes, the key read from its version section, and the value
// expected.
struct TReadCase {
  const char* Name;
  QByteArray File;
  const char* Key;
  QString Expected;  // null: the fallback
};

TEST(IniFile, ReadsQuotedValuesAndTheLegacyCodePage) {
  const TReadCase cases[] = {
      // As the system's reader does: one matching pair of quotes goes.
      {"double quotes", "[version]\nnew=\"3.50\"\n", "new", "3.50"},
      {"single quotes", "[version]\nnew='3.50'\n", "new", "3.50"},
      {"quotes and blanks", "[version]\nnew =  \"3.5 beta\"  \n", "new", "3.5 beta"},
      {"empty quotes", "[version]\nnew=\"\"\n", "new", ""},
      {"unmatched quotes stay", "[version]\nnew=\"3.50'\n", "new", "\"3.50'"},
      {"inner quotes stay", "[version]\nnew=a\"b\"\n", "new", "a\"b\""},
      // Not UTF-8: the legacy code page.
      {"GBK value", Gbk("[version]\ndate=二〇二六年一月\n"), "date",
       QStringLiteral("二〇二六年一月")},
      // Bytes 81 5B, 81 5D: "[" and "]" as second bytes of GBK characters.
      {"GBK with brackets inside characters", Gbk("[version]\nsize=乕乚\n"), "size",
       QStringLiteral("乕乚")},
      {"UTF-8 stays UTF-8", "[version]\ndate=二〇二六年\n", "date", QStringLiteral("二〇二六年")},
      {"an undecodable line is no value", "[version]\nnew=" + kUndecodable + "\n", "new",
       QString()},
  };
  TempDir dir;
  // All cases share one path; Put truncates it and a new TIniFile is built each time, so no case
  // sees an earlier one's content.
  for (const TReadCase& c : cases) {
    Put(dir.File("update.ini"), c.File);
    const TIniFile ini(Text(dir.File("update.ini")));
    // The empty-quotes case uses "", which is empty but not null, so it must read as an empty
    // value, not the fallback.
    const QString expected = c.Expected.isNull() ? QStringLiteral("<fallback>") : c.Expected;
    EXPECT_EQ(ini.ReadString("version", c.Key, "<fallback>"), expected) << c.Name;
  }
}

// One write case: the bytes before, the section, key and value written, and the exact bytes
// expected after.
struct TWriteCase {
  const char* Name;
  QByteArray Before;
  const char* Section;
  const char* Key;
  QString Value;
  QByteArray After;
};

// A write changes one line, or adds one, in the file's own encoding; every
// other byte stays, so nothing the program could not read is ever damaged.
TEST(IniFile, AWriteChangesOnlyItsOwnLine) {
  // The cases keep CRLF line ends, GBK text, an undecodable line, a byte-order mark and a key
  // spelled in other case; the changed value loses the blank after its equals sign, a value with
  // outer blanks is wrapped in double quotes, and a last line lacking its end gets one before the
  // new section.
  const TWriteCase cases[] = {
      {"GBK file, skin changed",
       Gbk("[OutPath]\r\nOutPath=/home/用户/视频输出\r\n\r\n[skin]\r\nSetSkin=skin3\r\n; 皮肤\r\n"),
       "skin", "SetSkin", "skin18",
       Gbk("[OutPath]\r\nOutPath=/home/用户/视频输出\r\n\r\n[skin]\r\nSetSkin=skin18\r\n; "
           "皮肤\r\n")},
      {"GBK file, section added", Gbk("[OutPath]\nOutPath=/视频\n"), "skin", "SetSkin", "skin2",
       Gbk("[OutPath]\nOutPath=/视频\n\n[skin]\nSetSkin=skin2\n")},
      {"GBK file keeps GBK for a new value", Gbk("[OutPath]\nOutPath=/旧\n[skin]\nSetSkin=skin1\n"),
       "OutPath", "OutPath", QStringLiteral("/新的文件夹"),
       Gbk("[OutPath]\nOutPath=/新的文件夹\n[skin]\nSetSkin=skin1\n")},
      {"undecodable line kept", "[OutPath]\nOutPath=/" + kUndecodable + "\n[skin]\nSetSkin=skin1\n",
       "skin", "SetSkin", "skin5",
       "[OutPath]\nOutPath=/" + kUndecodable + "\n[skin]\nSetSkin=skin5\n"},
      {"mark, line ends and key spelling kept", "\xEF\xBB\xBF[skin]\r\nsetskin = skin1\r\n", "skin",
       "SetSkin", "skin7", "\xEF\xBB\xBF[skin]\r\nsetskin =skin7\r\n"},
      {"key added to its section", "[skin]\nSetSkin=skin1\n\n[update]\nurl=x\n", "skin", "Other",
       "1", "[skin]\nSetSkin=skin1\nOther=1\n\n[update]\nurl=x\n"},
      {"last line without its end", "[OutPath]\nOutPath=/a", "skin", "SetSkin", "skin2",
       "[OutPath]\nOutPath=/a\n\n[skin]\nSetSkin=skin2\n"},
      {"value that needs quotes", "[OutPath]\nOutPath=/a\n", "OutPath", "OutPath", " /b ",
       "[OutPath]\nOutPath=\" /b \"\n"},
  };
  TempDir dir;
  for (const TWriteCase& c : cases) {
    const std::string path = dir.File("system.ini");
    Put(path, c.Before);
    TIniFile ini(Text(path));
    // Every write must also read back as the value given, including the quoted one, whose quotes
    // the reader removes.
    ASSERT_TRUE(ini.WriteString(c.Section, c.Key, c.Value)) << c.Name;
    EXPECT_EQ(Bytes(path), c.After) << c.Name;
    EXPECT_EQ(ini.ReadString(c.Section, c.Key, "<fallback>"), c.Value) << c.Name;
  }
}

// An older installation's settings: the Chinese output folder is read
// right, and choosing a skin leaves every other byte of the file alone.
TEST(OutputFolder, AGbkSettingsFileIsReadAndKeptByASkinChange) {
  TempDir dir;
  const QString folder = Text(dir.File("视频输出/转换后"));
  // The whole line is encoded as GBK, so the path with its Chinese folder names is stored in the
  // legacy code page.
  const QByteArray outPathLine = Gbk("OutPath=" + folder);
  const QByteArray before = "[OutPath]\r\n" + outPathLine + "\r\n[skin]\r\nSetSkin=skin3\r\n" +
                            Gbk("[其它]\r\n名称=旧的安装\r\n");
  Put(dir.File("system.ini"), before);
  // The skin functions take their settings file from QUORVEX_HOME, here this same system.ini.
  setenv("QUORVEX_HOME", dir.Path().c_str(), 1);

  TIniFile ini(Text(dir.File("system.ini")));
  EXPECT_EQ(ReadOutputFolder(ini, Text(dir.File("Video_Directory"))), folder);
  EXPECT_TRUE(QFileInfo(folder).isDir());
  // The stored folder was decoded, made and used, so the default was never created.
  EXPECT_FALSE(QFileInfo::exists(Text(dir.File("Video_Directory"))));
  ASSERT_TRUE(SaveSkinValue("skin15"));
  QByteArray expected = before;
  // Only the skin value may differ; every other byte, line ends and GBK sections included, must
  // match the file as first written.
  expected.replace("SetSkin=skin3", "SetSkin=skin15");
  EXPECT_EQ(Bytes(dir.File("system.ini")), expected);
  EXPECT_EQ(SavedSkinValue(), "skin15");
  EXPECT_EQ(ReadOutputFolder(ini, Text(dir.File("Video_Directory"))), folder);
  unsetenv("QUORVEX_HOME");
}

// A stored folder that cannot be decoded stays in the file for the user to
// mend; the run uses the default folder.
TEST(OutputFolder, AnUndecodableStoredFolderIsNotReplaced) {
  TempDir dir;
  const QByteArray before = "[OutPath]\nOutPath=/srv/" + kUndecodable + "\n";
  Put(dir.File("system.ini"), before);
  TIniFile ini(Text(dir.File("system.ini")));
  // An undecodable value is reported as vsUnreadable, not as missing; the default folder is then
  // made and used, yet unlike a missing key the value is not replaced, so the file's bytes stay
  // identical.
  EXPECT_EQ(ini.Read("OutPath", "OutPath").State, TIniFile::vsUnreadable);
  EXPECT_EQ(ReadOutputFolder(ini, Text(dir.File("Video_Directory"))),
            Text(dir.File("Video_Directory")));
  EXPECT_TRUE(QFileInfo(Text(dir.File("Video_Directory"))).isDir());
  EXPECT_EQ(Bytes(dir.File("system.ini")), before);
}

}  // namespace
