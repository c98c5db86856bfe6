#include "services/skin.h"

#include <QDebug>
#include <QFile>
#include <QWidget>

#include "services/app_folder.h"
#include "services/qt_text.h"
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
    return Text(sheet);
  }
  QFile file(AppFolder() + Text(entry->Look));
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Style-sheet cost grows faster than the text (see kMaxSkinFileBytes), and
  // every window pays it again at each showing: a file above the limit is
  // refused before it is read.
  if (file.size() > kMaxSkinFileBytes) {
    qWarning().noquote() << QStringLiteral(
                                "skin file %1 is %2 bytes, more than the %3 a skin may "
                                "have; the design look is used")
                                .arg(file.fileName())
                                .arg(file.size())
                                .arg(kMaxSkinFileBytes);
    return {};
  }
  // Bounded also for a file that grows or reports no size (a pipe).
  return QString::fromUtf8(file.read(kMaxSkinFileBytes));
}

void ApplySkin(QWidget* window, const QString& value) {
  // Pictures the sheets name (the check marks); they live in this static
  // library, which this keeps linked in.
  Q_INIT_RESOURCE(skin_images);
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
