// The queue's log buffer: line forms and the described duration.
#include <gtest/gtest.h>

#include "jobs/job_log.h"

namespace {

// Event lines take the form "#index.level: text", with llError shown as 1 and llInfo as 2.
// AddMessage puts an empty line before and after its text, which is the pattern HasMessage looks
// for.
TEST(JobLog, LineForms) {
  TJobLog log;
  log.AppendEvent(0, llError, "x");
  log.AppendEvent(-1, llInfo, "y");
  log.AddMessage("装入成功.");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"#0.1: x", "#-1.2: y", "", "装入成功.", ""}));
  log.Clear();
  EXPECT_TRUE(log.Empty());
}

// The first line containing "Duration:" wins, and eleven characters after the label are taken.
// That is why "N/A, bitrate: N/A" gives "N/A, bitrat". A label with nothing after it, or no such
// line, gives "".
TEST(JobLog, DescribedDuration) {
  struct Case {
    std::vector<std::string> lines;
    const char* duration;
  } cases[] = {
      {{"#-1.2: Input #0, avi, from 'a.avs':", "#-1.2:   Duration: 00:00:10.00, start: 0.000000"},
       "00:00:10.00"},
      {{"#-1.2:   Duration: 01:02:03.04, start", "#-1.2:   Duration: 00:00:10.00"}, "01:02:03.04"},
      {{"#-1.2:   Duration: N/A, bitrate: N/A"}, "N/A, bitrat"},
      {{"#-1.2:   Duration:"}, ""},
      {{"no description"}, ""},
  };
  for (const Case& c : cases) {
    TJobLog log;
    // AddLine stores lines as given, without the event prefix AppendEvent adds.
    for (const std::string& line : c.lines) log.AddLine(line);
    EXPECT_EQ(log.DescribedDuration(), c.duration) << c.lines[0];
  }
}

}  // namespace
