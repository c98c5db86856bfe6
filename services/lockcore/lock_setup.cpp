#include "services/lockcore/lock_setup.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>

#include "services/lockcore/lock_key.h"
#include "services/lockcore/registry.h"

namespace {

// Echo stays off for the life of the object.
class TEchoOff {
 public:
  TEchoOff() {
    if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~TEchoOff() {
    if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  bool Active() const { return active_; }

 private:
  termios saved_{};
  bool active_ = false;
};

bool RefuseUnwritable(std::ostream& err) {
  if (HiveWritable(THive::LocalMachine)) return false;
  err << "quorvex-cli: 没有写入权限: " << HiveFileName(THive::LocalMachine)
      << " (请以管理员身份运行)\n";
  return true;
}

}  // namespace

std::optional<std::string> ReadSecretFromTerminal(const std::string& prompt) {
  std::fputs(prompt.c_str(), stderr);
  std::fflush(stderr);
  TEchoOff echoOff;
  std::string line;
  const bool got = bool(std::getline(std::cin, line));
  if (echoOff.Active()) std::fputs("\n", stderr);  // the user's Enter was not echoed
  if (!got) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

int RunSetLock(const TSecretReader& read, std::ostream& out, std::ostream& err) {
  if (RefuseUnwritable(err)) return 1;
  const auto first = read("请输入新的启动密码: ");
  if (!first) {
    err << "quorvex-cli: 没有输入密码\n";
    return 1;
  }
  if (first->empty()) {
    err << "quorvex-cli: 密码不能为空\n";
    return 1;
  }
  const auto second = read("请再次输入密码: ");
  if (!second || *second != *first) {
    err << "quorvex-cli: 两次输入的密码不一致, 没有设置密码锁\n";
    return 1;
  }
  try {
    SetUpLock(*first);
  } catch (const std::exception& e) {
    err << "quorvex-cli: " << e.what() << '\n';
    return 1;
  }
  out << "启动密码锁已设置: " << HiveFileName(THive::LocalMachine) << '\n';
  return 0;
}

int RunClearLock(std::ostream& out, std::ostream& err) {
  if (RefuseUnwritable(err)) return 1;
  try {
    out << (ClearLock() ? "启动密码锁已清除\n" : "没有设置启动密码锁\n");
  } catch (const std::exception& e) {
    err << "quorvex-cli: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
