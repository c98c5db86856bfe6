// The help menu of the main window (drop-down of "帮助"): one table that
// FillHelpMenu walks, and the actions that open the help page, the web site
// and a mail to the support address. User-interface thread.
#pragma once

#include <QMenu>
#include <QString>
#include <functional>

enum class THelpAction { None, HelpFile, Update, WebSite, Mail, About };

struct THelpMenuItem {
  const char* Text;  // null: a separator
  const char* Shortcut;
  THelpAction Action;
};

inline constexpr THelpMenuItem kHelpMenuItems[] = {
    {"帮助系统?", "F1", THelpAction::HelpFile}, {"网上升级...", "", THelpAction::Update},
    {nullptr, "", THelpAction::None},           {"软件网站", "", THelpAction::WebSite},
    {"作者联系信箱", "", THelpAction::Mail},    {nullptr, "", THelpAction::None},
    {"关于软件", "", THelpAction::About},
};

// Fills menu from the table; choosing an item calls run with its action.
// Shortcuts are also added to shortcutOwner (the main window), so F1 works
// while the menu is closed.
void FillHelpMenu(QMenu& menu, QWidget* shortcutOwner, std::function<void(THelpAction)> run);

// The help page: help/index.html in the application folder.
QString HelpFilePath();
// Each opens with the desktop's default program; false when nothing could
// be opened (the help page missing, for one).
bool OpenHelpFile();
bool OpenWebSite();
bool OpenSupportMail();
