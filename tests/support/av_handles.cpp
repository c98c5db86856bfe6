#include "tests/support/av_handles.h"

#include <stdexcept>

#include "libbinding/unicode_protocol.h"

namespace qv_fixture {

void TInputClose::operator()(AVFormatContext* p) const { CloseInputUrl(&p); }

void TOutputClose::operator()(AVFormatContext* p) const {
  if (p->pb && !(p->oformat->flags & AVFMT_NOFILE)) CloseOutputUrl(&p->pb);
  ff.avformat_free_context(p);
}

std::string AvErrorText(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  ff.av_strerror(err, text, sizeof text);
  return text;
}

int CheckAv(int ret, const std::string& what) {
  if (ret < 0) throw std::runtime_error(what + ": " + AvErrorText(ret));
  return ret;
}

}  // namespace qv_fixture
