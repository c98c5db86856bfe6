// Setting up and clearing the start-up lock from a terminal (quorvex-cli
// --set-lock / --clear-lock), in the registry folder of this process
// (RegistryFolder(): the machine's unless $QUORVEX_REGISTRY names another).
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "services/lockcore/registry.h"

// Reads one secret after showing the prompt; empty when the input ended.
using TSecretReader = std::function<std::optional<std::string>(const std::string& prompt)>;

// Reads a line from standard input with echo off when it is a terminal.
std::optional<std::string> ReadSecretFromTerminal(const std::string& prompt);

// Refuses without write permission on the hive (before asking); asks for
// the password twice, then for the alternative password: nothing (Enter or
// the end of the input) keeps the default one, "-" leaves none, anything
// else is the administrator's own, asked twice. Refuses an empty password
// or two different entries, writing nothing. 0 on success, 1 on failure
// with the reason on err.
int RunSetLock(const TSecretReader& read, std::ostream& out, std::ostream& err,
               const std::string& folder = RegistryFolder());
// Removes the lock key. 0 on success (also when there was none), 1 on
// failure. Says so when the machine's folder still holds a lock.
int RunClearLock(std::ostream& out, std::ostream& err,
                 const std::string& folder = RegistryFolder());
