// Switching the live preview of a converting task from the queue's context
// menu. User-interface thread. Switching takes the engine's preview lock
// only briefly (the engine never waits while holding it), so it returns
// promptly while frames flow.
#pragma once

#include <QMenu>

class TCustomFFmpegVCL;

struct TPreviewMenuEntry {
  const char* Text;
  bool TurnOn;  // the preview state the entry switches to
};
inline constexpr TPreviewMenuEntry kPreviewMenuEntries[] = {
    {"预览", true},
    {"停止预览", false},
};

// The task's preview state; false outside the list.
bool TaskPreview(TCustomFFmpegVCL& component, int index);
// Switches the task's preview on or off (installing the previewer factory
// when none is); false when the index is outside the list.
bool SetTaskPreview(TCustomFFmpegVCL& component, int index, bool on);
// Adds the entries to the menu, each enabled when it changes the task's
// state; choosing one switches the task (looked up again then, so a task
// removed meanwhile is left alone).
void AddPreviewActions(QMenu& menu, TCustomFFmpegVCL& component, int index);
