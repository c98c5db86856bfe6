/*
 * Builds the open dialogs' file-type filters from two tables and applies the same extension list
 * to dropped names and folders. kSupported feeds both the first filter row's masks and
 * IsSupportedFile, so an extension added there is offered in the dialog and accepted from drops
 * alike. Filters() builds the table once, on first use, and everything else reads it or
 * kSupported.
 */
#include "app/add_file_filter.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <vector>

#include "services/qt_text.h"

namespace {

// Matching ignores case, so one extension in two spellings selects the same files; the spelling
// matters only to the masks of the first filter.
constexpr std::string_view kSupported[] = {
    "AVI", "ASF", "asx", "WMV", "AVS", "FLV", "MKV", "MOV", "3GP", "MP4", "MPG", "MPEG", "DAT",
    "OGM", "VOB", "RM", "RMVB", "TS", "TP", "IFO", "NSV", "MP3", "AAC", "WAV", "WMA", "CDA", "SWF",
    "FLAC", "M4A", "MID", "MKA", "MP2", "MPA", "MPC", "APE", "OFR", "OGG", "RA", "WV", "TTA", "AC3",
    "DTS", "DV", "m4v", "3g2", "mkv", "dv", "yuv", "h261", "h264", "mjpeg", "dif", "m4v", "3gpp",
    "3gp2", "qt",
    // Sources common today: web and phone video and sound, camcorder and
    // broadcast streams. Lower case, as the list above spells its later
    // entries, for dialogs that match masks by case.
    "webm", "opus", "amr", "m4a", "ts", "m2ts", "mts"};

struct TFilterRow {
  const char* Label;
  const char* Masks;  // nullptr: the supported extensions
};

constexpr TFilterRow kFilterRows[] = {
    {"所有支持的文件类型", nullptr},
    {"所有的文件 (*.*)", "*.*"},
    {"AVI文件 (*.avi)", "*.avi"},
    {"MPEG文件 (*.mpg;*.mpeg)", "*.mpg;*.mpeg"},
    {"Windows Media文件 (*.wmv;*.asf;*.asx)", "*.wmv;*.asf;*.asx"},
    {"Dat文件 (*.dat)", "*.dat"},
    {"DVD光盘VOB文件 (*.vob)", "*.vob"},
    {"Real类型文件 (*.rm;*.rmvb)", "*.rm;*.rmvb"},
    {"MP4类型文件 (*.mp4;*.m4v)", "*.mp4;*.m4v"},
    {"手机3GP文件 (*.3gp;*.3gpp)", "*.3gp;*.3gpp"},
    {"手机3GPP2文件 (*.3g2;*.3gp2)", "*.3g2;*.3gp2"},
    {"Flash文件 (*.swf)", "*.swf"},
    {"Quick Time文件 (*.mov;*.qt)", "*.mov;*.qt"},
    {"FLV类型文件 (*.flv)", "*.flv"},
    {"Raw视频文件 (*.yuv)", "*.yuv"},
    {"Raw h261类型文件 (*.h261)", "*.h261"},
    {"Raw h264类型文件 (*.h264)", "*.h264"},
    {"MJPEG类型文件 (*.mjpeg)", "*.mjpeg"},
    {"MKV视频文件 (*.mkv)", "*.mkv"},
    {"DV视频文件 (*.dv;*.dif)", "*.dv;*.dif"},
};

// Keeps kSupported's order and spelling: the first three entries give "*.AVI;*.ASF;*.asx".
QString SupportedMasks() {
  QStringList masks;
  for (std::string_view ext : kSupported) masks << QStringLiteral("*.") + Text(ext);
  return masks.join(u';');
}

const std::vector<TFileTypeFilter>& Filters() {
  // Built once on the first call, under the language's rule for static locals, so the spans handed
  // out stay valid for the whole run.
  static const std::vector<TFileTypeFilter> filters = [] {
    std::vector<TFileTypeFilter> rows;
    for (const TFilterRow& row : kFilterRows)
      rows.push_back({QString::fromUtf8(row.Label),
                      row.Masks ? QString::fromUtf8(row.Masks) : SupportedMasks()});
    return rows;
  }();
  return filters;
}

// Walks depth-first; entries come sorted by name with folders and files mixed, so a sub-folder's
// files appear where its name falls. Hidden entries are included, and a link to a file is kept
// when its extension is supported.
void CollectFolder(const QString& folder, QStringList& files) {
  const QFileInfoList entries = QDir(folder).entryInfoList(
      QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  for (const QFileInfo& entry : entries) {
    if (entry.isDir()) {
      if (!entry.isSymLink()) CollectFolder(entry.filePath(), files);
    } else if (IsSupportedFile(entry.fileName())) {
      files << entry.absoluteFilePath();
    }
  }
}

}  // namespace

std::span<const TFileTypeFilter> FileTypeFilters() { return Filters(); }

std::span<const std::string_view> SupportedExtensions() { return kSupported; }

QStringList FileDialogNameFilters() {
  QStringList out;
  for (const TFileTypeFilter& filter : Filters())
    out << filter.Label + QStringLiteral(" (") + QString(filter.Masks).replace(u';', u' ') +
               QStringLiteral(")");
  return out;
}

bool IsSupportedFile(const QString& path) {
  // The text after the last dot: "clip.tar.MKV" gives "MKV", which matches whatever its case. A
  // name ending in a dot gives an empty suffix that matches nothing.
  const QString suffix = QFileInfo(path).fileName().section(u'.', -1);
  if (!QFileInfo(path).fileName().contains(u'.')) return false;
  return std::any_of(std::begin(kSupported), std::end(kSupported), [&](std::string_view ext) {
    return suffix.compare(Text(ext), Qt::CaseInsensitive) == 0;
  });
}

QStringList ExpandDroppedPaths(const QStringList& paths) {
  QStringList files;
  for (const QString& path : paths) {
    const QFileInfo info(path);
    if (info.isDir())
      CollectFolder(info.absoluteFilePath(), files);
    else
      files << (info.exists() ? info.absoluteFilePath() : path);
  }
  return files;
}
