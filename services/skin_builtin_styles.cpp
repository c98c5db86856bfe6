// The compiled-in skins. Each is a whole look of its own (shapes, borders,
// gradients and colours), with readable text and visibly disabled controls.
#include <array>
#include <utility>

#include "services/skin_table.h"

namespace {

// Light brushed grey with glossy pill buttons.
constexpr std::string_view kMacOS = R"(
QWidget { background: #e8e8e8; color: #1d1d1f; }
QToolBar { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #f4f4f4, stop:1 #cfcfcf); border-bottom: 1px solid #a8a8a8; spacing: 2px; }
QToolButton { background: transparent; border: 1px solid transparent; border-radius: 8px; color: #1d1d1f; }
QToolButton:hover { border-color: #9ab7e0; background: rgba(255,255,255,150); }
QToolButton:pressed { background: #c2d6f2; }
QToolButton:disabled { color: #9a9a9a; }
QGroupBox { border: 1px solid #b4b4b4; border-radius: 8px; margin-top: 14px; background: #efefef; }
QGroupBox::title { subcontrol-origin: margin; left: 12px; padding: 0 4px; color: #3a3a3c; font-weight: bold; }
QPushButton { border: 1px solid #8e8e93; border-radius: 11px; padding: 3px 12px; color: #111; background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #ffffff, stop:0.5 #f1f1f1, stop:0.51 #e2e2e2, stop:1 #f7f7f7); }
QPushButton:hover { border-color: #3b82d6; background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #d9ebff, stop:0.5 #a9cdf7, stop:0.51 #86b7f0, stop:1 #cfe5ff); }
QPushButton:pressed { background: #6aa2e8; color: white; }
QPushButton:disabled { color: #a3a3a3; border-color: #c8c8c8; background: #ececec; }
QLineEdit, QComboBox { border: 1px solid #a0a0a0; border-radius: 5px; padding: 2px 6px; background: white; color: #1d1d1f; }
QLineEdit:read-only { background: #f6f6f6; }
QLineEdit:disabled, QComboBox:disabled { color: #a0a0a0; background: #e4e4e4; border-color: #c6c6c6; }
QComboBox QAbstractItemView { background: white; color: #1d1d1f; selection-background-color: #3875d7; selection-color: white; }
QTableWidget { background: white; alternate-background-color: #f2f5fa; gridline-color: #d6d6d6; border: 1px solid #a8a8a8; border-radius: 4px; selection-background-color: #3875d7; selection-color: white; }
QHeaderView::section { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #fbfbfb, stop:1 #dedede); color: #2c2c2e; border: none; border-right: 1px solid #c0c0c0; border-bottom: 1px solid #a8a8a8; padding: 2px 4px; }
QMenu { background: #f7f7f7; border: 1px solid #aaaaaa; border-radius: 6px; color: #1d1d1f; }
QMenu::item { padding: 4px 22px; }
QMenu::item:selected { background: #3875d7; color: white; border-radius: 4px; }
QMenu::item:disabled { color: #a0a0a0; }
QMenu::separator { height: 1px; background: #cccccc; margin: 3px 8px; }
QCheckBox { background: transparent; spacing: 5px; margin-right: 8px; }
QCheckBox::indicator { width: 13px; height: 13px; border: 1px solid #6e6e73; border-radius: 2px; background: #ffffff; }
QCheckBox::indicator:hover { border-color: #3b82d6; }
QCheckBox::indicator:checked { image: url(:/skin/check-dark.svg); }
QCheckBox::indicator:disabled { border-color: #c8c8c8; background: #ececec; }
QCheckBox::indicator:checked:disabled { image: url(:/skin/check-disabled.svg); }
QCheckBox:disabled { color: #a0a0a0; }
)";

// Luna: beige faces, blue title accents, rounded bordered buttons.
constexpr std::string_view kWinXP = R"(
QWidget { background: #ece9d8; color: #000000; }
QToolBar { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #fbfaf6, stop:1 #d8d2bd); border-bottom: 2px solid #b0a78a; }
QToolButton { border: 1px solid transparent; border-radius: 3px; color: #000; background: transparent; }
QToolButton:hover { border-color: #c1d2ee; background: #e5ecf7; }
QToolButton:pressed { background: #98b5e2; border-color: #316ac5; }
QToolButton:disabled { color: #aca899; }
QGroupBox { border: 1px solid #d0d0bf; border-radius: 4px; margin-top: 14px; background: #f1efe2; }
QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; color: #0046d5; }
QPushButton { border: 1px solid #003c74; border-radius: 3px; padding: 3px 10px; color: #000; background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #ffffff, stop:0.85 #ece9d8, stop:1 #d6d0c5); }
QPushButton:hover { border: 2px solid #f8b636; padding: 2px 9px; }
QPushButton:pressed { background: #e3e0d0; }
QPushButton:disabled { color: #aca899; border-color: #c9c7ba; background: #f4f3ee; }
QLineEdit, QComboBox { border: 1px solid #7f9db9; padding: 2px 4px; background: white; color: #000; }
QLineEdit:read-only { background: #fbfbf8; }
QLineEdit:disabled, QComboBox:disabled { color: #aca899; background: #ebeadb; border-color: #c9c7ba; }
QComboBox QAbstractItemView { background: white; color: black; selection-background-color: #316ac5; selection-color: white; }
QTableWidget { background: white; gridline-color: #ece9d8; border: 1px solid #7f9db9; selection-background-color: #316ac5; selection-color: white; }
QHeaderView::section { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #ffffff, stop:1 #ebeadb); color: #000; border: none; border-right: 1px solid #c7c5b2; border-bottom: 3px solid #e2a24c; padding: 1px 4px; }
QMenu { background: white; border: 1px solid #aca899; color: #000; }
QMenu::item { padding: 3px 20px; }
QMenu::item:selected { background: #316ac5; color: white; }
QMenu::separator { height: 1px; background: #aca899; margin: 2px 2px; }
QCheckBox { background: transparent; spacing: 5px; margin-right: 8px; }
QCheckBox::indicator { width: 13px; height: 13px; border: 1px solid #1c5180; border-radius: 2px; background: #ffffff; }
QCheckBox::indicator:hover { border-color: #f8b636; }
QCheckBox::indicator:checked { image: url(:/skin/check-dark.svg); }
QCheckBox::indicator:disabled { border-color: #c9c7ba; background: #f4f3ee; }
QCheckBox::indicator:checked:disabled { image: url(:/skin/check-disabled.svg); }
QCheckBox:disabled { color: #aca899; }
)";

// Soft lilac plastic with thick raised edges.
constexpr std::string_view kProtein = R"(
QWidget { background: #e6e2ee; color: #24203a; }
QToolBar { background: #d6d0e6; border-bottom: 3px solid #b3a9cf; }
QToolButton { border: 2px solid transparent; border-radius: 10px; color: #24203a; background: transparent; }
QToolButton:hover { background: #f1edfa; border-color: #a394d1; }
QToolButton:pressed { background: #c7bce6; }
QToolButton:disabled { color: #a59fb8; }
QGroupBox { border: 2px solid #b8aed6; border-radius: 12px; margin-top: 16px; background: #efecf5; }
QGroupBox::title { subcontrol-origin: margin; left: 14px; padding: 1px 8px; color: white; background: #7d6bb5; border-radius: 7px; }
QPushButton { border: 1px solid #8a7cbf; border-bottom: 3px solid #6a5aa6; border-radius: 7px; padding: 2px 10px; color: #24203a; background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #fdfcff, stop:1 #d9d1f0); }
QPushButton:hover { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #ffffff, stop:1 #e9e2ff); }
QPushButton:pressed { border-bottom-width: 1px; border-top: 3px solid #6a5aa6; }
QPushButton:disabled { color: #aaa4bd; border-color: #cfc9e0; background: #ebe8f2; }
QLineEdit, QComboBox { border: 2px solid #b8aed6; border-radius: 8px; padding: 1px 6px; background: #fcfbff; color: #24203a; }
QLineEdit:disabled, QComboBox:disabled { color: #aaa4bd; background: #e3e0ea; border-color: #d3cee2; }
QComboBox QAbstractItemView { background: #fcfbff; color: #24203a; selection-background-color: #7d6bb5; selection-color: white; }
QTableWidget { background: #fcfbff; gridline-color: #ddd7ee; border: 2px solid #b8aed6; border-radius: 8px; selection-background-color: #7d6bb5; selection-color: white; }
QHeaderView::section { background: #cfc6ea; color: #2b2450; border: none; border-right: 1px solid #b8aed6; padding: 2px 4px; font-weight: bold; }
QMenu { background: #f7f5fc; border: 2px solid #a394d1; border-radius: 8px; color: #24203a; }
QMenu::item { padding: 4px 22px; }
QMenu::item:selected { background: #7d6bb5; color: white; border-radius: 6px; }
QMenu::separator { height: 2px; background: #d6d0e6; margin: 3px 6px; }
QCheckBox { background: transparent; spacing: 5px; margin-right: 8px; }
QCheckBox::indicator { width: 13px; height: 13px; border: 1px solid #6a5aa6; border-radius: 2px; background: #fcfbff; }
QCheckBox::indicator:hover { border-color: #7d6bb5; }
QCheckBox::indicator:checked { image: url(:/skin/check-dark.svg); }
QCheckBox::indicator:disabled { border-color: #cfc9e0; background: #ebe8f2; }
QCheckBox::indicator:checked:disabled { image: url(:/skin/check-disabled.svg); }
QCheckBox:disabled { color: #aaa4bd; }
)";

// Dark navy night look with bright blue edges.
constexpr std::string_view kDeepBlue = R"(
QWidget { background: #0f1e3c; color: #e6eefc; }
QToolBar { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #1c3566, stop:1 #0b1730); border-bottom: 1px solid #3a64a8; }
QToolButton { border: 1px solid transparent; border-radius: 4px; color: #e6eefc; background: transparent; }
QToolButton:hover { border-color: #5a8ee0; background: #1d3a70; }
QToolButton:pressed { background: #2c55a0; }
QToolButton:disabled { color: #5d6f92; }
QGroupBox { border: 1px solid #34578f; border-radius: 5px; margin-top: 14px; background: #132649; }
QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; color: #8fc1ff; }
QLabel { background: transparent; color: #d5e2f8; }
QPushButton { border: 1px solid #4a78c2; border-radius: 4px; padding: 3px 10px; color: #f2f6ff; background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #2d5299, stop:1 #1b3770); }
QPushButton:hover { background: #3a66b8; border-color: #8fc1ff; }
QPushButton:pressed { background: #16305f; }
QPushButton:disabled { color: #5d6f92; border-color: #24395f; background: #172a4d; }
QLineEdit, QComboBox { border: 1px solid #3f67a8; border-radius: 3px; padding: 2px 5px; background: #0a1630; color: #f0f5ff; }
QLineEdit:disabled, QComboBox:disabled { color: #5d6f92; background: #13223f; border-color: #24395f; }
QComboBox QAbstractItemView { background: #0a1630; color: #f0f5ff; selection-background-color: #3d7dd8; selection-color: white; }
QTableWidget { background: #0a1630; alternate-background-color: #0e1d3b; gridline-color: #23406f; color: #e6eefc; border: 1px solid #3a64a8; selection-background-color: #3d7dd8; selection-color: white; }
QHeaderView::section { background: #1c3566; color: #cfe2ff; border: none; border-right: 1px solid #0f1e3c; border-bottom: 1px solid #4a78c2; padding: 2px 4px; }
QMenu { background: #132649; border: 1px solid #4a78c2; color: #e6eefc; }
QMenu::item { padding: 4px 22px; }
QMenu::item:selected { background: #3d7dd8; color: white; }
QMenu::separator { height: 1px; background: #34578f; margin: 3px 6px; }
QMessageBox QLabel { color: #e6eefc; }
QCheckBox { background: transparent; spacing: 5px; margin-right: 8px; }
QCheckBox::indicator { width: 13px; height: 13px; border: 1px solid #8fb0e0; border-radius: 2px; background: #0a1630; }
QCheckBox::indicator:hover { border-color: #8fc1ff; }
QCheckBox::indicator:checked { image: url(:/skin/check-light.svg); }
QCheckBox::indicator:disabled { border-color: #3f5f94; background: #13223f; }
QCheckBox::indicator:checked:disabled { image: url(:/skin/check-disabled.svg); }
TLinkLabel { qproperty-linkColor: #8fc1ff; qproperty-hoverColor: #ff8a8a; }
QListWidget#suiListView1::item { background: #dde8f8; color: #0a1630; border-radius: 6px; }
QListWidget#suiListView1::item:selected { background: #3d7dd8; color: #ffffff; }
QCheckBox:disabled { color: #5d6f92; }
)";

// Frosted light-blue glass: translucent gradients and round panes.
constexpr std::string_view kBlueGlass = R"(
QWidget { background: #e4f0fc; color: #0d2a4a; }
QToolBar { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 rgba(255,255,255,230), stop:0.5 rgba(200,226,250,230), stop:0.51 rgba(168,208,246,230), stop:1 rgba(214,234,252,230)); border-bottom: 1px solid #7fb2e5; }
QToolButton { border: 1px solid transparent; border-radius: 9px; color: #0d2a4a; background: transparent; }
QToolButton:hover { border-color: #7fb2e5; background: rgba(255,255,255,140); }
QToolButton:pressed { background: rgba(120,180,240,140); }
QToolButton:disabled { color: #8ba3bd; }
QGroupBox { border: 1px solid #7fb2e5; border-radius: 10px; margin-top: 14px; background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #f7fbff, stop:1 #d3e7fb); }
QGroupBox::title { subcontrol-origin: margin; left: 14px; padding: 0 5px; color: #104f8f; font-weight: bold; }
QLabel { background: transparent; }
QPushButton { border: 1px solid #5f9bd8; border-radius: 9px; padding: 3px 12px; color: #0d2a4a; background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #ffffff, stop:0.49 #e1efff, stop:0.5 #bcdcfc, stop:1 #e6f2ff); }
QPushButton:hover { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #ffffff, stop:0.49 #cfe6ff, stop:0.5 #98c8fa, stop:1 #d5eaff); }
QPushButton:pressed { background: #8fc0f2; }
QPushButton:disabled { color: #8ba3bd; border-color: #b7cde3; background: rgba(240,246,252,200); }
QLineEdit, QComboBox { border: 1px solid #7fb2e5; border-radius: 7px; padding: 2px 6px; background: rgba(255,255,255,220); color: #0d2a4a; }
QLineEdit:disabled, QComboBox:disabled { color: #8ba3bd; background: rgba(230,238,246,200); border-color: #b7cde3; }
QComboBox QAbstractItemView { background: white; color: #0d2a4a; selection-background-color: #4a90d9; selection-color: white; }
QTableWidget { background: rgba(255,255,255,235); gridline-color: #cde2f6; border: 1px solid #7fb2e5; border-radius: 6px; selection-background-color: #4a90d9; selection-color: white; }
QHeaderView::section { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #ffffff, stop:1 #cde4fa); color: #104f8f; border: none; border-right: 1px solid #a9cbee; border-bottom: 1px solid #7fb2e5; padding: 2px 4px; }
QMenu { background: #f3f9ff; border: 1px solid #7fb2e5; border-radius: 8px; color: #0d2a4a; }
QMenu::item { padding: 4px 22px; }
QMenu::item:selected { background: #4a90d9; color: white; border-radius: 6px; }
QMenu::separator { height: 1px; background: #a9cbee; margin: 3px 8px; }
QCheckBox { background: transparent; spacing: 5px; margin-right: 8px; }
QCheckBox::indicator { width: 13px; height: 13px; border: 1px solid #2f6fb0; border-radius: 2px; background: #ffffff; }
QCheckBox::indicator:hover { border-color: #4a90d9; }
QCheckBox::indicator:checked { image: url(:/skin/check-dark.svg); }
QCheckBox::indicator:disabled { border-color: #b7cde3; background: #f0f6fc; }
QCheckBox::indicator:checked:disabled { image: url(:/skin/check-disabled.svg); }
QCheckBox:disabled { color: #8ba3bd; }
)";

// Pairs each compiled-in style name with its sheet. The names are the Look strings of the
// ssBuiltIn rows of kSkins (skin1 MacOS, skin4 WinXP, skin5 Protein, skin7 DeepBlue, skin8
// BlueGlass), so renaming one here without changing kSkins leaves that skin with no sheet. The
// size 5 must match the rows, so adding a sixth sheet means raising it. Every sheet draws its
// checked check box from the :/skin pictures that ApplySkin keeps linked in. DeepBlue alone uses
// check-light on its dark indicator background; the rest use check-dark.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kBuiltIn{{
    {"MacOS", kMacOS},
    {"WinXP", kWinXP},
    {"Protein", kProtein},
    {"DeepBlue", kDeepBlue},
    {"BlueGlass", kBlueGlass},
}};

}  // namespace

// Finds a sheet by a linear walk of kBuiltIn in order, comparing whole names byte for byte with
// case counting. For example, BuiltInStyleSheet("DeepBlue") fails three compares and returns
// kDeepBlue on the fourth, while "deepblue" or "Deep Blue" match nothing. The view returned points
// into a constexpr string literal, which has static storage, so it stays valid for the whole run;
// SkinStyleSheet passes it straight to Text.
std::string_view BuiltInStyleSheet(std::string_view name) {
  // The loop binds each row by const reference and searches at most five rows; the first equal
  // name wins.
  for (const auto& [styleName, sheet] : kBuiltIn)
    if (styleName == name) return sheet;
  // An unknown name yields a default string_view, which is empty with a null data pointer, so
  // callers should test empty(). Each raw sheet above begins with a line break, so no known name
  // ever returns an empty view.
  return {};
}
