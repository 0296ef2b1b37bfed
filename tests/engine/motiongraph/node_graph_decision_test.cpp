/*
 * Exercises the native decision graph from single nodes up to whole deciders. The fixture lays out
 * states and decision nodes as records in one block, wraps them in a definition and builds a
 * decision from a root record. A decision reads variables from the store, evaluates nodes and
 * turns the result slots into a target state, cut and restart flags and events; the store is then
 * aged, as between two updates. Several nodes remember their pick, so many tests are sequences of
 * updates whose order matters, with the current state written back between decisions.
 */
#include "engine/motiongraph/node_graph_decision.h"

#include <gtest/gtest.h>

#include "engine/animation/anim_log.h"

#include <cmath>
#include <memory>
#include <vector>

#include "engine/motiongraph/motion_graph_action_nodes.h"
#include "engine/motiongraph/motion_graph_definition.h"
#include "engine/motiongraph/motion_graph_result_nodes.h"
#include "engine/motiongraph/motion_graph_scope_nodes.h"
#include "engine/motiongraph/motion_graph_sequence_nodes.h"
#include "engine/motiongraph/motion_graph_validate.h"
#include "engine/motiongraph/motion_graph_variable_set.h"
#include "engine/motiongraph/motion_graph_variable_store.h"
#include "tests/engine/motiongraph/motion_graph_fixture.h"
#include "tests/support/wait_until.h"

namespace {

// Three states, a transition definition from the first to the second, the
// standard variables plus "Speed" (float), "Gear" (integer) and "Armed"
// (bool); decision nodes carry native values and edge tables.
class NodeGraphTest : public ArenaTest {
 protected:
  // The order matters: the symbol table is acquired before names are made here, and the variables
  // are added before the store is created over them. No definition is built yet, so a test can
  // still change the graph record before it asks for one.
  void SetUp() override {
    ArenaTest::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    block = std::make_unique<GraphBlock>(16384);
    set.AddStandardVariables();
    set.AddVariable(oStringA("Speed"), kMotionGraphFloat, MotionGraphFloatWord(-100), MotionGraphFloatWord(100),
                    MotionGraphFloatWord(0));
    set.AddVariable(oStringA("Gear"), kMotionGraphInteger, MotionGraphIntWord(-10), MotionGraphIntWord(10),
                    MotionGraphIntWord(0));
    set.AddVariable(oStringA("Armed"), kMotionGraphBool, MotionGraphIntWord(0), MotionGraphIntWord(1),
                    MotionGraphIntWord(0));
    set.AddVariable(oStringA("Skip"), kMotionGraphBool, MotionGraphIntWord(0), MotionGraphIntWord(1),
                    MotionGraphIntWord(0));
    // The action handler test gives only the pattern Canopy; these names are that pattern with
    // suffixes. The default -1 lies below the first action number 0, so no action is asked for
    // until a test sets one.
    for (const char* name : {"Canopy_Loop", "Canopy_Action", "Canopy_ActionPending"})
      set.AddVariable(oStringA(name), kMotionGraphInteger, MotionGraphIntWord(-10), MotionGraphIntWord(3000),
                      MotionGraphIntWord(-1));
    set.AddVariable(oStringA("Canopy_Update"), kMotionGraphBool, MotionGraphIntWord(0), MotionGraphIntWord(1),
                    MotionGraphIntWord(0));
    store = std::make_unique<MotionGraphVariableStore>(&set);
    // Records are kept as 32-bit numbers from the block and turned into pointers by At where they
    // are used. The same numbers serve as payloads of state values, which is how a node names its
    // state.
    for (uint32_t& state : states) state = block->New<MotionGraphStateData>();
    toSecond = block->New<MotionGraphTransitionDef>();
    const uint32_t entry = block->New<MotionGraphTransitionEntry>();
    block->At<MotionGraphTransitionEntry>(entry)->definition = Slot<MotionGraphTransitionDef>(toSecond);
    block->At<MotionGraphStateData>(states[0])->entryCount = 1;
    block->At<MotionGraphStateData>(states[0])->entries = Slot<MotionGraphTransitionEntry>(entry);
    graph = block->New<MotionGraphData>();
    G()->flags = 1;  // the native switch
    G()->stateCount = 3;
    G()->states = Slot<Ptr32<MotionGraphStateData>>(block->Table({states[0], states[1], states[2]}));
  }
  void TearDown() override {
    // The definition was built on a pointer into the block, so it goes before the block does.
    definition.reset();
    block.reset();
    oSymbolTable::ReleaseGlobal();
    ArenaTest::TearDown();
  }

  MotionGraphData* G() { return block->At<MotionGraphData>(graph); }
  // A parameter table of {name, value record} entries.
  uint32_t Params(std::vector<std::pair<const char*, MotionGraphValueRecord>> entries) {
    const uint32_t table = block->Alloc(static_cast<uint32_t>(entries.size() * sizeof(MotionGraphParameterEntry)));
    for (size_t i = 0; i < entries.size(); ++i) {
      // The text is allocated before At is asked for the entry, so no record pointer is held
      // across an allocation.
      const uint32_t name = block->Text(entries[i].first);
      block->At<MotionGraphParameterEntry>(table)[i] = {Slot<const char>(name), entries[i].second};
    }
    const uint32_t params = block->New<MotionGraphParameterBlock>();
    *block->At<MotionGraphParameterBlock>(params) = {Slot<const MotionGraphParameterEntry>(table),
                                                     static_cast<uint32_t>(entries.size())};
    return params;
  }
  MotionGraphValueRecord Str(const char* text) { return {block->Text(text), kMgvStaticString}; }
  // Stores the bits of the float in the payload word, not its converted value: Num(1) holds
  // 0x3F800000, where an integer 1 would hold 1.
  static MotionGraphValueRecord Num(float value) {
    MotionGraphValueRecord r{0, kMgvFloat};
    std::memcpy(&r.payload, &value, 4);
    return r;
  }
  // Input numbers count from 1, one above the position that Input takes: an edge with input 3 is
  // read back as Input(2).
  struct Edge {
    uint32_t input;
    uint32_t node;
    MotionGraphValueRecord parameters{0, 0};
  };
  // Lays out a node record with its type name, its native value as two words and, if it has
  // inputs, a table of edges. Children must exist first because an edge holds the child's number,
  // so graphs are written from the leaves to the root. Giving one number to two edges shares the
  // child between them.
  uint32_t Node(const char* type, MotionGraphValueRecord value, std::vector<Edge> inputs = {}) {
    const uint32_t node = block->New<MotionGraphDecisionNode>();
    const uint32_t name = block->Text(type);
    auto* n = block->At<MotionGraphDecisionNode>(node);
    n->typeName = Slot<const char>(name);
    n->nativeValue[0] = value.payload;
    n->nativeValue[1] = value.kind;
    if (!inputs.empty()) {
      const uint32_t table = block->Alloc(static_cast<uint32_t>(inputs.size() * sizeof(MotionGraphDecisionChild)));
      for (size_t i = 0; i < inputs.size(); ++i) {
        block->At<MotionGraphDecisionChild>(table)[i] = {inputs[i].input,
                                                         Slot<MotionGraphDecisionNode>(inputs[i].node),
                                                         {inputs[i].parameters.payload, inputs[i].parameters.kind}};
      }
      n = block->At<MotionGraphDecisionNode>(node);
      n->childCount = static_cast<uint32_t>(inputs.size());
      n->children = Slot<const MotionGraphDecisionChild>(table);
    }
    return node;
  }
  // The value is the state's number with kind kMgvStateId, not a pointer. The type can be replaced
  // so that the other state output name is tested through the same helper.
  uint32_t Output(int state, const char* type = "MotionGraph.StateOutput") {
    return Node(type, {states[state], kMgvStateId});
  }
  // The variable is named in a parameter table and not bound here. The node looks it up among the
  // set's variables, so a name that is not there gives a graph that answers no state.
  uint32_t Selector(const char* type, const char* variable, std::vector<Edge> inputs) {
    return Node(type, {Params({{"VariableName", Str(variable)}}), kMgvStaticTable}, std::move(inputs));
  }
  const MotionGraphDecisionNode* N(uint32_t node) { return block->At<const MotionGraphDecisionNode>(node); }
  const MotionGraphStateData* S(int state) { return block->At<const MotionGraphStateData>(states[state]); }
  // Replaces the fixture's definition and destroys the previous one, so pointers from an earlier
  // call must not be used afterwards. Decision calls this too, which is why a test goes on with
  // its newest decision. Changes to the graph record, such as its flags, are made before the call.
  MotionGraphDefinition* Define() {
    definition = std::make_unique<MotionGraphDefinition>(block->At<const MotionGraphData>(graph), &set,
                                                         kMotionGraphNativeEngine, nullptr);
    return definition.get();
  }
  std::unique_ptr<NodeGraphDecision> Decision(uint32_t root, const MotionGraphVariableSet* variables = nullptr) {
    MotionGraphDefinition* def = Define();
    return std::make_unique<NodeGraphDecision>(&registry, def, N(root), def->NativeSettings(),
                                               variables != nullptr ? variables : &set);
  }
  // The random state goes in by address, so a decision advances the fixture's value and the next
  // frame continues from it.
  MotionGraphDecisionFrame Frame() {
    MotionGraphDecisionFrame frame;
    frame.store = store.get();
    frame.random = &random;
    return frame;
  }
  // Runs one update: decide on the values as they stand, then age the store. Ageing afterwards
  // lets an event fired by the test be seen by exactly one decision, since Age clears the fired
  // mark.
  MotionGraphDecision Decide(MotionGraphDecisionObject& decision) {
    MotionGraphDecision out;
    MotionGraphDecisionFrame frame = Frame();
    decision.Decide(out, frame);
    store->Age();
    return out;
  }
  MotionGraphVariableHandle H(const char* name) { return store->Find(name); }

  MotionGraphNodeRegistry registry;
  // Stands before store, which is given its address: members are destroyed in reverse order, so
  // the store goes first.
  MotionGraphVariableSet set;
  std::unique_ptr<MotionGraphVariableStore> store;
  std::unique_ptr<GraphBlock> block;
  std::unique_ptr<MotionGraphDefinition> definition;
  uint32_t states[3] = {};
  uint32_t toSecond = 0, graph = 0;
  uint32_t random = 12345;
};

TEST(MotionGraphNodeRegistryTest, NamesAreExactAndBothStateOutputNamesMakeOneClass) {
  MotionGraphNodeRegistry registry;
  EXPECT_EQ(registry.Count(), 19u);
  struct Case {
    const char* name;
    bool known;
  };
  const Case cases[] = {{"MotionGraph.StateOutput", true},
                        {"MotionGraph.StateTransitionOutput", true},
                        {"MotionGraph.CutToStateOutput", true},
                        {"MotionGraph.ConstResult", true},
                        {"MotionGraph.VariableResultFloat", true},
                        {"motiongraph.StateOutput", false},
                        {"MotionGraph.StateOutput ", false},
                        {"MotionGraph", false},
                        {nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
    // Names are compared whole and by case: a lower-case prefix, a trailing space and the bare
    // prefix are unknown, and null is answered as unknown too.
    EXPECT_EQ(registry.Has(c.name), c.known);
    MotionGraphNode* node = registry.Create(c.name);
    EXPECT_EQ(node != nullptr, c.known);
    delete node;
  }
  for (const char* name : {"MotionGraph.StateOutput", "MotionGraph.StateTransitionOutput"}) {
    std::unique_ptr<MotionGraphNode> node(registry.Create(name));
    EXPECT_NE(dynamic_cast<StateOutputNode*>(node.get()), nullptr) << name;
  }
  // A later registration replaces the earlier factory.
  class EnumFactory : public MotionGraphNodeFactory {
   public:
    MotionGraphNode* Create() override { return new VariableResultEnumNode(); }
  };
  const uint32_t before = registry.Count();
  registry.Register("MotionGraph.StateOutput", new EnumFactory());
  EXPECT_EQ(registry.Count(), before);
  std::unique_ptr<MotionGraphNode> node(registry.Create("MotionGraph.StateOutput"));
  EXPECT_NE(dynamic_cast<VariableResultEnumNode*>(node.get()), nullptr);
}

TEST(MotionGraphValueTest, CopiesShareHoldersAndKindsDecideTruthAndNumbers) {
  {
    MotionGraphValue text = MotionGraphValue::String("Canopy");
    MotionGraphValue copy = text;
    EXPECT_EQ(text.HolderReferences(), 2);
    copy = MotionGraphValue::Int(3);  // overwriting drops the reference
    EXPECT_EQ(text.HolderReferences(), 1);
    std::map<oStringA, MotionGraphValue> entries;
    // The text, the map's entry and the table's entry make three holders. Clearing the map leaves
    // two, which shows that the table took its own copy of the value.
    entries[oStringA("Name")] = text;
    MotionGraphValue table = MotionGraphValue::Table(entries);
    entries.clear();
    EXPECT_EQ(text.HolderReferences(), 2);  // the table's entry holds it
    table = MotionGraphValue();
    EXPECT_EQ(text.HolderReferences(), 1);
  }
  struct Case {
    const char* what;
    MotionGraphValue value;
    bool truth;
    bool numeric;
    float number;
  };
  // Truth and number are separate questions. A Bool can be true but has no number, Float 1 has a
  // number but is not true, and of these kinds Int alone offers both.
  const Case cases[] = {
      {"Bool true", MotionGraphValue::Bool(true), true, false, 0},
      {"Bool false", MotionGraphValue::Bool(false), false, false, 0},
      {"Int 5", MotionGraphValue::Int(5), true, true, 5},
      {"Int 0", MotionGraphValue::Int(0), false, true, 0},
      {"Float 1", MotionGraphValue::Float(1), false, true, 1},
      {"State", MotionGraphValue::State(16), false, false, 0},
      {"None", MotionGraphValue(), false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.value.IsTrue(), c.truth);
    float number = -1;
    EXPECT_EQ(c.value.Numeric(&number), c.numeric);
    if (c.numeric) {
      EXPECT_EQ(number, c.number);
    }
  }
  EXPECT_TRUE(MotionGraphValue().SameAs(MotionGraphValue()));
  EXPECT_TRUE(MotionGraphValue::State(16).SameAs(MotionGraphValue::State(16)));
  EXPECT_FALSE(MotionGraphValue::State(16).SameAs(MotionGraphValue::StateId(16)));
  // NaN differs from itself as a float, so floats are compared as numbers and not by their bits.
  EXPECT_FALSE(MotionGraphValue::Float(NAN).SameAs(MotionGraphValue::Float(NAN)));
}

TEST_F(NodeGraphTest, ParametersAreReadByNameFromTheirContainersKind) {
  const MotionGraphValue stat =
      MotionGraphValue::FromRecord({Params({{"VariableName", Str("Speed")}, {"Weight", Num(2)}}), kMgvStaticTable});
  std::map<oStringA, MotionGraphValue> entries;
  entries[oStringA("VariableName")] = MotionGraphValue::String("Gear");
  // FromRecord gives a string of the static kind, while the entry above is made by String; inside
  // a table only the latter is read.
  entries[oStringA("Static")] = MotionGraphValue::FromRecord(Str("Armed"));
  const MotionGraphValue table = MotionGraphValue::Table(entries);
  oStringA name;
  EXPECT_TRUE(ReadStringParameter(stat, "VariableName", &name));
  EXPECT_STREQ(name.Text(), "Speed");
  EXPECT_TRUE(ReadStringParameter(table, "VariableName", &name));
  EXPECT_STREQ(name.Text(), "Gear");
  // A string of the other container's kind is not taken.
  EXPECT_FALSE(ReadStringParameter(table, "Static", &name));
  float weight = 0;
  EXPECT_TRUE(ReadParameter(stat, "Weight").Numeric(&weight));
  EXPECT_EQ(weight, 2.0f);
  // Parameter names are matched by case, and a value that is no container answers None instead of
  // failing.
  EXPECT_EQ(ReadParameter(stat, "weight").Kind(), kMgvNone);
  EXPECT_EQ(ReadParameter(MotionGraphValue::Int(1), "Weight").Kind(), kMgvNone);
}

TEST_F(NodeGraphTest, FinishedChoicesNeedTheirStateCurrentAndBoolOrIntFlags) {
  MotionGraphVariableMap map;
  // The map gives the context slot of each variable: 0 to 3 are written from each row below, and
  // slot 4 later plays the update counter.
  map[oStringA("CurrentState")] = 0;
  map[oStringA("CurrentStateIsMortal")] = 1;
  map[oStringA("CurrentStateIsComplete")] = 2;
  map[oStringA("LoopEvent")] = 3;
  StandardVariableIndices indices;
  indices.Resolve(map);
  MotionGraphNodeResult result;
  result.slots[0] = MotionGraphValue::State(40);
  result.count = 1;
  struct Case {
    const char* what;
    uint32_t current;
    MotionGraphValue mortal, complete, loop;
    bool finished;
  };
  using V = MotionGraphValue;
  // Finished means that the result's state 40 is current and that either loop, or mortal together
  // with complete, is set. An Int counts when it is non-zero, as 7 does. In the last row mortal
  // and complete are both set, yet the Float in the loop slot makes the answer false.
  const Case cases[] = {
      {"another state, every flag set", 44, V::Bool(true), V::Bool(true), V::Bool(true), false},
      {"loop alone", 40, V::Bool(false), V::Bool(false), V::Bool(true), true},
      {"complete without mortal", 40, V::Bool(false), V::Bool(true), V::Bool(false), false},
      {"mortal and complete as Int", 40, V::Int(1), V::Int(7), V::Int(0), true},
      {"a Float loop flag", 40, V::Bool(true), V::Bool(true), V::Float(1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NodeDecisionContext context;
    context.Write(0, V::State(c.current));
    context.Write(1, c.mortal);
    context.Write(2, c.complete);
    context.Write(3, c.loop);
    EXPECT_EQ(HasResultStateFinished(indices, context, result), c.finished);
    // A restart result grows from one slot to three: the same state, a Bool for the cut and the
    // restart flag. The check without restart then answers false even in the rows that finished,
    // so a result that already asks for a restart does not count as finished.
    const MotionGraphNodeResult restart = MakeRestartResult(result);
    EXPECT_EQ(restart.count, 3u);
    EXPECT_TRUE(restart.slots[0].SameAs(result.slots[0]));
    EXPECT_EQ(restart.slots[1].Kind(), kMgvBool);
    EXPECT_FALSE(HasResultStateFinishedWithoutRestart(indices, context, restart));
  }
  // Entries: the first evaluation, and any after a skipped update.
  NodeDecisionContext context;
  // Continuing means that the id is one above the last: 0 does not follow -99, 1 follows 0, and 3
  // skips 2. Each call also stores the id, so the next row is judged against it.
  int32_t last = -99;
  bool continuing = true;
  for (const auto& [id, expected] : std::vector<std::pair<int32_t, bool>>{{0, false}, {1, true}, {3, false}}) {
    context.Write(4, MotionGraphValue::Int(id));
    ReadUpdateId(context, 4, &last, &continuing);
    EXPECT_EQ(continuing, expected) << id;
  }
  context.Write(4, MotionGraphValue::Bool(true));
  ReadUpdateId(context, 4, &last, &continuing);
  EXPECT_EQ(last, 3);
}

TEST_F(NodeGraphTest, InputsWithGapsAndSharedChildrenAreCountedAndFreedOnce) {
  const int64_t live = MotionGraphNode::LiveCount();
  // Inputs 1 and 3 of a Bool selector; 2 (the true branch) stays empty.
  const uint32_t shared = Output(1);
  const uint32_t root = Selector("MotionGraph.VariableResultBool", "Armed", {{1, shared}, {3, shared}});
  auto decision = Decision(root);
  // The graph may still be under construction after the decision is made, so the nodes are looked
  // at only once it reports ready.
  ASSERT_TRUE(test_support::WaitUntil([&] { return decision->IsReady(); }));
  auto* node = static_cast<VariableResultBoolNode*>(decision->Evaluation().RootNode());
  ASSERT_NE(node, nullptr);
  // The count is the highest input number, not the number of edges: two edges on 1 and 3 give
  // three places with an empty one between.
  EXPECT_EQ(node->InputCount(), 3);
  EXPECT_EQ(node->Input(1), nullptr);
  ASSERT_NE(node->Input(0), nullptr);
  EXPECT_EQ(node->Input(0), node->Input(2));
  // One node stands behind both edges and has one reference for each, so root and shared child
  // make just two live nodes.
  EXPECT_EQ(node->Input(0)->References(), 2u);
  EXPECT_EQ(node->References(), 1u);
  EXPECT_EQ(MotionGraphNode::LiveCount(), live + 2);
  EXPECT_EQ(Decide(*decision).target, S(1));
  store->SetBool(H("Armed"), true);
  EXPECT_EQ(Decide(*decision).target, nullptr);  // input 2 unconnected
  decision.reset();
  EXPECT_EQ(MotionGraphNode::LiveCount(), live);
}

// Input numbers come from data and size the node's input array (and the
// arrays some types keep beside it): 2024 is the highest a node takes; a
// larger one leaves the node without inputs.
TEST_F(NodeGraphTest, RunawayInputNumbersLeaveTheNodeWithoutInputs) {
  struct Case {
    const char* type;
    uint32_t input;
    int32_t inputCount;
  };
  const char* kTrigger = "MotionGraphEventHandling.MultiTriggerHandlerNoDecisionScope";
  // The count follows the highest number, so 2024 gives 2024 places for two edges. At 2025 even
  // the valid input 1 is dropped, which the check of Input(0) shows; Input answers null there
  // although the node has no places at all.
  const Case cases[] = {{"MotionGraph.VariableResultBool", 2024, 2024},
                        {"MotionGraph.VariableResultBool", 2025, 0},
                        {"MotionGraph.VariableResultBool", 0x20000001u, 0},
                        {kTrigger, 2024, 2024},
                        {kTrigger, 0x7FFFFFFFu, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.input));
    const uint32_t root = Selector(c.type, "Armed", {{1, Output(1)}, {c.input, Output(0)}});
    auto decision = Decision(root);
    ASSERT_TRUE(test_support::WaitUntil([&] { return decision->IsReady(); }));
    auto* node = static_cast<MotionGraphNodeWithInputs*>(decision->Evaluation().RootNode());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->InputCount(), c.inputCount);
    EXPECT_EQ(node->Input(0) != nullptr, c.inputCount != 0);
    Decide(*decision);
  }
}

TEST_F(NodeGraphTest, SelectorsPickTheirInputFromTheVariable) {
  // The ranges touch at 1, and input 3 has a Max but no Min, so the rows can tell a first match
  // from a later one and a full range from a half-given one.
  const uint32_t floatNode = Selector("MotionGraph.VariableResultFloat", "Speed",
                                      {{1, Output(0), {Params({{"Min", Num(0)}, {"Max", Num(1)}}), kMgvStaticTable}},
                                       {2, Output(1), {Params({{"Min", Num(1)}, {"Max", Num(2)}}), kMgvStaticTable}},
                                       {3, Output(2), {Params({{"Max", Num(9)}}), kMgvStaticTable}}});
  // The value counts from 0 and the inputs from 1: Gear 1 picks input 2, which is state 1. Values
  // outside 0 to 2 fall back to input 1.
  const uint32_t enumNode =
      Selector("MotionGraph.VariableResultEnum", "Gear", {{1, Output(0)}, {2, Output(1)}, {3, Output(2)}});
  const uint32_t boolOne = Selector("MotionGraph.VariableResultBool", "Armed", {{1, Output(0)}});
  const uint32_t chain =
      Node("MotionGraph.ConstResult", {0, 0},
           {{1, Node("MotionGraph.ConstResult", {0, 0}, {{1, Output(2, "MotionGraph.StateTransitionOutput")}})}});
  const uint32_t empty = Node("MotionGraph.ConstResult", {0, 0});
  const uint32_t unknownVariable = Selector("MotionGraph.VariableResultFloat", "Nothing", {{1, Output(0)}});
  struct Case {
    const char* what;
    uint32_t root;
    float speed;
    int32_t gear;
    bool armed;
    int expected;  // state index, -1 none
  };
  // Falling back to input 1 belongs to the Float and Enum selectors. The Bool selector has no such
  // default: true asks for input 2, and with one input the answer is empty.
  const Case cases[] = {
      {"x = 1: the first range wins", floatNode, 1.0f, 0, false, 0},
      {"x = 1.5: the second range", floatNode, 1.5f, 0, false, 1},
      {"x = 5: the default input 1", floatNode, 5.0f, 0, false, 0},
      {"an input without Min matches nothing", floatNode, 8.0f, 0, false, 0},
      {"enum 1", enumNode, 0, 1, false, 1},
      {"enum 3 of three: input 1", enumNode, 0, 3, false, 0},
      {"enum -1: input 1", enumNode, 0, -1, false, 0},
      {"bool true with one input", boolOne, 0, 0, true, -1},
      {"bool false", boolOne, 0, 0, false, 0},
      {"a chain of pass-through nodes", chain, 0, 0, false, 2},
      {"pass-through without inputs", empty, 0, 0, false, -1},
      {"an unknown variable", unknownVariable, 0, 0, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store->SetFloat(H("Speed"), c.speed);
    store->SetInt(H("Gear"), c.gear);
    store->SetBool(H("Armed"), c.armed);
    auto decision = Decision(c.root);
    const MotionGraphDecision out = Decide(*decision);
    EXPECT_EQ(out.target, c.expected < 0 ? nullptr : S(c.expected));
    EXPECT_EQ(out.flags, 0u);
  }
  // Upper bounds are included.
  store->SetFloat(H("Speed"), 2.0f);
  auto floats = Decision(floatNode);
  EXPECT_EQ(Decide(*floats).target, S(1));

  // A matching range whose input has no node gives the empty result, not
  // input 1.
  MotionGraphVariableMap map;
  map[oStringA("Speed")] = 0;
  VariableResultFloatNode node;
  node.Init(MotionGraphValue::FromRecord({Params({{"VariableName", Str("Speed")}}), kMgvStaticTable}), map);
  node.SetInputCount(2, 2);
  auto* first = new StateOutputNode();
  first->Init(MotionGraphValue::StateId(states[0]), map);
  const MotionGraphValue low =
      MotionGraphValue::FromRecord({Params({{"Min", Num(0)}, {"Max", Num(1)}}), kMgvStaticTable});
  const MotionGraphValue high =
      MotionGraphValue::FromRecord({Params({{"Min", Num(5)}, {"Max", Num(6)}}), kMgvStaticTable});
  node.SetInput(0, 1, first, &low, map);
  node.SetInput(1, 2, nullptr, &high, map);
  NodeDecisionContext context;
  context.Write(0, MotionGraphValue::Float(5.5f));
  MotionGraphNodeResult result;
  EXPECT_EQ(node.Evaluate(result, context).count, 0u);
  // For 0 the range 0 to 1 and the default lead to the same input, so one state comes back either
  // way, carrying the number given to Init.
  context.Write(0, MotionGraphValue::Int(0));
  EXPECT_EQ(node.Evaluate(result, context).count, 1u);
  EXPECT_EQ(result.slots[0].Word(), states[0]);
}

// Answers a fixed result: the decision's handling of slots.
class FixedResultNode : public MotionGraphNodeWithInputs {
 public:
  // Static because the builder makes the node through the factory, out of the test's reach: the
  // test writes the answer here and the node copies it.
  static MotionGraphNodeResult answer;
  void Init(const MotionGraphValue&, const MotionGraphVariableMap&) override {}
  MotionGraphNodeResult& Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) override {
    result = answer;
    // Pushed on each evaluation, so the test can see that events reach the decision even when the
    // result names no state.
    context.events.push_back(oSymbol("Fired"));
    return result;
  }
};
MotionGraphNodeResult FixedResultNode::answer;

class FixedResultFactory : public MotionGraphNodeFactory {
 public:
  MotionGraphNode* Create() override { return new FixedResultNode(); }
};

TEST_F(NodeGraphTest, ResultSlotsBecomeTargetFlagsAndEvents) {
  registry.Register("Test.Fixed", new FixedResultFactory());
  const uint32_t root = Node("Test.Fixed", {0, 0});
  using V = MotionGraphValue;
  struct Case {
    const char* what;
    std::vector<V> slots;
    int state;
    uint32_t flags;
  };
  // Slot 0 is the state, slot 1 the cut and slot 2 the restart. Int 5 as cut counts as true, and a
  // flag slot that is absent or false sets nothing. toSecond is a record in the same block but not
  // one of the graph's states, so it gives no target.
  const Case cases[] = {
      {"a state and Int 5 as cut", {V::State(states[1]), V::Int(5)}, 1, kMotionGraphCut},
      {"restart Bool false", {V::State(states[1]), V::Bool(false), V::Bool(false)}, 1, 0},
      {"cut and restart", {V::State(states[2]), V::Bool(true), V::Int(1)}, 2, kMotionGraphCut | kMotionGraphRestart},
      {"a node reference", {V::NodeRef(nullptr)}, -1, 0},
      {"None", {V()}, -1, 0},
      {"a record of no state", {V::State(toSecond)}, -1, 0},
      {"empty", {}, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared first because a shorter row would otherwise keep slots of the row before.
    FixedResultNode::answer = MotionGraphNodeResult();
    for (size_t i = 0; i < c.slots.size(); ++i) FixedResultNode::answer.slots[i] = c.slots[i];
    FixedResultNode::answer.count = static_cast<uint32_t>(c.slots.size());
    auto decision = Decision(root);
    const MotionGraphDecision out = Decide(*decision);
    EXPECT_EQ(out.target, c.state < 0 ? nullptr : S(c.state));
    EXPECT_EQ(out.flags, c.flags);
    ASSERT_EQ(out.events.Count(), 1u);
    EXPECT_STREQ(out.events[0].Text(), "Fired");
  }
  // The static outlives this test; it is emptied so that it keeps no value naming records of the
  // block, which TearDown frees.
  FixedResultNode::answer = MotionGraphNodeResult();
}

TEST_F(NodeGraphTest, BuildsStepByStepAndDecidingFinishesAPendingBuild) {
  const uint32_t root =
      Node("MotionGraph.ConstResult", {0, 0}, {{1, Node("MotionGraph.ConstResult", {0, 0}, {{1, Output(1)}})}});
  // Step by step: each node is created and completed, and each parent
  // pushes its child: 3 + 3 + 2 steps.
  NodeDecisionContext context;
  NodeGraphBuilder builder(&registry, &set, &context, N(root));
  uint32_t steps = 0;
  // The bound ends the loop even if the builder never reports done; the step count then fails the
  // check.
  while (!builder.Done() && steps < 100) {
    builder.Step();
    ++steps;
  }
  EXPECT_EQ(steps, 8u);
  MotionGraphNode* built = builder.TakeRoot();
  ASSERT_NE(built, nullptr);
  MotionGraphNodeResult result;
  built->Evaluate(result, context);
  EXPECT_EQ(result.count, 1u);
  built->Release();

  // Deciding before IsReady builds at once and gives the same state.
  auto decision = Decision(root);
  EXPECT_EQ(Decide(*decision).target, S(1));
  EXPECT_TRUE(decision->IsReady());
  EXPECT_EQ(decision->GetRoot(), N(root));
}

TEST_F(NodeGraphTest, TheUpdateCounterRunsAcrossRebuildsAndOnlyWithItsVariable) {
  registry.Register("Test.Fixed", new FixedResultFactory());
  const uint32_t root = Node("Test.Fixed", {0, 0});
  const uint32_t updateId = set.Find("CurrentUpdateID").globalIndex;
  auto decision = Decision(root);
  // The first decision writes 0 and each further one adds 1. Replacing the root before the third
  // lets the count go on to 2 instead of back to 0, because the counter belongs to the decision
  // and not to its nodes.
  for (int32_t expected = 0; expected < 4; ++expected) {
    if (expected == 2) decision->SetRoot(N(root));  // a rebuild keeps counting
    Decide(*decision);
    const MotionGraphValue value = ReadVariable(decision->Evaluation().Context(), static_cast<int32_t>(updateId));
    ASSERT_EQ(value.Kind(), kMgvInt);
    EXPECT_EQ(value.AsInt(), expected);
  }
  // SetRoot with the same definition builds new nodes.
  const int64_t live = MotionGraphNode::LiveCount();
  decision->SetRoot(N(root));
  EXPECT_TRUE(test_support::WaitUntil([&] { return decision->IsReady(); }));
  EXPECT_NE(decision->Evaluation().RootNode(), nullptr);
  EXPECT_EQ(MotionGraphNode::LiveCount(), live);  // the old graph went

  MotionGraphVariableSet bare;
  bare.AddVariable(oStringA("Speed"), kMotionGraphFloat, MotionGraphFloatWord(0), MotionGraphFloatWord(1),
                   MotionGraphFloatWord(0));
  MotionGraphVariableStore bareStore(&bare);
  // Without CurrentUpdateID in its set the decision has no slot to count in, so two decisions
  // leave no Int in the context.
  auto without = Decision(root, &bare);
  for (int i = 0; i < 2; ++i) {
    MotionGraphDecision out;
    MotionGraphDecisionFrame frame;
    frame.store = &bareStore;
    without->Decide(out, frame);
  }
  for (const MotionGraphValue& value : without->Evaluation().Context().values) EXPECT_NE(value.Kind(), kMgvInt);
}

TEST_F(NodeGraphTest, EngineZeroAcceptsOnlyWholeNativeGraphsWithItsSwitch) {
  NodeGraphDecisionEngine engine(&registry);
  const uint32_t native = Selector("MotionGraph.VariableResultBool", "Armed", {{1, Output(0)}, {2, Output(1)}});
  // One node type below the root that the registry does not know is enough to have the graph
  // refused.
  const uint32_t mixed =
      Selector("MotionGraph.VariableResultBool", "Armed", {{1, Output(0)}, {2, Node("StandInDecisions.Pick", {0, 0})}});
  MotionGraphDefinition* def = Define();
  EXPECT_TRUE(engine.Accepts(def, N(native), &def->EngineModules()));
  EXPECT_FALSE(engine.Accepts(def, N(mixed), &def->EngineModules()));
  EXPECT_TRUE(engine.Accepts(def, nullptr, &def->EngineModules()));
  G()->flags = 0;
  def = Define();
  EXPECT_FALSE(engine.Accepts(def, N(native), &def->EngineModules()));

  // Flag word 1 uses engine 0 unasked: an unknown node leaves its input
  // unconnected, an unknown root builds no graph.
  G()->flags = 1;
  // The decider takes its root from the graph record, so the field is set before the definition is
  // made.
  G()->decisionRoot = Slot<const uint8_t>(mixed);
  def = Define();
  std::unique_ptr<MotionGraphDecisionObject> decider(def->CreateDecider(nullptr, &registry, nullptr));
  ASSERT_NE(decider, nullptr);
  EXPECT_EQ(static_cast<MotionGraphDecider*>(decider.get())->CurrentEngine(), 0u);
  EXPECT_TRUE(decider->CanDecideOnAnyThread());
  EXPECT_TRUE(test_support::WaitUntil([&] { return decider->IsReady(); }));
  store->SetBool(H("Armed"), false);
  EXPECT_EQ(Decide(*decider).target, S(0));
  store->SetBool(H("Armed"), true);
  EXPECT_EQ(Decide(*decider).target, nullptr);
  auto unknownRoot = Decision(Node("StandInDecisions.Pick", {0, 0}));
  EXPECT_TRUE(test_support::WaitUntil([&] { return unknownRoot->IsReady(); }));
  EXPECT_EQ(unknownRoot->Evaluation().RootNode(), nullptr);
  EXPECT_EQ(Decide(*unknownRoot).target, nullptr);
}

TEST_F(NodeGraphTest, ConditionsChooseTransitionDefinitionsOfTheGraph) {
  NodeGraphDecisionEngine engine(&registry);
  MotionGraphDefinition* def = Define();
  // State outputs serve here to name a transition record too: the number is passed on as it is,
  // and the condition looks it up among the transition definitions instead of the states.
  const uint32_t choose = Selector("MotionGraph.VariableResultBool", "Armed",
                                   {{1, Node("MotionGraph.StateOutput", {states[0], kMgvStateId})},
                                    {2, Node("MotionGraph.StateOutput", {toSecond, kMgvStateId})}});
  std::unique_ptr<MotionGraphDecisionCondition> condition(
      engine.CreateCondition(def, N(choose), &def->EngineModules(), &set, nullptr));
  ASSERT_NE(condition, nullptr);
  const MotionGraphTransitionDef* chosen = nullptr;
  MotionGraphDecisionFrame frame = Frame();
  store->SetBool(H("Armed"), true);
  condition->Choose(&chosen, frame);
  EXPECT_EQ(chosen, block->At<const MotionGraphTransitionDef>(toSecond));
  // A state is no transition definition.
  store->SetBool(H("Armed"), false);
  store->Age();
  frame = Frame();
  // chosen still holds the definition from the first call; the null shows that Choose writes its
  // answer even when it finds none.
  condition->Choose(&chosen, frame);
  EXPECT_EQ(chosen, nullptr);
}

TEST_F(NodeGraphTest, TheFramesRandomValueAdvancesOneStepPerDecision) {
  registry.Register("Test.Fixed", new FixedResultFactory());
  auto decision = Decision(Node("Test.Fixed", {0, 0}));
  // Test.Fixed draws nothing itself, so the single step from 1 is the decision's own. The new
  // value lands both in the frame's variable and in the context, where nodes draw from it.
  random = 1;
  Decide(*decision);
  EXPECT_EQ(random, MotionGraphXorshift(1));
  EXPECT_EQ(decision->Evaluation().Context().random, MotionGraphXorshift(1));
  NodeDecisionContext context;
  context.random = 1;
  const float draw = NextRandom(context, 0, 1);
  EXPECT_EQ(context.random, MotionGraphXorshift(1));
  // A draw first steps the state, then divides the new state less 1 by 2 to the power 32, which
  // gives a share of the range from 0 to 1.
  EXPECT_FLOAT_EQ(draw, static_cast<float>((MotionGraphXorshift(1) - 1u) / 4294967296.0));
  context.random = 0;  // the step of 0 is 0, which draws 0 - 1: the cap
  // 0 less 1 wraps to 4294967295, whose quotient rounds to 1.0 as a float. The cap is the largest
  // float below 1, so the upper end itself is not drawn.
  EXPECT_EQ(NextRandom(context, 0, 1), 0.99999994f);
}

// Counts its evaluations and answers a reference to input 1, as an end node.
class CountingEndNode : public MotionGraphNodeWithInputs {
 public:
  // Static because the test does not make the node itself. The count outlives a test, so it is set
  // to 0 or compared with an earlier reading before use.
  static int evaluations;
  void Init(const MotionGraphValue&, const MotionGraphVariableMap&) override {}
  MotionGraphNodeResult& Evaluate(MotionGraphNodeResult& result, NodeDecisionContext&) override {
    ++evaluations;
    result = MotionGraphNodeResult();
    // The child is passed on without being evaluated; whoever resolves the reference evaluates it
    // later.
    result.slots[0] = MotionGraphValue::NodeRef(Input(0));
    result.count = 1;
    return result;
  }
};
int CountingEndNode::evaluations = 0;

class CountingEndFactory : public MotionGraphNodeFactory {
 public:
  MotionGraphNode* Create() override { return new CountingEndNode(); }
};

TEST_F(NodeGraphTest, TriggersLatchTheirBranchUntilItsStateFinishesOrAGapFollows) {
  const char* kBegin = "MotionGraphEventHandling.MultiTriggerHandlerBeginDecisionScope";
  const char* kEnd = "MotionGraphEventHandling.EndDecisionScope";
  // Default state 0; "Armed" → state 1 and "Gear" → state 2 behind end nodes.
  const uint32_t handler =
      Node(kBegin, {0, 0},
           {{1, Output(0)},
            {2, Node(kEnd, {0, 0}, {{1, Output(1)}}), {Params({{"Trigger", Str("Armed")}}), kMgvStaticTable}},
            {3, Node(kEnd, {0, 0}, {{1, Output(2)}}), {Params({{"Trigger", Str("Gear")}}), kMgvStaticTable}}});
  // "Skip" leaves the handler unevaluated for an update.
  const uint32_t root = Selector("MotionGraph.VariableResultBool", "Skip", {{1, handler}, {2, Output(0)}});
  auto decision = Decision(root);
  struct Step {
    const char* what;
    bool armed;
    int32_t gear;
    bool skip;
    int current;  // the runtime's state, -1 none
    bool finished;
    int expected;
  };
  // The rows are consecutive updates of one decision, so each depends on those before it. A
  // trigger latches its input. The latch holds while the trigger is gone and ends when the
  // branch's own state is current with mortal and complete set, or when an update passes without
  // evaluating the handler. The fourth row sets the flags while state 0 is current, which ends
  // nothing; the fifth makes state 1 current and falls back in the same update.
  const Step steps[] = {
      {"no trigger: the default", false, 0, false, -1, false, 0},
      {"inputs 2 and 3 both true: input 2", true, 1, false, 0, false, 1},
      {"the trigger gone: still latched", false, 0, false, 0, false, 1},
      {"its flags set in another state: still latched", false, 0, false, 0, true, 1},
      {"its state entered and finished: the default", false, 0, false, 1, true, 0},
      {"Int -3 fires", false, -3, false, 0, false, 2},
      {"Int 0 never fires, the latch holds", false, 0, false, 0, false, 2},
      {"not evaluated for an update", false, 0, true, 0, false, 0},
      {"back after the gap without a trigger: the default", false, 0, false, 0, false, 0},
      {"and stays there", false, 0, false, 0, false, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    store->SetBool(H("Armed"), step.armed);
    store->SetInt(H("Gear"), step.gear);
    store->SetBool(H("Skip"), step.skip);
    store->SetState(H("CurrentState"), step.current < 0 ? nullptr : S(step.current));
    // finished drives both flags because complete counts only together with mortal.
    store->SetBool(H("CurrentStateIsMortal"), step.finished);
    store->SetBool(H("CurrentStateIsComplete"), step.finished);
    EXPECT_EQ(Decide(*decision).target, S(step.expected));
  }
}

TEST_F(NodeGraphTest, OnlyScopeBeginningHandlersResolveTheirBranchToAReference) {
  const char* kEnd = "MotionGraphEventHandling.EndDecisionScope";
  struct Case {
    const char* type;
    int expected;  // -1: the end node's reference passes through, no state
  };
  // An end node answers with a reference to its input. The handler that begins a scope follows it
  // to Output(1); the other one passes the reference up unresolved, and the decision reads no
  // state from it.
  const Case cases[] = {{"MotionGraphEventHandling.MultiTriggerHandlerBeginDecisionScope", 1},
                        {"MotionGraphEventHandling.MultiTriggerHandlerNoDecisionScope", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const uint32_t root =
        Node(c.type, {0, 0},
             {{1, Output(0)},
              {2, Node(kEnd, {0, 0}, {{1, Output(1)}}), {Params({{"Trigger", Str("Armed")}}), kMgvStaticTable}}});
    auto decision = Decision(root);
    store->SetBool(H("Armed"), true);
    EXPECT_EQ(Decide(*decision).target, c.expected < 0 ? nullptr : S(c.expected));
  }
  // Without a scope the latched branch is decided again each update.
  const uint32_t root = Node("MotionGraphEventHandling.MultiTriggerHandlerNoDecisionScope", {0, 0},
                             {{1, Output(0)},
                              {2,
                               Selector("MotionGraph.VariableResultEnum", "Gear", {{1, Output(1)}, {2, Output(2)}}),
                               {Params({{"Trigger", Str("Armed")}}), kMgvStaticTable}}});
  auto decision = Decision(root);
  store->SetBool(H("Armed"), true);
  store->SetInt(H("Gear"), 0);
  EXPECT_EQ(Decide(*decision).target, S(1));
  store->SetBool(H("Armed"), false);
  // Armed is off but input 2 stays latched; the Enum selector below it is evaluated anew, so Gear
  // 1 now leads to state 2.
  store->SetInt(H("Gear"), 1);
  EXPECT_EQ(Decide(*decision).target, S(2));
  // A trigger of the wrong kind never fires.
  const uint32_t floatTrigger =
      Node("MotionGraphEventHandling.MultiTriggerHandlerNoDecisionScope", {0, 0},
           {{1, Output(0)}, {2, Output(1), {Params({{"Trigger", Str("Speed")}}), kMgvStaticTable}}});
  // 1.0 is non-zero, so it is the Float kind that keeps the trigger from firing.
  store->SetFloat(H("Speed"), 1.0f);
  auto floats = Decision(floatTrigger);
  EXPECT_EQ(Decide(*floats).target, S(0));
}

TEST_F(NodeGraphTest, OnEntryScopesResolveOncePerEntry) {
  registry.Register("Test.CountingEnd", new CountingEndFactory());
  const uint32_t begin = Node("MotionGraphEventHandling.OnEntryBeginDecisionScope", {0, 0},
                              {{1, Node("Test.CountingEnd", {0, 0}, {{1, Output(1)}})}});
  const uint32_t root = Selector("MotionGraph.VariableResultBool", "Skip", {{1, begin}, {2, Output(0)}});
  auto decision = Decision(root);
  CountingEndNode::evaluations = 0;
  // Updates 1, 2, 3 evaluate it, 4 skips it, 5 evaluates it again.
  const std::vector<std::pair<bool, int>> updates = {{false, 1}, {false, 1}, {false, 1}, {true, 1}, {false, 2}};
  // The second number of a pair is the evaluation count so far. It stays at 1 while updates follow
  // each other, as the held reference to Output(1) gives the answer. The skipped update breaks the
  // run, so the next one resolves again and the count becomes 2.
  for (size_t i = 0; i < updates.size(); ++i) {
    SCOPED_TRACE(i + 1);
    store->SetBool(H("Skip"), updates[i].first);
    EXPECT_EQ(Decide(*decision).target, S(updates[i].first ? 0 : 1));
    EXPECT_EQ(CountingEndNode::evaluations, updates[i].second);
  }
  // An end node answers a reference to its input without evaluating it.
  auto end = Decision(Node("MotionGraphEventHandling.EndDecisionScope", {0, 0},
                           {{1, Node("Test.CountingEnd", {0, 0}, {{1, Output(1)}})}}));
  ASSERT_TRUE(test_support::WaitUntil([&] { return end->IsReady(); }));
  const int before = CountingEndNode::evaluations;
  MotionGraphNodeResult result;
  MotionGraphNode* endNode = end->Evaluation().RootNode();
  endNode->Evaluate(result, end->Evaluation().Context());
  ASSERT_EQ(result.count, 1u);
  EXPECT_EQ(result.slots[0].AsNodeRef(), static_cast<MotionGraphNodeWithInputs*>(endNode)->Input(0));
  EXPECT_EQ(CountingEndNode::evaluations, before);
}

// The runtime's view written into the store: the current state and whether
// it is mortal and complete.
void SetRuntime(MotionGraphVariableStore& store, const MotionGraphStateData* state, bool finished) {
  // The values stay in the store, so a test that builds a second decision clears them first with a
  // null state; otherwise the new graph would start with a state already reported as finished.
  store.SetState(store.Find("CurrentState"), state);
  store.SetBool(store.Find("CurrentStateIsMortal"), finished);
  store.SetBool(store.Find("CurrentStateIsComplete"), finished);
}

TEST_F(NodeGraphTest, WeightedChoicesFollowTheirWeightsAndAvoidRepeats) {
  struct Case {
    const char* what;
    std::vector<MotionGraphValueRecord> weights;
    bool avoidRepeats;
    std::vector<int> minimum;  // picks of each input out of 1000, at least
    std::vector<int> maximum;  // and at most
  };
  const MotionGraphValueRecord one = Num(1), zero = Num(0), three = {3, kMgvInt};
  // The bounds are for 1000 draws. Where repeats are allowed each weight has its share of the sum,
  // so 1, 0, 1 gives about 500, 0, 500. For 3, 1, 1 without repeats, input 1 follows either other
  // input with chance 3/4, so its share p is 3/4 of 1 - p, which gives 3/7 or about 429.
  const Case cases[] = {
      {"weights 1, 0, 1", {one, zero, one}, false, {400, 0, 400}, {600, 0, 600}},
      {"weights 1, 1, 0", {one, one, zero}, false, {400, 400, 0}, {600, 600, 0}},
      {"weights 0, 0, 0: always the last", {zero, zero, zero}, false, {0, 0, 1000}, {0, 0, 1000}},
      {"a string weight counts as 1", {one, Str("9")}, false, {400, 400}, {600, 600}},
      {"avoiding repeats over two alternates", {one, one}, true, {500, 500}, {500, 500}},
      {"avoiding repeats over one keeps it", {one}, true, {1000}, {1000}},
      // After input 1 the draw covers 2 and 3 only: input 1 gets 3/7 of the
      // picks, the others 2/7 each.
      {"the repeat of weight 3 is skipped", {three, one, one}, true, {350, 200, 200}, {510, 370, 370}},
  };
  MotionGraphVariableMap map;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RandomSequenceNode node;
    node.Init(MotionGraphValue::FromRecord(
                  {Params({{"AvoidRepeats", {c.avoidRepeats ? 1u : 0u, kMgvBool}}}), kMgvStaticTable}),
              map);
    const auto n = static_cast<uint32_t>(c.weights.size());
    // The count comes first, then the inputs with their weights, then InputsComplete; draws are
    // made only after that.
    node.SetInputCount(n, n);
    for (uint32_t i = 0; i < n; ++i) {
      const MotionGraphValue edge = MotionGraphValue::FromRecord({Params({{"Weight", c.weights[i]}}), kMgvStaticTable});
      node.SetInput(i, i + 1, new StateOutputNode(), &edge, map);
    }
    node.InputsComplete();
    NodeDecisionContext context;
    // A fixed start makes the draws the same in each run, so the bounds do not fail by chance.
    context.random = 99;
    std::vector<int> picks(n, 0);
    int previous = -1;
    for (int draw = 0; draw < 1000; ++draw) {
      const int32_t pick = node.ChooseWeightedInput(context);
      ASSERT_GE(pick, 0);
      ASSERT_LT(pick, static_cast<int32_t>(n));
      // With one input the repeat cannot be avoided, so the check applies from two on. The -1 in
      // previous matches no input and lets the first draw pass.
      if (c.avoidRepeats && n > 1) {
        EXPECT_NE(pick, previous);
      }
      previous = pick;
      ++picks[static_cast<size_t>(pick)];
    }
    for (uint32_t i = 0; i < n; ++i) {
      EXPECT_GE(picks[i], c.minimum[i]) << i;
      EXPECT_LE(picks[i], c.maximum[i]) << i;
    }
  }
}

TEST_F(NodeGraphTest, RandomNodesPickAgainOnFinishOrEntryAndRestartARepeatedState) {
  // A sequence over one input: its finished state plays again.
  auto sequence = Decision(Node("MotionGraph.RandomSequence", {0, 0}, {{1, Output(1)}}));
  EXPECT_EQ(Decide(*sequence).flags, 0u);
  // Reporting the single input's state as finished forces a new pick, which can only be the same
  // state. The restart flag is what tells the two apart, as the target alone shows no change.
  SetRuntime(*store, S(1), true);
  MotionGraphDecision out = Decide(*sequence);
  EXPECT_EQ(out.target, S(1));
  EXPECT_EQ(out.flags, kMotionGraphRestart);
  SetRuntime(*store, nullptr, false);

  // The same through a scope: the pick is held as a reference.
  const char* kEnd = "MotionGraphEventHandling.EndDecisionScope";
  auto scoped = Decision(Node("MotionGraphEventHandling.RandomSequenceBeginDecisionScope", {0, 0},
                              {{1, Node(kEnd, {0, 0}, {{1, Output(2)}})}}));
  EXPECT_EQ(Decide(*scoped).target, S(2));
  SetRuntime(*store, S(2), true);
  out = Decide(*scoped);
  EXPECT_EQ(out.target, S(2));
  EXPECT_EQ(out.flags, kMotionGraphRestart);
  SetRuntime(*store, nullptr, false);

  // On entry, avoiding repeats: kept over consecutive updates, another pick
  // after an update without evaluation.
  const uint32_t choice =
      Node("MotionGraph.RandomChoiceOnEntry", {Params({{"AvoidRepeats", {1, kMgvBool}}}), kMgvStaticTable},
           {{1, Output(1)}, {2, Output(2)}});
  auto entry = Decision(Selector("MotionGraph.VariableResultBool", "Skip", {{1, choice}, {2, Output(0)}}));
  const MotionGraphStateData* first = Decide(*entry).target;
  // Which state comes first depends on the random value, so the test accepts either and derives
  // the later expectations from it.
  ASSERT_TRUE(first == S(1) || first == S(2));
  EXPECT_EQ(Decide(*entry).target, first);
  store->SetBool(H("Skip"), true);
  EXPECT_EQ(Decide(*entry).target, S(0));
  store->SetBool(H("Skip"), false);
  // The skipped update ended the entry, and with repeats avoided two inputs leave just the other
  // one.
  EXPECT_EQ(Decide(*entry).target, first == S(1) ? S(2) : S(1));

  // An end-of-scope choice without inputs answers a null reference.
  auto none = Decision(Node("MotionGraphEventHandling.RandomChoiceEndDecisionScope", {0, 0}));
  ASSERT_TRUE(test_support::WaitUntil([&] { return none->IsReady(); }));
  MotionGraphNodeResult result;
  none->Evaluation().RootNode()->Evaluate(result, none->Evaluation().Context());
  EXPECT_EQ(result.count, 1u);
  EXPECT_EQ(result.slots[0].AsNodeRef(), nullptr);
}

TEST_F(NodeGraphTest, LinearSequencesStepWhenTheirStateIsEnteredOrFinished) {
  const char* kEnd = "MotionGraphEventHandling.EndDecisionScope";
  const char* kScopes = "MotionGraphEventHandling.LinearSequenceEndDecisionScopeBeginDecisionScope";
  const char* kInputs = "MotionGraphEventHandling.LinearSequenceEndDecisionScope";
  struct Case {
    const char* type;
    bool looping;
    std::vector<int> states;  // the state decided, the runtime then enters it
  };
  // Each state is entered right after it is decided and not reported as finished, so entering
  // alone moves the sequence on. After element 3 a looping sequence returns to the first;
  // otherwise it stays on the last.
  const Case cases[] = {
      {kScopes, false, {0, 1, 2, 2, 2}},
      {kScopes, true, {0, 1, 2, 0, 1}},
      {kInputs, false, {0, 1, 2, 2, 2}},
      {kInputs, true, {0, 1, 2, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.looping ? " looping" : ""));
    std::vector<Edge> elements;
    for (int i = 0; i < 3; ++i) {
      const uint32_t output = Output(i);
      // The pointers are compared, not the texts; that works because the table stores kScopes
      // itself. Scoped elements get an end node, the others are plain outputs.
      elements.push_back(
          {static_cast<uint32_t>(i + 1), c.type == kScopes ? Node(kEnd, {0, 0}, {{1, output}}) : output});
    }
    const uint32_t sequence =
        Node(c.type, {Params({{"Looping", {c.looping ? 1u : 0u, kMgvBool}}}), kMgvStaticTable}, elements);
    auto decision = Decision(Node("MotionGraphEventHandling.OnEntryBeginDecisionScope", {0, 0}, {{1, sequence}}));
    SetRuntime(*store, nullptr, false);
    for (size_t step = 0; step < c.states.size(); ++step) {
      SCOPED_TRACE(step);
      const MotionGraphDecision out = Decide(*decision);
      EXPECT_EQ(out.target, S(c.states[step]));
      SetRuntime(*store, out.target, false);
    }
  }
}

TEST_F(NodeGraphTest, WaitingSequencesRestartARepeatedStateOnlyWhenTheyMayRepeat) {
  const char* kEnd = "MotionGraphEventHandling.EndDecisionScope";
  struct Case {
    const char* type;
    bool scoped;
    uint32_t flags;  // of the switch to element 2
  };
  // Elements 1 and 2 give the same state, so the switch between them shows only in the flags, and
  // for the unscoped type not even there. The later loop event, which goes straight to state 2,
  // proves that element 2 had been reached.
  const Case cases[] = {
      {"MotionGraphEventHandling.LinearSequenceEndDecisionScopeBeginDecisionScope", true, kMotionGraphRestart},
      {"MotionGraphEventHandling.LinearSequenceEndDecisionScope", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto element = [&](int state) { return c.scoped ? Node(kEnd, {0, 0}, {{1, Output(state)}}) : Output(state); };
    const uint32_t sequence = Node(c.type, {Params({{"WaitForCompletion", {1, kMgvBool}}}), kMgvStaticTable},
                                   {{1, element(1)}, {2, element(1)}, {3, element(2)}});
    const uint32_t begin = Node("MotionGraphEventHandling.OnEntryBeginDecisionScope", {0, 0}, {{1, sequence}});
    auto decision = Decision(Selector("MotionGraph.VariableResultBool", "Skip", {{1, begin}, {2, Output(0)}}));
    SetRuntime(*store, nullptr, false);
    EXPECT_EQ(Decide(*decision).target, S(1));
    SetRuntime(*store, S(1), false);  // current, not complete: kept
    EXPECT_EQ(Decide(*decision).flags, 0u);
    SetRuntime(*store, S(1), true);
    MotionGraphDecision out = Decide(*decision);
    EXPECT_EQ(out.target, S(1));
    EXPECT_EQ(out.flags, c.flags);
    // Reported as running again, so element 2 is held until something finishes it.
    SetRuntime(*store, S(1), false);
    EXPECT_EQ(Decide(*decision).target, S(1));
    // A loop event finishes element 2: element 3 in the same update.
    store->FireEvent(H("LoopEvent"));
    // The event finishes the element although complete is not set. The ageing in Decide then
    // clears it, so one step is taken and not two.
    EXPECT_EQ(Decide(*decision).target, S(2));
    // Resolved again after a gap, the sequence starts over.
    store->SetBool(H("Skip"), true);
    EXPECT_EQ(Decide(*decision).target, S(0));
    store->SetBool(H("Skip"), false);
    EXPECT_EQ(Decide(*decision).target, S(1));
  }
}

TEST_F(NodeGraphTest, ActionHandlersNumberTheirInputsAndRefuseRunawayNumbers) {
  MotionGraphVariableMap map;
  ActionHandlerNode handler(false);
  auto* loop = new StateOutputNode();
  // The number alone decides the place; the first argument stays 0 throughout. 1 and 2 become
  // loops 0 and 1, while actions start at 1001, so 2024 is action 1023 and the count is 1024. 0
  // and 2025 are refused.
  for (uint32_t number : {1u, 2u, 1001u, 1003u, 2024u, 2025u, 0u}) handler.SetInput(0, number, loop, nullptr, map);
  handler.InputsComplete();
  EXPECT_EQ(handler.LoopCount(), 2u);
  EXPECT_EQ(handler.Loop(0), loop);
  EXPECT_EQ(handler.Loop(1), loop);
  EXPECT_EQ(handler.ActionCount(), 1024u);
  EXPECT_EQ(handler.Action(0), loop);
  EXPECT_EQ(handler.Action(1), nullptr);
  EXPECT_EQ(handler.Action(2), loop);
  // A new node starts without references and each accepted input adds one: five of the seven
  // numbers were taken.
  EXPECT_EQ(loop->References(), 5u);
}

TEST_F(NodeGraphTest, ActionHandlersPlayActionsOverTheLoopAndRaiseTheirCompletion) {
  const char* kEnd = "MotionGraphEventHandling.EndDecisionScope";
  struct Case {
    const char* type;
    bool scoped;
  };
  const Case cases[] = {{"MotionGraphActions.ActionHandlerNoDecisionScopes", false},
                        {"MotionGraphActions.ActionHandlerWithDecisionScopes", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto action = [&](int state) { return c.scoped ? Node(kEnd, {0, 0}, {{1, Output(state)}}) : Output(state); };
    // The handler forms its variable names from the pattern. Loop 0 stands for input 1, action 0
    // for input 1001 and action 1 for input 1002.
    const uint32_t root = Node(c.type, {Params({{"VariableNamePattern", Str("Canopy")}}), kMgvStaticTable},
                               {{1, Output(0)}, {1001, action(1)}, {1002, action(2)}});
    auto decision = Decision(root);
    store->SetInt(H("Canopy_Loop"), 0);
    store->SetInt(H("Canopy_Action"), -1);
    store->SetInt(H("Canopy_ActionPending"), -1);
    SetRuntime(*store, nullptr, false);
    struct Step {
      const char* what;
      bool update;
      int32_t action, pending;
      int current;
      bool finished;
      int expected;
      uint32_t flags;
      bool event;
    };
    // An action runs until its state is current and finished. The completion raises the event and
    // moves on to the pending action, or to the loop if that is -1. With action 0 pending after
    // action 0 the state stays the same, so the restart flag is needed. The action variable still
    // reads 0 after the first completion, but starts nothing more until the strobe.
    const Step steps[] = {
        {"the loop", false, -1, -1, 0, false, 0, 0, false},
        {"action 0 starts", false, 0, -1, 0, false, 1, 0, false},
        {"held while it plays", false, 0, -1, 1, false, 1, 0, false},
        {"it completes with nothing queued: the loop", false, 0, -1, 1, true, 0, 0, true},
        {"the action variable is no longer read", false, 0, -1, 0, false, 0, 0, false},
        {"the update strobe reads it again", true, 0, -1, 0, false, 1, 0, false},
        {"it completes with action 0 queued: a restart", false, 0, 0, 1, true, 1, kMotionGraphRestart, true},
        {"the queued action plays", false, 0, 0, 1, false, 1, 0, false},
        {"a strobe with the action last started restarts nothing", true, 0, 0, 1, false, 1, 0, false},
        {"a strobe with another action starts it at once", true, 1, 0, 1, false, 2, 0, false},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      store->SetBool(H("Canopy_Update"), step.update);
      store->SetInt(H("Canopy_Action"), step.action);
      store->SetInt(H("Canopy_ActionPending"), step.pending);
      SetRuntime(*store, S(step.current), step.finished);
      const MotionGraphDecision out = Decide(*decision);
      EXPECT_EQ(out.target, S(step.expected));
      EXPECT_EQ(out.flags, step.flags);
      // Stops the test on a wrong count, since the first event is read next.
      ASSERT_EQ(out.events.Count(), step.event ? 1u : 0u);
      if (step.event) {
        EXPECT_STREQ(out.events[0].Text(), "Canopy_CompletionEvent");
      }
    }
    store->SetBool(H("Canopy_Update"), false);
  }
  // Without a pattern nothing is read: the empty result.
  auto bare = Decision(Node("MotionGraphActions.ActionHandlerNoDecisionScopes", {0, 0}, {{1, Output(0)}}));
  EXPECT_EQ(Decide(*bare).target, nullptr);
}

}  // namespace
