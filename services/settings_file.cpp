#include "services/settings_file.h"

#include <iconv.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The legacy code page: GB18030 holds GBK, which older installations wrote,
// and every other character, so a value written back always fits.
constexpr char kLegacyCodeSet[] = "GB18030";

// Strict conversion through iconv (Qt's converters carry GB18030 only when
// built with ICU); nullopt when any byte or character has no form.
std::optional<QByteArray> Convert(const char* to, const char* from, const QByteArray& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  const std::unique_ptr<void, int (*)(iconv_t)> closer(cd, iconv_close);
  QByteArray out(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.constData());
  size_t srcLeft = size_t(in.size());
  char* dst = out.data();
  size_t dstLeft = size_t(out.size());
  if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1)) return std::nullopt;
  if (iconv(cd, nullptr, nullptr, &dst, &dstLeft) == size_t(-1)) return std::nullopt;
  out.resize(out.size() - qsizetype(dstLeft));
  return out;
}

bool IsUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder(bytes);
  return !decoder.hasError();
}

// One line of the file: its bytes as stored (terminator apart) and its text
// when it could be decoded.
struct TLine {
  QByteArray Bytes;
  QByteArray Terminator;  // "\n", "\r\n" or empty for a last line without one
  std::optional<QString> Text;
};

struct TFileText {
  bool Utf8 = true;
  std::vector<TLine> Lines;
};

std::optional<QString> Decode(const QByteArray& bytes, bool utf8) {
  if (utf8) return QString::fromUtf8(bytes);
  const std::optional<QByteArray> text = Convert("UTF-8", kLegacyCodeSet, bytes);
  if (!text) return std::nullopt;
  return QString::fromUtf8(*text);
}

std::optional<QByteArray> Encode(const QString& text, bool utf8) {
  if (utf8) return text.toUtf8();
  return Convert(kLegacyCodeSet, "UTF-8", text.toUtf8());
}

// Splitting at "\n" is safe in both encodings: no multi-byte character of
// either holds that byte. "[", "]" and "=" may be the second byte of a GBK
// character, so lines are parsed only once decoded.
TFileText Split(const QByteArray& bytes) {
  TFileText file;
  file.Utf8 = IsUtf8(bytes);
  qsizetype start = 0;
  while (start < bytes.size()) {
    qsizetype end = bytes.indexOf('\n', start);
    TLine line;
    if (end < 0) {
      line.Bytes = bytes.mid(start);
      end = bytes.size();
    } else {
      line.Bytes = bytes.mid(start, end - start);
      line.Terminator = "\n";
      ++end;
    }
    if (line.Bytes.endsWith('\r')) {
      line.Bytes.chop(1);
      line.Terminator.prepend('\r');
    }
    line.Text = Decode(line.Bytes, file.Utf8);
    if (line.Text && start == 0 && line.Text->startsWith(QChar(0xFEFF))) line.Text->remove(0, 1);
    file.Lines.push_back(std::move(line));
    start = end;
  }
  return file;
}

std::optional<TFileText> Load(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return Split(file.readAll());
}

// "[name]" gives name; anything else a null string.
QString SectionOf(const QString& line) {
  const QString t = line.trimmed();
  if (t.size() >= 2 && t.front() == '[' && t.back() == ']') return t.mid(1, t.size() - 2).trimmed();
  return {};
}

// The position of "=" when the line sets key, else -1.
qsizetype KeyPosition(const QString& line, const QString& key) {
  const qsizetype eq = line.indexOf('=');
  if (eq < 0 || line.trimmed().startsWith(';')) return -1;
  if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0) return -1;
  return eq;
}

bool IsQuote(QChar c) { return c == '"' || c == '\''; }

// As the system's own reader does: one matching pair of quotes is dropped.
QString Unquoted(const QString& value) {
  if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
    return value.mid(1, value.size() - 2);
  return value;
}

// The stored form of a value, so that reading gives value back.
QString Quoted(const QString& value) {
  if (!value.isEmpty() && (value.trimmed() != value || Unquoted(value) != value))
    return '"' + value + '"';
  return value;
}

struct TKeyPlace {
  int SectionLine = -1;     // the section's header line
  int KeyLine = -1;         // the key's line
  int AfterLast = -1;       // after the section's last non-blank line
  bool Unreadable = false;  // an undecodable line inside the section
};

// The first line setting key in any section of that name; a new key goes
// to the end of the first such section.
TKeyPlace FindKey(const TFileText& file, const QString& section, const QString& key) {
  TKeyPlace place;
  bool inSection = false;
  bool firstSectionPassed = false;
  for (int i = 0; i < int(file.Lines.size()); ++i) {
    const std::optional<QString>& text = file.Lines[std::size_t(i)].Text;
    if (!text) {
      if (inSection) place.Unreadable = true;
      continue;
    }
    const QString name = SectionOf(*text);
    if (!name.isNull()) {
      if (inSection) firstSectionPassed = true;
      inSection = name.compare(section, Qt::CaseInsensitive) == 0;
      if (inSection && place.SectionLine < 0) {
        place.SectionLine = i;
        place.AfterLast = i + 1;
      }
      continue;
    }
    if (!inSection) continue;
    if (KeyPosition(*text, key) >= 0) {
      place.KeyLine = i;
      return place;
    }
    if (!firstSectionPassed && !text->trimmed().isEmpty()) place.AfterLast = i + 1;
  }
  return place;
}

}  // namespace

bool TIniFile::Exists() const { return QFileInfo(path_).isFile(); }

TIniFile::TValue TIniFile::Read(const QString& section, const QString& key) const {
  const std::optional<TFileText> file = Load(path_);
  if (!file) return {};
  const TKeyPlace place = FindKey(*file, section, key);
  if (place.KeyLine < 0) return {place.Unreadable ? vsUnreadable : vsMissing, {}};
  const QString& line = *file->Lines[std::size_t(place.KeyLine)].Text;
  return {vsFound, Unquoted(line.mid(KeyPosition(line, key) + 1).trimmed())};
}

QString TIniFile::ReadString(const QString& section, const QString& key,
                             const QString& fallback) const {
  const TValue value = Read(section, key);
  return value.State == vsFound ? value.Text : fallback;
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  // A line break would end the line inside the value: the rest would read
  // back as another value, or as a stray line.
  if (value.contains('\n') || value.contains('\r')) return false;
  std::optional<TFileText> loaded = Load(path_);
  if (!loaded && Exists()) return false;  // unreadable: do not replace what we cannot keep
  TFileText file = loaded ? std::move(*loaded) : TFileText{};
  const QByteArray newline = file.Lines.empty() || file.Lines.front().Terminator.isEmpty()
                                 ? QByteArray("\n")
                                 : file.Lines.front().Terminator;
  const auto encode = [&](const QString& text) { return Encode(text, file.Utf8); };

  const TKeyPlace place = FindKey(file, section, key);
  std::vector<TLine> added;
  int insertAt = -1;
  if (place.KeyLine >= 0) {
    TLine& line = file.Lines[std::size_t(place.KeyLine)];
    // The key keeps its own spelling and spacing; only the value changes.
    const QString& text = *line.Text;
    const std::optional<QByteArray> bytes =
        encode(text.left(KeyPosition(text, key) + 1) + Quoted(value));
    if (!bytes) return false;
    const bool bom = place.KeyLine == 0 && line.Bytes.startsWith("\xEF\xBB\xBF");
    line.Bytes = bom ? "\xEF\xBB\xBF" + *bytes : *bytes;
  } else {
    const std::optional<QByteArray> entry = encode(key + "=" + Quoted(value));
    if (!entry) return false;
    if (place.SectionLine >= 0) {
      insertAt = place.AfterLast;
    } else {
      const std::optional<QByteArray> header = encode("[" + section + "]");
      if (!header) return false;
      insertAt = int(file.Lines.size());
      // A blank line before the new section, unless one is there.
      const TLine* last = file.Lines.empty() ? nullptr : &file.Lines.back();
      if (last && (!last->Text || !last->Text->trimmed().isEmpty()))
        added.push_back({{}, newline, QString()});
      added.push_back({*header, newline, {}});
    }
    added.push_back({*entry, newline, {}});
  }
  if (insertAt >= 0) {
    // A last line without its line end gets one before anything follows it.
    if (insertAt > 0 && file.Lines[std::size_t(insertAt - 1)].Terminator.isEmpty())
      file.Lines[std::size_t(insertAt - 1)].Terminator = newline;
    file.Lines.insert(file.Lines.begin() + insertAt, added.begin(), added.end());
  }

  QByteArray bytes;
  for (const TLine& line : file.Lines) bytes += line.Bytes + line.Terminator;
  QSaveFile out(path_);
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.write(bytes);
  return out.commit();
}
