/*
 * Checks what an AI unit records about other game objects: three separate values, a bounty read
 * live from the remembered object, and an ordered set of flagged objects. The fixture brings three
 * objects to life, a unit carrying the AIKnowledge component, one object with a law interface and
 * one without, and the tests then work through the unit's IAIKnowledge interface. The module
 * starts before the object world is set up and shuts down after it is torn down.
 */
#include "game/ai_groups/ai_knowledge.h"

#include <gtest/gtest.h>

#include "engine/objects/game_object.h"
#include "game/ai_groups/ai_groups_module.h"
#include "game/interfaces/crime_and_law.h"
#include "tests/engine/objects/object_fixture.h"

namespace knowledge_test {

// A ship's crime and law with a set local bounty.
class BountyLaw final : public ComponentBase, public ICrimeAndLaw {
 public:
  BountyLaw(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICrimeAndLaw>(registry, this, clearing);
  }
  // Differs from the values the tests store, 10 and 20, so an answer shows whether it came from
  // the law interface or from the map.
  uint32_t GetLocalBounty() const override { return 7500; }
  uint64_t GetBountyForFaction(uint64_t) const override { return 0; }
  void SetLawEnforced(bool) override {}
};

class AIKnowledgeTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    AIGroupsModule::Startup();
    ObjectWorld::SetUp();
    ObjectPrototype& unit = Prototype("Unit", {});
    ASSERT_TRUE(unit.AddComponentByKey(AIKnowledge::kClassKey));
    unit_ = Live(unit);
    ObjectPrototype& wanted = Prototype("Wanted", {});
    ASSERT_TRUE(wanted.AddComponent("BountyLaw"));
    wanted_ = Live(wanted);
    plain_ = Live(Prototype("Plain", {object_test::MakeProbe("p")}));
    knowledge_ = unit_.GetInterface<IAIKnowledge>();
    ASSERT_NE(knowledge_, nullptr);
  }
  void TearDown() override {
    ObjectWorld::TearDown();
    AIGroupsModule::Shutdown();
  }
  GameObjectHandle Live(ObjectPrototype& prototype) {
    GameObjectHandle object = Create(prototype);
    GameObject::FromHandle(object)->GoLive();
    PassUntil([&] { return object.IsLive(); });
    // Non-fatal, because gtest's ASSERT macros need a function that returns void.
    EXPECT_TRUE(object.IsLive());
    return object;
  }

  // As a member it is constructed before SetUp runs, and SetUp adds the component by this same
  // name.
  ComponentType<BountyLaw> lawType_{"BountyLaw", 2};
  GameObjectHandle unit_, wanted_, plain_;
  IAIKnowledge* knowledge_ = nullptr;
};

TEST_F(AIKnowledgeTest, EachMapAnswersMinusOneUntilWrittenAndKeepsItsOwnValue) {
  EXPECT_EQ(knowledge_->GetValueA(plain_), -1);
  EXPECT_EQ(knowledge_->GetValueC(plain_), -1);
  EXPECT_FALSE(knowledge_->IsKnown(plain_));
  // One write to one map is enough to make the object known, while the other two maps still answer
  // -1.
  knowledge_->SetValueC(plain_, 3);
  EXPECT_TRUE(knowledge_->IsKnown(plain_));
  EXPECT_EQ(knowledge_->GetValueA(plain_), -1);
  EXPECT_EQ(knowledge_->GetValueB(plain_), -1);
  EXPECT_EQ(knowledge_->GetValueC(plain_), 3);
  // Zero counts as a written value, distinct from the -1 of an unwritten entry.
  knowledge_->SetValueB(plain_, 0);
  knowledge_->SetValueC(plain_, 4);
  EXPECT_EQ(knowledge_->GetValueB(plain_), 0);
  EXPECT_EQ(knowledge_->GetValueC(plain_), 4);
  EXPECT_EQ(knowledge_->GetValueC(GameObjectHandle()), -1);
}

TEST_F(AIKnowledgeTest, TheRememberedObjectsFirstValueIsItsLocalBountyWhileItOffersOne) {
  knowledge_->SetValueA(wanted_, 10);
  EXPECT_EQ(knowledge_->GetValueA(wanted_), 7500);  // read live
  knowledge_->SetValueA(plain_, 20);                // now the remembered one, without a law interface
  EXPECT_EQ(knowledge_->GetValueA(plain_), 20);
  EXPECT_EQ(knowledge_->GetValueA(wanted_), 10);  // no longer remembered: the stored value
}

TEST_F(AIKnowledgeTest, TheFlaggedSetKeepsEntryOrderAndTakesANewFlagForAKnownObject) {
  knowledge_->AddFlagged(wanted_, 1);
  knowledge_->AddFlagged(plain_, 2);
  // Replaces flag 1 with 5 in place: wanted_ stays at index 0. The null handle that follows adds
  // no entry, so the count is 2.
  knowledge_->AddFlagged(wanted_, 5);
  knowledge_->AddFlagged(GameObjectHandle(), 9);
  ASSERT_EQ(knowledge_->FlaggedCount(), 2u);
  GameObjectHandle object;
  uint8_t flag = 0;
  ASSERT_TRUE(knowledge_->GetFlagged(0, &object, &flag));
  EXPECT_TRUE(object == wanted_);
  EXPECT_EQ(flag, 5);
  ASSERT_TRUE(knowledge_->GetFlagged(1, &object, &flag));
  EXPECT_TRUE(object == plain_);
  EXPECT_EQ(flag, 2);
  EXPECT_FALSE(knowledge_->GetFlagged(2, &object, &flag));
}

}  // namespace knowledge_test
