/*
 * Offers the rows an unfinished run left in the journal and adds the accepted ones back to the
 * queue. OfferJournalRows logs any journal problem and asks only when the journal was read and
 * holds unfinished rows. After a Yes, Restore sorts each source into restored, gone or refused,
 * all in one TRestoreResult. NotRestoredMessage turns the gone and refused lists into one note.
 * Leftovers are removed and the rows forgotten only after the answer, and only when the program is
 * not ending.
 */
#include "app/queue_restore.h"

#include <QDebug>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "app/add_prompts.h"
#include "app/main_window.h"
#include "services/qt_text.h"

namespace {

QString FileNamePart(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).fileName();
}

bool AskToRestore(QWidget* parent, const std::vector<TJournalRow>& rows) {
  QMessageBox box(QMessageBox::Question, Text(kRestoreTitle), RestoreQuestion(rows),
                  QMessageBox::Yes | QMessageBox::No, parent);
  // Words that say what each answer does to the rows, whatever the
  // translation of the standard buttons.
  box.button(QMessageBox::Yes)->setText(Text("恢复"));
  box.button(QMessageBox::No)->setText(Text("放弃"));
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

void Restore(TForm1& main, const std::vector<TJournalRow>& rows, TRestoreResult& result) {
  TConversionQueue& queue = main.Queue();
  // The libraries are loaded once before the loop; if that fails, every source that still exists
  // goes to Refused, while missing ones still go to Gone.
  const bool loaded = queue.LoadLibraries();
  for (const TJournalRow& row : rows) {
    const QString source = QString::fromStdString(row.Settings.SourceFileName);
    if (!QFileInfo::exists(source)) {
      result.Gone << source;
      continue;
    }
    if (!loaded) {
      result.Refused << source;
      continue;
    }
    const TAddResult added =
        queue.Add(row.Settings, TAddRequest{row.OutputDir, row.Policy, row.Mode});
    if (added.Outcome == aoAdded) {
      main.ShowAddedRow(queue.RowOf(added.JobId), false);
      ++result.Restored;
    } else if (added.Outcome == aoMissing) {
      result.Gone << source;
    } else {
      result.Refused << source;
    }
  }
  // The ready state is entered only when at least one row was added.
  if (result.Restored > 0) main.EnterReadyState();
}

// Joins at most `limit` names, one per line, then adds the total; with 25 files and a limit of 20,
// it shows 20 names and "共 25".
QString Named(const QStringList& files, int limit) {
  QString text = files.mid(0, limit).join('\n');
  if (files.size() > limit) text += Text("\n……共 %1 个文件").arg(files.size());
  return text;
}

QString NotRestoredMessage(const TRestoreResult& result) {
  QString text;
  if (!result.Gone.isEmpty())
    text += Text("以下源文件已不存在，未能恢复：\n") + Named(result.Gone, kNotRestoredNamedFiles);
  if (!result.Refused.isEmpty()) {
    if (!text.isEmpty()) text += "\n\n";
    text += Text("以下文件无法再加入转换队列：\n") + Named(result.Refused, kNotRestoredNamedFiles);
  }
  return text;
}

}  // namespace

QString RestoreQuestion(const std::vector<TJournalRow>& rows) {
  QString text =
      Text("上次运行没有正常结束，转换队列中有 %1 个文件尚未转换完成：\n").arg(int(rows.size()));
  // With 12 rows and kRestoreNamedRows at 8, the first 8 file names are listed, then a line with
  // the total of 12.
  const int named = std::min<int>(int(rows.size()), kRestoreNamedRows);
  for (int i = 0; i < named; ++i)
    text += '\n' + FileNamePart(rows[std::size_t(i)].Settings.SourceFileName);
  if (int(rows.size()) > named) text += Text("\n……等 %1 个文件").arg(int(rows.size()));
  text += Text("\n\n是否恢复这些文件到转换队列？");
  return text;
}

TRestoreResult OfferJournalRows(TForm1& main, IUserPrompts& prompts,
                                const std::function<bool()>& ending) {
  TRestoreResult result;
  TQueueJournal* journal = main.Queue().Journal();
  if (!journal) return result;
  if (!journal->Problem().empty()) {
    // A damaged file or one kept by another program is no reason to stop.
    const std::string line = "*** queue journal: " + journal->Problem();
    main.LogBuffer().AddLine(line);
    qWarning().noquote() << QString::fromStdString(line);
  }
  if (journal->Found() != TQueueJournal::jfRead) return result;
  const std::vector<TJournalRow> rows = UnfinishedRows(journal->Left());
  if (rows.empty()) {
    RemoveRunLeftovers(journal->Left());
    journal->ForgetLeft();
    return result;
  }
  result.Asked = true;
  result.Accepted = AskToRestore(&main, rows);
  // A stop signal during the question returns before leftovers are removed or rows forgotten, so
  // the next start asks again.
  if (ending()) return result;
  RemoveRunLeftovers(journal->Left());
  if (result.Accepted) Restore(main, rows, result);
  journal->ForgetLeft();
  const QString notRestored = NotRestoredMessage(result);
  if (!notRestored.isEmpty()) prompts.Inform(&main, Text(kRestoreTitle), notRestored);
  return result;
}
