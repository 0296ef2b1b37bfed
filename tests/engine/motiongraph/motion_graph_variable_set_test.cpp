/*
 * Checks how variable definitions are registered in a set and looked up there, by name, by type
 * and in order. Adding a definition gives it two positions, one within its type and one over the
 * whole set, and a lookup hands back the stored definition or one of unknown type. A name keeps
 * what it was first registered with, and a walk passes the definitions to a visitor until that
 * answers 1.
 */
#include "engine/motiongraph/motion_graph_variable_set.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

TEST(MotionGraphVariableSetTest, EverySetStartsWithTheSixStandardVariables) {
  MotionGraphVariableSet set;
  set.AddStandardVariables();
  struct Case {
    const char* name;
    int32_t type;
    // Counts within the type, while global counts across the set: the second Bool has index 1 but
    // global 2.
    uint32_t index;
    uint32_t global;
  };
  const Case cases[] = {
      {"CurrentState", kMotionGraphState, 0, 0},          {"CurrentStateIsMortal", kMotionGraphBool, 0, 1},
      {"CurrentStateIsComplete", kMotionGraphBool, 1, 2}, {"CurrentStateTimeToCompletion", kMotionGraphFloat, 0, 3},
      {"CurrentUpdateID", kMotionGraphInteger, 0, 4},     {"LoopEvent", kMotionGraphEvent, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MotionGraphVariableDef def = set.Find(c.name);
    EXPECT_EQ(def.type, c.type);
    EXPECT_EQ(def.index, c.index);
    EXPECT_EQ(def.globalIndex, c.global);
  }
  EXPECT_EQ(set.Find("CurrentStateTimeToCompletion").max.f, std::numeric_limits<float>::max());
  EXPECT_EQ(set.Find("CurrentState").max.i, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(set.TotalCount(), 6u);
  EXPECT_EQ(set.Find("Speed").type, kMotionGraphUnknownType);
  EXPECT_EQ(set.Find(static_cast<const char*>(nullptr)).type, kMotionGraphUnknownType);
}

TEST(MotionGraphVariableSetTest, ARepeatedNameKeepsItsFirstDefinitionAndRefusesAnotherType) {
  MotionGraphVariableSet set;
  set.AddStandardVariables();
  MotionGraphVariableDef first;
  ASSERT_TRUE(set.AddVariable(oStringA("Speed"), kMotionGraphFloat, MotionGraphFloatWord(0.0f),
                              MotionGraphFloatWord(10.0f), MotionGraphFloatWord(2.0f), &first));
  // The six standard variables hold 0 to 5, so the first one added after them gets 6.
  EXPECT_EQ(first.globalIndex, 6u);
  EXPECT_EQ(first.index, 1u);  // after CurrentStateTimeToCompletion

  MotionGraphVariableDef again;
  // Success here means that the name is present with this type; the new bounds -5 and 50 and the
  // default 7 are dropped.
  EXPECT_TRUE(set.AddVariable(oStringA("Speed"), kMotionGraphFloat, MotionGraphFloatWord(-5.0f),
                              MotionGraphFloatWord(50.0f), MotionGraphFloatWord(7.0f), &again));
  EXPECT_EQ(again.globalIndex, 6u);
  EXPECT_EQ(again.min.f, 0.0f);
  EXPECT_EQ(again.max.f, 10.0f);
  EXPECT_EQ(again.defaultValue.f, 2.0f);

  EXPECT_FALSE(set.AddVariable(oStringA("Speed"), kMotionGraphInteger, MotionGraphIntWord(0), MotionGraphIntWord(1),
                               MotionGraphIntWord(0)));
  EXPECT_EQ(set.Find("Speed").type, kMotionGraphFloat);
  EXPECT_EQ(set.TotalCount(), 7u);
  // CurrentUpdateID alone: the refused integer left no trace in the counts.
  EXPECT_EQ(set.TypeCount(kMotionGraphInteger), 1u);
}

TEST(MotionGraphVariableSetTest, ForEachWalksInNameOrderUntilTheVisitorStops) {
  MotionGraphVariableSet set;
  for (const char* name : {"b", "B", "a", "c"}) {
    set.AddVariable(oStringA(name), kMotionGraphBool, MotionGraphIntWord(0), MotionGraphIntWord(1),
                    MotionGraphIntWord(0));
  }
  struct Names : MotionGraphVariableVisitor {
    int Visit(const MotionGraphVariableDef& def) override {
      names.push_back(def.name.Text());
      // The name is pushed first, so the size is at least 1 and a stopAfter of 0 never stops the
      // walk.
      return names.size() == stopAfter ? 1 : 0;
    }
    std::vector<std::string> names;
    size_t stopAfter = 0;
  };
  Names all;
  set.ForEach(all);
  EXPECT_EQ(all.names, (std::vector<std::string>{"B", "a", "b", "c"}));  // strcmp order: capitals first
  Names two;
  two.stopAfter = 2;
  set.ForEach(two);
  EXPECT_EQ(two.names, (std::vector<std::string>{"B", "a"}));
}

}  // namespace
