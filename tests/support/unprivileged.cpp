/*
 * Runs a test body in a forked child that first drops to kUnprivilegedId when the parent is the
 * superuser. The child writes its report through a pipe; the parent reads it, waits for the child
 * and appends a note when a signal ended it.
 */
#include "tests/support/unprivileged.h"

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <stdexcept>

namespace {

// Groups are dropped before setuid, because once the user ID changes the process can no longer
// change them.
std::string DropPrivileges() {
  if (::geteuid() != 0) return {};
  if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
      ::setuid(kUnprivilegedId) != 0)
    return "cannot become user " + std::to_string(kUnprivilegedId);
  // If setuid(0) still succeeds, root could be regained, so the drop counts as failed.
  if (::geteuid() == 0 || ::setuid(0) == 0) return "the superuser's rights were not given up";
  return {};
}

void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // On a failed write the report ends truncated.
    if (n <= 0) return;
    done += std::size_t(n);
  }
}

}  // namespace

std::string RunUnprivileged(const std::function<std::string()>& body) {
  int report[2];
  if (::pipe(report) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::close(report[0]);
    std::string result = DropPrivileges();
    if (result.empty()) {
      try {
        result = body();
      } catch (const std::exception& e) {
        result = std::string("threw: ") + e.what();
      } catch (...) {
        result = "threw";
      }
    }
    WriteAll(report[1], result);
    ::_exit(0);  // no destructors or handlers of the parent's objects
  }
  ::close(report[1]);
  std::string result;
  char buffer[512];
  // EOF comes only once every write end is closed; the parent closed its own, so this ends when
  // the child exits.
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, std::size_t(n));
  ::close(report[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return "waitpid failed";
  // A crash shows up here even when the child wrote nothing.
  if (WIFSIGNALED(status)) result += "child ended by signal " + std::to_string(WTERMSIG(status));
  return result;
}

void HandToUnprivileged(const std::string& parent, const std::string& folder) {
  if (::geteuid() != 0) return;
  // Mode 0755 lets every user pass through the parent; chown makes the folder the unprivileged
  // user's.
  if (::chmod(parent.c_str(), 0755) != 0 ||
      ::chown(folder.c_str(), kUnprivilegedId, kUnprivilegedId) != 0)
    throw std::runtime_error("cannot hand " + folder + " to the unprivileged user");
}
