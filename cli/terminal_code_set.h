// The program's texts are UTF-8; a terminal under another code set (a
// zh_CN.GBK locale) gets them in its own.
#pragma once

// Under a locale whose code set is not UTF-8, replaces stdout and stderr by
// streams that convert to that code set on their way to the same files
// (characters without a form there become "?"). Call once, after setlocale
// and before anything is printed.
void UseTerminalCodeSet();
