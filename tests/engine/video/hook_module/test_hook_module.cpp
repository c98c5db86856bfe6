// A video-hook module for the tests: Configure takes an optional fill byte
// (or "fail" to refuse), Process fills the first plane with it, Release
// counts the contexts it let go.
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The picture layout the engine hands to hooks: four planes.
struct TPictureLayout {
  std::uint8_t* data[4];
  int linesize[4];
};

struct THookContext {
  int fill = 0x55;
  int frames = 0;
};

int gReleased = 0;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int Configure(void** context, int argc, char* argv[]) {
  if (argc > 1 && std::strcmp(argv[1], "fail") == 0) return 1;
  auto* c = new THookContext;
  if (argc > 1) c->fill = std::atoi(argv[1]);
  *context = c;
  return 0;
}

__attribute__((visibility("default"))) void Process(void* context, TPictureLayout* picture,
                                                    int /*pixFmt*/, int width, int height,
                                                    std::int64_t /*pts*/) {
  auto* c = static_cast<THookContext*>(context);
  for (int y = 0; y < height; ++y)
    std::memset(picture->data[0] + y * picture->linesize[0], c->fill, std::size_t(width));
  ++c->frames;
}

__attribute__((visibility("default"))) void Release(void* context) {
  delete static_cast<THookContext*>(context);
  ++gReleased;
}

// For the tests only: how many contexts Release has let go.
__attribute__((visibility("default"))) int TestHookReleasedCount() { return gReleased; }
}
