// An initialisation file of sections and keys (system.ini): "[section]"
// lines followed by "key=value" lines, UTF-8. Every read opens the file
// again, so a value written by hand or by another window is seen at once.
#pragma once

#include <QString>

class TIniFile {
 public:
  explicit TIniFile(QString path) : path_(std::move(path)) {}

  const QString& Path() const { return path_; }
  bool Exists() const;
  // The key's value; fallback when the file, the section or the key is
  // missing or the file cannot be read.
  QString ReadString(const QString& section, const QString& key, const QString& fallback) const;
  // Sets the key, adding the section and key when missing and keeping the
  // rest of the file as it was; the file is replaced whole (written beside it
  // and renamed), so a failed write leaves the old file. False on failure.
  bool WriteString(const QString& section, const QString& key, const QString& value);

 private:
  QString path_;
};
