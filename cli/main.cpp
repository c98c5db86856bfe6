// quorvex-cli: the command-line front end.
#include <clocale>
#include <cstdio>
#include <cstring>

#include "libbinding/ffapi.h"
#include "libbinding/library_table.h"
#include "libbinding/loader.h"

namespace {

int PrintVersions() {
  TFFmpegLoader& loader = TFFmpegLoader::Instance();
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
    unsigned v = r.version();
    std::printf("  lib%-10s %u.%u.%u\n", r.name, v >> 16, (v >> 8) & 0xff, v & 0xff);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  if (argc >= 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0))
    return PrintVersions();
  std::fprintf(stderr, "usage: quorvex-cli --version\n");
  return 2;
}
