/*
 * Loads the codec libraries from the library folder and prints the version of each one; a load
 * failure prints the loader's reason and returns 1.
 */
#include "cli/version_command.h"

#include <cstdio>

#include "jobs/library_folder.h"
#include "libbinding/ffapi.h"
#include "libbinding/library_table.h"
#include "libbinding/loader.h"

int RunVersionCommand() {
  TFFmpegLoader& loader = TFFmpegLoader::Instance();
  loader.SetLibraryPath(LibraryFolder());
  if (!loader.LoadLibraries(RequiredLibraries)) {
    std::fprintf(stderr, "%s\n", loader.LastError().c_str());
    return 1;
  }
  struct Row {
    const char* name;
    unsigned (*version)();
  };
  const Row rows[] = {{"avutil", ff.avutil_version},     {"avcodec", ff.avcodec_version},
                      {"avformat", ff.avformat_version}, {"avfilter", ff.avfilter_version},
                      {"swscale", ff.swscale_version},   {"swresample", ff.swresample_version}};
  std::printf("quorvex-cli 0.1\n");
  for (const Row& r : rows) {
    const unsigned v = r.version();
    // Each version function packs the major number above bit 16, the minor in bits 8 to 15 and the
    // micro in the low 8 bits; shifts and masks split them.
    std::printf("  lib%-10s %u.%u.%u\n", r.name, v >> 16, (v >> 8) & 0xff, v & 0xff);
  }
  return 0;
}
