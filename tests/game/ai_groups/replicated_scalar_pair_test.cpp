/*
 * Tests a pair of replicated numbers on a live object, from the block that sets them to the
 * changes handed to the object's message dispatcher. A write shows in the getters at once and
 * marks the pair dirty; the next gathering as authority reports both values and clears the mark.
 */
#include "game/ai_groups/replicated_scalar_pair.h"

#include <gtest/gtest.h>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "game/ai_groups/ai_groups_module.h"
#include "tests/engine/objects/object_fixture.h"

namespace scalar_pair_test {

class ScalarPairTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    AIGroupsModule::Startup();
    ObjectWorld::SetUp();
  }
  void TearDown() override {
    ObjectWorld::TearDown();
    AIGroupsModule::Shutdown();
  }
  ReplicatedScalarPair* Make(const void* data, uint32_t bytes) {
    // The checks here are EXPECT and not ASSERT because the function returns a value, which ASSERT
    // does not allow. The handle is kept so that tests can reach the write interface and the
    // dispatcher.
    ObjectPrototype& prototype = Prototype("Pair", {});
    EXPECT_TRUE(prototype.AddComponentByKey(ReplicatedScalarPair::kClassKey, data, bytes));
    object_ = Create(prototype);
    GameObject::FromHandle(object_)->GoLive();
    PassUntil([&] { return object_.IsLive(); });
    EXPECT_TRUE(object_.IsLive());
    return static_cast<ReplicatedScalarPair*>(object_.GetInterface<IScalarPairRead>());
  }
  GameObjectHandle object_;
};

TEST_F(ScalarPairTest, TheValuesStartFromTheBlockAndAWriteIsSentAtTheNextGathering) {
  const ScalarPairData data = {{0, 0}, 2.5f, -4.0f};
  ReplicatedScalarPair* pair = Make(&data, sizeof data);
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->GetFirst().x(), 2.5f);
  EXPECT_EQ(pair->GetSecond().x(), -4.0f);
  EXPECT_EQ(pair->GetSecond().y(), 0.0f);
  EXPECT_TRUE(pair->GetOwnerFlag());  // the owner is active
  IScalarPairWrite* write = object_.GetInterface<IScalarPairWrite>();
  ASSERT_NE(write, nullptr);

  GameObject* object = GameObject::FromHandle(object_);
  const std::vector<MessageDispatcher::Variable>& variables = object->Dispatcher().Variables();
  ASSERT_GE(variables.size(), 2u);
  // The pair holds the last two places, first value before second; variables of other parts of the
  // object may come before it.
  EXPECT_EQ(variables[variables.size() - 2].address, static_cast<const void*>(&pair->GetFirstRef()));

  MessageDispatcher& dispatcher = object->Dispatcher();
  const std::vector<uint32_t> both = {static_cast<uint32_t>(dispatcher.IndexOf(&pair->GetFirstRef())),
                                      static_cast<uint32_t>(dispatcher.IndexOf(&pair->GetFirstRef())) + 1};
  // Throws away the changes left from the object's creation, so the later calls show just what the
  // write caused.
  dispatcher.TakeChanges();
  write->SetSecond(1.0f);
  EXPECT_TRUE(pair->IsDirty());
  EXPECT_EQ(pair->GetSecond().x(), 1.0f);
  pair->GatherChangesAsAuthority();
  EXPECT_FALSE(pair->IsDirty());
  EXPECT_EQ(dispatcher.TakeChanges(), both);  // both values go
  pair->GatherChangesAsAuthority();           // nothing new: nothing goes
  EXPECT_TRUE(dispatcher.TakeChanges().empty());
  pair->OnAuthorityGained();  // a new authority sends its values
  pair->GatherChangesAsAuthority();
  EXPECT_EQ(dispatcher.TakeChanges(), both);
}

TEST_F(ScalarPairTest, AShortBlockIsRefusedAndTheValuesStartAtZero) {
  object_test::LogLines log;
  // The third word is not zero, so a first value of 0 shows that a short block is not used in
  // part.
  const uint32_t words[3] = {0, 0, 0x40200000u};
  ReplicatedScalarPair* pair = Make(words, sizeof words);
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->GetFirst().x(), 0.0f);
  EXPECT_EQ(log.CountContaining("ReplicatedScalarPair '"), 1u);
}

}  // namespace scalar_pair_test
