/*
 * Checks how an activity parameter gets its number: from its constant, from a graph variable
 * mapped through a curve, or from a random draw over the curve's range. The fixture writes packed
 * records into a GraphBlock, binds an ActivityParam to one through the decision frame and reads it
 * against the variable store. The frame points at the fixture's store and random word, so a
 * variable set later or a draw made shows up there. The last test covers writing a priority into a
 * data stream name.
 */
#include "engine/motiongraph/activity_param.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/motiongraph/motion_graph_activity.h"
#include "engine/motiongraph/motion_graph_variable_set.h"
#include "engine/motiongraph/script_decision_function.h"
#include "tests/engine/motiongraph/motion_graph_fixture.h"

namespace {

class ActivityParamTest : public ArenaTest {
 protected:
  void SetUp() override {
    ArenaTest::SetUp();
    block = std::make_unique<GraphBlock>(2048);
    set.AddStandardVariables();
    set.AddVariable(oStringA("Speed"), kMotionGraphFloat, MotionGraphFloatWord(0), MotionGraphFloatWord(10),
                    MotionGraphFloatWord(5.0f));
    set.AddVariable(oStringA("Gear"), kMotionGraphInteger, MotionGraphIntWord(0), MotionGraphIntWord(5),
                    MotionGraphIntWord(2));
    set.AddVariable(oStringA("Armed"), kMotionGraphBool, MotionGraphIntWord(0), MotionGraphIntWord(1),
                    MotionGraphIntWord(1));
    store = std::make_unique<MotionGraphVariableStore>(&set);
    frame.store = store.get();
    frame.random = &random;
  }
  void TearDown() override {
    store.reset();
    block.reset();
    ArenaTest::TearDown();
  }
  // A linear curve through (x0, y0) and (x1, y1).
  uint32_t Curve(float x0, float y0, float x1, float y1) {
    const uint32_t points = block->Alloc(2 * sizeof(MotionGraphPackedPoint));
    block->At<MotionGraphPackedPoint>(points)[0] = {x0, PackedCode(y0), 1, PackedCode(0), PackedCode(0)};
    block->At<MotionGraphPackedPoint>(points)[1] = {x1, PackedCode(y1), 1, PackedCode(0), PackedCode(0)};
    return points;
  }
  // A parameter record; source name null: the constant.
  const ActivityParamData* Param(float constant, const char* source, uint32_t points = 0, uint32_t count = 2) {
    const uint32_t record = block->New<ActivityParamData>();
    block->At<ActivityParamData>(record)->constant = constant;
    if (source != nullptr) {
      const uint32_t src = block->New<ActivityParamSourceData>();
      auto* s = block->At<ActivityParamSourceData>(src);
      s->name = Slot<const char>(block->Text(source));
      // With offset 0 there are no points, so the count is forced to 0 and the default of 2 cannot
      // describe a missing curve.
      s->curve.pointCount = points != 0 ? count : 0;
      s->curve.points = Slot<const MotionGraphPackedPoint>(points);
      block->At<ActivityParamData>(record)->hasSource = 1;
      block->At<ActivityParamData>(record)->source = Slot<const ActivityParamSourceData>(src);
    }
    return block->At<const ActivityParamData>(record);
  }

  std::unique_ptr<GraphBlock> block;
  MotionGraphVariableSet set;
  std::unique_ptr<MotionGraphVariableStore> store;
  MotionGraphDecisionFrame frame;
  uint32_t random = 0x9e3779b9u;
};

TEST_F(ActivityParamTest, ParametersReadTheirConstantOrAVariableThroughTheCurve) {
  const uint32_t tenths = Curve(0, 0, 10, 1);
  struct Case {
    const char* what;
    const ActivityParamData* record;
    float value;
    bool hasVariable;
  };
  // The curve maps 0..10 to 0..1, so Speed 5 gives 0.5, Gear 2 gives 0.2 and Armed 1 gives 0.1.
  // None of these is 3.5, so a fall back to the constant cannot pass for a mapped value.
  const Case cases[] = {
      {"a constant", Param(3.5f, nullptr), 3.5f, false},
      {"a float variable", Param(3.5f, "Speed", tenths), 0.5f, true},
      {"an integer variable", Param(3.5f, "Gear", tenths), 0.2f, true},
      {"a bool variable", Param(3.5f, "Armed", tenths), 0.1f, true},
      {"a state variable has no number", Param(3.5f, "CurrentState", tenths), 3.5f, true},
      {"a name the graph does not define", Param(3.5f, "Missing", tenths), 3.5f, false},
      {"a source curve without points", Param(3.5f, "Speed"), 3.5f, true},
      {"the random name is exact", Param(3.5f, "#random#", tenths), 3.5f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActivityParam param;
    param.Bind(c.record, frame);
    EXPECT_TRUE(param.IsBound());
    EXPECT_FALSE(param.IsRandom());
    EXPECT_NEAR(param.Value(store.get()), c.value, 1e-6f);
    // Having a variable and having a value from it are separate: CurrentState and the curve
    // without points keep a valid handle yet yield the constant, while Missing has no handle.
    EXPECT_EQ(param.Variable().IsValid(), c.hasVariable);
  }
  EXPECT_EQ(random, 0x9e3779b9u);  // only draws use the frame's value

  // The variable is read live; a reset parameter is unbound.
  ActivityParam speed;
  speed.Bind(Param(3.5f, "Speed", tenths), frame);
  store->SetFloat(store->Find("Speed"), 8.0f);
  EXPECT_NEAR(speed.Value(store.get()), 0.8f, 1e-6f);
  speed.Reset();
  EXPECT_FALSE(speed.IsBound());
  EXPECT_EQ(speed.Value(store.get()), 0.0f);
}

TEST_F(ActivityParamTest, RandomParametersSampleTheCurvesRangeUniformly) {
  ActivityParam param;
  const uint32_t before = random;
  param.Bind(Param(3.5f, "#RANDOM#", Curve(0, 0.75f, 1, 1.25f)), frame);
  EXPECT_TRUE(param.IsRandom());
  EXPECT_EQ(random, MotionGraphXorShift(before));  // one draw from the frame
  const float first = param.Value(store.get());
  EXPECT_EQ(param.Value(store.get()), first);  // kept until a re-roll
  // Both start outside 0.75..1.25, on the far side, so the first draw replaces them.
  float low = 2.0f, high = 0.0f, sum = 0.0f;
  const int draws = 4000;
  for (int i = 0; i < draws; ++i) {
    param.Reroll(frame);
    const float v = param.Value(store.get());
    ASSERT_GE(v, 0.75f);
    ASSERT_LT(v, 1.25f);
    low = std::min(low, v);
    high = std::max(high, v);
    sum += v;
  }
  // Of 4000 uniform draws over a width of 0.5, about 80 fall within 0.01 of each end. The mean
  // strays by roughly 0.0023 (0.144 / sqrt(4000)), well inside the 0.02 allowed.
  EXPECT_LT(low, 0.76f);
  EXPECT_GT(high, 1.24f);
  EXPECT_NEAR(sum / draws, 1.0f, 0.02f);
  // Without a frame value a draw still lands in the range.
  MotionGraphDecisionFrame bare;
  param.Reroll(bare);
  // A random parameter keeps its drawn value itself, so it can be read without a store.
  EXPECT_GE(param.Value(nullptr), 0.75f);
  EXPECT_LT(param.Value(nullptr), 1.25f);
}

TEST_F(ActivityParamTest, StreamNamesTakeThePriorityInPlaceOfTheMark) {
  struct Case {
    const char* name;
    int priority;
    const char* expected;
  };
  // Both marks in one name are replaced. Null and empty names give empty text, and a mark without
  // its closing # is plain text, so the -1 does not appear.
  const Case cases[] = {
      {"Blocking_#PRIORITY#", 3, "Blocking_3"},
      {"FootContact", 3, "FootContact"},
      {"#PRIORITY#_to_#PRIORITY#", 12, "12_to_12"},
      {"", 1, ""},
      {nullptr, 1, ""},
      {"#PRIORITY", -1, "#PRIORITY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(std::string(DataStreamName(c.name, c.priority).Text()), c.expected);
  }
}

}  // namespace
