// The main window's controls as data: tool bar, add menu, side buttons,
// the settings group's labels and lists.
#pragma once

#include <array>
#include <vector>

#include "app/main_window.h"

// Fixed size in pixels of each tool-bar button; kToolPictureSize is the edge of its picture,
// smaller than the 70-by-76 button.
inline constexpr int kToolButtonWidth = 70;
inline constexpr int kToolButtonHeight = 76;
inline constexpr int kToolPictureSize = 56;

// The drop-down a tool button opens; tmNone marks a plain button, and in kToolBar only those rows
// carry a Handler.
enum TToolMenu : int { tmNone, tmAdd, tmSkin, tmHelp };

// A row with null Caption and Name, Picture -1 and Command tcCount is a separator, so tcCount
// there names no real command.
struct TToolSpec {
  const char* Caption;  // null: a separator
  const char* Name;
  int Picture;
  void (TForm1::*Handler)();  // buttons without a menu
  TToolMenu Menu;
  TToolCommand Command;  // its place in TForm1's tool actions
};

// Left to right: add, remove, clear, separator, start, pause, stop, separator, skin, help. The
// array's size must equal the row count: a missing row would be zero-filled and read as a
// separator with a null Caption.
inline const std::array<TToolSpec, 10> kToolBar{{
    {"       添加      ", "btnAdd", 0, nullptr, tmAdd, tcAdd},
    {"删除", "btnRemove", 1, &TForm1::btnRemoveClick, tmNone, tcRemove},
    {"清空", "btnClear", 2, &TForm1::btnClearClick, tmNone, tcClear},
    {nullptr, nullptr, -1, nullptr, tmNone, tcCount},
    {"转换", "btnStart", 3, &TForm1::btnStartClick, tmNone, tcStart},
    {"暂停", "btnPause", 5, &TForm1::btnPauseClick, tmNone, tcPause},
    {"停止", "btnStop", 4, &TForm1::btnStopClick, tmNone, tcStop},
    {nullptr, nullptr, -1, nullptr, tmNone, tcCount},
    {"皮肤", "btnSkin", 7, nullptr, tmSkin, tcSkin},
    {"帮助", "btnHelp", 9, nullptr, tmHelp, tcHelp},
}};

struct TMenuSpec {
  const char* Caption;
  const char* Name;
  void (TForm1::*Handler)();
};

// The items of the add button's menu, each calling its TForm1 handler when chosen.
inline const std::array<TMenuSpec, 2> kAddMenu{{
    {"添加一个视频文件", "N1", &TForm1::N1Click},
    {"添加多个视频文件", "N2", &TForm1::N2Click},
}};

struct TSideSpec {
  const char* Caption;
  const char* Name;
  void (TForm1::*Handler)();
};

// Indices into TForm1's side buttons.
enum TSideIndex : int { kSideUp, kSideDown, kSideRemove, kSideClear, kSideInfo };
// The side buttons that are switched with the window's state.
inline constexpr int kSwitchedSideButtons = 4;

// Rows follow TSideIndex, so kSideUp to kSideInfo index them directly. The first
// kSwitchedSideButtons (4) rows switch with the window's state; 信息 at index 4 does not. 移除 and 清空
// reuse the tool bar's remove and clear handlers.
inline const std::array<TSideSpec, 5> kSideButtons{{
    {"上移", "Button10", &TForm1::Button10Click},
    {"下移", "Button11", &TForm1::Button11Click},
    {"移除", "suiButton9", &TForm1::btnRemoveClick},
    {"清空", "suiButton10", &TForm1::btnClearClick},
    {"信息", "suiButton12", &TForm1::suiButton12Click},
}};

inline constexpr const char* kQueueGroupCaption = "转换队列";
inline constexpr const char* kSettingsGroupCaption = "输出设置";
inline constexpr const char* kOutputFolderLabel = "输出文件存放目录：";
inline constexpr const char* kBrowseCaption = "浏览...";
inline constexpr const char* kOpenCaption = "打开";
inline constexpr const char* kExistingOutputLabel = "如果输出目标文件存在：";
inline constexpr const char* kAfterQueueLabel = "全部文件转换完毕后：";
inline constexpr const char* kCpuUseLabel = "CPU占用率修改项目：";
inline constexpr const char* kSimultaneousLabel = "同时进行转换的文件个数：";

// The item index is the choice: 0 generates a new file name, 1 overwrites; kDefaultExistingOutput
// selects the first.
inline const std::vector<const char*> kExistingOutputItems{"自动生成相应的新文件名",
                                                           "直接覆盖该文件"};
// AfterQueue casts the list's current index to TAfterQueueAction, so these items must keep the
// enum's order: nothing, shut down, open folder.
inline const std::vector<const char*> kAfterQueueItems{"无任何操作", "直接关闭计算机",
                                                       "打开文件夹查看转换的文件"};
// In the order of the thread priorities tpIdle .. tpNormal.
inline const std::vector<const char*> kCpuUseItems{"闲置时进行", "CPU占用最低", "CPU占用一般",
                                                   "正常转换"};
// Item i means i + 1 files at a time; the default index 0 is one file.
inline const std::vector<const char*> kSimultaneousItems{"1个文件", "2个文件", "3个文件", "4个文件",
                                                         "5个文件", "6个文件", "7个文件", "8个文件",
                                                         "9个文件", "10个文件"};

// Defaults set at every start.
inline constexpr int kDefaultExistingOutput = 0;
// Stored as the enum value, so it selects the open-folder item only while kAfterQueueItems follows
// the enum's order.
inline constexpr int kDefaultAfterQueue = aqOpenFolder;
// Index 3 is the last CPU item, 正常转换, which is tpNormal at the end of the priority order.
inline constexpr int kDefaultCpuUse = 3;
inline constexpr int kDefaultSimultaneous = 0;

// Message texts of the queue commands.
inline constexpr const char* kNothingSelectedMessage = "请先选择您需要删除的项目！";
inline constexpr const char* kStopQuestion = "您确实要终止目前的转换工作吗？";
inline constexpr const char* kInformCaption = "提示";
inline constexpr const char* kQuestionCaption = "提示信息";
inline constexpr const char* kFolderPickerTitle = "选择输出文件存放目录";
inline constexpr const char* kCloseQuestion = "正在转换文件，确实要停止转换并退出吗？";
// The only privilege name SetPrivilege accepts; any other name returns false.
inline constexpr const char* kShutdownPrivilege = "SeShutdownPrivilege";
