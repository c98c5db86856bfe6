// The engine's option vocabulary: one table of every option name the engine
// handles itself, with the kind of its value and its action. Names not in
// the table go to the libraries' option tables (SetCodecOption).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class TCustomFFmpeg;

enum class TValueKind {
  None,             // the value is ignored
  Flag,             // false for exactly "0", true otherwise
  Int,              // 32-bit whole number
  Int64,            // 64-bit whole number
  Float,            // number with the locale's decimal separator
  Text,             // stored as given
  TextKeepOnEmpty,  // as Text, but an empty value changes nothing
};

// A value converted to its entry's kind; only the member of that kind (and
// Text, always) is meaningful.
struct TOptionValue {
  const std::string& Text;
  bool Flag = false;
  int Int = 0;
  std::int64_t Int64 = 0;
  double Float = 0;
};

using TOptionAction = void (*)(TCustomFFmpeg& e, const std::string& name,
                               const TOptionValue& value);

struct TOptionEntry {
  std::string_view Name;
  TValueKind Kind;
  TOptionAction Action;
};

// Every entry, in the order of the vocabulary's tables.
std::span<const TOptionEntry> OptionVocabulary();
// The entry whose name equals `name` exactly (case included), or null.
const TOptionEntry* FindOptionEntry(std::string_view name);
// Converts `text` to the entry's kind (raising EConvertError for a value that
// is not a number of the kind) and runs the action; a TextKeepOnEmpty entry
// with an empty value does nothing.
void RunOptionEntry(TCustomFFmpeg& e, const TOptionEntry& entry, const std::string& name,
                    const std::string& text);
