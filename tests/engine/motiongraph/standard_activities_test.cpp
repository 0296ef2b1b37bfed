/*
 * Drives the synchronised, variable-blended, data-stream, select and random activities through
 * their start, advance and stop calls and checks weights, times, states and description texts. The
 * fixture lays definition records out by hand in a block of memory, starts an activity from them
 * and steps it with a shared decision frame, which supplies the variables and the random state.
 * Graph changes are bracketed by BeginChanges and PruneFinishedSources on the animation instance.
 * A clip moves just when the instance is advanced as well, so tests that depend on clip time step
 * both.
 */
#include "engine/motiongraph/random_select_activities.h"
#include "engine/motiongraph/sync_blend_activities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/anim_blend_node.h"
#include "engine/motiongraph/animation_activity.h"
#include "engine/motiongraph/data_stream_hub.h"
#include "engine/motiongraph/motion_graph_variable_set.h"
#include "engine/motiongraph/motion_graph_variable_store.h"
#include "engine/motiongraph/std_hierarchy.h"
#include "tests/engine/motiongraph/motion_graph_anim_fixture.h"
#include "tests/engine/motiongraph/motion_graph_fixture.h"

namespace {

class SyncBlendResources : public MotionGraphResourceFinder {
 public:
  const omAnimation* FindAnimation(const char* name) override {
    return std::string(name) == "missing" ? nullptr : animation;
  }
  const DataStreamDefList* FindDataStreams(const char* /*name*/) override { return nullptr; }
  // Borrowed from the base fixture; SetUp fills it in before the host is given this finder.
  const omAnimation* animation = nullptr;
};

// A StdHierarchy over the fixture's instance (every animation but "missing"
// is the fixture's two-second clip) and a store with the floats "Blend" and
// "Trigger" and the integer "Pick".
class SyncBlendActivityTest : public AnimInstanceTest {
 protected:
  void SetUp() override {
    // The base fixture has to run first, because the lines below use its clip and its instance.
    AnimInstanceTest::SetUp();
    // Two seconds makes the phases easy to follow: 0.5 s is phase 0.25. A test that needs another
    // length sets it before starting its activity.
    anim->duration = 2.0f;
    resources.animation = anim;
    block = std::make_unique<GraphBlock>(8192);
    set.AddStandardVariables();
    set.AddVariable(oStringA("Blend"), kMotionGraphFloat, MotionGraphFloatWord(-10), MotionGraphFloatWord(10),
                    MotionGraphFloatWord(0));
    set.AddVariable(oStringA("Trigger"), kMotionGraphFloat, MotionGraphFloatWord(-10), MotionGraphFloatWord(10),
                    MotionGraphFloatWord(0));
    // The range is wider than the slots of the select tests, so that picks such as 5 and -2 can be
    // stored and tried as selections outside them.
    set.AddVariable(oStringA("Pick"), kMotionGraphInteger, MotionGraphIntWord(-5), MotionGraphIntWord(9),
                    MotionGraphIntWord(0));
    store = std::make_unique<MotionGraphVariableStore>(&set);
    frame.store = store.get();
    // The frame keeps a pointer to the fixture's own random state, so successive draws in one test
    // continue a single sequence.
    frame.random = &random;
    host = std::make_unique<StdHierarchy>(instance.get(), nullptr);
    host->SetResourceFinder(&resources);
    hub = std::make_unique<DataStreamHub>(nullptr);
    context.host = host.get();
    context.hub = hub.get();
  }
  void TearDown() override {
    // Activities stop while the instance and the host still exist. Those a test has stopped
    // already are stopped a second time here, so Stop has to tolerate a repeated call.
    instance->BeginChanges();
    for (auto& activity : activities) activity->Stop(host.get());
    instance->PruneFinishedSources(true);
    // Users go before what they use: the activities first, then the hub and the host, then the
    // store, and last the block that holds the definitions the activities were built from.
    activities.clear();
    hub.reset();
    host.reset();
    store.reset();
    block.reset();
    AnimInstanceTest::TearDown();
  }
  // Wraps a type record in the definition an activity is constructed from. Records are handled as
  // block offsets, which Slot stores in the record and At turns into addresses.
  const ActivityDefinition* Wrap(uint32_t record) {
    const uint32_t definition = block->New<ActivityDefinition>();
    block->At<ActivityDefinition>(definition)->typeRecord = Slot<const uint8_t>(record);
    return block->At<const ActivityDefinition>(definition);
  }
  // Constructs an activity, hands its ownership to the fixture and starts it inside a change
  // bracket. The returned reference stays valid when later activities are added, because a growing
  // vector moves the unique_ptrs and not the objects they point to. It ends when the activities
  // are cleared.
  template <class T>
  T& Started(const ActivityDefinition* definition, const MotionGraphStartContext& with) {
    auto* activity = new T(definition);
    activities.emplace_back(activity);
    instance->BeginChanges();
    activity->Start(with, frame);
    instance->PruneFinishedSources(true);
    return *activity;
  }
  // Stops an activity inside the same bracket as Started uses, but leaves the object alive, so a
  // test can still inspect it afterwards.
  void Stop(MotionGraphActivity& activity) {
    instance->BeginChanges();
    activity.Stop(host.get());
    instance->PruneFinishedSources(true);
  }
  void SetBlend(float value) { store->SetFloat(store->Find("Blend"), value); }
  void SetTrigger(float value) { store->SetFloat(store->Find("Trigger"), value); }
  void SetPick(int32_t value) { store->SetInt(store->Find("Pick"), value); }

  SyncBlendResources resources;
  std::unique_ptr<GraphBlock> block;
  MotionGraphVariableSet set;
  std::unique_ptr<MotionGraphVariableStore> store;
  MotionGraphDecisionFrame frame;
  // A fixed starting value repeats the same draws on each run, so a failure in the random tests
  // can be reproduced.
  uint32_t random = 0x9e3779b9u;
  std::unique_ptr<StdHierarchy> host;
  std::unique_ptr<DataStreamHub> hub;
  MotionGraphStartContext context;
  std::vector<std::unique_ptr<MotionGraphActivity>> activities;
};

// ---------------------------------------------------------------------------

class SynchronisedActivityTest : public SyncBlendActivityTest {
 protected:
  // Builds a definition with a waiting and a synchronised animation. A null group leaves offset 0
  // in the slot, which stands for no name. All strings are placed in the block before the record's
  // address is taken.
  const ActivityDefinition* Synchronised(const char* group, float blend, bool loops) {
    const uint32_t record = block->New<SynchronisedAnimationActivityData>();
    const uint32_t groupName = group != nullptr ? block->Text(group) : 0;
    const uint32_t waiting = block->Text("wait");
    const uint32_t synced = block->Text("dance");
    auto* r = block->At<SynchronisedAnimationActivityData>(record);
    r->group = Slot<const char>(groupName);
    r->waitingName = Slot<const char>(waiting);
    r->syncedName = Slot<const char>(synced);
    r->priority = 1;
    r->syncedLoops = loops ? 1 : 0;
    r->blendTime = blend;
    return Wrap(record);
  }
  // Child 0 is the waiting animation and child 1 the synchronised one; both helpers rely on that
  // order.
  static float WaitingWeight(const SynchronisedAnimationActivity& a) { return a.Children()[0].weight; }
  // The cast is unchecked, so it holds just as long as child 1 is an AnimationActivity.
  static AnimationActivity& SyncedChild(const SynchronisedAnimationActivity& a) {
    return *static_cast<AnimationActivity*>(a.Children()[1].activity);
  }
};

TEST_F(SynchronisedActivityTest, TwoMembersWaitUntilBothJoinThenFadeInAndTheFollowerTakesTheLeadersTime) {
  // The group needs two members before it is synchronised. The test keeps a reference of its own,
  // so the group outlives the activities and the registries and its count can be read at the end.
  SyncGroup* group = new SyncGroup(oSymbol(oStringA("Hulls")), 2);
  // Each activity starts with its own registry, but both registries hold the same group under the
  // same name, so the two meet in it.
  auto firstRegistry = std::make_unique<SyncGroupRegistry>();
  auto secondRegistry = std::make_unique<SyncGroupRegistry>();
  firstRegistry->Set(group);
  secondRegistry->Set(group);
  MotionGraphStartContext first = context;
  first.sync = firstRegistry.get();
  MotionGraphStartContext second = context;
  second.sync = secondRegistry.get();

  auto& leader = Started<SynchronisedAnimationActivity>(Synchronised("Hulls", 0.5f, true), first);
  ASSERT_EQ(leader.Children().Count(), 2u);
  // The leader is alone in the group here, so this step must move neither the fade nor the
  // synchronised animation.
  leader.Advance(0.25f, frame, 1.0f);
  EXPECT_EQ(SyncedChild(leader).GetRate(), 0.0f);  // frozen until synced
  EXPECT_EQ(std::string(leader.Describe().Text()), "SyncronisedActivity (Waiting)");
  EXPECT_FLOAT_EQ(WaitingWeight(leader), 1.0f);

  auto& follower = Started<SynchronisedAnimationActivity>(Synchronised("Hulls", 0.5f, true), second);
  // Both fade over 0.5 s in two steps of 0.25 s.
  const float expected[] = {0.5f, 0.0f, 0.0f};
  // The first step fades by 0.25 / 0.5 = 0.5, the second completes the fade, and the third shows
  // that the weights then stay put.
  for (float waiting : expected) {
    // The leader goes first in each step. The checks before the follower's own Advance prove that
    // the time came from the leader: after the first step it is 0.25 s, which is phase 0.125 of
    // the two-second clip.
    leader.Advance(0.25f, frame, 1.0f);
    // The leader's time reached the follower: its phase is time / duration.
    EXPECT_NEAR(SyncedChild(follower).GetPhase(), std::fmod(leader.SyncedTime() / 2.0f, 1.0f), 1e-5f);
    EXPECT_FLOAT_EQ(follower.SyncedTime(), leader.SyncedTime());
    follower.Advance(0.25f, frame, 1.0f);
    instance->Advance(0.25f);
    EXPECT_FLOAT_EQ(WaitingWeight(leader), waiting);
    EXPECT_FLOAT_EQ(WaitingWeight(follower), waiting);
    EXPECT_FLOAT_EQ(leader.Children()[1].weight, 1.0f - waiting);
  }
  EXPECT_EQ(std::string(leader.Describe().Text()), "SyncronisedActivity (Synced)");
  EXPECT_EQ(std::string(follower.Describe().Text()), "SyncronisedActivity (Synced)");
  // Three steps of 0.25 s. The time spent waiting alone before the follower joined is not counted.
  EXPECT_FLOAT_EQ(leader.SyncedTime(), 0.75f);
  EXPECT_EQ(SyncedChild(leader).GetRate(), 1.0f);
  // A looping synchronised animation is not mortal.
  EXPECT_FALSE(leader.IsMortal());

  // The follower leaves: the looping leader waits again.
  Stop(follower);
  // The fade back uses the same blend time, so one step of 0.25 s restores half the waiting
  // weight, while the synchronised time drops to zero at once.
  leader.Advance(0.25f, frame, 1.0f);
  EXPECT_EQ(std::string(leader.Describe().Text()), "SyncronisedActivity (Waiting)");
  EXPECT_FLOAT_EQ(WaitingWeight(leader), 0.5f);
  EXPECT_FLOAT_EQ(leader.SyncedTime(), 0.0f);

  Stop(leader);
  // Destroys both activities, so leader and follower must not be used below, and TearDown finds
  // nothing left to stop. The count can fall to the test's own reference only after the activities
  // and both registries are gone.
  activities.clear();
  firstRegistry.reset();
  secondRegistry.reset();
  EXPECT_EQ(group->References(), 1u);  // every membership gave its reference back
  group->Release();
}

// With nobody to wait for, the activity counts as synchronised from its first step. It still fades
// over the blend time, and with a blend time of zero it switches in that step.
TEST_F(SynchronisedActivityTest, WithoutAGroupOrWithoutBlendTimeTheSynchronisedAnimationPlays) {
  struct Case {
    const char* what;
    const char* group;
    float blend;
    bool loops;
    float waitingAfterStep;
    bool mortal;
  };
  // With a blend of 0.5 s, one step of 0.25 s leaves the waiting weight at 1 - 0.25 / 0.5 = 0.5.
  // Whether the activity is mortal follows from the looping flag alone: the one-shot in the last
  // row is.
  const Case cases[] = {
      {"no group named", nullptr, 0.5f, true, 0.5f, false},
      {"no group registered under the name", "Nobody", 0.5f, true, 0.5f, false},
      {"no blend time", nullptr, 0.0f, false, 0.0f, true},
  };
  SyncGroupRegistry registry;
  MotionGraphStartContext with = context;
  with.sync = &registry;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& activity = Started<SynchronisedAnimationActivity>(Synchronised(c.group, c.blend, c.loops), with);
    activity.Advance(0.25f, frame, 1.0f);
    EXPECT_TRUE(activity.IsSynced());
    EXPECT_FLOAT_EQ(WaitingWeight(activity), c.waitingAfterStep);
    EXPECT_EQ(activity.IsMortal(), c.mortal);
    // The synchronised child's node weight arrives times the factor.
    activity.Advance(0.0f, frame, 0.5f);
    // The preceding zero-length step leaves the fade where it was and changes just the factor,
    // which gives 0.5 * 0.5 = 0.25 for the first two cases and 1 * 0.5 = 0.5 for the last.
    EXPECT_FLOAT_EQ(SyncedChild(activity).InputLink().Input()->w0, (1.0f - c.waitingAfterStep) * 0.5f);
    Stop(activity);
  }
}

// Calls SyncTo directly, without a group. A time of 3 s is past the end of the two-second clip, so
// the phase stops at 1 instead of wrapping as it does for a looping animation, while SyncedTime
// still reports the full 3 s.
TEST_F(SynchronisedActivityTest, AOneShotFollowerIsClampedToItsEndAndAlwaysMovedOnItsMember) {
  auto& activity = Started<SynchronisedAnimationActivity>(Synchronised(nullptr, 0.5f, false), context);
  const float times[] = {0.5f, 3.0f};
  const float phases[] = {0.25f, 1.0f};
  for (int i = 0; i < 2; ++i) {
    activity.SyncTo(times[i]);
    EXPECT_FLOAT_EQ(SyncedChild(activity).GetPhase(), phases[i]);
    EXPECT_FLOAT_EQ(activity.SyncedTime(), times[i]);
  }
  EXPECT_TRUE(activity.IsComplete());
}

// ---------------------------------------------------------------------------

class VariableBlendedActivityTest : public SyncBlendActivityTest {
 protected:
  // Builds a blend with one entry per position, given in rising order by the tests. An empty list
  // gives a count of zero, and a null variable leaves offset 0 in its slot. The weight is a
  // constant that the activity later multiplies by the factor passed to Advance.
  const ActivityDefinition* Blended(std::initializer_list<float> positions, const char* variable, uint32_t flags,
                                    float weight) {
    const uint32_t record = block->New<VariableBlendedAnimationActivityData>();
    const uint32_t entries = block->Alloc(static_cast<uint32_t>(positions.size() * sizeof(VariableBlendedEntryData)));
    uint32_t i = 0;
    for (float position : positions) {
      const uint32_t name = block->Text(i == 1 ? "missing" : "walk");  // one animation not loaded
      // The entry's address is looked up after its name was placed in the block. The increment
      // comes last, because the choice of name above still needs the current index.
      auto* entry = &block->At<VariableBlendedEntryData>(entries)[i++];
      entry->animation = Slot<const char>(name);
      entry->position = position;
    }
    const uint32_t name = variable != nullptr ? block->Text(variable) : 0;
    auto* r = block->At<VariableBlendedAnimationActivityData>(record);
    r->priority = 0;
    r->weight.constant = weight;
    r->entries = Slot<const VariableBlendedEntryData>(entries);
    r->count = static_cast<uint32_t>(positions.size());
    r->variable = Slot<const char>(name);
    r->flags = flags;
    return Wrap(record);
  }
};

// Entry 1 has no animation, yet it gets its share like the others: the weights follow from the
// positions alone.
TEST_F(VariableBlendedActivityTest, TheVariableSplitsTheWeightBetweenTheNeighbouringPositions) {
  struct Case {
    float f;
    float weights[3];
    int32_t lower;
    int32_t upper;
  };
  // At 1.25 the value lies a quarter of the way from position 1 to 2, so entry 2 gets 0.25 and
  // entry 1 the remaining 0.75. Below the first or above the last position the end entry takes
  // everything. On a position exactly, as with 1.0, lower and upper are the same entry and nothing
  // is split.
  const Case cases[] = {
      {1.25f, {0.0f, 0.75f, 0.25f}, 1, 2}, {-1.0f, {1.0f, 0.0f, 0.0f}, 0, 0}, {5.0f, {0.0f, 0.0f, 1.0f}, 2, 2},
      {1.0f, {0.0f, 1.0f, 0.0f}, 1, 1},    {0.5f, {0.5f, 0.5f, 0.0f}, 0, 1},
  };
  auto& activity = Started<VariableBlendedAnimationActivity>(
      Blended({0.0f, 1.0f, 2.0f}, "Blend", VariableBlendedAnimationActivityData::kLooping, 1.0f), context);
  ASSERT_NE(activity.BlendLink().Node(), nullptr);
  EXPECT_EQ(activity.BlendLink().Node()->Kind(), static_cast<uint32_t>(kAnimLeftoverBlendNode));
  // One activity runs through all cases, so a weight left over from the case before would show up
  // as well.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f);
    SetBlend(c.f);
    activity.Advance(0.1f, frame, 1.0f);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_NEAR(activity.EntryWeight(i), c.weights[i], 1e-6f) << i;
    EXPECT_EQ(activity.Lower(), c.lower);
    EXPECT_EQ(activity.Upper(), c.upper);
  }
  EXPECT_FALSE(activity.IsMortal());
}

TEST_F(VariableBlendedActivityTest, TheActivityWeightTakesTheFactorAndRootMotionOnlyWithItsFlag) {
  struct Case {
    uint32_t flags;
    float factor;
    float w0;
    float w1;
    const char* text;
  };
  // The constant weight 0.5 is multiplied by the factor and limited to 1: a factor of 4 gives 2,
  // which becomes 1. The description prints the weight after both steps. w1 follows w0 only when
  // the root motion flag is set and is zero otherwise.
  const Case cases[] = {
      {0, 1.0f, 0.5f, 0.0f, "VariableBlendedAnimationActivity, Priority: 0, Weight:  0.50"},
      {VariableBlendedAnimationActivityData::kRootMotion, 0.5f, 0.25f, 0.25f,
       "VariableBlendedAnimationActivity, Priority: 0, Weight:  0.25"},
      {0, 4.0f, 1.0f, 0.0f, "VariableBlendedAnimationActivity, Priority: 0, Weight:  1.00"},
      {0, 0.0f, 0.0f, 0.0f, "VariableBlendedAnimationActivity, Priority: 0, Weight:  0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto& activity = Started<VariableBlendedAnimationActivity>(Blended({0.0f, 1.0f}, "Blend", c.flags, 0.5f), context);
    activity.Advance(0.1f, frame, c.factor);
    const BlendInputLink* input = activity.InputLink().Input();
    ASSERT_NE(input, nullptr);
    EXPECT_FLOAT_EQ(input->w0, c.w0);
    EXPECT_FLOAT_EQ(input->w1, c.w1);
    EXPECT_EQ(std::string(activity.Describe().Text()), c.text);
    // A one-shot blend is mortal.
    EXPECT_TRUE(activity.IsMortal());
    Stop(activity);
    // Stopping also lets go of the blend node, even though the activity object still exists.
    EXPECT_EQ(activity.BlendLink().Node(), nullptr);
  }
}

TEST_F(VariableBlendedActivityTest, AnUndefinedVariableReadsZeroAndNoEntriesWeightNothing) {
  // "Nothing" is not in the variable set. Blend is set to 0.7 below so that reading the wrong
  // variable would show as weights of 0.3 and 0.7 instead of 1 and 0.
  auto& undefined = Started<VariableBlendedAnimationActivity>(Blended({0.0f, 1.0f}, "Nothing", 0, 1.0f), context);
  SetBlend(0.7f);
  undefined.Advance(0.1f, frame, 1.0f);
  EXPECT_FLOAT_EQ(undefined.EntryWeight(0), 1.0f);
  EXPECT_FLOAT_EQ(undefined.EntryWeight(1), 0.0f);
  // A one-shot entry at phase 0 of a two-second clip has 2 s to go.
  EXPECT_FLOAT_EQ(undefined.TimeToCompletion(), 2.0f);
  // The activity was advanced by 0.1 s, but the instance was not, so the clip has not moved and
  // the whole 2 s remain.
  EXPECT_FALSE(undefined.IsComplete());

  // With no entries there is no neighbour to find, so Lower stays at -1, and ApplyWeight has to
  // get by without an entry.
  auto& empty = Started<VariableBlendedAnimationActivity>(Blended({}, "Blend", 0, 1.0f), context);
  empty.Advance(0.1f, frame, 1.0f);
  empty.ApplyWeight(hub.get(), 1.0f, nullptr);
  EXPECT_EQ(empty.Lower(), -1);
  EXPECT_EQ(empty.TimeToCompletion(), 0.0f);
  EXPECT_TRUE(empty.IsComplete());  // no entry plays
}

// ---------------------------------------------------------------------------

class ProducerActivityTest : public SyncBlendActivityTest {
 protected:
  // A stream "Lift" of type "Float" on bone "root" whose curve rises linearly
  // from 0 at x = 0 to 4 at x = 2.
  const ActivityDefinition* Producer(const char* name) {
    const uint32_t record = block->New<DataStreamDefData>();
    const uint32_t points = block->Alloc(2 * sizeof(MotionGraphPackedPoint));
    block->At<MotionGraphPackedPoint>(points)[0] = {0.0f, PackedCode(0), 1, PackedCode(0), PackedCode(0)};
    block->At<MotionGraphPackedPoint>(points)[1] = {2.0f, PackedCode(4), 0, PackedCode(0), PackedCode(0)};
    const uint32_t n = block->Text(name);
    const uint32_t type = block->Text("Float");
    const uint32_t bone = block->Text("root");
    auto* r = block->At<DataStreamDefData>(record);
    r->name = Slot<const char>(n);
    r->type = Slot<const char>(type);
    r->boneId = Slot<const char>(bone);
    r->pointCount = 2;
    r->points = Slot<const MotionGraphPackedPoint>(points);
    return Wrap(record);
  }
  // Fetches what the activity currently contributes, through the stream key and the producer id in
  // its handle. The handle is read on each call, since adopting a definition can change the key.
  const DataStreamProducer& Contribution(const DataStreamProducerActivity& activity) const {
    const DataStream* stream = hub->Find(activity.Handle().key);
    // The fatal ASSERT form returns without a value, so it cannot be used in a function that
    // returns a reference.
    EXPECT_NE(stream, nullptr);
    return stream->producers.at(activity.Handle().producer);
  }
};

TEST_F(ProducerActivityTest, TheCurveWrapsOverTimeAndTheWrapCarriesOneCycleOfChange) {
  auto& activity = Started<DataStreamProducerActivity>(Producer("Lift"), context);
  EXPECT_EQ(hub->StreamCount(), 1u);
  EXPECT_EQ(Contribution(activity).weight, 0.0f);  // the first contribution
  struct Step {
    float time;
    float value;
    float delta;
  };
  // The value is twice the time. At exactly 2 s the curve is at its end and has not wrapped yet;
  // the next step reaches 2.5 s, which becomes 0.5 s, and reports the change of a full cycle, 4 -
  // 0 = 4. The previous value then reads 4 - 4 = 0, so the difference is 1 as in the other steps.
  const Step steps[] = {{0.5f, 1.0f, 0.0f}, {1.0f, 2.0f, 0.0f}, {1.5f, 3.0f, 0.0f},
                        {2.0f, 4.0f, 0.0f}, {0.5f, 1.0f, 4.0f}, {1.0f, 2.0f, 0.0f}};
  for (const Step& step : steps) {
    activity.Advance(0.5f, frame, 1.0f);
    // The weight reaches the hub through this call; before the first one the contribution weighs
    // zero.
    activity.ApplyWeight(hub.get(), 0.75f, nullptr);
    SCOPED_TRACE(step.time);
    EXPECT_FLOAT_EQ(activity.Time(), step.time);
    EXPECT_FLOAT_EQ(activity.CycleDelta(), step.delta);
    const DataStreamProducer& p = Contribution(activity);
    EXPECT_FLOAT_EQ(p.value, step.value);
    EXPECT_FLOAT_EQ(p.weight, 0.75f);
    // Across the wrap the previous value continues the rising line.
    EXPECT_FLOAT_EQ(p.value - p.previous, 1.0f);
  }
  EXPECT_FALSE(activity.IsMortal());
  EXPECT_FALSE(activity.IsComplete());
  EXPECT_EQ(std::string(activity.Describe().Text()),
            "DataStreamProducerActivity, Name'Lift', Type'Float', BoneID'root'");
  Stop(activity);
  // The stream had a single producer and disappears with it.
  EXPECT_EQ(hub->StreamCount(), 0u);
}

TEST_F(ProducerActivityTest, AnAdoptedDefinitionMovesTheStreamToItsNames) {
  auto& activity = Started<DataStreamProducerActivity>(Producer("Lift"), context);
  // Read before the adoption, because the handle names the new stream afterwards.
  const uint32_t oldKey = activity.Handle().key;
  const ActivityDefinition* other = Producer("Drag");
  // Takes the type record itself and not the definition around it. The running activity switches
  // without a stop and a new start, and the count of one shows that the old stream was removed and
  // not left beside the new one.
  EXPECT_TRUE(activity.AdoptDefinition(other->typeRecord.Get()));
  EXPECT_EQ(hub->StreamCount(), 1u);
  EXPECT_EQ(hub->Find(oldKey), nullptr);
  const DataStream* stream = hub->Find(activity.Handle().key);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(std::string(stream->name.Text()), "Drag");
  EXPECT_EQ(std::string(activity.Describe().Text()),
            "DataStreamProducerActivity, Name'Drag', Type'Float', BoneID'root'");
}

// ---------------------------------------------------------------------------

class SelectAnimationTest : public SyncBlendActivityTest {
 protected:
  // Builds a table of 4-byte name slots, in which a null name becomes offset 0. A null variable
  // likewise leaves the selection without a name.
  const ActivityDefinition* Select(std::initializer_list<const char*> names, const char* variable, float blend) {
    const uint32_t table = block->Alloc(static_cast<uint32_t>(names.size()) * 4);
    uint32_t i = 0;
    for (const char* name : names) {
      const uint32_t text = name != nullptr ? block->Text(name) : 0;
      block->At<Ptr32<const char>>(table)[i++] = Slot<const char>(text);
    }
    const uint32_t record = block->New<SelectAnimationActivityData>();
    const uint32_t selection = variable != nullptr ? block->Text(variable) : 0;
    auto* r = block->At<SelectAnimationActivityData>(record);
    r->count = static_cast<uint32_t>(names.size());
    r->names = Slot<const Ptr32<const char>>(table);
    r->blendTime = blend;
    r->priority = 0;
    r->selection = Slot<const char>(selection);
    return Wrap(record);
  }
  static float W(const SelectAnimationActivity& a, uint32_t slot) { return a.SlotAt(slot).weight; }
};

TEST_F(SelectAnimationTest, ASwitchRaisesTheNewSlotAndLowersTheOldOneOverTheBlendTime) {
  auto& select = Started<SelectAnimationActivity>(Select({"walk", "run"}, "Pick", 1.0f), context);
  ASSERT_EQ(select.SlotCount(), 2u);
  // Four steps of 0.25 s cover the blend time of 1 s, so the first slot has its full weight before
  // the switch is made.
  for (int i = 0; i < 4; ++i) select.Advance(0.25f, frame, 1.0f);
  EXPECT_FLOAT_EQ(W(select, 0), 1.0f);
  EXPECT_EQ(std::string(select.Describe().Text()), "Selected animations: walk@1.000000");

  SetPick(1);
  struct Step {
    float rising;
    float falling;
  };
  // Smooth keys with flat ends: half-way at half the time.
  const Step steps[] = {{0.15625f, 0.84375f}, {0.5f, 0.5f}, {0.84375f, 0.15625f}, {1.0f, 0.0f}};
  for (const Step& step : steps) {
    select.Advance(0.25f, frame, 0.5f);
    EXPECT_NEAR(W(select, 1), step.rising, 1e-5f);
    EXPECT_NEAR(W(select, 0), step.falling, 1e-5f);
    // The inputs carry the weight times the factor.
    EXPECT_NEAR(select.SlotAt(1).input.Input()->w0, step.rising * 0.5f, 1e-5f);
    EXPECT_NEAR(select.SlotAt(0).input.Input()->w2, step.falling * 0.5f, 1e-5f);
  }
  // Slots without weight are left out of the text, so "walk" is gone once its fade has ended.
  EXPECT_EQ(std::string(select.Describe().Text()), "Selected animations: run@1.000000");
}

// The first step after turning back is the telling one. A curve that restarted flat from 0.5 would
// already have brought the "run" slot below 0.5, whereas one that keeps its slope still carries it
// above.
TEST_F(SelectAnimationTest, ASwitchBackHalfWayStartsFromTheCurrentWeightAndSlope) {
  auto& select = Started<SelectAnimationActivity>(Select({"walk", "run"}, "Pick", 1.0f), context);
  for (int i = 0; i < 4; ++i) select.Advance(0.25f, frame, 1.0f);
  SetPick(1);
  select.Advance(0.25f, frame, 1.0f);
  select.Advance(0.25f, frame, 1.0f);
  EXPECT_NEAR(W(select, 1), 0.5f, 1e-5f);
  EXPECT_EQ(std::string(select.Describe().Text()), "Selected animations: walk@0.500000 run@0.500000");
  SetPick(0);
  select.Advance(0.25f, frame, 1.0f);
  // Each slot first keeps moving the way it went, then turns back.
  EXPECT_GT(W(select, 1), 0.5f);
  EXPECT_LT(W(select, 0), 0.5f);
  // The way back takes the weight times the blend time: 0.5 s.
  select.Advance(0.25f, frame, 1.0f);
  EXPECT_FLOAT_EQ(W(select, 1), 0.0f);
  EXPECT_FLOAT_EQ(W(select, 0), 1.0f);
}

TEST_F(SelectAnimationTest, EmptyNamesAreSkippedAndSelectionsOutsideTheSlotsPickTheFirst) {
  struct Case {
    const char* what;
    const char* variable;
    int32_t pick;
  };
  // The last two cases hold the value 1, which would pick the second slot if it were used. A
  // missing name and a float variable both have to fall back to the first slot instead.
  const Case cases[] = {{"past the slots", "Pick", 5},
                        {"below the slots", "Pick", -2},
                        {"no variable", nullptr, 1},
                        {"not an enumeration", "Blend", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetPick(c.pick);
    SetBlend(1.0f);
    auto& select = Started<SelectAnimationActivity>(Select({"walk", nullptr, "", "run"}, c.variable, 0.0f), context);
    // Four names give two slots, so slot numbers count the usable names and not the places in the
    // table: slot 1 is "run".
    ASSERT_EQ(select.SlotCount(), 2u);
    // The blend time is zero, so a single step settles the weights.
    select.Advance(0.1f, frame, 1.0f);
    EXPECT_FLOAT_EQ(W(select, 0), 1.0f);
    EXPECT_FLOAT_EQ(W(select, 1), 0.0f);
    Stop(select);
    EXPECT_EQ(select.SlotCount(), 0u);
  }
}

// ---------------------------------------------------------------------------

class RandomAnimationTest : public SyncBlendActivityTest {
 protected:
  // The defaults describe one looping entry without a trigger; each test changes just the values
  // it is about.
  struct RandomSetup {
    bool oneShot = false;
    uint32_t slots = 1;
    float playLength = 3.0f;
    float fade = 0.5f;
    float minWait = 2.0f;
    float maxWait = 4.0f;
    uint8_t flags = 0;
    float trigger = 0.0f;
    const char* triggerVariable = nullptr;
  };
  // Fills a table of looping names and one of one-shot entries, but links only the one that the
  // setup asks for, so the other count keeps its initial value. With zero slots both tables stay
  // empty.
  const ActivityDefinition* Random(const RandomSetup& setup) {
    const uint32_t record = block->New<RandomAnimationActivityData>();
    const uint32_t names = block->Alloc(setup.slots * 4);
    const uint32_t entries = block->Alloc(setup.slots * sizeof(RandomAnimationEntryData));
    for (uint32_t i = 0; i < setup.slots; ++i) {
      const uint32_t name = block->Text(i == 0 ? "idle" : "look");
      block->At<Ptr32<const char>>(names)[i] = Slot<const char>(name);
      block->At<RandomAnimationEntryData>(entries)[i] = {Slot<const char>(name), setup.trigger};
    }
    const uint32_t trigger = setup.triggerVariable != nullptr ? block->Text(setup.triggerVariable) : 0;
    auto* r = block->At<RandomAnimationActivityData>(record);
    if (setup.oneShot) {
      r->oneShotCount = setup.slots;
      r->oneShots = Slot<const RandomAnimationEntryData>(entries);
    } else {
      r->loopingCount = setup.slots;
      r->looping = Slot<const Ptr32<const char>>(names);
    }
    r->playLength = setup.playLength;
    r->fadeTime = setup.fade;
    // Equal bounds leave nothing to the random weight, so tests can expect exactly 0.8.
    r->minWeight = r->maxWeight = 0.8f;
    r->minWait = setup.minWait;
    r->maxWait = setup.maxWait;
    r->flags = setup.flags;
    r->trigger = Slot<const char>(trigger);
    return Wrap(record);
  }
  // Advances in steps of dt until the state changes (at most limit steps):
  // the seconds spent.
  float TimeInState(RandomAnimationActivity& activity, float dt, float limit = 20.0f) {
    const auto state = activity.GetState();
    int steps = 0;
    while (activity.GetState() == state && steps * dt < limit) {
      activity.Advance(dt, frame, 1.0f);
      // The clip has to move along with the activity, or its phase would stay behind the time the
      // activity has counted.
      instance->Advance(dt);
      ++steps;
    }
    return static_cast<float>(steps) * dt;
  }
};

TEST_F(RandomAnimationTest, ACycleWaitsFadesInPlaysForItsLengthAndFadesOut) {
  struct Case {
    const char* what;
    RandomSetup setup;
    float duration;  // the clip's
    float fade;
    float playing;
  };
  RandomSetup looping;
  RandomSetup oneShot;
  oneShot.oneShot = true;
  // Longer than the two-second clip, so a one-shot that went by the play length instead of its
  // clip would fail the expected 2 s.
  oneShot.playLength = 5.0f;
  RandomSetup overlapping = oneShot;
  overlapping.flags = RandomAnimationActivityData::kOverlappingFades;
  // Half of the two-second clip is 1 s, which caps this fade. The two fades then fill the clip and
  // no time is left for playing, so the activity goes from fading in straight to fading out.
  overlapping.fade = 2.0f;
  const Case cases[] = {
      {"a looping entry plays the play length", looping, 3.0f, 0.5f, 3.0f},
      {"a one-shot plays its clip", oneShot, 2.0f, 0.5f, 2.0f},
      {"overlapping fades are at most half the clip", overlapping, 2.0f, 1.0f, 0.0f},
  };
  const float dt = 0.0625f;  // exact in binary
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    anim->duration = c.duration;
    auto& activity = Started<RandomAnimationActivity>(Random(c.setup), context);
    ASSERT_EQ(activity.GetState(), RandomAnimationActivity::kWaiting);
    EXPECT_LT(activity.Timer(), 4.0f);  // the first wait: up to the longest
    TimeInState(activity, dt);
    // The second cycle shows that timers and weights start afresh and do not carry anything over
    // from the first.
    for (int cycle = 0; cycle < 2; ++cycle) {
      ASSERT_EQ(activity.GetState(), RandomAnimationActivity::kFadeIn);
      EXPECT_EQ(std::string(activity.Describe().Text()), "FadeIn - 0");
      EXPECT_NEAR(TimeInState(activity, dt), c.fade, dt);
      if (c.playing > 0.0f) {
        ASSERT_EQ(activity.GetState(), RandomAnimationActivity::kPlaying);
        EXPECT_FLOAT_EQ(activity.SlotAt(0).input.Input()->w0, 0.8f);
        EXPECT_NEAR(TimeInState(activity, dt), c.playing, dt);
      }
      ASSERT_EQ(activity.GetState(), RandomAnimationActivity::kFadeOut);
      EXPECT_NEAR(TimeInState(activity, dt), c.fade, dt);
      ASSERT_EQ(activity.GetState(), RandomAnimationActivity::kWaiting);
      EXPECT_EQ(std::string(activity.Describe().Text()), "Waiting - None");
      EXPECT_EQ(activity.SlotAt(0).input.Input()->w0, 0.0f);
      const float wait = TimeInState(activity, dt);
      // Later waits keep to both bounds, unlike the first one, for which only the upper bound is
      // checked. The extra dt allows for counting in whole steps.
      EXPECT_GE(wait, 2.0f);
      EXPECT_LE(wait, 4.0f + dt);
    }
    Stop(activity);
  }
}

TEST_F(RandomAnimationTest, PlayingAllFadesEverySlotTogether) {
  RandomSetup setup;
  setup.slots = 2;
  setup.flags = RandomAnimationActivityData::kPlayAll | RandomAnimationActivityData::kMirroredVariants;
  auto& activity = Started<RandomAnimationActivity>(Random(setup), context);
  ASSERT_EQ(activity.SlotCount(), 4u);  // each entry and its mirrored variant
  TimeInState(activity, 0.125f);
  // Half of the 0.5 s fade. At the moment the state changes the weights may still be zero, so the
  // comparison of the slots needs this step.
  activity.Advance(0.25f, frame, 1.0f);
  EXPECT_EQ(std::string(activity.Describe().Text()), "FadeIn - All");
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(activity.SlotAt(i).input.Input()->w0, 0.0f);
    EXPECT_FLOAT_EQ(activity.SlotAt(i).input.Input()->w0, activity.SlotAt(0).input.Input()->w0);
  }
  TimeInState(activity, 0.125f);
  EXPECT_EQ(std::string(activity.Describe().Text()), "Playing - All");
}

// With all times zero each state ends as soon as it begins. Advance must stop after one round, or
// it would never return and the test would hang instead of failing.
TEST_F(RandomAnimationTest, ZeroTimesMoveOneRoundAnAdvanceAndAnEmptyDefinitionKeepsWaiting) {
  RandomSetup zero;
  zero.playLength = zero.fade = zero.minWait = zero.maxWait = 0.0f;
  auto& activity = Started<RandomAnimationActivity>(Random(zero), context);
  for (int i = 0; i < 3; ++i) {
    activity.Advance(0.0f, frame, 1.0f);  // returns: one round of the states
    EXPECT_EQ(activity.GetState(), RandomAnimationActivity::kWaiting);
  }
  RandomSetup none;
  none.slots = 0;
  auto& empty = Started<RandomAnimationActivity>(Random(none), context);
  // Ten seconds is well past the longest wait of 4 s, so it is the lack of entries that keeps the
  // activity waiting.
  empty.Advance(10.0f, frame, 1.0f);
  EXPECT_EQ(std::string(empty.Describe().Text()), "Waiting - None");
}

TEST_F(RandomAnimationTest, AOneShotWaitsForTheTriggerToReachItsValue) {
  RandomSetup setup;
  setup.oneShot = true;
  setup.trigger = 1.0f;
  setup.triggerVariable = "Trigger";
  // With equal bounds a single step of 0.5 s is enough to end the wait.
  setup.minWait = setup.maxWait = 0.5f;
  SetTrigger(0.0f);
  auto& activity = Started<RandomAnimationActivity>(Random(setup), context);
  activity.Advance(0.5f, frame, 1.0f);
  EXPECT_EQ(activity.GetState(), RandomAnimationActivity::kAwaitingTrigger);
  // This is the text for the awaiting state. The 0 shows that the entry has been chosen before its
  // trigger is reached.
  EXPECT_EQ(std::string(activity.Describe().Text()), "***ERROR*** - 0");
  SetTrigger(0.5f);
  activity.Advance(0.5f, frame, 1.0f);
  EXPECT_EQ(activity.GetState(), RandomAnimationActivity::kAwaitingTrigger);
  // The value goes from 0.5 to 1.5 without ever being 1.0 at a step, so the comparison must accept
  // a value that was passed and not just an equal one.
  SetTrigger(1.5f);  // passed the value
  activity.Advance(0.1f, frame, 1.0f);
  EXPECT_EQ(activity.GetState(), RandomAnimationActivity::kFadeIn);

  // A trigger already at the value starts at once.
  SetTrigger(1.0f);
  auto& ready = Started<RandomAnimationActivity>(Random(setup), context);
  // Waiting ends and the fade begins within this one step, with no further Advance spent in the
  // awaiting state.
  ready.Advance(0.5f, frame, 1.0f);
  EXPECT_EQ(ready.GetState(), RandomAnimationActivity::kFadeIn);
}

}  // namespace
