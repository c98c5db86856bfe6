// The skins: the values kept in system.ini under "skin"/"SetSkin", their
// looks (a compiled-in style or a style-sheet file in the skins folder) and
// the skin menu of the main window.
#pragma once

#include <array>
#include <string_view>

inline constexpr const char* kSkinSection = "skin";
inline constexpr const char* kSkinKey = "SetSkin";

enum TSkinSource : int { ssBuiltIn, ssFile };

struct TSkinEntry {
  std::string_view Value;  // "skin1" ... "skin18"
  TSkinSource Source;
  std::string_view Look;  // built-in style name, or file path relative to the application folder
  std::string_view MenuItem;  // empty: offered by no menu item
};

inline constexpr std::array<TSkinEntry, 18> kSkins{{
    {"skin1", ssBuiltIn, "MacOS", "Mac苹果皮肤"},
    {"skin2", ssFile, "skins/msn.sui", "微软MSN皮肤"},
    {"skin3", ssFile, "skins/mp10.sui", "WMP10皮肤"},
    {"skin4", ssBuiltIn, "WinXP", "WinXP标准皮肤"},
    {"skin5", ssBuiltIn, "Protein", "Protein样式皮肤"},
    {"skin6", ssFile, "skins/RealOne.sui", "RealOne风格皮肤"},
    {"skin7", ssBuiltIn, "DeepBlue", "深蓝色皮肤"},
    {"skin8", ssBuiltIn, "BlueGlass", "蓝色玻璃皮肤"},
    {"skin9", ssFile, "skins/Longhorn.sui", "Vista风格皮肤"},
    {"skin10", ssFile, "skins/DeepGreen.sui", "深绿色皮肤"},
    {"skin11", ssFile, "skins/DeepOrange.sui", "桔红色皮肤"},
    {"skin12", ssFile, "skins/GreenGlass.sui", "绿色玻璃皮肤"},
    {"skin13", ssFile, "skins/OneBlue.sui", "时尚蓝色blue皮肤"},
    {"skin14", ssFile, "skins/OneCyan.sui", "时尚的Cyan皮肤"},
    {"skin15", ssFile, "skins/SportsBlack.sui", "运动黑色皮肤"},
    {"skin16", ssFile, "skins/xpgreen.sui", "XP绿色皮肤"},
    {"skin17", ssFile, "skins/royale.sui", ""},
    {"skin18", ssFile, "skins/winter.sui", "冬天的色彩皮肤"},
}};

// The skin menu, top to bottom, by value.
inline constexpr std::array<std::string_view, 17> kSkinMenuOrder{
    "skin2", "skin18", "skin3",  "skin4",  "skin5",  "skin6",  "skin7",  "skin8",  "skin9",
    "skin1", "skin10", "skin11", "skin12", "skin13", "skin14", "skin15", "skin16",
};

// The entry of a value; null for any other value ("Error" included).
const TSkinEntry* FindSkin(std::string_view value);
// The compiled-in style sheet of a built-in style name; empty when unknown.
std::string_view BuiltInStyleSheet(std::string_view name);
