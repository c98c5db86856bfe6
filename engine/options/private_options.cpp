#include "engine/options/private_options.h"

#include "libbinding/ffapi.h"

void SetPrivateOptions(void* privateData,
                       const std::vector<std::pair<std::string, std::string>>& options) {
  if (!privateData) return;
  for (const auto& [name, value] : options)
    if (ff.av_opt_find(privateData, name.c_str(), nullptr, 0, 0))
      ff.av_opt_set(privateData, name.c_str(), value.c_str(), 0);
}
