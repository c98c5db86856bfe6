#include "app/add_commands.h"

#include <QFileInfo>
#include <algorithm>

#include "app/add_file_filter.h"
#include "app/add_prompts.h"
#include "app/catalogue_window.h"
#include "app/options_dialog.h"
#include "profiles/option_mapping.h"
#include "services/app_folder.h"
#include "services/qt_text.h"
#include "services/settings_tags.h"

namespace {

bool Exists(const QString& path) { return !path.isEmpty() && QFileInfo::exists(path); }

}  // namespace

TAddCommands::TAddCommands(TConversionQueue& queue, TOptionSettings& settings, TForm7& catalogue,
                           TForm8& options, IUserPrompts& prompts, IAddHost& host, QWidget* parent)
    : queue_(queue),
      settings_(settings),
      catalogue_(catalogue),
      options_(options),
      prompts_(prompts),
      host_(host),
      parent_(parent) {
  // The dialog composes output names in the folder the window shows.
  options_.SetOutputDirSource([&host] { return host.OutputDir(); });
}

void TAddCommands::AddOneFileCommand() {
  options_.ResetCutBox(true);
  AddOneFile();
}

void TAddCommands::AddSeveralFilesCommand() {
  options_.ResetCutBox(false);
  AddSeveralFiles();
}

bool TAddCommands::LoadLibraries() {
  if (queue_.Running()) {
    prompts_.Inform(parent_, Text(kMessageTitle), QString::fromUtf8(kQueueBusyMessage));
    return false;
  }
  // A failure is written to the hidden log only, as the reason of a refused
  // start would be.
  return queue_.LoadLibraries();
}

void TAddCommands::AddOneFile() {
  if (!LoadLibraries()) return;
  const QString file = prompts_.OpenOneFile(parent_, FileDialogNameFilters());
  if (!Exists(file)) return;
  settings_.SourceFileName = file.toStdString();
  if (!catalogue_.ChooseProfile()) return;
  AddCurrent(amOneFile, true);
}

void TAddCommands::AddSeveralFiles() {
  if (!LoadLibraries()) return;
  const QStringList files = prompts_.OpenSeveralFiles(parent_, FileDialogNameFilters());
  if (files.isEmpty()) return;
  // The dialog's last file is added first.
  QStringList order(files.rbegin(), files.rend());
  AddTogether(order, files.first());
}

void TAddCommands::AddFiles(const QStringList& paths) {
  const QStringList files = ExpandDroppedPaths(paths);
  if (files.isEmpty()) return;
  if (!LoadLibraries()) return;
  options_.ResetCutBox(false);
  AddTogether(files, files.first());
}

void TAddCommands::AddTogether(const QStringList& order, const QString& shownSource) {
  options_.ResetCutBox(false);
  // The dialog shows, and reads the duration of, a file of this selection
  // rather than whatever was added before.
  settings_.SourceFileName = shownSource.toStdString();
  if (!catalogue_.ChooseProfile()) return;
  for (const QString& file : order) {
    // A file gone since it was chosen ends the work on the rest.
    if (!Exists(file)) break;
    settings_.SourceFileName = file.toStdString();
    if (!AddCurrent(amSeveralFiles, false)) break;
  }
}

bool TAddCommands::AddCurrent(TAddMode mode, bool select) {
  TAddRequest request;
  request.OutputDir = host_.OutputDir().toStdString();
  while (request.OutputDir.size() > 1 && request.OutputDir.back() == '/')
    request.OutputDir.pop_back();
  request.Policy = host_.ExistingOutputPolicy();
  request.Mode = mode;
  // The strip setting is read at each add, so an edit of the file counts.
  TOptionSettings settings = settings_;
  ApplyStripTags(ReadStripTags(TIniFile(SettingsFilePath())), settings);
  const TAddResult result = queue_.Add(settings, request);
  switch (result.Outcome) {
    case aoAdded:
      host_.ShowAddedRow(queue_.RowOf(result.JobId), select);
      host_.EnterReadyState();
      return true;
    case aoOpenFailed:
      prompts_.Inform(parent_, Text(kMessageTitle), QString::fromStdString(result.UserMessage));
      return true;
    case aoNoFreeSlot:
      prompts_.Inform(parent_, Text(kMessageTitle), QString::fromUtf8(kQueueFullMessage));
      return false;
    case aoBusy:
      prompts_.Inform(parent_, Text(kMessageTitle), QString::fromUtf8(kQueueBusyMessage));
      return false;
    case aoMissing:
      return false;
    case aoOutputRefused:
      return true;  // the reason is in the log; the next file follows
  }
  return true;
}
