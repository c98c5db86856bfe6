/*
 * Turns negative library return codes into the library's error text, or into exceptions that carry
 * it.
 */
#include "tests/support/av_handles.h"

#include <stdexcept>

namespace qv_fixture {

std::string AvErrorText(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  ff.av_strerror(err, text, sizeof text);
  return text;
}

int CheckAv(int ret, const std::string& what) {
  // Zero and positive results pass through unchanged.
  if (ret < 0) throw std::runtime_error(what + ": " + AvErrorText(ret));
  return ret;
}

}  // namespace qv_fixture
