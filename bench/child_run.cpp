/*
 * Runs a piece of work in a forked child and returns its timing, peak memory and result text. The
 * child times only the call to the work, writes a one-piece report into a pipe and exits with
 * _exit. The parent reads the pipe to its end, reaps the child with wait4 to get its resource
 * usage, and parses the report into a TChildRun.
 */
#include "bench/child_run.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace {

double Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Loops because write may take only part of the text. It stops quietly on an error or a
// zero-length write, so the parent then gets a cut report.
void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += std::size_t(n);
  }
}

// Reads until end of file, which comes only once every write end of the pipe is closed.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n <= 0) return text;
    text.append(buffer, std::size_t(n));
  }
}

// Child side: "<cpu> <wall>\n<text>" on success, "!<message>" on failure.
[[noreturn]] void ChildBody(int fd, const std::function<std::string()>& work) {
  int status = 0;
  std::string report;
  try {
    const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID), wall0 = Seconds(CLOCK_MONOTONIC);
    // The clocks bracket only the call to work, so the fork and the report writing are not
    // counted.
    const std::string text = work();
    const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    const double wall = Seconds(CLOCK_MONOTONIC) - wall0;
    char head[64];
    std::snprintf(head, sizeof(head), "%.6f %.6f\n", cpu, wall);
    // With cpu 0.5 and wall 0.25 the head is "0.500000 0.250000\n".
    report = head + text;
  } catch (const std::exception& x) {
    report = std::string("!") + x.what();
    status = 1;
  } catch (...) {
    report = "!unknown failure";
    status = 1;
  }
  WriteAll(fd, report);
  close(fd);
  // No exit handlers: they belong to the parent's state.
  _exit(status);
}

}  // namespace

TChildRun RunInChild(const std::function<std::string()>& work) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  std::fflush(nullptr);  // the child must not write the parent's buffered output again
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(fds[0]);
    ChildBody(fds[1], work);
  }
  // Without closing its own write end, the parent's ReadAll would never see end of file.
  close(fds[1]);
  // The pipe is read before waiting, because a report larger than the pipe buffer would block the
  // child's write while the parent waited for it to exit.
  const std::string report = ReadAll(fds[0]);
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);

  TChildRun run;
  run.MaxRssKb = usage.ru_maxrss;
  // Any abnormal end, a nonzero status, an empty report or a leading "!" is a failure. substr(1)
  // drops the first character, which is the "!" marker.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty() || report[0] == '!') {
    run.Text = report.empty() ? "the child ended without a report" : report.substr(1);
    return run;
  }
  const std::size_t line = report.find('\n');
  // Both numbers must parse and a newline must exist, so that the text starts after the head.
  if (std::sscanf(report.c_str(), "%lf %lf", &run.CpuSeconds, &run.WallSeconds) != 2 ||
      line == std::string::npos) {
    run.Text = "unreadable report from the child";
    return run;
  }
  run.Text = report.substr(line + 1);
  run.Ok = true;
  return run;
}
