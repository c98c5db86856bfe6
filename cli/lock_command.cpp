#include "cli/lock_command.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iostream>
#include <optional>

#include "services/lockcore/lock_setup.h"
#include "services/lockcore/lock_state.h"

namespace {

// The modes that touch no media; any other (also one added later) is locked.
constexpr TCliMode kUnlockedModes[] = {cmHelp, cmVersion, cmListProfiles, cmShowProfile};

constexpr char kPrompt[] = "本机设置了启动密码锁, 请输入密码: ";
constexpr size_t kMaxEntry = 4096;

// The terminal's settings while echo is off, for the signal handler.
int echoTerminal = -1;
termios echoSaved{};

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// A stop signal while echo is off gives the terminal back as it was, then
// ends the program as the signal would have.
void RestoreAndRaise(int signal) {
  ::tcsetattr(echoTerminal, TCSANOW, &echoSaved);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Echo off on the terminal for the life of the object.
class TTerminalEchoOff {
 public:
  explicit TTerminalEchoOff(int fd) {
    if (::tcgetattr(fd, &echoSaved) != 0) return;
    echoTerminal = fd;
    for (int s : kStopSignals) saved_[Index(s)] = std::signal(s, RestoreAndRaise);
    termios quiet = echoSaved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= tcflag_t(ECHONL);  // the user's Enter still ends the line
    active_ = ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
  }
  ~TTerminalEchoOff() {
    if (echoTerminal < 0) return;
    if (active_) ::tcsetattr(echoTerminal, TCSAFLUSH, &echoSaved);
    for (int s : kStopSignals) std::signal(s, saved_[Index(s)]);
    echoTerminal = -1;
  }

 private:
  static size_t Index(int signal) {
    return size_t(std::find(std::begin(kStopSignals), std::end(kStopSignals), signal) -
                  std::begin(kStopSignals));
  }
  bool active_ = false;
  void (*saved_[std::size(kStopSignals)])(int) = {};
};

// One line from the terminal without echo; empty when the input ended.
std::optional<std::string> ReadEntry(int tty) {
  // Echo goes off before the prompt asks: switching flushes what was typed.
  TTerminalEchoOff echoOff(tty);
  (void)!::write(tty, kPrompt, sizeof kPrompt - 1);
  std::string line;
  for (char c;;) {
    const ssize_t n = ::read(tty, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    if (c == '\n') break;
    if (line.size() < kMaxEntry) line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

int Refuse(const std::string& reason) {
  std::cerr << "quorvex-cli: " << reason << '\n';
  return kExitLockRefused;
}

}  // namespace

bool IsLockCommand(const std::string& argument) {
  return argument == "--set-lock" || argument == "--clear-lock";
}

int RunLockCommand(const std::string& argument) {
  if (argument == "--set-lock") return RunSetLock(ReadSecretFromTerminal, std::cout, std::cerr);
  return RunClearLock(std::cout, std::cerr);
}

int CheckStartupLock(TCliMode mode) {
  if (std::find(std::begin(kUnlockedModes), std::end(kUnlockedModes), mode) !=
      std::end(kUnlockedModes))
    return 0;
  const TLockState lock = ReadLockState(LockFolders());
  if (!lock.On()) return 0;
  if (!lock.Damage.empty())
    return Refuse(std::string(kLockDamagedMessage) + " (" + lock.Damage + ")");
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0)
    return Refuse("本机设置了启动密码锁, 需要在终端上输入密码; 没有可以输入密码的终端, 不能继续");
  const std::optional<std::string> entry = ReadEntry(tty);
  ::close(tty);
  if (!entry) return Refuse("没有输入启动密码");
  switch (CheckLockEntry(lock, *entry)) {
    case TLockVerdict::Opens:
      return 0;
    case TLockVerdict::Wrong:
      return Refuse(kLockWrongMessage);
    case TLockVerdict::Damaged:
      break;
  }
  return Refuse(kLockDamagedMessage);
}
