#include "app/queue_list.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QStyle>
#include <QUrl>

#include "app/progress_delegate.h"
#include "app/queue_columns.h"
#include "services/error_display.h"

namespace {

// The status cell's warning text (the tooltip may be replaced by others).
constexpr int kWarningRole = Qt::UserRole + 2;

QStringList LocalFiles(const QMimeData* mime) {
  QStringList files;
  if (!mime) return files;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}

}  // namespace

TQueueList::TQueueList(QWidget* parent) : QTableWidget(0, int(kQueueColumns.size()), parent) {
  setObjectName("AdvListView1");
  setShowGrid(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setTextElideMode(Qt::ElideMiddle);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(kQueueRowHeight);
  verticalHeader()->setMinimumSectionSize(kQueueRowHeight);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(false);

  QFont headerFont;
  QStringList families;
  for (const char* family : kQueueHeaderFonts) families << QString::fromUtf8(family);
  headerFont.setFamilies(families);
  headerFont.setPixelSize(kQueueHeaderPixelSize);
  horizontalHeader()->setFont(headerFont);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  for (int c = 0; c < int(kQueueColumns.size()); ++c) {
    setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromUtf8(kQueueColumns[c].Caption)));
    setColumnWidth(c, kQueueColumns[c].Width);
  }
  setItemDelegateForColumn(qcProgress, new TProgressDelegate(this));
}

int TQueueList::SelectedRow() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.front().row();
}

void TQueueList::SelectRow(int row) {
  if (row < 0 || row >= rowCount()) {
    clearSelection();
    return;
  }
  setCurrentCell(row, 0);
  selectRow(row);
}

void TQueueList::SwapRows(int a, int b) {
  for (int c = 0; c < columnCount(); ++c) {
    QTableWidgetItem* first = takeItem(a, c);
    QTableWidgetItem* second = takeItem(b, c);
    setItem(a, c, second);
    setItem(b, c, first);
  }
}

void TQueueList::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalFiles(event->mimeData()).isEmpty())
    event->acceptProposedAction();
  else
    event->ignore();
}

void TQueueList::dragMoveEvent(QDragMoveEvent* event) {
  if (!LocalFiles(event->mimeData()).isEmpty())
    event->acceptProposedAction();
  else
    event->ignore();
}

void TQueueList::dropEvent(QDropEvent* event) {
  const QStringList files = LocalFiles(event->mimeData());
  if (files.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  GuardedCall([&] { emit FilesDropped(files); });
}

void TQueueList::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete && SelectedRow() >= 0) {
    GuardedCall([&] { emit DeletePressed(); });
    return;
  }
  QTableWidget::keyPressEvent(event);
}

void TQueueList::SetWarning(int row, const QString& text) {
  QTableWidgetItem* status = item(row, qcStatus);
  // Without a mark to take away, the cell keeps whatever tooltip it has.
  if (!status || (text.isEmpty() && status->data(kWarningRole).toString().isEmpty())) return;
  status->setData(kWarningRole, text);
  status->setIcon(text.isEmpty() ? QIcon() : style()->standardIcon(QStyle::SP_MessageBoxWarning));
  status->setToolTip(text);
}

QString TQueueList::Warning(int row) const {
  const QTableWidgetItem* status = item(row, qcStatus);
  return status ? status->data(kWarningRole).toString() : QString();
}
