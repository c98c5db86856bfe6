#include "services/skin.h"

#include <QFile>
#include <QWidget>

#include "services/app_folder.h"
#include "services/settings_file.h"
#include "services/settings_output_folder.h"
#include "services/skin_table.h"

const TSkinEntry* FindSkin(std::string_view value) {
  for (const TSkinEntry& entry : kSkins)
    if (entry.Value == value) return &entry;
  return nullptr;
}

QString SkinStyleSheet(const QString& value) {
  const QByteArray key = value.toUtf8();
  const TSkinEntry* entry = FindSkin(std::string_view(key.constData(), size_t(key.size())));
  if (!entry) return {};
  if (entry->Source == ssBuiltIn) {
    const std::string_view sheet = BuiltInStyleSheet(entry->Look);
    return QString::fromUtf8(sheet.data(), qsizetype(sheet.size()));
  }
  QFile file(AppFolder() + QString::fromUtf8(entry->Look.data(), qsizetype(entry->Look.size())));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

void ApplySkin(QWidget* window, const QString& value) {
  window->setStyleSheet(SkinStyleSheet(value));
}

QString SavedSkinValue() {
  return TIniFile(SettingsFilePath()).ReadString(kSkinSection, kSkinKey, kMissingValue);
}

void ApplySavedSkin(QWidget* window) { ApplySkin(window, SavedSkinValue()); }

bool SaveSkinValue(const QString& value) {
  TIniFile ini(SettingsFilePath());
  return ini.WriteString(kSkinSection, kSkinKey, value);
}
