// The stand-in for a group prototype's named parameters: the pairs of its
// block become text parameters of the object's table before the group
// controller reads them, and a block that does not hold what it says is
// refused whole.
#include "game/ai_groups/standin_group_parameters.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_params_component.h"
#include "game/ai_groups/ai_groups_module.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/arena_data_block.h"

namespace standin_group_parameters_test {
namespace {

class StandInGroupParametersTest : public object_test::ObjectWorld {
 protected:
  // The symbol table and the module come up before the world, and TearDown takes them down in the
  // reverse order, so both outlast the world's objects. The data block comes last because it needs
  // the arena that the world's set-up provides.
  void SetUp() override {
    // Parameter names are symbols.
    oSymbolTable::Acquire();
    AIGroupsModule::Startup();
    ObjectWorld::SetUp();
    data_ = std::make_unique<ArenaDataBlock>(1024);
  }
  // The block is given back here, while the arena still runs. Left to the fixture's destructor, it
  // would go only after TearDown had ended the world.
  void BeforeArenaStops() override { data_.reset(); }
  void TearDown() override {
    ObjectWorld::TearDown();
    AIGroupsModule::Shutdown();
    oSymbolTable::ReleaseGlobal();
  }
  // A live object with (or without) a parameter table and the stand-in
  // given the block's words.
  GameObjectHandle Make(const std::vector<uint32_t>& block, bool table) {
    // The block's words go to the component as raw bytes, so five words arrive as 20 bytes and an
    // empty vector as a size of 0, which is how the "no count" case is made.
    ObjectPrototype& prototype = Prototype("Group", {});
    if (table) {
      const GenericParamsComponentData none{};
      EXPECT_TRUE(prototype.AddComponent(GenericParamsComponent::kClassName, &none, sizeof(none)));
    }
    EXPECT_TRUE(prototype.AddComponent(StandInGroupParameters::kClassName, block.data(),
                                       static_cast<uint32_t>(block.size() * sizeof(uint32_t))));
    const GameObjectHandle object = Create(prototype);
    GameObject::FromHandle(object)->GoLive();
    // An object is not live as soon as GoLive returns, so the world has to pass frames until it
    // is. The tests read the component's results only after that.
    PassUntil([&] { return object.IsLive(); });
    EXPECT_TRUE(object.IsLive());
    return object;
  }
  static const StandInGroupParameters* ComponentOf(const GameObjectHandle& object) {
    for (ComponentBase* component : GameObject::FromHandle(object)->Components()) {
      if (const auto* found = dynamic_cast<const StandInGroupParameters*>(component)) return found;
    }
    return nullptr;
  }
  // A missing table and a name without a text both read "(none)", so a caller can compare strings
  // without checking for null first.
  static std::string TextOf(const GameObjectHandle& object, const char* name) {
    GenericParamTable* table = object.GetInterface<GenericParamTable>();
    const oStringA* text = table != nullptr ? PayloadOf<ParamText>(table->Get(name).Get()) : nullptr;
    return text != nullptr ? text->Text() : "(none)";
  }

  ComponentType<GenericParamsComponent> paramsType_{GenericParamsComponent::kClassName, 8};
  std::unique_ptr<ArenaDataBlock> data_;
};

TEST_F(StandInGroupParametersTest, ThePairsBecomeTextParametersAndABadBlockIsRefusedWhole) {
  // Each text is known by its offset in the resource data, which is what the block's words hold.
  // That is why 0 can serve as a null name and 0xFFFFFFF0 as a text outside the data.
  const uint32_t formations = data_->Text("Formations");
  const uint32_t groupData = data_->Text("StandInAIGroupData");
  const uint32_t members = data_->Text("GroupMembers");
  const uint32_t wing = data_->Text("StandInPirateWing");
  struct Case {
    const char* what;
    std::vector<uint32_t> block;
    bool table;
    uint32_t written;
    const char* logged;
  };
  // A block is a count followed by a name and a value for each pair, so two pairs take 1 + 2 * 2 =
  // 5 words, and a count of 2 over three words does not fit. Where the second value is bad the
  // first pair is good, which shows that nothing is written until every pair has been checked.
  const Case cases[] = {
      {"two pairs", {2, formations, groupData, members, wing}, true, 2, nullptr},
      {"no pairs", {0}, true, 0, nullptr},
      {"no count", {}, true, 0, "the block has no count"},
      {"a count the block does not hold", {2, formations, groupData}, true, 0, "2 pairs do not fit the block"},
      {"more pairs than are kept", {17, formations, groupData}, true, 0, "17 pairs do not fit the block"},
      {"a value outside the resource data",
       {2, formations, groupData, members, 0xFFFFFFF0u},
       true,
       0,
       "pair 1 names a text outside the resource data"},
      {"a null name", {1, 0, groupData}, true, 0, "pair 0 names a text outside the resource data"},
      {"no parameter table", {1, formations, groupData}, false, 0, "the object has no parameter table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log is opened afresh for each case and before the object is made, so the counts below
    // see only the lines of this case.
    object_test::LogLines log;
    const GameObjectHandle object = Make(c.block, c.table);
    const StandInGroupParameters* component = ComponentOf(object);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->Written(), c.written);
    if (c.written == 2) {
      EXPECT_EQ(TextOf(object, "Formations"), "StandInAIGroupData");
      EXPECT_EQ(TextOf(object, "GroupMembers"), "StandInPirateWing");
    } else if (c.table) {
      // Refused whole: not even the first pair is written.
      EXPECT_EQ(TextOf(object, "Formations"), "(none)");
    }
    // A refusal is logged exactly once with its reason, while an accepted block, even one of no
    // pairs, logs nothing under the component's name.
    if (c.logged != nullptr) {
      EXPECT_EQ(log.CountContaining(std::string("StandInGroupParameters: ") + c.logged), 1u);
    } else {
      EXPECT_EQ(log.CountContaining("StandInGroupParameters"), 0u);
    }
    // The object must be gone before the next case makes its own from a prototype of the same
    // name.
    object.KillObject(0);
    PassUntil([&] { return !object.IsLive(); });
  }
}

}  // namespace
}  // namespace standin_group_parameters_test
