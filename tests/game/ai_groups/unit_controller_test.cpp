/*
 * Puts a live UnitController through duty registration, frame-by-frame choice and loss of
 * authority, and checks which duty is in control and which state was asked for. The fixture builds
 * the unit on an object beside two recording components; a duty joins the unit through Register
 * and is scored when Frame runs the hub. A duty that wins is started, and its Start asks the unit
 * for a state, which arrives as a bound request in the recording machines. Duties hold a pointer
 * to the unit, so they have to be destroyed before the world is torn down.
 */
#include "game/ai_groups/unit_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/activities/state_machine_host.h"
#include "engine/devtools/debug_message_service.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "game/ai_groups/ai_groups_module.h"
#include "game/ai_pilots/ai_pilot.h"
#include "game/interfaces/game_phase_hubs.h"
#include "src/core/app/factory_registry.h"
#include "tests/engine/objects/object_fixture.h"

namespace unit_test {

// The owner's state machines: one machine whose state is the last one
// asked for; every request is recorded.
class RecordingMachines final : public ComponentBase, public IStateMachineHost, private IBoundImplementation {
 public:
  RecordingMachines(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStateMachineHost>(registry, this, clearing);
  }
  bool HasEntry(const char* name) const override { return std::string(name) == "UnitController"; }
  // The name is tested first, so `out` is left untouched for any machine but "UnitController". The
  // binding points back at this object, which is how later calls through it reach the private
  // overrides below.
  bool GetMachine(BoundInterface& out, const char* name) override {
    if (!HasEntry(name)) return false;
    out = BoundInterface{this, 0};
    return true;
  }
  bool DefineFromNames(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  bool StartMachine(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool ConfigureMachine(const char*, const char*, const char*, const char*, const char*) override { return false; }
  bool BindVariable(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RunSequence(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RecordTexts(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }

  // Keeps repeats too, so its size shows whether a request was made even when the state's name did
  // not change.
  std::vector<std::string> requests;
  std::string current;
  bool settled = true;  // the current state's flight is done

 private:
  // Accepts any text as a state, since no list of valid states is kept. This lets a duty's display
  // name such as "Patrol duty" serve as a state name. The text must not be null, as it is copied
  // into strings.
  bool InvokeBound(int32_t, const char* text) override {
    requests.push_back(text);
    current = text;
    return true;
  }
  // The pointer belongs to `current` and may go stale at the next request, so a caller that keeps
  // the name has to copy it. Before the first request it is an empty string, not null.
  const char* GetBoundName(int32_t) const override { return current.c_str(); }
  const char* GetBoundTargetName(int32_t) const override { return nullptr; }
  bool IsBoundRunning(int32_t) const override { return true; }
  bool IsBoundSettled(int32_t) const override { return settled; }
};

// The owner's debug messages: one root that keeps what it is given.
class RootOnlyMessages final : public ComponentBase, public IDebugMessages {
 public:
  RootOnlyMessages(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDebugMessages>(registry, this, clearing);
  }
  DebugRef<DebugLayoutNode> GetRoot(int32_t index) override { return index == 0 ? root : DebugRef<DebugLayoutNode>(); }
  DebugRef<DebugLayoutNode> CreateLayoutNode(const DebugLayoutDesc*) override { return DebugRef<DebugLayoutNode>(); }
  // In the group of that name.
  bool Holds(const char* group, const DebugMessageNode* node) const {
    const auto* nodes = root->FindGroup(group);
    if (nodes == nullptr) return false;
    for (const DebugRef<DebugMessageNode>& held : *nodes) {
      if (held.Get() == node) return true;
    }
    return false;
  }
  // Made together with the component, so Holds can use it without a null test.
  DebugRef<DebugLayoutNode> root{new DebugLayoutNode()};
};

// A duty of a set score and interrupt factor that records its starts and
// stops and sets its own state when it starts.
class ScoreDuty final : public Duty {
 public:
  ScoreDuty(IUnitController* unit, const char* name, float score, float factor = 1.0f)
      : Duty(unit), name_(name), score_(score), factor_(factor) {}
  oStringA Name() const override { return oStringA(name_.c_str()); }
  // The score travels in the first lane and the others stay zero. The counter shows whether the
  // unit asked for a score at all, which a duty that loses could not otherwise reveal.
  oVector4 Evaluate(float) override {
    ++evaluations;
    return oVector4(score_, 0.0f, 0.0f, 0.0f);
  }
  uint32_t Key() const override { return 5; }
  // The running duty's factor multiplies its challengers' scores. It is the same for every
  // challenger here because the argument is ignored.
  oVector4 InterruptFactor(uint32_t) const override { return oVector4(factor_, 0.0f, 0.0f, 0.0f); }
  void Start() override {
    ++starts;
    SetUnitState(name_.c_str());
  }
  // Only counts. A duty does not reset the state it set, so a return to IdleFlight seen by a test
  // comes from the unit.
  void Stop() override { ++stops; }

  std::string name_;
  float score_, factor_;
  int starts = 0, stops = 0, evaluations = 0;
};

class UnitControllerTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    // The module is started before the prototype asks for "UnitController" by name.
    AIGroupsModule::Startup();
    ObjectWorld::SetUp();
    // Registered before the object is created, so the hub is there when the unit goes live.
    global_.Register(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    ObjectPrototype& prototype = Prototype("Unit", {});
    ASSERT_TRUE(prototype.AddComponent("RecordingMachines"));
    ASSERT_TRUE(prototype.AddComponent("RootOnlyMessages"));
    ASSERT_TRUE(prototype.AddComponent("UnitController"));
    ship_ = Create(prototype);
    GameObject::FromHandle(ship_)->GoLive();
    PassUntil([&] { return ship_.IsLive(); });
    ASSERT_TRUE(ship_.IsLive());
    unit_ = static_cast<UnitController*>(ship_.GetInterface<IUnitController>());
    machines_ = static_cast<RecordingMachines*>(ship_.GetInterface<IStateMachineHost>());
    ASSERT_NE(unit_, nullptr);
    ASSERT_NE(machines_, nullptr);
  }
  void TearDown() override {
    // Each duty's destructor withdraws it from the unit, so this has to come while the unit still
    // exists.
    duties_.clear();
    ObjectWorld::TearDown();
    hub_.ReleaseLists();
    AIGroupsModule::Shutdown();
  }
  // The vector owns the duty; the returned pointer holds until `duties_` is cleared, and growth of
  // the vector does not move the duty itself. Offering alone scores nothing: the choice waits for
  // the next Frame.
  ScoreDuty* Offer(const char* name, float score, float factor = 1.0f) {
    duties_.push_back(std::make_unique<ScoreDuty>(unit_, name, score, factor));
    duties_.back()->Register();
    return duties_.back().get();
  }
  void Frame() {
    float dt = 0.016f;
    hub_.Run(&dt);
  }

  SubscriberHub hub_;
  ComponentType<RecordingMachines> machinesType_{"RecordingMachines", 2};
  ComponentType<RootOnlyMessages> messagesType_{"RootOnlyMessages", 2};
  GameObjectHandle ship_;
  // Borrowed from the object, like `machines_`; both are valid only until the world's teardown.
  UnitController* unit_ = nullptr;
  RecordingMachines* machines_ = nullptr;
  std::vector<std::unique_ptr<ScoreDuty>> duties_;
};

TEST_F(UnitControllerTest, TheFactoryKeyIsTheLowerCaseHashOfTheClassName) {
  EXPECT_EQ(ClassKeyOf("UnitController"), UnitController::kClassKey);
  EXPECT_EQ(ClassKeyOf("unitcontroller"), UnitController::kClassKey);
}

// A duty that waits for the unit to reach a state waits for the flight
// into it: the name alone does not put the unit in the state.
TEST_F(UnitControllerTest, TheUnitIsInAStateOnlyOnceItsMachineHasSettledThere) {
  unit_->SetState("Dock_GetToHoldingSpot_Complete");
  // Cleared after the request, so the machine already names the new state but has not arrived.
  // GetState reads the name alone, while IsInState also needs the settled flag.
  machines_->settled = false;
  EXPECT_EQ(std::string(unit_->GetState()), "Dock_GetToHoldingSpot_Complete");
  EXPECT_FALSE(unit_->IsInState("Dock_GetToHoldingSpot_Complete"));
  machines_->settled = true;
  EXPECT_TRUE(unit_->IsInState("Dock_GetToHoldingSpot_Complete"));
  EXPECT_FALSE(unit_->IsInState("IdleFlight"));
}

TEST_F(UnitControllerTest, ALiveUnitFliesIdleFlightUntilADutyOutscoresIt) {
  EXPECT_EQ(std::string(unit_->GetState()), "IdleFlight");
  EXPECT_TRUE(unit_->IsInState("IdleFlight"));
  // A trailing star matches any state that begins with the text before it.
  EXPECT_TRUE(unit_->IsInState("Idle*"));
  EXPECT_EQ(unit_->GetActiveMotivation(), unit_->BuiltInMotivation());

  ScoreDuty* weak = Offer("Weak duty", 0.005f);  // below IdleFlight's 0.01
  Frame();
  Frame();
  EXPECT_EQ(unit_->GetActiveMotivation(), unit_->BuiltInMotivation());
  EXPECT_EQ(weak->starts, 0);
  // A duty that keeps losing is still scored once in each frame.
  EXPECT_EQ(weak->evaluations, 2);

  ScoreDuty* patrol = Offer("Patrol duty", 1.0f);
  Frame();
  EXPECT_EQ(unit_->GetActiveMotivation(), patrol);
  EXPECT_EQ(patrol->starts, 1);
  EXPECT_EQ(std::string(unit_->GetState()), "Patrol duty");
  EXPECT_EQ(std::string(unit_->PreviousMotivationName().Text()), "IdleFlight");
  Frame();
  EXPECT_EQ(patrol->starts, 1);  // a running duty is not started again
}

TEST_F(UnitControllerTest, AChallengerTakesControlOnlyWithAStrictlyHigherScaledScore) {
  struct Case {
    const char* what;
    float running, factor;
    float first, second;
    int winner;  // 0 the running duty, 1 the first challenger, 2 the second
  };
  // The running score is compared with challenger times factor. With 3 and a factor of 2, 1.6
  // counts as 3.2 and wins, while 1.5 counts as exactly 3 and does not. With a factor of 0, even
  // 60 counts as 0 and stays below 1.
  const Case cases[] = {
      {"the higher of two challengers", 10.0f, 1.0f, 12.0f, 13.0f, 2},
      {"a factor lifts a lower score past the running one", 3.0f, 2.0f, 1.6f, 1.5f, 1},
      {"an equal scaled score keeps the running duty", 3.0f, 2.0f, 1.5f, 1.5f, 0},
      {"equal challengers: the first wins", 1.0f, 1.0f, 4.0f, 4.0f, 1},
      {"a factor of 0 shuts challengers out", 1.0f, 0.0f, 50.0f, 60.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    duties_.clear();
    ScoreDuty* running = Offer("Running", c.running, c.factor);
    // Puts the first duty in control before it is challenged; even the lowest running score, 1, is
    // above IdleFlight's 0.01.
    Frame();
    ASSERT_EQ(unit_->GetActiveMotivation(), running);
    ScoreDuty* first = Offer("First", c.first);
    ScoreDuty* second = Offer("Second", c.second);
    Frame();
    ScoreDuty* expected[] = {running, first, second};
    EXPECT_EQ(unit_->GetActiveMotivation(), expected[c.winner]);
    EXPECT_EQ(running->stops, c.winner == 0 ? 0 : 1);
    duties_.clear();  // each leaves the unit as it goes
    EXPECT_EQ(unit_->MotivationCount(), 0u);
    EXPECT_EQ(unit_->GetActiveMotivation(), unit_->BuiltInMotivation());
  }
}

TEST_F(UnitControllerTest, ControlGoesBackToIdleFlightWhenTheRunningDutyIsWithdrawnOrReleased) {
  ScoreDuty* attack = Offer("Attack duty", 2.0f);
  ScoreDuty* flee = Offer("Flee duty", 1.0f);
  Frame();
  ASSERT_EQ(unit_->GetActiveMotivation(), attack);

  unit_->ReleaseControl(flee);  // not the running one: nothing
  EXPECT_EQ(unit_->GetActiveMotivation(), attack);
  EXPECT_EQ(attack->stops, 0);

  unit_->ReleaseControl(nullptr);  // whichever runs
  EXPECT_EQ(unit_->GetActiveMotivation(), unit_->BuiltInMotivation());
  EXPECT_EQ(attack->stops, 1);
  EXPECT_EQ(std::string(unit_->GetState()), "IdleFlight");
  EXPECT_EQ(std::string(unit_->PreviousMotivationName().Text()), "Attack duty");

  // Releasing control does not withdraw the offer, so the attack duty wins the next choice again,
  // 2 against 1.
  Frame();
  ASSERT_EQ(unit_->GetActiveMotivation(), attack);
  attack->Unregister();  // withdrawn while running: at once, not next frame
  EXPECT_EQ(unit_->GetActiveMotivation(), unit_->BuiltInMotivation());
  EXPECT_EQ(attack->stops, 2);
  EXPECT_EQ(unit_->MotivationCount(), 1u);
  Frame();
  EXPECT_EQ(unit_->GetActiveMotivation(), flee);
}

TEST_F(UnitControllerTest, DestroyingTheRunningDutyHandsControlBackWithoutCallingIntoIt) {
  ScoreDuty* attack = Offer("Attack duty", 2.0f);
  Frame();
  ASSERT_EQ(unit_->GetActiveMotivation(), attack);
  // One entry is the built-in duty's and the other the attack duty's.
  ASSERT_EQ(unit_->LastScores().Count(), 2u);
  duties_.clear();  // its destructor withdraws it; its own operations are gone
  EXPECT_EQ(unit_->GetActiveMotivation(), unit_->BuiltInMotivation());
  EXPECT_EQ(std::string(unit_->GetState()), "IdleFlight");
  EXPECT_EQ(unit_->MotivationCount(), 0u);
  // The last choice's scores, which a display reads, name the destroyed
  // duty no more.
  ASSERT_EQ(unit_->LastScores().Count(), 1u);
  EXPECT_EQ(unit_->LastScores()[0].duty, unit_->BuiltInMotivation());
}

TEST_F(UnitControllerTest, WithoutAuthorityTheUnitNeitherChoosesNorChangesItsState) {
  ScoreDuty* attack = Offer("Attack duty", 2.0f);
  Frame();
  ASSERT_EQ(unit_->GetActiveMotivation(), attack);
  unit_->OnAuthorityLost();
  EXPECT_EQ(attack->stops, 1);
  // Without authority there is no active duty at all, not even the built-in one.
  EXPECT_EQ(unit_->GetActiveMotivation(), nullptr);
  // Counted after the loss of authority, so requests made while the running duty was being stopped
  // do not blur the check.
  const size_t requests = machines_->requests.size();
  unit_->SetState("Docking");
  // Offers are still accepted without authority, only not scored. That is why this duty can win
  // with 5 against 2 once authority is back.
  ScoreDuty* flee = Offer("Flee duty", 5.0f);
  Frame();
  EXPECT_EQ(flee->evaluations, 0);
  EXPECT_EQ(flee->starts, 0);
  EXPECT_EQ(machines_->requests.size(), requests);

  unit_->OnAuthorityGained();  // back to IdleFlight, and the choice runs again
  EXPECT_EQ(std::string(unit_->GetState()), "IdleFlight");
  Frame();
  EXPECT_EQ(unit_->GetActiveMotivation(), flee);
}

TEST_F(UnitControllerTest, TheStateRowAndEachOfferedDutysRowShowInTheOwnersDebugMessages) {
  auto* messages = static_cast<RootOnlyMessages*>(ship_.GetInterface<IDebugMessages>());
  ASSERT_NE(messages, nullptr);
  EXPECT_TRUE(messages->Holds("CSM", unit_->StateDisplay()));
  ScoreDuty* duty = Offer("Patrol duty", 1.0f);
  EXPECT_TRUE(messages->Holds("Motivations", duty->Display()));
  // The duty itself lives on, so its display node can still be compared after its row is gone.
  duty->Unregister();
  EXPECT_FALSE(messages->Holds("Motivations", duty->Display()));
}

TEST_F(UnitControllerTest, AUnitWithOfferedDutiesCannotBeDestroyedYet) {
  ReadinessReporter reporter(true);
  EXPECT_TRUE(unit_->ReadinessPhase4(reporter));
  // No frame is run here: an offered duty blocks destruction even if it never had control.
  ScoreDuty* duty = Offer("Patrol duty", 1.0f);
  EXPECT_FALSE(unit_->ReadinessPhase4(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("m_motivations"), std::string::npos);
  duty->Unregister();
  EXPECT_TRUE(unit_->ReadinessPhase4(reporter));
}

TEST_F(UnitControllerTest, NamesOfOfferedDutiesAndThePilotsDefaultStateAreSearchedAsWritten) {
  // The score of 0 plays no part, since these names are searched without a choice being made.
  Offer("Attack duty", 0.0f);
  Offer("Flee duty", 0.0f);
  EXPECT_TRUE(unit_->HasMotivationNamed("Flee"));
  EXPECT_TRUE(unit_->HasMotivationNamed("duty"));
  EXPECT_FALSE(unit_->HasMotivationNamed("flee"));  // names are matched with case
  EXPECT_FALSE(unit_->HasMotivationNamed("Docking"));

  EXPECT_FALSE(unit_->IsPolice());  // no pilot
  AIPilot pilot(nullptr);
  unit_->SetPilot(&pilot);
  EXPECT_EQ(unit_->GetPilot(), &pilot);
  struct Case {
    const char* state;
    bool police;
  };
  // Unlike the duty names above, the pilot's state is searched without regard to case, and the
  // word may stand anywhere in it.
  const Case cases[] = {{"Police Patrol", true}, {"system POLICE cruise", true}, {"Trader", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    pilot.SetDefaultState(c.state, false);
    EXPECT_EQ(unit_->IsPolice(), c.police);
  }
  // The pilot is a local object, so the unit must let go of it before the test ends.
  unit_->ClearPilot();
  EXPECT_FALSE(unit_->IsPolice());
}

}  // namespace unit_test
