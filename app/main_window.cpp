/*
 * TForm1, the main window: a tool bar, the queue list with its side buttons, and the output
 * settings, each built from a table of captions and member-function handlers. The window owns the
 * frame-server registration, the conversion queue that uses it, the queue model over that queue
 * and an info component. Handlers are bound through GuardedCall, so an exception from a command
 * goes to the program's error handling. FormCreate runs at construction, FormShow once at the
 * first showing, and FormCloseQuery then FormClose when a close is accepted.
 */
#include "app/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

#include "app/main_window_info.h"
#include "app/main_window_side_button.h"
#include "app/main_window_tables.h"
#include "app/queue_list.h"
#include "app/toolbar_icons.h"
#include "jobs/queue_model.h"
#include "services/app_folder.h"
#include "services/frame_server_registration.h"
#include "converter/ffmpeg_vcl.h"
#include "services/error_display.h"
#include "services/qt_text.h"
#include "services/skin.h"
#include "services/skin_table.h"

namespace {

// The smallest and also the first size of the window.
constexpr int kClientWidth = 768;
constexpr int kClientHeight = 575;

// The signal's arguments are dropped; the handler runs inside GuardedCall, and Qt ends the
// connection when `context` is destroyed.
template <typename TSender, typename TSignal>
void BindGuarded(TSender* sender, TSignal signal, QObject* context, std::function<void()> handler) {
  QObject::connect(sender, signal, context,
                   [handler = std::move(handler)] { GuardedCall(handler); });
}

// Items keep the order given; the first one added becomes current, as QComboBox does with its
// first item.
QComboBox* MakeList(const std::vector<const char*>& items, const char* name) {
  auto* list = new QComboBox;
  list->setObjectName(name);
  for (const char* item : items) list->addItem(QString::fromUtf8(item));
  return list;
}

}  // namespace

// The queue is handed the registration and the model the queue, so these members must be declared
// in that order for each to exist when the next is built.
TForm1::TForm1(QWidget* parent)
    : QWidget(parent),
      frameServer_(std::make_unique<TFrameServerRegistration>(AppFolder().toStdString())),
      queue_(std::make_unique<TConversionQueue>(frameServer_.get())),
      model_(std::make_unique<TQueueModel>(*queue_)),
      infoComponent_(std::make_unique<TFFmpegVCL>()) {
  setObjectName("Form1");
  setWindowTitle(kApplicationTitle);
  // The described size is the smallest; more room goes to the queue.
  setMinimumSize(kClientWidth, kClientHeight);
  resize(kClientWidth, kClientHeight);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 6);
  layout->setSpacing(4);
  BuildToolBar();
  layout->addWidget(toolBar_);

  auto* queueGroup = new QGroupBox(QString::fromUtf8(kQueueGroupCaption));
  BuildQueueGroup(queueGroup);
  auto* settingsGroup = new QGroupBox(QString::fromUtf8(kSettingsGroupCaption));
  BuildSettingsGroup(settingsGroup);
  auto* groups = new QVBoxLayout;
  groups->setContentsMargins(8, 0, 8, 0);
  groups->setSpacing(6);
  groups->addWidget(queueGroup, 1);
  groups->addWidget(settingsGroup);
  layout->addLayout(groups, 1);

  // Runs last, once every control exists, since it sets the window's first state on them.
  FormCreate();
}

// Queue events are cut off before the queue stops, so nothing raised while stopping reaches a
// window being destroyed. A normal close has already done both in FormCloseQuery.
TForm1::~TForm1() {
  UnbindQueueEvents();
  queue_->Stop();
}

void TForm1::BuildToolBar() {
  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName("ToolBar1");
  toolBar_->setIconSize(QSize(kToolPictureSize, kToolPictureSize));
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  toolBar_->setMovable(false);
  addMenu_ = new QMenu(this);
  skinMenu_ = new QMenu(this);
  helpMenu_ = new QMenu(this);
  for (const TToolSpec& spec : kToolBar) {
    // A row without a caption is a separator and gets no command or button.
    if (!spec.Caption) {
      toolBar_->addSeparator();
      continue;
    }
    QAction* action =
        toolBar_->addAction(ToolbarIcon(spec.Picture), QString::fromUtf8(spec.Caption));
    action->setObjectName(QString::fromUtf8(spec.Name));
    tools_[spec.Command] = action;
    auto* button = qobject_cast<QToolButton*>(toolBar_->widgetForAction(action));
    button->setFixedSize(kToolButtonWidth, kToolButtonHeight);
    // A menu row opens its menu at once on press; any menu other than tmAdd and tmSkin is the help
    // menu. Other rows run their member handler on this window.
    if (spec.Menu != tmNone) {
      QMenu* menu = spec.Menu == tmAdd ? addMenu_ : spec.Menu == tmSkin ? skinMenu_ : helpMenu_;
      action->setMenu(menu);
      button->setPopupMode(QToolButton::InstantPopup);
      // The picture and caption fill the button; no arrow beside them.
      button->setStyleSheet("QToolButton::menu-indicator { image: none; width: 0px; }");
    } else {
      BindGuarded(action, &QAction::triggered, this,
                  [this, handler = spec.Handler] { (this->*handler)(); });
    }
  }
  // The add menu's rows, each bound to its member handler; the three menus were created before the
  // tool rows so those rows could attach them.
  for (const TMenuSpec& item : kAddMenu) {
    QAction* action = addMenu_->addAction(QString::fromUtf8(item.Caption));
    action->setObjectName(item.Name);
    BindGuarded(action, &QAction::triggered, this,
                [this, handler = item.Handler] { (this->*handler)(); });
  }
  BuildSkinMenu();
}

void TForm1::BuildSkinMenu() {
  // Follows kSkinMenuOrder; each item carries its skin value as action data and hands that same
  // value to SkinMenuClick.
  for (std::string_view value : kSkinMenuOrder) {
    const TSkinEntry* entry = FindSkin(value);
    QAction* action = skinMenu_->addAction(Text(entry->MenuItem));
    const QString skin = Text(value);
    action->setData(skin);
    BindGuarded(action, &QAction::triggered, this, [this, skin] { SkinMenuClick(skin); });
  }
}

void TForm1::BuildQueueGroup(QGroupBox* group) {
  list_ = new TQueueList;
  auto* sideColumn = new QVBoxLayout;
  sideColumn->setSpacing(6);
  // side_ is indexed as kSideButtons, so a constant such as kSideRemove names both the table row
  // and the button; the click comes from the button's Active() widget.
  for (std::size_t i = 0; i < kSideButtons.size(); ++i) {
    const TSideSpec& spec = kSideButtons[i];
    side_[i] = new TSideButton(QString::fromUtf8(spec.Caption), spec.Name);
    BindGuarded(side_[i]->Active(), &QPushButton::clicked, this,
                [this, handler = spec.Handler] { (this->*handler)(); });
    sideColumn->addWidget(side_[i]);
  }
  sideColumn->addStretch(1);
  runLabel_ = new QLabel;
  runLabel_->setObjectName("RunLabel");
  auto* listColumn = new QVBoxLayout;
  listColumn->setSpacing(4);
  listColumn->addWidget(list_, 1);
  listColumn->addWidget(runLabel_);
  auto* row = new QHBoxLayout(group);
  row->setContentsMargins(8, 8, 8, 8);
  row->addLayout(listColumn, 1);
  row->addLayout(sideColumn);

  // A double click in the queue goes to AdvListView1DblClick, guarded like the other commands.
  BindGuarded(list_, &TQueueList::doubleClicked, this, [this] { AdvListView1DblClick(); });
  BindGuarded(list_, &TQueueList::DeletePressed, this, [this] {
    // The key does what "移除" does, and nothing while "移除" is inactive.
    if (side_[kSideRemove]->IsActive()) btnRemoveClick();
  });
  // Queued: the catalogue and the dialog are modal, and the program the
  // files were dragged from must not wait for them inside the drop.
  connect(
      list_, &TQueueList::FilesDropped, this,
      [this](const QStringList& files) { GuardedCall([&] { AddFiles(files); }); },
      Qt::QueuedConnection);
}

// Row 0 holds the folder box with its two buttons across columns 1 to 3; rows 1 and 2 hold two
// label-and-list pairs, and only the list columns stretch.
void TForm1::BuildSettingsGroup(QGroupBox* group) {
  auto* grid = new QGridLayout(group);
  grid->setContentsMargins(10, 8, 10, 8);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  auto label = [](const char* text) { return new QLabel(QString::fromUtf8(text)); };

  outputBox_ = new QLineEdit;
  outputBox_->setObjectName("Edit1");
  outputBox_->setReadOnly(true);
  browseButton_ = new QPushButton(QString::fromUtf8(kBrowseCaption));
  browseButton_->setObjectName("suiButton3");
  openButton_ = new QPushButton(QString::fromUtf8(kOpenCaption));
  openButton_->setObjectName("suiButton11");
  BindGuarded(browseButton_, &QPushButton::clicked, this, [this] { suiButton3Click(); });
  BindGuarded(openButton_, &QPushButton::clicked, this, [this] { suiButton11Click(); });

  existingOutput_ = MakeList(kExistingOutputItems, "ComboBox1");
  afterQueue_ = MakeList(kAfterQueueItems, "ComboBox2");
  cpuUse_ = MakeList(kCpuUseItems, "ComboBox3");
  simultaneous_ = MakeList(kSimultaneousItems, "ComboBox4");

  grid->addWidget(label(kOutputFolderLabel), 0, 0);
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(outputBox_, 1);
  folderRow->addWidget(browseButton_);
  folderRow->addWidget(openButton_);
  grid->addLayout(folderRow, 0, 1, 1, 3);
  grid->addWidget(label(kExistingOutputLabel), 1, 0);
  grid->addWidget(existingOutput_, 1, 1);
  grid->addWidget(label(kAfterQueueLabel), 1, 2);
  grid->addWidget(afterQueue_, 1, 3);
  grid->addWidget(label(kCpuUseLabel), 2, 0);
  grid->addWidget(cpuUse_, 2, 1);
  grid->addWidget(label(kSimultaneousLabel), 2, 2);
  grid->addWidget(simultaneous_, 2, 3);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
}

// Captions are compared with surrounding blanks trimmed on both sides; the first matching action
// wins, and nullptr comes back when none matches.
QAction* TForm1::ToolAction(const char* caption) const {
  for (QAction* action : tools_)
    if (action->text().trimmed() == QString::fromUtf8(caption).trimmed()) return action;
  return nullptr;
}

// Takes ownership; any previous set of commands is destroyed.
void TForm1::SetAddCommands(std::unique_ptr<TAddCommands> commands) {
  addCommands_ = std::move(commands);
}

// ---- Creation, showing, closing ------------------------------------------

void TForm1::FormCreate() {
  // The steps run in this order, and the queue's events are bound last, after ApplyState has put
  // the window into its empty state.
  Button1Click();
  // Exceptions no other code handles reach DoException through the
  // application (TQuorvexApplication) and through every binding above.
  OptionSettings.OutputFileName.clear();
  Button15Click();
  Button17Click();
  Button19Click();
  ApplyState(wsEmpty);
  BindQueueEvents();
}

void TForm1::FormShow() {
  // Later show events neither re-centre the window nor bind the services again.
  if (shownOnce_) return;
  shownOnce_ = true;
  // Centred on the screen it opens on.
  if (const QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  // The start-up lock was passed before this window was created
  // (RunProgram, app/startup.h).
  BindWindowServices(*this);  // help menu, previews of converting rows
}

void TForm1::showEvent(QShowEvent* event) {
  // The base handler runs first; FormShow is then guarded like every command.
  QWidget::showEvent(event);
  GuardedCall([this] { FormShow(); });
}

void TForm1::closeEvent(QCloseEvent* event) {
  // Closing stops the run and leaves partial files: only after "是". The
  // run may end while the question is open; closing then stops nothing.
  if (!closed_ && model_->RunGoing()) {
    // No is the default button, so Enter keeps the window open and the run going.
    const auto answer = QMessageBox::question(this, QString::fromUtf8(kQuestionCaption),
                                              QString::fromUtf8(kCloseQuestion),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
      event->ignore();
      return;
    }
  }
  // Both steps share one guard: if FormCloseQuery throws, FormClose does not run, and the close is
  // accepted in any case.
  GuardedCall([this] {
    FormCloseQuery();
    FormClose();
  });
  event->accept();
}

void TForm1::FormCloseQuery() {
  // Unbinding precedes the stop, as in the destructor.
  UnbindQueueEvents();
  queue_->Stop();
}

void TForm1::FormClose() {
  // closed_ makes Button23Click run only once and lets a later close skip the running-queue
  // question.
  if (closed_) return;
  closed_ = true;
  Button23Click();
}
