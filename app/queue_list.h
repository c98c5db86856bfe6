// The queue list: a report-style table with the queue's columns, grid
// lines, whole-row single selection and 20-pixel rows; the source column
// takes the room beyond the columns' widths. Files dropped on it and the
// Delete key are passed on as signals; it paints rows only as told.
#pragma once

#include <QStringList>
#include <QTableWidget>

#include "jobs/queue_model.h"

// The failed cells' colours: dark red on a pale red ground (contrast 7:1),
// whatever the skin's table colours.
inline constexpr unsigned kFailedText = 0x9c0000;
inline constexpr unsigned kFailedGround = 0xffe3e0;

class TQueueList : public QTableWidget {
  Q_OBJECT
 public:
  explicit TQueueList(QWidget* parent = nullptr);

  // The selected row, or -1.
  int SelectedRow() const;
  void SelectRow(int row);
  // Shows the job in the row (which exists): every column from the model's
  // record, full paths and reasons as tooltips, a failed job in the failed
  // colours, a finished one from an incomplete source with the warning sign.
  void PaintRow(int row, const TJobState& job);

 signals:
  void FilesDropped(const QStringList& paths);
  void DeletePressed();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FitSourceColumn();
};
