// The read-only sample media of the project (QUORVEX_MEDIA, which the build
// points at ../shared/media). Tests that read it skip, with the reason,
// where the machine does not have it.
#pragma once

#include <string>

// The folder, or empty with the reason in `why`.
std::string SharedMediaFolder(std::string& why);

// Declares `folder` as the media folder or skips the test with the reason.
#define QV_SHARED_MEDIA_OR_SKIP(folder)        \
  std::string folder;                          \
  {                                            \
    std::string qvWhy;                         \
    folder = SharedMediaFolder(qvWhy);         \
    if (folder.empty()) GTEST_SKIP() << qvWhy; \
  }
