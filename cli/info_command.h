// --info FILE: the media probe's information text.
#pragma once

#include <string>

int RunInfoCommand(const std::string& file);
