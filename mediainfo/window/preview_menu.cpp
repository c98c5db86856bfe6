/*
 * Reads and switches a queued task's preview flag by index and builds the menu actions that do so.
 * Every access finds the task again through FindTask, which gives null for an out-of-range index
 * or a failed list lookup.
 */
#include "mediainfo/window/preview_menu.h"

#include "converter/custom_ffmpeg_vcl.h"
#include "engine/video/previewer_factory.h"
#include "mediainfo/window/previewer.h"

namespace {

TFFmpeg* FindTask(TCustomFFmpegVCL& component, int index) {
  if (index < 0 || index >= component.Tasks.Count()) return nullptr;
  try {
    return &component.Tasks.Get(index);
  } catch (const EListError&) {
    return nullptr;
  }
}

}  // namespace

bool TaskPreview(TCustomFFmpegVCL& component, int index) {
  TFFmpeg* task = FindTask(component, index);
  return task && (task->PreviewFlags.load() & pfPreview);
}

bool SetTaskPreview(TCustomFFmpegVCL& component, int index, bool on) {
  TFFmpeg* task = FindTask(component, index);
  if (!task) return false;
  // The factory is installed before the flag is set, so it is already present when preview is
  // switched on.
  if (on && !HasFramePreviewerFactory()) InstallPreviewerFactory();
  const TPreviewFlags flags = task->PreviewFlags.load();
  task->SetPreviewFlags(on ? flags | pfPreview : flags & ~TPreviewFlags(pfPreview));
  return true;
}

void AddPreviewActions(QMenu& menu, TCustomFFmpegVCL& component, int index) {
  // The state is read once, when the menu is built. Each action's lambda keeps only the index and
  // the wanted state, so the task is looked up again when the action fires.
  const bool current = TaskPreview(component, index);
  for (const TPreviewMenuEntry& entry : kPreviewMenuEntries) {
    QAction* action = menu.addAction(QString::fromUtf8(entry.Text));
    action->setEnabled(FindTask(component, index) && entry.TurnOn != current);
    const bool on = entry.TurnOn;
    QObject::connect(action, &QAction::triggered, &menu,
                     [&component, index, on] { SetTaskPreview(component, index, on); });
  }
}
