/*
 * Reads the strip-tags switch; only a found key whose trimmed, lower-cased text is a yes-word
 * turns it on.
 */
#include "services/settings_tags.h"

#include <QString>

bool ReadStripTags(const TIniFile& ini) {
  const TIniFile::TValue value =
      ini.Read(QString::fromLatin1(kTagsSection), QString::fromLatin1(kStripTagsKey));
  if (value.State != TIniFile::vsFound) return false;
  const QString text = value.Text.trimmed().toLower();
  return text == QLatin1String("1") || text == QLatin1String("true") ||
         text == QLatin1String("yes");
}
