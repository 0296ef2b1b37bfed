#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "galaxy/systems/game_services.h"
#include "game/ai_pilots/ai_pilot.h"
#include "game/ai_pilots/attack_duty.h"
#include "game/ai_pilots/control_demands.h"
#include "game/interfaces/ai_intent.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/faction_relations.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_comms.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/ship_services.h"
#include "game/interfaces/tactic_catalogue.h"
#include "game/interfaces/targetable_module.h"
#include "game/interfaces/unit_controller.h"
#include "game/ship_modules/module_component.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/random.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_pilots/ai_fakes.h"
#include "tests/game/ai_pilots/steering_fixture.h"

namespace attack_duty_test {

// The unit that owns the duty. Its stored word is the pointer of the tactic in use, which tests
// compare with the catalogue's own pointers.
class Unit final : public IUnitController {
 public:
  void SetState(const char* name) override { states.push_back(name); }
  // The last requested state counts as entered at once. A test can push a name itself to pretend
  // that the unit has moved on.
  bool IsInState(const char* name) const override { return !states.empty() && states.back() == name; }
  void AddMotivation(Duty*) override { ++adds; }
  void RemoveMotivation(Duty*) override { ++removes; }
  IAIPilot* GetPilot() const override { return pilot; }
  void SetPilot(IAIPilot*) override {}
  void ClearPilot() override {}
  // Start reads this name to decide between resuming the earlier attack and beginning afresh.
  oStringA PreviousMotivationName() const override { return previous; }
  Duty* GetActiveMotivation() const override { return nullptr; }
  void SetStoredWord(const void* word) override { stored = word; }
  std::vector<std::string> states;
  IAIPilot* pilot = nullptr;
  oStringA previous;
  const void* stored = nullptr;
  int adds = 0;
  int removes = 0;
};

// The pilot's state machine and voice, as lines.
class Machine final : public IBoundImplementation {
 public:
  bool InvokeBound(int32_t, const char* text) override {
    lines.push_back(std::string("state ") + text);
    return true;
  }
  const char* GetBoundName(int32_t) const override { return ""; }
  const char* GetBoundTargetName(int32_t) const override { return nullptr; }
  bool IsBoundRunning(int32_t) const override { return true; }
  std::vector<std::string> lines;
};

class Voice final : public IChatterSpeaker {
 public:
  void Say(const char* event, const GameObjectHandle& recipient) override {
    said.push_back(std::string(event) + (recipient.IsSet() ? " to target" : ""));
  }
  std::vector<std::string> said;
};

// The situation: values the test sets; fitness as the trapezoids give it.
class Situation final : public ISituationAssessment {
 public:
  // Both values are above zero, so neither the clock for missing engines nor the one for missing
  // guns runs until a test sets one of them to 0.
  Situation() {
    values.values[29] = 1.0f;  // engines
    values.values[31] = 2.0f;  // guns
  }
  uint32_t CountGuidedOrdnance(bool*) override { return 0; }
  uint32_t CountBeamProjectileWeapons() override { return 0; }
  // The three handles are ignored: the whole record is copied out at each call, so a value changed
  // between two frames counts from the next evaluation on.
  void Evaluate(SituationRecord* record, const GameObjectHandle&, const GameObjectHandle&,
                const GameObjectHandle&) override {
    *record = values;
    ++evaluations;
  }
  // Each condition scales the base by a trapezoid over one value, and the factors multiply. With
  // lo 0, fullLo 10, fullHi 20 and hi 40, a value of 5 halves the base and so does 30, as (40 -
  // 30) / 20. Without conditions the base comes back unchanged.
  float Fitness(float base, const SituationCondition* conditions, uint32_t count, const float* v) const override {
    for (uint32_t i = 0; i < count; ++i) {
      const SituationCondition& c = conditions[i];
      const float x = v[c.index];
      // The upper bound is excluded. Leaving here also keeps the ramps from dividing by zero:
      // where lo equals fullLo, or fullHi equals hi, a value that gets past this line cannot lie
      // on that ramp.
      if (x < c.lo || x >= c.hi) return 0.0f;
      if (x < c.fullLo) base *= (x - c.lo) / (c.fullLo - c.lo);
      if (x > c.fullHi) base *= (c.hi - x) / (c.hi - c.fullHi);
    }
    return base;
  }
  bool HasGunReach(const GameObjectHandle&) override { return true; }
  bool HasMissileReach(const GameObjectHandle&) override { return true; }
  bool HasFlaggedWeapon() const override { return false; }
  void ResetDamageRate() override { ++resets; }
  SituationRecord values{};
  int evaluations = 0;
  int resets = 0;
};

// Tests hold or lose a target by adding its handle to this map or clearing the map.
class Radar final : public ISensorContacts {
 public:
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  const RadarContactMap* GetContactMap() const override { return &contacts; }
  RadarContactMap contacts;
};

// What the duty sets and what it reads back are kept apart: SetIntent fills mode, while
// GetIntentMode returns reportedMode. The intent set by Start therefore doesn't feed back into the
// duty, and a test chooses the reported one itself.
class Intent final : public IAIIntent {
 public:
  void ReportOffence(int32_t, const GameObjectHandle&, float) override {}
  void SetIntent(int32_t m, const GameObjectHandle& t) override {
    mode = m;
    target = t;
  }
  int32_t GetIntentMode() const override { return reportedMode; }
  uint8_t GetLocalByte() const override { return localByte; }
  void SetLocalByte(uint8_t value) override { localByte = value; }
  GameObjectHandle GetIntentTarget() const override { return target; }
  bool GetFlagA() const override { return false; }
  void SetFlagA(bool) override {}
  bool GetFlagB() const override { return false; }
  const oArray<GameObjectHandle>& Candidates() const override { return none; }
  void RequestInvestigation(const GameObjectHandle&) override {}
  void RequestAttack(const GameObjectHandle&) override {}
  int32_t mode = -1;
  int32_t reportedMode = 0;
  // Starts at a value other than 0, so that the reset in Stop can be seen.
  uint8_t localByte = 7;
  GameObjectHandle target;
  oArray<GameObjectHandle> none;
};

// Tactic records laid out in the arena, and the catalogue over them.
class Catalogue final : public ITacticCatalogue {
 public:
  ~Catalogue() {
    // The blocks go back to the arena that is current now, so a catalogue has to be destroyed
    // while the arena still runs.
    for (void* block : blocks_) ResourceArena::Get()->Free(block);
  }
  template <class T>
  T* Make(size_t n = 1) {
    void* block = ResourceArena::Get()->Allocate(sizeof(T) * n, 16);
    // No constructor runs: a record starts as zero bytes, and fields a test leaves alone stay zero
    // or null. T must be a plain type for which that is a valid state.
    std::memset(block, 0, sizeof(T) * n);
    blocks_.push_back(block);
    return static_cast<T*>(block);
  }
  const char* Text(const char* text) {
    // One more byte for the terminator. The copy is freed with the catalogue's other blocks, so
    // the pointer must not outlive it.
    char* copy = Make<char>(std::strlen(text) + 1);
    std::strcpy(copy, text);
    return copy;
  }
  struct Manoeuvre {
    const char* name;  // null: an unused entry
    float weight;
    float minimum;
    float maximum;
  };
  // A tactic of weight w (both skills), smoothing tau, uses and window.
  TacticData* Tactic(const char* name, float w, std::vector<Manoeuvre> manoeuvres, int32_t uses = 0,
                     float window = 0.0f, float tau = 0.0f) {
    TacticData* t = Make<TacticData>();
    // Both skill entries get the same number, so the pilot's skill has no influence on the weight
    // or the smoothing.
    t->weight[0] = t->weight[1] = w;
    t->smoothingTime[0] = t->smoothingTime[1] = tau;
    t->usesAllowed = uses;
    t->useWindow = window;
    TacticManoeuvre* m = Make<TacticManoeuvre>(manoeuvres.size());
    for (size_t i = 0; i < manoeuvres.size(); ++i) {
      // A null name is left as the zero bytes from Make, which marks the entry as unused.
      if (manoeuvres[i].name != nullptr) m[i].name = Text(manoeuvres[i].name);
      m[i].weight = manoeuvres[i].weight;
      m[i].minimumDuration = manoeuvres[i].minimum;
      m[i].maximumDuration = manoeuvres[i].maximum;
    }
    t->manoeuvres = m;
    t->manoeuvreCount = static_cast<uint32_t>(manoeuvres.size());
    // The two lists run in parallel: index i must mean the same tactic in both.
    tactics.push_back(t);
    names.push_back(name);
    return t;
  }
  // One condition on a value: full from lo to hi.
  const SituationCondition* Condition(int32_t index, float lo, float hi) {
    // Without ramps the condition works as a switch. For 0.5 to 10, a value of 0 gives fitness 0,
    // a value of 1 the full base, and 10 itself gives 0 again.
    SituationCondition* c = Make<SituationCondition>();
    *c = {index, lo, lo, hi, hi};
    return c;
  }

  // The duty reads the catalogue through these calls. An index past the end yields null or an
  // empty result, so a catalogue without sets, as in nearly every test here, is valid.
  uint32_t TacticCount() const override { return static_cast<uint32_t>(tactics.size()); }
  const TacticData* TacticAt(uint32_t i) const override { return i < tactics.size() ? tactics[i] : nullptr; }
  oStringA TacticNameAt(uint32_t i) const override { return oStringA(i < names.size() ? names[i].c_str() : ""); }
  const char* SharedItemName() const override { return "TacticSets"; }
  uint32_t SetCount() const override { return static_cast<uint32_t>(sets.size()); }
  const TacticSetData* SetAt(uint32_t i) const override { return i < sets.size() ? sets[i] : nullptr; }
  const oArray<const TacticData*>& SetTacticsAt(uint32_t i) const override {
    return i < setTactics.size() ? *setTactics[i] : empty;
  }
  oStringA SetNameAt(uint32_t i) const override { return oStringA(i < setNames.size() ? setNames[i].c_str() : ""); }
  const TacticData* SetExtraTacticAt(uint32_t i) const override { return i < extras.size() ? extras[i] : nullptr; }
  const TacticData* FindTactic(const char* name) const override {
    // Searches from the back, so of two tactics with the same name the one added later is found.
    for (size_t i = tactics.size(); i-- > 0;) {
      if (names[i] == name) return tactics[i];
    }
    return nullptr;
  }

  std::vector<TacticData*> tactics;
  std::vector<std::string> names;
  // This list and the three lists for set tactics, names and extras share one index; a set has to
  // be added to all four.
  std::vector<TacticSetData*> sets;
  // Held by pointer because SetTacticsAt hands out references: the arrays stay where they are when
  // the vector grows.
  std::vector<std::unique_ptr<oArray<const TacticData*>>> setTactics;
  std::vector<std::string> setNames;
  std::vector<const TacticData*> extras;
  oArray<const TacticData*> empty;

 private:
  std::vector<void*> blocks_;
};

// A live object for the target: its law record names its faction object,
// and its docking tells whether it is in a station's zone.
class Hull final : public ComponentBase, public ICrimeAndLaw, public IShipDocking {
 public:
  Hull(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICrimeAndLaw>(registry, this, clearing);
    RegisterInterface<IShipDocking>(registry, this, clearing);
  }
  // Unset until a test assigns a faction, so by default the target belongs to nobody.
  GameObjectHandle GetResponsibleObject() const override { return faction; }
  uint64_t GetBountyForFaction(uint64_t) const override { return 0; }
  void SetLawEnforced(bool) override {}
  bool IsLanded() const override { return false; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  bool IsInsideStationZone() const override { return inStationZone; }
  GameObjectHandle faction;
  bool inStationZone = false;
};

// A faction object: its standing towards any ship.
class Faction final : public ComponentBase, public IFactionRelations {
 public:
  Faction(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IFactionRelations>(registry, this, clearing);
  }
  // The ship asked about is ignored: one number stands for the standing towards everybody.
  float GetStandingTowards(const GameObjectHandle&) const override { return standing; }
  bool IsHostileTowards(const GameObjectHandle&) const override { return false; }
  float standing = 0.0f;
};

// The own ship's events: the tactic messages it was told of.
class Events final : public IShipEvents {
 public:
  void PostEvent(const char*, const GameObjectHandle&) override {}
  void PostTacticMessage(uint32_t messageId, const GameObjectHandle& target) override {
    messages.push_back({messageId, target});
  }
  std::vector<std::pair<uint32_t, GameObjectHandle>> messages;
};

// A body of some size that carries modules: a ship (its ship physics give
// its bounding radius) or, without ship physics, some other body.
struct BodyParts {
  // A plain base without the template flag, so a test can set radius and modules through one
  // pointer type for ships and other bodies alike.
  float radius = 0.0f;
  std::vector<GameObjectHandle> modules;
};

template <bool kShip>
class Body final : public ComponentBase, public IShipPhysics, public IModuleProvider, public BodyParts {
 public:
  Body(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // Both variants derive from IShipPhysics, but just the ship registers it. For the other body a
    // lookup of ship physics finds nothing, and that is what makes it "no ship" to the duty.
    if constexpr (kShip) RegisterInterface<IShipPhysics>(registry, this, clearing);
    RegisterInterface<IModuleProvider>(registry, this, clearing);
  }
  float GetMass() const override { return 1.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  // The radius travels in the x component; the rest is zero.
  oVector4 GetBoundingRadius() const override { return oVector4(radius, 0.0f, 0.0f, 0.0f); }
  // The last index, not the count: -1 when there are no modules, so a loop up to and including it
  // does nothing.
  int32_t GetLastModuleIndex() const override { return static_cast<int32_t>(modules.size()) - 1; }
  // No range check: the index must lie between 0 and GetLastModuleIndex().
  GameObjectHandle GetModuleHandle(int32_t index) const override { return modules[static_cast<size_t>(index)]; }
};

// The parts of a body made by one of the two types above.
template <bool kShip>
BodyParts* PartsOf(const GameObjectHandle& body) {
  // The flag must be the one the object was created with. The cast goes from the interface down to
  // that exact type and checks nothing.
  return static_cast<Body<kShip>*>(body.GetInterface<IModuleProvider>());
}

// A module object that may or may not be chosen as a combat target.
class Module final : public ComponentBase, public ITargetableModule {
 public:
  Module(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ITargetableModule>(registry, this, clearing);
  }
  bool IsTargetable() const override { return targetable; }
  bool targetable = true;
};

// Leaves the duty bound and aimed at the target but not started, so a test can fill the catalogue
// first. Tests that need other services build a new duty over the same unit.
class AttackDutyTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // Choices among tactics and targets are drawn from the global generator; a fixed seed makes
    // the counts below repeat from run to run.
    SeedGlobalRandom(11);
    ObjectPrototype& prototype = Prototype("AttackHull", {});
    ASSERT_TRUE(prototype.AddComponent("AttackHull"));
    target_ = Create(prototype);
    GameObject::FromHandle(target_)->GoLive();
    // GoLive does not take effect at once, so the world is passed until the handle reports it.
    PassUntil([&] { return target_.IsLive(); });
    ASSERT_TRUE(target_.IsLive());
    // Without this contact the target would count as lost from the first update.
    radar_.contacts.FindOrInsert(target_);
    catalogue_ = std::make_unique<Catalogue>();
    machine_ = std::make_unique<Machine>();
    pilot_ = std::make_unique<AIPilot>(&pilotData_);
    PilotServices services;
    services.stateMachine = BoundInterface{machine_.get(), 0};
    pilot_->BindServices(services);
    pilot_->SetSkill(1.0f);
    unit_.pilot = pilot_.get();
    duty_ = std::make_unique<AttackDuty>(&unit_);
    DutyShip ship;
    ship.location = &steering_.location;
    ship.control = &steering_.control;
    ship.avoidance = &avoidance_;
    ship.navigation = &navigation_;
    AttackShip attack;
    attack.combat = &combat_;
    attack.situation = &situation_;
    attack.catalogue = catalogue_.get();
    attack.intent = &intent_;
    attack.radar = &radar_;
    attack.chatter = &voice_;
    attack.events = &events_;
    duty_->BindShip(ship, attack);
    duty_->SetTarget(target_, false);
  }
  void TearDown() override {
    // The duty goes first because it holds plain pointers to the pilot and the catalogue. The
    // catalogue then frees its blocks while the arena still runs.
    duty_.reset();
    pilot_.reset();
    catalogue_.reset();
    // The members of the fixture outlive TearDown, so the handles they hold are released here,
    // before the world that owns the objects ends.
    radar_.contacts.ClearReleasingKeys();
    target_ = GameObjectHandle();
    combat_.object = navigation_.object = intent_.target = GameObjectHandle();
    events_.messages.clear();
    ObjectWorld::TearDown();
  }
  // The tactic the unit holds after each of n frames of dt.
  std::vector<const void*> Run(int n, float dt) {
    std::vector<const void*> held;
    for (int i = 0; i < n; ++i) {
      duty_->Update(dt);
      held.push_back(unit_.stored);
    }
    return held;
  }

  ComponentType<Hull> hullType_{"AttackHull", 4};
  ComponentType<Faction> factionType_{"AttackFaction", 4};
  ComponentType<Body<true>> shipBodyType_{"AttackShipBody", 8};
  ComponentType<Body<false>> rockBodyType_{"AttackRockBody", 8};
  ComponentType<Module> moduleType_{"AttackModule", 8};
  // The real module component is registered by its class key as well, since the last test adds it
  // to prototypes by key.
  ComponentType<ModuleComponent> shipModuleType_{ModuleComponent::kClassName, 8, FixedPool::kUnlimitedBlocks,
                                                 ModuleComponent::kClassKey};
  // Stall limit 30 s (skill 1), idle limit 20 s, jump delay 10 s.
  AIPilotData pilotData_ = {{0, 0}, Ptr32<const char>(), 0.0f, 30.0f, 20.0f, 20.0f, 10.0f, 10.0f};
  GameObjectHandle target_;
  Unit unit_;
  steering_test::Ship steering_;
  steering_test::Target navigation_;
  steering_test::Target combat_;
  ai_test::FakeAvoidance avoidance_;
  Situation situation_;
  Intent intent_;
  Radar radar_;
  Voice voice_;
  Events events_;
  std::unique_ptr<Catalogue> catalogue_;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<AIPilot> pilot_;
  std::unique_ptr<AttackDuty> duty_;
};

// A flight command of the manoeuvre: full forward thrust each frame.
struct ForwardCommand {
  // Stands for a manoeuvre that writes to the same control the duty writes to, in the same run of
  // the hub.
  bool Update(float) {
    WriteDemand(*control, IShipControl::kDemandForward, 1.0f);
    return false;
  }
  UpdateSlot slot;
  IShipControl* control = nullptr;
  static const UpdatePass<ForwardCommand, &ForwardCommand::slot, float, &ForwardCommand::Update> kPass;
};
const UpdatePass<ForwardCommand, &ForwardCommand::slot, float, &ForwardCommand::Update> ForwardCommand::kPass;

// The duty writes its avoidance thrust (none here) as the base of the
// frame: even when the hub made the command's list before the duty's, the
// command's thrust is the one the ship flies.
TEST_F(AttackDutyTest, TheManoeuvresCommandsThrustOverTheAvoidanceBase) {
  SubscriberHub hub;
  ForwardCommand command;
  command.control = &steering_.control;
  command.slot.BindHub(&hub);
  SubscriberSlot::SubscribeLocal(command.slot, ForwardCommand::kPass);
  float dt = 0.1f;
  // One run before the duty is bound makes the hub create the command's list first, which is the
  // order this test is about.
  hub.Run(&dt);
  DutyShip ship;
  ship.location = &steering_.location;
  ship.control = &steering_.control;
  ship.avoidance = &avoidance_;
  ship.navigation = &navigation_;
  // With a hub bound, the duty is updated by hub.Run; the other tests bind none and call Update
  // themselves.
  ship.updateHub = &hub;
  AttackShip attack;
  attack.combat = &combat_;
  attack.situation = &situation_;
  attack.catalogue = catalogue_.get();
  attack.intent = &intent_;
  attack.radar = &radar_;
  duty_->BindShip(ship, attack);
  duty_->Start();
  for (int i = 0; i < 3; ++i) {
    hub.Run(&dt);
    // Exactly 1 means that the command's value neither was overwritten by the duty's base nor had
    // anything added to it.
    EXPECT_EQ(steering_.control.controls[IShipControl::kDemandForward].x(), 1.0f) << i;
  }
  // The hub is local to the test, so both subscribers leave it before its lists are released and
  // it goes out of scope.
  duty_->Stop();
  SubscriberSlot::UnsubscribeLocal(command.slot, ForwardCommand::kPass);
  hub.ReleaseLists();
}

TEST_F(AttackDutyTest, TheScoreTheStartAndTheStop) {
  duty_->SetWeight(2.0f);
  // Giving the duty a weight is what enters it with the unit.
  EXPECT_EQ(unit_.adds, 1);
  // With a live target the score is the weight itself, in the x component.
  EXPECT_EQ(duty_->Evaluate(0.1f).x(), 2.0f);
  duty_->Start();
  EXPECT_EQ(voice_.said, std::vector<std::string>{"AttackDutyStart to target"});
  EXPECT_EQ(intent_.mode, 3);
  EXPECT_EQ(intent_.target, target_);
  EXPECT_TRUE(steering_.control.hardpointsDeployed);
  EXPECT_EQ(duty_->StallLimit(), 30.0f);
  EXPECT_EQ(duty_->JumpDelay(), 10.0f);
  EXPECT_EQ(duty_->Skill(), 1.0f);
  duty_->Stop();
  EXPECT_EQ(intent_.mode, 0);
  // The byte began at 7, so Stop must have written it.
  EXPECT_EQ(intent_.localByte, 0);

  // Back from a reaction the attack resumes its state and says nothing.
  catalogue_->Tactic("Strafe", 1.0f, {{"Manoeuvre_Strafe", 1.0f, 5.0f, 5.0f}});
  duty_->Start();
  duty_->Update(0.1f);
  // The name of the duty that ran before decides how the next Start behaves.
  unit_.previous = oStringA("REACTION DUTY");
  // Cleared so that the one state seen afterwards must come from Start, before any further update.
  unit_.states.clear();
  duty_->Start();
  EXPECT_EQ(unit_.states, std::vector<std::string>{"Manoeuvre_Strafe"});
  // Two lines for three starts: the first two spoke, the return from the reaction did not.
  EXPECT_EQ(voice_.said.size(), 2u);
  // After any other duty it starts afresh.
  unit_.previous = oStringA("Patrol duty");
  duty_->Start();
  // Starting afresh forgets the tactic; -1 stands for no repeat count taken up yet.
  EXPECT_EQ(duty_->CurrentTactic(), nullptr);
  EXPECT_EQ(duty_->RepeatsLeft(), -1);

  // Without a pilot: 60 s, 60 s, 10 s and skill 0.
  unit_.pilot = nullptr;
  duty_->Start();
  EXPECT_EQ(duty_->StallLimit(), 60.0f);
  EXPECT_EQ(duty_->JumpDelay(), 10.0f);
  EXPECT_EQ(duty_->Skill(), 0.0f);

  // A target that goes scores 0 and ends the update.
  target_.KillObject(0);
  // The kill takes effect over passes of the world, so the score is checked after the handle has
  // stopped being fully live.
  PassUntil([&] { return !target_.IsFullyLive(); });
  EXPECT_EQ(duty_->Evaluate(0.1f).x(), 0.0f);
  // Returning true ends the duty, and along with that it takes itself off the unit once.
  EXPECT_TRUE(duty_->Update(0.1f));
  EXPECT_EQ(unit_.removes, 1);
}

TEST_F(AttackDutyTest, ALostTargetSendsTheUnitSeekingAndAfterTheJumpDelayThePilotJumpsEveryFrame) {
  catalogue_->Tactic("Strafe", 1.0f, {{"Manoeuvre_Strafe", 1.0f, 5.0f, 5.0f}});
  duty_->Start();
  // Never held since the start: seeking, but no jump however long.
  radar_.contacts.ClearReleasingKeys();
  // Thirty seconds is three times the jump delay, so the missing jump comes from the target not
  // having been held, not from too short a wait.
  for (int i = 0; i < 30; ++i) EXPECT_FALSE(duty_->Update(1.0f));
  // One entry for thirty frames: the state is requested on entering the search and not again while
  // it lasts.
  EXPECT_EQ(unit_.states, std::vector<std::string>{"Seek Target"});
  EXPECT_EQ(duty_->ResumeState(), oStringA("Seek Target"));
  EXPECT_TRUE(machine_->lines.empty());

  // Held once, then lost: "Jump" once the 10 s are exceeded, every frame.
  radar_.contacts.FindOrInsert(target_);
  // One frame with the contact present marks the duty as engaged, and that allows the jump once
  // the target is lost again.
  duty_->Update(1.0f);
  EXPECT_TRUE(duty_->IsEngaged());
  radar_.contacts.ClearReleasingKeys();
  unit_.states.clear();
  // Ten frames of 1 s bring the lost time to exactly 10, which does not yet exceed the delay. The
  // eleventh and twelfth frames each send "Jump".
  for (int i = 0; i < 10; ++i) duty_->Update(1.0f);
  EXPECT_TRUE(machine_->lines.empty());
  EXPECT_EQ(duty_->LostTime(), 10.0f);
  duty_->Update(1.0f);
  duty_->Update(1.0f);
  EXPECT_EQ(machine_->lines, (std::vector<std::string>{"state Jump", "state Jump"}));
  EXPECT_EQ(unit_.states, std::vector<std::string>{"Seek Target"});
  // The combat target became a fixed point.
  EXPECT_FALSE(combat_.object.IsSet());

  // While the intent is set the target does not count as lost.
  machine_->lines.clear();
  // The radar still has no contact; the reported intent alone sets the lost time back to 0 and
  // stops the jump requests.
  intent_.reportedMode = 2;
  duty_->Update(1.0f);
  EXPECT_EQ(duty_->LostTime(), 0.0f);
  EXPECT_TRUE(machine_->lines.empty());
}

TEST_F(AttackDutyTest, NoGunsOrNoEnginesForTooLongEndTheAttackWithAJump) {
  struct Case {
    const char* what;
    int value;
    float limit;
  };
  // The limits are those of pilotData_: 30 s without guns and 20 s without engines.
  for (const Case c : {Case{"no guns", 31, 30.0f}, Case{"no engines", 29, 20.0f}}) {
    SCOPED_TRACE(c.what);
    duty_->Start();
    machine_->lines.clear();
    situation_.values.values[c.value] = 0.0f;
    // Counts the updates that returned false. With 1 s a frame and a limit of 30, the first 30 go
    // on and the 31st exceeds the limit and ends the attack. The bound of 100 stops the loop if
    // that does not happen.
    int frames = 0;
    while (!duty_->Update(1.0f) && frames < 100) ++frames;
    EXPECT_EQ(frames, static_cast<int>(c.limit));
    EXPECT_EQ(unit_.states.back(), "IdleFlight");
    EXPECT_EQ(machine_->lines, std::vector<std::string>{"state Jump"});
    // The jump is requested from the state machine and also becomes the pilot's default state.
    EXPECT_EQ(pilot_->GetDefaultState(), oStringA("Jump"));
    // Restored, so the next case runs with just its own value missing.
    situation_.values.values[c.value] = 1.0f;
  }
}

TEST_F(AttackDutyTest, APilotWhoDoesNotEnforceTheLawLeavesAFriendlyFactionsShipAndWaitsWhileItIsAtAStation) {
  ObjectPrototype& prototype = Prototype("AttackFaction", {});
  ASSERT_TRUE(prototype.AddComponent("AttackFaction"));
  const GameObjectHandle faction = Create(prototype);
  GameObject::FromHandle(faction)->GoLive();
  PassUntil([&] { return faction.IsLive(); });
  // The test made these objects itself and knows their types, so it casts the interfaces back to
  // reach the plain fields it sets.
  Hull* hull = static_cast<Hull*>(target_.GetInterface<ICrimeAndLaw>());
  Faction* relations = static_cast<Faction*>(faction.GetInterface<IFactionRelations>());
  hull->faction = faction;
  catalogue_->Tactic("Strafe", 1.0f, {{"Manoeuvre_Strafe", 1.0f, 5.0f, 5.0f}});
  // The standing and the station zone are checked separately, and both may speak in one frame: at
  // 10 in a zone the jump is requested first and the wait after it. The limit belongs to the jump
  // side: 25 jumps, 25.5 does not.
  struct Case {
    const char* what;
    float standing;
    bool inStationZone;
    bool lawEnforcement;
    std::vector<std::string> lines;
  } cases[] = {
      {"the faction stands above 25", 25.5f, false, false, {}},
      {"at 25 the pilot jumps", 25.0f, false, false, {"state Jump"}},
      {"well below", -60.0f, false, false, {"state Jump"}},
      {"in a station's zone", 80.0f, true, false, {"state Patrol Wait Near Station"}},
      {"both", 10.0f, true, false, {"state Jump", "state Patrol Wait Near Station"}},
      {"the police are not held back", 10.0f, true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    relations->standing = c.standing;
    hull->inStationZone = c.inStationZone;
    // Law enforcement is not set directly; it follows from the name of the default state.
    pilot_->SetDefaultState(c.lawEnforcement ? "Police Patrol" : "Patrol", false);
    duty_->Start();
    // Cleared after Start, so the comparison covers the requests of the one update.
    machine_->lines.clear();
    duty_->Update(0.1f);
    EXPECT_EQ(machine_->lines, c.lines);
  }
}

TEST_F(AttackDutyTest, ANewTacticWithAMessageTellsTheShipOnceWithTheTarget) {
  // Manoeuvres that last 0 s run out at once, so a tactic is chosen anew in each frame and 200
  // frames give many changes.
  TacticData* spoken = catalogue_->Tactic("Spoken", 1.0f, {{"Manoeuvre_A", 1.0f, 0.0f, 0.0f}});
  spoken->messageId = 77;
  catalogue_->Tactic("Silent", 1.0f, {{"Manoeuvre_B", 1.0f, 0.0f, 0.0f}});
  duty_->Start();
  int changes = 0, spokenTakeUps = 0;
  const void* last = nullptr;
  // A take-up is a frame whose tactic differs from the one before. Choosing the same tactic again
  // is no take-up and must not send the message again.
  for (const void* held : Run(200, 0.1f)) {
    if (held != last) {
      ++changes;
      if (held == spoken) ++spokenTakeUps;
    }
    last = held;
  }
  ASSERT_GT(spokenTakeUps, 1);
  // More changes than take-ups of "Spoken" means that "Silent" was taken too; its message id is
  // still 0 from Make, and it told the ship nothing.
  ASSERT_GT(changes, spokenTakeUps);
  ASSERT_EQ(events_.messages.size(), static_cast<size_t>(spokenTakeUps));
  for (const auto& message : events_.messages) {
    EXPECT_EQ(message.first, 77u);
    EXPECT_EQ(message.second, target_);
  }
}

TEST_F(AttackDutyTest, ATacticAllowedOnceIsNeverChosenTwiceInARow) {
  // One use allowed and no window: after a pick, another tactic has to come in between. The second
  // tactic has no limit, so there is one to change to.
  const TacticData* once = catalogue_->Tactic("Once", 1.0f, {{"Manoeuvre_A", 1.0f, 0.0f, 0.0f}}, 1);
  catalogue_->Tactic("Often", 1.0f, {{"Manoeuvre_B", 1.0f, 0.0f, 0.0f}});
  duty_->Start();
  const std::vector<const void*> held = Run(200, 0.1f);
  int picks = 0;
  for (size_t i = 0; i < held.size(); ++i) {
    if (held[i] != once) continue;
    ++picks;
    if (i > 0) {
      EXPECT_NE(held[i - 1], once) << i;
    }
  }
  // Without a lower bound the test would also pass if the tactic were never picked at all.
  EXPECT_GT(picks, 10);
}

TEST_F(AttackDutyTest, ATacticOfThreeUsesInTwentySecondsIsChosenAtMostThreeTimesInAnyTwentySeconds) {
  // Ten times the filler's weight makes it the favourite in nearly every draw, so what holds it
  // back is the limit of three uses in 20 s.
  const TacticData* limited = catalogue_->Tactic("Limited", 10.0f, {{"Manoeuvre_A", 1.0f, 0.0f, 0.0f}}, 3, 20.0f);
  catalogue_->Tactic("Filler", 1.0f, {{"Manoeuvre_B", 1.0f, 0.0f, 0.0f}});
  duty_->Start();
  const std::vector<const void*> held = Run(200, 1.0f);
  // Frame i is i + 1 seconds in: a window holds 20 consecutive frames.
  for (size_t start = 0; start + 20 <= held.size(); ++start) {
    const auto picks = std::count(held.begin() + static_cast<long>(start), held.begin() + static_cast<long>(start + 20),
                                  static_cast<const void*>(limited));
    EXPECT_LE(picks, 3) << start;
  }
  // 200 s hold ten windows of 20 s, so about 30 picks are possible. At least 25 shows that uses
  // are given back as they leave the window.
  EXPECT_GE(std::count(held.begin(), held.end(), static_cast<const void*>(limited)), 25);
}

TEST_F(AttackDutyTest, TheWeightOfATacticFollowsItsFitnessThroughItsSmoothing) {
  struct Case {
    const char* what;
    bool named;
    float tau;
    float weight;  // after one frame of 1 s, fitness 2
  };
  // With smoothing, one frame covers the share 1 - exp(-dt / tau) of the way from 0 to the
  // fitness: for 1 s and 1 s that is 0.632 of 2, about 1.264.
  const Case cases[] = {
      {"no smoothing: at once", true, 0.0f, 2.0f},
      {"smoothing 1 s", true, 1.0f, 2.0f * (1.0f - std::exp(-1.0f))},
      {"no named manoeuvre: never", false, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    catalogue_ = std::make_unique<Catalogue>();
    duty_ = std::make_unique<AttackDuty>(&unit_);
    // Left empty on purpose of the test: weighing tactics needs just the situation, the catalogue
    // and the radar.
    DutyShip ship;
    AttackShip attack;
    attack.situation = &situation_;
    attack.catalogue = catalogue_.get();
    attack.radar = &radar_;
    duty_->BindShip(ship, attack);
    duty_->SetTarget(target_, false);
    // The tactic has no conditions, so its fitness is its weight of 2. The 100 s manoeuvre keeps
    // the duty from moving on within the test.
    catalogue_->Tactic("Probe", 2.0f, {{c.named ? "Manoeuvre_A" : nullptr, 1.0f, 100.0f, 100.0f}}, 0, 0.0f, c.tau);
    duty_->Start();
    duty_->Update(1.0f);
    EXPECT_NEAR(duty_->WeightAt(0), c.weight, 1e-5f);
    // A tactic with weight 0 cannot be chosen, and with no other in the catalogue the duty is left
    // without one.
    EXPECT_EQ(duty_->CurrentTactic() != nullptr, c.named);
  }
}

TEST_F(AttackDutyTest, AnEndStateManoeuvreChoosesAgainEveryFrameWhileTheUnitStaysInIt) {
  // The name's ending makes this an end state; the duration of 100 s would otherwise allow one
  // choice in the whole test.
  catalogue_->Tactic("Roll", 1.0f, {{"Manoeuvre_Roll_End", 1.0f, 100.0f, 100.0f}});
  duty_->Start();
  duty_->Update(0.1f);
  EXPECT_STREQ(duty_->EndState(), "Manoeuvre_Roll_End");
  for (int i = 0; i < 5; ++i) duty_->Update(0.1f);
  // One state from the first update and one from each of the five after it.
  EXPECT_EQ(unit_.states.size(), 6u);
  // Once the unit is elsewhere the 100 s manoeuvre runs out its time.
  unit_.states.push_back("Elsewhere");
  for (int i = 0; i < 5; ++i) duty_->Update(0.1f);
  // The seventh entry is the name pushed by the test; the five updates added none.
  EXPECT_EQ(unit_.states.size(), 7u);
}

TEST_F(AttackDutyTest, TheBestTacticSetWinsUnlessVetoedAndItsExtraTacticStandsInWhenNothingWeighs) {
  const TacticData* a = catalogue_->Tactic("A", 1.0f, {{"Manoeuvre_A", 1.0f, 0.0f, 0.0f}});
  // Weight 0, so a set that holds this tactic alone has nothing to choose.
  const TacticData* b = catalogue_->Tactic("B", 0.0f, {{"Manoeuvre_B", 1.0f, 0.0f, 0.0f}});
  const TacticData* extra = catalogue_->Tactic("Extra", 1.0f, {{"Manoeuvre_X", 1.0f, 0.0f, 0.0f}});
  // Builds one set in the arena and enters it in the four parallel lists. The index of a veto
  // condition may be -1 for a set without one.
  auto addSet = [&](const char* name, float weight, std::vector<const TacticData*> tactics, int32_t vetoIndex) {
    TacticSetData* set = catalogue_->Make<TacticSetData>();
    set->weight[0] = set->weight[1] = weight;
    if (vetoIndex >= 0) {
      SituationConditionGroup* group = catalogue_->Make<SituationConditionGroup>();
      // The veto applies while the value lies from 0.5 up to, but not including, 10.
      group->conditions = catalogue_->Condition(vetoIndex, 0.5f, 10.0f);
      group->count = 1;
      set->vetoGroups = group;
      set->vetoGroupCount = 1;
    }
    Ptr32<const char>* names = catalogue_->Make<Ptr32<const char>>(tactics.size());
    // Names within the set differ from those in the catalogue, so the name the duty reports tells
    // which of the two it used.
    for (size_t i = 0; i < tactics.size(); ++i) names[i] = catalogue_->Text(i == 0 ? "first" : "second");
    set->tacticNames = names;
    set->tacticNameCount = static_cast<uint32_t>(tactics.size());
    set->extraTactic = catalogue_->Text("Extra");
    catalogue_->sets.push_back(set);
    auto list = std::make_unique<oArray<const TacticData*>>();
    for (const TacticData* t : tactics) list->Append(t);
    catalogue_->setTactics.push_back(std::move(list));
    catalogue_->setNames.push_back(name);
    catalogue_->extras.push_back(extra);
  };
  addSet("Strong but vetoed", 5.0f, {a}, 40);
  addSet("Weak", 2.0f, {b}, -1);
  // Holds a tactic that does weigh something: after the veto the duty must stay with the better
  // set and take its extra, not move on to this one.
  addSet("Weaker", 1.0f, {a}, -1);
  duty_->Start();
  // Value 40 is 0: the veto holds back; the strong set wins.
  duty_->Update(0.1f);
  EXPECT_EQ(duty_->SetName(), oStringA("Strong but vetoed"));
  EXPECT_EQ(unit_.stored, a);
  EXPECT_EQ(duty_->TacticName(), oStringA("first"));
  // Vetoed: the weak set, whose only tactic weighs nothing, takes its extra.
  situation_.values.values[40] = 1.0f;
  duty_->Update(0.1f);
  EXPECT_EQ(duty_->SetName(), oStringA("Weak"));
  EXPECT_EQ(duty_->CurrentTactic(), extra);
  EXPECT_EQ(duty_->TacticName(), oStringA("Extra"));
  EXPECT_EQ(unit_.states.back(), "Manoeuvre_X");
}

TEST_F(AttackDutyTest, ABodyFarLargerThanTheAttackerOrNoShipAtAllMayBeShotAtThroughItsTargetableModules) {
  ObjectPrototype& ships = Prototype("AttackShipBody", {});
  ASSERT_TRUE(ships.AddComponent("AttackShipBody"));
  ObjectPrototype& rocks = Prototype("AttackRockBody", {});
  ASSERT_TRUE(rocks.AddComponent("AttackRockBody"));
  ObjectPrototype& parts = Prototype("AttackModule", {});
  ASSERT_TRUE(parts.AddComponent("AttackModule"));
  // Does not wait for the object to become live; the caller passes the world once for several of
  // them.
  auto make = [&](ObjectPrototype& prototype, bool live) {
    const GameObjectHandle handle = Create(prototype);
    if (live) GameObject::FromHandle(handle)->GoLive();
    return handle;
  };
  const GameObjectHandle own = make(ships, true);
  // Modules: one to shoot, one that refuses, one not yet live.
  const GameObjectHandle part = make(parts, true);
  const GameObjectHandle refusing = make(parts, true);
  const GameObjectHandle unborn = make(parts, false);
  PassUntil([&] { return own.IsLive() && part.IsLive() && refusing.IsLive(); });
  ASSERT_TRUE(part.IsLive());
  static_cast<Module*>(refusing.GetInterface<ITargetableModule>())->targetable = false;
  // Sets the limit for the cases below: five times 10 m is 50 m, and a target has to exceed it.
  PartsOf<true>(own)->radius = 10.0f;

  struct Case {
    const char* what;
    bool isShip;
    float radius;  // the attacker's is 10 m
    bool modulesToo;
  } cases[] = {
      {"a ship of like size: itself only", true, 20.0f, false},
      {"exactly five times the size: itself only", true, 50.0f, false},
      {"more than five times: itself or its module", true, 51.0f, true},
      {"no ship at all: itself or its module", false, 1.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GameObjectHandle target = make(c.isShip ? ships : rocks, true);
    PassUntil([&] { return target.IsLive(); });
    ASSERT_TRUE(target.IsLive());
    BodyParts* body = c.isShip ? PartsOf<true>(target) : PartsOf<false>(target);
    body->radius = c.radius;
    // Three modules, of which one qualifies: together with the body itself that makes two
    // candidates.
    body->modules = {part, refusing, unborn};
    radar_.contacts.FindOrInsert(target);

    catalogue_ = std::make_unique<Catalogue>();
    catalogue_->Tactic("Strafe", 1.0f, {{"Manoeuvre_Strafe", 1.0f, 0.0f, 0.0f}});
    duty_ = std::make_unique<AttackDuty>(&unit_);
    AttackShip attack;
    attack.combat = &combat_;
    attack.situation = &situation_;
    attack.catalogue = catalogue_.get();
    attack.radar = &radar_;
    attack.own = own;
    // Without a ship to steer, the duty still chooses a tactic and a combat target.
    duty_->BindShip(DutyShip(), attack);
    duty_->SetTarget(target, false);
    duty_->Start();
    int onTarget = 0, onPart = 0, elsewhere = 0;
    // The manoeuvre lasts 0 s, so the choice between body and module is made again and again, 200
    // times in all.
    for (int i = 0; i < 200; ++i) {
      duty_->Update(0.1f);
      if (combat_.object == target) {
        ++onTarget;
      } else if (combat_.object == part) {
        ++onPart;
      } else {
        // Catches the refusing module, the one that is not live and an unset handle alike.
        ++elsewhere;
      }
    }
    EXPECT_EQ(elsewhere, 0);
    EXPECT_GT(onTarget, 0);
    if (c.modulesToo) {
      // Two candidates with even chances.
      EXPECT_GT(onPart, 60);
      EXPECT_GT(onTarget, 60);
    } else {
      EXPECT_EQ(onPart, 0);
    }
    duty_.reset();
    // The body holds handles to the modules; they are released here and not left until the world
    // is torn down.
    body->modules.clear();
  }
}

// The ship's own module objects: a capital ship's modules answer for
// themselves whether they may be shot at (their switch flag, the flag its
// targeting lists sub-targets by); an attack on it fights the ship or one
// of its live modules that says yes, never one that says no or is not yet
// live.
TEST_F(AttackDutyTest, AnAttackOnAFarLargerShipPicksTheShipOrOneOfItsLiveModulesWhoseSwitchFlagIsSet) {
  ObjectPrototype& ships = Prototype("AttackShipBody", {});
  ASSERT_TRUE(ships.AddComponent("AttackShipBody"));
  const GameObjectHandle own = Create(ships);
  const GameObjectHandle capital = Create(ships);
  GameObject::FromHandle(own)->GoLive();
  GameObject::FromHandle(capital)->GoLive();
  // The flag decides both the prototype's name and the definition the component reads. The module
  // is created with the capital ship as its parent.
  auto module = [&](uint32_t switchFlag, bool live) {
    ObjectPrototype& prototype = Prototype(switchFlag != 0 ? "TurretModule" : "ArmourModule", {});
    const ModuleComponent::Definition definition{switchFlag, 0};
    EXPECT_TRUE(prototype.AddComponentByKey(ModuleComponent::kClassKey, &definition, sizeof definition));
    const GameObjectHandle handle = Create(prototype, capital);
    if (live) GameObject::FromHandle(handle)->GoLive();
    return handle;
  };
  const GameObjectHandle turret = module(1, true);
  const GameObjectHandle armour = module(0, true);
  // Its flag is set, so being not yet live is the one thing that rules it out.
  const GameObjectHandle unbuilt = module(1, false);
  // The modules are waited for until they are fully live, a separate question to the handle from
  // the IsLive asked of the ships.
  PassUntil([&] { return own.IsLive() && capital.IsLive() && turret.IsFullyLive() && armour.IsFullyLive(); });
  ASSERT_TRUE(turret.IsFullyLive());
  ASSERT_TRUE(armour.IsFullyLive());
  ASSERT_FALSE(unbuilt.IsFullyLive());
  PartsOf<true>(own)->radius = 10.0f;
  // Forty times the attacker's radius, far beyond the factor of five at which modules come into
  // play.
  PartsOf<true>(capital)->radius = 400.0f;
  // The refusing module stands first, so a duty that simply took the first module would be caught.
  PartsOf<true>(capital)->modules = {armour, turret, unbuilt};
  radar_.contacts.FindOrInsert(capital);

  catalogue_ = std::make_unique<Catalogue>();
  catalogue_->Tactic("Strafe", 1.0f, {{"Manoeuvre_Strafe", 1.0f, 0.0f, 0.0f}});
  duty_ = std::make_unique<AttackDuty>(&unit_);
  AttackShip attack;
  attack.combat = &combat_;
  attack.situation = &situation_;
  attack.catalogue = catalogue_.get();
  attack.radar = &radar_;
  attack.own = own;
  duty_->BindShip(DutyShip(), attack);
  duty_->SetTarget(capital, false);
  duty_->Start();
  int onShip = 0, onTurret = 0, elsewhere = 0;
  for (int i = 0; i < 200; ++i) {
    duty_->Update(0.1f);
    if (combat_.object == capital) {
      ++onShip;
    } else if (combat_.object == turret) {
      ++onTurret;
    } else {
      ++elsewhere;
    }
  }
  // Armour and the module that is not live would both be counted here, as would a frame without a
  // target.
  EXPECT_EQ(elsewhere, 0);
  EXPECT_GT(onTurret, 60);
  EXPECT_GT(onShip, 60);
  // The duty goes before the handles in the ship's module list, and both before the world ends.
  duty_.reset();
  PartsOf<true>(capital)->modules.clear();
}

}  // namespace attack_duty_test
