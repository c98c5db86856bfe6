/*
 * Three window helpers: the saved skin through ApplySavedSkin, centring by the frame rectangle on
 * the screen's available area, and list selection colours that stay active.
 */
#include "app/add_window_look.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

#include "services/skin.h"

void ApplyWindowSkin(QWidget& window) { ApplySavedSkin(&window); }

void CentreOnScreen(QWidget& window) {
  // A window not yet placed on a screen is centred on the primary one; with no screen at all, it
  // stays where it is.
  QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window.move(frame.topLeft());
}

void KeepSelectionVisible(QAbstractItemView& view) {
  QPalette palette = view.palette();
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
  view.setPalette(palette);
}
