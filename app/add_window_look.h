// Small looks shared by the add dialogs: the saved skin, centring, and a
// selection that stays visible when its list loses the focus.
#pragma once

class QAbstractItemView;
class QWidget;

// Applies the skin saved in the settings file to a window.
void ApplyWindowSkin(QWidget& window);
// Centres a window on the screen it is shown on.
void CentreOnScreen(QWidget& window);
// The inactive selection colours are the active ones.
void KeepSelectionVisible(QAbstractItemView& view);
