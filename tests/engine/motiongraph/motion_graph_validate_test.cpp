#include "engine/motiongraph/motion_graph_validate.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/motiongraph/motion_graph_node.h"
#include "tests/engine/motiongraph/motion_graph_fixture.h"

namespace {

// Two states "A" and "B" with one activity each (and one shared), A's entry
// to B with a curve, a condition and a named request, a fixed-destination
// default transition, two variable lists, two modules and a parameter
// script.
struct SampleGraph {
  explicit SampleGraph(GraphBlock& b) : block(b) {
    auto activity = [&](const char* type, const char* name, uint32_t record) {
      const uint32_t def = b.New<ActivityDefinition>();
      b.At<ActivityDefinition>(def)->typeName = Slot<const char>(b.Text(type));
      b.At<ActivityDefinition>(def)->displayName = Slot<const char>(b.Text(name));
      b.At<ActivityDefinition>(def)->typeRecord = Slot<const uint8_t>(record);
      return def;
    };
    idle = activity("AnimationActivity", "Idle", b.Alloc(16));
    walk = activity("AnimationActivity", "Walk", b.Alloc(16));
    shared = activity("TestActivity", "Shared", 0);

    request = b.New<MotionGraphTransitionRequestData>();
    auto* r = b.At<MotionGraphTransitionRequestData>(request);
    r->sourceCount = 1;
    r->productCount = 1;
    r->sources = Slot<Ptr32<ActivityDefinition>>(b.Table({idle}));
    r->products = Slot<Ptr32<ActivityDefinition>>(b.Table({walk}));
    r->typeName = Slot<const char>(b.Text("CrossFade"));
    // The activities name the request back: a ring of references.
    b.At<ActivityDefinition>(idle)->requestCount = 1;
    b.At<ActivityDefinition>(idle)->requests = Slot<Ptr32<MotionGraphTransitionRequestData>>(b.Table({request}));

    stateA = b.New<MotionGraphStateData>();
    stateB = b.New<MotionGraphStateData>();
    b.At<MotionGraphStateData>(stateA)->activityCount = 2;
    b.At<MotionGraphStateData>(stateA)->activities = Slot<Ptr32<ActivityDefinition>>(b.Table({idle, shared}));
    b.At<MotionGraphStateData>(stateB)->activityCount = 2;
    b.At<MotionGraphStateData>(stateB)->activities = Slot<Ptr32<ActivityDefinition>>(b.Table({walk, shared}));

    curve = b.New<MotionGraphCurveData>();
    b.At<MotionGraphCurveData>(curve)->pointCount = 2;
    b.At<MotionGraphCurveData>(curve)->points = Slot<const MotionGraphPackedPoint>(b.Alloc(24));

    toB = b.New<MotionGraphTransitionDef>();
    auto* t = b.At<MotionGraphTransitionDef>(toB);
    t->curve = Slot<MotionGraphCurveData>(curve);
    t->conditionName = Slot<const char>(b.Text("Go"));
    t->requestCount = 1;
    t->requests = Slot<Ptr32<MotionGraphTransitionRequestData>>(b.Table({request}));
    t->duration = -1.0f;

    entry = b.New<MotionGraphTransitionEntry>();
    auto* e = b.At<MotionGraphTransitionEntry>(entry);
    e->definition = Slot<MotionGraphTransitionDef>(toB);
    e->destinationCount = 1;
    e->destinations = Slot<Ptr32<MotionGraphStateData>>(b.Table({stateB}));
    b.At<MotionGraphStateData>(stateA)->entryCount = 1;
    b.At<MotionGraphStateData>(stateA)->entries = Slot<MotionGraphTransitionEntry>(entry);

    fallback = b.New<MotionGraphTransitionDef>();
    b.At<MotionGraphTransitionDef>(fallback)->fixedDestination = Slot<MotionGraphStateData>(stateA);

    const uint32_t varsA = b.Alloc(4);
    b.Word(varsA, b.Text("HullVars"));
    const uint32_t varsB = b.Alloc(4);
    b.Word(varsB, b.Text("GearVars"));
    varList = b.Alloc(8);
    b.Word(varList, 2);
    b.Word(varList + 4, b.Table({varsA, varsB}));

    graph = b.New<MotionGraphData>();
    auto* g = b.At<MotionGraphData>(graph);
    g->variableDefs = Slot<MotionGraphPtrList<MotionGraphVariableDefsRef>>(varList);
    // The decision tree shares its leaf between both inputs of the root.
    leaf = b.New<MotionGraphDecisionNode>();
    b.At<MotionGraphDecisionNode>(leaf)->typeName = Slot<const char>(b.Text("StandInDecisions.Leaf"));
    b.At<MotionGraphDecisionNode>(leaf)->parameterPayload = b.Text("1 + 1");
    root = b.New<MotionGraphDecisionNode>();
    const uint32_t inputs = b.Alloc(2 * sizeof(MotionGraphDecisionChild));
    b.At<MotionGraphDecisionChild>(inputs)[0] = {0, Slot<MotionGraphDecisionNode>(leaf), {0, 0}};
    b.At<MotionGraphDecisionChild>(inputs)[1] = {1, Slot<MotionGraphDecisionNode>(leaf), {0, 0}};
    b.At<MotionGraphDecisionNode>(root)->typeName = Slot<const char>(b.Text("StandInDecisions.Choose"));
    b.At<MotionGraphDecisionNode>(root)->parameterKind = 1;
    b.At<MotionGraphDecisionNode>(root)->childCount = 2;
    b.At<MotionGraphDecisionNode>(root)->children = Slot<const MotionGraphDecisionChild>(inputs);
    b.At<MotionGraphTransitionDef>(toB)->dynamicDecision = leaf;
    // Native values: a parameter table on the root and the second edge, a
    // transition reference on the leaf.
    entries = b.Alloc(2 * sizeof(MotionGraphParameterEntry));
    b.At<MotionGraphParameterEntry>(entries)[0] = {Slot<const char>(b.Text("VariableName")),
                                                   {b.Text("Speed"), kMgvStaticString}};
    b.At<MotionGraphParameterEntry>(entries)[1] = {Slot<const char>(b.Text("Target")), {stateB, kMgvStateId}};
    parameters = b.New<MotionGraphParameterBlock>();
    *b.At<MotionGraphParameterBlock>(parameters) = {Slot<const MotionGraphParameterEntry>(entries), 2};
    b.At<MotionGraphDecisionNode>(root)->nativeValue[0] = parameters;
    b.At<MotionGraphDecisionNode>(root)->nativeValue[1] = kMgvStaticTable;
    b.At<MotionGraphDecisionChild>(inputs)[1].edge[0] = parameters;
    b.At<MotionGraphDecisionChild>(inputs)[1].edge[1] = kMgvStaticTable;
    b.At<MotionGraphDecisionNode>(leaf)->nativeValue[0] = toB;
    b.At<MotionGraphDecisionNode>(leaf)->nativeValue[1] = kMgvStateId;
    g->decisionRoot = Slot<const uint8_t>(root);
    g->scriptModuleCount = 2;
    g->scriptModules = Slot<Ptr32<const char>>(b.Table({b.Text("StandInDecisions"), b.Text("Helpers")}));
    g->parameterScript = Slot<const char>(b.Text("return {}"));
    g->defaultTransition = Slot<MotionGraphTransitionDef>(fallback);
    g->stateCount = 2;
    g->states = Slot<Ptr32<MotionGraphStateData>>(b.Table({stateA, stateB}));
  }

  bool Check(oStringA* error, MotionGraphRecordSizeFn sizes = nullptr) const {
    return ValidateMotionGraph(block.Base(), block.Start(), block.Size(), graph, sizes, error);
  }
  MotionGraphData* Graph() { return block.At<MotionGraphData>(graph); }

  GraphBlock& block;
  uint32_t idle = 0, walk = 0, shared = 0, request = 0, stateA = 0, stateB = 0, curve = 0, toB = 0, entry = 0;
  uint32_t fallback = 0, varList = 0, graph = 0, leaf = 0, root = 0, entries = 0, parameters = 0;
};

uint32_t SixteenByteRecords(const char* type) { return std::strcmp(type, "AnimationActivity") == 0 ? 16 : 0; }
uint32_t HugeRecords(const char* type) { return std::strcmp(type, "AnimationActivity") == 0 ? 1u << 20 : 0; }

using MotionGraphValidateTest = ArenaTest;

TEST_F(MotionGraphValidateTest, AWholeGraphIsAcceptedAndItsRingOfReferencesEnds) {
  GraphBlock block;
  SampleGraph sample(block);
  oStringA error;
  EXPECT_TRUE(sample.Check(&error)) << error.Text();
  EXPECT_TRUE(sample.Check(&error, &SixteenByteRecords)) << error.Text();
}

TEST_F(MotionGraphValidateTest, EveryCorruptionIsRefusedWithItsReason) {
  struct Case {
    const char* what;
    std::function<void(SampleGraph&)> corrupt;
    const char* reason;
  };
  const uint32_t kHuge = 0x40000001u;  // times 4 wraps to 4 in 32 bits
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
         s.block.Word(s.block.At<MotionGraphTransitionEntry>(s.entry)->destinations.Offset(), s.idle);
       },
       "destination 0 is no state of this graph"},
      {"entry without definition",
       [](SampleGraph& s) { s.block.At<MotionGraphTransitionEntry>(s.entry)->definition = nullptr; },
       "has no definition"},
      {"fixed destination that is no state",
       [](SampleGraph& s) {
         s.block.At<MotionGraphTransitionDef>(s.fallback)->fixedDestination = Slot<MotionGraphStateData>(s.toB);
       },
       "fixed destination is no state"},
      {"curve points past the block",
       [](SampleGraph& s) { s.block.At<MotionGraphCurveData>(s.curve)->pointCount = 100000; }, "points do not fit"},
      {"condition name without end",
       [](SampleGraph& s) {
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
         const uint32_t last = s.block.Start() + s.block.Size() - 2;
         std::memset(s.block.Base() + last, 'x', 2);
         s.block.At<MotionGraphDecisionNode>(s.leaf)->parameterPayload = last;
       },
       "parameter expression"},
      {"decision inputs past the block",
       [&](SampleGraph& s) { s.block.At<MotionGraphDecisionNode>(s.root)->childCount = kHuge; }, "inputs do not fit"},
      {"decision node its own descendant",
       [](SampleGraph& s) {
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
         const uint32_t last = s.block.Start() + s.block.Size() - 2;
         std::memset(s.block.Base() + last, 'x', 2);
         s.block.At<MotionGraphParameterEntry>(s.entries)[0].value.payload = last;
       },
       "string parameter does not end"},
      {"parameter table past the block",
       [](SampleGraph& s) {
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
         auto* inputs =
             s.block.At<MotionGraphDecisionChild>(s.block.At<MotionGraphDecisionNode>(s.root)->children.Offset());
         inputs[0].edge[0] = 12;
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GraphBlock block;
    SampleGraph sample(block);
    c.corrupt(sample);
    oStringA error;
    EXPECT_FALSE(sample.Check(&error));
    EXPECT_NE(std::strstr(error.Text(), c.reason), nullptr) << error.Text();
  }
}

TEST_F(MotionGraphValidateTest, TypeRecordsAreCheckedAtTheirTypesSize) {
  GraphBlock block;
  SampleGraph sample(block);
  oStringA error;
  EXPECT_FALSE(sample.Check(&error, &HugeRecords));
  EXPECT_NE(std::strstr(error.Text(), "record lies outside"), nullptr) << error.Text();
  // A type that keeps a record must have one.
  block.At<ActivityDefinition>(sample.walk)->typeRecord = nullptr;
  EXPECT_FALSE(sample.Check(&error, &SixteenByteRecords));
  EXPECT_NE(std::strstr(error.Text(), "has no record"), nullptr) << error.Text();
}

TEST_F(MotionGraphValidateTest, VariableDefinitionsCheckTheirTableNamesAndTypes) {
  struct Case {
    const char* what;
    uint32_t count;
    uint32_t type;
    bool nameEnds;
    bool ok;
  };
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
    const uint32_t records = block.Alloc(2 * sizeof(MotionGraphVariableRecord));
    block.At<MotionGraphVariableDefsData>(defs)->count = c.count;
    block.At<MotionGraphVariableDefsData>(defs)->records = Slot<MotionGraphVariableRecord>(records);
    auto* r = block.At<MotionGraphVariableRecord>(records);
    r[0].name = Slot<const char>(block.Text("Speed"));
    r[0].type = 1;
    r[1].type = c.type;
    if (c.nameEnds) {
      r[1].name = Slot<const char>(block.Text("GearDown"));
    } else {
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
