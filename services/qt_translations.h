// Qt's own texts in Chinese: the standard buttons ("确定", "取消", "是",
// "否") and the file and folder dialogs, from the catalogue of the Qt the
// program runs with (Debian's qt6-translations-l10n). User-interface thread.
#pragma once

#include <QStringList>

class QCoreApplication;

// The file name of Qt's Chinese catalogue in the translations folder.
inline constexpr char kQtChineseCatalogue[] = "qtbase_zh_CN";

// Where the catalogue is looked for, in order: the folder of Qt's own
// catalogues (QLibraryInfo::TranslationsPath), then "translations" in the
// application folder, where the installation puts a copy for a machine
// whose Qt comes without it.
QStringList QtTranslationsFolders();
// Loads the catalogue and installs it in app, once per process; false
// (with a warning in the log) when it is nowhere: Qt's texts then stay in
// English and the program goes on.
bool InstallQtTranslations(QCoreApplication& app,
                           const QStringList& folders = QtTranslationsFolders());
