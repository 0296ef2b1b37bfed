/*
 * Checks the run-time values kept for a set of variable definitions. The fixture fills the set,
 * and each test opens a store on it, finds handles by name and reads or writes through typed
 * accessors. A write that changes a value puts its age back to 0; ageing the store counts it up
 * again and clears fired events, which decides what a walk over changed elements finds.
 */
#include "engine/motiongraph/motion_graph_variable_store.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class MotionGraphVariableStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set.AddStandardVariables();
    // The default 5 is neither 0 nor 1, so reading it as true shows that a non-zero word counts.
    set.AddVariable(oStringA("GearDown"), kMotionGraphBool, MotionGraphIntWord(0), MotionGraphIntWord(1),
                    MotionGraphIntWord(5));
    set.AddVariable(oStringA("Speed"), kMotionGraphFloat, MotionGraphFloatWord(0), MotionGraphFloatWord(100),
                    MotionGraphFloatWord(2.5f));
    set.AddVariable(oStringA("Gear"), kMotionGraphInteger, MotionGraphIntWord(0), MotionGraphIntWord(9),
                    MotionGraphIntWord(3));
    set.AddVariable(oStringA("Canopy"), kMotionGraphEvent, MotionGraphIntWord(0), MotionGraphIntWord(1),
                    MotionGraphIntWord(1));
    set.FinishBuilding();
  }
  MotionGraphVariableSet set;
};

struct Ages : MotionGraphValueVisitor {
  // Notes which elements the walk reached; answering 0 lets it go on to the end.
  int Visit(const MotionGraphValueElement& element) override {
    globals.push_back(element.globalIndex);
    return 0;
  }
  std::vector<uint32_t> globals;
};

TEST_F(MotionGraphVariableStoreTest, ValuesStartFromTheDefinitions) {
  MotionGraphVariableStore store(&set);
  EXPECT_TRUE(store.GetBool(store.Find("GearDown")));
  EXPECT_EQ(store.GetFloat(store.Find("Speed")), 2.5f);
  EXPECT_EQ(store.GetInt(store.Find("Gear")), 3);
  EXPECT_FALSE(store.IsFired(store.Find("Canopy")));  // events start unfired whatever their default
  EXPECT_EQ(store.GetState(store.Find("CurrentState")), nullptr);
  EXPECT_TRUE(store.GetBool(store.Find("CurrentStateIsComplete")) == false);
  // Wrong-typed and unknown handles read 0 and write nothing.
  EXPECT_EQ(store.GetFloat(store.Find("Gear")), 0.0f);
  store.SetFloat(store.Find("Unknown"), 1.0f);
  // An integer write through a float handle is dropped, so Speed keeps 2.5 and does not take the
  // 7.
  store.SetInt(store.Find("Speed"), 7);
  EXPECT_EQ(store.GetFloat(store.Find("Speed")), 2.5f);
}

TEST_F(MotionGraphVariableStoreTest, OnlyAChangeResetsTheAgeAndFiredEventsClearWhenAged) {
  MotionGraphVariableStore store(&set);
  const MotionGraphVariableHandle speed = store.Find("Speed");
  const MotionGraphVariableHandle canopy = store.Find("Canopy");
  store.Age();
  store.Age();
  store.SetFloat(speed, 2.5f);  // the same value: the age keeps growing
  EXPECT_EQ(store.Element(speed)->age, 2u);
  store.SetFloat(speed, 3.0f);
  EXPECT_EQ(store.Element(speed)->age, 0u);

  store.FireEvent(canopy);
  EXPECT_TRUE(store.IsFired(canopy));
  EXPECT_EQ(store.Element(canopy)->age, 0u);
  store.Age();
  EXPECT_FALSE(store.IsFired(canopy));
  EXPECT_EQ(store.Element(canopy)->age, 0u);  // counts as changed for one more decision
  Ages changedEvents;
  store.ForEachChanged(kMotionGraphEvent, changedEvents);
  EXPECT_EQ(changedEvents.globals, (std::vector<uint32_t>{set.Find("Canopy").globalIndex}));
  // The age still stood at 0 after the call that cleared the event; two more calls take it past
  // what counts as changed.
  store.Age();
  store.Age();
  Ages none;
  store.ForEachChanged(kMotionGraphEvent, none);
  EXPECT_TRUE(none.globals.empty());
  Ages floats;
  store.ForEach(kMotionGraphFloat, floats);
  EXPECT_EQ(floats.globals.size(), 2u);  // CurrentStateTimeToCompletion and Speed
}

}  // namespace
