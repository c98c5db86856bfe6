/*
 * Returns the sample media folder named by QUORVEX_MEDIA, or an empty string with a reason when
 * the variable is unset, empty or not a folder.
 */
#include "tests/support/shared_media.h"

#include <cstdlib>
#include <filesystem>

std::string SharedMediaFolder(std::string& why) {
  const char* root = std::getenv("QUORVEX_MEDIA");
  if (!root || !*root) {
    why = "QUORVEX_MEDIA is not set: no sample media on this machine";
    return {};
  }
  std::error_code error;
  // The error_code overload reports a failure in error instead of throwing, and the result then
  // reads as not a folder.
  if (!std::filesystem::is_directory(root, error)) {
    why = std::string("no sample media: ") + root + " is not a folder";
    return {};
  }
  return root;
}
