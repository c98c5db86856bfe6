// The add commands of the main window: one file through the open dialog,
// several files through the open dialog, and files given without a dialog
// (dropped on the queue, or named on the command line). Each loads the codec
// libraries on first use, lets the user pick a profile and its settings in
// the catalogue and the option settings dialog, and adds one queue row per
// file that the converter accepts.
//
// User-interface thread only; everything runs synchronously and the dialogs
// are modal. Exceptions of the option values (a volume that is not a number)
// leave the command to the caller's error display.
#pragma once

#include <QString>
#include <QStringList>

#include "jobs/conversion_queue.h"

class IUserPrompts;
class QWidget;
class TForm7;
class TForm8;

// Shown when every slot of the queue is taken.
inline constexpr char kQueueFullMessage[] = "队列已满，不能再加入文件！请先清空队列。";
// Shown when files arrive while the queue converts.
inline constexpr char kQueueBusyMessage[] = "正在转换，请等转换结束后再加入文件！";

// What the add commands need from the window that shows the queue.
class IAddHost {
 public:
  virtual ~IAddHost() = default;
  // The output-folder box and the existing-output policy list.
  virtual QString OutputDir() const = 0;
  virtual TExistingOutputPolicy ExistingOutputPolicy() const = 0;
  // The queue gained the job at `row`: show its row. `select`: select it and
  // give it the focus (one file); otherwise the first row gets the focus.
  virtual void ShowAddedRow(int row, bool select) = 0;
  // Rows are there and nothing runs: the ready state of the commands.
  virtual void EnterReadyState() = 0;
};

class TAddCommands {
 public:
  TAddCommands(TConversionQueue& queue, TOptionSettings& settings, TForm7& catalogue,
               TForm8& options, IUserPrompts& prompts, IAddHost& host, QWidget* parent);

  // The add-one and add-several commands: the cut box is cleared and
  // allowed (one file) or not (several files) before the command runs.
  void AddOneFileCommand();
  void AddSeveralFilesCommand();
  // One file chosen in the open dialog.
  void AddOneFile();
  // Several files chosen in the open dialog.
  void AddSeveralFiles();
  // Files and folders given without the dialog; folders give the supported
  // files inside them. The rows come in the order given (folders in name
  // order).
  void AddFiles(const QStringList& paths);

 private:
  bool LoadLibraries();
  // Catalogue and dialog for files that share one set of choices, then one
  // add per file in `order`; `shownSource` is the file the dialog shows.
  void AddTogether(const QStringList& order, const QString& shownSource);
  // One queue add with the current settings. False when the rest of a
  // selection must not follow (the queue is full).
  bool AddCurrent(TAddMode mode, bool select);

  TConversionQueue& queue_;
  TOptionSettings& settings_;
  TForm7& catalogue_;
  TForm8& options_;
  IUserPrompts& prompts_;
  IAddHost& host_;
  QWidget* parent_;
};
