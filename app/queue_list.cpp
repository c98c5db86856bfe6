/*
 * A table of jobs, one row per job, with nine fixed columns from kQueueColumns, single whole-row
 * selection and no editing. PaintRow writes a job's state into its row, creating missing items.
 * The progress column is drawn by TProgressDelegate from kProgressRole. Dropped local files and
 * Delete on a selected row reach the window only as the FilesDropped and DeletePressed signals,
 * each emitted inside GuardedCall. On every resize, the source column takes the spare width.
 */
#include "app/queue_list.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QStyle>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>

#include "app/progress_delegate.h"
#include "app/queue_columns.h"
#include "services/error_display.h"

namespace {

// Only local-file URLs count, so dragged text or web links give an empty list and are ignored; a
// null mime also yields an empty list.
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
  // Drops land on the viewport, so it must accept them as well as the table.
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(false);

  // The families are tried in order; the first one installed is used.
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

// Single selection means the first selected row is the only one; -1 when nothing is selected.
int TQueueList::SelectedRow() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.front().row();
}

// An out-of-range row, such as -1, clears the selection instead. setCurrentCell also moves the
// keyboard position to the row.
void TQueueList::SelectRow(int row) {
  if (row < 0 || row >= rowCount()) {
    clearSelection();
    return;
  }
  setCurrentCell(row, 0);
  selectRow(row);
}

void TQueueList::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalFiles(event->mimeData()).isEmpty())
    event->acceptProposedAction();
  else
    event->ignore();
}

// Accepting must be repeated on every move: the view's own drag-move handling would otherwise
// refuse the drop after it was entered.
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
  // Delete is taken here only when a row is selected; otherwise the table handles the key itself.
  if (event->key() == Qt::Key_Delete && SelectedRow() >= 0) {
    GuardedCall([&] { emit DeletePressed(); });
    return;
  }
  QTableWidget::keyPressEvent(event);
}

void TQueueList::resizeEvent(QResizeEvent* event) {
  QTableWidget::resizeEvent(event);
  FitSourceColumn();
}

// The source column gets the viewport width minus the current widths of the other columns, and
// never less than its own default of 150. With default widths the others sum to 702, so a
// 900-pixel viewport gives 198.
void TQueueList::FitSourceColumn() {
  int others = 0;
  for (int c = 0; c < columnCount(); ++c)
    if (c != qcSource) others += columnWidth(c);
  setColumnWidth(qcSource, std::max(kQueueColumns[qcSource].Width, viewport()->width() - others));
}

namespace {

// Takes the text after the last '/'. A path without one is returned whole, since -1 + 1 = 0;
// backslashes are not split on.
QString FileNamePart(const std::string& path) {
  const QString full = QString::fromStdString(path);
  return full.mid(full.lastIndexOf('/') + 1);
}

// The text after the last dot, in upper case: "clip.mp4" gives "MP4"; a name with no dot gives an
// empty cell.
QString UpperExtension(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).suffix().toUpper();
}

QString TimeText(const TJobState& job) {
  // Shows "0" for a negative percentage or an unstarted job with nothing converted. Otherwise it
  // shows whole seconds, truncated: 61999 ms shows 61 and the suffix.
  if (job.Percent < 0 || (!job.Started && job.ConvertedMs == 0)) return "0";
  return QString::number(job.ConvertedMs / 1000) + QString::fromUtf8(kSecondsSuffix);
}

// "0:42  2.4×" while converting or paused ("--:--" until known).
QString RemainingCellText(const TJobState& job) {
  // Empty for every other status, which clears the text of a run that has ended.
  if (job.Status != rsConverting && job.Status != rsPaused) return {};
  QString text = QString::fromStdString(RemainingText(job.RemainingMs));
  if (job.Speed >= 0) text += "  " + QString::fromStdString(SpeedText(job.Speed));
  return text;
}

}  // namespace

void TQueueList::PaintRow(int row, const TJobState& job) {
  // Cells left unset stay empty. The progress text is never set because the delegate draws that
  // cell, and tooltips exist only for source, status and output.
  QString texts[kQueueColumns.size()];
  QString tips[kQueueColumns.size()];
  texts[qcNumber] = QString::number(row + 1);
  texts[qcSource] = tips[qcSource] = QString::fromStdString(job.Source);
  texts[qcSourceFormat] = UpperExtension(job.Source);
  texts[qcTargetFormat] = UpperExtension(job.Target);
  texts[qcTime] = TimeText(job);
  texts[qcStatus] = QString::fromUtf8(RowStatusText(job.Status));
  texts[qcRemaining] = RemainingCellText(job);
  const bool failed = job.Status == rsFailed;
  if (failed) {
    // No output: the cell says why, in the user's words.
    texts[qcOutput] = tips[qcOutput] = tips[qcStatus] = QString::fromStdString(job.Reason);
  } else {
    texts[qcOutput] = FileNamePart(job.Output);
    tips[qcOutput] = QString::fromStdString(job.Output);
    tips[qcStatus] = QString::fromStdString(job.Warning);
  }
  // A critical icon for a failed row, a warning icon for a finished row with a warning, and no
  // icon otherwise, which clears an earlier mark.
  const QIcon mark = failed ? style()->standardIcon(QStyle::SP_MessageBoxCritical)
                     : job.Status == rsFinished && !job.Warning.empty()
                         ? style()->standardIcon(QStyle::SP_MessageBoxWarning)
                         : QIcon();
  for (int c = 0; c < int(kQueueColumns.size()); ++c) {
    // Missing items are created here, so a newly inserted row needs no setup before its first
    // paint.
    QTableWidgetItem* cell = item(row, c);
    if (!cell) {
      cell = new QTableWidgetItem;
      setItem(row, c, cell);
    }
    cell->setText(texts[c]);
    cell->setToolTip(tips[c]);
    // Its own colours on its own ground, so every skin keeps it legible.
    const bool marked = failed && (c == qcStatus || c == qcOutput);
    // An empty QVariant restores the skin's colours when a failed row is painted again with
    // another status.
    cell->setData(Qt::ForegroundRole, marked ? QVariant(QColor(QRgb(kFailedText))) : QVariant());
    cell->setData(Qt::BackgroundRole, marked ? QVariant(QColor(QRgb(kFailedGround))) : QVariant());
  }
  item(row, qcStatus)->setIcon(mark);
  // A negative percentage removes the role, so the delegate paints the cell as an ordinary empty
  // cell.
  item(row, qcProgress)
      ->setData(kProgressRole, job.Percent < 0 ? QVariant() : QVariant(job.Percent));
}
