// The queue's record of what is to be done: one job slot per row.
#pragma once

#include <array>

#include "converter/task_records.h"

enum TSlotState : int {
  ssFree,     // "kong"
  ssUsed,     // "Full"
  ssRetired,  // "DELETED"
};

struct TJobSlot {
  TInputOptions InputOptions;
  TOutputOptions OutputOptions;
  TSlotState SlotState = ssFree;
};

inline constexpr int kJobSlotCount = 101;
using TJobSlots = std::array<TJobSlot, kJobSlotCount>;

// Stores the job in the first Free slot from slot 0 and marks it Used; -1
// when no slot is Free (the job is then refused, never stored beyond the
// array).
int StoreJob(TJobSlots& slots, const TInputOptions& input, const TOutputOptions& output);
bool HasFreeSlot(const TJobSlots& slots);
// Every slot Free.
void FreeAllSlots(TJobSlots& slots);
