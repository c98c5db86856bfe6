// The raw form's options checked before anything is opened. The engine
// passes over names it does not know and values it cannot use (a conversion
// with defaults follows); the command line refuses them instead, naming the
// option. The codec libraries must be loaded.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The lines of an option-list text as (name, value) pairs; a line without
// "=" has an empty value. Empty lines are skipped.
std::vector<std::pair<std::string, std::string>> OptionLines(const std::string& optionListText);

// nullopt when every line of the option-list text is a name of the engine's
// vocabulary or of the libraries' option tables, with a value the engine
// converts and can use; else the refusal, naming the option ("-b: ...").
std::optional<std::string> CheckRawOptions(const std::string& optionListText);
