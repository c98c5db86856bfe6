// Running part of a test as an unprivileged user, so that permission checks
// bind also where the tests run as the superuser (CI containers).
#pragma once

#include <functional>
#include <string>

// The user and group the child runs as when this process is the superuser.
inline constexpr unsigned kUnprivilegedId = 65534;

// Runs `body` in a forked child: as kUnprivilegedId (user and group, no
// supplementary groups) when this process is the superuser, else as this
// user. body returns what went wrong, empty when all held; a throw or a
// crash of the child is reported too. Returns the child's report, empty
// when all held. Only the calling thread exists in the child: body must not
// wait for work of other threads started before the fork.
std::string RunUnprivileged(const std::function<std::string()>& body);

// Makes `folder` the unprivileged user's (superuser only) and lets every
// user reach it through `parent`, the test's temporary folder.
void HandToUnprivileged(const std::string& parent, const std::string& folder);
