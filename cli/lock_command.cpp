#include "cli/lock_command.h"

#include <iostream>

#include "services/lockcore/lock_setup.h"

bool IsLockCommand(const std::string& argument) {
  return argument == "--set-lock" || argument == "--clear-lock";
}

int RunLockCommand(const std::string& argument) {
  if (argument == "--set-lock") return RunSetLock(ReadSecretFromTerminal, std::cout, std::cerr);
  return RunClearLock(std::cout, std::cerr);
}
