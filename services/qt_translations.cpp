#include "services/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QtDebug>

#include "services/app_folder.h"

QStringList QtTranslationsFolders() {
  return {QLibraryInfo::path(QLibraryInfo::TranslationsPath), AppFolder() + "translations"};
}

bool InstallQtTranslations(QCoreApplication& app, const QStringList& folders) {
  // Owned by the application, so that it lives as long as the texts it
  // translates; found again by its name on a second call.
  static const QString kName = QStringLiteral("QtChineseTranslator");
  if (app.findChild<QTranslator*>(kName, Qt::FindDirectChildrenOnly)) return true;
  auto* translator = new QTranslator(&app);
  translator->setObjectName(kName);
  for (const QString& folder : folders)
    if (translator->load(QString::fromLatin1(kQtChineseCatalogue), folder) &&
        QCoreApplication::installTranslator(translator))
      return true;
  qWarning("Qt's Chinese texts are missing: no %s.qm in %s", kQtChineseCatalogue,
           qPrintable(folders.join(", ")));
  delete translator;
  return false;
}
