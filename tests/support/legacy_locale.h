// A locale whose code set lacks some characters, for file-name tests.
#pragma once

#include <string>

// Switches the whole process to zh_CN.GBK, or to "C" when that locale is not
// installed, and returns the name of the one in use. Under either, a name
// with Japanese half-width kana ("ｶﾅ") has no form in the code set; under
// "C" no other non-ASCII name has one either.
std::string UseLegacyLocale();
