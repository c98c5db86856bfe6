// The queue list: a report-style table with the queue's seven columns, grid
// lines, whole-row single selection and 20-pixel rows. Files dropped on it
// and the Delete key are passed on as signals; it changes no rows itself.
#pragma once

#include <QStringList>
#include <QTableWidget>

class TQueueList : public QTableWidget {
  Q_OBJECT
 public:
  explicit TQueueList(QWidget* parent = nullptr);

  // The selected row, or -1.
  int SelectedRow() const;
  void SelectRow(int row);
  // Exchanges the whole contents (every column) of rows a and b.
  void SwapRows(int a, int b);
  // Marks the row's status cell with the warning sign, the text as its
  // tooltip (a finished job whose source was incomplete); an empty text
  // takes the mark away. The status text itself stays as it is.
  void SetWarning(int row, const QString& text);
  // The row's warning text; empty: none.
  QString Warning(int row) const;

 signals:
  void FilesDropped(const QStringList& paths);
  void DeletePressed();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};
