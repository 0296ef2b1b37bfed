/*
 * Drives motion graph decisions end to end, mostly with Lua bodies supplied by each test, and
 * checks the chosen target, the flags, the fired events and the random value. The fixture lays out
 * a small graph in an arena block, with two states, one transition and a script decision node over
 * two leaves, and shares it with a ScriptHost and a variable store. A test changes the graph
 * first, then builds a definition and a decider from it, sets the global answer function and calls
 * Decide with a fresh or reused frame. Later tests cover engine selection, stepwise builds,
 * dynamic transitions, and agreement between a native decision tree and its script twin.
 */
#include "engine/motiongraph/script_decision_function.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/motiongraph/motion_graph_decider.h"
#include "engine/motiongraph/motion_graph_definition.h"
#include "engine/motiongraph/motion_graph_script_modules.h"
#include "engine/motiongraph/motion_graph_variable_set.h"
#include "engine/motiongraph/motion_graph_variable_store.h"
#include "engine/motiongraph/node_graph_decision.h"
#include "engine/script/script_aux.h"
#include "engine/script/script_binding.h"
#include "engine/script/script_host.h"
#include "tests/engine/motiongraph/motion_graph_fixture.h"
#include "tests/support/wait_until.h"

namespace {

// Factories of the "Decisions" module: Leaf answers its parameter, Pick
// makes the decision function, which hands the context and the inputs'
// results to the global answer(ctx, inputs).
const char kDecisions[] =
    "package.preload['decisions'] = function() return {"
    "  Leaf = function(p, names, inputs, ctx) built = (built or '') .. 'L' return p end,"
    "  Pick = function(p, names, inputs, ctx) built = (built or '') .. 'P' seenNames = names "
    "    return function(c) return answer(c, inputs) end end,"
    "  Slow = function(p) local x = 0 for i = 1, 3000 do x = x + i end return p end,"
    "  Shared = function(p) return p end,"
    "} end";

// Fixture that owns the graph, the script host and the variables. Graph objects are kept as
// offsets into the block and turned into pointers on use, while scripts see states and transitions
// as raw addresses held in Lua globals.
class ScriptDecisionTest : public ArenaTest {
 protected:
  void SetUp() override {
    ArenaTest::SetUp();
    block = std::make_unique<GraphBlock>(4096);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    host = ScriptHost::Create();
    ASSERT_NE(host, nullptr);
    L = host->State();
    Run(kDecisions);
    set.AddStandardVariables();
    // Range 0 to 10 with a default of 2.5, the value the mirror test expects before anything is
    // set.
    set.AddVariable(oStringA("Speed"), kMotionGraphFloat, MotionGraphFloatWord(0), MotionGraphFloatWord(10),
                    MotionGraphFloatWord(2.5f));
    set.AddVariable(oStringA("Armed"), kMotionGraphBool, MotionGraphIntWord(0), MotionGraphIntWord(1),
                    MotionGraphIntWord(1));
    store = std::make_unique<MotionGraphVariableStore>(&set);

    graph = block->New<MotionGraphData>();
    stateA = block->New<MotionGraphStateData>();
    stateB = block->New<MotionGraphStateData>();
    toB = block->New<MotionGraphTransitionDef>();
    // State A's entry list is what ties toB to the graph, which is what lets a dynamic decision
    // answer with it.
    const uint32_t entry = block->New<MotionGraphTransitionEntry>();
    block->At<MotionGraphTransitionEntry>(entry)->definition = Slot<MotionGraphTransitionDef>(toB);
    block->At<MotionGraphStateData>(stateA)->entryCount = 1;
    block->At<MotionGraphStateData>(stateA)->entries = Slot<MotionGraphTransitionEntry>(entry);
    G()->scriptModuleCount = 1;
    G()->scriptModules = Slot<Ptr32<const char>>(block->Table({block->Text("Decisions")}));
    G()->stateCount = 2;
    G()->states = Slot<Ptr32<MotionGraphStateData>>(block->Table({stateA, stateB}));
    // Pick over two leaves naming the states.
    root = Node("Decisions.Pick", 0, 0, {Node("Decisions.Leaf", 1, stateA), Node("Decisions.Leaf", 1, stateB)});
    G()->decisionRoot = Slot<const uint8_t>(root);
    // Scripts get the same addresses that S() returns, so a state that a script hands back can be
    // compared with a plain pointer check.
    lua_pushlightuserdata(L, block->Base() + stateA);
    lua_setglobal(L, "A");
    lua_pushlightuserdata(L, block->Base() + stateB);
    lua_setglobal(L, "B");
    lua_pushlightuserdata(L, block->Base() + toB);
    lua_setglobal(L, "TO_B");
  }
  void TearDown() override {
    // The definition was built on the block and the host, so it goes before both of them. The
    // symbol table was acquired first and is released after them.
    definition.reset();
    host->Release();
    block.reset();
    oSymbolTable::ReleaseGlobal();
    ArenaTest::TearDown();
  }

  MotionGraphData* G() { return block->At<MotionGraphData>(graph); }
  // A decision node; inputs are numbered from 1.
  uint32_t Node(const char* type, uint32_t kind, uint32_t payload, std::vector<uint32_t> inputs = {}) {
    // Inputs are passed in as offsets, so a tree is built from the leaves up. Without inputs no
    // child table is set, and the node counts as a leaf.
    const uint32_t node = block->New<MotionGraphDecisionNode>();
    auto* n = block->At<MotionGraphDecisionNode>(node);
    n->typeName = Slot<const char>(block->Text(type));
    n->parameterKind = kind;
    n->parameterPayload = payload;
    if (!inputs.empty()) {
      const uint32_t table = block->Alloc(static_cast<uint32_t>(inputs.size() * sizeof(MotionGraphDecisionChild)));
      // The stored number is the index plus one: inputs {leafA, leafB} become children 1 and 2,
      // which a script then reads as inputs[1] and inputs[2].
      for (uint32_t i = 0; i < inputs.size(); ++i)
        block->At<MotionGraphDecisionChild>(table)[i] = {i + 1, Slot<MotionGraphDecisionNode>(inputs[i]), {0, 0}};
      // Looks the node up again by its offset, so the writes below do not rely on the pointer
      // taken before the table was allocated.
      n = block->At<MotionGraphDecisionNode>(node);
      n->childCount = static_cast<uint32_t>(inputs.size());
      n->children = Slot<const MotionGraphDecisionChild>(table);
    }
    return node;
  }
  const MotionGraphDecisionNode* N(uint32_t node) { return block->At<const MotionGraphDecisionNode>(node); }
  const MotionGraphStateData* S(uint32_t state) { return block->At<const MotionGraphStateData>(state); }
  // Replaces the fixture's definition, destroying the old one before the new one is built. Set
  // decisionRoot or parameterScript before calling this, as the tests do. The returned pointer
  // stays owned by the fixture and is valid until the next call.
  MotionGraphDefinition* Define(uint32_t flags = kMotionGraphScriptEngine) {
    definition.reset();
    definition = std::make_unique<MotionGraphDefinition>(block->At<const MotionGraphData>(graph), &set, flags, host);
    return definition.get();
  }
  // The frame points at the fixture's random member, so a decision that advances the value changes
  // what the next frame starts from.
  MotionGraphDecisionFrame Frame() {
    MotionGraphDecisionFrame frame;
    frame.store = store.get();
    frame.random = &random;
    return frame;
  }
  // Rebuilds the definition as a side effect. The caller owns the decider.
  std::unique_ptr<MotionGraphDecisionObject> Decider(uint32_t flags) {
    return std::unique_ptr<MotionGraphDecisionObject>(Define(flags)->CreateDecider(nullptr, nullptr, nullptr));
  }
  // Sets answer(ctx, inputs) from a body.
  void Answer(const char* body) { Run((std::string("answer = function(ctx, inputs) ") + body + " end").c_str()); }
  // Runs a chunk and returns its one result as text. Strings and numbers come back as such, while
  // nil, booleans and tables give an empty string, so callers wrap those in tostring. A chunk that
  // does not compile leaves its message on the stack; lua_pcall then fails to call that string,
  // and the result still starts with "error: ".
  std::string Run(const char* code) {
    EXPECT_EQ(luaL_loadstring(L, code), 0) << code;
    std::string out;
    if (lua_pcall(L, 0, 1, 0) != 0) {
      // An error value need not be a string: error(nil) makes lua_tostring return null, which
      // std::string must not be given.
      out = std::string("error: ") + (lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "");
    } else if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
      out = lua_tostring(L, -1);
    }
    // Success and failure both leave exactly one value on the stack, so a single pop keeps it
    // balanced.
    lua_pop(L, 1);
    return out;
  }

  std::unique_ptr<GraphBlock> block;
  ScriptHost* host = nullptr;
  lua_State* L = nullptr;
  MotionGraphVariableSet set;
  std::unique_ptr<MotionGraphVariableStore> store;
  std::unique_ptr<MotionGraphDefinition> definition;
  // Offsets into block, filled in by SetUp.
  uint32_t graph = 0, stateA = 0, stateB = 0, toB = 0, root = 0;
  // Must not be zero, because a xorshift state of zero never leaves zero.
  uint32_t random = 0x1234567u;
};

// One decider serves all the cases. Pick's closure looks up the global answer at each call, so
// replacing it changes the decision without a rebuild, and the "LLP" check at the end confirms
// that the factories ran just once.
TEST_F(ScriptDecisionTest, TheTreeIsBuiltInputsFirstAndResultsBecomeDecisions) {
  struct Case {
    const char* what;
    const char* body;
    int target;  // 0 none, 1 A, 2 B
    uint32_t flags;
    std::vector<std::string> events;
  };
  const int a = 1, b = 2, none = 0;
  // The leaves return their parameters, so inputs[1] is A and inputs[2] is B. Cut and Restart
  // together give flags 3, and Restart = 1 counts as set because a number is true in Lua. In the
  // last case the body would return A, so an empty target shows that the bad FireEvent argument
  // raised an error.
  const Case cases[] = {
      {"a userdata", "return inputs[2]", b, 0, {}},
      {"a table without Cut", "return { State = inputs[1] }", a, 0, {}},
      {"a table with Cut and Restart", "return { State = B, Cut = true, Restart = 1 }", b, 3, {}},
      {"Cut false", "return { State = A, Cut = false }", a, 0, {}},
      {"events in order, twice the same",
       "FireEvent(ctx, 'Land') ctx.FireEvent('Hit') ctx.FireEvent('Hit') return A",
       a,
       0,
       {"Land", "Hit", "Hit"}},
      {"a number", "return 3", none, 0, {}},
      {"a pointer that is no state", "return TO_B", none, 0, {}},
      {"an error", "error('broken')", none, 0, {}},
      {"FireEvent with a number", "ctx.FireEvent(3) return A", none, 0, {}},
  };
  // Lets the event case fire through a global as well as through the context; both must land in
  // the same list, in call order.
  Run("function FireEvent(ctx, name) ctx.FireEvent(name) end");
  auto decider = Decider(kMotionGraphScriptEngine);
  ASSERT_NE(decider, nullptr);
  EXPECT_FALSE(decider->CanDecideOnAnyThread());
  EXPECT_EQ(decider->GetRoot(), N(root));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Answer(c.body);
    // A new result for each case, so events and flags from the previous one cannot hide a missing
    // write.
    MotionGraphDecision out;
    MotionGraphDecisionFrame frame = Frame();
    decider->Decide(out, frame);
    const MotionGraphStateData* targets[] = {nullptr, S(stateA), S(stateB)};
    EXPECT_EQ(out.target, targets[c.target]);
    EXPECT_EQ(out.flags, c.flags);
    std::vector<std::string> events;
    for (const oSymbol& e : out.events) events.push_back(e.Text());
    EXPECT_EQ(events, c.events);
  }
  // Built once, leaves (later sibling first) before the root.
  EXPECT_EQ(Run("return built"), "LLP");
  // Script indices start at 1 and globalIndex at 0, hence the added one. CurrentState therefore
  // has globalIndex 0.
  EXPECT_EQ(Run("return seenNames.Speed"), std::to_string(set.Find("Speed").globalIndex + 1));
  EXPECT_EQ(Run("return seenNames.CurrentState"), "1");
}

TEST_F(ScriptDecisionTest, VariablesAreMirroredWholeFirstThenOnlyWhenChanged) {
  auto decider = Decider(kMotionGraphScriptEngine);
  // Keeps the context table in a global, so the test can read and overwrite its slots between
  // decisions.
  Answer("seen = ctx return A");
  const uint32_t speed = set.Find("Speed").globalIndex + 1;
  const uint32_t armed = set.Find("Armed").globalIndex + 1;
  const uint32_t update = MotionGraphVariableSet::kCurrentUpdateID + 1;
  auto decide = [&] {
    MotionGraphDecision out;
    MotionGraphDecisionFrame frame = Frame();
    decider->Decide(out, frame);
  };
  // The value goes through tostring because Run returns an empty string for a boolean.
  auto slot = [&](uint32_t index) { return Run(("return tostring(seen[" + std::to_string(index) + "])").c_str()); };
  decide();
  EXPECT_EQ(slot(speed), "2.5");
  EXPECT_EQ(slot(armed), "true");
  EXPECT_EQ(slot(update), "0");
  // Two frames unchanged: not written again.
  store->Age();
  store->Age();
  // Plants a marker in the mirrored slot. It survives the next decision only if the same table is
  // handed over again and the unchanged variable is not copied into it.
  Run(("seen[" + std::to_string(speed) + "] = 'stale'").c_str());
  decide();
  EXPECT_EQ(slot(speed), "stale");
  EXPECT_EQ(slot(update), "1");  // the call counter
  // Setting the variable makes it count as changed, so the next decision has to replace the
  // marker.
  store->SetFloat(store->Find("Speed"), 7.0f);
  decide();
  EXPECT_EQ(slot(speed), "7");
}

TEST_F(ScriptDecisionTest, RandomDrawsFromTheFramesValueAndRejectsEmptyRanges) {
  auto decider = Decider(kMotionGraphScriptEngine);
  // Checks three forms of Random: with one argument n an integer from 1 to n, with none a value in
  // [0, 1), and with two a value from the first up to but not including the second. The starting
  // values 99, 0, 9 and -9 lie outside the possible results, so the first draw replaces them.
  Answer(
      "local lo, hi, low, high = 99, 0, 9, -9 "
      "for i = 1, 2000 do local n = ctx.Random(3) if n < lo then lo = n end if n > hi then hi = n end "
      "  local u = ctx.Random() if u < low then low = u end if u > high then high = u end end "
      "local r = ctx.Random(5, 7) "
      "result = string.format('%d %d %s %s %s', lo, hi, tostring(low >= 0), tostring(high < 1), "
      "  tostring(r >= 5 and r < 7)) "
      "first = ctx.Random() return A");
  MotionGraphDecision out;
  const uint32_t before = random;
  MotionGraphDecisionFrame frame = Frame();
  decider->Decide(out, frame);
  EXPECT_EQ(Run("return result"), "1 3 true true true");
  // The script made 4002 draws, two in each of 2000 rounds and two more, yet the frame's value
  // moved by a single step.
  EXPECT_EQ(random, MotionGraphXorShift(before));  // advanced once, stored back
  // The same frame value gives the same draws.
  const std::string first = Run("return first");
  // Puts the old value back for a replay. The draw kept in first is the last of the 4002, so
  // equality means the whole sequence lined up.
  random = before;
  frame = Frame();
  decider->Decide(out, frame);
  EXPECT_EQ(Run("return first"), first);

  struct Case {
    const char* call;
    bool fails;
  };
  // Random(0) and Random(-2) leave no integer between 1 and n, while Random(1) is the smallest
  // range that works and yields 1.
  const Case cases[] = {{"ctx.Random(0)", true},
                        {"ctx.Random(-2)", true},
                        {"ctx.Random('x')", true},
                        {"ctx.Random(1, 'y')", true},
                        {"ctx.Random(1)", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // The body returns A unless the call raises an error. The result object is reused, so a
    // failing case must also clear the target left by an earlier decision.
    Answer((std::string("local v = ") + c.call + " return A").c_str());
    frame = Frame();
    decider->Decide(out, frame);
    EXPECT_EQ(out.target, c.fails ? nullptr : S(stateA));
  }
  // The draw law, (state - 1) / 2^32, never reaches 1: a state of 0 stays
  // 0, and 2^32 - 1 over 2^32 rounds to 1 as a float.
  uint32_t state = 0;
  // Subtracting 1 from 0 wraps to 4294967295. The expected value is the largest float below 1,
  // which is 1 - 2^-24.
  EXPECT_EQ(MotionGraphUnitDraw(state), 0.99999994f);
}

TEST_F(ScriptDecisionTest, TheDeciderPicksItsEngineByFlagWordAndDefinition) {
  // A chain of pass-through nodes ending in a state output.
  const uint32_t output = Node("MotionGraph.StateOutput", 1, stateB);
  // The script engine accepts this chain too, as the flag word 6 row shows, so the rows with flag
  // word 10 test the order of asking and not just which engine fits.
  const uint32_t chain = Node("MotionGraph.ConstResult", 0, 0, {Node("MotionGraph.ConstResult", 0, 0, {output})});
  struct Case {
    const char* what;
    uint32_t flags;
    uint32_t root;
    uint32_t engine;
  };
  // In these rows 2 admits the script engine, 4 the composite and 8 the constant results. Word 10
  // is 8 + 2: the chain goes to constant results, while the Pick tree is refused there and falls
  // to the script. The composite needs a tree that suits more than the script, so word 4 with the
  // Pick tree ends with no engine.
  const Case cases[] = {
      {"flag word 1: engine 0, never re-selected", 1, chain, 0},
      {"flag word 6: the script engine is asked before the composite", 6, chain, 1},
      {"flag word 4: the composite with a state output", 4, chain, 2},
      {"flag word 4: only the script accepts", 4, root, kMotionGraphNoEngine},
      {"flag word 8: constant results", 8, chain, 3},
      {"flag word 10: constant results first", 10, chain, 3},
      {"flag word 10: a script tree", 10, root, 1},
      {"flag word 0", 0, root, kMotionGraphNoEngine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Must come before Decider, which builds the definition and the decider from the graph.
    G()->decisionRoot = Slot<const uint8_t>(c.root);
    auto object = Decider(c.flags);
    auto* decider = static_cast<MotionGraphDecider*>(object.get());
    EXPECT_EQ(decider->CurrentEngine(), c.engine);
    EXPECT_EQ(decider->Current() == nullptr, c.engine == kMotionGraphNoEngine);
  }

  // Re-selection: another engine replaces the object, the same one keeps it.
  G()->decisionRoot = Slot<const uint8_t>(chain);
  auto object = Decider(10);
  auto* decider = static_cast<MotionGraphDecider*>(object.get());
  // The script would answer A and the chain gives B, so the target tells which engine decided.
  Answer("return A");
  MotionGraphDecision out;
  MotionGraphDecisionFrame frame = Frame();
  decider->Decide(out, frame);
  EXPECT_EQ(out.target, S(stateB));  // the constant result
  // The constant-result engine does not take the Pick tree, so this switches from engine 3 to
  // engine 1.
  decider->SetRoot(N(root));
  EXPECT_EQ(decider->CurrentEngine(), 1u);
  // Remembered to show that setting the same root again keeps the object and does not create
  // another.
  MotionGraphDecisionObject* script = decider->Current();
  decider->SetRoot(N(root));
  EXPECT_EQ(decider->Current(), script);
  decider->Decide(out, frame);
  EXPECT_EQ(out.target, S(stateA));

  // The composite decides by its first member; the others decide too.
  G()->decisionRoot = Slot<const uint8_t>(chain);
  auto composite = Decider(4);
  // Readiness is polled with a wait, since the composite need not be ready on the first request.
  EXPECT_TRUE(test_support::WaitUntil([&] { return composite->IsReady(); }));
  const uint32_t before = random;
  frame = Frame();
  composite->Decide(out, frame);
  EXPECT_EQ(out.target, nullptr);  // the script tree under a chain answers no state
  // The value moves by one step here, although a constant result on its own leaves it untouched.
  EXPECT_EQ(random, MotionGraphXorShift(before));
}

// Calls the engine directly, without a decider choosing it. Acceptance goes by the shape of the
// tree: an output naming a transition is accepted, but decides for no state.
TEST_F(ScriptDecisionTest, ConstantResultsResolveOnceAndOnlyToStatesOfTheGraph) {
  ConstResultDecisionEngine engine(nullptr);
  MotionGraphDefinition* def = Define(kMotionGraphConstEngine);
  struct Case {
    const char* what;
    uint32_t root;
    bool accepted;
    const MotionGraphStateData* target;
  };
  const uint32_t lone = Node("MotionGraph.ConstResult", 0, 0);
  const Case cases[] = {
      {"a state output", Node("MotionGraph.StateOutput", 1, stateA), true, S(stateA)},
      {"behind a chain", Node("MotionGraph.ConstResult", 0, 0, {Node("MotionGraph.StateOutput", 1, stateB)}), true,
       S(stateB)},
      {"an output naming no state", Node("MotionGraph.StateOutput", 1, toB), true, nullptr},
      {"a cut output", Node("MotionGraph.CutToStateOutput", 1, stateA), false, nullptr},
      {"a chain without an input", lone, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(engine.Accepts(def, N(c.root), &def->EngineModules()), c.accepted);
    if (!c.accepted) continue;
    std::unique_ptr<MotionGraphDecisionObject> object(
        engine.Create(def, N(c.root), &def->EngineModules(), &set, nullptr));
    // Even for a tree it accepts, this engine makes no condition object.
    EXPECT_EQ(engine.CreateCondition(def, N(c.root), &def->EngineModules(), &set, nullptr), nullptr);
    MotionGraphDecision out;
    // Fills the result with old flags and an old event, so the checks below prove that Decide
    // overwrites both and does not merely leave them empty.
    out.flags = 3;
    out.events.Append(oSymbol("Old"));
    MotionGraphDecisionFrame frame = Frame();
    object->Decide(out, frame);
    EXPECT_EQ(out.target, c.target);
    EXPECT_EQ(out.flags, 0u);
    EXPECT_EQ(out.events.Count(), 0u);
    EXPECT_EQ(random, 0x1234567u);  // the frame's value is not used
  }
}

TEST_F(ScriptDecisionTest, BuildsRunInSmallStepsAndTheParameterScriptFeedsSharedParameters) {
  // Forty slow leaves: IsReady builds in steps, a decision finishes a build.
  std::vector<uint32_t> leaves;
  // Kind 2 with payload 1 takes the 42 that the parameter script returns as its first element.
  // Each leaf loops 3000 times, 120000 rounds for the forty, which gives the build real work to
  // spread out.
  for (uint32_t i = 0; i < 40; ++i) leaves.push_back(Node("Decisions.Slow", 2, 1));
  G()->decisionRoot = Slot<const uint8_t>(Node("Decisions.Pick", 0, 0, leaves));
  G()->parameterScript = Slot<const char>(block->Text("coroutine.yield() coroutine.yield() return { 42 }"));
  auto decider = Decider(kMotionGraphScriptEngine);
  // IsReady advances the build as well as reporting on it, so the loop ends without a wait. The
  // first two resumes of the parameter script stop at its yields and the third returns the table,
  // which means at least two calls answer false.
  int steps = 0;
  while (!decider->IsReady()) ++steps;
  EXPECT_GE(steps, 2);  // one resume of the parameter script per step
  Answer("return inputs[40] == 42 and A or B");
  MotionGraphDecision out;
  MotionGraphDecisionFrame frame = Frame();
  decider->Decide(out, frame);
  EXPECT_EQ(out.target, S(stateA));

  // A pending rebuild is finished by the next decision.
  decider->SetRoot(decider->GetRoot());
  Answer("return inputs[1] == 42 and A or B");
  decider->Decide(out, frame);
  EXPECT_EQ(out.target, S(stateA));
  EXPECT_TRUE(decider->IsReady());
}

TEST_F(ScriptDecisionTest, ParameterScriptsThatGiveNothingOrNeverEndDoNotHoldTheBuild) {
  // One script returns nothing useful, one raises an error, one yields forever and one does not
  // compile. In each case the build must go on without shared parameters, and the decision must
  // still reach state B.
  const char* scripts[] = {"return nil", "error('no')", "while true do coroutine.yield() end", "return {"};
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    G()->parameterScript = Slot<const char>(block->Text(script));
    auto decider = Decider(kMotionGraphScriptEngine);
    Answer("return B");
    MotionGraphDecision out;
    MotionGraphDecisionFrame frame = Frame();
    decider->Decide(out, frame);
    EXPECT_EQ(out.target, S(stateB));
    EXPECT_TRUE(definition->ScriptModules()->ParameterTable().IsNil());
  }
}

TEST_F(ScriptDecisionTest, DynamicTransitionsFollowOnlyTransitionsOfTheGraph) {
  // A Pick without inputs, so the body of answer alone settles the choice.
  const uint32_t chooser = Node("Decisions.Pick", 0, 0);
  // This field takes the plain offset, unlike the Slot references used elsewhere in the graph.
  block->At<MotionGraphTransitionDef>(toB)->dynamicDecision = chooser;
  struct Case {
    const char* what;
    uint32_t flags;
    const char* body;
    bool chosen;
  };
  // The constant-result engine does not accept a Pick node. That leaves the fourth case without an
  // engine and the last one with a single willing member, which is not enough for the composite.
  const Case cases[] = {
      {"a transition of the graph", kMotionGraphScriptEngine, "return TO_B", true},
      {"nil: none now", kMotionGraphScriptEngine, "return nil", false},
      {"a state is no transition", kMotionGraphScriptEngine, "return A", false},
      {"no engine accepts", kMotionGraphConstEngine, "return TO_B", false},
      {"through the composite", kMotionGraphBothEngines, "return TO_B", false},  // only one member accepts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MotionGraphDefinition* def = Define(c.flags);
    Answer(c.body);
    MotionGraphDecisionFrame frame = Frame();
    // The transition being asked is also the one that TO_B names, so a successful choice returns
    // the same pointer.
    const MotionGraphTransitionDef* chosen =
        def->ChooseDynamic(block->At<const MotionGraphTransitionDef>(toB), frame, nullptr);
    EXPECT_EQ(chosen, c.chosen ? block->At<const MotionGraphTransitionDef>(toB) : nullptr);
  }
}

}  // namespace

namespace {

// A script may keep the context's functions; once their decision object is
// gone they do nothing (and never reach the freed object).
TEST_F(ScriptDecisionTest, KeptFunctionsOutliveTheirDecisionSafely) {
  // The functions are stored in globals during a decision, then the decider and the definition are
  // destroyed while the Lua state lives on.
  auto decider = Decider(kMotionGraphScriptEngine);
  Answer("keptFire = ctx.FireEvent keptRandom = ctx.Random return A");
  MotionGraphDecision out;
  MotionGraphDecisionFrame frame = Frame();
  decider->Decide(out, frame);
  decider.reset();
  definition.reset();
  // The late event must not raise an error, and the late draw must still be an integer from 1 to
  // 4; otherwise Run returns "bad" or an error text.
  EXPECT_EQ(Run("keptFire('Late') local n = keptRandom(4) return n >= 1 and n <= 4 and 'ok' or 'bad'"), "ok");
  lua_gc(L, LUA_GCCOLLECT, 0);
}

}  // namespace

namespace {

// One deterministic decision written twice: "Armed" cuts to B; otherwise
// Speed in [0, 5] gives A and above gives B.
TEST_F(ScriptDecisionTest, ANativeDecisionAndItsScriptAgreeOverAThousandFrames) {
  // Writes a parameter table into the block and returns a record whose payload is the offset of
  // its parameter block.
  auto table = [&](std::vector<std::pair<const char*, MotionGraphValueRecord>> entries) {
    const uint32_t first = block->Alloc(static_cast<uint32_t>(entries.size() * sizeof(MotionGraphParameterEntry)));
    for (size_t i = 0; i < entries.size(); ++i) {
      const uint32_t name = block->Text(entries[i].first);
      block->At<MotionGraphParameterEntry>(first)[i] = {Slot<const char>(name), entries[i].second};
    }
    const uint32_t params = block->New<MotionGraphParameterBlock>();
    *block->At<MotionGraphParameterBlock>(params) = {Slot<const MotionGraphParameterEntry>(first),
                                                     static_cast<uint32_t>(entries.size())};
    return MotionGraphValueRecord{params, kMgvStaticTable};
  };
  // The payload holds the bits of the float, not its value: 5.0f is stored as 0x40A00000, where an
  // assignment would store the integer 5.
  auto number = [](float value) {
    MotionGraphValueRecord record{0, kMgvFloat};
    std::memcpy(&record.payload, &value, 4);
    return record;
  };
  // Attaches a native value to a node and returns the node, so calls can be nested while the tree
  // is built.
  auto native = [&](uint32_t node, MotionGraphValueRecord value) {
    block->At<MotionGraphDecisionNode>(node)->nativeValue[0] = value.payload;
    block->At<MotionGraphDecisionNode>(node)->nativeValue[1] = value.kind;
    return node;
  };
  const uint32_t outA = native(Node("MotionGraph.StateOutput", 1, stateA), {stateA, kMgvStateId});
  const uint32_t outB = native(Node("MotionGraph.StateOutput", 1, stateB), {stateB, kMgvStateId});
  const uint32_t cutB = native(Node("MotionGraph.CutToStateOutput", 1, stateB), {stateB, kMgvStateId});
  const uint32_t speed = native(Node("MotionGraph.VariableResultFloat", 0, 0, {outA, outB}),
                                table({{"VariableName", {block->Text("Speed"), kMgvStaticString}}}));
  // Both ranges contain 5, and the script sends 5 to A, so the native node has to settle on the
  // first matching range.
  const MotionGraphValueRecord low = table({{"Min", number(0)}, {"Max", number(5)}});
  const MotionGraphValueRecord high = table({{"Min", number(5)}, {"Max", number(10)}});
  // Edge 0 belongs to outA and edge 1 to outB, following the order of the inputs given to the
  // Speed node.
  auto* edges = block->At<MotionGraphDecisionChild>(N(speed)->children.Offset());
  edges[0].edge[0] = low.payload;
  edges[0].edge[1] = low.kind;
  edges[1].edge[0] = high.payload;
  edges[1].edge[1] = high.kind;
  // Input order carries the meaning: the first input is taken when Armed is false, the second when
  // it is true.
  const uint32_t nativeRoot = native(Node("MotionGraph.VariableResultBool", 0, 0, {speed, cutB}),
                                     table({{"VariableName", {block->Text("Armed"), kMgvStaticString}}}));
  G()->flags = 1;
  // A separate local definition, because Decider below replaces the fixture's own and both engines
  // have to be alive together.
  MotionGraphDefinition nativeDefinition(block->At<const MotionGraphData>(graph), &set, kMotionGraphNativeEngine,
                                         nullptr);
  // The decision is given pointers to the registry and the definition, so both are declared before
  // it and destroyed after it.
  MotionGraphNodeRegistry registry;
  NodeGraphDecision nativeDecision(&registry, &nativeDefinition, N(nativeRoot), nativeDefinition.NativeSettings(),
                                   &set);

  Run(("ARMED = " + std::to_string(set.Find("Armed").globalIndex + 1) +
       " SPEED = " + std::to_string(set.Find("Speed").globalIndex + 1))
          .c_str());
  Answer("if ctx[ARMED] then return { State = B, Cut = true } end if ctx[SPEED] <= 5 then return A end return B");
  auto script = Decider(kMotionGraphScriptEngine);
  ASSERT_NE(script, nullptr);
  // Bounded polling: a build that never finishes fails the assertion below and does not hang the
  // test.
  for (int i = 0; i < 1000 && !script->IsReady(); ++i) {
  }
  ASSERT_TRUE(script->IsReady());

  int cuts = 0, as = 0;
  for (int frame = 0; frame < 1000; ++frame) {
    SCOPED_TRACE(frame);
    // Since 37 and 101 share no factor, any 101 frames in a row visit each speed from 0.0 to 10.0
    // in steps of 0.1. Frame 15 gives 555 % 101 = 50, the boundary speed 5.0, with Armed off.
    store->SetFloat(store->Find("Speed"), static_cast<float>((frame * 37) % 101) / 10.0f);
    // True for three frames out of every 21: 0 to 2, then 21 to 23, and so on. Over 1000 frames
    // that makes 144 cuts.
    store->SetBool(store->Find("Armed"), (frame / 3) % 7 == 0);
    MotionGraphDecision fromNative, fromScript;
    MotionGraphDecisionFrame frameNative = Frame(), frameScript = Frame();
    nativeDecision.Decide(fromNative, frameNative);
    script->Decide(fromScript, frameScript);
    // Two empty targets would also compare equal, so agreement counts only once the native side
    // has chosen a state.
    ASSERT_NE(fromNative.target, nullptr);
    EXPECT_EQ(fromNative.target, fromScript.target);
    EXPECT_EQ(fromNative.flags, fromScript.flags);
    cuts += fromNative.flags == kMotionGraphCut ? 1 : 0;
    as += fromNative.target == S(stateA) ? 1 : 0;
    // Ages the store after both sides have decided, so they see the same values and the script's
    // mirror has to keep up with changes from frame to frame.
    store->Age();
  }
  // Both branches and both ranges were taken.
  EXPECT_GT(cuts, 100);
  // Speeds 0.0 to 5.0 are 51 of the 101 values, so roughly half of the 856 frames without a cut go
  // to A.
  EXPECT_GT(as, 300);
}

}  // namespace
