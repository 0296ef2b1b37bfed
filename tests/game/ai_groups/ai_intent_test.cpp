// A ship's intent: the replicated mode, target and flags and when they are
// marked, the response an offence is due, which offences count, who
// witnesses one (sensors, the reporting law unit, a station nearer than
// 5000 m), which nearby ships are asked to attack or investigate and what
// is left owed.
#include "game/ai_groups/ai_intent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/object_factory.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_groups/ai_groups_module.h"
#include "game/ai_pilots/ai_pilot.h"
#include "game/interfaces/broadphase_box_query.h"
#include "game/interfaces/faction_registry.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/location_stations.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/station_docking.h"
#include "game/interfaces/target_calculation.h"
#include "game/interfaces/threat_assessment.h"
#include "game/interfaces/unit_controller.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_groups/placement_recorder.h"
#include "tests/game/ai_pilots/behaviour_fakes.h"
#include "tests/support/arena_data_block.h"

namespace ai_intent_test {
namespace {

// Delay 10..30 s, strength 2..12, amount 100..1100, flag time 60 s; at
// most four responders.
AIIntentData Block() {
  // Zeroing first leaves the police table empty, so an intent made from this block can hand what
  // is owed to its candidates but summons no ships. The ranges span 20 s, 10 and 1000, which keeps
  // the expected values round: strength halfway up is 7 and delay halfway is 20 s.
  AIIntentData d = {};
  d.maxResponders = 4;
  d.delayMin = 10.0f;
  d.delayMax = 30.0f;
  d.strengthMin = 2.0f;
  d.strengthMax = 12.0f;
  d.amountMin = 100.0f;
  d.amountMax = 1100.0f;
  // SetFlagA(true) loads this into the timing field, and the update counts it down until flag A
  // ends.
  d.flagTiming = 60.0f;
  return d;
}

// A ship as the intent reaches it: where it is, what its sensors resolve,
// its threat, its law record, its unit and pilot, its targeting and its
// chatter.
class TestShip final : public ComponentBase,
                       public ILocation,
                       public ISensorContacts,
                       public IThreatAssessment,
                       public ICrimeAndLaw,
                       public IUnitController,
                       public ITargetCalculation,
                       public IChatterSpeaker {
 public:
  TestShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Whether the next ship made has a targeting interface and a threat
  // assessment.
  static bool& NextTargeting() {
    static bool next = true;
    return next;
  }
  static bool& NextThreat() {
    static bool next = true;
    return next;
  }
  // Runs while the object is being made and reads the two statics at that moment, so a test must
  // lower a flag before calling Ship and raise it again before making the next one. A ship made
  // with a flag lowered has no such interface to find, which is how the tests get a candidate that
  // cannot target or has no threat to read.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ISensorContacts>(registry, this, clearing);
    if (NextThreat()) RegisterInterface<IThreatAssessment>(registry, this, clearing);
    RegisterInterface<ICrimeAndLaw>(registry, this, clearing);
    RegisterInterface<IUnitController>(registry, this, clearing);
    if (NextTargeting()) RegisterInterface<ITargetCalculation>(registry, this, clearing);
    RegisterInterface<IChatterSpeaker>(registry, this, clearing);
  }
  // ILocation.
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  // Carries the translation into a double precision frame. The tests move the body after it is
  // live and then compare the frame stored with an offence exactly, such as 40.0 or 25.0, both of
  // which a float holds without rounding.
  void GetFrame(oMatrix44d* out) const override {
    *out = oMatrix44d::Identity();
    out->rows[3][0] = transform.translation.x();
    out->rows[3][1] = transform.translation.y();
    out->rows[3][2] = transform.translation.z();
  }
  // A fixed non-zero number, so a recorded offence location (77) can be told from one that was
  // never written (0).
  uint64_t GetBodyAddress() const override { return 77; }
  // ISensorContacts.
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  const RadarContactMap* GetContactMap() const override { return &contacts; }
  // IThreatAssessment.
  float Assess(bool) override { return score; }
  float ThreatScore() override { return score; }
  int32_t CompareWith(const GameObjectHandle&) override { return 1; }
  uint32_t BaseRating() const override { return rating; }
  void SetSide(int32_t) override {}
  int32_t GetSide() const override { return 0; }
  uint32_t StandingRating(int32_t, int32_t, int32_t, int32_t) override { return 0; }
  // ICrimeAndLaw.
  uint64_t GetBountyForFaction(uint64_t) const override { return 0; }
  void SetLawEnforced(bool) override {}
  // Keeps the records in order of arrival; a ship sent to investigate is recognised by the one
  // record pushed here, which holds the place of the offence.
  void PushScanRecord(const ScanRecord& record) override { places.push_back(record); }
  // IUnitController.
  void SetState(const char*) override {}
  bool IsInState(const char*) const override { return false; }
  void AddMotivation(Duty*) override {}
  void RemoveMotivation(Duty*) override {}
  // The method is const but hands out a pilot that can be changed, which is why the member is
  // mutable. The recording pilot keeps the states it was told to respond with, and its
  // law-enforcement field decides whether a report from this unit counts as witnessed.
  IAIPilot* GetPilot() const override { return hasPilot ? &pilot : nullptr; }
  void SetPilot(IAIPilot*) override {}
  void ClearPilot() override {}
  oStringA PreviousMotivationName() const override { return oStringA(); }
  Duty* GetActiveMotivation() const override { return nullptr; }
  // ITargetCalculation.
  ITargetState* GetTargetState(uint32_t) override { return nullptr; }
  // IChatterSpeaker.
  void Say(const char* event, const GameObjectHandle& recipient) override {
    lines.push_back(std::string(event) + (recipient.IsSet() ? " to one" : " to all"));
  }

  oMatrix44 transform = oMatrix44::Identity();
  RadarContactMap contacts;
  float score = 0.0f;
  uint32_t rating = 0;
  std::vector<ScanRecord> places;
  bool hasPilot = true;
  mutable ai_test::RecordingPilot pilot;
  std::vector<std::string> lines;
};

// A station: where it is and, when it has docking, whether it has a
// holding area.
class TestStation final : public ComponentBase, public ILocation, public IStationDocking {
 public:
  TestStation(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  static bool& NextDocking() {
    static bool next = true;
    return next;
  }
  // The docking interface is optional in the same way as the ship's targeting: the static is read
  // as the station is made. A station without docking still witnesses an offence, while one with
  // docking and no holding area does not.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    if (NextDocking()) RegisterInterface<IStationDocking>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  GameObjectHandle TakePadWithFreeHangar() override { return GameObjectHandle(); }
  bool HasHoldingArea() const override { return holding; }
  oMatrix44 transform = oMatrix44::Identity();
  bool holding = true;
};

// The star system as the intent sees it. The tests steer two fields, the security that feeds the
// response and whether the system has laws at all; everything else answers empty.
class System final : public ILocationInformation {
 public:
  const std::vector<oStringA>* GetFirstMarketExports() const override { return nullptr; }
  const std::vector<oStringA>* GetFirstPolityIllegalCommodities() const override { return nullptr; }
  oStringA GetMinorFactionState() const override { return oStringA(); }
  float GetSecurity() const override { return security; }
  bool HasNoLaws() const override { return noLaws; }
  float security = 0.0f;
  bool noLaws = false;
};

// The faction directory: only its presence matters here.
class Factions final : public IFactionRegistry {
 public:
  FactionRecordWeak FindById(FactionID) const override { return FactionRecordWeak(); }
  FactionRecordWeak FindByName(const char*) const override { return FactionRecordWeak(); }
  FactionID IdByName(const char*) const override { return FactionID(); }
  oStringA NameById(FactionID) const override { return oStringA(); }
  oStringA DisplayNameById(FactionID) const override { return oStringA(); }
  oStringA AllegianceById(FactionID) const override { return oStringA(); }
  uint32_t ResourceFactionCount() const override { return 0; }
  uint32_t ListedCount() const override { return 0; }
  void GetListed(std::vector<FactionRecordWeak>& out) const override { out.clear(); }
  bool IsResourceFaction(FactionID) const override { return false; }
  FactionRecordRef AddOrUpdateServerFaction(const oStringA&, FactionID, int32_t, FactionID, float, int32_t,
                                            const oStringA&, int32_t, const oStringA&) override {
    return FactionRecordRef();
  }
  // Always ready, so an intent that finds this directory is not held up by it; the tests remove
  // the registration instead when they want a system without one.
  bool IsReady() const override { return true; }
  void ApplyWarHostility(FactionRecordRef) override {}
};

// The shared world of the intent tests: one offender, ships and stations placed along the z axis,
// and a hub that the tests run by hand in place of the game's frame. Distances are therefore
// differences of z, and time passes for the intents when Frame is called.
class AIIntentWorld : public object_test::ObjectWorld {
 protected:
  // The order matters. The module starts before the object world, and the services are registered
  // before the first ship is made, because an intent that goes live without a faction directory
  // does not subscribe to the update. The statics are reset here since they outlive a test and
  // would otherwise leak into the next one.
  void SetUp() override {
    AIGroupsModule::Startup();
    ObjectWorld::SetUp();
    // The cast picks the interface base explicitly, so the pointer stored under the id is one to
    // that interface and not to the whole object, which need not be the same address.
    global_.Register(InterfaceIdFor<ILocationInformation>(), static_cast<ILocationInformation*>(&system_));
    global_.Register(InterfaceIdFor<ISpaceLocationAdmin>(), static_cast<ISpaceLocationAdmin*>(&admin_));
    global_.Register(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    global_.Register(InterfaceIdFor<IFactionRegistry>(), static_cast<IFactionRegistry*>(&factions_));
    TestShip::NextTargeting() = true;
    TestShip::NextThreat() = true;
    TestStation::NextDocking() = true;
    offender_ = Ship(0.0f);
  }
  // Undoes SetUp roughly in reverse: the station handles are dropped while the objects still
  // exist, the hub gives up its lists once the world and its subscribers are gone, and the module
  // stops last.
  void TearDown() override {
    admin_.installations.clear();
    ObjectWorld::TearDown();
    hub_.ReleaseLists();
    AIGroupsModule::Shutdown();
  }

  // Asking an object to go live does not finish the job at once, so the passes are run until the
  // handle reports it. Callers can then use the interfaces straight away.
  GameObjectHandle Live(ObjectPrototype& prototype, const GameObjectHandle& parent = GameObjectHandle()) {
    const GameObjectHandle handle = Create(prototype, parent);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    EXPECT_TRUE(handle.IsLive());
    return handle;
  }
  // A ship with an intent, z metres out, of the threat score and rating.
  GameObjectHandle Ship(float z, float score = 0.0f, uint32_t rating = 0, const AIIntentData& block = Block()) {
    // The ship goes live at the origin with score and rating 0 and gets its position and threat
    // afterwards, directly on the body. Nothing may depend on those values while the ship is going
    // live.
    ObjectPrototype& prototype = Prototype("Ship", {});
    EXPECT_TRUE(prototype.AddComponent("TestShip"));
    EXPECT_TRUE(prototype.AddComponentByKey(AIIntent::kClassKey, &block, sizeof(block)));
    const GameObjectHandle ship = Live(prototype);
    Body(ship)->transform.translation = oVector4(0.0f, 0.0f, z, 1.0f);
    Body(ship)->score = score;
    Body(ship)->rating = rating;
    return ship;
  }
  GameObjectHandle Station(float z) {
    ObjectPrototype& prototype = Prototype("Station", {});
    EXPECT_TRUE(prototype.AddComponent("TestStation"));
    const GameObjectHandle station = Live(prototype);
    // The cast holds because TestStation is the one component of this prototype that registers a
    // location.
    static_cast<TestStation*>(station.GetInterface<ILocation>())->transform.translation = oVector4(0.0f, 0.0f, z, 1.0f);
    // Listing the station with the location is what lets an offender find it. The list persists
    // within a test, so a station from an earlier step goes on witnessing until the list is
    // cleared.
    admin_.installations.push_back(station);
    return station;
  }
  // Valid for ships made by Ship alone. Other objects here, stations and police ships among them,
  // register a different class as their location, and this unchecked cast would be wrong for them.
  static TestShip* Body(const GameObjectHandle& ship) { return static_cast<TestShip*>(ship.GetInterface<ILocation>()); }
  static AIIntent* IntentOf(const GameObjectHandle& ship) {
    return static_cast<AIIntent*>(ship.GetInterface<IAIIntent>());
  }
  AIIntent& Offender() { return *IntentOf(offender_); }
  // Replaces the offender's list of nearby ships, in the order given. The tests mostly pass the
  // farthest ship first, so a nearest-first result has to come from the intent's own ordering.
  void Candidates(const std::vector<GameObjectHandle>& ships) {
    oArray<GameObjectHandle> list;
    for (const GameObjectHandle& ship : ships) list.Append(ship);
    Offender().KeepCandidates(list);
  }
  // The candidate's sensors resolve the offender to the signal.
  void Sees(const GameObjectHandle& candidate, float signal) {
    // The contact is keyed by the current offender, so a test that makes a new offender must do so
    // before calling this. A signal of 1 counts as resolved; 0.99 does not.
    RadarContact contact;
    contact.signal = signal;
    Body(candidate)->contacts.FindOrInsert(offender_)->value = contact;
  }

  // Runs the whole hub, so every subscribed intent in the world gets the same step, not just the
  // offender's. The hub takes the time step by address.
  void Frame(float dt) { hub_.Run(&dt); }

  ComponentType<TestShip> shipType_{"TestShip", 16};
  ComponentType<TestStation> stationType_{"TestStation", 8};
  System system_;
  ai_test::ShipsAdmin admin_;
  SubscriberHub hub_;
  Factions factions_;
  GameObjectHandle offender_;
};

TEST_F(AIIntentWorld, TheIntentAndFlagsAreMarkedForReplicationOnlyWhenTheyChange) {
  AIIntent& intent = Offender();
  const GameObjectHandle a = Ship(100.0f);
  const GameObjectHandle b = Ship(200.0f);
  EXPECT_EQ(intent.GetIntentMode(), 0);
  EXPECT_FALSE(intent.GetIntentTarget().IsSet());
  EXPECT_EQ(intent.ResponseDelay(), -1.0f);
  EXPECT_EQ(intent.PreviousDelay(), -1.0f);
  EXPECT_EQ(intent.TimingField(), -1.0f);

  struct Step {
    const char* name;
    int32_t mode;
    GameObjectHandle target;
    bool dirty;
  };
  // Each row starts from what the row before it left, so their order is part of the test: the
  // second row is unchanged only because the first has just stored (3, a), and the last changes
  // the mode while b stays.
  const Step steps[] = {{"a new mode and target", 3, a, true},
                        {"the stored pair again", 3, a, false},
                        {"another target", 3, b, true},
                        {"another mode", 2, b, true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Gathering clears the dirty mark, so what is read after SetIntent comes from that call alone.
    // The assertion stops the test if the mark was still up, as the rest would prove nothing.
    intent.GatherChangesAsAuthority();
    ASSERT_FALSE(intent.IsDirty());
    intent.SetIntent(step.mode, step.target);
    EXPECT_EQ(intent.IsDirty(), step.dirty);
    EXPECT_EQ(intent.GetIntentMode(), step.mode);
    EXPECT_TRUE(intent.GetIntentTarget() == step.target);
  }

  // Flag A on raises flag B and starts the timing field from word 44; off
  // lowers both and leaves the timing field.
  intent.GatherChangesAsAuthority();
  // The field was -1 until now, which stands for no time running; 60 is the block's flag time.
  intent.SetFlagA(true);
  EXPECT_TRUE(intent.GetFlagA());
  EXPECT_TRUE(intent.GetFlagB());
  EXPECT_EQ(intent.TimingField(), 60.0f);
  EXPECT_TRUE(intent.IsDirty());
  intent.GatherChangesAsAuthority();
  intent.SetFlagA(false);
  EXPECT_FALSE(intent.GetFlagA());
  EXPECT_FALSE(intent.GetFlagB());
  EXPECT_EQ(intent.TimingField(), 60.0f);
  EXPECT_TRUE(intent.IsDirty());

  intent.GatherChangesAsAuthority();
  // The local byte is kept on this machine only: setting it leaves the intent unmarked, and it is
  // absent from the replicated variables checked below.
  intent.SetLocalByte(7);
  EXPECT_EQ(intent.GetLocalByte(), 7);
  EXPECT_FALSE(intent.IsDirty());

  // Mode, target, flag A and flag B, then three remote methods.
  const MessageDispatcher* dispatcher = intent.GetNetObjectService();
  ASSERT_NE(dispatcher, nullptr);
  std::vector<std::string> kinds;
  for (const MessageDispatcher::Variable& v : dispatcher->Variables()) kinds.push_back(v.kind.Text());
  // The order is checked as well as the kinds, because variables are matched by position when both
  // ends read the same stream.
  EXPECT_EQ(kinds, (std::vector<std::string>{"int32", "GameObjectHandle", "bool", "bool"}));
  EXPECT_EQ(dispatcher->MethodCount(), 3u);
}

TEST_F(AIIntentWorld, TheResponseFollowsSecurityAmountThreatAndWitnesses) {
  struct Case {
    const char* name;
    float security, amount, threat;
    bool witnessed, stationNear;
    float strength, delay;
  };
  // The halfway row shows the sums. Security 50 of 100, amount 600 in 100..1100 and threat 17.5 of
  // 35 are each one half, so the strength is 2 + 10 x 0.4 x 0.5 = 4 and the delay 30 - 20 x 0.5 =
  // 20. Being witnessed halves the part of the delay above the minimum, 10 + 20 x 0.5 = 20 at the
  // bottom, and a station near removes it, leaving 10.
  const Case cases[] = {
      {"all at the top, witnessed: full strength, shortest delay", 100.0f, 1100.0f, 35.0f, true, false, 12.0f, 10.0f},
      {"all at the top, unwitnessed: 0.4 of it", 100.0f, 1100.0f, 35.0f, false, false, 6.0f, 10.0f},
      {"all at the bottom, witnessed", 0.0f, 100.0f, 0.0f, true, false, 2.0f, 20.0f},
      {"witnessed near a station: no delay factor", 0.0f, 100.0f, 0.0f, true, true, 2.0f, 10.0f},
      {"unwitnessed near a station keeps its factor", 50.0f, 600.0f, 17.5f, false, true, 4.0f, 20.0f},
      {"values past their ranges are clamped", 150.0f, 5000.0f, 70.0f, true, false, 12.0f, 10.0f},
      {"values below their ranges are clamped", -20.0f, -5.0f, -3.0f, false, false, 2.0f, 30.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ai_intent::Response r =
        ai_intent::ResponseValue(Block(), c.security, c.amount, c.threat, c.witnessed, c.stationNear);
    EXPECT_FLOAT_EQ(r.strength, c.strength);
    EXPECT_FLOAT_EQ(r.delay, c.delay);
  }

  // Never below 0.
  AIIntentData negative = Block();
  // With every input at the bottom and a witness the result would be the minimum itself, -10, so
  // the 0 can only come from the clamp.
  negative.strengthMin = -10.0f;
  EXPECT_EQ(ai_intent::ResponseValue(negative, 0.0f, 100.0f, 0.0f, true, false).strength, 0.0f);
  // An empty amount range gives the amount no weight instead of 0 / 0.
  AIIntentData empty = Block();
  // Equal limits make the amount's span 0. The amount then adds nothing, and with security and
  // threat at 0 too the result is the plain minimum strength 2 and the full, unwitnessed delay of
  // 30.
  empty.amountMax = empty.amountMin;
  const ai_intent::Response r = ai_intent::ResponseValue(empty, 0.0f, 100.0f, 0.0f, false, false);
  EXPECT_FLOAT_EQ(r.strength, 2.0f);
  EXPECT_FLOAT_EQ(r.delay, 30.0f);
}

TEST_F(AIIntentWorld, IgnoredOffencesLeaveNothingOwedAndAShortBlockIsRefused) {
  struct Case {
    const char* name;
    int32_t kind;
    float amount;
    bool noLaws;
    float owed;
  };
  // The last row is the control: kind 5 does count once it carries an amount. Security and threat
  // are 0 and 100 is the lowest amount, so it owes the minimum strength, 2.
  const Case cases[] = {
      {"kind 15", 15, 500.0f, false, 0.0f},
      {"kind 5 without an amount", 5, 0.0f, false, 0.0f},
      {"a system without laws", 0, 500.0f, true, 0.0f},
      {"kind 5 with an amount", 5, 100.0f, false, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh offender for each row, since what is owed and the place of the offence stay with an
    // intent and would carry over from one row to the next.
    offender_ = Ship(0.0f);
    Body(offender_)->transform.translation = oVector4(0.0f, 0.0f, 40.0f, 1.0f);
    system_.noLaws = c.noLaws;
    Offender().ReportOffence(c.kind, GameObjectHandle(), c.amount);
    EXPECT_FLOAT_EQ(Offender().UnwitnessedOwed(), c.owed);
    EXPECT_EQ(Offender().WitnessedOwed(), 0.0f);
    // Only a counted offence records where it happened.
    EXPECT_EQ(Offender().OffenceLocation().locationId, c.owed > 0.0f ? 77u : 0u);
    // Exact comparison is sound here: 40 survives the step from float to double unchanged, and an
    // offence that was ignored leaves the location's zeros untouched.
    EXPECT_EQ(Offender().OffenceLocation().frame.rows[3][2], c.owed > 0.0f ? 40.0 : 0.0);
  }
  system_.noLaws = false;

  object_test::LogLines log;
  // 20 bytes is less than the 48 the block needs. The component is still made, but its parameters
  // stay zero, which the maximum strength of 0 shows, and the refusal is logged once.
  const uint8_t shortBlock[20] = {};
  ObjectPrototype& prototype = Prototype("Short", {});
  EXPECT_TRUE(prototype.AddComponent("TestShip"));
  EXPECT_TRUE(prototype.AddComponentByKey(AIIntent::kClassKey, shortBlock, sizeof(shortBlock)));
  AIIntent* refused = IntentOf(Live(prototype));
  EXPECT_EQ(refused->Parameters().strengthMax, 0.0f);
  EXPECT_EQ(log.CountContaining("': the block is shorter than its 48 bytes"), 1u);
}

TEST_F(AIIntentWorld, WitnessesAreResolvingSensorsTheReportingLawUnitAndAStationWithinFiveKilometres) {
  struct Case {
    const char* name;
    float signal;     // of a candidate's contact (below 0: none)
    bool lawUnit;     // the reporting object hangs on a law-enforcement unit
    float stationAt;  // metres (below 0: none)
    bool docking, holding;
    int32_t kind;
    float witnessed, unwitnessed, delay;
  };
  // Every row that counts owes 2, the minimum strength, as security and threat are 0 and the
  // amount is the lowest. The witness shows in which of the two sums gets it and in the delay: 30
  // unseen, 20 when seen by a ship or a law unit, 10 with a station near. The limit of 5000 m is
  // exclusive. The last row is seen but of a kind that owes nothing, so the delay stays at -1.
  const Case cases[] = {
      {"nobody", -1.0f, false, -1.0f, true, true, 0, 0.0f, 2.0f, 30.0f},
      {"a resolving contact", 1.0f, false, -1.0f, true, true, 0, 2.0f, 0.0f, 20.0f},
      {"a contact not quite resolved", 0.99f, false, -1.0f, true, true, 0, 0.0f, 2.0f, 30.0f},
      {"the reporting law unit", -1.0f, true, -1.0f, true, true, 1, 2.0f, 0.0f, 20.0f},
      {"a station at 4999 m", -1.0f, false, 4999.0f, true, true, 5, 2.0f, 0.0f, 10.0f},
      {"a station at 5000 m", -1.0f, false, 5000.0f, true, true, 0, 0.0f, 2.0f, 30.0f},
      {"a station without a holding area", -1.0f, false, 10.0f, true, false, 0, 0.0f, 2.0f, 30.0f},
      {"a station without docking", -1.0f, false, 10.0f, false, false, 0, 2.0f, 0.0f, 10.0f},
      {"a witnessed offence of another kind", 1.0f, false, -1.0f, true, true, 7, 0.0f, 0.0f, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the station of the row before, which would otherwise witness this row's offence as
    // well.
    admin_.installations.clear();
    offender_ = Ship(0.0f);
    // The witness is too strong a threat to be asked: nothing is spent.
    TestShip::NextThreat() = false;
    const GameObjectHandle witness = Ship(300.0f);
    TestShip::NextThreat() = true;
    if (c.signal >= 0.0f) Sees(witness, c.signal);
    Candidates({witness});
    // Not among the candidates, so this unit can matter only as the parent of the reporting part.
    const GameObjectHandle unit = Ship(900.0f);
    Body(unit)->pilot.lawEnforcement = c.lawUnit;
    ObjectPrototype& part = Prototype("Part", {object_test::MakeProbe("p")});
    // The part has no unit controller of its own; the law-enforcement pilot is found on the ship
    // it hangs from. In the rows with an ordinary pilot the same report leaves the offence
    // unwitnessed.
    const GameObjectHandle reporter = Live(part, unit);
    if (c.stationAt >= 0.0f) {
      TestStation::NextDocking() = c.docking;
      const GameObjectHandle station = Station(c.stationAt);
      static_cast<TestStation*>(station.GetInterface<ILocation>())->holding = c.holding;
      TestStation::NextDocking() = true;
    }
    Offender().ReportOffence(c.kind, reporter, 100.0f);
    EXPECT_FLOAT_EQ(Offender().WitnessedOwed(), c.witnessed);
    EXPECT_FLOAT_EQ(Offender().UnwitnessedOwed(), c.unwitnessed);
    EXPECT_FLOAT_EQ(Offender().ResponseDelay(), c.delay);
  }
}

TEST_F(AIIntentWorld, AWitnessedOffenceSetsTheNearestAbleShipsOnTheOffender) {
  // Security, threat and amount are all at their top, so the witnessed response is the block's
  // full strength of 12 with its shortest delay, 10 s.
  system_.security = 100.0f;
  Body(offender_)->score = 35.0f;  // strength 12 at the top amount
  const GameObjectHandle answering = Ship(50.0f, 3.0f);
  IntentOf(answering)->SetIntent(3, offender_);
  const GameObjectHandle attacking = Ship(100.0f, 4.0f);
  // Mode 3 with no target stands for a ship attacking something other than the offender: it is
  // neither counted as answering nor asked to change its target.
  IntentOf(attacking)->SetIntent(3, GameObjectHandle());
  const GameObjectHandle investigating = Ship(400.0f, 2.0f);
  // Mode 2 is investigating. For a witnessed offence such a ship may still be turned to attack,
  // unlike in the unwitnessed case below.
  IntentOf(investigating)->SetIntent(2, GameObjectHandle());
  const GameObjectHandle idle = Ship(200.0f, 2.0f);
  TestShip::NextTargeting() = false;
  const GameObjectHandle blind = Ship(300.0f, 1.0f);
  TestShip::NextTargeting() = true;
  const GameObjectHandle far = Ship(900.0f, 1.0f);
  // The ship farthest out is the one witness, so a single resolving contact anywhere among the
  // candidates is enough for the whole group.
  Sees(far, 1.0f);
  // Far to near except that the numbers run down to the ship at 50 m, so a visit in list order
  // would begin with the wrong ship.
  Candidates({far, investigating, blind, idle, attacking, answering});

  Offender().ReportOffence(0, GameObjectHandle(), 1100.0f);

  // 12 - 3 (already answering) = 9; idle 2, blind 1, investigating 2,
  // far 1: 3 left owed. The ship attacking someone else is passed over.
  for (const GameObjectHandle& ship : {idle, investigating, far}) {
    AIIntent* theirs = IntentOf(ship);
    EXPECT_EQ(theirs->GetIntentMode(), 3);
    EXPECT_TRUE(theirs->GetIntentTarget() == offender_);
    // The byte is set to 1 by an accepted attack request; a new ship's pilot has received no state
    // before it, so one entry in the list also means one request.
    EXPECT_EQ(theirs->GetLocalByte(), 1);
    EXPECT_EQ(Body(ship)->pilot.respondAtStates, (std::vector<std::string>{"Police Patrol Attack"}));
    EXPECT_EQ(Body(ship)->lines, (std::vector<std::string>{"Police_ArriveReinforcement to one"}));
  }
  EXPECT_EQ(IntentOf(blind)->GetIntentMode(), 0);  // no targeting: the request does nothing there
  EXPECT_TRUE(Body(blind)->lines.empty());
  EXPECT_FALSE(IntentOf(attacking)->GetIntentTarget() == offender_);
  EXPECT_TRUE(Body(answering)->lines.empty());
  // The ship without targeting is charged its 1 although it did not change its intent. Without
  // that charge 4 would be left owed instead of 3.
  EXPECT_FLOAT_EQ(Offender().WitnessedOwed(), 3.0f);
  EXPECT_FLOAT_EQ(Offender().ResponseDelay(), 10.0f);
  EXPECT_FLOAT_EQ(Offender().PreviousDelay(), 10.0f);

  // A second witnessed offence: 12 - 8 (four ships answer now) - 3 still
  // owed = 1, which blind, asked again, spends; nothing more is owed.
  Offender().ReportOffence(1, GameObjectHandle(), 1100.0f);
  EXPECT_FLOAT_EQ(Offender().WitnessedOwed(), 3.0f);
  EXPECT_FLOAT_EQ(Offender().ResponseDelay(), 10.0f);
  // Still one line: a ship that already attacks this offender is subtracted from the response and
  // is not asked a second time.
  EXPECT_EQ(Body(idle)->lines.size(), 1u);
}

TEST_F(AIIntentWorld, AnUnwitnessedOffenceSendsLowRatedIdleShipsToInvestigateAndTheReporterAttacks) {
  system_.security = 100.0f;
  // Away from the origin, so the place handed to the investigators can be told from an unset
  // frame.
  Body(offender_)->transform.translation = oVector4(0.0f, 0.0f, 25.0f, 1.0f);
  // Its threat of 9 is far more than the 3 owed. Were the reporter charged for attacking, nothing
  // would be left to send the others out with.
  const GameObjectHandle reporterShip = Ship(20.0f, 9.0f);
  // Rating 4 is the highest that is still sent to investigate; the next ship has 5 and is passed
  // over although it is nearer.
  const GameObjectHandle idle = Ship(100.0f, 1.0f, 4);
  const GameObjectHandle strong = Ship(50.0f, 1.0f, 5);
  const GameObjectHandle busy = Ship(80.0f, 1.0f, 0);
  IntentOf(busy)->SetIntent(2, GameObjectHandle());
  const GameObjectHandle second = Ship(300.0f, 2.0f, 0);
  // Tests the stopping rule exactly at the edge. After idle (1) and second (2) the 3 owed is down
  // to 0, and third is still asked: the visit stops once the sum falls below 0, not when it
  // reaches it.
  const GameObjectHandle third = Ship(400.0f, 2.0f, 0);
  Candidates({third, second, busy, strong, idle, reporterShip});

  // Strength 2 + 10 x 0.4 x 0.25 = 3 at security 100 and the lowest
  // amount; the reporting unit is not law enforcement.
  Offender().ReportOffence(0, reporterShip, 100.0f);

  EXPECT_EQ(IntentOf(reporterShip)->GetIntentMode(), 3);  // costs nothing
  EXPECT_TRUE(IntentOf(reporterShip)->GetIntentTarget() == offender_);
  EXPECT_TRUE(Body(reporterShip)->lines.empty());
  for (const GameObjectHandle& ship : {idle, second, third}) {
    EXPECT_EQ(IntentOf(ship)->GetIntentMode(), 2);
    EXPECT_TRUE(IntentOf(ship)->GetIntentTarget() == offender_);
    EXPECT_EQ(Body(ship)->lines, (std::vector<std::string>{"Police_ArriveInvestigate to one"}));
    ASSERT_EQ(Body(ship)->places.size(), 1u);
    EXPECT_EQ(Body(ship)->places[0].locationId, 77u);
    // The place is the offender's position at the offence, not the position of the investigating
    // ship.
    EXPECT_EQ(Body(ship)->places[0].frame.rows[3][2], 25.0);
  }
  // 3 - 1 - 2 - 2 < 0: the visit stops with nothing owed.
  for (const GameObjectHandle& ship : {strong, busy}) EXPECT_TRUE(Body(ship)->lines.empty());
  EXPECT_EQ(Offender().UnwitnessedOwed(), 0.0f);
  EXPECT_EQ(Offender().ResponseDelay(), -1.0f);

  // A dead offender is refused.
  object_test::LogLines log;
  const GameObjectHandle gone = Ship(10.0f);
  gone.KillObject(0);
  // Killing takes effect in later passes, so the requests must wait until the handle is no longer
  // live. The idle ship is in mode 2 from before, and mode 3 would show that the attack request
  // had been taken.
  PassUntil([&] { return !gone.IsLive(); });
  IntentOf(idle)->RequestAttack(gone);
  IntentOf(idle)->RequestInvestigation(gone);
  EXPECT_EQ(IntentOf(idle)->GetIntentMode(), 2);
  // Logged once for the two requests.
  EXPECT_EQ(log.CountContaining("': a request named an offender that is not live"), 1u);
}

TEST_F(AIIntentWorld, TheUpdateEndsFlagAInTimeAndSpendsWhatIsOwedTwiceASecond) {
  EXPECT_TRUE(Offender().Subscribed());
  // The directory is missing just while the next ship goes live, since that is when the intent
  // decides whether to subscribe. It is put back at once for the ships made later.
  global_.Register(InterfaceIdFor<IFactionRegistry>(), nullptr);
  EXPECT_FALSE(IntentOf(Ship(10.0f))->Subscribed());  // no faction directory: no update
  global_.Register(InterfaceIdFor<IFactionRegistry>(), static_cast<IFactionRegistry*>(&factions_));

  // A witnessed offence by a station: 12 owed, none spent yet.
  system_.security = 100.0f;
  Body(offender_)->score = 35.0f;
  // A station without docking witnesses on its own, so the offence counts although there are no
  // candidates yet to see it or to spend what it owes.
  TestStation::NextDocking() = false;
  Station(10.0f);
  Offender().ReportOffence(0, GameObjectHandle(), 1100.0f);
  ASSERT_FLOAT_EQ(Offender().WitnessedOwed(), 12.0f);
  EXPECT_FLOAT_EQ(Offender().ResponseDelay(), 10.0f);

  const GameObjectHandle busy = Ship(50.0f, 5.0f);
  IntentOf(busy)->SetIntent(3, GameObjectHandle());
  const GameObjectHandle first = Ship(100.0f, 5.0f);
  Candidates({first, busy});
  Frame(0.1f);  // the first evaluation
  EXPECT_EQ(IntentOf(first)->GetIntentMode(), 3);
  EXPECT_TRUE(IntentOf(busy)->GetIntentTarget() != offender_);
  // 12 - 5 = 7: the nearer ship is busy with another attack and neither answers nor costs
  // anything.
  EXPECT_FLOAT_EQ(Offender().WitnessedOwed(), 7.0f);
  EXPECT_FLOAT_EQ(Offender().ResponseDelay(), 9.9f);

  const GameObjectHandle second = Ship(200.0f, 5.0f);
  const GameObjectHandle third = Ship(300.0f, 5.0f);
  IntentOf(third)->SetIntent(2, GameObjectHandle());
  const GameObjectHandle fourth = Ship(400.0f, 5.0f);
  Candidates({fourth, third, second, first, busy});
  // 0.25 + 0.25 reaches the half second between evaluations exactly, as both are exact in a float;
  // one step alone falls short.
  Frame(0.25f);  // not yet
  EXPECT_EQ(IntentOf(second)->GetIntentMode(), 0);
  Frame(0.25f);
  // 7 - 5 - 5 < 0: the third, investigating something else, is asked too;
  // the fourth is not, and nothing is owed.
  EXPECT_TRUE(IntentOf(second)->GetIntentTarget() == offender_);
  EXPECT_TRUE(IntentOf(third)->GetIntentTarget() == offender_);
  EXPECT_EQ(IntentOf(fourth)->GetIntentMode(), 0);
  EXPECT_EQ(Offender().WitnessedOwed(), 0.0f);

  // Flag A lasts the block's 60 s; flag B stays.
  Offender().SetFlagA(true);
  Frame(30.0f);
  EXPECT_TRUE(Offender().GetFlagA());
  // Clears the mark halfway through, so the one seen at the end comes from the second frame, in
  // which the 60 s run out. Timing out is not the same as SetFlagA(false), which lowers flag B
  // too.
  Offender().GatherChangesAsAuthority();
  Frame(30.0f);
  EXPECT_FALSE(Offender().GetFlagA());
  EXPECT_TRUE(Offender().GetFlagB());
  EXPECT_TRUE(Offender().IsDirty());
}

TEST_F(AIIntentWorld, WhatAnUnwitnessedOffenceOwesGoesToTheIdleShipsNearestItsPlace) {
  Body(offender_)->transform.translation = oVector4(0.0f, 0.0f, 1000.0f, 1.0f);
  // Security and threat are 0 and the amount is the lowest, so 2 is owed, and nobody is there to
  // be sent yet.
  Offender().ReportOffence(0, GameObjectHandle(), 100.0f);
  ASSERT_FLOAT_EQ(Offender().UnwitnessedOwed(), 2.0f);
  Body(offender_)->transform.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);  // it has moved on

  // Stands on the very spot of the offence, but its rating of 5 keeps it from being sent; the ship
  // after it is nearly as close and is passed over because it is already investigating.
  const GameObjectHandle strong = Ship(1000.0f, 1.0f, 5);
  const GameObjectHandle busy = Ship(990.0f, 1.0f, 0);
  IntentOf(busy)->SetIntent(2, GameObjectHandle());
  // 100 m from the offence and 900 m from where the offender now is; the next ship is the reverse.
  // Its threat of 3 exceeds the 2 owed, so it settles the debt alone. Measured from the offender,
  // the other ship would come first, cost 1 and leave something for this one as well.
  const GameObjectHandle there = Ship(900.0f, 3.0f, 4);
  const GameObjectHandle here = Ship(100.0f, 1.0f, 0);
  Candidates({here, there, busy, strong});
  Frame(0.1f);
  EXPECT_EQ(IntentOf(there)->GetIntentMode(), 2);
  EXPECT_EQ(Body(there)->places.size(), 1u);
  for (const GameObjectHandle& ship : {here, busy, strong}) EXPECT_TRUE(Body(ship)->places.empty());
  EXPECT_EQ(Offender().UnwitnessedOwed(), 0.0f);
}

TEST(PoliceEntryChoice, TheDearestBelowWhatIsOwedElseTheCheapest) {
  // Name and middle word are left empty, because the choice looks at the cost. The result is an
  // index into the table, with -1 for no choice.
  const AIIntentPoliceEntry costs[] = {
      {Ptr32<const char>(), 0, 3.0f}, {Ptr32<const char>(), 0, 5.0f}, {Ptr32<const char>(), 0, 8.0f}};
  const AIIntentPoliceEntry ties[] = {{Ptr32<const char>(), 0, 0.0f},
                                      {Ptr32<const char>(), 0, 4.0f},
                                      {Ptr32<const char>(), 0, 4.0f},
                                      {Ptr32<const char>(), 0, -2.0f}};
  const AIIntentPoliceEntry nothing[] = {{Ptr32<const char>(), 0, 0.0f}, {Ptr32<const char>(), 0, -1.0f}};
  struct Case {
    const char* what;
    const AIIntentPoliceEntry* table;
    uint32_t count;
    bool witnessed;
    float strength;
    int32_t entry;
  };
  // Two rules in turn: the highest cost strictly below the strength, held to at most 6 when
  // unwitnessed, then the lowest cost above 0 if nothing fits. With {0, 4, 4, -2} and strength 1
  // the 4s are too dear, 0 and -2 do not count, so the fallback picks index 1, the first 4.
  const Case cases[] = {
      {"witnessed 10: the 8", costs, 3, true, 10.0f, 2},
      {"then 2 left: none below, the cheapest", costs, 3, true, 2.0f, 0},
      {"exactly 8 is not below 8", costs, 3, true, 8.0f, 1},
      {"unwitnessed 20: at most 6, the 5", costs, 3, false, 20.0f, 1},
      {"unwitnessed 4: the 3", costs, 3, false, 4.0f, 0},
      {"equal costs: the first; no cost is never chosen", ties, 4, true, 10.0f, 1},
      {"equal cheapest: the first that costs something", ties, 4, true, 1.0f, 1},
      {"only entries of no cost", nothing, 2, true, 10.0f, -1},
      {"an empty table", costs, 0, true, 10.0f, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ai_intent::ChoosePoliceEntry(c.table, c.count, c.witnessed, c.strength), c.entry) << c.what;
  }
}

// A broadphase over a list of boxes; with `endless` every query meets one.
class Boxes final : public IBroadphaseBoxQuery {
 public:
  // Boxes that just touch count as overlapping, because the comparisons include equality. The
  // first match in list order is reported, not the nearest, and w is ignored.
  bool FirstOverlap(const oAabb& box, oAabb* bounds) const override {
    ++queries;
    for (const oAabb& b : boxes) {
      if (box.min.x() <= b.max.x() && b.min.x() <= box.max.x() && box.min.y() <= b.max.y() &&
          b.min.y() <= box.max.y() && box.min.z() <= b.max.z() && b.min.z() <= box.max.z()) {
        *bounds = b;
        return true;
      }
    }
    // Reports the query's own box as the obstacle, so wherever the box is moved to, it meets
    // something again and the search can end only by its limit.
    if (endless) *bounds = box;
    return endless;
  }
  std::vector<oAabb> boxes;
  bool endless = false;
  mutable int queries = 0;
};

oAabb Cube(float low, float high) { return {oVector4(low, low, low, 0.0f), oVector4(high, high, high, 0.0f)}; }

TEST(PoliceBox, MovesBeyondWhatItMeetsKeepingItsSizeAndGivesUpAfter64Moves) {
  struct Case {
    const char* what;
    std::vector<oAabb> boxes;
    bool endless;
    bool clearAtOnce;
    int32_t moves;
    float low;  // the box's minimum corner afterwards (every axis)
  };
  // The box starts at -200..200. It meets -50..50 and is put 1 m past its far side, at 51..451;
  // that overlaps 300..400, so the second move takes it to 401..801. The last row's corner of 0 is
  // a filler that is not compared.
  const Case cases[] = {
      {"nothing there", {}, false, true, 0, -200.0f},
      {"an object elsewhere", {Cube(1000.0f, 1100.0f)}, false, true, 0, -200.0f},
      {"one object in the way", {Cube(-50.0f, 50.0f)}, false, false, 1, 51.0f},
      {"a second object past the first", {Cube(-50.0f, 50.0f), Cube(300.0f, 400.0f)}, false, false, 2, 401.0f},
      {"something everywhere", {}, true, false, ai_intent::kMaxBoxMoves, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    object_test::LogLines log;
    Boxes broadphase;
    broadphase.boxes = c.boxes;
    broadphase.endless = c.endless;
    oAabb box = Cube(-200.0f, 200.0f);
    // Starts at a value that is no valid count, so a result of 0 must have been written by the
    // call.
    int32_t moves = -1;
    // The result says whether the place was free at the first look, not whether the box ended up
    // clear: it is false after a successful move too.
    EXPECT_EQ(ai_intent::MoveBoxClearOfObstacles(&box, &broadphase, &moves), c.clearAtOnce);
    EXPECT_EQ(moves, c.moves);
    // One query before each move and one more after the last, 65 at most.
    EXPECT_LE(broadphase.queries, ai_intent::kMaxBoxMoves + 1);
    EXPECT_FLOAT_EQ(box.max.x() - box.min.x(), 400.0f);
    EXPECT_FLOAT_EQ(box.max.z() - box.min.z(), 400.0f);
    if (!c.endless) {
      EXPECT_FLOAT_EQ(box.min.x(), c.low);
      EXPECT_FLOAT_EQ(box.min.z(), c.low);
    }
    EXPECT_EQ(log.CountContaining("after 64 moves"), c.endless ? 1u : 0u);
  }
  oAabb box = Cube(-1.0f, 1.0f);
  // Without a broadphase nothing can be in the way, so the box counts as clear, and the count of
  // moves may be left out.
  EXPECT_TRUE(ai_intent::MoveBoxClearOfObstacles(&box, nullptr));
}

// A summoned police ship: where it is put, what it targets, its law record,
// its chatter, its name and its faction.
class PoliceShip final : public ComponentBase,
                         public ILocation,
                         public PlacementRecorder,
                         public ITargetCalculation,
                         public ICrimeAndLaw,
                         public IChatterSpeaker,
                         public IShipControl {
 public:
  PoliceShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ILocationControl>(registry, this, clearing);
    RegisterInterface<ITargetCalculation>(registry, this, clearing);
    RegisterInterface<ICrimeAndLaw>(registry, this, clearing);
    RegisterInterface<IChatterSpeaker>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
  }
  // Reports the transform kept by the placement recorder, so where the ship was put is also where
  // it says it is.
  void GetTransform(oMatrix44* out) const override { *out = placed; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  // Slot 1 alone exists, so a target assigned through another index would not show up in the
  // checks.
  ITargetState* GetTargetState(uint32_t index) override { return index == 1 ? &target : nullptr; }
  uint64_t GetBountyForFaction(uint64_t) const override { return 0; }
  void SetLawEnforced(bool) override {}
  void PushScanRecord(const ScanRecord& record) override { places.push_back(record); }
  void Say(const char* event, const GameObjectHandle& recipient) override {
    lines.push_back(std::string(event) + (recipient.IsSet() ? " to one" : " to all"));
  }
  bool IsFlownByLocalPlayer() const override { return false; }

  steering_test::Target target;
  std::vector<ScanRecord> places;
  std::vector<std::string> lines;
};

// The pilot object: the pilot itself.
class PilotObject final : public ComponentBase {
 public:
  PilotObject(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // Registers the member and not the component, so the pointer found under this interface is a
    // real AIPilot. PilotOf relies on that for its cast.
    RegisterInterface<IAIPilot>(registry, &pilot, clearing);
  }
  AIPilot pilot{nullptr};
};

// Adds what is needed to summon ships: the fixture itself serves as the spawner and the session
// map, and records what is made and registered. It must keep the prototype names in step with the
// police table built in Offender.
class PoliceWaves : public AIIntentWorld, public IPrototypeSpawner, public ISessionMap {
 protected:
  void SetUp() override {
    AIIntentWorld::SetUp();
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(this));
    global_.Register(InterfaceIdFor<ISessionMap>(), static_cast<ISessionMap*>(this));
    data_ = std::make_unique<ArenaDataBlock>();
  }
  // The table and its names are given back in this hook, while the arena they were taken from is
  // still running.
  void BeforeArenaStops() override { data_.reset(); }

  // An offender whose block names the police table {3, 5, 8} with the
  // prototypes "Police3", "Police5", "Police8"; maxResponders slots.
  GameObjectHandle Offender(uint32_t maxResponders) {
    std::vector<uint32_t> words;
    for (float cost : {3.0f, 5.0f, 8.0f}) {
      const std::string name = "Police" + std::to_string(static_cast<int>(cost));
      uint32_t bits;
      std::memcpy(&bits, &cost, 4);
      // Three words make one table entry: the name's address, a zero and the cost's bits. The cost
      // is copied bit by bit because the table is built from integers and converting 3.0 would
      // store the number 3 instead of its float pattern.
      words.insert(words.end(), {data_->Text(name.c_str()), 0u, bits});
    }
    AIIntentData block = Block();
    block.maxResponders = maxResponders;
    block.police = Ptr32<const AIIntentPoliceEntry>(reinterpret_cast<const AIIntentPoliceEntry*>(data_->Words(words)));
    block.policeCount = 3;
    return Ship(0.0f, 35.0f, 0, block);
  }

  // IPrototypeSpawner: police ships and pilots.
  GameObjectHandle Spawn(const oStringA& name, bool localOnly, const GameObjectHandle& parent) override {
    return CreateObject(name.Text(), localOnly, parent);
  }
  GameObjectHandle CreateObject(const char* name, bool, const GameObjectHandle& parent) override {
    // Noted before the name is looked at, so the list shows the order of all requests, including
    // any that are turned down below.
    made.push_back(name);
    if (std::string(name) == AIIntent::kPilotPrototype) {
      ObjectPrototype& prototype = Prototype("Pilot", {});
      EXPECT_TRUE(prototype.AddComponent("PilotObject"));
      const GameObjectHandle pilot = Create(prototype, parent);
      pilots.push_back(pilot);
      return pilot;
    }
    // The prefix test accepts all three police names with one prototype, and any other name gets
    // an empty handle, as when an object cannot be made.
    if (std::string(name).rfind("Police", 0) != 0) return GameObjectHandle();
    ObjectPrototype& prototype = Prototype("Police", {});
    EXPECT_TRUE(prototype.AddComponent("PoliceShip"));
    const AIIntentData block = Block();
    EXPECT_TRUE(prototype.AddComponentByKey(AIIntent::kClassKey, &block, sizeof(block)));
    // Ships are created but not sent live here, unlike those from Live; the tests reach them
    // through the plain interface lookup.
    const GameObjectHandle ship = Create(prototype, parent);
    police.push_back(ship);
    return ship;
  }
  GameObjectHandle CreateObjectWithId(const char*, ObjectId, const GameObjectHandle&) override {
    return GameObjectHandle();
  }
  // ISessionMap.
  void AddObjectToAll(const GameObjectHandle& object) override { registered.push_back(object); }

  // Goes through the location control, which among the objects here the police ship registers,
  // while the plain location is shared with other classes.
  static PoliceShip* PoliceOf(const GameObjectHandle& ship) {
    return static_cast<PoliceShip*>(ship.GetInterfacePlain<ILocationControl>());
  }
  static AIPilot* PilotOf(const GameObjectHandle& pilot) {
    return static_cast<AIPilot*>(pilot.GetInterfacePlain<IAIPilot>());
  }
  // The offender owes this much witnessed (a station near) or unwitnessed.
  void Owe(AIIntent& intent, bool witnessed) {
    system_.security = 100.0f;
    if (witnessed) {
      TestStation::NextDocking() = false;
      Station(10.0f);
    }
    intent.ReportOffence(0, GameObjectHandle(), 1100.0f);
  }

  ComponentType<PoliceShip> policeType_{"PoliceShip", 16};
  ComponentType<PilotObject> pilotType_{"PilotObject", 16};
  std::unique_ptr<ArenaDataBlock> data_;
  std::vector<std::string> made;
  std::vector<GameObjectHandle> police, pilots, registered;
};

TEST_F(PoliceWaves, AWitnessedOffenceBringsReinforcementsThatAttackOnceTheDelayIsOver) {
  const GameObjectHandle offender = Offender(4);
  AIIntent& intent = *IntentOf(offender);
  Owe(intent, true);
  ASSERT_FLOAT_EQ(intent.WitnessedOwed(), 12.0f);
  ASSERT_FLOAT_EQ(intent.ResponseDelay(), 10.0f);
  // The offender is evaluated during this frame as well, but with 1 s of the delay left it may not
  // summon anyone yet.
  Frame(9.0f);
  EXPECT_TRUE(police.empty());  // the delay still runs
  Frame(1.0f);
  // 12: the 8; 4 left: the 3; 1 left: none below, the 3. Three of four slots.
  const std::vector<std::string> expected = {"Police8", "AIPilot", "Police3", "AIPilot", "Police3", "AIPilot"};
  EXPECT_EQ(made, expected);
  EXPECT_EQ(intent.WitnessedOwed(), 0.0f);
  EXPECT_EQ(intent.ResponseDelay(), -1.0f);
  ASSERT_EQ(police.size(), 3u);
  EXPECT_EQ(intent.PendingPolice().Count(), 3u);
  // Three ships and their three pilots, each added to the session on its own.
  EXPECT_EQ(registered.size(), 6u);
  for (size_t i = 0; i < police.size(); ++i) {
    SCOPED_TRACE(i);
    PoliceShip* ship = PoliceOf(police[i]);
    EXPECT_TRUE(ship->target.object == offender);
    EXPECT_EQ(IntentOf(police[i])->GetIntentMode(), 3);
    EXPECT_TRUE(IntentOf(police[i])->GetIntentTarget() == offender);
    EXPECT_EQ(ship->lines, std::vector<std::string>{"Police_ArriveReinforcement to one"});
    EXPECT_EQ(std::string(ship->shipName.Text()), "$ShipName_Police_Independent;");
    EXPECT_EQ(ship->placements, 1);
    // The offender is at the origin, so the length of the placed position is the distance from it.
    // One metre of slack covers rounding.
    EXPECT_NEAR(Length3f(ClearW(ship->placed.translation)), AIIntent::kPoliceDistance, 1.0f);
    AIPilot* pilot = PilotOf(pilots[i]);
    EXPECT_TRUE(pilot->ShipRef() == police[i]);
    EXPECT_EQ(std::string(pilot->GetDefaultState().Text()), "Police Patrol Attack");
    EXPECT_EQ(std::string(pilot->GetChatterTable().Text()), "chattergenericpolice");
    EXPECT_EQ(pilot->GetSkill(), 0.5f);
    EXPECT_EQ(pilot->GetTemperament(), 0.5f);
    EXPECT_TRUE(GameObject::ParentHandleOf(pilots[i]) == police[i]);
  }

  // Until the location lists them, one a frame, nothing else is evaluated.
  intent.ReportOffence(0, GameObjectHandle(), 1100.0f);
  // The new offence is there to give the offender a reason to summon again, so that the next check
  // shows it being held back by the ships still pending and not by having nothing owed.
  const float owed = intent.WitnessedOwed();
  ASSERT_GT(owed, 0.0f);
  // Twice the shortest delay, so time is not what holds the next wave back.
  Frame(20.0f);
  EXPECT_EQ(police.size(), 3u);
  // From now on the location knows the three ships. This is a copy, so ships of a later wave are
  // not listed by it.
  admin_.ships = police;
  // Counts 2, 1, 0, one confirmed ship a frame. The counter is unsigned: after 0 it wraps to its
  // largest value, adding 1 gives 0 and the loop ends, so there are exactly three turns.
  for (uint32_t left = 2; left + 1 > 0; --left) {
    Frame(0.01f);
    EXPECT_EQ(intent.PendingPolice().Count(), left);
    EXPECT_EQ(police.size(), 3u);
  }
  Frame(0.01f);  // the next evaluation: another wave
  EXPECT_GT(police.size(), 3u);
}

TEST_F(PoliceWaves, AnUnwitnessedOffenceBringsInvestigatorsOfAtMost6ToItsPlace) {
  const GameObjectHandle offender = Offender(8);
  AIIntent& intent = *IntentOf(offender);
  Body(offender)->transform.translation = oVector4(0.0f, 0.0f, 500.0f, 1.0f);
  Owe(intent, false);
  const float owed = intent.UnwitnessedOwed();
  ASSERT_GT(owed, 0.0f);
  // Steps by the whole delay at once, so the ships come in this single frame.
  Frame(intent.ResponseDelay());
  // Each the 5 (at most 6) while anything is owed.
  const size_t expected = static_cast<size_t>(std::ceil(owed / 5.0f));
  ASSERT_EQ(police.size(), expected);
  for (const GameObjectHandle& ship : police) {
    EXPECT_EQ(made[0], "Police5");
    PoliceShip* body = PoliceOf(ship);
    // An investigator gets the place of the offence but no target; a reinforcement gets the
    // target.
    EXPECT_FALSE(body->target.object.IsSet());
    EXPECT_EQ(IntentOf(ship)->GetIntentMode(), 2);
    ASSERT_EQ(body->places.size(), 1u);
    EXPECT_EQ(body->places[0].frame.rows[3][2], 500.0);
    EXPECT_EQ(body->lines, std::vector<std::string>{"Police_ArriveInvestigate to all"});
  }
  EXPECT_EQ(std::string(PilotOf(pilots[0])->GetDefaultState().Text()), "Police Patrol");
}

TEST_F(PoliceWaves, NoPoliceComeWhileTheCandidatesFillTheSlots) {
  struct Case {
    const char* what;
    uint32_t slots;
    int candidates;
    size_t summoned;
  };
  // Each busy candidate (mode 3) is not asked again and answers nothing.
  const Case cases[] = {
      {"three candidates, three slots", 3, 3, 0},
      {"three candidates, four slots: one ship", 4, 3, 1},
      {"no slots at all", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    police.clear();
    made.clear();
    const GameObjectHandle offender = Offender(c.slots);
    AIIntent& intent = *IntentOf(offender);
    std::vector<GameObjectHandle> candidates;
    for (int i = 0; i < c.candidates; ++i) {
      candidates.push_back(Ship(100.0f * (i + 1), 5.0f));
      IntentOf(candidates.back())->SetIntent(3, GameObjectHandle());
    }
    // The list is handed over directly because the base helper fills the one belonging to
    // offender_, not the offender made for this row.
    oArray<GameObjectHandle> list;
    for (const GameObjectHandle& ship : candidates) list.Append(ship);
    intent.KeepCandidates(list);
    Owe(intent, true);
    ASSERT_GT(intent.WitnessedOwed(), 0.0f);
    // The small extra step keeps rounding in the countdown from leaving a sliver of the delay.
    Frame(intent.ResponseDelay() + 0.01f);
    EXPECT_EQ(police.size(), c.summoned);
    // An offender that still owes something would go on summoning in the next row's frames and add
    // to that row's count, so it is removed first.
    offender.KillObject(0);
    PassUntil([&] { return !offender.IsLive(); });
  }
}

TEST_F(PoliceWaves, ASummonedShipThatIsGoneIsGivenUpAndAFailedMakeLeavesItOwed) {
  object_test::LogLines log;
  // One slot: the first ship costs 8 and the remaining 4 stays owed with no room for a second.
  const GameObjectHandle offender = Offender(1);
  AIIntent& intent = *IntentOf(offender);
  Owe(intent, true);
  Frame(10.0f);
  ASSERT_EQ(police.size(), 1u);
  ASSERT_EQ(intent.PendingPolice().Count(), 1u);
  police[0].KillObject(0);
  // Waits until the object itself no longer exists, which is more than not being live.
  PassUntil([&] { return GameObject::FromHandle(police[0]) == nullptr; });
  Frame(0.5f);
  EXPECT_TRUE(intent.PendingPolice().IsEmpty());
  EXPECT_EQ(log.CountContaining("a summoned police ship is gone"), 1u);

  // A table whose ships cannot be made: nothing is spent, logged once.
  const GameObjectHandle other = Offender(2);
  // The spawner is taken away after both offenders are made, so from here on an attempt to summon
  // fails. Security and the station from Owe still hold, and the offence below is witnessed with
  // the shortest delay.
  global_.Register(InterfaceIdFor<IPrototypeSpawner>(), nullptr);
  AIIntent& second = *IntentOf(other);
  second.ReportOffence(0, GameObjectHandle(), 1100.0f);
  const float owed = second.WitnessedOwed();
  ASSERT_GT(owed, 0.0f);
  Frame(second.ResponseDelay() + 0.01f);
  // Long enough for another evaluation, so the single log line shows that a repeated failure is
  // not logged again.
  Frame(1.0f);
  // Compared exactly, because a failed attempt must not touch the sum: the ship is charged only
  // once it has been made.
  EXPECT_EQ(second.WitnessedOwed(), owed);
  EXPECT_EQ(log.CountContaining("no police ship 'Police8' could be made"), 1u);
}

}  // namespace
}  // namespace ai_intent_test
