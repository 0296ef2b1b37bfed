/*
 * Drives a motion graph runtime frame by frame and checks which activities start, stop and are
 * destroyed, and in what order. A case calls Start to build the runtime, then Frame, which puts
 * the wanted state into the decider, lets the runtime decide and applies the result. Recording
 * activities and transitions write into one log, which Changes reads and empties, so each
 * expectation covers what happened since the last reading. Further cases cover stop requests,
 * status queries, lookup by name, event streams and a registry that plans the transitions.
 */
#include "engine/motiongraph/motion_graph_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/animation/anim_log.h"
#include "engine/motiongraph/activity_factory_registry.h"
#include "engine/motiongraph/data_stream_hub.h"
#include "engine/motiongraph/motion_graph_variable_set.h"
#include "engine/motiongraph/motion_graph_variable_store.h"
#include "tests/engine/motiongraph/motion_graph_fixture.h"
#include "tests/engine/motiongraph/motion_graph_recorders.h"

namespace {

// States Idle {Body, Shared}, Walk {Legs, Shared}, Run {Legs2}; Idle -> Walk
// by a named cross-fade.
class MotionGraphRuntimeTest : public ArenaTest {
 protected:
  void SetUp() override {
    ArenaTest::SetUp();
    // The maker writes into the block, so the block is made first and goes last.
    block = std::make_unique<GraphBlock>(16384);
    g = std::make_unique<GraphMaker>(*block);
    body = g->Activity("Body");
    shared = g->Activity("Shared");
    legs = g->Activity("Legs");
    legs2 = g->Activity("Legs2");
    idle = g->State({body, shared});
    walk = g->State({legs, shared});
    run = g->State({legs2});
    toWalk = g->Transition();
    // The request swaps Body for Legs and leaves out Shared, which both states contain and which
    // should run on.
    g->TransitionRequests(toWalk, {g->Request({body}, {legs}, "CrossFade")});
    // Idle to Walk is the only transition in the graph; Run has none leading to it.
    g->Entries(idle, {{toWalk, {walk}}});
  }
  void TearDown() override {
    // The runtime goes first because its activities still read their definitions, which lie in the
    // block, when they log their end. The rest follows in the reverse order of its making.
    runtime.reset();
    definition.reset();
    store.reset();
    set.reset();
    g.reset();
    block.reset();
    ArenaTest::TearDown();
  }

  void Start(bool heldTransitions = false) {
    // Builds the graph from what the maker holds now, so a case that needs extra states has to add
    // them before Start.
    graph = g->Graph();
    set = std::make_unique<MotionGraphVariableSet>();
    set->AddStandardVariables();
    set->AddVariable(oStringA("Go"), kMotionGraphEvent, MotionGraphIntWord(0), MotionGraphIntWord(1),
                     MotionGraphIntWord(0));
    set->FinishBuilding();
    // The store is made from the set, so the set must be finished by then.
    store = std::make_unique<MotionGraphVariableStore>(set.get());
    definition = std::make_unique<SetDecidedDefinition>(g->P<MotionGraphData>(graph), set.get(), 1u, nullptr);
    activitySlot.override_ = &creator;
    // Without the held creator, a named request gets the placeholder transition, which is over in
    // the same frame. A held one runs until the test sets held.finished.
    transitionSlot.override_ = heldTransitions ? &held : nullptr;
    runtime = std::make_unique<MotionGraphRuntime>();
    // Initialise has the definition create its decider. Before this the decider pointer is null,
    // so Frame can't be called.
    runtime->Initialise(definition.get(), nullptr, nullptr, &activitySlot, &transitionSlot, nullptr, nullptr);
  }

  // One frame: decide towards state with flags, then apply.
  void Frame(uint32_t state, uint32_t flags = 0) {
    // State 0 stands for no target and gives the decider a null pointer.
    definition->decider->target = state != 0 ? g->S(state) : nullptr;
    definition->decider->flags = flags;
    MotionGraphDecision decision;
    runtime->Decide(1.0f / 60.0f, store.get(), decision);
    runtime->Apply(1.0f / 60.0f, store.get(), decision);
    store->Age();
  }
  // The log without the per-frame decide and advance calls.
  CallLog Changes() {
    CallLog changes;
    for (const std::string& line : log) {
      // A search from position 0 that must return 0 is a test for a prefix: "decide Body" is
      // dropped, "destroy Body" stays.
      if (line.rfind("decide", 0) != 0 && line.rfind("advance", 0) != 0) changes.push_back(line);
    }
    // Emptying the log here lets a case call Changes without using the result, just to drop the
    // lines so far.
    log.clear();
    return changes;
  }

  std::unique_ptr<GraphBlock> block;
  std::unique_ptr<GraphMaker> g;
  uint32_t body = 0, shared = 0, legs = 0, legs2 = 0, idle = 0, walk = 0, run = 0, toWalk = 0, graph = 0;
  // Stands before the creators that take its address, and so also outlives them.
  CallLog log;
  RecordingCreator creator{&log};
  HeldTransitions held{&log};
  ActivityFactorySlot activitySlot;
  TransitionFactorySlot transitionSlot;
  std::unique_ptr<MotionGraphVariableSet> set;
  std::unique_ptr<MotionGraphVariableStore> store;
  std::unique_ptr<SetDecidedDefinition> definition;
  std::unique_ptr<MotionGraphRuntime> runtime;
};

TEST_F(MotionGraphRuntimeTest, TheFirstApplyEntersTheDecidedStateAndARepeatedDecisionChangesNothing) {
  Start();
  EXPECT_EQ(runtime->CurrentState(), nullptr);
  EXPECT_EQ(runtime->StopState(), MotionGraphDefinition::EmptyState());
  Frame(idle);
  EXPECT_EQ(Changes(), (CallLog{"start Body", "start Shared"}));
  EXPECT_EQ(runtime->CurrentState(), g->S(idle));
  EXPECT_TRUE(runtime->IsFullySettled());
  Frame(idle);
  Frame(idle, kMotionGraphCut);  // a cut to the current state restarts nothing
  EXPECT_EQ(Changes(), CallLog{});
  // Decide runs DecideUpdate of every activity, the apply advances them.
  Frame(idle);
  // All activities decide before the first one advances, and both passes keep the order of the
  // activity list.
  EXPECT_EQ(log, (CallLog{"decide Body", "decide Shared", "advance Body", "advance Shared"}));
}

TEST_F(MotionGraphRuntimeTest, APlaceholderTransitionHandsOverInOnePassAndASharedActivityContinues) {
  Start();
  Frame(idle);
  Changes();
  Frame(walk);
  // No transition class is registered: the test transition stops Body when it
  // starts and starts Legs when it finishes; Shared is in both states.
  EXPECT_EQ(Changes(), (CallLog{"stop Body", "destroy Body", "start Legs"}));
  EXPECT_EQ(runtime->CurrentState(), g->S(walk));
  EXPECT_TRUE(runtime->Transitions().IsEmpty());
  ASSERT_EQ(runtime->Activities().Count(), 2u);
  // The continuing activity moves to the front and the new one is appended, although Walk lists
  // Legs first.
  EXPECT_EQ(runtime->Activities()[0]->GetDefinition(), g->A(shared));
  EXPECT_EQ(runtime->Activities()[1]->GetDefinition(), g->A(legs));
}

TEST_F(MotionGraphRuntimeTest, ARunningTransitionKeepsTheOldStateCurrentUntilItFinishes) {
  Start(true);
  Frame(idle);
  Changes();
  Frame(walk);
  // Body isn't stopped yet: until the transition finishes, old and new activities run side by
  // side.
  EXPECT_EQ(Changes(), (CallLog{"start Legs", "transition start CrossFade"}));
  EXPECT_EQ(runtime->CurrentState(), g->S(idle));
  EXPECT_EQ(runtime->TargetState(), g->S(walk));
  EXPECT_FALSE(runtime->IsSettled());
  EXPECT_EQ(runtime->CurrentTransitionDefinition(), g->P<MotionGraphTransitionDef>(toWalk));
  // A blend duration of -1 without a curve blends over 0.2 s.
  ASSERT_NE(held.last, nullptr);
  // 0.1 s is half of the 0.2 s blend, so the weight is 0.5; at 0.2 s it is 1.
  EXPECT_FLOAT_EQ(held.last->Curve().Evaluate(0.1f), 0.5f);
  EXPECT_FLOAT_EQ(held.last->Curve().Evaluate(0.2f), 1.0f);
  // The same decision during a transition must not start a second one. The log isn't read after
  // this frame, so an extra line would show up in the next expectation.
  Frame(walk);
  EXPECT_EQ(runtime->CurrentState(), g->S(idle));
  held.finished = true;
  // The flag alone changes nothing; the transition is finished by the next apply that finds it
  // set.
  Frame(walk);
  EXPECT_EQ(Changes(), (CallLog{"transition finish", "stop Body", "destroy Body"}));
  EXPECT_EQ(runtime->CurrentState(), g->S(walk));
  EXPECT_EQ(runtime->CurrentTransitionDefinition(), nullptr);
  EXPECT_TRUE(runtime->IsSettled());
}

TEST_F(MotionGraphRuntimeTest, ACutWhileATransitionRunsFinishesItForcedAndEntersTheNewState) {
  Start(true);
  Frame(idle);
  Frame(walk);
  Changes();
  Frame(run, kMotionGraphCut);
  // The forced finish ends Body and leaves Shared and Legs, as if Walk had been reached. The cut
  // then stops and destroys these two, and only after that does Legs2 start.
  EXPECT_EQ(Changes(), (CallLog{"transition finish forced", "stop Body", "destroy Body", "stop Shared",
                                "destroy Shared", "stop Legs", "destroy Legs", "start Legs2"}));
  EXPECT_EQ(runtime->CurrentState(), g->S(run));
  EXPECT_TRUE(runtime->Transitions().IsEmpty());
}

TEST_F(MotionGraphRuntimeTest, TheRestartFlagRebindsTheRunningActivitiesWithoutLeavingTheState) {
  Start();
  Frame(idle);
  Changes();
  Frame(idle, kMotionGraphRestart);
  // There is no "destroy" line, so the same objects are stopped and started again, each one in
  // full before the next.
  EXPECT_EQ(Changes(), (CallLog{"stop Body", "start Body", "stop Shared", "start Shared"}));
  EXPECT_EQ(runtime->CurrentState(), g->S(idle));
}

TEST_F(MotionGraphRuntimeTest, StopRequestsHoldTheGraphCutToTheEmptyStateUntilTheLastIsRemoved) {
  Start(true);
  Frame(idle);
  // Two requests are made to show that they are counted: one removal isn't enough to let the graph
  // go on.
  runtime->AddStopRequest();
  runtime->AddStopRequest();
  Changes();
  Frame(walk);
  // The decided Walk is ignored and no transition line appears, though held transitions are on:
  // stopping is a cut.
  EXPECT_EQ(Changes(), (CallLog{"stop Body", "destroy Body", "stop Shared", "destroy Shared"}));
  EXPECT_EQ(runtime->CurrentState(), MotionGraphDefinition::EmptyState());
  runtime->RemoveStopRequest();
  Frame(walk);
  EXPECT_EQ(runtime->CurrentState(), MotionGraphDefinition::EmptyState());
  runtime->RemoveStopRequest();
  // The current state is the stop state: the next decision enters directly.
  Frame(walk);
  // Nothing ran before, so Shared starts anew here, and the activities follow the order of the
  // Walk state.
  EXPECT_EQ(Changes(), (CallLog{"start Legs", "start Shared"}));
  EXPECT_EQ(runtime->CurrentState(), g->S(walk));
  EXPECT_TRUE(runtime->Transitions().IsEmpty());
}

TEST_F(MotionGraphRuntimeTest, AnUnpairedStopRemovalIsIgnoredAndLoggedOnce) {
  Start();
  // Drops lines logged earlier, so that the count below covers this case alone.
  TakeAnimLogLines();
  runtime->RemoveStopRequest();
  runtime->RemoveStopRequest();
  // The count is unsigned, so taking 1 from 0 would wrap to a huge value and hold the graph
  // stopped.
  EXPECT_EQ(runtime->StopCount(), 0u);
  EXPECT_EQ(TakeAnimLogLines().size(), 1u);
  Frame(idle);
  EXPECT_EQ(runtime->CurrentState(), g->S(idle));  // not stopped for good
  runtime->AddStopRequest();
  // A single request must still stop the graph, which shows that the two removals left no debt
  // behind.
  Frame(walk);
  EXPECT_EQ(runtime->CurrentState(), MotionGraphDefinition::EmptyState());
}

TEST_F(MotionGraphRuntimeTest, StatusQueriesCombineTheRunningActivities) {
  struct Case {
    const char* what;
    ActivityTraits bodyTraits;
    ActivityTraits sharedTraits;
    bool mortal, complete, ready;
    float timeToCompletion;
  };
  // The traits are given as mortal, complete, time to completion, can interrupt. Looping
  // activities don't count towards completion, so a state with nothing mortal is complete with
  // time 0. A state is ready to leave when all its activities can be interrupted, or when it is
  // mortal and complete: in the third case the finished Body outweighs the blocking Shared, in the
  // fourth Body still runs and the answer is no.
  const Case cases[] = {
      {"all loop", {}, {}, false, true, true, 0.0f},
      {"one mortal running", {true, false, 1.5f, true}, {}, true, false, true, 1.5f},
      {"mortal complete, other blocks", {true, true, 0.0f, true}, {false, false, 0.0f, false}, true, true, true, 0.0f},
      {"mortal running, other blocks",
       {true, false, 0.5f, true},
       {false, false, 0.0f, false},
       true,
       false,
       false,
       0.5f},
      {"two mortal: the longest", {true, false, 0.5f, true}, {true, false, 2.0f, true}, true, false, true, 2.0f},
      {"looping, not interruptible", {false, false, 0.0f, false}, {}, false, true, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Traits are copied when an activity is created, so they have to be set before the frame that
    // enters Idle.
    creator.traits_ = {{"Body", c.bodyTraits}, {"Shared", c.sharedTraits}};
    Start();
    Frame(idle);
    EXPECT_EQ(runtime->IsMortal(), c.mortal);
    EXPECT_EQ(runtime->IsComplete(), c.complete);
    EXPECT_EQ(runtime->IsReadyToLeave(), c.ready);
    EXPECT_FLOAT_EQ(runtime->TimeToCompletion(), c.timeToCompletion);
    // A state that only loops counts as complete but not as settled and complete, because that
    // also needs a mortal activity.
    EXPECT_EQ(runtime->IsFullySettledAndComplete(), c.mortal && c.complete);
  }
}

TEST_F(MotionGraphRuntimeTest, TheLookupFindsARunningActivityByNameIgnoringCase) {
  Start();
  Frame(idle);
  // Shared is second in Idle, and a recording activity names itself as its listener, so the
  // pointers can be compared directly.
  EXPECT_EQ(runtime->FindActivityListener("sHaReD"), runtime->Activities()[1]);
  // Legs exists in the graph but isn't running in Idle, and only running activities are found.
  EXPECT_EQ(runtime->FindActivityListener("Legs"), nullptr);
}

TEST_F(MotionGraphRuntimeTest, UnknownTypesAndNullFactoriesGiveThePlaceholder) {
  // The recording creator returns null for this type, which leaves the choice to the runtime. The
  // state is added before Start so that the graph contains it.
  const uint32_t odd = g->Activity("Odd", "NoSuchActivity");
  const uint32_t strange = g->State({odd});
  Start();
  Frame(strange);
  ASSERT_EQ(runtime->Activities().Count(), 1u);
  EXPECT_EQ(runtime->Activities()[0]->GetTypeId(), TestActivity::kTypeId);
  EXPECT_STREQ(runtime->Activities()[0]->Describe().Text(), "TestActivity, Def='Odd'");
}

TEST_F(MotionGraphRuntimeTest, ShutdownExitsEverythingAndReleasesTheDecider) {
  Start(true);
  Frame(idle);
  Frame(walk);
  Changes();
  runtime->Shutdown(store.get());
  // The order is that of a cut during a transition, with nothing started at the end.
  EXPECT_EQ(Changes(), (CallLog{"transition finish forced", "stop Body", "destroy Body", "stop Shared",
                                "destroy Shared", "stop Legs", "destroy Legs"}));
  EXPECT_EQ(runtime->Decider(), nullptr);
  EXPECT_EQ(runtime->Definition(), nullptr);
}

}  // namespace

namespace {

TEST_F(MotionGraphRuntimeTest, DecisionEventsReachHubListenersAsAStreamMadeAndRemovedAtOnce) {
  // This case makes symbols itself, so it holds the symbol table for as long as they exist.
  ASSERT_NE(oSymbolTable::Acquire(), nullptr);
  {
    Start();
    struct EventStreams : DataStreamHubListener {
      void StreamAdded(uint32_t key) override { calls.push_back("added " + std::to_string(key)); }
      void StreamRemoved(uint32_t key) override { calls.push_back("removed " + std::to_string(key)); }
      std::vector<std::string> calls;
    } listener;
    ASSERT_NE(runtime->Hub(), nullptr);
    runtime->Hub()->AddListener(&listener);
    definition->decider->events = {oSymbol(oStringA("Canopy_Open")), oSymbol(oStringA("Canopy_Close"))};
    Frame(idle);
    // Each event gets a stream of its own, removed before the next is added, so key 0 is free
    // again for the second event.
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"added 0", "removed 0", "added 0", "removed 0"}));
    EXPECT_EQ(runtime->Hub()->StreamCount(), 0u);
    // While stopped the decision's events are ignored.
    listener.calls.clear();
    runtime->AddStopRequest();
    Frame(idle);
    EXPECT_TRUE(listener.calls.empty());
    // The decider lives until TearDown, so its symbols are dropped now, before the symbol table is
    // released.
    definition->decider->events.clear();
    // The listener is a local object and the runtime's hub outlives it, so it has to be taken off
    // the hub before the scope ends.
    runtime->Hub()->RemoveHubListener(&listener);
  }
  oSymbolTable::ReleaseGlobal();
}

}  // namespace

namespace {

// The registry's BuildTransitions as the runtime's provider: recorded
// activities of one kind cross-fade as one group, a shared one continues.
TEST_F(MotionGraphRuntimeTest, TheActivityRegistryPlansTheStateChangeAsTheProvider) {
  // Makes recording activities for the registry. The name "Fade" given to the base class comes
  // back as the name of the planned transition.
  struct Recording : MotionGraphActivityFactory {
    explicit Recording(CallLog* calls) : MotionGraphActivityFactory("Fade", ""), log(calls) {}
    MotionGraphActivity* Create(const ActivityDefinition* definition) override {
      return new RecordingActivity(definition, log, {});
    }
    CallLog* log;
  };
  ActivityFactoryRegistry registry;
  registry.Register("RecordingActivity", new Recording(&log));
  // Walk's stored request is dropped so that only the provider plans.
  block->At<MotionGraphTransitionDef>(toWalk)->requestCount = 0;
  Start(true);
  activitySlot.override_ = &registry;
  // Initialises the runtime again, with the registry both as activity creator and, in the last
  // argument, as provider. No frame has run yet, so no activity from the first set-up exists.
  runtime->Initialise(definition.get(), nullptr, nullptr, &activitySlot, &transitionSlot, nullptr, &registry);
  Frame(idle);
  Changes();
  Frame(walk);
  EXPECT_EQ(Changes(), (CallLog{"start Legs", "transition start Fade"}));
  ASSERT_NE(held.last, nullptr);
  // Read while the transition is still held, since the request is reached through the running
  // transition.
  const TransitionRequest* request = held.last->GetRequest();
  // Shared is in both states, so the plan leaves it out of both lists: only Body goes and only
  // Legs comes.
  ASSERT_EQ(request->oldDefinitions.Count(), 1u);
  EXPECT_EQ(request->oldDefinitions[0], g->A(body));
  ASSERT_EQ(request->newDefinitions.Count(), 1u);
  EXPECT_EQ(request->newDefinitions[0], g->A(legs));
  held.finished = true;
  Frame(walk);
  EXPECT_EQ(runtime->CurrentState(), g->S(walk));
  ASSERT_EQ(runtime->Activities().Count(), 2u);
  EXPECT_EQ(runtime->Activities()[0]->GetDefinition(), g->A(shared));
  // The registry is a local object while the runtime lives until TearDown, so the runtime is shut
  // down before the registry goes.
  runtime->Shutdown(store.get());
}

}  // namespace
