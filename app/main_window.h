// TForm1, the main window: the conversion queue, its commands and the
// output settings.
//
// The window is thin over TConversionQueue (jobs/conversion_queue.h), which
// holds the job slots, the tasks and the hidden log, and over its model
// (jobs/queue_model.h), which holds what each row and the run show: the
// window paints the model and keeps no run state of its own. The model is
// attached at creation and detached when the window is closed; the queue's
// events come on worker threads and reach it only through queued calls that
// never wait, because this thread may itself be waiting inside a stop. The
// commands go through the model, which ignores those that no longer apply.
// Every handler runs on the user-interface thread; stopping the queue and
// closing the window block until the tasks have ended. Exceptions of the
// handlers are shown by DoException.
#pragma once

#include <QMenu>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <memory>

#include "app/add_commands.h"
#include "app/main_window_states.h"
#include "app/queue_columns.h"
#include "jobs/conversion_queue.h"
#include "profiles/option_settings.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class QToolButton;
class TQueueList;
class TQueueModel;
struct TRunSummary;
class TSideButton;
class TShutdownCountdownDialog;
class TFFmpegVCL;

// The tool bar's commands, in the order of TForm1's actions.
enum TToolCommand : int {
  tcAdd,
  tcRemove,
  tcClear,
  tcStart,
  tcPause,
  tcStop,
  tcSkin,
  tcHelp,
  tcCount
};

// The after-queue action list ("全部文件转换完毕后：").
enum TAfterQueueAction : int { aqNothing, aqShutDown, aqOpenFolder };

class TForm1 : public QWidget, public IAddHost {
  Q_OBJECT
 public:
  explicit TForm1(QWidget* parent = nullptr);
  // Unbinds the events and stops a run still going.
  ~TForm1() override;

  // ---- State -------------------------------------------------------

  TConversionQueue& Queue() { return *queue_; }
  // What the rows and the run show.
  TQueueModel& Model() { return *model_; }
  // The second converter component: never given tasks, only its probe is
  // used (media information).
  TFFmpegVCL& InfoComponent() { return *infoComponent_; }
  // The hidden log of the queue ("#i.l: message" lines and the add
  // commands' own lines).
  TJobLog& LogBuffer() { return queue_->Log(); }
  TOptionSettings OptionSettings;
  // Read-only views of the run: paused; the last run was stopped by the user.
  bool PausedFlag() const;
  bool StoppedFlag() const;
  // The add commands (catalogue, option settings dialog, prompts); made by
  // the program's start-up, which owns the dialogs they use.
  void SetAddCommands(std::unique_ptr<TAddCommands> commands);
  TAddCommands* AddCommands() const { return addCommands_.get(); }

  // ---- Creation, showing, closing ----------------------------------

  void FormCreate();
  void FormShow();
  void FormCloseQuery();
  void FormClose();

  // ---- Commands ----------------------------------------------------

  // Adding (their bodies live with the add commands).
  void N1Click();
  void N2Click();
  void Button6Click();
  void Button22Click();
  // Files dropped on the queue or named on the command line.
  void AddFiles(const QStringList& files);

  void btnRemoveClick();
  void btnClearClick();
  void Button10Click();  // move up
  void Button11Click();  // move down
  void btnStartClick();  // start, or resume when paused
  void btnPauseClick();
  void btnStopClick();      // asks first; blocks until the tasks have ended
  void suiButton12Click();  // "信息"
  void AdvListView1DblClick();
  // Media information of a row (the information window).
  void ShowMediaInformation(int row);
  // Rebuilds the tasks from the job slots and starts them; throws with the
  // reason when a source no longer opens.
  void Button14Click();
  void Button15Click();  // every slot Free
  void Button19Click();  // queue settings to their defaults

  // ---- Settings and skins ------------------------------------------

  void Button1Click();     // applies the saved skin
  void Button17Click();    // reads the output folder
  void Button16Click();    // writes the output folder
  void suiButton3Click();  // "浏览..."
  // A skin menu item: applies the value's look at once and stores it.
  void SkinMenuClick(const QString& value);

  // ---- System integration ------------------------------------------

  void Button20Click();     // opens the output folder
  void suiButton11Click();  // "打开"
  void Button18Click();     // shuts the computer down
  // Whether the named privilege can be used ("SeShutdownPrivilege": the
  // system lets this user power off). Unknown names give false.
  bool SetPrivilege(const QString& name, bool enable);
  void Button23Click();  // removes the temporary folder
  // After a run: the chosen after-queue action, unless the run was stopped;
  // the output folder opens only when some job finished; shutting down waits
  // behind a countdown that one click cancels.
  void AfterQueue(bool stopped, bool anyFinished);
  // The countdown before shutting down while it shows; null otherwise.
  TShutdownCountdownDialog* ShutdownCountdown() const;

  // ---- Conversion events, on the user-interface thread --------------

  // A queue event applied to the model (the rows follow).
  void JobProgress(TJobId job, std::int64_t convertedMs, std::int64_t totalMs);
  void JobEnded(TJobId job, const TJobEnd& end);
  // The run's end has reached the rows: the summary line, the after-queue
  // action.
  void RunEnded(bool stopped, const TRunSummary& summary);
  // Runs whose end has reached the rows.
  int RunEndCount() const { return runEndCount_; }

  // ---- IAddHost ----------------------------------------------------

  QString OutputDir() const override { return outputDir_; }
  TExistingOutputPolicy ExistingOutputPolicy() const override;
  void ShowAddedRow(int row, bool select) override;
  void EnterReadyState() override { ApplyState(wsReady); }

  // ---- What the user sees (tests read it) ---------------------------

  void ApplyState(TWindowState state);
  // The state the model's run and the rows put the window in.
  TWindowState CurrentState() const;
  // The switches as the controls show them now.
  TStateLine ReadState(TWindowState state) const;
  TQueueList* QueueList() const { return list_; }
  QString CellText(int row, TQueueColumn column) const;
  QString StatusToolTip(int row) const;
  QString CellToolTip(int row, TQueueColumn column) const;
  // The progress cell's percentage; -1 while it is empty.
  int ProgressValue(int row) const;
  QComboBox* ExistingOutputList() const { return existingOutput_; }
  QComboBox* AfterQueueList() const { return afterQueue_; }
  QComboBox* CpuUseList() const { return cpuUse_; }
  QComboBox* SimultaneousList() const { return simultaneous_; }
  QLineEdit* OutputFolderBox() const { return outputBox_; }
  QToolBar* ToolBar() const { return toolBar_; }
  QMenu* SkinMenu() const { return skinMenu_; }
  // Filled by the help services.
  QMenu* HelpMenu() const { return helpMenu_; }
  QAction* Tool(TToolCommand command) const { return tools_[command]; }
  // For tests: the tool action with that caption.
  QAction* ToolAction(const char* caption) const;
  // The run's remaining time while it goes on, its summary once it ended.
  QLabel* RunLabel() const { return runLabel_; }
  TSideButton* SideButton(int index) const { return side_[index]; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildToolBar();
  void BuildQueueGroup(QGroupBox* group);
  void BuildSettingsGroup(QGroupBox* group);
  void BuildSkinMenu();
  void BindQueueEvents();
  void UnbindQueueEvents();
  void SetOutputFolder(const QString& folder);
  // Paints the rows and the commands from the model.
  void PaintRow(int row);
  void PaintRows();
  void PaintRun();
  // After Add, Remove, Clear or a move: the rows as the queue has them.
  void SyncRows();
  // The hidden log's lines of a job's end.
  void LogJobEnd(int row, const TJobEnd& end);
  void SetCommandsFromRowCount();
  TStartOptions StartOptions() const;

  // Script sources are registered with the frame server through the
  // registry layer; declared before the queue, which uses it.
  std::unique_ptr<IFrameServerRegistration> frameServer_;
  std::unique_ptr<TConversionQueue> queue_;
  std::unique_ptr<TQueueModel> model_;
  std::unique_ptr<TFFmpegVCL> infoComponent_;
  std::unique_ptr<TAddCommands> addCommands_;
  QString outputDir_;
  bool shownOnce_ = false;
  bool closed_ = false;
  int runEndCount_ = 0;

  QToolBar* toolBar_ = nullptr;
  std::array<QAction*, tcCount> tools_{};
  QMenu* addMenu_ = nullptr;
  QMenu* skinMenu_ = nullptr;
  QMenu* helpMenu_ = nullptr;
  TQueueList* list_ = nullptr;
  QLabel* runLabel_ = nullptr;
  // "上移", "下移", "移除", "清空", "信息".
  std::array<TSideButton*, 5> side_{};
  QLineEdit* outputBox_ = nullptr;
  QPushButton* browseButton_ = nullptr;
  QPushButton* openButton_ = nullptr;
  QComboBox* existingOutput_ = nullptr;
  QComboBox* afterQueue_ = nullptr;
  QComboBox* cpuUse_ = nullptr;
  QComboBox* simultaneous_ = nullptr;
};
