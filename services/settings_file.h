// An initialisation file of sections and keys (system.ini, update.ini):
// "[section]" lines followed by "key=value" lines. Every read opens the file
// again, so a value written by hand or by another window is seen at once.
//
// Text: a file that is valid UTF-8 is read as UTF-8; any other is read as
// GB18030 (older installations wrote their settings in the GBK code page,
// which GB18030 contains). A value in a matching pair of quotes ('...' or
// "...") reads without them. A line that decodes in neither counts as
// unreadable: its value is never returned and its bytes are never changed.
//
// Writing changes the bytes of one line (or adds one) and keeps every other
// byte of the file as it was, in the file's own encoding.
#pragma once

#include <QString>

class TIniFile {
 public:
  explicit TIniFile(QString path) : path_(std::move(path)) {}

  enum TValueState { vsFound, vsMissing, vsUnreadable };
  struct TValue {
    TValueState State = vsMissing;
    QString Text;  // the value when found
  };

  const QString& Path() const { return path_; }
  bool Exists() const;
  // The key's value. vsMissing when the file, the section or the key is
  // missing or the file cannot be opened; vsUnreadable when the key's line
  // (or a line that may be it) could not be decoded.
  TValue Read(const QString& section, const QString& key) const;
  // The key's value; fallback when it is missing or unreadable.
  QString ReadString(const QString& section, const QString& key, const QString& fallback) const;
  // Sets the key, adding the section and key when missing; the file is
  // replaced whole (written beside it and renamed), so a failed write leaves
  // the old file. A value that would not read back as written (blanks at
  // either end, or quotes around it) is stored in double quotes. False on
  // failure, also when the file exists and cannot be read, and for a value
  // holding a line break (no line can keep it; nothing is written).
  bool WriteString(const QString& section, const QString& key, const QString& value);

 private:
  QString path_;
};
