// Fuzzes a whole conversion: the input is a media file, converted by a fresh
// engine through the same steps a task takes (open the input, apply the
// output options, create the output, run). The input lives in memory (a
// memfd, opened by its /proc name through the engine's own opener, probe
// and all); the output is a file in a private temporary folder, removed
// after each run.
//
// The profile and the transcode's shape (the pipeline users run, or the
// single loop) come from the input's length, so a mutation that keeps the
// length keeps them. Every profile bounds the run (a recording time,
// frame limits, a file size limit, small pictures), so an output that still
// grows past kRunawayBytes is a fault of the engine's limits and aborts; a
// run that takes longer than libFuzzer's -timeout is a hang.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/input/input_file.h"
#include "engine/options/option_list.h"
#include "engine/options/value_conversion.h"
#include "engine/output/output_file.h"
#include "libbinding/assertion_error.h"
#include "libbinding/loader.h"

namespace {

// The output settings of three kinds of targets the profiles offer, with
// limits a well-formed seed (a fraction of a second) never reaches: "t",
// "vframes" and "aframes" end the run, "fs" stops the loop once the file
// passes it. A damaged input that meets one of them made an output far
// longer than itself.
struct TProfile {
  const char* fileName;
  const char* options;
};
constexpr TProfile kProfiles[] = {
    {"out.avi",
     "f=avi\nvcodec=mpeg4\nb=200000\ns=96x64\nr=25\nacodec=libmp3lame\nab=32000\nar=22050\nac=1\n"
     "t=10\nvframes=250\naframes=500\nfs=2000000"},
    {"out.mp4",
     "f=mp4\nvcodec=mpeg4\nb=200000\ns=96x64\nr=25\nacodec=aac\nab=32000\nar=22050\nac=2\n"
     "t=10\nvframes=250\naframes=500\nfs=2000000"},
    {"out.mp3",
     "f=mp3\nvn\nacodec=libmp3lame\nab=32000\nar=22050\nac=1\nt=10\naframes=500\nfs=2000000"},
};

// Far past the file size limit plus what the loop writes before it looks
// at the size again: an output this big escaped the limits.
constexpr off_t kRunawayBytes = 8 * 1000 * 1000;

void DropLibraryLog(void*, int, const char*, va_list) {}

// QUORVEX_FUZZ_LOG set: the engine's lines and how each run ended go to
// stderr, for a look at one input; the libraries' own lines stay dropped.
bool gShowLog = false;

int gInput = -1;         // the memfd holding the current input
std::string gInputName;  // its name for the engine: /proc/self/fd/<n>
std::filesystem::path gOutputFolder;

void Die(const char* what) {
  std::perror(what);
  std::abort();
}

bool LoadInput(const std::uint8_t* data, std::size_t size) {
  if (::ftruncate(gInput, 0) != 0) Die("fuzz_media_convert: ftruncate");
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(gInput, data + done, size - done, off_t(done));
    if (n <= 0) Die("fuzz_media_convert: pwrite");
    done += std::size_t(n);
  }
  return size > 0;
}

void Convert(const TProfile& profile, bool singleLoop) {
  const std::string target = (gOutputFolder / profile.fileName).string();
  {
    TCustomFFmpeg e;
    e.Reinitialize();
    int outputMs = -1;
    if (gShowLog) {
      e.OnLog = [](TCustomFFmpeg&, int level, const std::string& text) {
        std::fprintf(stderr, "[%d] %s\n", level, text.c_str());
      };
      e.OnProgress = [&outputMs](TCustomFFmpeg&, int, int, int ms, float, float, std::int64_t,
                                 int) { outputMs = ms; };
    }
    try {
      if (OpenInputFile(e, gInputName)) {
        ApplyOptionList(e, profile.options, false);
        if (OpenOutputFile(e, target)) {
          ApplyOptionList(e, profile.options, true);
          e.SingleLoop = singleLoop;
          e.Start(false);
        }
      }
    } catch (const FFmpegException&) {
    } catch (const EConvertError&) {
    } catch (const TAssertionError&) {
    }
    if (gShowLog)
      std::fprintf(stderr, "%s: finished %d, failed %d (%s), last error '%s', %d ms written\n",
                   profile.fileName, int(e.Finished), int(e.ExceptionRaised),
                   e.ExceptionMessage.c_str(), e.LastError.c_str(), outputMs);
  }
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (gShowLog)
      std::fprintf(stderr, "%s: %lld bytes\n", profile.fileName,
                   static_cast<long long>(st.st_size));
    if (st.st_size > kRunawayBytes) {
      std::fprintf(stderr, "fuzz_media_convert: runaway output: %lld bytes (%s)\n",
                   static_cast<long long>(st.st_size), profile.fileName);
      std::abort();
    }
    std::filesystem::remove(target);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TFFmpegLoader& loader = TFFmpegLoader::Instance();
  loader.SetLogCallback(DropLibraryLog);
  if (!loader.LoadLibraries(RequiredLibraries)) {
    std::fprintf(stderr, "fuzz_media_convert: %s\n", loader.LastError().c_str());
    std::abort();
  }
  gShowLog = std::getenv("QUORVEX_FUZZ_LOG") != nullptr;
  gInput = ::memfd_create("fuzz-input", MFD_CLOEXEC);
  if (gInput < 0) Die("fuzz_media_convert: memfd_create");
  gInputName = "/proc/self/fd/" + std::to_string(gInput);
  std::string folder =
      (std::filesystem::temp_directory_path() / "fuzz_media_convert.XXXXXX").string();
  if (!::mkdtemp(folder.data())) Die("fuzz_media_convert: mkdtemp");
  gOutputFolder = folder;
  // The folder goes when the fuzzer exits normally; a crash leaves it for
  // a look at the last output.
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(gOutputFolder, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!LoadInput(data, size)) return 0;
  constexpr std::size_t kProfileCount = std::size(kProfiles);
  Convert(kProfiles[size % kProfileCount], (size / kProfileCount) % 2 == 1);
  return 0;
}
