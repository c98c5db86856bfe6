/*
 * Byte tests for blanks, and a trim that narrows a string_view from both ends without copying.
 */
#include "common/text.h"

// The unsigned cast keeps bytes from 128 up, as in UTF-8, non-blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

bool IsBlank(std::string_view text) {
  for (char c : text)
    if (!IsBlank(c)) return false;
  return true;
}

std::string_view Trim(std::string_view text, bool (*isBlank)(char)) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}
