#include "services/settings_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace {

QStringList ReadLines(const QString& path, bool* ok) {
  QFile file(path);
  *ok = file.open(QIODevice::ReadOnly | QIODevice::Text);
  if (!*ok) return {};
  QString text = QString::fromUtf8(file.readAll());
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  QStringList lines = text.split('\n');
  for (QString& line : lines)
    if (line.endsWith('\r')) line.chop(1);
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

// "[name]" gives name; anything else a null string.
QString SectionOf(const QString& line) {
  const QString t = line.trimmed();
  if (t.size() >= 2 && t.front() == '[' && t.back() == ']') return t.mid(1, t.size() - 2).trimmed();
  return {};
}

bool KeyMatches(const QString& line, const QString& key, QString* value) {
  const int eq = line.indexOf('=');
  if (eq < 0 || line.trimmed().startsWith(';')) return false;
  if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0) return false;
  if (value) *value = line.mid(eq + 1).trimmed();
  return true;
}

}  // namespace

bool TIniFile::Exists() const { return QFileInfo(path_).isFile(); }

QString TIniFile::ReadString(const QString& section, const QString& key,
                             const QString& fallback) const {
  bool ok = false;
  const QStringList lines = ReadLines(path_, &ok);
  bool inSection = false;
  for (const QString& line : lines) {
    const QString name = SectionOf(line);
    if (!name.isNull()) {
      inSection = name.compare(section, Qt::CaseInsensitive) == 0;
      continue;
    }
    QString value;
    if (inSection && KeyMatches(line, key, &value)) return value;
  }
  return fallback;
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  bool ok = false;
  QStringList lines = ReadLines(path_, &ok);
  if (!ok && Exists()) return false;  // unreadable: do not replace what we cannot keep
  const QString entry = key + "=" + value;
  int sectionLine = -1;
  int insertAt = -1;
  for (int i = 0; i < lines.size(); ++i) {
    const QString name = SectionOf(lines[i]);
    if (!name.isNull()) {
      if (sectionLine >= 0) break;
      if (name.compare(section, Qt::CaseInsensitive) == 0) {
        sectionLine = i;
        insertAt = i + 1;
      }
      continue;
    }
    if (sectionLine < 0) continue;
    if (KeyMatches(lines[i], key, nullptr)) {
      lines[i] = entry;
      insertAt = -2;
      break;
    }
    if (!lines[i].trimmed().isEmpty()) insertAt = i + 1;
  }
  if (sectionLine < 0) {
    if (!lines.isEmpty() && !lines.back().trimmed().isEmpty()) lines << QString();
    lines << "[" + section + "]" << entry;
  } else if (insertAt >= 0) {
    lines.insert(insertAt, entry);
  }
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
  file.write((lines.join('\n') + '\n').toUtf8());
  return file.commit();
}
