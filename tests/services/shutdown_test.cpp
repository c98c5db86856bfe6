// Shutting down goes through a command vector that tests replace with a
// recorder; the real power-off is never reached here.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "services/shutdown.h"
#include "tests/support/temp_dir.h"

namespace {

// Tests ShutdownCommand, which splits QUORVEX_SHUTDOWN_COMMAND into an argument vector and falls
// back to systemctl poweroff when it is unset, and TSystemShutdown, which runs that command. Each
// test unsets the variable at its end, so the next test sees the default. The running test uses a
// shell script that writes all its arguments into the file named by its first argument, and then
// polls for that file.
QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "shutdown_test";
  static char* argv[] = {name, nullptr};
  static auto* app = new QCoreApplication(argc, argv);
  return *app;
}

TEST(Shutdown, TheCommandComesFromTheEnvironmentAsAnArgumentVector) {
  // Double quotes group two words, and the semicolon stays part of an ordinary argument rather
  // than splitting a command.
  qputenv("QUORVEX_SHUTDOWN_COMMAND", "/bin/echo \"two words\" ;rm -rf x");
  EXPECT_EQ(ShutdownCommand(), (QStringList{"/bin/echo", "two words", ";rm", "-rf", "x"}));
  qunsetenv("QUORVEX_SHUTDOWN_COMMAND");
  EXPECT_EQ(ShutdownCommand(), (QStringList{"systemctl", "poweroff"}));
}

TEST(Shutdown, TheSystemFormRunsTheReplacedCommand) {
  App();
  TempDir dir;
  const std::string script = dir.File("record.sh");
  const std::string record = dir.File("record.txt");
  std::ofstream(script) << "#!/bin/sh\necho \"$@\" > \"$1\"\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  qputenv("QUORVEX_SHUTDOWN_COMMAND", (script + " " + record + " --poweroff").c_str());

  TSystemShutdown shutdown;
  EXPECT_TRUE(shutdown.PowerOffAllowed());
  EXPECT_TRUE(shutdown.PowerOff());
  // The script can still be running after PowerOff returns, so the test waits up to 20 seconds for
  // the file and then for its content.
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(record); }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::file_size(record) > 0; }, 20000));
  std::ifstream in(record);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, record + " --poweroff");
  qunsetenv("QUORVEX_SHUTDOWN_COMMAND");
}

TEST(Shutdown, ACommandThatCannotBeFoundIsNotAllowed) {
  qputenv("QUORVEX_SHUTDOWN_COMMAND", "/nonexistent/quorvex-poweroff");
  TSystemShutdown shutdown;
  // A program path that does not exist makes PowerOffAllowed false.
  EXPECT_FALSE(shutdown.PowerOffAllowed());
  qunsetenv("QUORVEX_SHUTDOWN_COMMAND");
}

}  // namespace
