/*
 * Runs animation activities, the transitions between them and the composites that hold them
 * against an animation instance, and checks phases, weights, events, data streams and ownership.
 * Specs become packed definition records in a GraphBlock; activities start from a shared context
 * that carries the host, the hub and, in the later fixtures, a factory. A step advances the
 * activity first, which sets rate and weight, and then the instance, which moves the node. The
 * fixtures build on each other: animations, then transitions with logging activities, then
 * composites, and each tears its own part down before its base.
 */
#include "engine/motiongraph/animation_activity.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/anim_blend_node.h"
#include "engine/animation/anim_node_kinds.h"
#include "engine/motiongraph/activity_transitions.h"
#include "engine/motiongraph/activity_types.h"
#include "engine/motiongraph/composite_activities.h"
#include "engine/motiongraph/data_stream_hub.h"
#include "engine/motiongraph/motion_graph_variable_set.h"
#include "engine/motiongraph/motion_graph_variable_store.h"
#include "engine/motiongraph/std_hierarchy.h"
#include "tests/engine/motiongraph/motion_graph_anim_fixture.h"
#include "tests/engine/motiongraph/motion_graph_fixture.h"

namespace {

// Looks resources up by exact name and returns null for one that was not registered. The maps do
// not own what they point to, and a name must not be null because the lookup builds a std::string
// from it.
class FakeResources : public MotionGraphResourceFinder {
 public:
  const omAnimation* FindAnimation(const char* name) override {
    auto it = animations.find(name);
    return it != animations.end() ? it->second : nullptr;
  }
  const DataStreamDefList* FindDataStreams(const char* name) override {
    auto it = streams.find(name);
    return it != streams.end() ? it->second : nullptr;
  }
  std::map<std::string, const omAnimation*> animations;
  std::map<std::string, const DataStreamDefList*> streams;
};

// The defaults describe a looping "walk" at weight 1 and speed 1 on priority 0, without phase
// variables or streams, so a test sets just the fields it is about. A null text ends up as offset
// 0 in the record.
struct ActivitySpec {
  const char* name = "walk";
  uint32_t flags = AnimationActivityData::kLooping;
  int32_t priority = 0;
  float weight = 1.0f;
  float speed = 1.0f;
  float lead = 0.0f;
  const char* phaseInput = nullptr;
  float phaseOffset = 0.0f;
  const char* phaseOutput = nullptr;
  const char* stream = nullptr;  // one stream of that name: 1 from phase 0, 0 from 0.7
};

// A StdHierarchy over the fixture's instance, its resources and a variable
// store with "Phase", "PhaseOut" and the standard variables.
class AnimationActivityTest : public AnimInstanceTest {
 protected:
  void SetUp() override {
    AnimInstanceTest::SetUp();
    // Phase arithmetic in the tests rests on this: at speed 1, 0.5 s is a phase step of 0.25.
    anim->duration = 2.0f;
    resources.animations["walk"] = anim;
    block = std::make_unique<GraphBlock>(8192);
    set.AddStandardVariables();
    set.AddVariable(oStringA("Phase"), kMotionGraphFloat, MotionGraphFloatWord(-10), MotionGraphFloatWord(10),
                    MotionGraphFloatWord(0));
    set.AddVariable(oStringA("PhaseOut"), kMotionGraphFloat, MotionGraphFloatWord(-10), MotionGraphFloatWord(10),
                    MotionGraphFloatWord(0));
    set.AddVariable(oStringA("Fire"), kMotionGraphEvent, MotionGraphIntWord(0), MotionGraphIntWord(1),
                    MotionGraphIntWord(0));
    set.AddVariable(oStringA("Pick"), kMotionGraphInteger, MotionGraphIntWord(0), MotionGraphIntWord(9),
                    MotionGraphIntWord(0));
    store = std::make_unique<MotionGraphVariableStore>(&set);
    frame.store = store.get();
    frame.random = &random;
    host = std::make_unique<StdHierarchy>(instance.get(), nullptr);
    host->SetResourceFinder(&resources);
    hub = std::make_unique<DataStreamHub>(nullptr);
    context.host = host.get();
    context.hub = hub.get();
  }
  void TearDown() override {
    // Activities are stopped while the host, the hub and the instance still exist, since Stop
    // works on all of them. The block goes last of the fixture's own objects because the
    // definitions live in it.
    for (auto& activity : activities) {
      if (activity->IsStarted()) Stop(*activity);
    }
    activities.clear();
    hub.reset();
    host.reset();
    store.reset();
    block.reset();
    AnimInstanceTest::TearDown();
  }
  uint32_t Text(const char* text) { return text != nullptr ? block->Text(text) : 0; }
  const DataStreamDefList* StreamList(const char* name) {
    const uint32_t list = block->New<DataStreamDefList>();
    const uint32_t record = block->New<DataStreamDefData>();
    const uint32_t points = block->Alloc(2 * sizeof(MotionGraphPackedPoint));
    // The third field is 0 here, so the value holds at 1 until the next point and then drops. The
    // linear curve in FadeRecord has 1 there on its first point.
    block->At<MotionGraphPackedPoint>(points)[0] = {0.0f, PackedCode(1), 0, PackedCode(0), PackedCode(0)};
    block->At<MotionGraphPackedPoint>(points)[1] = {0.7f, PackedCode(0), 0, PackedCode(0), PackedCode(0)};
    auto* r = block->At<DataStreamDefData>(record);
    r->name = Slot<const char>(Text(name));
    r->type = Slot<const char>(Text("Float"));
    r->boneId = Slot<const char>(Text(""));
    r->pointCount = 2;
    r->points = Slot<const MotionGraphPackedPoint>(points);
    block->At<DataStreamDefList>(list)->count = 1;
    block->At<DataStreamDefList>(list)->records = Slot<const DataStreamDefData>(record);
    return block->At<const DataStreamDefList>(list);
  }
  const ActivityDefinition* Definition(const ActivitySpec& spec) {
    const uint32_t record = block->New<AnimationActivityData>();
    const uint32_t name = Text(spec.name);
    const uint32_t in = Text(spec.phaseInput);
    const uint32_t out = Text(spec.phaseOutput);
    const DataStreamDefList* streams = spec.stream != nullptr ? StreamList(spec.stream) : nullptr;
    // The record pointer is taken after the texts and the stream list are in the block, so nothing
    // is allocated while it is in use.
    auto* r = block->At<AnimationActivityData>(record);
    r->animationName = Slot<const char>(name);
    r->flags = spec.flags;
    r->priority = spec.priority;
    r->weight.constant = spec.weight;
    r->speed.constant = spec.speed;
    r->completionLead = spec.lead;
    r->phaseInput = Slot<const char>(in);
    r->phaseOffset = spec.phaseOffset;
    r->phaseOutput = Slot<const char>(out);
    // The list header is copied into the record by value; the copy still refers to the same stream
    // records in the block.
    if (streams != nullptr) r->streams = *streams;
    const uint32_t definition = block->New<ActivityDefinition>();
    block->At<ActivityDefinition>(definition)->typeName = Slot<const char>(Text("AnimationActivity"));
    block->At<ActivityDefinition>(definition)->typeRecord = Slot<const uint8_t>(record);
    return block->At<const ActivityDefinition>(definition);
  }
  const AnimationActivityData* Record(const ActivitySpec& spec) {
    return reinterpret_cast<const AnimationActivityData*>(Definition(spec)->typeRecord.Get());
  }
  AnimationActivity& Started(const ActivitySpec& spec) {
    // The activity enters the vector before it starts, so tear-down stops it even when an
    // assertion ends the test early. The returned reference survives later calls, because the
    // vector moves the unique_ptrs and not the activities.
    activities.push_back(std::make_unique<AnimationActivity>(Definition(spec)));
    // Starting hangs a node into the instance's blend tree, so the change is bracketed by
    // BeginChanges and PruneFinishedSources, as in Stop below.
    instance->BeginChanges();
    activities.back()->Start(context, frame);
    instance->PruneFinishedSources(true);
    return *activities.back();
  }
  void Stop(AnimationActivity& activity) {
    instance->BeginChanges();
    activity.Stop(host.get());
    instance->PruneFinishedSources(true);
  }
  // The activity's advance, then the instance's.
  void Step(AnimationActivity& activity, float dt, float factor = 1.0f) {
    // The order matters: the activity turns its speed, phase variable and factor into the node's
    // rate and weight, and the instance then moves the node at that rate. The other way round, a
    // new speed would reach the node one step late.
    activity.Advance(dt, frame, factor);
    instance->Advance(dt);
  }
  float PhaseOut() { return store->GetFloat(store->Find("PhaseOut")); }
  // SetUp does not add LoopEvent by name; it comes with the standard variables.
  bool LoopFired() { return store->IsFired(store->Find("LoopEvent")); }

  FakeResources resources;
  std::unique_ptr<GraphBlock> block;
  MotionGraphVariableSet set;
  std::unique_ptr<MotionGraphVariableStore> store;
  MotionGraphDecisionFrame frame;
  uint32_t random = 0x9e3779b9u;
  std::unique_ptr<StdHierarchy> host;
  std::unique_ptr<DataStreamHub> hub;
  MotionGraphStartContext context;
  std::vector<std::unique_ptr<AnimationActivity>> activities;
};

TEST_F(AnimationActivityTest, TheNextPhaseWrapsOrClampsAndAWrapInThePlayingDirectionFiresTheLoopEvent) {
  const uint32_t loop = AnimationActivityData::kLooping;
  const uint32_t fire = AnimationActivityData::kFireLoopEvent;
  struct Case {
    const char* what;
    uint32_t flags;
    float speed;
    float from;
    float next;
    bool fired;
  };
  // Each case moves 0.5 s through 2 s, a phase step of 0.25. Looping, 0.9 becomes 1.15 and wraps
  // to 0.15; a one-shot at 0.95 stops at 1; backwards, 0.1 becomes -0.15 and wraps to 0.85. The
  // last case shows that a falling phase alone is no wrap when the speed is negative.
  const Case cases[] = {
      {"a looping wrap", loop | fire, 1.0f, 0.9f, 0.15f, true},
      {"a wrap without F", loop, 1.0f, 0.9f, 0.15f, false},
      {"a one-shot clamps", fire, 1.0f, 0.95f, 1.0f, false},
      {"a forward step", loop | fire, 1.0f, 0.2f, 0.45f, false},
      {"a backward wrap", loop | fire, -1.0f, 0.1f, 0.85f, true},
      {"a backward step is no wrap", loop | fire, -1.0f, 0.9f, 0.65f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store->Age();  // clears the last case's event
    ActivitySpec spec;
    spec.flags = c.flags;
    spec.speed = c.speed;
    spec.phaseOutput = "PhaseOut";
    AnimationActivity& activity = Started(spec);
    activity.SeekPhase(c.from);
    EXPECT_NEAR(activity.GetPhase(), c.from, 1e-6f);
    // NextPhase predicts without moving the node: DecideUpdate starts from the same phase
    // afterwards and writes the same result to PhaseOut, before the instance has advanced at all.
    EXPECT_NEAR(activity.NextPhase(0.5f, store.get()), c.next, 1e-5f);
    activity.DecideUpdate(store.get(), 0.5f, frame);
    EXPECT_EQ(LoopFired(), c.fired);
    EXPECT_NEAR(PhaseOut(), c.next, 1e-5f);
    Stop(activity);
  }
}

TEST_F(AnimationActivityTest, PlaybackStartsAtTheEndOfItsDirectionAndCountsTimeToCompletionThatWay) {
  // Without the looping flag the activity is mortal. The lead of 0.2 s moves its completion mark
  // to 0.2 s before the end of the animation.
  ActivitySpec forward;
  forward.flags = 0;
  forward.lead = 0.2f;
  AnimationActivity& one = Started(forward);
  EXPECT_TRUE(one.IsMortal());
  EXPECT_EQ(one.GetPhase(), 0.0f);
  EXPECT_EQ(one.GetDuration(), 2.0f);
  one.SeekPhase(0.85f);  // 0.3 s left
  // The phase still to go is 0.15 of 2 s, or 0.3 s, and the lead takes 0.2 s off that. Time past
  // the mark stays at 0 until the mark is reached.
  EXPECT_NEAR(one.TimeToCompletion(), 0.1f, 1e-5f);
  EXPECT_FALSE(one.IsComplete());
  EXPECT_NEAR(one.GetTimePastMark(), 0.0f, 1e-6f);
  one.SeekPhase(0.95f);  // 0.1 s left, inside the lead
  EXPECT_EQ(one.TimeToCompletion(), 0.0f);
  EXPECT_TRUE(one.IsComplete());
  // With 0.1 s left and the mark at 0.2 s before the end, playback is 0.1 s past it. Time to
  // completion stops at 0 and does not go negative.
  EXPECT_NEAR(one.GetTimePastMark(), 0.1f, 1e-5f);

  ActivitySpec backward = forward;
  backward.speed = -1.0f;
  AnimationActivity& back = Started(backward);
  EXPECT_EQ(back.GetPhase(), 1.0f);
  Step(back, 0.5f);
  EXPECT_NEAR(back.GetPhase(), 0.75f, 1e-5f);  // falls while playing backwards
  // Played backwards, the end is phase 0: 0.75 of 2 s is 1.5 s to go, less the lead of 0.2 s.
  EXPECT_NEAR(back.TimeToCompletion(), 1.3f, 1e-5f);
  // The rate is a magnitude. Speed -1 gives rate 1, and the direction shows in the falling phase
  // instead.
  EXPECT_EQ(back.GetRate(), 1.0f);

  ActivitySpec still = forward;
  still.speed = 0.0f;
  // At speed 0 the end is never reached, so the time is the largest float and not the result of a
  // division by zero.
  EXPECT_EQ(Started(still).TimeToCompletion(), FLT_MAX);

  ActivitySpec looping;
  AnimationActivity& loop = Started(looping);
  Step(loop, 0.5f);
  EXPECT_FALSE(loop.IsMortal());
  EXPECT_FALSE(loop.IsComplete());
  // A looping activity has no completion mark, so this is the time into the cycle: phase 0.25 of 2
  // s.
  EXPECT_NEAR(loop.GetTimePastMark(), 0.5f, 1e-5f);
}

TEST_F(AnimationActivityTest, APhaseVariableMovesTheNodeOrSetsTheRateThatReachesIt) {
  ActivitySpec spec;
  spec.phaseInput = "Phase";
  spec.phaseOffset = 0.25f;
  store->SetFloat(store->Find("Phase"), 0.5f);
  AnimationActivity& activity = Started(spec);
  EXPECT_NEAR(activity.GetPhase(), 0.75f, 1e-6f);  // started at the variable plus the offset

  store->SetFloat(store->Find("Phase"), 0.0f);
  activity.Advance(0.0f, frame, 1.0f);  // dt 0: straight to the target, the rate kept
  EXPECT_NEAR(activity.GetPhase(), 0.25f, 1e-6f);
  EXPECT_EQ(activity.GetRate(), 1.0f);

  // Target 0.1: 0.3 s back in 0.5 s at duration 2, played reversed.
  store->SetFloat(store->Find("Phase"), -0.15f);
  Step(activity, 0.5f);
  EXPECT_NEAR(activity.GetRate(), 0.6f, 1e-5f);
  EXPECT_NEAR(activity.GetPhase(), 0.1f, 1e-5f);

  // An override takes over from the variable until cleared, and turning
  // forwards again keeps the phase.
  activity.SetSpeedOverride(2.0f);
  Step(activity, 0.25f);
  // 0.25 s at speed 2 covers 0.5 s of the animation, a phase step of 0.25, which takes 0.1 to
  // 0.35. The Phase variable still holds -0.15 and has no say while the override is set.
  EXPECT_NEAR(activity.GetPhase(), 0.35f, 1e-5f);
  activity.ClearSpeedOverride();
  store->SetFloat(store->Find("Phase"), 0.5f);
  // With the override cleared, dt 0 again jumps straight to the target, 0.5 plus the offset of
  // 0.25.
  activity.Advance(0.0f, frame, 1.0f);
  EXPECT_NEAR(activity.GetPhase(), 0.75f, 1e-6f);
}

TEST_F(AnimationActivityTest, TheWeightTimesTheFactorSetsTheInputAndItsStreams) {
  struct Case {
    const char* what;
    uint32_t flags;
    float weight;
    float factor;
    float w0;
    float w1;
    bool active;
    const char* description;
  };
  const uint32_t loop = AnimationActivityData::kLooping;
  // The input weight is the definition's weight times the caller's factor, 0.8 * 0.5 = 0.4, and a
  // product above 1 is cut to 1. w0 and w2 carry it in each case, w1 just with the root motion
  // flag. The description shows the product, not the definition's own weight.
  const Case cases[] = {
      {"a cross-fade half way", loop, 0.8f, 0.5f, 0.4f, 0.0f, true,
       "Name: 'walk', Flags [L    ], Priority: 0, Weight:  0.40, Speed:  1.00, Data Streams: 1"},
      {"root motion", loop | AnimationActivityData::kRootMotion | AnimationActivityData::kAdditive, 0.8f, 0.5f, 0.4f,
       0.4f, true, "Name: 'walk', Flags [L+ > ], Priority: 0, Weight:  0.40, Speed:  1.00, Data Streams: 1"},
      {"clamped to 1", loop, 3.0f, 1.0f, 1.0f, 0.0f, true,
       "Name: 'walk', Flags [L    ], Priority: 0, Weight:  1.00, Speed:  1.00, Data Streams: 1"},
      {"weight 0 is inactive", loop, 0.0f, 1.0f, 0.0f, 0.0f, false,
       "Name: 'walk', Flags [L    ], Priority: 0, Weight:  0.00, Speed:  1.00, Data Streams: 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActivitySpec spec;
    spec.flags = c.flags;
    spec.weight = c.weight;
    spec.stream = "Contact";
    AnimationActivity& activity = Started(spec);
    // A step of 0 s applies the factor to the input without moving the phase.
    Step(activity, 0.0f, c.factor);
    const BlendInputLink* input = activity.InputLink().Input();
    ASSERT_NE(input, nullptr);
    EXPECT_FLOAT_EQ(input->w0, c.w0);
    EXPECT_FLOAT_EQ(input->w1, c.w1);
    EXPECT_FLOAT_EQ(input->w2, c.w0);
    EXPECT_EQ(input->active != 0, c.active);
    activity.ApplyWeight(hub.get(), c.factor, nullptr);
    ASSERT_EQ(activity.Streams().StreamCount(), 1u);
    const DataStreamHandle& handle = activity.Streams().Handle(0);
    // The input and the data streams get the weight through separate calls, Advance and
    // ApplyWeight. The handle names the stream by key and this activity's contribution to it by
    // producer, and that producer must carry the same clamped weight as w0.
    EXPECT_FLOAT_EQ(hub->Find(handle.key)->producers.at(handle.producer).weight, c.w0);
    EXPECT_EQ(std::string(activity.Describe().Text()), c.description);
    Stop(activity);
  }
}

TEST_F(AnimationActivityTest, ABlockingStreamInAnyCaseHoldsInterruptionsOffUpToItsDrop) {
  const DataStreamDefList* extra = StreamList("Extra");
  // Resource streams are looked up under the animation's name, so this list joins the spec's own
  // stream as soon as "walk" starts.
  resources.streams["walk"] = extra;
  ActivitySpec spec;
  spec.stream = "bLoCkInGsTrEaM";
  AnimationActivity& activity = Started(spec);
  EXPECT_EQ(activity.Streams().StreamCount(), 2u);  // its own, then the resource's
  // The stream drops to 0 at 0.7, yet the activity still holds at exactly 0.7 and lets go just
  // after it.
  const std::pair<float, bool> phases[] = {{0.0f, false}, {0.5f, false}, {0.7f, false}, {0.71f, true}};
  for (const auto& [phase, can] : phases) {
    activity.SeekPhase(phase);
    EXPECT_EQ(activity.CanInterrupt(), can) << phase;
  }
  // Without resource streams (bit 6), and without a blocking stream.
  spec.flags |= AnimationActivityData::kNoResourceStreams;
  // "Blocking" is merely the start of the name that blocks. The whole name has to match, so this
  // activity can be interrupted even at phase 0, where its stream is 1.
  spec.stream = "Blocking";
  AnimationActivity& other = Started(spec);
  EXPECT_EQ(other.Streams().StreamCount(), 1u);
  EXPECT_TRUE(other.CanInterrupt());
}

TEST_F(AnimationActivityTest, AnAnimationThatIsNotLoadedLeavesANodeThatIsComplete) {
  // Clearing the flags takes kReady away. The activity still gets a leaf node, but one with no
  // animation bound, and therefore phase 0 and duration 0. It counts as complete although the spec
  // loops, and it publishes no streams.
  anim->animFlags = 0;
  ActivitySpec spec;
  spec.phaseOutput = "NoSuchVariable";
  spec.stream = "Contact";
  AnimationActivity& activity = Started(spec);
  ASSERT_NE(activity.LeafLink().Node(), nullptr);
  EXPECT_FALSE(static_cast<LeafNode*>(activity.LeafLink().Node())->IsBound());
  EXPECT_EQ(activity.GetPhase(), 0.0f);
  EXPECT_EQ(activity.GetDuration(), 0.0f);
  EXPECT_TRUE(activity.IsComplete());
  EXPECT_EQ(activity.Streams().StreamCount(), 0u);
  // The phase output names a variable that the set does not have; the update has to pass over it
  // and leave PhaseOut untouched.
  activity.ApplyUpdate(store.get(), 0.5f, frame);
  EXPECT_EQ(PhaseOut(), 0.0f);

  // A negative layer index hangs the node nowhere.
  anim->animFlags = omAnimation::kReady;
  spec.priority = -1;
  AnimationActivity& stray = Started(spec);
  EXPECT_NE(stray.LeafLink().Node(), nullptr);
  EXPECT_TRUE(stray.InputLink().IsEmpty());
  // The stray activity has a node but no input, and no layer is made for it: the count stays at
  // the one layer of priority 0.
  EXPECT_EQ(host->LayerCount(), 1u);
}

TEST_F(AnimationActivityTest, TheAnimationsTracksArePublishedBeforeItsStreamsAndReleasedAtStop) {
  resources.animations["tracked"] = TrackedAnimation();
  ActivitySpec spec;
  spec.name = "tracked";
  spec.stream = "Contact";
  AnimationActivity& activity = Started(spec);
  // The three tracks take handles 0 to 2 and the spec's own stream comes after them, so Handle(0)
  // further down is Bulge.
  const std::vector<std::string> names = {"Bulge", "Glow", "Thrust", "Contact"};
  ASSERT_EQ(activity.Streams().StreamCount(), names.size());
  for (uint32_t i = 0; i < names.size(); ++i) {
    const DataStream* stream = hub->Find(activity.Streams().Handle(i).key);
    ASSERT_NE(stream, nullptr) << i;
    EXPECT_STREQ(stream->name.Text(), names[i].c_str());
  }
  Step(activity, 0.25f);  // a quarter of the animation
  activity.ApplyWeight(hub.get(), 1.0f, nullptr);
  const DataStreamHandle& bulge = activity.Streams().Handle(0);
  // The producer's value follows the track at the node's phase, here 0.5 a quarter of the way in,
  // and its weight is the full 1 * 1.
  EXPECT_FLOAT_EQ(hub->Find(bulge.key)->producers.at(bulge.producer).value, 0.5f);
  EXPECT_FLOAT_EQ(hub->Find(bulge.key)->producers.at(bulge.producer).weight, 1.0f);
  Stop(activity);
  // Stopping withdraws the activity's producers, and a stream whose last producer is gone leaves
  // the hub too.
  EXPECT_EQ(hub->StreamCount(), 0u);
  EXPECT_EQ(activity.Streams().StreamCount(), 0u);
}

TEST_F(AnimationActivityTest, StopDestroysTheNodeAndTheInput) {
  AnimationActivity& activity = Started(ActivitySpec{});
  // Layer and node are read before Stop, because the activity's links are empty afterwards and the
  // layer could no longer be searched for that node.
  omAnimNode* layer = host->Layer(0)->leftover.Node();
  omAnimNode* node = activity.LeafLink().Node();
  ASSERT_NE(static_cast<omAnimBlendNode*>(layer)->FindInputLink(node), nullptr);
  Stop(activity);
  EXPECT_TRUE(activity.LeafLink().IsEmpty());
  EXPECT_TRUE(activity.InputLink().IsEmpty());
  EXPECT_EQ(static_cast<omAnimBlendNode*>(layer)->FindInputLink(node), nullptr);
  EXPECT_FALSE(activity.IsStarted());
}

TEST_F(AnimationActivityTest, CompatibleDefinitionsAreAdoptedInPlace) {
  ActivitySpec base;
  base.phaseOutput = nullptr;
  const AnimationActivityData* a = Record(base);
  struct Case {
    const char* what;
    ActivitySpec spec;
    bool compatible;
  };
  // Speed, weight and lead can change under a running node. The animation, looping, additive
  // blending, priority and data streams are settled when the node is built, so a difference in one
  // of them rules adoption out. The loop event and re-roll flags do not count.
  ActivitySpec faster = base, other = base, oneShot = base, additive = base, layer = base, streams = base, fired = base;
  faster.speed = 2.0f;
  faster.weight = 0.5f;
  faster.lead = 0.3f;
  other.name = "run";
  oneShot.flags = 0;
  additive.flags |= AnimationActivityData::kAdditive;
  layer.priority = 1;
  streams.stream = "Contact";
  fired.flags |= AnimationActivityData::kFireLoopEvent | AnimationActivityData::kRerollOnWrap;
  const Case cases[] = {
      {"speed, weight and lead differ", faster, true},
      {"another animation", other, false},
      {"flag L differs", oneShot, false},
      {"flag + differs", additive, false},
      {"another priority", layer, false},
      {"data streams", streams, false},
      {"flags 4 to 6 differ", fired, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnimationActivityCompatible(a, Record(c.spec)), c.compatible) << c.what;
  }
  // Phase variable names compare as stored strings: equal text elsewhere
  // is another name.
  ActivitySpec named = base;
  named.phaseInput = "Phase";
  EXPECT_FALSE(AnimationActivityCompatible(Record(named), Record(named)));

  // The adopted speed applies from the next advance; the phase is kept.
  AnimationActivity& activity = Started(base);
  Step(activity, 0.5f);
  const float phase = activity.GetPhase();
  // A refused definition leaves the activity as it was, which is why the next line can adopt
  // another one from the same state.
  EXPECT_FALSE(activity.AdoptDefinition(Definition(other)->typeRecord.Get()));
  ASSERT_TRUE(activity.AdoptDefinition(Definition(faster)->typeRecord.Get()));
  EXPECT_EQ(activity.GetPhase(), phase);
  EXPECT_EQ(activity.GetRate(), 1.0f);
  Step(activity, 0.5f);
  EXPECT_EQ(activity.GetRate(), 2.0f);
  // 0.5 s at the adopted speed of 2 is 1 s of a 2 s animation, so the phase moves by 0.5 from
  // where the old definition left it.
  EXPECT_NEAR(activity.GetPhase(), phase + 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(activity.InputLink().Input()->w0, 0.5f);

  AnimationActivityFactory factory;
  EXPECT_STREQ(factory.DefaultTransition().Text(), "CrossFade");
  EXPECT_STREQ(factory.SameKindTransition().Text(), "AnimationActivitySmoothTransition");
  // The factory applies the same compatibility rule to whole definitions, which is what lets a
  // transition be chosen before an activity exists.
  EXPECT_TRUE(factory.CanSmooth(Definition(base), Definition(faster)));
  EXPECT_FALSE(factory.CanSmooth(Definition(base), Definition(other)));
}

// An activity that notes its lifecycle and the factor of its last advance.
class FactorActivity : public MotionGraphActivity {
 public:
  FactorActivity(const ActivityDefinition* definition, std::vector<std::string>* log)
      : MotionGraphActivity(definition), log_(log) {}
  // The destructor writes to the log so that a test can see who destroyed the activity and when.
  // The log must therefore outlive it.
  ~FactorActivity() override { log_->push_back(std::string("destroy ") + ActivityDisplayName(definition_)); }
  void Start(const MotionGraphStartContext&, MotionGraphDecisionFrame&) override {
    log_->push_back(std::string("start ") + ActivityDisplayName(definition_));
  }
  void Advance(float, MotionGraphDecisionFrame&, float weight) override { factor = weight; }
  void Stop(MotionGraphActivityHost*) override {
    log_->push_back(std::string("stop ") + ActivityDisplayName(definition_));
  }
  oStringA Describe() const override { return oStringA(ActivityDisplayName(definition_)); }
  uint32_t GetTypeId() const override { return 0x46616374u; }
  // -1 is outside the range of weights, so an activity that was never advanced can be told from
  // one advanced with 0.
  float factor = -1.0f;

 private:
  std::vector<std::string>* log_;
};

// Makes FactorActivity for "Factor" definitions and AnimationActivity for
// "AnimationActivity" ones.
class TransitionCreators : public ActivityCreator {
 public:
  explicit TransitionCreators(std::vector<std::string>* log) : log_(log) {}
  // The caller owns the new activity, and a type that is not known here gives null. The definition
  // needs a type name, because a std::string is built from it.
  MotionGraphActivity* CreateActivity(const ActivityDefinition* definition) override {
    const std::string type = definition->typeName.Get();
    if (type == "Factor") return new FactorActivity(definition, log_);
    if (type == "AnimationActivity") return factory_.Create(definition);
    return nullptr;
  }

 private:
  std::vector<std::string>* log_;
  AnimationActivityFactory factory_;
};

class ActivityTransitionTest : public AnimationActivityTest {
 protected:
  void SetUp() override {
    AnimationActivityTest::SetUp();
    // Definitions reach the creators through this slot, so whatever a transition or composite
    // makes from the context is a FactorActivity or an AnimationActivity, as its type name says.
    slot.override_ = &creators;
    context.factory = &slot;
  }
  const ActivityDefinition* FactorDefinition(const char* name) {
    const uint32_t definition = block->New<ActivityDefinition>();
    block->At<ActivityDefinition>(definition)->typeName = Slot<const char>(Text("Factor"));
    block->At<ActivityDefinition>(definition)->displayName = Slot<const char>(Text(name));
    return block->At<const ActivityDefinition>(definition);
  }
  // A negative time stands for no time given: the fade then follows its own curve if it has one
  // and the runtime's curve if not. The optional curve rises from 0 to 1 over one second.
  const CrossFadeDefinitionData* FadeRecord(float time, bool linearCurve = false) {
    const uint32_t record = block->New<CrossFadeDefinitionData>();
    block->At<CrossFadeDefinitionData>(record)->fadeTime = time;
    if (linearCurve) {
      const uint32_t curve = block->New<MotionGraphCurveData>();
      const uint32_t points = block->Alloc(2 * sizeof(MotionGraphPackedPoint));
      block->At<MotionGraphPackedPoint>(points)[0] = {0.0f, PackedCode(0), 1, PackedCode(0), PackedCode(0)};
      block->At<MotionGraphPackedPoint>(points)[1] = {1.0f, PackedCode(1), 0, PackedCode(0), PackedCode(0)};
      block->At<MotionGraphCurveData>(curve)->pointCount = 2;
      block->At<MotionGraphCurveData>(curve)->points = Slot<const MotionGraphPackedPoint>(points);
      block->At<CrossFadeDefinitionData>(record)->hasCurve = 1;
      block->At<CrossFadeDefinitionData>(record)->curve = Slot<const MotionGraphCurveData>(curve);
    }
    return block->At<const CrossFadeDefinitionData>(record);
  }

  std::vector<std::string> log;
  // The creators keep a pointer to the log, so the log is declared first: it is built before them
  // and destroyed after them.
  TransitionCreators creators{&log};
  ActivityFactorySlot slot;
};

TEST_F(ActivityTransitionTest, ACrossFadeMovesTheWeightAlongItsCurveAndHandsTheNewSideOver) {
  struct Case {
    const char* what;
    const CrossFadeDefinitionData* record;
    float defaultTime;
    bool hasOld;
    bool hasNew;
    float total;
    float oldAt02;  // the old side's factor after 0.2 s
  };
  // The old side's factor after 0.2 s is 1 - 0.2 / total: 0.6 for 0.5 s, 0.5 for 0.4 s and 0.8 for
  // the record's one-second curve. In the first three cases the fallback lasts 0.2 s, so a total
  // of 0.5 proves that the record's time wins.
  const Case cases[] = {
      {"a fade time of 0.5 s", FadeRecord(0.5f), 0.2f, true, true, 0.5f, 0.6f},
      {"no old activities", FadeRecord(0.5f), 0.2f, false, true, 0.5f, 0.6f},
      {"no new activities", FadeRecord(0.5f), 0.2f, true, false, 0.5f, 0.6f},
      {"no record: the runtime's curve", nullptr, 0.4f, true, true, 0.4f, 0.5f},
      {"no fade time given: the runtime's curve", FadeRecord(-1.0f), 0.4f, true, true, 0.4f, 0.5f},
      {"the record's own curve", FadeRecord(-1.0f, true), 0.4f, true, true, 1.0f, 0.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    TransitionRequest request;
    request.definitionRecord = reinterpret_cast<const uint8_t*>(c.record);
    if (c.hasNew) request.newDefinitions.Append(FactorDefinition("new"));
    oArray<MotionGraphActivity*> olds;
    FactorActivity* old = c.hasOld ? new FactorActivity(FactorDefinition("old"), &log) : nullptr;
    // Without an old activity this appends a null, so the fade has to cope with an empty entry as
    // well as with a real one.
    olds.Append(old);
    MotionGraphCurve fallback;
    fallback.MakeRamp(0.0f, 0.0f, c.defaultTime, 1.0f);
    CrossFade fade(&request);
    fade.Start(olds, frame, context, fallback);
    EXPECT_EQ(olds[0], nullptr);  // taken over
    EXPECT_FLOAT_EQ(fade.TotalTime(), c.total);
    EXPECT_FLOAT_EQ(fade.OldWeight(), 1.0f);
    fade.Advance(0.0f, frame);
    auto* fresh = c.hasNew ? static_cast<FactorActivity*>(fade.NewActivities()[0]) : nullptr;
    if (fresh != nullptr) {
      EXPECT_EQ(fresh->factor, 0.0f);  // fades in from 0
    }
    // Tick moves the fade's clock and Advance hands the resulting weights to the activities. Tick
    // comes first so that the factors belong to 0.2 s and not to the start.
    fade.Tick(0.2f, frame);
    fade.Advance(0.2f, frame);
    if (old != nullptr) {
      EXPECT_NEAR(old->factor, c.oldAt02, 1e-5f);
    }
    if (fresh != nullptr) {
      EXPECT_NEAR(fresh->factor, 1.0f - c.oldAt02, 1e-5f);
    }
    EXPECT_FALSE(fade.IsFinished());
    // Together with the 0.2 s before, this runs past the end; the remaining time must stop at 0.
    fade.Tick(c.total, frame);
    EXPECT_TRUE(fade.IsFinished());
    EXPECT_EQ(fade.RemainingTime(), 0.0f);
    oArray<MotionGraphActivity*> survivors;
    // Finish stops and destroys the old side and moves the new activities into survivors, which
    // the caller then owns.
    fade.Finish(survivors, frame, context, false);
    // The old activity was made by the test and not started, so it logs no start. The new one logs
    // its start inside fade.Start, before the old one goes, and its destruction comes after the
    // comparison.
    std::vector<std::string> expected;
    if (c.hasNew) expected.push_back("start new");
    if (c.hasOld) expected.insert(expected.end(), {"stop old", "destroy old"});
    EXPECT_EQ(log, expected);
    ASSERT_EQ(survivors.Count(), c.hasNew ? 1u : 0u);
    for (MotionGraphActivity* survivor : survivors) delete survivor;
    // A finished fade falls back to a total time of -1, its mark for not running.
    EXPECT_EQ(fade.TotalTime(), -1.0f);
  }
}

TEST_F(ActivityTransitionTest, AZeroFadeFinishesAtTheFirstTickWithTheOldSideAtZero) {
  TransitionRequest request;
  // A time of 0 counts as given, unlike -1, so the fallback of 0.2 s is not used and the fade ends
  // at once.
  request.definitionRecord = reinterpret_cast<const uint8_t*>(FadeRecord(0.0f));
  request.newDefinitions.Append(FactorDefinition("new"));
  oArray<MotionGraphActivity*> olds;
  auto* old = new FactorActivity(FactorDefinition("old"), &log);
  olds.Append(old);
  CrossFade fade(&request);
  MotionGraphCurve fallback;
  fallback.MakeRamp(0.0f, 0.0f, 0.2f, 1.0f);
  fade.Start(olds, frame, context, fallback);
  fade.Tick(0.016f, frame);
  EXPECT_TRUE(fade.IsFinished());
  // The weight must be exactly 0 and not the outcome of dividing the elapsed time by a total of 0.
  EXPECT_EQ(fade.OldWeight(), 0.0f);
  fade.Advance(0.016f, frame);
  EXPECT_EQ(old->factor, 0.0f);
  EXPECT_EQ(std::string(fade.Describe().Text()),
            "Cross Fade (0.000000 / 0.000000), 0.000000 -> 1.000000\nFrom: old\nTo:   new\n");
  oArray<MotionGraphActivity*> survivors;
  fade.Finish(survivors, frame, context, true);
  ASSERT_EQ(survivors.Count(), 1u);
  delete survivors[0];
}

TEST_F(ActivityTransitionTest, ASubFrameCrossFadeStartsTheNewAnimationAtTheTimeTheOldOneReached) {
  auto* run = static_cast<omAnimation*>(Keep(sizeof(omAnimation)));
  // "run" has the bytes of "walk" but lasts 1.2 s instead of 2 s, so one and the same time falls
  // on different phases in the two.
  std::memcpy(static_cast<void*>(run), anim, sizeof(omAnimation));
  run->duration = 1.2f;
  resources.animations["run"] = run;
  ActivitySpec walkSpec;
  AnimationActivity& walk = Started(walkSpec);
  walk.SeekPhase(0.15f);  // 0.3 s into a 2 s cycle
  // release() empties the pointer first, so pop_back drops the entry without destroying walk, and
  // tear-down will not stop it a second time.
  activities.back().release();
  activities.pop_back();  // the transition owns it now

  ActivitySpec runSpec;
  runSpec.name = "run";
  TransitionRequest request;
  request.newDefinitions.Append(Definition(runSpec));
  oArray<MotionGraphActivity*> olds;
  olds.Append(&walk);
  MotionGraphCurve fallback;
  fallback.MakeRamp(0.0f, 0.0f, 0.2f, 1.0f);
  SubFrameCrossFade fade(&request);
  instance->BeginChanges();
  fade.Start(olds, frame, context, fallback);
  instance->PruneFinishedSources(true);
  ASSERT_EQ(fade.NewActivities().Count(), 1u);
  auto* started = static_cast<AnimationActivity*>(fade.NewActivities()[0]);
  // Time is carried over, not phase: 0.15 of 2 s is 0.3 s, and 0.3 s of 1.2 s is phase 0.25.
  EXPECT_NEAR(started->GetPhase(), 0.25f, 1e-5f);
  EXPECT_EQ(std::string(fade.Describe().Text()).rfind("SubFrame Cross Fade (", 0), 0u);

  fade.Tick(0.2f, frame);
  oArray<MotionGraphActivity*> survivors;
  // Finishing removes the old animation's node from the tree, so it needs the same bracket as
  // starting did.
  instance->BeginChanges();
  fade.Finish(survivors, frame, context, false);
  instance->PruneFinishedSources(true);
  ASSERT_EQ(survivors.Count(), 1u);
  activities.emplace_back(static_cast<AnimationActivity*>(survivors[0]));  // stopped at tear-down
}

TEST_F(ActivityTransitionTest, ASmoothTransitionKeepsTheAnimationAndSwitchesToTheNewDefinition) {
  ActivitySpec slow;
  ActivitySpec fast = slow;
  fast.speed = 2.0f;
  ActivitySpec other = slow;
  other.name = "run";
  struct Case {
    const char* what;
    const ActivitySpec* to;
    bool adopted;
    float rate;
  };
  // The same activity lives on in both cases. Only a compatible definition is taken up and brings
  // rate 2; with another animation the activity stays on its old definition at rate 1.
  const Case cases[] = {{"a compatible definition", &fast, true, 2.0f}, {"another animation", &other, false, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ActivityDefinition* from = Definition(slow);
    const ActivityDefinition* to = Definition(*c.to);
    activities.push_back(std::make_unique<AnimationActivity>(from));
    AnimationActivity& activity = *activities.back();
    instance->BeginChanges();
    activity.Start(context, frame);
    instance->PruneFinishedSources(true);
    Step(activity, 0.5f);
    const float phase = activity.GetPhase();
    omAnimNode* node = activity.LeafLink().Node();

    TransitionRequest request;
    request.oldDefinitions.Append(from);
    request.newDefinitions.Append(to);
    AnimationActivitySmoothTransition smooth(&request, nullptr);
    oArray<MotionGraphActivity*> olds;
    // Ownership goes to the transition by way of the array, while the activity reference stays
    // valid because the object itself does not move.
    olds.Append(activities.back().release());
    activities.pop_back();
    MotionGraphCurve curve;
    curve.MakeRamp(0.0f, 0.0f, 0.3f, 1.0f);
    // Unlike a cross fade, this start adds and removes no node, so the instance is not bracketed;
    // the node compared below is still the one from before.
    smooth.Start(olds, frame, context, curve);
    EXPECT_EQ(smooth.Activity(), &activity);
    EXPECT_EQ(activity.GetDefinition(), c.adopted ? to : from);
    EXPECT_EQ(activity.GetPhase(), phase);  // not restarted
    smooth.Advance(0.5f, frame);
    instance->Advance(0.5f);
    EXPECT_EQ(activity.GetRate(), c.rate);
    EXPECT_EQ(activity.LeafLink().Node(), node);
    // The length comes from the curve, 0.3 s: after 0.2 s it is still running, after 0.4 s it has
    // finished.
    smooth.Tick(0.2f, frame);
    EXPECT_FALSE(smooth.IsFinished());
    smooth.Tick(0.2f, frame);  // past the end
    EXPECT_TRUE(smooth.IsFinished());
    // The quotes are empty because these definitions carry no display name. Just the start of the
    // text is compared.
    EXPECT_EQ(std::string(smooth.Describe().Text()).rfind("Smooth Transition from '' to '' [Name: '", 0), 0u);
    oArray<MotionGraphActivity*> survivors;
    smooth.Finish(survivors, frame, context, false);
    ASSERT_EQ(survivors.Count(), 1u);
    EXPECT_EQ(survivors[0], &activity);
    // After Finish the transition has let go of the activity, so the vector can take it back
    // without two owners.
    EXPECT_EQ(smooth.Activity(), nullptr);
    activities.emplace_back(&activity);
  }
}

class CompositeActivityTest : public ActivityTransitionTest {
 protected:
  // A definition of type whose record holds the ids, as the composites read them.
  uint32_t Ids(std::initializer_list<const ActivityDefinition*> children) {
    // An entry is a Ptr32 of 4 bytes, hence the size.
    const uint32_t table = block->Alloc(static_cast<uint32_t>(children.size()) * 4);
    uint32_t i = 0;
    for (const ActivityDefinition* child : children)
      block->At<Ptr32<const ActivityDefinition>>(table)[i++] = Ptr32<const ActivityDefinition>(child);
    return table;
  }
  // The definition gets a record but no type name, so it cannot go through the creators. The tests
  // construct the composite themselves instead.
  const ActivityDefinition* Wrap(uint32_t record) {
    const uint32_t definition = block->New<ActivityDefinition>();
    block->At<ActivityDefinition>(definition)->typeRecord = Slot<const uint8_t>(record);
    return block->At<const ActivityDefinition>(definition);
  }
  // T has to be constructible from a definition. Composites are kept apart from activities because
  // they are held by their base type, and the reference returned stays valid while the vector
  // grows.
  template <class T>
  T& StartedComposite(const ActivityDefinition* definition) {
    auto* activity = new T(definition);
    composites.emplace_back(activity);
    instance->BeginChanges();
    activity->Start(context, frame);
    instance->PruneFinishedSources(true);
    return *activity;
  }
  void TearDown() override {
    instance->BeginChanges();
    // Stop also reaches composites that a test has stopped already, such as the group, so a second
    // Stop must do no harm. This happens before the base tear-down, which destroys the host, the
    // hub and the block holding the definitions.
    for (auto& composite : composites) composite->Stop(host.get());
    instance->PruneFinishedSources(true);
    composites.clear();
    ActivityTransitionTest::TearDown();
  }
  std::vector<std::unique_ptr<MotionGraphActivity>> composites;
};

TEST_F(CompositeActivityTest, AGroupIsMortalThroughAnyChildAndCompleteWhenEveryMortalOneIs) {
  ActivitySpec looping;
  ActivitySpec oneShot;
  oneShot.flags = 0;
  const uint32_t record = block->New<GroupedActivityData>();
  const uint32_t ids = Ids({Definition(looping), Definition(oneShot)});
  block->At<GroupedActivityData>(record)->children = Slot<const Ptr32<const ActivityDefinition>>(ids);
  block->At<GroupedActivityData>(record)->count = 2;
  auto& group = StartedComposite<GroupedActivity>(Wrap(record));
  ASSERT_EQ(group.Children().Count(), 2u);
  EXPECT_TRUE(group.IsMortal());
  EXPECT_FALSE(group.IsComplete());
  // The looping child has no end, so the group's time is that of the one-shot: a full 2 s.
  EXPECT_FLOAT_EQ(group.TimeToCompletion(), 2.0f);
  group.Advance(0.0f, frame, 0.5f);
  auto* first = static_cast<AnimationActivity*>(group.Children()[0].activity);
  auto* second = static_cast<AnimationActivity*>(group.Children()[1].activity);
  // The group passes its factor on to its children; with a weight of 1 the child's input gets 0.5.
  EXPECT_FLOAT_EQ(first->InputLink().Input()->w0, 0.5f);
  // With the one-shot at its end no mortal child is left running. The looping one does not hold
  // the group back.
  second->SeekPhase(1.0f);
  EXPECT_TRUE(group.IsComplete());
  EXPECT_EQ(std::string(group.Describe().Text()),
            "{Group} [\n    Name: 'walk', Flags [L    ], Priority: 0, Weight:  0.50, Speed:  1.00, Data Streams: 0,\n"
            "    Name: 'walk', Flags [     ], Priority: 0, Weight:  0.50, Speed:  1.00, Data Streams: 0,\n]");
  instance->BeginChanges();
  group.Stop(host.get());
  instance->PruneFinishedSources(true);
  // Stop empties the child list, so first and second are not to be used from here on.
  EXPECT_EQ(group.Children().Count(), 0u);
}

TEST_F(CompositeActivityTest, ATriggeredChildWaitsFrozenPlaysOnceWithFadesAndWaitsAgain) {
  ActivitySpec oneShot;
  oneShot.flags = 0;
  const uint32_t record = block->New<TriggeredActivityData>();
  auto* r = block->At<TriggeredActivityData>(record);
  r->trigger = Slot<const char>(Text("Fire"));
  r->child = Ptr32<const ActivityDefinition>(Definition(oneShot));
  // The record pointer is fetched again after Text and Definition have allocated from the block.
  r = block->At<TriggeredActivityData>(record);
  r->fadeIn = 0.25f;
  r->fadeOut = 0.25f;
  auto& triggered = StartedComposite<TriggeredActivity>(Wrap(record));
  ASSERT_EQ(triggered.Children().Count(), 1u);
  auto* child = static_cast<AnimationActivity*>(triggered.Children()[0].activity);
  // A sixteenth of a second is exact in binary, and four steps make up each fade of 0.25 s, so the
  // weight changes by exactly 0.25 a step.
  const float dt = 1.0f / 16.0f;
  auto frameStep = [&] {
    triggered.Advance(dt, frame, 1.0f);
    instance->Advance(dt);
    // Ageing clears fired events, so a trigger is seen by one step and cannot restart the child in
    // the next.
    store->Age();
  };
  frameStep();  // the freeze takes hold
  EXPECT_EQ(child->GetRate(), 0.0f);
  // One step to freeze and four to fade bring the waiting child to weight 0. While it waits, the
  // activity is neither complete nor has a time at which it will be.
  for (int i = 0; i < 4; ++i) frameStep();
  EXPECT_EQ(triggered.Children()[0].weight, 0.0f);
  EXPECT_EQ(std::string(triggered.Describe().Text()), "Awaiting trigger \"Fire\"");
  EXPECT_FALSE(triggered.IsComplete());
  EXPECT_EQ(triggered.TimeToCompletion(), FLT_MAX);

  store->FireEvent(store->Find("Fire"));
  frameStep();  // replays from its start at its own speed
  EXPECT_EQ(child->GetRate(), 1.0f);
  const float weights[] = {0.25f, 0.5f, 0.75f, 1.0f};
  // The step that saw the trigger only restarted the child. The fade-in begins with the next one
  // and climbs by 0.25 until it reaches 1.
  for (float expected : weights) {
    frameStep();
    EXPECT_FLOAT_EQ(triggered.Children()[0].weight, expected);
  }
  EXPECT_EQ(std::string(triggered.Describe().Text()).rfind("{Triggered} Name: 'walk'", 0), 0u);

  child->SeekPhase(1.0f);  // complete: frozen again, then faded out
  // This step notices that the child is complete and freezes it; the four after it carry the
  // fade-out.
  frameStep();
  EXPECT_EQ(child->GetRate(), 0.0f);
  for (int i = 0; i < 4; ++i) frameStep();
  EXPECT_EQ(triggered.Children()[0].weight, 0.0f);
}

TEST_F(CompositeActivityTest, ASelectionCrossFadesBetweenChildrenByMode) {
  const ActivityDefinition* a = FactorDefinition("a");
  const ActivityDefinition* b = FactorDefinition("b");
  // Builds a selection over the same two children for a given mode, so the three parts of the test
  // differ in nothing but the mode and the values of Pick.
  auto make = [&](uint32_t mode) {
    const uint32_t record = block->New<SelectActivityData>();
    const uint32_t ids = Ids({a, b});
    auto* r = block->At<SelectActivityData>(record);
    r->selection = Slot<const char>(Text("Pick"));
    r = block->At<SelectActivityData>(record);
    r->children = Slot<const Ptr32<const ActivityDefinition>>(ids);
    r->count = 2;
    r->blendTime = 0.5f;
    r->mode = mode;
    return Wrap(record);
  };
  const MotionGraphVariableHandle pick = store->Find("Pick");

  // Mode 1: the newly selected child is made and both run for the blend.
  store->SetInt(pick, 0);
  log.clear();
  auto& lazy = StartedComposite<SelectActivity>(make(SelectActivityData::kCreateWhenSelected));
  EXPECT_EQ(log, std::vector<std::string>({"start a"}));
  store->SetInt(pick, 1);
  lazy.Advance(0.25f, frame, 1.0f);
  ASSERT_EQ(lazy.Children().Count(), 2u);
  // 0.25 s is half the blend time of 0.5 s, so old and new child stand at 0.5 each.
  EXPECT_FLOAT_EQ(lazy.Children()[0].weight, 0.5f);
  EXPECT_FLOAT_EQ(lazy.Children()[1].weight, 0.5f);
  lazy.Advance(0.25f, frame, 1.0f);
  // b is made when Pick changes, while a goes when its weight has reached 0. No child is stopped
  // while it still contributes.
  EXPECT_EQ(log, std::vector<std::string>({"start a", "start b", "stop a", "destroy a"}));
  ASSERT_EQ(lazy.Children().Count(), 1u);
  EXPECT_FLOAT_EQ(lazy.Children()[0].weight, 1.0f);
  EXPECT_EQ(std::string(lazy.Describe().Text()), "{Selected 1} b");
  store->SetInt(pick, 0);  // back to a: made again, b fades out
  // One advance of the whole blend time makes a, blends and removes b in a single call.
  lazy.Advance(0.5f, frame, 1.0f);
  ASSERT_EQ(lazy.Children().Count(), 1u);
  EXPECT_EQ(std::string(lazy.Describe().Text()), "{Selected 0} a");

  // Mode 0: every child from the start; a value out of range selects 0.
  store->SetInt(pick, 7);
  auto& all = StartedComposite<SelectActivity>(make(SelectActivityData::kCreateAll));
  ASSERT_EQ(all.Children().Count(), 2u);
  // Pick is 7 and there are two children, so the selection falls back to the first.
  EXPECT_EQ(all.Selected(), 0u);
  EXPECT_EQ(all.Children()[0].weight, 1.0f);
  EXPECT_EQ(all.Children()[1].weight, 0.0f);
  store->SetInt(pick, 1);
  all.Advance(0.25f, frame, 0.5f);
  EXPECT_EQ(all.Selected(), 1u);
  // Halfway through the blend a child stands at 0.5, and the parent's factor of 0.5 brings what
  // reaches it down to 0.25. In this mode both children stay in the list, whatever their weight.
  EXPECT_FLOAT_EQ(static_cast<FactorActivity*>(all.Children()[0].activity)->factor, 0.25f);
  EXPECT_FLOAT_EQ(static_cast<FactorActivity*>(all.Children()[1].activity)->factor, 0.25f);

  // Mode 2: only the child selected at the start, whatever comes later.
  auto& only = StartedComposite<SelectActivity>(make(SelectActivityData::kOnlyFirst));
  ASSERT_EQ(only.Children().Count(), 1u);
  // Pick was still 1 when this selection started, so it holds b. Changing the variable now neither
  // makes a nor starts a blend.
  store->SetInt(pick, 0);
  only.Advance(0.25f, frame, 1.0f);
  ASSERT_EQ(only.Children().Count(), 1u);
  EXPECT_EQ(std::string(only.Describe().Text()), "{Selected 1} b");
}

TEST_F(CompositeActivityTest, SetVisValuesOverridesTheNamedFlagChannelsUntilStopped) {
  oSymbolTable* table = oSymbolTable::Global();
  modelblocks::SkeletonParams params;
  params.nodes = {table->Intern("root", table->Hash("root"), true)};
  params.parents = {255};
  params.bindPose = {0, 0, 0, 0, 0, 0, 0, 1};
  // The extras become the skeleton's flag channels in this order: Gun is bit 0, Light is bit 1 and
  // Door is bit 2 in the masks below.
  params.extras = {table->Intern("Gun", table->Hash("Gun"), true), table->Intern("Light", table->Hash("Light"), true),
                   table->Intern("Door", table->Hash("Door"), true)};
  const std::vector<uint8_t> bytes = modelblocks::BuildSkeletonBlock(params);
  void* block2 = modelblocks::CopyToArena(bytes);
  auto* flagged = static_cast<omModelSkeleton*>(block2);
  ASSERT_TRUE(flagged->FixUp(static_cast<uint32_t>(bytes.size()), false, nullptr, nullptr));
  ASSERT_EQ(flagged->FlagChannelCount(), 3u);
  {
    // The inner scope ends the life of the activity, the host and the instance before the skeleton
    // they use is destroyed and its memory freed.
    std::unique_ptr<omAnimInstance> other(omAnimInstance::Create(flagged, true, false));
    ASSERT_NE(other, nullptr);
    StdHierarchy flaggedHost(other.get(), nullptr);
    // What was there before: Door overridden and set.
    BoneMask::Make(3, false, &other->flagOverrideMask);
    BoneMask::Make(3, false, &other->flagOverrideValues);
    // A state that was there before is needed to tell restoring from clearing: Stop has to bring
    // this bit back.
    other->flagOverrideMask.Set(2);
    other->flagOverrideValues.Set(2);

    const uint32_t entries = block->Alloc(3 * sizeof(SetVisValuesEntryData));
    // The unknown name sits in the middle to show that it is skipped and that the entry after it
    // still takes effect.
    const char* names[] = {"Gun", "NoSuchChannel", "Light"};
    const uint32_t visible[] = {1, 1, 0};
    for (uint32_t i = 0; i < 3; ++i) {
      const uint32_t name = Text(names[i]);
      block->At<SetVisValuesEntryData>(entries)[i].name = Slot<const char>(name);
      block->At<SetVisValuesEntryData>(entries)[i].visible = visible[i];
    }
    const uint32_t record = block->New<SetVisValuesData>();
    block->At<SetVisValuesData>(record)->entries = Slot<const SetVisValuesEntryData>(entries);
    block->At<SetVisValuesData>(record)->count = 3;
    SetVisValuesActivity activity(Wrap(record));
    // Only the host differs, so the fixture's own context is copied and keeps pointing at its own
    // host.
    MotionGraphStartContext flaggedContext = context;
    flaggedContext.host = &flaggedHost;
    activity.Start(flaggedContext, frame);
    // Gun set, Light overridden clear, Door no longer overridden.
    EXPECT_TRUE(other->flagOverrideMask.Test(0));
    EXPECT_TRUE(other->flagOverrideMask.Test(1));
    EXPECT_FALSE(other->flagOverrideMask.Test(2));
    EXPECT_TRUE(other->flagOverrideValues.Test(0));
    EXPECT_FALSE(other->flagOverrideValues.Test(1));
    EXPECT_EQ(std::string(activity.Describe().Text()), "SetVisValues");
    // Stop puts back the masks as they were at the start: Gun and Light lose their override, and
    // Door is overridden and set again.
    activity.Stop(&flaggedHost);
    EXPECT_FALSE(other->flagOverrideMask.Test(0));
    EXPECT_FALSE(other->flagOverrideMask.Test(1));
    EXPECT_TRUE(other->flagOverrideMask.Test(2));
    EXPECT_TRUE(other->flagOverrideValues.Test(2));
  }
  flagged->OnDestroy();
  ResourceArena::Get()->Free(block2);
}

TEST_F(ActivityTransitionTest, TheStandardTypesPlanSmoothingForCompatibleAnimationsAndCrossFadesOtherwise) {
  ActivityFactoryRegistry activitiesByName;
  TransitionFactoryRegistry transitionsByName;
  RegisterStandardActivities(activitiesByName);
  RegisterStandardTransitions(transitionsByName);
  const char* types[] = {"AnimationActivity", "GroupedActivityActivity", "TriggeredActivityActivity",
                         "SelectActivityActivity", "SetVisValuesActivity"};
  // Each of the five types names the cross fade as its default; a smooth transition comes about
  // solely through the check of a matching pair below.
  for (const char* type : types) {
    ASSERT_NE(activitiesByName.Find(type), nullptr) << type;
    EXPECT_STREQ(activitiesByName.Find(type)->DefaultTransition().Text(), "CrossFade");
  }
  ActivitySpec slow;
  ActivitySpec fast = slow;
  fast.speed = 2.0f;
  ActivitySpec run = slow;
  run.name = "run";
  struct Case {
    const char* what;
    const ActivitySpec* to;
    const char* transition;
  };
  const Case cases[] = {{"compatible", &fast, "AnimationActivitySmoothTransition"},
                        {"another animation", &run, "CrossFade"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    oArray<const ActivityDefinition*> sources;
    oArray<const ActivityDefinition*> products;
    sources.Append(Definition(slow));
    products.Append(Definition(*c.to));
    oArray<TransitionRequest*> requests;
    // A source and a product of the same type are planned as a smooth transition if the type's
    // factory can smooth them. Otherwise the default is used, as for "run".
    activitiesByName.BuildTransitions(sources, products, requests);
    ASSERT_GE(requests.Count(), 1u);
    EXPECT_STREQ(requests[0]->GetName(), c.transition);
    // The transition is looked up by the request's name, so a non-null result shows that the
    // planned name is registered.
    MotionGraphTransition* transition = transitionsByName.CreateTransition(requests[0], nullptr);
    EXPECT_NE(transition, nullptr);
    // The transition goes before the requests, as it was made from one of them. Requests are given
    // up through Destroy and not deleted directly.
    delete transition;
    for (TransitionRequest* request : requests) request->Destroy();
  }
}

}  // namespace
