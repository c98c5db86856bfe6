/*
 * Looks up probe metadata by trying candidate keys in the given order; the one-key overload wraps
 * its key in a one-element array.
 */
#include "mediainfo/metadata.h"

#include "libbinding/ffapi.h"

std::string MetadataValue(const AVDictionary* dict, std::span<const char* const> keys) {
  for (const char* key : keys)
    if (const AVDictionaryEntry* e = ff.av_dict_get(dict, key, nullptr, 0))
      return e->value ? e->value : "";
  return {};
}

std::string MetadataValue(const AVDictionary* dict, const char* key) {
  const char* keys[] = {key};
  return MetadataValue(dict, keys);
}
