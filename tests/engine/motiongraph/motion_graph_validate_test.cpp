/*
 * Checks the motion graph validator by laying out a small, whole graph in a memory block, damaging
 * one spot and expecting a refusal that names that spot. SampleGraph builds the graph and keeps
 * the offsets of the parts that cases damage; TypedRecord then gives one of its activities another
 * type and record. The table-driven tests build a fresh block for each case, apply the case's
 * change and only then run the validator, so no case sees another's damage. The rules passed to a
 * check decide how large a type's record must be and whether it must exist. Variable definitions
 * have an entry point of their own and are tested last, without a graph.
 */
#include "engine/motiongraph/motion_graph_validate.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/motiongraph/activity_types.h"
#include "engine/motiongraph/animation_activity.h"
#include "engine/motiongraph/composite_activities.h"
#include "engine/motiongraph/joystick_activities.h"
#include "engine/motiongraph/motion_graph_node.h"
#include "engine/motiongraph/random_select_activities.h"
#include "engine/motiongraph/sync_blend_activities.h"
#include "tests/engine/motiongraph/motion_graph_fixture.h"

namespace {

// Two states "A" and "B" with one activity each (and one shared), A's entry
// to B with a curve, a condition and a named request, a fixed-destination
// default transition, two variable lists, two modules and a parameter
// script.
struct SampleGraph {
  explicit SampleGraph(GraphBlock& b) : block(b) {
    // Returns the new definition's offset, not a pointer, since tables and slots in the block
    // refer to their targets by offset. A record of 0 leaves the activity without a type record,
    // as for the shared one.
    auto activity = [&](const char* type, const char* name, uint32_t record) {
      const uint32_t def = b.New<ActivityDefinition>();
      b.At<ActivityDefinition>(def)->typeName = Slot<const char>(b.Text(type));
      b.At<ActivityDefinition>(def)->displayName = Slot<const char>(b.Text(name));
      b.At<ActivityDefinition>(def)->typeRecord = Slot<const uint8_t>(record);
      return def;
    };
    // Idle and walk get exactly the 16 bytes that SixteenByteRecords asks for. Changing either
    // number alone would let the acceptance test measure a record that is not there in full.
    idle = activity("AnimationActivity", "Idle", b.Alloc(16));
    walk = activity("AnimationActivity", "Walk", b.Alloc(16));
    // Has no record and a type that neither rule function below requires one for, so it shows that
    // a missing record is accepted where the type keeps none.
    shared = activity("TestActivity", "Shared", 0);

    // Built after the activities because its tables hold their offsets. It takes idle as source
    // and walk as product, so the validator reaches walk from here as well as from state B.
    request = b.New<MotionGraphTransitionRequestData>();
    auto* r = b.At<MotionGraphTransitionRequestData>(request);
    r->sourceCount = 1;
    r->productCount = 1;
    r->sources = Slot<Ptr32<ActivityDefinition>>(b.Table({idle}));
    r->products = Slot<Ptr32<ActivityDefinition>>(b.Table({walk}));
    r->typeName = Slot<const char>(b.Text("CrossFade"));
    // The activities name the request back: a ring of references.
    b.At<ActivityDefinition>(idle)->requestCount = 1;
    // Closes the ring: idle names the request, and the request's sources name idle. A validator
    // that followed references without remembering what it had visited would not return from this
    // graph.
    b.At<ActivityDefinition>(idle)->requests = Slot<Ptr32<MotionGraphTransitionRequestData>>(b.Table({request}));

    stateA = b.New<MotionGraphStateData>();
    stateB = b.New<MotionGraphStateData>();
    b.At<MotionGraphStateData>(stateA)->activityCount = 2;
    // The shared activity stands in the tables of both states, so a whole graph must pass although
    // one definition is reached twice.
    b.At<MotionGraphStateData>(stateA)->activities = Slot<Ptr32<ActivityDefinition>>(b.Table({idle, shared}));
    b.At<MotionGraphStateData>(stateB)->activityCount = 2;
    b.At<MotionGraphStateData>(stateB)->activities = Slot<Ptr32<ActivityDefinition>>(b.Table({walk, shared}));

    curve = b.New<MotionGraphCurveData>();
    b.At<MotionGraphCurveData>(curve)->pointCount = 2;
    // Two points of 12 bytes each fill these 24 bytes. A curve's count and its allocation have to
    // change together, or the sample itself would be refused.
    b.At<MotionGraphCurveData>(curve)->points = Slot<const MotionGraphPackedPoint>(b.Alloc(24));

    toB = b.New<MotionGraphTransitionDef>();
    auto* t = b.At<MotionGraphTransitionDef>(toB);
    t->curve = Slot<MotionGraphCurveData>(curve);
    t->conditionName = Slot<const char>(b.Text("Go"));
    t->requestCount = 1;
    t->requests = Slot<Ptr32<MotionGraphTransitionRequestData>>(b.Table({request}));
    t->duration = -1.0f;

    // The state's entries slot leads straight to entry records laid one after another, while
    // destinations leads to a table of offsets. With entryCount 1 a single allocated entry is the
    // whole array.
    entry = b.New<MotionGraphTransitionEntry>();
    auto* e = b.At<MotionGraphTransitionEntry>(entry);
    e->definition = Slot<MotionGraphTransitionDef>(toB);
    e->destinationCount = 1;
    e->destinations = Slot<Ptr32<MotionGraphStateData>>(b.Table({stateB}));
    b.At<MotionGraphStateData>(stateA)->entryCount = 1;
    b.At<MotionGraphStateData>(stateA)->entries = Slot<MotionGraphTransitionEntry>(entry);

    fallback = b.New<MotionGraphTransitionDef>();
    // Has no curve, condition or requests, so the sample also proves that a transition may leave
    // those out. Its destination sits in the definition itself, unlike that of the entry above.
    b.At<MotionGraphTransitionDef>(fallback)->fixedDestination = Slot<MotionGraphStateData>(stateA);

    // A variable list reference is one word holding the offset of its name. The list is therefore
    // two hops from a name: list to table, table to reference word, reference word to text.
    const uint32_t varsA = b.Alloc(4);
    b.Word(varsA, b.Text("HullVars"));
    const uint32_t varsB = b.Alloc(4);
    b.Word(varsB, b.Text("GearVars"));
    // The list is a count followed by the offset of the table, which is why cases overwrite the
    // word at varList to change the count and read the one at varList + 4 to find the table.
    varList = b.Alloc(8);
    b.Word(varList, 2);
    b.Word(varList + 4, b.Table({varsA, varsB}));

    graph = b.New<MotionGraphData>();
    auto* g = b.At<MotionGraphData>(graph);
    g->variableDefs = Slot<MotionGraphPtrList<MotionGraphVariableDefsRef>>(varList);
    // The decision tree shares its leaf between both inputs of the root.
    leaf = b.New<MotionGraphDecisionNode>();
    b.At<MotionGraphDecisionNode>(leaf)->typeName = Slot<const char>(b.Text("StandInDecisions.Leaf"));
    // The payload is stored as a plain offset, here that of an expression text. The validator has
    // to find the text's end inside the block, which a later case takes away.
    b.At<MotionGraphDecisionNode>(leaf)->parameterPayload = b.Text("1 + 1");
    root = b.New<MotionGraphDecisionNode>();
    const uint32_t inputs = b.Alloc(2 * sizeof(MotionGraphDecisionChild));
    // Both inputs lead to the same leaf, which must be accepted: sharing a node is not a cycle.
    // The first edge carries no value here, which leaves it free for the case that gives it a bad
    // table.
    b.At<MotionGraphDecisionChild>(inputs)[0] = {0, Slot<MotionGraphDecisionNode>(leaf), {0, 0}};
    b.At<MotionGraphDecisionChild>(inputs)[1] = {1, Slot<MotionGraphDecisionNode>(leaf), {0, 0}};
    b.At<MotionGraphDecisionNode>(root)->typeName = Slot<const char>(b.Text("StandInDecisions.Choose"));
    b.At<MotionGraphDecisionNode>(root)->parameterKind = 1;
    b.At<MotionGraphDecisionNode>(root)->childCount = 2;
    b.At<MotionGraphDecisionNode>(root)->children = Slot<const MotionGraphDecisionChild>(inputs);
    // A third way to the leaf, through a transition instead of the root. Damage to the leaf can
    // thus be found from either side, and both must report it with the same words.
    b.At<MotionGraphTransitionDef>(toB)->dynamicDecision = leaf;
    // Native values: a parameter table on the root and the second edge, a
    // transition reference on the leaf.
    entries = b.Alloc(2 * sizeof(MotionGraphParameterEntry));
    // The value is a payload and its kind. For a static string the payload is the offset of the
    // text, so it needs the same search for an end as any other name.
    b.At<MotionGraphParameterEntry>(entries)[0] = {Slot<const char>(b.Text("VariableName")),
                                                   {b.Text("Speed"), kMgvStaticString}};
    // For a state id the payload is the offset of a state, and it must be one that the graph
    // lists. Lying inside the block is not enough, as a later case with an activity's offset
    // shows.
    b.At<MotionGraphParameterEntry>(entries)[1] = {Slot<const char>(b.Text("Target")), {stateB, kMgvStateId}};
    parameters = b.New<MotionGraphParameterBlock>();
    *b.At<MotionGraphParameterBlock>(parameters) = {Slot<const MotionGraphParameterEntry>(entries), 2};
    // One parameter table serves both the root and its second edge, so damaging the table or its
    // entries touches both users.
    b.At<MotionGraphDecisionNode>(root)->nativeValue[0] = parameters;
    b.At<MotionGraphDecisionNode>(root)->nativeValue[1] = kMgvStaticTable;
    b.At<MotionGraphDecisionChild>(inputs)[1].edge[0] = parameters;
    b.At<MotionGraphDecisionChild>(inputs)[1].edge[1] = kMgvStaticTable;
    // A state id may name a transition definition as well as a state: this leaf holds the offset
    // of toB and the whole graph still passes.
    b.At<MotionGraphDecisionNode>(leaf)->nativeValue[0] = toB;
    b.At<MotionGraphDecisionNode>(leaf)->nativeValue[1] = kMgvStateId;
    g->decisionRoot = Slot<const uint8_t>(root);
    g->scriptModuleCount = 2;
    // The table holds offsets of texts, so each module name is checked through its own word. The
    // first word is the one that the module name case overwrites.
    g->scriptModules = Slot<Ptr32<const char>>(b.Table({b.Text("StandInDecisions"), b.Text("Helpers")}));
    g->parameterScript = Slot<const char>(b.Text("return {}"));
    g->defaultTransition = Slot<MotionGraphTransitionDef>(fallback);
    g->stateCount = 2;
    g->states = Slot<Ptr32<MotionGraphStateData>>(b.Table({stateA, stateB}));
  }

  // Reads the graph offset at the time of the call, so a case can move the graph record by
  // assigning that member. Without rules the graph's own structure is still checked in full, which
  // is all that the first corruption table needs.
  bool Check(oStringA* error, MotionGraphRecordRules rules = nullptr) const {
    return ValidateMotionGraph(block.Base(), block.Start(), block.Size(), graph, rules, error);
  }
  MotionGraphData* Graph() { return block.At<MotionGraphData>(graph); }

  // Held by reference: the block has to be declared before the sample and outlive it, as it is in
  // each test.
  GraphBlock& block;
  uint32_t idle = 0, walk = 0, shared = 0, request = 0, stateA = 0, stateB = 0, curve = 0, toB = 0, entry = 0;
  // Here entries is the decision tree's array of named parameters, whereas entry above is state
  // A's transition entry. The two are easily mixed up when writing a case.
  uint32_t fallback = 0, varList = 0, graph = 0, leaf = 0, root = 0, entries = 0, parameters = 0;
};

// Gives each type's rule: the record size in bytes, then whether the record must be present. Only
// the animation type has a record here, and its 16 bytes match what SampleGraph allocates.
MotionGraphRecordRule SixteenByteRecords(const char* type) {
  const bool animation = std::strcmp(type, "AnimationActivity") == 0;
  return {animation ? 16u : 0u, animation, nullptr};
}
// Asks for 1 << 20 = 1048576 bytes per animation record, far more than the sample block has left,
// so a record that starts at a good offset must still be refused for its size.
MotionGraphRecordRule HugeRecords(const char* type) {
  const bool animation = std::strcmp(type, "AnimationActivity") == 0;
  return {animation ? 1u << 20 : 0u, animation, nullptr};
}

using MotionGraphValidateTest = ArenaTest;

TEST_F(MotionGraphValidateTest, AWholeGraphIsAcceptedAndItsRingOfReferencesEnds) {
  GraphBlock block;
  SampleGraph sample(block);
  oStringA error;
  // The graph has to pass both without rules and with rules that its records meet. All the
  // refusals below rest on this: they show something only because the undamaged sample is
  // accepted.
  EXPECT_TRUE(sample.Check(&error)) << error.Text();
  EXPECT_TRUE(sample.Check(&error, &SixteenByteRecords)) << error.Text();
}

TEST_F(MotionGraphValidateTest, EveryCorruptionIsRefusedWithItsReason) {
  struct Case {
    const char* what;
    // Runs on a finished sample and may change the block or the sample's own offsets. It should
    // break one thing only, since the validator's message is compared with a single reason.
    std::function<void(SampleGraph&)> corrupt;
    // A fragment that must occur in the message. It proves that the intended check refused the
    // graph, not some other check that happened to fail first.
    const char* reason;
  };
  // The same wrap happens for any element size divisible by four: the product comes out as the
  // size of one element. A 32-bit size check would therefore see one element and accept the count.
  // Cases that use 100000 instead overrun the block without wrapping.
  const uint32_t kHuge = 0x40000001u;  // times 4 wraps to 4 in 32 bits
  // Small offsets such as 4, 8 and 12 lie before the block's start and so count as outside. They
  // are multiples of four, which leaves the range, not the alignment, as the reason for the
  // refusal.
  const Case cases[] = {
      {"graph record past the block end", [](SampleGraph& s) { s.graph = s.block.Start() + s.block.Size() - 8; },
       "graph record lies outside"},
      {"state count past the block", [&](SampleGraph& s) { s.Graph()->stateCount = kHuge; }, "states do not fit"},
      {"state pointer outside the block",
       [](SampleGraph& s) { s.block.Word(s.Graph()->states.Offset() + 4, s.block.Start() + s.block.Size()); },
       "state 1 lies outside"},
      {"activity count wrapping",
       [&](SampleGraph& s) { s.block.At<MotionGraphStateData>(s.stateA)->activityCount = kHuge; },
       "activities do not fit"},
      {"entry count past the block",
       [](SampleGraph& s) { s.block.At<MotionGraphStateData>(s.stateA)->entryCount = 100000; },
       "transition entries do not fit"},
      {"destination that is no state",
       [](SampleGraph& s) {
         // Idle's offset is inside the block and well formed, but it belongs to an activity. The
         // destination must be compared with the graph's own states to notice this.
         s.block.Word(s.block.At<MotionGraphTransitionEntry>(s.entry)->destinations.Offset(), s.idle);
       },
       "destination 0 is no state of this graph"},
      {"entry without definition",
       [](SampleGraph& s) { s.block.At<MotionGraphTransitionEntry>(s.entry)->definition = nullptr; },
       "has no definition"},
      {"fixed destination that is no state",
       [](SampleGraph& s) {
         // Points at a transition definition, which again lies inside the block, so only the
         // comparison with the state table can refuse it.
         s.block.At<MotionGraphTransitionDef>(s.fallback)->fixedDestination = Slot<MotionGraphStateData>(s.toB);
       },
       "fixed destination is no state"},
      {"curve points past the block",
       [](SampleGraph& s) { s.block.At<MotionGraphCurveData>(s.curve)->pointCount = 100000; }, "points do not fit"},
      {"condition name without end",
       [](SampleGraph& s) {
         // The name starts four bytes before the end and all four are filled, so a search for the
         // NUL reaches the block's end without finding one. It has to stop there and refuse the
         // graph instead of reading on.
         const uint32_t last = s.block.Start() + s.block.Size() - 4;
         std::memset(s.block.Base() + last, 'x', 4);
         s.block.At<MotionGraphTransitionDef>(s.toB)->conditionName = Slot<const char>(last);
       },
       "condition name does not end"},
      {"request sources past the block",
       [&](SampleGraph& s) { s.block.At<MotionGraphTransitionRequestData>(s.request)->sourceCount = kHuge; },
       "sources and"},
      {"request source outside the block",
       [](SampleGraph& s) {
         // Overwrites the first word of the sources table. The message speaks of an activity
         // definition because the table itself is still whole and only the definition it names is
         // out of range.
         s.block.Word(s.block.At<MotionGraphTransitionRequestData>(s.request)->sources.Offset(), 8);
       },
       "activity definition lies outside"},
      {"activity without type name", [](SampleGraph& s) { s.block.At<ActivityDefinition>(s.walk)->typeName = nullptr; },
       "type name does not end"},
      {"activity request table past the block",
       [&](SampleGraph& s) { s.block.At<ActivityDefinition>(s.idle)->requestCount = kHuge; },
       "transition requests do not fit"},
      {"module name outside", [](SampleGraph& s) { s.block.Word(s.Graph()->scriptModules.Offset(), 4); },
       "script module name 0"},
      {"module count past the block", [&](SampleGraph& s) { s.Graph()->scriptModuleCount = kHuge; },
       "script module names do not fit"},
      {"variable list count past the block", [&](SampleGraph& s) { s.block.Word(s.varList, kHuge); },
       "variable definition names do not fit"},
      {"variable list name outside",
       [](SampleGraph& s) {
         // Follows the list to its table and the table's first word to the reference, then
         // replaces the name offset there. Table and reference stay valid, so the refusal has to
         // come from the name.
         const uint32_t table = *s.block.At<uint32_t>(s.varList + 4);
         s.block.Word(*s.block.At<uint32_t>(table), 4);
       },
       "variable definition name 0 lies outside"},
      {"decision root outside", [](SampleGraph& s) { s.Graph()->decisionRoot = Slot<const uint8_t>(12); },
       "decision node lies outside"},
      {"decision node without type name",
       [](SampleGraph& s) { s.block.At<MotionGraphDecisionNode>(s.leaf)->typeName = nullptr; },
       "decision node's type name"},
      {"decision expression without end",
       [](SampleGraph& s) {
         // Two filled bytes are enough: the expression starts inside the block, yet no NUL follows
         // before the end.
         const uint32_t last = s.block.Start() + s.block.Size() - 2;
         std::memset(s.block.Base() + last, 'x', 2);
         s.block.At<MotionGraphDecisionNode>(s.leaf)->parameterPayload = last;
       },
       "parameter expression"},
      {"decision inputs past the block",
       [&](SampleGraph& s) { s.block.At<MotionGraphDecisionNode>(s.root)->childCount = kHuge; }, "inputs do not fit"},
      {"decision node its own descendant",
       [](SampleGraph& s) {
         // Reuses the root's child array with a count of 1, so the leaf's only input is the leaf
         // itself. Unlike a ring of activities, which is accepted, a decision node that reaches
         // itself must be refused.
         auto* leaf = s.block.At<MotionGraphDecisionNode>(s.leaf);
         leaf->childCount = 1;
         leaf->children = s.block.At<MotionGraphDecisionNode>(s.root)->children;  // leads to the leaf again
       },
       "own descendant"},
      {"dynamic decision outside",
       [](SampleGraph& s) { s.block.At<MotionGraphTransitionDef>(s.toB)->dynamicDecision = 8; },
       "decision node lies outside"},
      {"unaligned state", [](SampleGraph& s) { s.block.Word(s.Graph()->states.Offset(), s.stateA + 2); },
       "state 0 lies outside"},
      {"native string parameter without end",
       [](SampleGraph& s) {
         // The string is the value of the first parameter, so the validator has to go from the
         // root's table through the entry to the text before it can notice the missing end.
         const uint32_t last = s.block.Start() + s.block.Size() - 2;
         std::memset(s.block.Base() + last, 'x', 2);
         s.block.At<MotionGraphParameterEntry>(s.entries)[0].value.payload = last;
       },
       "string parameter does not end"},
      {"parameter table past the block",
       [](SampleGraph& s) {
         // Leaves four bytes before the end, too few for the table's slot and count together. The
         // offset is in range, so a check of the start alone would accept it.
         s.block.At<MotionGraphDecisionNode>(s.root)->nativeValue[0] = s.block.Start() + s.block.Size() - 4;
       },
       "parameter table lies outside"},
      {"parameter entries past the block",
       [&](SampleGraph& s) { s.block.At<MotionGraphParameterBlock>(s.parameters)->count = kHuge; },
       "parameters do not fit"},
      {"parameter name outside",
       [](SampleGraph& s) { s.block.At<MotionGraphParameterEntry>(s.entries)[1].name = Slot<const char>(4); },
       "parameter 1: its name"},
      {"edge table outside",
       [](SampleGraph& s) {
         // Works on the first input because its edge is empty in the sample. The second input's
         // table stays valid, so the refusal shows that each edge is looked at and not only the
         // nodes' own values.
         auto* inputs =
             s.block.At<MotionGraphDecisionChild>(s.block.At<MotionGraphDecisionNode>(s.root)->children.Offset());
         inputs[0].edge[0] = 12;
         // The kind decides how the payload is read. Setting the payload alone would not make it a
         // table, and the case would no longer test what its name says.
         inputs[0].edge[1] = kMgvStaticTable;
       },
       "parameter table lies outside"},
      {"state reference to an activity",
       [](SampleGraph& s) { s.block.At<MotionGraphParameterEntry>(s.entries)[1].value.payload = s.idle; },
       "names a state that is not one of this graph"},
      {"state output naming no record",
       [](SampleGraph& s) { s.block.At<MotionGraphDecisionNode>(s.leaf)->nativeValue[0] = 0; },
       "names a state that is not one of this graph"},
  };
  // For the state id cases a payload of 0 is refused like a wrong one: it does not stand for "no
  // state".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GraphBlock block;
    SampleGraph sample(block);
    // Has to come after the sample is complete and before the check. Damage done earlier could be
    // overwritten by the sample's own construction.
    c.corrupt(sample);
    oStringA error;
    EXPECT_FALSE(sample.Check(&error));
    // The refusal alone could have come from any check; finding the case's fragment ties it to the
    // right one. On a mismatch the message that was really given is printed.
    EXPECT_NE(std::strstr(error.Text(), c.reason), nullptr) << error.Text();
  }
}

TEST_F(MotionGraphValidateTest, TypeRecordsAreCheckedAtTheirTypesSize) {
  GraphBlock block;
  SampleGraph sample(block);
  oStringA error;
  // The block is undamaged here and only the rule differs, so the same sample can be used again
  // for the second half of the test.
  EXPECT_FALSE(sample.Check(&error, &HugeRecords));
  EXPECT_NE(std::strstr(error.Text(), "record lies outside"), nullptr) << error.Text();
  // A type that keeps a record must have one.
  block.At<ActivityDefinition>(sample.walk)->typeRecord = nullptr;
  // Back to the 16-byte rule, so that size is no longer a reason to refuse. Idle still has its
  // record; only walk's missing one can fail.
  EXPECT_FALSE(sample.Check(&error, &SixteenByteRecords));
  EXPECT_NE(std::strstr(error.Text(), "has no record"), nullptr) << error.Text();
}

// The state A activity of the sample graph ("Idle") retyped with a record of
// its type; the standard rules check it.
struct TypedRecord {
  explicit TypedRecord(SampleGraph& s) : sample(s), b(s.block) {}

  // Rewrites idle's definition in place, so whatever already refers to idle (state A, the request,
  // or a group that holds it) sees the new type and record. A record of 0 means none. It is the
  // last step of a case, once the record is filled in.
  void Use(const char* type, uint32_t record) {
    b.At<ActivityDefinition>(sample.idle)->typeName = Slot<const char>(b.Text(type));
    b.At<ActivityDefinition>(sample.idle)->typeRecord = Slot<const uint8_t>(record);
  }
  // A text that runs to the block's end without its NUL.
  uint32_t Unended() {
    // The three filled bytes are the block's last. Anything the case allocates afterwards must not
    // reach them, or a NUL written there would give the text an end and the case would lose its
    // point.
    const uint32_t last = b.Start() + b.Size() - 3;
    std::memset(b.Base() + last, 'x', 3);
    return last;
  }
  // Despite its name the offset is inside the block, with exactly the given number of bytes left.
  // A 20-byte record at PastEnd(16) is 4 bytes short. Multiples of four are passed for records, so
  // that size and not alignment is what fails.
  uint32_t PastEnd(uint32_t bytes) const { return b.Start() + b.Size() - bytes; }
  // A whole animation record: name, a weight from a variable through a
  // curve, one data stream with its curve.
  uint32_t Animation() {
    // Fills the members source and stream on the way, through which cases reach the inner records.
    // A second call replaces them, so they always belong to the animation built last.
    const uint32_t record = b.New<AnimationActivityData>();
    auto* a = b.At<AnimationActivityData>(record);
    a->animationName = Slot<const char>(b.Text("Idle"));
    source = b.New<ActivityParamSourceData>();
    b.At<ActivityParamSourceData>(source)->name = Slot<const char>(b.Text("Speed"));
    b.At<ActivityParamSourceData>(source)->curve = {2, Slot<const MotionGraphPackedPoint>(b.Alloc(24))};
    a = b.At<AnimationActivityData>(record);
    // The second field decides whether the source is read: with 1 the validator follows it, with 0
    // the weight is the constant in the first field and the source is ignored, even one outside
    // the block.
    a->weight = {1.0f, 1, Slot<const ActivityParamSourceData>(source)};
    a->phaseOutput = Slot<const char>(b.Text("IdlePhase"));
    stream = b.New<DataStreamDefData>();
    auto* d = b.At<DataStreamDefData>(stream);
    d->name = Slot<const char>(b.Text("Lift#PRIORITY#"));
    d->pointCount = 1;
    // One point takes 12 bytes, which matches the count of 1 set above.
    d->points = Slot<const MotionGraphPackedPoint>(b.Alloc(12));
    b.At<AnimationActivityData>(record)->streams = {1, Slot<const DataStreamDefData>(stream)};
    return record;
  }
  // A definition of the given type and record, for a composite's children.
  uint32_t Definition(const char* type, uint32_t record) {
    // Not added to any state: it is checked only if a composite, trigger or joystick record refers
    // to it. Cases use that to prove that the validator follows such references.
    const uint32_t def = b.New<ActivityDefinition>();
    b.At<ActivityDefinition>(def)->typeName = Slot<const char>(b.Text(type));
    b.At<ActivityDefinition>(def)->typeRecord = Slot<const uint8_t>(record);
    return def;
  }
  uint32_t Grouped(std::initializer_list<uint32_t> children) {
    const uint32_t record = b.New<GroupedActivityData>();
    // An empty list is allowed and gives a group with a count of 0, which one case then raises
    // without adding children.
    const uint32_t table = b.Table(children);
    *b.At<GroupedActivityData>(record) = {Slot<const Ptr32<const ActivityDefinition>>(table),
                                          static_cast<uint32_t>(children.size())};
    return record;
  }

  SampleGraph& sample;
  GraphBlock& b;
  uint32_t source = 0, stream = 0;
};

TEST_F(MotionGraphValidateTest, StandardRecordsAreReadOnlyOnceWholeTruncatedOnesRefuseTheGraph) {
  struct Case {
    const char* what;
    std::function<void(TypedRecord&)> build;
    // Also a fragment of the message, as in the test above. Some fragments carry the record size,
    // such as "record size 20", and so pin down the layout of the type as well.
    const char* reason;  // null: accepted
  };
  // In the messages this count appears in decimal as 1073741825.
  const uint32_t kHuge = 0x40000001u;
  const Case cases[] = {
      {"whole animation record", [](TypedRecord& t) { t.Use("AnimationActivity", t.Animation()); }, nullptr},
      {"animation record cut by the block end",
       [](TypedRecord& t) { t.Use("AnimationActivity", t.PastEnd(sizeof(AnimationActivityData) - 8)); },
       "record lies outside"},
      {"animation type without record", [](TypedRecord& t) { t.Use("AnimationActivity", 0); }, "has no record"},
      {"animation name without end",
       [](TypedRecord& t) {
         // The record is whole and only its name is replaced, so the refusal must come from
         // reading the record's contents and not from measuring it.
         const uint32_t record = t.Animation();
         t.b.At<AnimationActivityData>(record)->animationName = Slot<const char>(t.Unended());
         t.Use("AnimationActivity", record);
       },
       "activity 'AnimationActivity': its animation name does not end"},
      {"weight source cut by the block end",
       [](TypedRecord& t) {
         const uint32_t record = t.Animation();
         // Eight bytes are left, fewer than a source record needs. The weight's second field is
         // still 1, so the source is followed.
         t.b.At<AnimationActivityData>(record)->weight.source = Slot<const ActivityParamSourceData>(t.PastEnd(8));
         t.Use("AnimationActivity", record);
       },
       "parameter's source lies outside"},
      {"weight curve points past the block",
       [&](TypedRecord& t) {
         const uint32_t record = t.Animation();
         t.b.At<ActivityParamSourceData>(t.source)->curve.pointCount = kHuge;
         t.Use("AnimationActivity", record);
       },
       "curve's 1073741825 points do not fit"},
      {"a constant weight's source is not read",
       [](TypedRecord& t) {
         const uint32_t record = t.Animation();
         // The source offset 8 lies before the block, yet the graph passes because the second
         // field is 0. Checking the source regardless would refuse whole graphs with constant
         // weights.
         t.b.At<AnimationActivityData>(record)->weight = {1.0f, 0, Slot<const ActivityParamSourceData>(8)};
         t.Use("AnimationActivity", record);
       },
       nullptr},
      {"stream count past the block",
       [&](TypedRecord& t) {
         const uint32_t record = t.Animation();
         t.b.At<AnimationActivityData>(record)->streams.count = kHuge;
         t.Use("AnimationActivity", record);
       },
       "data streams do not fit"},
      {"stream bone name without end",
       [](TypedRecord& t) {
         const uint32_t record = t.Animation();
         t.b.At<DataStreamDefData>(t.stream)->boneId = Slot<const char>(t.Unended());
         t.Use("AnimationActivity", record);
       },
       "data stream 0: a name does not end"},
      {"stream curve past the block",
       [](TypedRecord& t) {
         const uint32_t record = t.Animation();
         // The stream has one point of 12 bytes and only 8 bytes remain, so the curve is 4 bytes
         // short.
         t.b.At<DataStreamDefData>(t.stream)->points = Slot<const MotionGraphPackedPoint>(t.PastEnd(8));
         t.Use("AnimationActivity", record);
       },
       "curve's 1 points do not fit"},
      {"group of two whole children",
       [](TypedRecord& t) {
         // Both children are built with their own full animation record, so a refusal here would
         // point at the walk through the group.
         const uint32_t a = t.Definition("AnimationActivity", t.Animation());
         const uint32_t c = t.Definition("AnimationActivity", t.Animation());
         t.Use("GroupedActivityActivity", t.Grouped({a, c}));
       },
       nullptr},
      {"group children past the block",
       [&](TypedRecord& t) {
         const uint32_t record = t.Grouped({});
         t.b.At<GroupedActivityData>(record)->count = kHuge;
         t.Use("GroupedActivityActivity", record);
       },
       "activity 'GroupedActivityActivity': its 1073741825 children do not fit"},
      {"group child outside the block",
       [](TypedRecord& t) { t.Use("GroupedActivityActivity", t.Grouped({t.PastEnd(12)})); },
       "activity definition lies outside"},
      {"group child with a cut record",
       [](TypedRecord& t) {
         // The child's definition is whole and only its record is cut, which shows that children
         // are held to the same record rules as the activities in a state's table.
         const uint32_t child = t.Definition("AnimationActivity", t.PastEnd(20));
         t.Use("GroupedActivityActivity", t.Grouped({child}));
       },
       "record lies outside"},
      {"group grandchild with a bad stream",
       [&](TypedRecord& t) {
         const uint32_t leaf = t.Definition("AnimationActivity", t.Animation());
         // Damages the stream of the leaf, two groups down. The checks have to go through both
         // levels to find it.
         t.b.At<DataStreamDefData>(t.stream)->pointCount = kHuge;
         const uint32_t inner = t.Definition("GroupedActivityActivity", t.Grouped({leaf}));
         t.Use("GroupedActivityActivity", t.Grouped({inner}));
       },
       "curve's 1073741825 points"},
      {"group that holds itself ends",
       [](TypedRecord& t) {
         // Takes idle's offset while it is still an animation. Use then turns that same definition
         // into the group, so the group's only child is itself. The check must end and accept it.
         const uint32_t record = t.Grouped({t.sample.idle});
         t.Use("GroupedActivityActivity", record);
       },
       nullptr},
      {"trigger name without end",
       [](TypedRecord& t) {
         const uint32_t record = t.b.New<TriggeredActivityData>();
         t.b.At<TriggeredActivityData>(record)->trigger = Slot<const char>(t.Unended());
         t.Use("TriggeredActivityActivity", record);
       },
       "trigger name does not end"},
      {"trigger child with a cut record",
       [](TypedRecord& t) {
         const uint32_t record = t.b.New<TriggeredActivityData>();
         const uint32_t child = t.Definition("AnimationActivity", t.PastEnd(4));
         // The trigger name is left alone, so the refusal has to come from the child that the
         // record refers to.
         t.b.At<TriggeredActivityData>(record)->child = Slot<const ActivityDefinition>(child);
         t.Use("TriggeredActivityActivity", record);
       },
       "record lies outside"},
      {"select children past the block",
       [&](TypedRecord& t) {
         const uint32_t record = t.b.New<SelectActivityData>();
         t.b.At<SelectActivityData>(record)->count = kHuge;
         // Room for one child. The count times 4 wraps to exactly those 4 bytes in 32 bits, so
         // this case passes unless the size is worked out in wider arithmetic or by division.
         t.b.At<SelectActivityData>(record)->children = Slot<const Ptr32<const ActivityDefinition>>(t.b.Alloc(4));
         t.Use("SelectActivityActivity", record);
       },
       "children do not fit"},
      {"select record cut by the block end", [](TypedRecord& t) { t.Use("SelectActivityActivity", t.PastEnd(16)); },
       "record size 20"},
      {"vis entries past the block",
       [&](TypedRecord& t) {
         const uint32_t record = t.b.New<SetVisValuesData>();
         *t.b.At<SetVisValuesData>(record) = {Slot<const SetVisValuesEntryData>(t.PastEnd(12)), 2};
         t.Use("SetVisValuesActivity", record);
       },
       "its 2 entries do not fit"},
      {"vis entry name without end",
       [](TypedRecord& t) {
         const uint32_t record = t.b.New<SetVisValuesData>();
         const uint32_t entries = t.b.Alloc(2 * sizeof(SetVisValuesEntryData));
         // The first entry gets a proper name so that the message must speak of entry 1: the check
         // has to go past the first entry.
         t.b.At<SetVisValuesEntryData>(entries)[0].name = Slot<const char>(t.b.Text("Canopy"));
         t.b.At<SetVisValuesEntryData>(entries)[1].name = Slot<const char>(t.Unended());
         *t.b.At<SetVisValuesData>(record) = {Slot<const SetVisValuesEntryData>(entries), 2};
         t.Use("SetVisValuesActivity", record);
       },
       "entry 1: its name does not end"},
      {"synchronised record cut by the block end",
       [](TypedRecord& t) { t.Use("SynchronisedAnimationActivity", t.PastEnd(32)); }, "record size 36"},
      {"synchronised group name without end",
       [](TypedRecord& t) {
         const uint32_t record = t.b.New<SynchronisedAnimationActivityData>();
         // Only the group name is spoiled, so this refusal is separate from the one for a record
         // that is cut short.
         t.b.At<SynchronisedAnimationActivityData>(record)->group = Slot<const char>(t.Unended());
         t.Use("SynchronisedAnimationActivity", record);
       },
       "group name does not end"},
      {"synchronised streams past the block",
       [&](TypedRecord& t) {
         const uint32_t record = t.b.New<SynchronisedAnimationActivityData>();
         t.b.At<SynchronisedAnimationActivityData>(record)->syncedStreams.count = kHuge;
         t.Use("SynchronisedAnimationActivity", record);
       },
       "data streams do not fit"},
      {"blend entries past the block",
       [&](TypedRecord& t) {
         const uint32_t record = t.b.New<VariableBlendedAnimationActivityData>();
         t.b.At<VariableBlendedAnimationActivityData>(record)->entries =
             Slot<const VariableBlendedEntryData>(t.PastEnd(16));
         t.b.At<VariableBlendedAnimationActivityData>(record)->count = 2;
         t.Use("VariableBlendedAnimationActivity", record);
       },
       "its 2 entries do not fit"},
      {"blend entry stream without end",
       [](TypedRecord& t) {
         const uint32_t record = t.b.New<VariableBlendedAnimationActivityData>();
         const uint32_t entry = t.b.New<VariableBlendedEntryData>();
         const uint32_t stream = t.b.New<DataStreamDefData>();
         // The stream belongs to a blend entry, not to the record itself, so the validator must go
         // into each entry's stream list to find it.
         t.b.At<DataStreamDefData>(stream)->name = Slot<const char>(t.Unended());
         t.b.At<VariableBlendedEntryData>(entry)->streams = {1, Slot<const DataStreamDefData>(stream)};
         *t.b.At<VariableBlendedAnimationActivityData>(record) = {};
         t.b.At<VariableBlendedAnimationActivityData>(record)->entries = Slot<const VariableBlendedEntryData>(entry);
         t.b.At<VariableBlendedAnimationActivityData>(record)->count = 1;
         t.Use("VariableBlendedAnimationActivity", record);
       },
       "data stream 0: a name does not end"},
      {"blend weight source outside",
       [](TypedRecord& t) {
         const uint32_t record = t.b.New<VariableBlendedAnimationActivityData>();
         // The same out-of-range source as in the constant weight case, but with 1 in the second
         // field it is followed and refused.
         t.b.At<VariableBlendedAnimationActivityData>(record)->weight = {0.0f, 1,
                                                                         Slot<const ActivityParamSourceData>(8)};
         t.Use("VariableBlendedAnimationActivity", record);
       },
       "parameter's source lies outside"},
      {"producer curve past the block",
       [&](TypedRecord& t) {
         // This type's record is a data stream itself, with no list around it. The message
         // therefore speaks of a curve directly, without a stream number.
         const uint32_t record = t.b.New<DataStreamDefData>();
         t.b.At<DataStreamDefData>(record)->pointCount = kHuge;
         t.Use("DataStreamProducerActivity", record);
       },
       "activity 'DataStreamProducerActivity': a curve's"},
      {"select names past the block",
       [&](TypedRecord& t) {
         const uint32_t record = t.b.New<SelectAnimationActivityData>();
         t.b.At<SelectAnimationActivityData>(record)->count = kHuge;
         t.b.At<SelectAnimationActivityData>(record)->names = Slot<const Ptr32<const char>>(t.b.Alloc(4));
         t.Use("SelectAnimationActivity", record);
       },
       "animation names do not fit"},
      {"select stream list past the block",
       [](TypedRecord& t) {
         const uint32_t record = t.b.New<SelectAnimationActivityData>();
         t.b.At<SelectAnimationActivityData>(record)->streamListCount = 2;
         // Two lists of a count and a slot need 16 bytes, and 8 are left: the first would fit, the
         // second would not.
         t.b.At<SelectAnimationActivityData>(record)->streamLists = Slot<const DataStreamDefList>(t.PastEnd(8));
         t.Use("SelectAnimationActivity", record);
       },
       "2 stream lists do not fit"},
      {"random record cut by the block end", [](TypedRecord& t) { t.Use("RandomAnimationActivity", t.PastEnd(64)); },
       "record size 68"},
      {"random one-shot name without end",
       [](TypedRecord& t) {
         const uint32_t record = t.b.New<RandomAnimationActivityData>();
         const uint32_t entry = t.b.New<RandomAnimationEntryData>();
         // Reached through the one-shot array; the next case takes the looping side, so both
         // halves of the record are covered.
         t.b.At<RandomAnimationEntryData>(entry)->animation = Slot<const char>(t.Unended());
         t.b.At<RandomAnimationActivityData>(record)->oneShotCount = 1;
         t.b.At<RandomAnimationActivityData>(record)->oneShots = Slot<const RandomAnimationEntryData>(entry);
         t.Use("RandomAnimationActivity", record);
       },
       "one-shot entry 0: its name does not end"},
      {"random looping stream list with a bad stream",
       [&](TypedRecord& t) {
         const uint32_t record = t.b.New<RandomAnimationActivityData>();
         // The list of lists is whole and its single list has the bad count. With streams of 20
         // bytes the size wraps to 20, exactly what is allocated, so only the unwrapped size gives
         // the count away.
         const uint32_t list = t.b.New<DataStreamDefList>();
         *t.b.At<DataStreamDefList>(list) = {kHuge, Slot<const DataStreamDefData>(t.b.Alloc(20))};
         t.b.At<RandomAnimationActivityData>(record)->loopingListCount = 1;
         t.b.At<RandomAnimationActivityData>(record)->loopingLists = Slot<const DataStreamDefList>(list);
         t.Use("RandomAnimationActivity", record);
       },
       "data streams do not fit"},
      {"producer record cut by the block end",
       [](TypedRecord& t) { t.Use("DataStreamProducerActivity", t.PastEnd(12)); }, "record size 20"},
      {"button record cut by the block end", [](TypedRecord& t) { t.Use("JoystickButtonActivity", t.PastEnd(12)); },
       "record size 16"},
      {"hat input name without end",
       [](TypedRecord& t) {
         const uint32_t record = t.b.New<JoystickHatActivityData>();
         t.b.At<JoystickHatActivityData>(record)->input = Slot<const char>(t.Unended());
         t.Use("JoystickHatActivity", record);
       },
       "activity 'JoystickHatActivity': its input name does not end"},
      {"button press activity checked as the graph's own",
       [](TypedRecord& t) {
         // The definition is whole, but its animation record is 8 bytes short. It is reached
         // through the button's press slot alone, since no state lists it.
         const uint32_t press = t.Definition("AnimationActivity", t.PastEnd(sizeof(AnimationActivityData) - 8));
         const uint32_t record = t.b.New<JoystickButtonActivityData>();
         t.b.At<JoystickButtonActivityData>(record)->press = Slot<const ActivityDefinition>(press);
         t.Use("JoystickButtonActivity", record);
       },
       "record lies outside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GraphBlock block;
    SampleGraph sample(block);
    // The walk's 16-byte sample record stays out of the way.
    block.At<ActivityDefinition>(sample.walk)->typeName = Slot<const char>(block.Text("TestActivity"));
    // Keeps references to the sample and its block, so it is created after both and used only
    // within this pass of the loop.
    TypedRecord typed(sample);
    c.build(typed);
    oStringA error;
    // A null reason turns the case round: the graph must be accepted. These cases guard against
    // rules that are too strict, such as refusing a group that holds itself.
    if (c.reason == nullptr) {
      EXPECT_TRUE(sample.Check(&error, &MotionGraphComponentRecordRule)) << error.Text();
    } else {
      EXPECT_FALSE(sample.Check(&error, &MotionGraphComponentRecordRule));
      EXPECT_NE(std::strstr(error.Text(), c.reason), nullptr) << error.Text();
    }
  }
}

TEST_F(MotionGraphValidateTest, VariableDefinitionsCheckTheirTableNamesAndTypes) {
  struct Case {
    const char* what;
    uint32_t count;
    uint32_t type;
    // False makes the second record's name run to the block's end without a NUL.
    bool nameEnds;
    // Only the verdict is compared in this test, not the message, so each row should leave one
    // reason at most for a refusal.
    bool ok;
  };
  // Types up to 4 are accepted and 5 is the first one refused. In the row with 1000 definitions
  // the type is valid and the names end, which leaves the table's size as the only reason.
  const Case cases[] = {
      {"whole", 2, 4, true, true},
      {"type past state", 2, 5, true, false},
      {"count past the block", 1000, 0, true, false},
      {"name without end", 2, 1, false, false},
      {"empty", 0, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GraphBlock block(256);
    const uint32_t defs = block.New<MotionGraphVariableDefsData>();
    // Room for two records whatever the row's count says. The count of 1000 therefore runs past
    // the small block, and the count of 0 must pass without any record being needed.
    const uint32_t records = block.Alloc(2 * sizeof(MotionGraphVariableRecord));
    block.At<MotionGraphVariableDefsData>(defs)->count = c.count;
    block.At<MotionGraphVariableDefsData>(defs)->records = Slot<MotionGraphVariableRecord>(records);
    auto* r = block.At<MotionGraphVariableRecord>(records);
    r[0].name = Slot<const char>(block.Text("Speed"));
    // The first record is valid in each row, and the row's type and name go into the second. A
    // check that stopped after the first record would accept them.
    r[0].type = 1;
    r[1].type = c.type;
    if (c.nameEnds) {
      r[1].name = Slot<const char>(block.Text("GearDown"));
    } else {
      // Done after the other texts are placed, so that nothing is written over the filled bytes
      // before the check.
      const uint32_t last = block.Start() + block.Size() - 3;
      std::memset(block.Base() + last, 'x', 3);
      r[1].name = Slot<const char>(last);
    }
    oStringA error;
    EXPECT_EQ(ValidateMotionGraphVariableDefs(block.Base(), block.Start(), block.Size(), defs, &error), c.ok)
        << error.Text();
  }
}

}  // namespace
