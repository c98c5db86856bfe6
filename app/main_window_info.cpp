// The main window's links to the windows and services beside it: the
// queue's context menu with the live preview, the help menu's items, and a
// queued file's media information in the information window.
#include "app/main_window_info.h"

#include <QFileInfo>
#include <QMenu>

#include "app/main_window.h"
#include "app/queue_list.h"
#include "converter/ffmpeg_vcl.h"
#include "jobs/queue_model.h"
#include "mediainfo/window/media_info_window.h"
#include "mediainfo/window/preview_menu.h"
#include "mediainfo/window/previewer.h"
#include "services/about_window.h"
#include "services/help_menu.h"
#include "services/update_window.h"

namespace {

// The window's own child of that class (made once when the start-up did
// not make one), shown modally.
template <class TWindow>
void ShowModal(TForm1& form) {
  TWindow* window = form.findChild<TWindow*>();
  if (!window) window = new TWindow(&form);
  window->exec();
}

// What each help menu item does: the help file, the update check, the web
// site, the support mail and the About window.
struct THelpHandler {
  THelpAction Action;
  void (*Run)(TForm1& form);
};
const THelpHandler kHelpHandlers[] = {
    {THelpAction::HelpFile, [](TForm1&) { OpenHelpFile(); }},
    {THelpAction::Update, [](TForm1& form) { ShowModal<TForm6>(form); }},
    {THelpAction::WebSite, [](TForm1&) { OpenWebSite(); }},
    {THelpAction::Mail, [](TForm1&) { OpenSupportMail(); }},
    {THelpAction::About, [](TForm1& form) { ShowModal<TForm4>(form); }},
};

void RunHelpAction(TForm1& form, THelpAction action) {
  for (const THelpHandler& h : kHelpHandlers)
    if (h.Action == action) h.Run(form);
}

// A converting row's context menu: the queue says which task converts the
// row's job.
void ShowQueueMenu(TForm1& form, const QPoint& at) {
  TQueueList* list = form.QueueList();
  const int row = list->rowAt(at.y());
  if (row < 0 || row >= form.Model().RowCount()) return;
  const TJobState& job = form.Model().JobAt(row);
  if (job.Status != rsConverting) return;
  const int task = form.Queue().TaskOf(job.Id);
  if (task < 0) return;
  QMenu menu(&form);
  AddPreviewActions(menu, form.Queue().Component(), task);
  menu.exec(list->viewport()->mapToGlobal(at));
}

}  // namespace

void BindWindowServices(TForm1& form) {
  if (form.property("qvServicesBound").toBool()) return;
  form.setProperty("qvServicesBound", true);
  InstallPreviewerFactory();
  TQueueList* list = form.QueueList();
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(list, &QWidget::customContextMenuRequested, &form,
                   [&form](const QPoint& at) { ShowQueueMenu(form, at); });
  if (QMenu* help = form.HelpMenu(); help && help->isEmpty())
    FillHelpMenu(*help, &form, [&form](THelpAction a) { RunHelpAction(form, a); });
}

void TForm1::ShowMediaInformation(int row) {
  if (row < 0 || row >= model_->RowCount()) return;
  // Asked of the queue by the row's job.
  const int queued = Queue().RowOf(model_->JobAt(row).Id);
  if (queued < 0) return;
  const std::string source = Queue().Rows().at(size_t(queued)).Source;
  if (!QFileInfo(QString::fromStdString(source)).isFile()) return;
  if (!Queue().LoadLibraries()) return;  // the reason is in the log
  TAVProbe& probe = InfoComponent().Probe;
  // A file the probe cannot open still shows the window, with what the
  // probe's answers give.
  probe.LoadFile(source);
  const TMediaInfoTexts texts = MediaInfoTextsFromProbe(probe);
  probe.Close();  // the source is not kept open behind the window

  TForm9* form = findChild<TForm9*>();
  if (!form) form = new TForm9(this);
  form->SetTexts(texts);
  form->exec();
}
