/*
 * Runs the terminal dialogue that sets or clears the start-up lock. RunSetLock checks write
 * permission, reads the password twice through the given reader, asks for the alternative through
 * AskAlternative, and only then writes through SetUpLock. RunClearLock removes the key and warns
 * when the machine's folder still holds a lock. ReadSecretFromTerminal is the usual reader; it
 * turns echo off with TEchoOff for one line.
 */
#include "services/lockcore/lock_setup.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>

#include "services/lockcore/lock_key.h"
#include "services/lockcore/lock_state.h"

namespace {

// Echo stays off for the life of the object.
class TEchoOff {
 public:
  TEchoOff() {
    // Without a terminal on standard input, or when its settings cannot be read, nothing changes
    // and active_ stays false, so the destructor restores nothing.
    if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // TCSAFLUSH also discards input typed before the prompt appeared.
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

bool RefuseUnwritable(const std::string& folder, std::ostream& err) {
  if (HiveWritable(THive::LocalMachine, folder)) return false;
  err << "quorvex-cli: 没有写入权限: " << HiveFileName(THive::LocalMachine, folder)
      << " (请以管理员身份运行)\n";
  return true;
}

const std::string kAlternativeQuestion =
    std::string("另有一个备用密码, 忘记启动密码时也可以用它启动程序; 默认的备用密码是 ") +
    kLockAlternativePassword +
    "。\n直接按回车使用默认的备用密码, 输入 - 不设备用密码, 或输入您自己的备用密码: ";
constexpr char kNoAlternative[] = "-";

// The administrator's choice of the alternative password: the default,
// none, or their own (asked twice; not Agreed when the two differ).
struct TAlternativeChoice {
  bool Agreed = true;
  std::optional<std::string> Alternative;
  const char* Said = "";
};

TAlternativeChoice AskAlternative(const TSecretReader& read) {
  const auto first = read(kAlternativeQuestion);
  if (!first || first->empty())
    return {true, std::string(kLockAlternativePassword), "备用密码: 默认的备用密码"};
  if (*first == kNoAlternative) return {true, std::nullopt, "没有备用密码"};
  const auto second = read("请再次输入备用密码: ");
  // A mismatch, or input ending at the second question, gives Agreed false, and RunSetLock then
  // writes nothing.
  if (!second || *second != *first) return {false, std::nullopt, ""};
  return {true, *first, "备用密码: 您设置的备用密码"};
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
  // Strips a trailing carriage return from input with CRLF line ends, so the entry matches later
  // ones typed without it.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

int RunSetLock(const TSecretReader& read, std::ostream& out, std::ostream& err,
               const std::string& folder) {
  // Permission is checked before any prompt, so nobody types passwords that could not be stored.
  if (RefuseUnwritable(folder, err)) return 1;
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
  const TAlternativeChoice alternative = AskAlternative(read);
  if (!alternative.Agreed) {
    err << "quorvex-cli: 两次输入的备用密码不一致, 没有设置密码锁\n";
    return 1;
  }
  // SetUpLock raises ERegistryError or a hashing error; either becomes exit status 1 with its
  // message.
  try {
    SetUpLock(*first, alternative.Alternative, folder);
  } catch (const std::exception& e) {
    err << "quorvex-cli: " << e.what() << '\n';
    return 1;
  }
  out << "启动密码锁已设置: " << HiveFileName(THive::LocalMachine, folder) << '\n'
      << alternative.Said << '\n';
  return 0;
}

int RunClearLock(std::ostream& out, std::ostream& err, const std::string& folder) {
  if (RefuseUnwritable(folder, err)) return 1;
  try {
    out << (ClearLock(folder) ? "启动密码锁已清除\n" : "没有设置启动密码锁\n");
  } catch (const std::exception& e) {
    err << "quorvex-cli: " << e.what() << '\n';
    return 1;
  }
  // A lock of another folder than the machine's leaves the machine's in force.
  const std::string machine = MachineRegistryFolder();
  // Example: with QUORVEX_REGISTRY naming another folder, clearing that folder's lock still
  // reports a lock left in the machine's folder.
  if (folder != machine && ReadLockState({machine}).On())
    out << "注意: " << HiveFileName(THive::LocalMachine, machine) << " 中的启动密码锁仍然有效\n";
  return 0;
}
