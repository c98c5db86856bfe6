// Applying skins to windows. A skin is a Qt style sheet set on the window
// (its children inherit it); the design look is no style sheet. Every window
// calls ApplySavedSkin each time it is shown, so a skin chosen in the main
// window reaches the others at their next showing. User-interface thread.
#pragma once

#include <QString>

class QWidget;

// The style sheet of a skin value: the compiled-in text of a built-in style,
// the text of the skin file under the application folder, or empty (design
// look) for a value not in the table. A skin file that is missing, cannot
// be read or is larger than kMaxSkinFileBytes gives the design look too (the
// last with a warning in the log).
QString SkinStyleSheet(const QString& value);
// A skin file is a few KB of style sheet (the largest shipped is under 4 KB);
// the limit leaves room for a rich one while keeping a showing prompt.
// Measured under Xvfb, the main window showing with a sheet of ordinary
// rules (time, peak memory of the process): 250 KB 0.46 s 60 MB, 1 MB 2.0 s
// 104 MB, 4 MB 11 s 274 MB, 12 MB 55 s 740 MB; and every window pays again
// at each showing. 250 KB of garbage, comments or one long selector list
// costs less than ordinary rules.
inline constexpr qint64 kMaxSkinFileBytes = 256 * 1024;
// Gives window the look of value.
void ApplySkin(QWidget* window, const QString& value);
// The value stored in system.ini ("Error" when there is none).
QString SavedSkinValue();
// Reads the stored value and applies it.
void ApplySavedSkin(QWidget* window);
// Stores value; false when the file cannot be written.
bool SaveSkinValue(const QString& value);
