// The codec library loader against real library files: the system's, copies
// of them in a library folder, and small stand-ins built for the test.
#include <dlfcn.h>
#include <link.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "libbinding/ffapi.h"
#include "libbinding/library_table.h"
#include "libbinding/loader.h"
#include "libbinding/unicode_protocol.h"
#include "tests/support/library_setup.h"
#include "tests/support/temp_dir.h"

// Unloading the libraries unmaps their dependencies, whose initialisers
// allocate for good; the leak suppressions cover those allocations by the
// dynamic loader's frames, which only a full stack shows (the fast unwinder
// stops in libraries built without frame pointers).
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace {

using testing::StartsWith;

constexpr TLibrarySet kEveryLibrary = (TLibrarySet(1) << LibraryCount) - 1;
const int kRequiredIds[] = {libAVUtil,  libSWResample, libSWScale,
                            libAVCodec, libAVFormat,   libAVFilter};

// Every entry of the function table, in list order.
std::vector<void*> FunctionTable() {
  std::vector<void*> table;
#define QV_COLLECT(name) table.push_back(reinterpret_cast<void*>(ff.name));
  QV_ALL_FUNCS(QV_COLLECT)
#undef QV_COLLECT
  return table;
}

int CountBound() {
  int n = 0;
  for (void* fn : FunctionTable()) n += fn != nullptr;
  return n;
}

// The file a bound function was found in.
std::string FileOf(void* fn) {
  Dl_info info{};
  return dladdr(fn, &info) && info.dli_fname ? info.dli_fname : "";
}

// Every shared object in the process, by path.
std::vector<std::string> LoadedObjects() {
  std::vector<std::string> paths;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
        return 0;
      },
      &paths);
  return paths;
}

class LoaderTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Where the system keeps each library, for making library folders.
    EnsureLibrariesLoaded();
    for (int id : kRequiredIds) {
      void* handle =
          dlopen(TFFmpegLoader::Instance().ModuleFileName(id).c_str(), RTLD_NOW | RTLD_NOLOAD);
      link_map* map = nullptr;
      ASSERT_TRUE(handle && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0);
      systemFiles_[id] = map->l_name;
      dlclose(handle);
    }
  }

  void SetUp() override { Reset(); }
  // Later tests in the same program find the system's libraries loaded.
  void TearDown() override {
    Reset();
    EnsureLibrariesLoaded();
  }

  static void Reset() {
    TFFmpegLoader& loader = TFFmpegLoader::Instance();
    loader.UnloadLibraries(kEveryLibrary);
    loader.SetLibraryPath("");
    loader.SetLogCallback(nullptr);
    for (int id = 0; id < LibraryCount; ++id) loader.SetOverrideFileName(id, "");
  }

  // Real copies (not links: a copy is a library of its own to the dynamic
  // loader) of the system's libraries in the given folder.
  static void CopySystemLibraries(const TempDir& dir, std::initializer_list<int> ids) {
    for (int id : ids)
      std::filesystem::copy_file(systemFiles_[id],
                                 dir.File(TFFmpegLoader::Instance().ModuleFileName(id)));
  }

  static void ExpectNothingLoaded() {
    const TFFmpegLoader& loader = TFFmpegLoader::Instance();
    EXPECT_FALSE(loader.AllLoaded(RequiredLibraries));
    for (int id = 0; id < LibraryCount; ++id) EXPECT_FALSE(loader.IsLoaded(id)) << "library " << id;
    EXPECT_EQ(CountBound(), 0);
  }

  static std::map<int, std::string> systemFiles_;
};

std::map<int, std::string> LoaderTest::systemFiles_;

TEST_F(LoaderTest, ModuleFileNamesFollowTheHeadersMajorVersions) {
  const auto so = [](const char* base, int major) {
    return std::string("lib") + base + ".so." + std::to_string(major);
  };
  const std::pair<int, std::string> cases[] = {
      {libAVCodec, so("avcodec", LIBAVCODEC_VERSION_MAJOR)},
      {libAVFilter, so("avfilter", LIBAVFILTER_VERSION_MAJOR)},
      {libAVFormat, so("avformat", LIBAVFORMAT_VERSION_MAJOR)},
      {libAVUtil, so("avutil", LIBAVUTIL_VERSION_MAJOR)},
      {libSWScale, so("swscale", LIBSWSCALE_VERSION_MAJOR)},
      {libSWResample, so("swresample", LIBSWRESAMPLE_VERSION_MAJOR)},
      {libMyUtil, "libmyutil.so"},
      {libSDL, "libSDL.so"},
  };
  TFFmpegLoader& loader = TFFmpegLoader::Instance();
  for (const auto& [id, name] : cases) EXPECT_EQ(loader.ModuleFileName(id), name);
  loader.SetOverrideFileName(libAVCodec, "/opt/ff/libavcodec-custom.so");
  EXPECT_EQ(loader.ModuleFileName(libAVCodec), "/opt/ff/libavcodec-custom.so");
  EXPECT_FALSE(loader.LoadLibraries(0));
}

TEST_F(LoaderTest, FolderLackingOneLibraryFailsOnItAndLeavesNothingLoaded) {
  TempDir dir;
  CopySystemLibraries(dir, {libAVUtil, libSWResample, libAVCodec, libAVFormat, libAVFilter});
  const std::string missing = dir.File(TFFmpegLoader::Instance().ModuleFileName(libSWScale));
  for (const std::string& folder : {dir.Path(), dir.Path() + "/"}) {
    SCOPED_TRACE(folder);
    TFFmpegLoader& loader = TFFmpegLoader::Instance();
    loader.SetLibraryPath(folder);
    EXPECT_FALSE(loader.LoadLibraries(RequiredLibraries));
    // The system's own text follows; it names the file too.
    EXPECT_THAT(loader.LastError(), StartsWith("Load library " + missing + " error: " + missing));
    ExpectNothingLoaded();
  }
}

TEST_F(LoaderTest, FolderWithTheWholeSetIsUsedForEveryLibrary) {
  TempDir dir;
  CopySystemLibraries(dir,
                      {libAVUtil, libSWResample, libSWScale, libAVCodec, libAVFormat, libAVFilter});
  TFFmpegLoader& loader = TFFmpegLoader::Instance();
  loader.SetLibraryPath(dir.Path());
  ASSERT_TRUE(loader.LoadLibraries(RequiredLibraries)) << loader.LastError();
  const std::pair<int, void*> probes[] = {
      {libAVUtil, reinterpret_cast<void*>(ff.avutil_version)},
      {libSWResample, reinterpret_cast<void*>(ff.swresample_version)},
      {libSWScale, reinterpret_cast<void*>(ff.swscale_version)},
      {libAVCodec, reinterpret_cast<void*>(ff.avcodec_version)},
      {libAVFormat, reinterpret_cast<void*>(ff.avformat_version)},
      {libAVFilter, reinterpret_cast<void*>(ff.avfilter_version)},
  };
  for (const auto& [id, fn] : probes) EXPECT_EQ(FileOf(fn), dir.File(loader.ModuleFileName(id)));
  EXPECT_EQ(CountBound(), int(FunctionTable().size()));
  // The libraries' dependencies on each other were met by the folder's copies too.
  for (const std::string& path : LoadedObjects()) {
    const std::string name = std::filesystem::path(path).filename();
    for (int id : kRequiredIds) {
      if (name == loader.ModuleFileName(id)) {
        EXPECT_EQ(path, dir.File(name));
      }
    }
  }
}

// A stand-in swscale whose version function reports the given version and
// which has no other function.
bool BuildFakeSwscale(const TempDir& dir, unsigned version) {
  if (std::system("command -v cc >/dev/null 2>&1") != 0) return false;
  const std::string source = dir.File("fake_swscale.c");
  std::ofstream(source) << "unsigned swscale_version(void) { return " << version << "u; }\n";
  const std::string cmd = "cc -shared -fPIC -o '" +
                          dir.File(TFFmpegLoader::Instance().ModuleFileName(libSWScale)) + "' '" +
                          source + "'";
  return std::system(cmd.c_str()) == 0;
}

struct TFakeCase {
  const char* name;
  unsigned version;
  std::string error;  // the start of the loader's message
};

TEST_F(LoaderTest, LibraryOfAnotherMajorVersionOrLackingAFunctionIsRefused) {
  const std::string file = TFFmpegLoader::Instance().ModuleFileName(libSWScale);
  const std::string required =
      " found, major version " + std::to_string(LIBSWSCALE_VERSION_MAJOR) + " required";
  const int major = LIBSWSCALE_VERSION_MAJOR;
  const TFakeCase cases[] = {
      {"older", AV_VERSION_INT(major - 1, 9, 100),
       "Load library " + file + " error: version " + std::to_string(major - 1) + ".9.100" +
           required},
      {"newer", AV_VERSION_INT(major + 1, 0, 2),
       "Load library " + file + " error: version " + std::to_string(major + 1) + ".0.2" + required},
      {"same major", AV_VERSION_INT(major, 7, 100),
       std::string("Load function ") + LibraryItem(libSWScale).functions[0].name + "@" + file +
           " error: "},
  };
  for (const TFakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (!BuildFakeSwscale(dir, c.version)) GTEST_SKIP() << "No C compiler to build a stand-in";
    CopySystemLibraries(dir, {libAVUtil, libSWResample});
    TFFmpegLoader& loader = TFFmpegLoader::Instance();
    loader.SetLibraryPath(dir.Path());
    EXPECT_FALSE(loader.LoadLibraries(RequiredLibraries));
    EXPECT_THAT(loader.LastError(), StartsWith(c.error));
    ExpectNothingLoaded();
  }
}

TEST_F(LoaderTest, UnloadClearsEveryFunction) {
  TFFmpegLoader& loader = TFFmpegLoader::Instance();
  ASSERT_TRUE(loader.LoadLibraries(RequiredLibraries)) << loader.LastError();
  EXPECT_TRUE(loader.AllLoaded(RequiredLibraries));
  EXPECT_EQ(CountBound(), int(FunctionTable().size()));
  loader.UnloadLibraries(RequiredLibraries);
  ExpectNothingLoaded();
  // The opener cannot be registered without the format library.
  try {
    RegisterUnicodeProtocol();
    ADD_FAILURE() << "registered without the format library";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Assertion failure");
  }
}

TEST_F(LoaderTest, SecondLoadKeepsWhatIsLoaded) {
  TFFmpegLoader& loader = TFFmpegLoader::Instance();
  ASSERT_TRUE(loader.LoadLibraries(RequiredLibraries)) << loader.LastError();
  const std::vector<void*> before = FunctionTable();
  // A folder with a complete set now would be used by a fresh load, not by this one.
  TempDir dir;
  CopySystemLibraries(dir,
                      {libAVUtil, libSWResample, libSWScale, libAVCodec, libAVFormat, libAVFilter});
  loader.SetLibraryPath(dir.Path());
  EXPECT_TRUE(loader.LoadLibraries(RequiredLibraries));
  EXPECT_EQ(FunctionTable(), before);
  EXPECT_EQ(FileOf(reinterpret_cast<void*>(ff.avcodec_version)), systemFiles_[libAVCodec]);
}

std::vector<std::string> g_logLines;
void CollectLog(void*, int, const char* fmt, va_list args) {
  char line[256];
  std::vsnprintf(line, sizeof line, fmt, args);
  g_logLines.push_back(line);
}

TEST_F(LoaderTest, LogCallbackIsInstalledWhenTheUtilityLibraryIsBound) {
  TFFmpegLoader& loader = TFFmpegLoader::Instance();
  loader.SetLogCallback(CollectLog);
  ASSERT_TRUE(loader.LoadLibraries(RequiredLibraries)) << loader.LastError();
  g_logLines.clear();
  ff.av_log(nullptr, AV_LOG_ERROR, "probe %d\n", 7);
  EXPECT_THAT(g_logLines, testing::ElementsAre("probe 7\n"));
}

}  // namespace
