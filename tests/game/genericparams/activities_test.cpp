// The generic parameter activities: the parameter operators, the object
// activities, and consequences with their offers, target descriptions and
// sequences.
#include <gtest/gtest.h>

#include <cmath>

#include "genericparams_fixture.h"

namespace genericparams_test {
namespace {

// The ground for the activity tests: a holder object with a parameter table, an owner that ties
// activities to that object and to the test data, and a list of the activities made. Tests start
// an activity, run frames and read the result from the table.
class ActivityWorld : public GenericParamsWorld {
 protected:
  void SetUp() override {
    GenericParamsWorld::SetUp();
    holder_ = Spawn("Holder", {{"GenericParamsComponent", {0, 0, 0, 0}}});
    owner_.SetObject(GameObject::FromHandle(holder_));
    // Activities read their step lists only within this span, so it has to be set before one is
    // made.
    owner_.span = Data();
    table_ = holder_.GetInterface<GenericParamTable>();
    // A fatal failure in SetUp keeps the test body from running, so the tests can use table_
    // without a check.
    ASSERT_NE(table_, nullptr);
  }
  void TearDown() override {
    // The activities go first, while the world and the holder they work on still exist.
    for (Activity* a : made_) a->Destroy();
    made_.clear();
    GenericParamsWorld::TearDown();
  }
  template <class T>
  T* Own(T* activity) {
    // A null result is not kept, so TearDown needs no check, and the caller still gets the null to
    // report.
    if (activity != nullptr) made_.push_back(activity);
    return activity;
  }
  float Value(const char* name) {
    // Keeps hold of the value while its payload is read. A missing parameter, or one that is not a
    // float, gives NAN, which equals nothing and so fails the comparisons in these tests.
    ParamValueRef value = table_->Get(name);
    const float* payload = PayloadOf<ParamFloat>(value.Get());
    return payload != nullptr ? *payload : NAN;
  }

  GameObjectHandle holder_;
  ObjectOwner owner_;
  GenericParamTable* table_ = nullptr;
  std::vector<Activity*> made_;
};

TEST_F(ActivityWorld, LerpTimeReachesAndHoldsTheEndValue) {
  auto* lerp = Own(Make<GenericParamSetLerpTime>("GenericParamSetLerpTime",
                                                 {Text("Glow"), 0, Float(0.0f), Float(1.0f), Float(1.0f)}, &owner_));
  ASSERT_NE(lerp, nullptr);
  lerp->StartAll();
  EXPECT_EQ(Value("Glow"), 0.0f) << "made with the start value";
  Frame(0.25f);
  EXPECT_FLOAT_EQ(Value("Glow"), 0.25f);
  Frame(1.0f);
  EXPECT_EQ(Value("Glow"), 1.0f) << "beyond the duration the end value holds";
  lerp->StopAll();
  Frame(1.0f);
  // 0.25 + 1.0 = 1.25: the time runs on past the duration of 1 without being cut to it, but the
  // last frame came after StopAll and is not added.
  EXPECT_EQ(lerp->Elapsed(), 1.25f) << "left the update list";
}

TEST_F(ActivityWorld, LerpTimeWithoutDurationGivesTheEndValueAtOnce) {
  // Neither value can be divided by sensibly, so both must lead straight to the end value, even in
  // a frame of zero length.
  for (float duration : {0.0f, -1.0f}) {
    SCOPED_TRACE(duration);
    // Without this the second round could pass on the 5 left by the first.
    table_->Remove("Fade");
    auto* lerp = Own(Make<GenericParamSetLerpTime>(
        "GenericParamSetLerpTime", {Text("Fade"), 0, Float(2.0f), Float(5.0f), Float(duration)}, &owner_));
    lerp->StartAll();
    Frame(0.0f);
    EXPECT_EQ(Value("Fade"), 5.0f);
    lerp->StopAll();
  }
}

TEST_F(ActivityWorld, ThresholdEasesBetweenItsValues) {
  *table_->GetOrInsertFloat("In") = 1.0f;
  // The threshold is 0.5, with 10 above it, 2 below it and a swing time of 1 second. The state
  // runs from -1 to 1, so half a second moves it by 1: from 0 to 1 gives 10, back to 0 gives the
  // middle (10 + 2) / 2 = 6, and on to -1 gives 2.
  auto* smooth = Own(Make<GenericParamOperatorThreshold>(
      "GenericParamOperatorThreshold",
      {Text("In"), 0, Text("Out"), 0, Float(0.5f), Float(10.0f), Float(2.0f), Float(1.0f)}, &owner_));
  smooth->StartAll();
  Frame(0.5f);  // state 0 -> 1: halfway through a one-second swing from -1
  EXPECT_NEAR(Value("Out"), 10.0f, 1e-5f);
  *table_->GetOrInsertFloat("In") = 0.0f;
  Frame(0.5f);
  EXPECT_NEAR(Value("Out"), 6.0f, 1e-5f) << "state 0: the middle";
  Frame(0.5f);
  EXPECT_NEAR(Value("Out"), 2.0f, 1e-5f);
  smooth->StopAll();
  // "In" is still 0 here, which lies above the threshold of -1, so the upper value 3 is due after
  // a single short frame.
  auto* sharp = Own(Make<GenericParamOperatorThreshold>(
      "GenericParamOperatorThreshold",
      {Text("In"), 0, Text("Sharp"), 0, Float(-1.0f), Float(3.0f), Float(-3.0f), Float(0.0f)}, &owner_));
  sharp->StartAll();
  Frame(0.001f);
  EXPECT_NEAR(Value("Sharp"), 3.0f, 1e-6f) << "transition time 0 jumps";
  sharp->StopAll();
}

TEST_F(ActivityWorld, PowerOperatorAndAncestorTables) {
  const GameObjectHandle child = Spawn("Child", {}, holder_);
  ObjectOwner childOwner(GameObject::FromHandle(child));
  childOwner.span = Data();
  *table_->GetOrInsertFloat("Base") = 3.0f;
  // The 1 after each name sends the lookup to an ancestor's table. The result 3^3 = 27 is read
  // from the holder, since the child has no table.
  auto* power = Own(Make<GenericParamOperatorPower>("GenericParamOperatorPower",
                                                    {Text("Base"), 1, Text("Cubed"), 1, Float(3.0f)}, &childOwner));
  power->StartAll();
  Frame(0.1f);
  EXPECT_FLOAT_EQ(Value("Cubed"), 27.0f) << "both in the nearest ancestor's table";
  power->StopAll();
  // Compares addresses, so it proves that the same stored value is bound and not a copy of equal
  // size.
  EXPECT_EQ(BindFloatParameter(*power, "Base", false, 0.0f), table_->GetOrInsertFloat("Base"))
      << "the child has no table of its own: its chain answers the holder's";
}

TEST_F(ActivityWorld, ReferencesKillTheObjectWhenTheLastStops) {
  const GameObjectHandle target = Spawn("Target", {{"KillWhenUnreferencedComponent", {}}});
  *table_->GetOrInsertHandle("Victim") = target;
  auto* first =
      Own(Make<ReferenceKillObjectWhenUnreferenced>("ReferenceKillObjectWhenUnreferenced", {Text("Victim")}, &owner_));
  auto* second =
      Own(Make<ReferenceKillObjectWhenUnreferenced>("ReferenceKillObjectWhenUnreferenced", {Text("Victim")}, &owner_));
  first->StartAll();
  second->StartAll();
  first->StopAll();
  // The condition is never true, so the wait runs to its limit and gives a kill that came too
  // early time to show.
  PassUntil([] { return false; }, 3);
  EXPECT_TRUE(target.IsLive()) << "one holder is left";
  second->StopAll();
  PassUntil([&] { return !target.IsLive(); }, 40);
  EXPECT_FALSE(target.IsLive());
}

class ConsequenceWorld : public ActivityWorld {
 protected:
  // Writes the activity's data words in their fixed order. A missing group or condition becomes
  // the word 0, which differs from an empty text; the target cases try both as conditions.
  Consequence* MakeConsequence(int32_t kind, float weight, const char* condition, const char* group = nullptr,
                               uint32_t steps = 0, uint32_t stepCount = 0, uint32_t singleRunner = 0) {
    return Own(Make<Consequence>("Consequence",
                                 {static_cast<uint32_t>(kind), Float(weight), group != nullptr ? Text(group) : 0u,
                                  steps, stepCount, 0, singleRunner, condition != nullptr ? Text(condition) : 0u},
                                 &owner_));
  }
  // Offers the event to one consequence alone and answers whether it went
  // into the table.
  bool Offered(Consequence* consequence, const ConsequenceEvent& event) {
    // A new table for each call, so an earlier offer cannot be taken for this one. The consequence
    // is asked directly and need not be started.
    WeightedEventTable table;
    consequence->OfferFor(event, table);
    return !table.IsEmpty();
  }
  ConsequenceEvent Target(uint32_t kind, const GameObjectHandle& object) {
    ConsequenceEvent event;
    event.kind = kind;
    event.object = object;
    return event;
  }
};

TEST_F(ConsequenceWorld, FlaggedEventsAndWeights) {
  struct Case {
    const char* condition;
    float weight;
    uint8_t flag;
    bool offered;
  };
  // An event with the flag set is refused under the condition "other" but accepted with no
  // condition or with "NOT TRANSITION". With the flag clear, "other" is accepted. The last two
  // rows have weights of 0 and -1 and are refused. These events name no object, which kind 2
  // allows.
  const Case cases[] = {{nullptr, 1.0f, 1, true}, {"NOT TRANSITION", 1.0f, 1, true},  {"other", 1.0f, 1, false},
                        {"other", 1.0f, 0, true}, {"not transition", 0.0f, 0, false}, {nullptr, -1.0f, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition != nullptr ? c.condition : "(none)");
    Consequence* consequence = MakeConsequence(2, c.weight, c.condition);
    ConsequenceEvent event;
    event.kind = 2;
    event.flag = c.flag;
    EXPECT_EQ(Offered(consequence, event), c.offered);
  }
}

TEST_F(ConsequenceWorld, TargetDescriptions) {
  const GameObjectHandle wing = Spawn("Wing", {});
  // Hoopoe and wreck are siblings under the wing and share a faction, so the "last" conditions
  // must look at both. They differ in the second flag, and the cases below show the wreck left out
  // of the count.
  const GameObjectHandle hoopoe =
      Spawn("Hoopoe", {{"FakeShip", Bytes(Ship(true, false, "Cargo Hoopoe", 4, "Vazodo"))}}, wing);
  const GameObjectHandle wreck = Spawn("Wreck", {{"FakeShip", Bytes(Ship(true, true, "Fighter", 4, "Vazodo"))}}, wing);
  const GameObjectHandle loner = Spawn("Loner", {{"FakeShip", Bytes(Ship(true, true, "Scout"))}});
  const GameObjectHandle empty = Spawn("Empty", {});
  *table_->GetOrInsertHandle("Key") = hoopoe;
  *table_->GetOrInsertHandle("Gone") = GameObjectHandle();
  *table_->GetOrInsertHandle("Other") = wreck;
  struct Case {
    const char* condition;
    const GameObjectHandle* object;
    bool accepted;
  };
  // For "count dead of", the handle in Gone is empty and counts, and Key names the event's own
  // object, which counts too: that makes 2, so =2 passes and 3 cannot be reached. A missing number
  // refuses. The words "ship type" must be in lower case, but the type after them matches in
  // either case. A faction without ships accepts "last in faction". Unknown conditions refuse the
  // event.
  const Case cases[] = {
      {nullptr, &hoopoe, true},
      {"", &hoopoe, true},
      {"ship type cargo hoopoe", &hoopoe, true},
      {"Ship type cargo hoopoe", &hoopoe, false},
      {"ship type Fighter", &hoopoe, false},
      {"key ship Key", &hoopoe, true},
      {"key ship Key", &wreck, false},
      {"key ship Missing", &hoopoe, false},
      {"last npc", &hoopoe, false},  // counts itself
      {"LAST NPC", &wreck, false},   // its sibling still counts
      {"last npc", &loner, true},    // out of the count itself, no siblings
      {"last npc", &empty, false},   // no ship control
      {"last in faction Vazodo", &wreck, false},
      {"last in faction Rivirerovi", &wreck, true},
      {"count dead of =2 Gone Key", &hoopoe, true},
      {"count dead of 3 Gone Key", &hoopoe, false},
      {"count dead of 1 \"Other\"", &wreck, true},
      {"count dead of", &hoopoe, false},
      {"self", &holder_, true},
      {"this", &hoopoe, false},
      {"anything else", &hoopoe, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition != nullptr ? c.condition : "(none)");
    Consequence* consequence = MakeConsequence(3, 1.0f, c.condition);
    EXPECT_EQ(Offered(consequence, Target(3, *c.object)), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(consequence->LastMatched(), *c.object);
    }
  }
  Consequence* none = MakeConsequence(4, 1.0f, nullptr);
  EXPECT_FALSE(Offered(none, Target(4, GameObjectHandle()))) << "a handle without an object";
}

TEST_F(ConsequenceWorld, QuotedNamesMayHoldBlanks) {
  *table_->GetOrInsertHandle("dead pilot\tone") = GameObjectHandle();
  // Without the quotes the name would break at its blank and no longer name the one parameter set
  // above, whose empty handle gives the count of 1.
  Consequence* consequence = MakeConsequence(5, 1.0f, "count dead of =1 \"dead pilot\tone\"");
  const GameObjectHandle someone = Spawn("Someone", {});
  EXPECT_TRUE(Offered(consequence, Target(5, someone)));
}

TEST_F(ConsequenceWorld, DispatchFiresOneOfAGroupAndSequencesRunToTheEnd) {
  uint32_t words = 0;
  const uint32_t* step =
      Block("GenericParamSetLerpTime", {Text("Heat"), 0, Float(0.0f), Float(1.0f), Float(0.1f)}, &words);
  const uint32_t steps = Steps({{step, words}});
  // Both share the group "pick", so one event may fire only one of them. Their weights 1 and 3 add
  // up to the 4 that the draw function is given.
  Consequence* a = MakeConsequence(7, 1.0f, nullptr, "pick", steps, 1);
  Consequence* b = MakeConsequence(7, 3.0f, nullptr, "pick", steps, 1);
  Consequence* outside = MakeConsequence(14, 1.0f, nullptr);
  a->StartAll();
  b->StartAll();
  outside->StartAll();
  EXPECT_EQ(ConsequenceEventLists::ListenerCount(7), 2u);
  EXPECT_EQ(ConsequenceEventLists::ListenerCount(14), 0u) << "kind 14 lies outside 0..13";
  ConsequenceEvent event;
  event.kind = 7;
  // A draw of 2.5 in [0, 4): past a's weight 1, within b's.
  ConsequenceEventLists::Dispatch(event, [](float sum) {
    EXPECT_EQ(sum, 4.0f);
    return 2.5f;
  });
  EXPECT_EQ(a->RunningCount() + a->PendingCount(), 0u);
  EXPECT_EQ(b->RunningCount(), 1u);
  EXPECT_EQ(b->GetFloat(), 0.0f) << "the lerp step does not block";
  // The limit of ten frames covers 0.5 seconds, well past the step's 0.1, so a sequence that never
  // ends fails the next check instead of hanging the test.
  for (int i = 0; i < 10 && (b->RunningCount() + b->FinishingCount()) != 0; ++i) Frame(0.05f);
  EXPECT_EQ(b->RunningCount() + b->FinishingCount(), 0u);
  EXPECT_EQ(b->GetInt(), 1) << "one completed sequence";
  ReadinessReporter reporter;
  EXPECT_TRUE(b->IsReadyToDestroy(reporter));
  a->StopAll();
  b->StopAll();
  EXPECT_EQ(ConsequenceEventLists::ListenerCount(7), 0u);
}

// A step list and its blocks are read only inside the activity's data: a
// list elsewhere in the arena gives no steps, a block elsewhere an unknown
// step.
TEST_F(ConsequenceWorld, StepsOutsideTheDataAreNotRead) {
  uint32_t words = 0;
  const uint32_t* step =
      Block("GenericParamSetLerpTime", {Text("Heat"), 0, Float(0.0f), Float(1.0f), Float(0.1f)}, &words);
  ResourceArena* arena = ResourceArena::Get();
  auto* strayBlock = static_cast<uint32_t*>(arena->Allocate(words * 4, 4));
  // The copy has the same words as the good step, so only its place can make the result differ.
  std::memcpy(strayBlock, step, words * 4);
  auto* strayList = static_cast<ActivityEntry*>(arena->Allocate(sizeof(ActivityEntry), 4));
  // The stray list points at the good block inside the data, which leaves the place of the list as
  // the only thing wrong.
  strayList->block = Ptr32<uint32_t>::FromOffset(arena->OffsetOf(step));
  strayList->wordCount = words;
  // A list that is not wholly inside the data gives no steps at all; it is not cut down to the
  // part that fits. A stray block still counts as a step, but one without a factory.
  const struct {
    const char* name;
    uint32_t list, count;
    uint32_t steps;
    bool known;
  } cases[] = {
      {"in the data", Steps({{step, words}}), 1, 1, true},
      {"a list elsewhere", arena->OffsetOf(strayList), 1, 0, false},
      {"a block elsewhere", Steps({{strayBlock, words}}), 1, 1, false},
      {"a list running past the data's end", Steps({{step, words}}), 1u << 20, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Consequence* consequence = MakeConsequence(3, 1.0f, nullptr, nullptr, c.list, c.count);
    ASSERT_NE(consequence, nullptr);
    std::vector<ActivityDescription> storage;
    const SequenceSteps steps = ReadSequenceSteps(*consequence, 3, storage);
    EXPECT_EQ(steps.count, c.steps);
    // With no steps there is no first entry to look at.
    if (steps.count != 0) {
      EXPECT_EQ(steps.steps[0].factory != nullptr, c.known);
    }
  }
  // These two blocks were taken straight from the arena and are not in made_, so TearDown would
  // not give them back.
  arena->Free(strayList);
  arena->Free(strayBlock);
}

TEST_F(ConsequenceWorld, StoppingWhileSequencesRunWaitsForThem) {
  uint32_t words = 0;
  const uint32_t* wait = Block("Consequence", {1, Float(1.0f), 0, 0, 0, 0, 0, 0}, &words);  // blocks forever
  const uint32_t steps = Steps({{wait, words}});
  // The last argument allows one sequence at a time, so the second of the two dispatches below
  // must start nothing.
  Consequence* runner = MakeConsequence(6, 1.0f, nullptr, nullptr, steps, 1, 1);
  runner->StartAll();
  ConsequenceEvent event;
  event.kind = 6;
  ConsequenceEventLists::Dispatch(event);
  ConsequenceEventLists::Dispatch(event);
  EXPECT_EQ(runner->RunningCount(), 1u) << "single runner: no second sequence";
  Frame(0.1f);
  EXPECT_EQ(runner->RunningCount(), 1u);
  runner->StopAll();
  EXPECT_EQ(runner->RunningCount(), 0u);
  // StopAll takes the sequence off the running count at once. This frame lets it finish winding up
  // before the activity is asked whether it may be destroyed.
  Frame(0.1f);
  ReadinessReporter reporter;
  EXPECT_TRUE(runner->IsReadyToDestroy(reporter));
}

}  // namespace
}  // namespace genericparams_test
