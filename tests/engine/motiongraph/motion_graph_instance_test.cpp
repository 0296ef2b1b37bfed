/*
 * Runs motion graph instances over a small graph laid by hand in the arena and checks what they
 * decide, enter and publish. Make binds an instance to a definition whose decider returns the
 * target the test sets, so Apply moves the runtime without a loaded resource. Decide stores a
 * pending decision and writes the standard variables; Apply uses that decision up, or makes one
 * itself. The activity and transition recorders are shared by the instances Make creates in a
 * test. The last two tests cover the decision queues and, without the fixture's graph, the
 * registered resource types.
 */
#include "engine/motiongraph/motion_graph_instance.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/motiongraph/motion_graph_jobs.h"
#include "engine/motiongraph/motion_graph_resources.h"
#include "engine/motiongraph/motion_graph_runtime.h"
#include "engine/motiongraph/motion_graph_variable_set.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/jobs/job_system.h"
#include "src/core/resource/resource_type_info.h"
#include "tests/engine/motiongraph/motion_graph_fixture.h"
#include "tests/engine/motiongraph/motion_graph_recorders.h"

namespace {

// Idle {Loop} and Open {Hatch (mortal)}; the transition between them is held
// until the test ends it.
class MotionGraphInstanceTest : public ArenaTest {
 protected:
  void SetUp() override {
    ArenaTest::SetUp();
    block = std::make_unique<GraphBlock>(8192);
    g = std::make_unique<GraphMaker>(*block);
    loop = g->Activity("Loop");
    hatch = g->Activity("Hatch");
    idle = g->State({loop});
    open = g->State({hatch});
    const uint32_t fade = g->Transition();
    g->TransitionRequests(fade, {g->Request({loop}, {hatch}, "CrossFade")});
    // Idle alone has an entry, and Graph comes after both states so that its table holds them.
    g->Entries(idle, {{fade, {open}}});
    graph = g->Graph();
    set.AddStandardVariables();
    set.FinishBuilding();
    // The 0.75 comes back as standard variable 3 once Open is settled.
    creator.traits_ = {{"Hatch", {true, false, 0.75f, true}}};
  }
  void TearDown() override {
    // Instances use the definitions, and those point into the block, so they go in this order and
    // the arena stops last.
    instances.clear();
    definitions.clear();
    g.reset();
    block.reset();
    ArenaTest::TearDown();
  }
  // The instances are held by pointer, so a returned reference stays good when a later Make grows
  // the vector.
  MotionGraphInstance& Make(bool anyThread = true) {
    definitions.push_back(std::make_unique<SetDecidedDefinition>(g->P<MotionGraphData>(graph), &set, 1u, nullptr));
    instances.push_back(std::make_unique<MotionGraphInstance>(nullptr));
    MotionGraphInstance& instance = *instances.back();
    // A ready definition is passed in, so nothing called StandInHull has to be mounted.
    EXPECT_TRUE(instance.Bind("StandInHull", nullptr, 1u, &set, definitions.back().get(), nullptr));
    MotionGraphStartArgs args;
    args.activityOverride = &creator;
    // One shared object: setting held.finished reaches the transitions of the other instances too.
    args.transitionOverride = &held;
    instance.Start(args);
    definitions.back()->decider->anyThread = anyThread;
    return instance;
  }
  SetDecider* Decider(size_t i) { return definitions[i]->decider; }
  const MotionGraphValueElement* Value(MotionGraphInstance& instance, uint32_t i) {
    return instance.Store()->Element(instance.StandardHandle(i));
  }

  std::unique_ptr<GraphBlock> block;
  std::unique_ptr<GraphMaker> g;
  uint32_t loop = 0, hatch = 0, idle = 0, open = 0, graph = 0;
  MotionGraphVariableSet set;
  CallLog log;
  RecordingCreator creator{&log};
  HeldTransitions held{&log};
  std::vector<std::unique_ptr<SetDecidedDefinition>> definitions;
  std::vector<std::unique_ptr<MotionGraphInstance>> instances;
};

TEST_F(MotionGraphInstanceTest, AnApplyWithoutADecisionJobDecidesItself) {
  MotionGraphInstance& jobbed = Make();
  MotionGraphInstance& alone = Make();
  Decider(0)->target = Decider(1)->target = g->S(idle);
  // Only this instance decides ahead; the other reaches Apply with no decision waiting.
  jobbed.Decide(0.1f);
  EXPECT_FLOAT_EQ(jobbed.DecisionMark(), 0.1f);
  EXPECT_EQ(jobbed.PendingDecision().target, g->S(idle));
  EXPECT_TRUE(jobbed.Store()->IsDecided());
  jobbed.Apply(0.1f);
  alone.Apply(0.1f);
  for (MotionGraphInstance* instance : {&jobbed, &alone}) {
    EXPECT_EQ(instance->Runtime()->CurrentState(), g->S(idle));
    // A mark of -1 means no decision is waiting; while one is, the mark holds its time step, 0.1
    // above.
    EXPECT_EQ(instance->DecisionMark(), -1.0f);
    EXPECT_EQ(instance->PendingDecision().target, nullptr);
    EXPECT_FALSE(instance->Store()->IsDecided());
  }
  // One decision apiece: Apply used the pending one instead of asking the decider again.
  EXPECT_EQ(Decider(0)->decisions, 1);
  EXPECT_EQ(Decider(1)->decisions, 1);
}

TEST_F(MotionGraphInstanceTest, TheStandardVariablesFollowTheRuntime) {
  MotionGraphInstance& instance = Make();
  Decider(0)->target = g->S(idle);
  instance.Apply(0.1f);
  // The variables describe where the previous Apply left the runtime, so Idle must be entered
  // before this Decide can publish it.
  instance.Decide(0.1f);
  // Settled in a state whose activities all loop.
  EXPECT_EQ(Value(instance, 0)->state, g->S(idle));
  EXPECT_EQ(Value(instance, 1)->value.i, 0);
  EXPECT_EQ(Value(instance, 2)->value.i, 1);
  EXPECT_EQ(Value(instance, 3)->value.f, 0.0f);
  instance.Apply(0.1f);

  // In transition: no state, complete, nothing to wait for.
  Decider(0)->target = g->S(open);
  instance.Apply(0.1f);
  ASSERT_FALSE(instance.Runtime()->IsSettled());
  instance.Decide(0.1f);
  EXPECT_EQ(Value(instance, 0)->state, nullptr);
  EXPECT_EQ(Value(instance, 2)->value.i, 1);
  EXPECT_EQ(Value(instance, 3)->value.f, 0.0f);
  instance.Apply(0.1f);

  // Lets the next Apply end the transition, and Open is what the Decide after it publishes.
  held.finished = true;
  instance.Apply(0.1f);
  instance.Decide(0.1f);
  // Settled in a mortal state that has not completed.
  EXPECT_EQ(Value(instance, 0)->state, g->S(open));
  EXPECT_EQ(Value(instance, 1)->value.i, 1);
  EXPECT_EQ(Value(instance, 2)->value.i, 0);
  EXPECT_EQ(Value(instance, 3)->value.f, 0.75f);
  // A value written again unchanged keeps its age.
  instance.Apply(0.1f);
  instance.Decide(0.1f);
  EXPECT_EQ(Value(instance, 0)->age, 1u);
}

TEST_F(MotionGraphInstanceTest, StopRequestsAndReleaseGoThroughTheInstance) {
  MotionGraphInstance& instance = Make();
  Decider(0)->target = g->S(idle);
  instance.Apply(0.1f);
  instance.AddStopRequest();
  instance.Apply(0.1f);
  // The decider still names Idle, so the stop request outranks it.
  EXPECT_EQ(instance.Runtime()->CurrentState(), MotionGraphDefinition::EmptyState());
  instance.RemoveStopRequest();
  instance.RemoveStopRequest();  // unpaired: ignored
  instance.Apply(0.1f);
  EXPECT_EQ(instance.Runtime()->CurrentState(), g->S(idle));
  instance.Release();
  EXPECT_EQ(instance.GetSettleInterface(), nullptr);
  EXPECT_EQ(instance.GetVariableWriter(), nullptr);
  instance.Apply(0.1f);  // nothing left to run
  instance.AddStopRequest();
}

TEST_F(MotionGraphInstanceTest, AGraphThatIsNotLoadedBindsNoRecord) {
  MotionGraphInstance instance(nullptr);
  // With no definition given and no such resource, Bind fails but still leaves a definition
  // behind, with a null graph.
  EXPECT_FALSE(instance.Bind("Missing", nullptr, 1u, nullptr, nullptr, nullptr));
  ASSERT_NE(instance.Definition(), nullptr);
  EXPECT_EQ(instance.Definition()->Graph(), nullptr);
  // The variable set was still built with the standard variables.
  EXPECT_EQ(instance.Store()->Find("LoopEvent").globalIndex, 5u);
  EXPECT_STREQ(MotionGraphResourceName("StandInHull", true).Text(), "StandInHull:motiongraph");
  // The second argument asks for the tag to be added; false keeps a name that already has it.
  EXPECT_STREQ(MotionGraphResourceName("StandInHull:motiongraph", false).Text(), "StandInHull:motiongraph");
  instance.Release();
}

TEST_F(MotionGraphInstanceTest, DecisionsRunOnTheQueueTheirDecisionAllows) {
  ASSERT_TRUE(JobSystem::Acquire(2));
  ASSERT_NE(JobSystem::Instance()->StartWorkers(nullptr, 0, 2, nullptr), 0u);
  const uint32_t mask = JobSystem::CurrentThreadMask();
  ASSERT_TRUE(oMotionGraphJobs::CreateQueues(oMotionGraphJobs::kAnyThreadCapacity,
                                             oMotionGraphJobs::kMainThreadCapacity, mask));
  ASSERT_NE(oMotionGraphJobs::AnyThreadQueue(), nullptr);
  EXPECT_EQ(oMotionGraphJobs::AnyThreadQueue()->Capacity(), 4096u);
  EXPECT_EQ(oMotionGraphJobs::MainThreadQueue()->Capacity(), 512u);
  EXPECT_EQ(oMotionGraphJobs::MainThreadQueue()->AffinityMask(), mask);
  // Eight bytes of pointer, four of float and four of padding.
  EXPECT_EQ(sizeof(oMotionGraphJobs::DecisionPayload), 16u);  // {pointer, f32} in a 64-bit process
  // Indices 0, 3 and so on up to 39 get anyThread false: 14 instances for the main-thread queue
  // and 26 for the other.
  for (int i = 0; i < 40; ++i) Make(i % 3 != 0);
  for (size_t i = 0; i < instances.size(); ++i) Decider(i)->target = g->S(idle);
  for (int frame = 0; frame < 3; ++frame) {
    for (auto& instance : instances) EXPECT_TRUE(oMotionGraphJobs::PostDecision(instance.get(), 0.25f));
    // Apply reads what the jobs write into the instances, so it must not start before they are
    // done.
    oMotionGraphJobs::WaitForDecisions();
    for (auto& instance : instances) {
      EXPECT_FLOAT_EQ(instance->DecisionMark(), 0.25f);
      instance->Apply(0.25f);
    }
  }
  for (size_t i = 0; i < instances.size(); ++i) {
    // Three frames, three decisions: no Apply had to decide for itself.
    EXPECT_EQ(Decider(i)->decisions, 3);
    EXPECT_EQ(instances[i]->Runtime()->CurrentState(), g->S(idle));
  }
  instances.clear();
  oMotionGraphJobs::DestroyQueues();
  EXPECT_EQ(oMotionGraphJobs::AnyThreadQueue(), nullptr);
  // Without queues the call returns false, and here that holds for a null instance as well.
  EXPECT_FALSE(oMotionGraphJobs::PostDecision(nullptr, 0.0f));
  JobSystem::Release();
}

TEST(MotionGraphResourceTypesTest, ScriptingStartUpRegistersTheGraphKinds) {
  ResourceTypeInfo::StartTypeMap();
  ASSERT_TRUE(ScriptingStartUp());
  struct Case {
    ResourceTypeInfo* type;
    const char* group;
    const char* name;
    uint32_t version;
    const char* tag;
  };
  // The accessors are read here, so the table must come after ScriptingStartUp has registered the
  // types.
  const Case cases[] = {
      {MotionGraphType(), "OMNIX4", "MotionGraph", 5, "motiongraph"},
      {MotionGraphVariableDefsType(), "Project", "MotionGraphVariableDefs", 1, "motiongraphvars"},
      {DataStreamListType(), "Project", "DataStreamResourceDataList", 1, "datastreams"},
      {ActionEnumType(), "Project", "MotionGraphActionEnum", 1, "actionenum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.type, nullptr);
    EXPECT_STREQ(c.type->Group().Text(), c.group);
    EXPECT_STREQ(c.type->TypeName().Text(), c.name);
    EXPECT_EQ(c.type->Version(), c.version);
    EXPECT_STREQ(c.type->Tag().Text(), c.tag);
    EXPECT_EQ(ResourceTypeInfo::FindByKey(c.type->Key()), c.type);
  }
  ScriptingShutDown();
  EXPECT_EQ(MotionGraphType(), nullptr);
  ResourceTypeInfo::StopTypeMap();
}

}  // namespace
