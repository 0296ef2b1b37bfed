/*
 * Checks how a definition picks the transition between two states, which requests it collects for
 * that transition, and how it routes through other states. A test first lays out states,
 * transitions and entries with the graph maker, then calls Define to build a definition over them,
 * and then searches with Find. Find leaves its results in the fixture's requests and chosen
 * members, and Requests turns the former into text that can be compared. Conditions are read from
 * the fixture's status and variable store, which reach the search through the frame.
 */
#include "engine/motiongraph/motion_graph_definition.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "engine/motiongraph/motion_graph_status.h"
#include "engine/motiongraph/motion_graph_variable_set.h"
#include "engine/motiongraph/motion_graph_variable_store.h"
#include "tests/engine/motiongraph/motion_graph_fixture.h"

namespace {

// A status the test sets.
class FakeStatus : public MotionGraphStateStatus {
 public:
  bool IsSettled() const override { return settled; }
  const MotionGraphStateData* CurrentState() const override { return nullptr; }
  const MotionGraphStateData* RequestedState() const override { return nullptr; }
  const MotionGraphStateData* TargetState() const override { return nullptr; }
  const MotionGraphTransitionDef* CurrentTransitionDefinition() const override { return nullptr; }
  bool IsMortal() const override { return mortal; }
  bool IsComplete() const override { return complete; }
  bool IsReadyToLeave() const override { return ready; }
  float TimeToCompletion() const override { return timeToCompletion; }
  bool settled = true, mortal = false, complete = false, ready = true;
  float timeToCompletion = 0.0f;
};

class MotionGraphDefinitionTest : public ArenaTest {
 protected:
  void SetUp() override {
    ArenaTest::SetUp();
    block = std::make_unique<GraphBlock>(65536);
    g = std::make_unique<GraphMaker>(*block);
    set.AddStandardVariables();
    set.AddVariable(oStringA("Go"), kMotionGraphEvent, MotionGraphIntWord(0), MotionGraphIntWord(1),
                    MotionGraphIntWord(0));
    store = std::make_unique<MotionGraphVariableStore>(&set);
    frame.store = store.get();
    // The frame keeps the address of status, so a test changes the runtime's answers by assigning
    // to status and leaves the frame alone.
    frame.runtime = &status;
    frame.random = &random;
  }
  void TearDown() override {
    // The definition goes first, because it was built over the set and the graph data in the
    // block.
    definition.reset();
    store.reset();
    g.reset();
    block.reset();
    ArenaTest::TearDown();
  }
  // Replaces the previous definition, so a test calls it again after adding states or entries.
  // With the default argument 0 the graph has no default transition to fall back on.
  MotionGraphDefinition& Define(uint32_t defaultTransition = 0) {
    definition =
        std::make_unique<MotionGraphDefinition>(g->P<MotionGraphData>(g->Graph(defaultTransition)), &set, 1u, nullptr);
    return *definition;
  }
  const MotionGraphStateData* Find(uint32_t from, uint32_t to, TransitionRequestProvider* provider = nullptr) {
    return definition->FindTransition(g->S(from), g->S(to), frame, provider, nullptr, requests, &chosen);
  }
  // Each request as "old,old>new,new:name" with the definitions' names.
  std::vector<std::string> Requests() const {
    std::vector<std::string> out;
    for (const TransitionRequest* request : requests) {
      std::string text;
      // Until the first old definition is added text is empty, which decides about the comma.
      // After the ">" that no longer works, so the new definitions need a flag of their own.
      for (const ActivityDefinition* d : request->oldDefinitions)
        text += std::string(text.empty() ? "" : ",") + ActivityDisplayName(d);
      text += ">";
      bool first = true;
      for (const ActivityDefinition* d : request->newDefinitions) {
        text += std::string(first ? "" : ",") + ActivityDisplayName(d);
        first = false;
      }
      text += std::string(":") + request->GetName();
      out.push_back(text);
    }
    return out;
  }

  std::unique_ptr<GraphBlock> block;
  std::unique_ptr<GraphMaker> g;
  MotionGraphVariableSet set;
  std::unique_ptr<MotionGraphVariableStore> store;
  FakeStatus status;
  uint32_t random = 7;
  MotionGraphDecisionFrame frame;
  std::unique_ptr<MotionGraphDefinition> definition;
  oArray<TransitionRequest*> requests;
  const MotionGraphTransitionDef* chosen = nullptr;
};

TEST_F(MotionGraphDefinitionTest, TheFirstMatchingEntryIsChosenElseTheDefaultTransition) {
  const uint32_t a = g->State({}), b = g->State({}), c = g->State({});
  const uint32_t toB = g->Transition(), any = g->Transition(), fallback = g->Transition();
  // An entry without destinations matches any target. Both entries fit a to b, and the first wins.
  // From a to c only the second fits, and b has no entries at all, so it takes the default.
  g->Entries(a, {{toB, {b}}, {any, {}}});
  Define(fallback);
  struct Case {
    uint32_t from, to, expected;
  };
  const Case cases[] = {{a, b, toB}, {a, c, any}, {b, c, fallback}};
  for (const Case& k : cases) {
    EXPECT_EQ(Find(k.from, k.to), g->S(k.to));
    EXPECT_EQ(chosen, g->P<MotionGraphTransitionDef>(k.expected));
  }
}

TEST_F(MotionGraphDefinitionTest, ConditionsMustAllHold) {
  const uint32_t a = g->State({}), b = g->State({});
  const uint32_t def = g->Transition();
  g->Entries(a, {{def, {b}}});
  // There is no default transition, so a condition that fails shows up as a null result.
  Define();
  struct Case {
    const char* what;
    const char* condition;
    bool fire;
    uint16_t loopOnly;
    uint32_t readyToLeave;
    FakeStatus status;
    bool found;
  };
  // A state that is not mortal has no end to wait for, so under loopOnly it needs the loop event.
  // A mortal one is judged by its remaining time: with a threshold of 0.1, 0.05 passes and 1.0
  // does not.
  FakeStatus settledLooping;
  FakeStatus notReady;
  notReady.ready = false;
  FakeStatus mortalNearlyDone;
  mortalNearlyDone.mortal = true;
  mortalNearlyDone.timeToCompletion = 0.05f;
  FakeStatus mortalLong = mortalNearlyDone;
  mortalLong.timeToCompletion = 1.0f;
  FakeStatus unsettled;
  unsettled.settled = false;
  const Case cases[] = {
      {"no conditions", nullptr, false, 0, 0, settledLooping, true},
      {"event not fired", "Go", false, 0, 0, settledLooping, false},
      {"event fired", "Go", true, 0, 0, settledLooping, true},
      {"unknown event", "Stop", true, 0, 0, settledLooping, false},
      {"not a event variable", "CurrentState", true, 0, 0, settledLooping, false},
      {"ready to leave refused", nullptr, false, 0, 1, notReady, false},
      {"loop: looping state without LoopEvent", nullptr, false, 1, 0, settledLooping, false},
      {"loop: mortal below the threshold", nullptr, false, 1, 0, mortalNearlyDone, true},
      {"loop: mortal above the threshold", nullptr, false, 1, 0, mortalLong, false},
      {"loop: not settled", nullptr, false, 1, 0, unsettled, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The transition is changed in place after Define, so these fields have to be read at each
    // search and not stored when the definition is built. A row without a condition stores offset
    // 0, which means no name.
    g->T(def)->conditionName = Slot<const char>(c.condition != nullptr ? block->Text(c.condition) : 0);
    g->T(def)->loopOnly = c.loopOnly;
    g->T(def)->loopThreshold = 0.1f;
    g->T(def)->readyToLeave = c.readyToLeave;
    status = c.status;
    if (c.fire) store->FireEvent(store->Find("Go"));
    EXPECT_EQ(Find(a, b) != nullptr, c.found);
    store->Age();
  }
  // A looping state passes the loop condition when "LoopEvent" fired.
  g->T(def)->conditionName = nullptr;
  g->T(def)->loopOnly = 1;
  status = settledLooping;
  // "LoopEvent" is one of the standard variables. The fixture itself adds only "Go".
  store->FireEvent(store->Find("LoopEvent"));
  EXPECT_NE(Find(a, b), nullptr);
}

TEST_F(MotionGraphDefinitionTest, FixedDestinationsAndRoutesRestartTheSearchAndARingEnds) {
  const uint32_t a = g->State({}), b = g->State({}), c = g->State({}), d = g->State({});
  const uint32_t viaC = g->Transition(), cToD = g->Transition(), routed = g->Transition(), aToC = g->Transition();
  g->T(viaC)->fixedDestination = Slot<MotionGraphStateData>(c);
  g->T(viaC)->routeCost = 1;
  g->T(routed)->routes = 1;
  // The entry that asks for a route is not an edge of the route search itself. Otherwise a to d
  // would be found as a direct step.
  g->T(routed)->routeCost = kMotionGraphNoRoute;
  g->T(aToC)->routeCost = 1;
  g->T(cToD)->routeCost = 1;
  g->Entries(a, {{viaC, {b}}, {routed, {d}}, {aToC, {c}}});
  g->Entries(c, {{cToD, {d}}});
  Define();
  // a -> b goes to the fixed destination c instead, by a -> c's own entry.
  EXPECT_EQ(Find(a, b), g->S(c));
  EXPECT_EQ(chosen, g->P<MotionGraphTransitionDef>(aToC));
  // a -> d routes: the cheapest route a, c, d starts with c.
  EXPECT_EQ(Find(a, d), g->S(c));
  EXPECT_EQ(chosen, g->P<MotionGraphTransitionDef>(aToC));

  // Fixed destinations in a ring: b's entry leads to c, c's back to b.
  const uint32_t toC = g->Transition(), toB = g->Transition();
  g->T(toC)->fixedDestination = Slot<MotionGraphStateData>(c);
  g->T(toB)->fixedDestination = Slot<MotionGraphStateData>(b);
  g->Entries(b, {{toC, {}}});
  g->Entries(c, {{toB, {}}});
  // From a, the entry for b redirects to c and the entry for c redirects to b, so the target would
  // swap for ever. The search has to notice this and give up with null.
  g->Entries(a, {{toC, {b}}, {toB, {c}}});
  Define();
  EXPECT_EQ(Find(a, b), nullptr);
}

// The frame holds a store, a status and a random seed but no engine that could accept the dynamic
// decision. The matching entry is then refused and not taken as an ordinary transition.
TEST_F(MotionGraphDefinitionTest, ADynamicTransitionWithoutAnAcceptingEngineGivesNoTransition) {
  const uint32_t a = g->State({}), b = g->State({});
  const uint32_t def = g->Transition();
  g->T(def)->dynamicDecision = 1;
  g->Entries(a, {{def, {b}}});
  Define();
  EXPECT_EQ(Find(a, b), nullptr);
}

// The transition's own request comes first and takes Legs and Legs2. Of those attached to
// activities, Large covers four definitions and Small two, so Large goes next, and Small no longer
// fits because Head is taken. Keep is in both states and carries on, so no request needs to cover
// it.
TEST_F(MotionGraphDefinitionTest, RequestsAreCollectedNamedFirstThenLargestThenByDefault) {
  const uint32_t head = g->Activity("Head"), arms = g->Activity("Arms"), legs = g->Activity("Legs");
  const uint32_t head2 = g->Activity("Head2"), arms2 = g->Activity("Arms2"), legs2 = g->Activity("Legs2");
  const uint32_t keep = g->Activity("Keep");
  const uint32_t a = g->State({head, arms, legs, keep}), b = g->State({head2, arms2, legs2, keep});
  const uint32_t def = g->Transition();
  g->Entries(a, {{def, {b}}});
  const uint32_t named = g->Request({legs}, {legs2}, "Smooth");
  g->TransitionRequests(def, {named});
  const uint32_t small = g->Request({head}, {head2}, "Small");
  const uint32_t large = g->Request({head, arms}, {head2, arms2}, "Large");
  // Invalid: it would take Keep away while Keep is also produced.
  const uint32_t stealsKeep = g->Request({keep, arms}, {arms2}, "Steals");
  g->ActivityRequests(head, {small, stealsKeep});
  g->ActivityRequests(arms2, {large});
  Define();
  EXPECT_EQ(Find(a, b), g->S(b));
  EXPECT_EQ(Requests(), (std::vector<std::string>{"Legs>Legs2:Smooth", "Head,Arms>Head2,Arms2:Large"}));

  // What nothing covers goes into one default request.
  const uint32_t c = g->State({g->Activity("Tail")});
  g->Entries(b, {{def, {c}}});
  Define();
  EXPECT_EQ(Find(b, c), g->S(c));
  // The default request has no name, so nothing follows the colon. The two requests of the first
  // search are gone, which shows that each search starts its list anew.
  EXPECT_EQ(Requests(), (std::vector<std::string>{"Head2,Arms2,Legs2,Keep>Tail:"}));
  EXPECT_EQ(definition->KeptRequestCount(), 1u);
  // The argument lists the requests still in use. It is empty, so the one kept request is dropped,
  // and the test does not read requests after this.
  definition->DropUnusedRequests(oArray<TransitionRequest*>());
  EXPECT_EQ(definition->KeptRequestCount(), 0u);
}

TEST_F(MotionGraphDefinitionTest, AProviderCoversTheRemainingDefinitions) {
  const uint32_t x = g->Activity("X"), y = g->Activity("Y"), keep = g->Activity("Keep");
  const uint32_t a = g->State({x, keep}), b = g->State({y, keep});
  // No entry leads from a to b and no default is given, yet with a provider the search still
  // reaches b.
  Define();
  struct Provider : TransitionRequestProvider {
    void BuildTransitions(const oArray<const ActivityDefinition*>& sources,
                          const oArray<const ActivityDefinition*>& products, oArray<TransitionRequest*>& out) override {
      // The request is allocated here and handed on through out. The test does not delete it.
      auto* request = new TransitionRequest();
      for (const ActivityDefinition* d : sources) {
        if (std::string(ActivityDisplayName(d)) != "Keep") request->oldDefinitions.Append(d);
      }
      for (const ActivityDefinition* d : products) {
        if (std::string(ActivityDisplayName(d)) != "Keep") request->newDefinitions.Append(d);
      }
      request->name = "CrossFade";
      out.Append(request);
      // The provider is given the full lists, with Keep on both sides, and has to leave out by
      // itself what carries on.
      sawKeep = sources.Count() == 2 && products.Count() == 2;
    }
    bool sawKeep = false;
  } provider;
  EXPECT_EQ(Find(a, b, &provider), g->S(b));
  EXPECT_TRUE(provider.sawKeep);
  EXPECT_EQ(Requests(), (std::vector<std::string>{"X>Y:CrossFade"}));
}

// The way by cheap costs 1 + 2 = 3 and the way by dear 5 + 1 = 6. The way by island would have a
// cheap second step, but its first step has no route cost and is skipped.
TEST_F(MotionGraphDefinitionTest, TheRouteSearchTakesTheCheapestFirstStepAndSkipsUnroutedEntries) {
  const uint32_t s = g->State({}), cheap = g->State({}), dear = g->State({}), goal = g->State({}),
                 island = g->State({});
  auto edge = [&](uint16_t cost) {
    const uint32_t def = g->Transition();
    g->T(def)->routeCost = cost;
    return def;
  };
  g->Entries(s, {{edge(5), {dear}}, {edge(1), {cheap}}, {edge(kMotionGraphNoRoute), {island}}});
  g->Entries(cheap, {{edge(2), {goal}}});
  g->Entries(dear, {{edge(1), {goal}}});
  g->Entries(island, {{edge(1), {goal}}});
  Define();
  EXPECT_EQ(definition->FindRoute(g->S(s), g->S(goal)), g->S(cheap));
  EXPECT_EQ(definition->FindRoute(g->S(s), g->S(dear)), g->S(dear));
  // Only unrouted entries lead to island's neighbours: no route back to s.
  EXPECT_EQ(definition->FindRoute(g->S(goal), g->S(s)), nullptr);
  const uint32_t lonely = g->State({});
  // The only entry leads straight to goal, but an unrouted entry does not count even when it is
  // the last step.
  g->Entries(lonely, {{edge(kMotionGraphNoRoute), {goal}}});
  Define();
  EXPECT_EQ(definition->FindRoute(g->S(lonely), g->S(goal)), nullptr);
}

// A skip covers three states at cost 3, the same as three single steps, so every way to the end
// costs 199. The expected first step is chain[1], whose entry is listed before the skip.
TEST_F(MotionGraphDefinitionTest, ARouteOverTwoHundredStatesIsFound) {
  std::vector<uint32_t> chain;
  for (int i = 0; i < 200; ++i) chain.push_back(g->State({}));
  for (int i = 0; i + 1 < 200; ++i) {
    const uint32_t def = g->Transition();
    g->T(def)->routeCost = 1;
    const uint32_t skip = g->Transition();
    g->T(skip)->routeCost = 3;
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> entries = {{def, {chain[i + 1]}}};
    // Skips that would lead past the last state are left out, so the index stays below 200.
    if (i + 3 < 200) entries.push_back({skip, {chain[i + 3]}});
    g->Entries(chain[i], entries);
  }
  Define();
  EXPECT_EQ(definition->FindRoute(g->S(chain[0]), g->S(chain[199])), g->S(chain[1]));
}

TEST_F(MotionGraphDefinitionTest, NativeSettingsCarryTheGraphFlagAndASeed) {
  g->State({});
  const uint32_t graph = g->Graph();
  // Flags are 3 but graphFlag is expected to be 1, so the setting is taken from part of the flags
  // and is not a copy of them.
  block->At<MotionGraphData>(graph)->flags = 3;
  MotionGraphDefinition native(g->P<MotionGraphData>(graph), &set, kMotionGraphNativeEngine, nullptr);
  ASSERT_NE(native.NativeSettings(), nullptr);
  EXPECT_EQ(native.NativeSettings()->graphFlag, 1u);
  EXPECT_EQ(native.EngineModules().native, native.NativeSettings());
  MotionGraphDefinition script(g->P<MotionGraphData>(graph), &set, kMotionGraphScriptEngine, nullptr);
  EXPECT_EQ(script.NativeSettings(), nullptr);
  // A null graph is accepted and gives a definition with no states and no native settings, even
  // for the native engine.
  MotionGraphDefinition unloaded(nullptr, &set, kMotionGraphNativeEngine, nullptr);
  EXPECT_EQ(unloaded.NativeSettings(), nullptr);
  EXPECT_EQ(unloaded.StateCount(), 0u);
}

}  // namespace
