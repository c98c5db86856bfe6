// The core's texts (profiles, messages, names, tables) are UTF-8; every
// window turns them into Qt text here.
#pragma once

#include <QString>
#include <string_view>

inline QString Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}
