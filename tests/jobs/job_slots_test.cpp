// Job slots: the first free one is taken, and a full set refuses.
#include <gtest/gtest.h>

#include "jobs/job_slots.h"

namespace {

TEST(JobSlots, FirstFreeSlotAndNothingBeyondTheArray) {
  TJobSlots slots{};
  TInputOptions in;
  in.FileName = "/in/a.avi";
  slots[0].SlotState = ssUsed;
  slots[1].SlotState = ssRetired;
  EXPECT_EQ(StoreJob(slots, in, {}), 2);
  EXPECT_EQ(slots[2].InputOptions.FileName, "/in/a.avi");
  EXPECT_EQ(slots[2].SlotState, ssUsed);
  for (int i = 3; i < kJobSlotCount; ++i) ASSERT_EQ(StoreJob(slots, in, {}), i);
  EXPECT_FALSE(HasFreeSlot(slots));
  EXPECT_EQ(StoreJob(slots, in, {}), -1);
  FreeAllSlots(slots);
  EXPECT_TRUE(HasFreeSlot(slots));
  EXPECT_EQ(StoreJob(slots, in, {}), 0);
}

}  // namespace
