// The command line's forms and their parsing. Parsing checks the shape of
// the arguments only; files, profiles' items and option values are checked
// when they are used.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/engine_types.h"
#include "profiles/option_mapping.h"

enum TCliMode : int {
  cmHelp,
  cmVersion,
  cmListProfiles,
  cmShowProfile,
  cmInfo,
  cmProfile,  // --profile N FILE...
  cmRaw,      // [input options] -i INPUT... [output options] OUTPUT
};

// One input of the raw form with the option-list text of the options before it.
struct TRawInput {
  std::string FileName;
  std::string Options;
};

struct TCliRequest {
  TCliMode Mode = cmHelp;
  int Profile = 0;  // cmProfile, cmShowProfile
  // --set LIST=ITEM, in the order given.
  std::vector<std::pair<TOptionList, std::string>> Sets;
  std::array<bool, kVideoFilterCount> Filters{};
  bool FiltersGiven = false;
  // --cut: the six time fields (hours, minutes, seconds of start and stop).
  std::optional<TCutFields> Cut;
  std::string OutputDir;  // empty: the default folder
  bool Overwrite = false;
  // A file converted from an incomplete source counts as done (exit 0);
  // without it such a file makes the exit status 1.
  bool AcceptIncomplete = false;
  // --strip-tags: the outputs keep none of the source's tags, stream titles,
  // chapters or cover picture.
  bool StripTags = false;
  int Jobs = 1;
  TLogLevel LogLevel = llError;
  std::vector<std::string> Files;  // cmProfile, cmInfo (one)
  // cmRaw
  std::vector<TRawInput> Inputs;
  std::string OutputOptions;
  std::string Output;
  bool Join = false;
};

struct TUsageError {
  std::string Message;
};

std::variant<TCliRequest, TUsageError> ParseArguments(const std::vector<std::string>& args);

// "-name value" pairs and lone "-name" flags as option-list lines ("name=value",
// "name"). A "-name" followed by another "-name" or by nothing is a flag; a
// token of a minus sign and a digit or "." is a value (a negative number).
// Names and values with line breaks, and names with "=", are refused: they
// would change which options the text holds.
std::variant<std::string, TUsageError> OptionListText(const std::vector<std::string>& tokens);
