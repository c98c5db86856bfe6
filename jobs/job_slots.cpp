/*
 * Keeps jobs in a fixed array, filling from the lowest Free index; Retired slots are neither
 * reused by StoreJob nor counted as free.
 */
#include "jobs/job_slots.h"

int StoreJob(TJobSlots& slots, const TInputOptions& input, const TOutputOptions& output) {
  for (int i = 0; i < kJobSlotCount; ++i) {
    if (slots[i].SlotState != ssFree) continue;
    slots[i] = TJobSlot{input, output, ssUsed};
    return i;
  }
  return -1;
}

void FreeAllSlots(TJobSlots& slots) {
  for (TJobSlot& slot : slots) slot = TJobSlot{};
}

bool HasFreeSlot(const TJobSlots& slots) {
  for (const TJobSlot& slot : slots)
    if (slot.SlotState == ssFree) return true;
  return false;
}
