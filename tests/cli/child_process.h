// Runs the built command-line program as a child process for the
// end-to-end tests: arguments as a vector (no shell), stdout through a pipe
// read line by line, stderr into a file.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

struct TChildResult {
  int Status = -1;  // exit status, or 128 + signal
  std::string Out;  // everything on stdout
  std::string Err;  // everything on stderr
};

// Runs program with args; `env` entries ("NAME=value") replace or add to the
// environment. onLine sees each stdout line as it arrives, with the child's
// pid (to signal it).
inline TChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                             const std::string& errFile, const std::vector<std::string>& env = {},
                             const std::function<void(const std::string&, pid_t)>& onLine = {}) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& override : env)
      if (entry.substr(0, entry.find('=') + 1) == override.substr(0, override.find('=') + 1))
        replaced = true;
    if (!replaced) environment.push_back(entry);
  }
  environment.insert(environment.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start " + program);
  }
  TChildResult result;
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.Out.append(buffer, std::size_t(n));
    pending.append(buffer, std::size_t(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      if (onLine) onLine(pending.substr(0, end), pid);
      pending.erase(0, end + 1);
    }
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream err(errFile);
  std::stringstream text;
  text << err.rdbuf();
  result.Err = text.str();
  return result;
}
