// The file types the add commands offer: the open dialogs' filter table,
// and the same choice applied to files and folders that reach the queue
// without a dialog (dropped, or named on the command line).
#pragma once

#include <QString>
#include <QStringList>
#include <span>
#include <string_view>

struct TFileTypeFilter {
  QString Label;  // what the user reads, e.g. "AVI文件 (*.avi)"
  QString Masks;  // the masks it selects, ";"-separated, e.g. "*.avi"
};

// The twenty filters in dialog order; the first, "所有支持的文件类型", selects
// every supported extension.
std::span<const TFileTypeFilter> FileTypeFilters();
// The extensions of the first filter as listed (some twice, in two cases).
std::span<const std::string_view> SupportedExtensions();
// The filters as the open dialogs take them: the label followed by the
// masks in blank-separated form.
QStringList FileDialogNameFilters();

// Whether the file's extension is one of the first filter's, whatever its case.
bool IsSupportedFile(const QString& path);
// The files to add for dropped or named paths: a file as it is (whatever its
// type: the user chose it), a folder as the supported files inside it and its
// sub-folders, in name order. Symbolic links to folders are not followed, so
// a link cycle cannot run away. Paths that do not exist are kept, so the add
// command can stop at them as it does for vanished dialog choices.
QStringList ExpandDroppedPaths(const QStringList& paths);
