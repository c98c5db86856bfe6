/*
 * Tries each GBK spelling that setlocale might accept, then falls back to C.
 */
#include "tests/support/legacy_locale.h"

#include <clocale>

std::string UseLegacyLocale() {
  for (const char* name : {"zh_CN.GBK", "zh_CN.gbk"})
    if (std::setlocale(LC_ALL, name)) return name;
  std::setlocale(LC_ALL, "C");
  return "C";
}
