// quorvex-cli --set-lock and --clear-lock: the administrator's way to set
// up or remove the program's start-up password lock in the machine hive.
#pragma once

#include <string>

// True for "--set-lock" and "--clear-lock" (given alone).
bool IsLockCommand(const std::string& argument);
// --set-lock asks for the password twice without echo; both refuse without
// write permission on the machine hive. 0 on success, 1 on failure.
int RunLockCommand(const std::string& argument);
