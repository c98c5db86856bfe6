/*
 * Builds the help menu from the item table and opens the help page, the web site and a support
 * mail. Each opener reports whether anything was opened.
 */
#include "services/help_menu.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "services/about_links.h"
#include "services/app_folder.h"

void FillHelpMenu(QMenu& menu, QWidget* shortcutOwner, std::function<void(THelpAction)> run) {
  for (const THelpMenuItem& item : kHelpMenuItems) {
    if (!item.Text) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(QString::fromUtf8(item.Text));
    // An empty shortcut string skips this block, so only the "F1" item gets a shortcut. Adding the
    // action to the owner lets it fire while the menu is closed.
    if (*item.Shortcut) {
      action->setShortcut(QKeySequence(QString::fromLatin1(item.Shortcut)));
      action->setShortcutContext(Qt::WindowShortcut);
      if (shortcutOwner) shortcutOwner->addAction(action);
    }
    const THelpAction what = item.Action;
    // The action is captured by value, so each item's lambda keeps its own action.
    QObject::connect(action, &QAction::triggered, &menu, [run, what] { run(what); });
  }
}

QString HelpFilePath() { return AppFolder() + QStringLiteral("help/index.html"); }

bool OpenHelpFile() {
  const QString path = HelpFilePath();
  if (!QFileInfo(path).isFile()) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool OpenWebSite() { return OpenWebOrMailLink(QString::fromLatin1(kWebSite)); }

bool OpenSupportMail() {
  return OpenWebOrMailLink(QStringLiteral("mailto:") + QString::fromLatin1(kSupportMail));
}
