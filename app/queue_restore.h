// At start: the rows a program that did not end normally left in the queue's
// journal (jobs/queue_journal.h) are offered back in one question; restoring
// adds them again through the queue's usual add checks with the settings
// they were added with, and names the sources that are gone.
//
// Runs on the user-interface thread once the main window is shown; the
// question is a modal box.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "jobs/queue_journal.h"

class TForm1;
class IUserPrompts;

inline constexpr char kRestoreTitle[] = "恢复转换队列";
// Named rows in the question, and named files in the note on the rows not
// restored, before the rest is summed up: the boxes stay within a small
// screen with the queue's 101 rows.
inline constexpr int kRestoreNamedRows = 8;
inline constexpr int kNotRestoredNamedFiles = 20;

// The question: how many rows, and the first of their file names.
QString RestoreQuestion(const std::vector<TJournalRow>& rows);

struct TRestoreResult {
  bool Asked = false;     // the box was shown
  bool Accepted = false;  // "恢复"
  int Restored = 0;
  QStringList Gone;     // sources that no longer exist
  QStringList Refused;  // sources the add checks refused, with the reason
};

// Offers the journal's unfinished rows, if any. `ending` tells whether the
// program is being ended meanwhile (a stop signal while the box asks): the
// journal then stays as it was, for the next start. Otherwise the answered
// rows are forgotten by the journal (restored ones are journaled anew).
TRestoreResult OfferJournalRows(TForm1& main, IUserPrompts& prompts,
                                const std::function<bool()>& ending);
