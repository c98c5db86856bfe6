// The built quorvex-cli under a start-up lock, run as a plain user (the
// unprivileged account when the tests run as root): every command that
// converts or probes media asks on the terminal, refuses without one, and
// refuses damaged lock data; --set-lock and --clear-lock need write rights.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "services/lockcore/lock_key.h"
#include "services/lockcore/registry.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCli = QUORVEX_CLI_PATH;
constexpr char kNoTerminal[] = "没有可以输入密码的终端";
constexpr char kPrompt[] = "请输入密码";
constexpr char kWrong[] = "输入的密码错误,请和本机管理人员联系！";
constexpr char kDamaged[] = "启动密码锁的数据已损坏或无法读取,请和本机管理人员联系！";

// Lets every user read the path, and search it when it is a folder, while
// it stays the superuser's.
void OpenToEveryone(const std::string& path) {
  ::chmod(path.c_str(), fs::is_directory(path) ? 0755 : 0644);
}

// In the child before exec: the unprivileged user when the tests run as
// the superuser; false when the rights could not be given up.
bool GiveUpRights() {
  if (::geteuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(kUnprivilegedId) == 0 &&
         ::setuid(kUnprivilegedId) == 0 && ::setuid(0) != 0;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct TCliRun {
  int Status = -1;
  std::string Out, Err;
  std::string Terminal;  // what the terminal showed
};

class CliLockTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    EnsureLibrariesLoaded();
    media_ = new TempDir;
    OpenToEveryone(media_->Path());
    MakeMediaFile({.container = "avi", .duration = 1.0}, media_->File("clip.avi"));
    OpenToEveryone(media_->File("clip.avi"));
  }
  static void TearDownTestSuite() {
    delete media_;
    media_ = nullptr;
  }
  void SetUp() override {
    OpenToEveryone(dir_.Path());
    fs::create_directories(Folder());
    OpenToEveryone(Folder());
  }
  std::string Folder() const { return dir_.File("registry"); }
  std::string Hive() const { return HiveFileName(THive::LocalMachine, Folder()); }
  static std::string Clip() { return media_->File("clip.avi"); }
  void WritePs(const std::string& ps) {
    TRegistryHive hive = TRegistryHive::Load(THive::LocalMachine, Folder());
    hive.Write(kLockKeyPath, kLockPasswordValue, ps);
    hive.Save();
  }

  // Runs quorvex-cli as the plain user, $QUORVEX_REGISTRY naming the test's
  // folder. Without `typed` the child has no terminal; with it, a
  // pseudo-terminal is its controlling terminal and `typed` is typed there
  // once the password prompt shows.
  TCliRun Run(const std::vector<std::string>& args,
              const std::optional<std::string>& typed = std::nullopt) {
    const std::string out = dir_.File("out.txt"), err = dir_.File("err.txt");
    int master = -1;
    std::string slave;
    if (typed) {
      master = ::posix_openpt(O_RDWR | O_NOCTTY);
      EXPECT_GE(master, 0);
      ::grantpt(master);
      ::unlockpt(master);
      slave = ::ptsname(master);
      if (::geteuid() == 0) {
        EXPECT_EQ(::chown(slave.c_str(), kUnprivilegedId, -1), 0);
      }
    }
    std::vector<std::string> argv{kCli};
    argv.insert(argv.end(), args.begin(), args.end());
    // The child says when its terminal is open: before that, reading the
    // master side fails at once.
    int ready[2];
    EXPECT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setsid();
      if (typed) {
        // The session's terminal from now on; the descriptor stays open in
        // the program, so the terminal lives as long as it does.
        const int fd = ::open(slave.c_str(), O_RDWR);
        if (fd < 0 || ::ioctl(fd, TIOCSCTTY, 0) != 0) ::_exit(126);
        ::close(master);
      }
      (void)!::write(ready[1], "r", 1);
      const int in = ::open("/dev/null", O_RDONLY);
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0)
        ::_exit(126);
      if (!GiveUpRights()) ::_exit(126);
      ::setenv("QUORVEX_REGISTRY", Folder().c_str(), 1);
      ::setenv("HOME", dir_.Path().c_str(), 1);
      ::setenv("LC_ALL", "C.UTF-8", 1);
      std::vector<char*> raw;
      for (std::string& a : argv) raw.push_back(a.data());
      raw.push_back(nullptr);
      ::execv(kCli, raw.data());
      ::_exit(127);
    }
    ::close(ready[1]);
    char signal;
    (void)!::read(ready[0], &signal, 1);
    ::close(ready[0]);
    TCliRun result;
    if (typed) {
      // Read what the terminal shows until the child is gone (EIO); type
      // once the prompt is there.
      bool answered = false;
      char buffer[512];
      for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) {
        result.Terminal.append(buffer, size_t(n));
        if (!answered && result.Terminal.find(kPrompt) != std::string::npos) {
          const std::string line = *typed + "\n";
          EXPECT_EQ(::write(master, line.data(), line.size()), ssize_t(line.size()));
          answered = true;
        }
      }
      ::close(master);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.Out = ReadAll(out);
    result.Err = ReadAll(err);
    return result;
  }

  static TempDir* media_;
  TempDir dir_;
};

TempDir* CliLockTest::media_ = nullptr;

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Without a terminal to ask on, every command that reads media refuses
// (and converts nothing); the listings need no password.
TEST_F(CliLockTest, NoTerminalRefusesMediaCommands) {
  SetUpLock("Geheim", std::string(kLockAlternativePassword), Folder());
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"--info", Clip()}, 2},
      {{"--profile", "36", Clip()}, 2},
      {{"-i", Clip(), dir_.File("raw.flac")}, 2},
      {{"--list-profiles"}, 0},
      {{"--show-profile", "36"}, 0},
  };
  for (const Case& c : cases) {
    const TCliRun r = Run(c.args);
    EXPECT_EQ(r.Status, c.status) << c.args[0] << '\n' << r.Out << r.Err;
    if (c.status == 2) {
      EXPECT_TRUE(Has(r.Err, kNoTerminal)) << r.Err;
      EXPECT_TRUE(r.Out.empty()) << r.Out;
    }
  }
  EXPECT_FALSE(fs::exists(dir_.File("Video_Directory/clip.flac")));
  EXPECT_FALSE(fs::exists(dir_.File("raw.flac")));
}

// Damaged or unreadable lock data refuses at once, without asking.
TEST_F(CliLockTest, DamagedLockDataRefuses) {
  struct Case {
    const char* what;
    std::function<void(CliLockTest&)> prepare;
  };
  const Case cases[] = {
      {"hive readable by root only",
       [](CliLockTest& t) {
         SetUpLock("Geheim", std::nullopt, t.Folder());
         ::chmod(t.Hive().c_str(), 0600);
       }},
      {"enormous cost",
       [](CliLockTest& t) {
         t.WritePs("$argon2id$v=19$m=4194304,t=4294967295,p=1$c29tZXNhbHQ$aGFzaA");
       }},
      {"no hash", [](CliLockTest& t) { t.WritePs("Geheim"); }},
  };
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file the test user cannot read";
  for (const Case& c : cases) {
    fs::remove(Hive());
    c.prepare(*this);
    const TCliRun r = Run({"--info", Clip()}, "Geheim");
    EXPECT_EQ(r.Status, 2) << c.what << '\n' << r.Err;
    EXPECT_TRUE(Has(r.Err, kDamaged)) << c.what << '\n' << r.Err;
    EXPECT_FALSE(Has(r.Terminal, kPrompt)) << c.what;  // nothing was asked
    EXPECT_TRUE(r.Out.empty()) << r.Out;
  }
}

// On a terminal the password is asked without echo: the right password
// or the alternative runs the command, a wrong one refuses.
TEST_F(CliLockTest, PasswordOnTheTerminal) {
  SetUpLock("Geheim", std::string(kLockAlternativePassword), Folder());
  struct Case {
    const char* typed;
    int status;
  };
  for (const Case& c : {Case{"Geheim", 0}, Case{"qewmob", 0}, Case{"geheim", 2}}) {
    const TCliRun r = Run({"--info", Clip()}, std::string(c.typed));
    EXPECT_EQ(r.Status, c.status) << c.typed << '\n' << r.Err;
    EXPECT_TRUE(Has(r.Terminal, kPrompt)) << r.Terminal;
    EXPECT_FALSE(Has(r.Terminal, c.typed)) << "echoed: " << r.Terminal;
    if (c.status == 0) {
      EXPECT_TRUE(Has(r.Out, "clip.avi")) << r.Out;
    } else {
      EXPECT_TRUE(Has(r.Err, kWrong)) << r.Err;
      EXPECT_TRUE(r.Out.empty()) << r.Out;
    }
  }
}

// A plain user can neither set nor clear the lock of a folder owned by the
// administrator, and is told why.
TEST_F(CliLockTest, SetAndClearNeedWriteRights) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to own the registry folder";
  SetUpLock("Geheim", std::nullopt, Folder());
  for (const char* command : {"--set-lock", "--clear-lock"}) {
    const TCliRun r = Run({command});
    EXPECT_EQ(r.Status, 1) << command << '\n' << r.Out << r.Err;
    EXPECT_TRUE(Has(r.Err, "没有写入权限")) << r.Err;
  }
  EXPECT_TRUE(TRegistryHive::Load(THive::LocalMachine, Folder()).HasKey(kLockKeyPath));
}

}  // namespace
