// The texture slot: the frame's GPU information assigned, the completion
// mask cut to the GPU count, a reset GPU losing its bit, and the walk of
// two GPUs taking turns.
#include "engine/graphics/texture_slot.h"

#include <gtest/gtest.h>

namespace texture_slot_test {

TEST(TextureSlotTest, AssigningKeepsTheBitsOfTheGpusThereAreAndDropsAResetGpusBit) {
  struct Case {
    const char* name;
    uint32_t mask;
    MultiGpuFrameInfo info;
    bool valid;
    uint32_t keptMask;
    uint32_t mode;
    bool allDone;
  };
  const Case cases[] = {
      {"one GPU, done", 0x1, {0, 1, 0}, true, 0x1, 1, true},
      {"four bits, two GPUs now", 0xF, {1, 2, 0}, true, 0x3, 1, true},
      {"a reset clears the current GPU's bit only", 0x3, {1, 2, 1}, true, 0x1, 1, false},
      {"a reset of a GPU not yet done", 0x1, {1, 2, 0x100}, true, 0x1, 1, false},
      {"invalid frame information", 0x1, {0, 1, 0}, false, 0x1, 2, true},
      {"no GPU: no bit", 0x7, {0, 0, 0}, true, 0x0, 1, false},
      {"a GPU index past the count has no bit", 0x1, {5, 2, 1}, true, 0x1, 1, false},
      {"32 GPUs and more keep 32 bits", 0xFFFFFFFF, {40, 33, 1}, true, 0xFFFFFFFF, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextureSlot slot;
    slot.doneMask = c.mask;
    slot.Assign(c.info, c.valid);
    EXPECT_EQ(slot.gpuIndex, c.info.gpuIndex);
    EXPECT_EQ(slot.gpuCount, c.info.gpuCount);
    EXPECT_EQ(slot.resetFlag, c.info.resetFlag);
    EXPECT_EQ(slot.doneMask, c.keptMask);
    EXPECT_EQ(slot.mode, c.mode);
    EXPECT_EQ(slot.AllDone(), c.allDone);
  }
}

TEST(TextureSlotTest, TwoGpusTakingTurnsAreDoneOnceEachHasItsCopyAndAResetUndoesOne) {
  TextureSlot slot;
  EXPECT_EQ(slot.mode, 0u);
  struct Frame {
    uint32_t gpu;
    uint32_t reset;
    bool doneBefore;  // the current GPU's copy exists when the frame starts
    bool allAfter;    // after the owner writes it
  };
  const Frame frames[] = {
      {0, 0, false, false}, {1, 0, false, true}, {0, 0, true, true}, {1, 1, false, true}, {0, 1, false, true},
  };
  int n = 0;
  for (const Frame& f : frames) {
    SCOPED_TRACE(n++);
    slot.Assign({f.gpu, 2, f.reset}, true);
    EXPECT_EQ(slot.CurrentDone(), f.doneBefore);
    if (!slot.CurrentDone()) slot.MarkCurrentDone();
    EXPECT_EQ(slot.AllDone(), f.allAfter);
  }
  EXPECT_EQ(slot.doneMask, 0x3u);
}

}  // namespace texture_slot_test
