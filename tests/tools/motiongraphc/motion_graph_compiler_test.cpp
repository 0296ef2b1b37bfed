// The compiler's records read back through the runtime's own checks: each
// compiled item is laid into the resource arena as the loader leaves it
// (every pointer slot relocated), passes the runtime's validator and holds
// the fields the source gave.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/motiongraph/animation_activity.h"
#include "engine/motiongraph/composite_activities.h"
#include "engine/motiongraph/joystick_activities.h"
#include "engine/motiongraph/motion_graph_data.h"
#include "engine/motiongraph/motion_graph_node.h"
#include "engine/motiongraph/motion_graph_resources.h"
#include "engine/motiongraph/motion_graph_validate.h"
#include "engine/motiongraph/random_select_activities.h"
#include "engine/motiongraph/sync_blend_activities.h"
#include "src/core/memory/resource_arena.h"
#include "tools/motiongraphc/motion_graph_compiler.h"

namespace {

// One compiled item relocated into the arena.
class Loaded {
 public:
  // Rebuilds what the pointer slots need to be followed. The block's bytes are copied in, then
  // each listed slot is overwritten with the block's start plus the slot's target, turning a
  // position inside the block into an offset from the arena's base. With the block at offset 256,
  // a slot at byte 8 with target 64 ends up holding 320. Bytes that no slot names stay as the
  // compiler wrote them.
  explicit Loaded(const motiongraphc::Block& block) {
    size_ = static_cast<uint32_t>(block.bytes.size());
    // The start is aligned to 16, so a field aligned within the block keeps that alignment in the
    // arena. The four extra bytes are not counted in size_, so the validators are given the
    // block's own length as their limit.
    memory_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(size_ + 4, 16));
    std::memcpy(memory_, block.bytes.data(), size_);
    start_ = ResourceArena::Get()->OffsetOf(memory_);
    for (const auto& [at, target] : block.slots) {
      const uint32_t value = start_ + target;
      // The slot is written as raw bytes because its position is a byte count into untyped memory;
      // it is exactly four bytes wide, the size of the offset.
      std::memcpy(memory_ + at, &value, 4);
    }
  }
  // Needs the arena to be still running. A Loaded that is local to a test body is destroyed before
  // TearDown stops the arena, so it must not be kept in the fixture or in a static.
  ~Loaded() { ResourceArena::Get()->Free(memory_); }
  // Copying is off because two objects holding the same memory_ would free it twice.
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;

  // Views the first byte of the block as the item's root record. Nothing checks T against the
  // item's kind, so the caller picks the type that belongs to it. The pointer is good only while
  // this object lives.
  template <class T>
  const T* Head() const {
    return reinterpret_cast<const T*>(memory_);
  }
  // This is the base of the whole arena, not of the block: the validators take the base together
  // with Start(), which is counted from it.
  const uint8_t* Base() const { return reinterpret_cast<const uint8_t*>(ResourceArena::Get()->Base()); }
  uint32_t Start() const { return start_; }
  uint32_t Size() const { return size_; }

 private:
  uint8_t* memory_ = nullptr;
  uint32_t start_ = 0;
  uint32_t size_ = 0;
};

class MotionGraphCompilerTest : public ::testing::Test {
 protected:
  // The arena is started afresh for each test, since both Loaded and the relocated pointers depend
  // on it. The fatal assertion keeps a test body from running without one.
  void SetUp() override { ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted); }
  void TearDown() override { ResourceArena::Stop(); }

  // Wraps the body in a graph named G, with the attributes placed on the root element. A failed
  // compilation is only an EXPECT, so the call still returns; callers therefore assert the number
  // of items before they index into them.
  std::vector<motiongraphc::Item> Compile(const std::string& body, const char* attributes = "") {
    std::vector<motiongraphc::Item> items;
    std::string error;
    const std::string xml = std::string("<MotionGraph name=\"G\" ") + attributes + ">" + body + "</MotionGraph>";
    EXPECT_TRUE(motiongraphc::CompileMotionGraphXml(xml, &items, &error)) << error;
    return items;
  }
  // The counterpart of Compile for sources that must fail. A source that compiles after all is
  // reported here, and the caller then searches whatever text the error holds.
  static std::string Refused(const std::string& body) {
    std::vector<motiongraphc::Item> items;
    std::string error;
    const std::string xml = "<MotionGraph name=\"G\">" + body + "</MotionGraph>";
    EXPECT_FALSE(motiongraphc::CompileMotionGraphXml(xml, &items, &error));
    return error;
  }
  // Runs the runtime's graph validator over the relocated block. Start() is passed twice because
  // the graph record sits at the block's first byte, the same place Head reads it from. A refusal
  // prints the validator's reason, but the calling test goes on.
  static void Accepted(const Loaded& graph) {
    oStringA reason;
    EXPECT_TRUE(ValidateMotionGraph(graph.Base(), graph.Start(), graph.Size(), graph.Start(),
                                    &MotionGraphComponentRecordRule, &reason))
        << reason.Text();
  }
  // The index counts along the state's own activities attribute, not the order of the Activity
  // elements. With activities="Group Trig Pick", index 0 is Group even when A and B are declared
  // before it. An activity that the state does not list cannot be reached this way, and neither
  // index is checked against its count.
  static const ActivityDefinition* Activity(const MotionGraphData* graph, uint32_t state, uint32_t index) {
    return graph->states.Get()[state].Get()->activities.Get()[index].Get();
  }
};

// Undoes the 16-bit packing of curve values: steps of 1/64 starting at -256. Code 16448 gives 257
// - 256 = 1, and 16256 gives 254 - 256 = -2. The largest code, 65535, gives just under 768. The
// values used in these tests are multiples of 1/64, so they survive the packing exactly.
float Decoded(uint16_t code) { return static_cast<float>(code) / 64.0f - 256.0f; }

TEST_F(MotionGraphCompilerTest, StatesTransitionsCurvesAndRequestsReadBack) {
  // The source leans on forward references: Back names Parked as its fixed destination before that
  // state is declared, and Parked's entry leads to Taxiing, which comes after it. Names must
  // therefore resolve whatever the order of the elements.
  const auto items = Compile(R"(
    <Curve name="Ease"><Point x="0" y="0"/><Point x="1" y="1" kind="3" p="0.5" pb="-2"/></Curve>
    <Activity name="Idle" type="AnimationActivity" animation="Hull_Idle" flags="L"/>
    <Activity name="Roll" type="AnimationActivity" animation="Hull_Taxi" display="Rolling"/>
    <Request name="Fade" type="CrossFade" sources="Idle" products="Roll"/>
    <Transition name="Go" duration="0.4" curve="Ease" requests="Fade" condition="CanGo" routes="1" routeCost="7"/>
    <Transition name="Back" fixed="Parked" loopOnly="1" loopThreshold="0.9" readyToLeave="1"/>
    <State name="Parked" activities="Idle"><Entry transition="Go" to="Taxiing"/></State>
    <State name="Taxiing" activities="Roll"><Entry transition="Back"/></State>)",
                             R"(defaultTransition="Go" modules="StandInDecisions" flags="1")");
  // A source with no Variables or ActionEnum element yields the graph item alone.
  ASSERT_EQ(items.size(), 1u);
  Loaded loaded(items[0].block);
  Accepted(loaded);
  const MotionGraphData* g = loaded.Head<MotionGraphData>();
  ASSERT_EQ(g->stateCount, 2u);
  EXPECT_EQ(g->flags, 1u);
  ASSERT_EQ(g->scriptModuleCount, 1u);
  EXPECT_STREQ(g->scriptModules.Get()[0].Get(), "StandInDecisions");
  const MotionGraphStateData* parked = g->states.Get()[0].Get();
  const MotionGraphStateData* taxiing = g->states.Get()[1].Get();
  ASSERT_EQ(parked->entryCount, 1u);
  const MotionGraphTransitionEntry& go = parked->entries.Get()[0];
  // Addresses are compared, not contents: the entry and the graph's default must share one Go
  // record. Two equal copies would fail here.
  EXPECT_EQ(go.definition.Get(), g->defaultTransition.Get());
  ASSERT_EQ(go.destinationCount, 1u);
  EXPECT_EQ(go.destinations.Get()[0].Get(), taxiing);
  const MotionGraphTransitionDef* def = go.definition.Get();
  EXPECT_FLOAT_EQ(def->duration, 0.4f);
  EXPECT_STREQ(def->conditionName.Get(), "CanGo");
  EXPECT_EQ(def->routes, 1u);
  EXPECT_EQ(def->routeCost, 7u);
  ASSERT_EQ(def->curve.Get()->pointCount, 2u);
  // In a packed point x is a plain float, while y, p and pb are 16-bit codes that have to go
  // through Decoded.
  const MotionGraphPackedPoint& p = def->curve.Get()->points.Get()[1];
  EXPECT_FLOAT_EQ(p.x, 1.0f);
  EXPECT_FLOAT_EQ(Decoded(p.yCode), 1.0f);
  EXPECT_EQ(p.kind, 3u);
  EXPECT_FLOAT_EQ(Decoded(p.pCode), 0.5f);
  EXPECT_FLOAT_EQ(Decoded(p.pbCode), -2.0f);
  ASSERT_EQ(def->requestCount, 1u);
  const MotionGraphTransitionRequestData* fade = def->requests.Get()[0].Get();
  EXPECT_STREQ(fade->typeName.Get(), "CrossFade");
  // The request must point at the very definitions that the states list, Idle in Parked and Roll
  // in Taxiing, so the comparison is again by address.
  EXPECT_EQ(fade->sources.Get()[0].Get(), Activity(g, 0, 0));
  EXPECT_EQ(fade->products.Get()[0].Get(), Activity(g, 1, 0));
  const MotionGraphTransitionDef* back = taxiing->entries.Get()[0].definition.Get();
  ASSERT_NE(back, nullptr);
  // Back's entry gives no destination of its own; the target comes from the transition's fixed
  // attribute and is the Parked record itself.
  EXPECT_EQ(back->fixedDestination.Get(), parked);
  EXPECT_FLOAT_EQ(back->duration, -1.0f);  // absent: the default transition's
  EXPECT_EQ(back->loopOnly, 1u);
  EXPECT_EQ(back->readyToLeave, 1u);
  // Roll sets a display text, which replaces its name; Idle sets none, so its name serves as the
  // display name.
  EXPECT_STREQ(Activity(g, 1, 0)->displayName.Get(), "Rolling");
  EXPECT_STREQ(Activity(g, 0, 0)->displayName.Get(), "Idle");
}

TEST_F(MotionGraphCompilerTest, ActivityRecordsReadBack) {
  // Press is declared but not listed by the state, so it gets into the graph only through the
  // button and the hat that refer to it. Idle is both listed and referred to, which lets the test
  // compare addresses.
  const auto items = Compile(R"(
    <Curve name="Ramp"><Point x="0" y="0"/><Point x="100" y="2"/></Curve>
    <Activity name="Idle" type="AnimationActivity" animation="Hull_Idle" flags="L>F" priority="3" weight="0.5"
              speed="1" speedSource="Speed" speedCurve="Ramp" completionLead="0.25" phaseOutput="IdlePhase">
      <Stream name="Gear#PRIORITY#" type="Float" bone="Body" curve="Ramp"/>
    </Activity>
    <Activity name="Press" type="AnimationActivity" animation="Hull_Shake" flags="+"/>
    <Activity name="Button" type="JoystickButtonActivity" press="Press" hold="Idle" input="GearButton"/>
    <Activity name="Hat" type="JoystickHatActivity" enter="Press" overlay="Idle" input="Look" fadeTime="0.5"/>
    <Activity name="Sync" type="SynchronisedAnimationActivity" group="Gear" waiting="Hull_Idle"
              synced="Hull_GearDeploy" priority="2" syncedLoops="1" blendTime="0.2">
      <Stream name="Lift" list="synced"/>
    </Activity>
    <State name="S" activities="Idle Button Hat Sync"/>)");
  ASSERT_EQ(items.size(), 1u);
  Loaded loaded(items[0].block);
  Accepted(loaded);
  const MotionGraphData* g = loaded.Head<MotionGraphData>();

  // typeRecord carries no type of its own, so the cast has to match the activity's type attribute.
  // A wrong pairing would compile and read unrelated fields.
  const auto* idle = reinterpret_cast<const AnimationActivityData*>(Activity(g, 0, 0)->typeRecord.Get());
  EXPECT_STREQ(Activity(g, 0, 0)->typeName.Get(), "AnimationActivity");
  EXPECT_STREQ(idle->animationName.Get(), "Hull_Idle");
  // The three characters of "L>F" give three bits. The comparison is for equality, so a stray
  // extra bit fails as surely as a missing one.
  EXPECT_EQ(idle->flags, AnimationActivityData::kLooping | AnimationActivityData::kRootMotion |
                             AnimationActivityData::kFireLoopEvent);
  EXPECT_EQ(idle->priority, 3);
  EXPECT_FLOAT_EQ(idle->weight.constant, 0.5f);
  // A weight given as a bare number has no source. The speed has both a constant and a source, and
  // its curve's points are reached through that source record.
  EXPECT_EQ(idle->weight.hasSource, 0u);
  ASSERT_EQ(idle->speed.hasSource, 1u);
  EXPECT_STREQ(idle->speed.source.Get()->name.Get(), "Speed");
  EXPECT_EQ(idle->speed.source.Get()->curve.pointCount, 2u);
  EXPECT_FLOAT_EQ(idle->speed.source.Get()->curve.points.Get()[1].x, 100.0f);
  EXPECT_FLOAT_EQ(idle->completionLead, 0.25f);
  // A field left out of the source must read as a null pointer, not as an empty string.
  EXPECT_TRUE(idle->phaseInput.IsNull());
  EXPECT_STREQ(idle->phaseOutput.Get(), "IdlePhase");
  ASSERT_EQ(idle->streams.count, 1u);
  // The #PRIORITY# marker is kept letter for letter; the compiler does not put the activity's
  // priority in its place.
  EXPECT_STREQ(idle->streams.records.Get()[0].name.Get(), "Gear#PRIORITY#");
  EXPECT_STREQ(idle->streams.records.Get()[0].boneId.Get(), "Body");
  EXPECT_EQ(idle->streams.records.Get()[0].pointCount, 2u);

  const auto* button = reinterpret_cast<const JoystickButtonActivityData*>(Activity(g, 0, 1)->typeRecord.Get());
  EXPECT_EQ(button->hold.Get(), Activity(g, 0, 0));
  // Press has no index in the state, so it is recognised by its display name instead of its
  // address.
  EXPECT_STREQ(button->press.Get()->displayName.Get(), "Press");
  EXPECT_TRUE(button->release.IsNull());
  EXPECT_STREQ(button->input.Get(), "GearButton");

  const auto* hat = reinterpret_cast<const JoystickHatActivityData*>(Activity(g, 0, 2)->typeRecord.Get());
  EXPECT_EQ(hat->overlay.Get(), Activity(g, 0, 0));
  EXPECT_TRUE(hat->hold.IsNull());
  EXPECT_FLOAT_EQ(hat->fadeTime, 0.5f);

  const auto* sync = reinterpret_cast<const SynchronisedAnimationActivityData*>(Activity(g, 0, 3)->typeRecord.Get());
  EXPECT_STREQ(sync->group.Get(), "Gear");
  EXPECT_STREQ(sync->waitingName.Get(), "Hull_Idle");
  EXPECT_STREQ(sync->syncedName.Get(), "Hull_GearDeploy");
  // The stream's list attribute sends it to the synced animation alone; the waiting list must stay
  // empty.
  EXPECT_EQ(sync->waitingStreams.count, 0u);
  ASSERT_EQ(sync->syncedStreams.count, 1u);
  EXPECT_STREQ(sync->syncedStreams.records.Get()[0].name.Get(), "Lift");
  EXPECT_EQ(sync->priority, 2u);
  EXPECT_EQ(sync->syncedLoops, 1u);
  EXPECT_FLOAT_EQ(sync->blendTime, 0.2f);
}

TEST_F(MotionGraphCompilerTest, CompositeSelectingAndProducerRecordsReadBack) {
  // A and B are declared but not listed by the state, and Group, Trig and Pick share them as
  // children. Pick names them as "B A", the reverse of their declaration, so that the order of the
  // stored children can be told from the order of the elements.
  const auto items = Compile(R"(
    <Curve name="Lift"><Point x="0" y="0"/><Point x="1" y="4"/></Curve>
    <Activity name="A" type="AnimationActivity" animation="Hull_Idle"/>
    <Activity name="B" type="AnimationActivity" animation="Hull_Taxi"/>
    <Activity name="Group" type="GroupedActivityActivity" children="A B"/>
    <Activity name="Trig" type="TriggeredActivityActivity" trigger="Bump" child="B" fadeIn="0.1" fadeOut="0.3"/>
    <Activity name="Pick" type="SelectActivityActivity" selection="Gear" children="B A" blendTime="0.5"
              mode="createWhenSelected"/>
    <Activity name="Vis" type="SetVisValuesActivity">
      <Value name="GearDoors" visible="1" word="7"/><Value name="Mast"/></Activity>
    <Activity name="Out" type="DataStreamProducerActivity" stream="Lift#PRIORITY#" streamType="Float" curve="Lift"/>
    <Activity name="Blend" type="VariableBlendedAnimationActivity" priority="4" weight="0.75" variable="Speed"
              flags="L&gt;">
      <Entry animation="Hull_Idle" position="0"/>
      <Entry animation="Hull_Taxi" position="20"><Stream name="Roll"/></Entry>
    </Activity>
    <Activity name="Anims" type="SelectAnimationActivity" blendTime="0.2" priority="1" selection="Canopy_Loop">
      <Animation name="Hull_Idle"/><Animation name="Hull_CanopyOpen"><Stream name="Open"/></Animation>
    </Activity>
    <Activity name="Idles" type="RandomAnimationActivity" playLength="2" fadeTime="0.25" minWeight="0.5"
              maxWeight="1" minWait="1" maxWait="3" priority="2" flags="AO" trigger="Fidget">
      <OneShot animation="Hull_Shake" trigger="0.5"><Stream name="Shook"/></OneShot>
      <Loop animation="Hull_Idle"/>
    </Activity>
    <State name="S" activities="Group Trig Pick Vis Out Blend Anims Idles"/>)");
  ASSERT_EQ(items.size(), 1u);
  Loaded loaded(items[0].block);
  Accepted(loaded);
  const MotionGraphData* g = loaded.Head<MotionGraphData>();
  // Fetches the untyped record of the state's activity at position i, so the numbers used below
  // follow the activities attribute: 0 is Group and 7 is Idles. The returned address points into
  // loaded.
  auto record = [g](uint32_t i) { return Activity(g, 0, i)->typeRecord.Get(); };

  const auto* group = reinterpret_cast<const GroupedActivityData*>(record(0));
  ASSERT_EQ(group->count, 2u);
  EXPECT_STREQ(group->children.Get()[1].Get()->displayName.Get(), "B");

  const auto* trig = reinterpret_cast<const TriggeredActivityData*>(record(1));
  EXPECT_STREQ(trig->trigger.Get(), "Bump");
  EXPECT_STREQ(trig->child.Get()->displayName.Get(), "B");
  EXPECT_FLOAT_EQ(trig->fadeIn, 0.1f);
  EXPECT_FLOAT_EQ(trig->fadeOut, 0.3f);

  const auto* pick = reinterpret_cast<const SelectActivityData*>(record(2));
  EXPECT_STREQ(pick->selection.Get(), "Gear");
  ASSERT_EQ(pick->count, 2u);
  EXPECT_STREQ(pick->children.Get()[0].Get()->displayName.Get(), "B");
  EXPECT_FLOAT_EQ(pick->blendTime, 0.5f);
  EXPECT_EQ(pick->mode, static_cast<uint32_t>(SelectActivityData::kCreateWhenSelected));

  const auto* vis = reinterpret_cast<const SetVisValuesData*>(record(3));
  ASSERT_EQ(vis->count, 2u);
  EXPECT_STREQ(vis->entries.Get()[0].name.Get(), "GearDoors");
  EXPECT_EQ(vis->entries.Get()[0].visible, 1u);
  EXPECT_EQ(vis->entries.Get()[0].word, 7u);
  // Mast gives no visible attribute, and the value then defaults to 0, hidden.
  EXPECT_EQ(vis->entries.Get()[1].visible, 0u);

  // A producer's type record is read as a stream definition directly, with the activity's stream,
  // streamType and curve attributes filling its name, type and points.
  const auto* out = reinterpret_cast<const DataStreamDefData*>(record(4));
  EXPECT_STREQ(out->name.Get(), "Lift#PRIORITY#");
  EXPECT_STREQ(out->type.Get(), "Float");
  EXPECT_TRUE(out->boneId.IsNull());
  ASSERT_EQ(out->pointCount, 2u);
  EXPECT_FLOAT_EQ(Decoded(out->points.Get()[1].yCode), 4.0f);

  const auto* blend = reinterpret_cast<const VariableBlendedAnimationActivityData*>(record(5));
  EXPECT_EQ(blend->priority, 4);
  EXPECT_FLOAT_EQ(blend->weight.constant, 0.75f);
  EXPECT_STREQ(blend->variable.Get(), "Speed");
  // The source spells the second flag as an XML entity, which the parser turns back into ">". It
  // gives the same root motion meaning as the bare character in the other test.
  EXPECT_EQ(blend->flags,
            VariableBlendedAnimationActivityData::kLooping | VariableBlendedAnimationActivityData::kRootMotion);
  ASSERT_EQ(blend->count, 2u);
  EXPECT_STREQ(blend->entries.Get()[1].animation.Get(), "Hull_Taxi");
  EXPECT_FLOAT_EQ(blend->entries.Get()[1].position, 20.0f);
  EXPECT_EQ(blend->entries.Get()[0].streams.count, 0u);
  ASSERT_EQ(blend->entries.Get()[1].streams.count, 1u);
  EXPECT_STREQ(blend->entries.Get()[1].streams.records.Get()[0].name.Get(), "Roll");

  const auto* anims = reinterpret_cast<const SelectAnimationActivityData*>(record(6));
  ASSERT_EQ(anims->count, 2u);
  EXPECT_STREQ(anims->names.Get()[1].Get(), "Hull_CanopyOpen");
  // Stream lists run parallel to the names. Hull_Idle has no stream yet still takes an empty list
  // at index 0; without it, the list of Hull_CanopyOpen would slide to the wrong animation.
  ASSERT_EQ(anims->streamListCount, 2u);
  EXPECT_EQ(anims->streamLists.Get()[0].count, 0u);
  EXPECT_STREQ(anims->streamLists.Get()[1].records.Get()[0].name.Get(), "Open");
  EXPECT_FLOAT_EQ(anims->blendTime, 0.2f);
  EXPECT_EQ(anims->priority, 1);
  EXPECT_STREQ(anims->selection.Get(), "Canopy_Loop");

  // Children are sorted by element name into two arrays, one-shots and loops, each with its own
  // parallel stream lists. The word trigger has two meanings here: a number on a OneShot and a
  // name on the activity itself.
  const auto* idles = reinterpret_cast<const RandomAnimationActivityData*>(record(7));
  ASSERT_EQ(idles->oneShotCount, 1u);
  EXPECT_STREQ(idles->oneShots.Get()[0].animation.Get(), "Hull_Shake");
  EXPECT_FLOAT_EQ(idles->oneShots.Get()[0].trigger, 0.5f);
  ASSERT_EQ(idles->oneShotListCount, 1u);
  EXPECT_STREQ(idles->oneShotLists.Get()[0].records.Get()[0].name.Get(), "Shook");
  ASSERT_EQ(idles->loopingCount, 1u);
  EXPECT_STREQ(idles->looping.Get()[0].Get(), "Hull_Idle");
  EXPECT_EQ(idles->loopingLists.Get()[0].count, 0u);
  EXPECT_FLOAT_EQ(idles->playLength, 2.0f);
  EXPECT_FLOAT_EQ(idles->fadeTime, 0.25f);
  EXPECT_FLOAT_EQ(idles->minWeight, 0.5f);
  EXPECT_FLOAT_EQ(idles->maxWait, 3.0f);
  EXPECT_EQ(idles->priority, 2);
  EXPECT_EQ(idles->flags, RandomAnimationActivityData::kPlayAll | RandomAnimationActivityData::kOverlappingFades);
  EXPECT_STREQ(idles->trigger.Get(), "Fidget");
}

TEST_F(MotionGraphCompilerTest, DecisionNodesWithParameterTablesAndStateIdsReadBack) {
  // The raw string needs its G delimiter: the expression attribute ends in a parenthesis followed
  // by a quote, which would close a plain raw string in the middle of the source.
  const auto items = Compile(R"G(
    <Transition name="Pick" dynamic="Root"/>
    <State name="Parked"><Entry transition="Pick"/></State><State name="Taxiing"/>
    <Node name="Root" type="MotionGraph.VariableResultFloat">
      <Param name="VariableName" string="Speed"/>
      <Input number="1" node="ToParked"/>
      <Input number="2" node="ToTaxi"><Param name="Min" float="1"/><Param name="Max" float="100"/>
        <Table name="Extra"><Param name="Weight" int="3"/></Table></Input>
      <Input node="Script"/>
    </Node>
    <Node name="ToParked" type="MotionGraph.StateOutput" state="Parked"/>
    <Node name="ToTaxi" type="MotionGraph.StateOutput" state="Taxiing"/>
    <Node name="Script" type="StandInDecisions.Choose" expression="Random(3)"/>)G",
                             R"(decision="Root")");
  ASSERT_EQ(items.size(), 1u);
  Loaded loaded(items[0].block);
  Accepted(loaded);
  const MotionGraphData* g = loaded.Head<MotionGraphData>();
  const auto* root = reinterpret_cast<const MotionGraphDecisionNode*>(g->decisionRoot.Get());
  ASSERT_NE(root, nullptr);
  // The dynamically decided transition holds the same tree's address.
  EXPECT_EQ(g->states.Get()[0].Get()->entries.Get()[0].definition.Get()->dynamicDecision, g->decisionRoot.Offset());
  EXPECT_STREQ(root->typeName.Get(), "MotionGraph.VariableResultFloat");
  // A value is stored as two words, the payload first and its type second. Both are needed to
  // rebuild it before a parameter can be looked up by name.
  const MotionGraphValue parameters = MotionGraphValue::FromRecord({root->nativeValue[0], root->nativeValue[1]});
  oStringA variable;
  ASSERT_TRUE(ReadStringParameter(parameters, "VariableName", &variable));
  EXPECT_STREQ(variable.Text(), "Speed");
  ASSERT_EQ(root->childCount, 3u);
  // Children keep the order of the Input elements, so index 1 is the one numbered 2. The Params
  // inside an Input belong to the edge leading to the child, not to the child node.
  const MotionGraphDecisionChild& taxi = root->children.Get()[1];
  EXPECT_EQ(taxi.input, 2u);
  const MotionGraphValue edge = MotionGraphValue::FromRecord({taxi.edge[0], taxi.edge[1]});
  EXPECT_FLOAT_EQ(ReadParameter(edge, "Min").AsFloat(), 1.0f);
  EXPECT_FLOAT_EQ(ReadParameter(edge, "Max").AsFloat(), 100.0f);
  // A nested Table is itself a value in the edge's table, so the lookup is done twice: first
  // Extra, then Weight inside it.
  EXPECT_EQ(ReadParameter(ReadParameter(edge, "Extra"), "Weight").AsInt(), 3);
  const MotionGraphDecisionNode* out = taxi.node.Get();
  EXPECT_EQ(out->nativeValue[1], kMgvStateId);
  // A state id is the arena offset of the state's record, so this word has to be relocated like a
  // pointer slot. Left as a position in the block, it would match only if the block began at
  // offset 0.
  EXPECT_EQ(out->nativeValue[0], g->states.Get()[1].Offset());
  EXPECT_EQ(root->children.Get()[0].node.Get()->nativeValue[0], g->states.Get()[0].Offset());
  EXPECT_EQ(out->parameterKind, 1u);
  EXPECT_EQ(out->parameterPayload, g->states.Get()[1].Offset());
  const MotionGraphDecisionNode* script = root->children.Get()[2].node.Get();
  // The kind tells how to read the payload: 1 on the state output above, where it is the state's
  // offset, and 0 here, where it is the offset of the expression's text.
  EXPECT_EQ(script->parameterKind, 0u);
  EXPECT_STREQ(Ptr32<const char>::FromOffset(script->parameterPayload).Get(), "Random(3)");
  EXPECT_EQ(script->nativeValue[1], static_cast<uint32_t>(kMgvNone));
}

TEST_F(MotionGraphCompilerTest, VariablesAndActionEnumsAreTheirOwnItems) {
  const auto items = Compile(R"(
    <Variables name="HullVars">
      <Variable name="GearDown" type="bool" default="1"/>
      <Variable name="Speed" type="float" min="0" max="80" default="2.5"/>
      <Variable name="Gear" type="integer" min="-1" max="4" default="2"/>
    </Variables>
    <ActionEnum name="CanopyOneShot"><Action name="Open"/><Action name="Close"/></ActionEnum>
    <State name="S"/>)",
                             R"(variables="HullVars")");
  // The graph comes first although its State element is written last; the variables and the action
  // enum follow as items of their own.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].kind, motiongraphc::ItemKind::kGraph);
  ASSERT_EQ(items[1].kind, motiongraphc::ItemKind::kVariableDefs);
  ASSERT_EQ(items[2].kind, motiongraphc::ItemKind::kActionEnum);
  {
    Loaded graph(items[0].block);
    Accepted(graph);
    // The graph refers to its variables by resource name, not by a pointer into the other block,
    // so the items can be loaded separately. The braces free the graph before the variables are
    // laid in.
    const auto* list = graph.Head<MotionGraphData>()->variableDefs.Get();
    ASSERT_EQ(list->count, 1u);
    EXPECT_STREQ(list->items.Get()[0].Get()->resourceName.Get(), "HullVars");
  }
  Loaded vars(items[1].block);
  oStringA reason;
  ASSERT_TRUE(ValidateMotionGraphVariableDefs(vars.Base(), vars.Start(), vars.Size(), vars.Start(), &reason))
      << reason.Text();
  const auto* defs = vars.Head<MotionGraphVariableDefsData>();
  ASSERT_EQ(defs->count, 3u);
  const MotionGraphVariableRecord* r = defs->records.Get();
  EXPECT_STREQ(r[0].name.Get(), "GearDown");
  // The type decides which fields of a record hold its values: the integer fields for a bool or an
  // integer, the float fields for a float.
  EXPECT_EQ(r[0].type, static_cast<uint32_t>(kMotionGraphBool));
  EXPECT_EQ(r[0].defaultInt, 1);
  EXPECT_EQ(r[1].type, static_cast<uint32_t>(kMotionGraphFloat));
  EXPECT_FLOAT_EQ(r[1].maxFloat, 80.0f);
  EXPECT_FLOAT_EQ(r[1].defaultFloat, 2.5f);
  EXPECT_EQ(r[2].type, static_cast<uint32_t>(kMotionGraphInteger));
  EXPECT_EQ(r[2].minInt, -1);
  EXPECT_EQ(r[2].maxInt, 4);
  Loaded actions(items[2].block);
  ASSERT_TRUE(ValidateMotionGraphActionEnum(actions.Base(), actions.Start(), actions.Size(), actions.Start(), &reason))
      << reason.Text();
  const auto* e = actions.Head<MotionGraphActionEnumData>();
  ASSERT_EQ(e->count, 2u);
  EXPECT_STREQ(e->names.Get()[1].Get(), "Close");
}

TEST_F(MotionGraphCompilerTest, BadSourcesAreRefusedWithTheReason) {
  // Reasons are fragments, because the full message may say more around them. The curve case shows
  // where its range comes from: 900 would need the code (900 + 256) * 64 = 73984, which does not
  // fit in 16 bits. The misspelt "wieght" must be refused, since ignoring it would quietly leave
  // the weight at its default.
  struct Case {
    const char* body;
    const char* reason;
  } const cases[] = {
      {R"(<State name="S" activities="Nope"/>)", "no activity \"Nope\""},
      {R"(<State name="S"/><State name="S"/>)", "the name is used twice"},
      {R"(<Activity name="A" type="TwirlActivity"/>)", "writes no record of type \"TwirlActivity\""},
      {R"(<Activity name="A" type="AnimationActivity" animation="X" flags="Q"/>)", "no flag 'Q'"},
      {R"(<Activity name="A" type="AnimationActivity" animation="X" priority="256"/>)", "\"priority\""},
      {R"(<Activity name="A" type="AnimationActivity" animation="X" wieght="1"/>)", "no field \"wieght\""},
      {R"(<Curve name="C"><Point x="0" y="900"/></Curve>)", "[-256, 768)"},
      {R"(<Node name="N" type="MotionGraph.StateOutput" state="Nowhere"/>)", "no state \"Nowhere\""},
      {R"(<Node name="N" type="T"><Param name="X" int="1" float="2"/></Node>)", "exactly one of"},
      {R"(<Variables name="V"><Variable name="X" type="double"/></Variables>)", "\"type\" is none of"},
      {R"(<Transition name="T" duration="soon"/>)", "is not a number"},
      {R"(<Widget name="W"/>)", "does not belong in <MotionGraph>"},
      {R"(<Activity name="A" type="SelectActivityActivity" mode="sometimes"/>)", "\"mode\" is none of"},
      {R"(<Activity name="A" type="GroupedActivityActivity"><Stream name="S"/></Activity>)",
       "<Stream> does not belong in <Activity>"},
      {R"(<Activity name="A" type="VariableBlendedAnimationActivity"/>)", "\"variable\" is missing"},
  };
  for (const Case& c : cases) {
    const std::string error = Refused(c.body);
    // The source is printed with the error because the loop goes on after a failure, and the
    // message alone might not show which case it came from.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.body << " -> " << error;
  }
}

TEST_F(MotionGraphCompilerTest, PackHoldsEveryItemUnderItsType) {
  const auto items = Compile(R"(<Variables name="V"><Variable name="X" type="bool"/></Variables>
    <ActionEnum name="E"><Action name="A"/></ActionEnum><State name="S"/>)");
  PackWriterOutput out;
  std::string error;
  ASSERT_TRUE(motiongraphc::WriteMotionGraphPack(items, &out, &error)) << error;
  EXPECT_FALSE(out.main.empty());
  // The copy repeats the graph item, so two items share both kind and name, and the writer must
  // refuse the pack instead of letting one replace the other.
  std::vector<motiongraphc::Item> twice = items;
  twice.push_back(items[0]);
  EXPECT_FALSE(motiongraphc::WriteMotionGraphPack(twice, &out, &error));
  EXPECT_NE(error.find("written twice"), std::string::npos) << error;
}

}  // namespace
