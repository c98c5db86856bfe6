// Applying skins to windows. A skin is a Qt style sheet set on the window
// (its children inherit it); the design look is no style sheet. Every window
// calls ApplySavedSkin each time it is shown, so a skin chosen in the main
// window reaches the others at their next showing. User-interface thread.
#pragma once

#include <QString>

class QWidget;

// The style sheet of a skin value: the compiled-in text of a built-in style,
// the text of the skin file under the application folder, or empty (design
// look) for a value not in the table. A skin file that is missing or cannot
// be read gives the design look too.
QString SkinStyleSheet(const QString& value);
// Gives window the look of value.
void ApplySkin(QWidget* window, const QString& value);
// The value stored in system.ini ("Error" when there is none).
QString SavedSkinValue();
// Reads the stored value and applies it.
void ApplySavedSkin(QWidget* window);
// Stores value; false when the file cannot be written.
bool SaveSkinValue(const QString& value);
