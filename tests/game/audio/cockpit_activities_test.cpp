// The headlook target activity on the real condition context: its word
// while it runs, 0 once it stops.
#include <gtest/gtest.h>

#include <vector>

#include "engine/activities/activity_owner.h"
#include "game/audio/audio_condition_context.h"
#include "game/audio/cockpit_activities.h"
#include "tests/support/arena_data_block.h"

namespace {

class ContextOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    return id == InterfaceIdFor<IAudioConditionData>() ? static_cast<IAudioConditionData*>(context) : nullptr;
  }
  using IActivityOwner::LookupInterface;
  AudioConditionContext* context = nullptr;
};

using HeadlookTargetTest = ArenaDataTest;

TEST_F(HeadlookTargetTest, TheTargetHoldsWhileTheActivityRunsAndIsZeroAfter) {
  AudioConditionContext context(nullptr, nullptr);
  ContextOwner owner;
  owner.context = &context;
  const std::vector<uint32_t> block = {AudioHeadlookTarget::kClassKey, 0, 4};  // word 1: the target
  AudioHeadlookTarget headlook(&owner, Place(block), static_cast<uint32_t>(block.size()));
  EXPECT_STREQ(headlook.TypeName(), "AudioHeadlookTarget");
  headlook.Start();
  EXPECT_EQ(context.CurrentHeadlookTarget(), 4);
  headlook.Stop();
  EXPECT_EQ(context.CurrentHeadlookTarget(), 0);
}

}  // namespace
