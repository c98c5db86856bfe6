// The usage text printed for --help and with a usage error.
#pragma once

const char* UsageText();
