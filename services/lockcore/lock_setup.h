// Setting up and clearing the start-up lock from a terminal (quorvex-cli
// --set-lock / --clear-lock).
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

// Reads one secret after showing the prompt; empty when the input ended.
using TSecretReader = std::function<std::optional<std::string>(const std::string& prompt)>;

// Reads a line from standard input with echo off when it is a terminal.
std::optional<std::string> ReadSecretFromTerminal(const std::string& prompt);

// Refuses without write permission on the machine hive (before asking);
// asks for the password twice; refuses an empty password or two different
// entries; then writes the lock. 0 on success, 1 on failure with the reason
// on err.
int RunSetLock(const TSecretReader& read, std::ostream& out, std::ostream& err);
// Removes the lock key. 0 on success (also when there was none), 1 on failure.
int RunClearLock(std::ostream& out, std::ostream& err);
