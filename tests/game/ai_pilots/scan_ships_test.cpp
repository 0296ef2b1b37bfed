// Scanning other ships: the scanners fitted set the scan's time, a target
// strictly inside 30 degrees of the nose is scanned, what a completed scan
// writes into the knowledge (bounty, warrants, cargo), which contacts are
// chosen (the rank margin, allied standings, the 31-entry list), the words
// of a stop-and-search announcement by standing, the idle response once
// per idle period, and an investigation of the law's incident.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_groups/ai_intent.h"
#include "game/ai_pilots/scan_behaviours.h"
#include "game/interfaces/ai_intent.h"
#include "game/interfaces/ai_knowledge.h"
#include "game/interfaces/cargo_canister.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/incoming_scans.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/obstacle_avoidance.h"
#include "game/interfaces/priority_location.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/unit_controller.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_pilots/behaviour_fakes.h"
#include "tests/game/ai_pilots/command_fixture.h"
#include "tests/game/ai_pilots/steering_fixture.h"
#include "tests/game/hud/cargo_hold_fake.h"
#include "tests/support/arena_data_block.h"

namespace scan_ships_test {
namespace {

// Two distinct non-zero ids, so a test can tell which faction was asked about. Polity hands them
// out, ScannedShip keeps a separate bounty for each, and Commander has a standing with the first
// one alone.
constexpr uint64_t kControlling = 11;
constexpr uint64_t kJurisdiction = 22;

// Writes down what a scan stores, as a letter and the number in order of arrival, so that a bounty
// of 500 appears as "A500". The tests expect A for the bounty, B for the warrants, C for the cargo
// and F for a canister's flag. The getters report everything as unknown whatever was written, so
// nothing stored by one scan can influence the next choice.
class Knowledge final : public IAIKnowledge {
 public:
  void SetValueA(const GameObjectHandle&, int32_t v) override { writes.push_back("A" + std::to_string(v)); }
  void SetValueB(const GameObjectHandle&, int32_t v) override { writes.push_back("B" + std::to_string(v)); }
  void SetValueC(const GameObjectHandle&, int32_t v) override { writes.push_back("C" + std::to_string(v)); }
  // The uint8_t is promoted to int for std::to_string, so a flag of 1 is kept as the text "F1" and
  // not as a control character.
  void AddFlagged(const GameObjectHandle&, uint8_t flag) override { writes.push_back("F" + std::to_string(flag)); }
  int32_t GetValueA(const GameObjectHandle&) const override { return -1; }
  int32_t GetValueB(const GameObjectHandle&) const override { return -1; }
  int32_t GetValueC(const GameObjectHandle&) const override { return -1; }
  bool IsKnown(const GameObjectHandle&) const override { return false; }
  uint32_t FlaggedCount() const override { return 0; }
  bool GetFlagged(uint32_t, GameObjectHandle*, uint8_t*) const override { return false; }
  std::vector<std::string> writes;
};

// The scanner's tracker is the targeting's first state.
class ScanTargeting final : public ITargetCalculation {
 public:
  ITargetState* GetTargetState(uint32_t index) override { return index == 0 ? &current : nullptr; }
  steering_test::Target current;
};

// Stands for the ship's own sensors. The tests fill and clear contacts directly, and selectedGroup
// stays null unless a test wants the ship to belong to a group.
class Radar final : public ISensorContacts {
 public:
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  const RadarContactMap* GetContactMap() const override { return &contacts; }
  IGroupController* GetSelectedTargetGroup() const override { return selectedGroup; }
  RadarContactMap contacts;
  IGroupController* selectedGroup = nullptr;
};

// Treats whatever handle it is asked about as member 0 and gives one role for any index, so
// setting role is enough to decide what the scanning ship is in its group.
class EscortedGroup final : public IGroupController {
 public:
  const GroupMemberSet& GetMembers() const override { return set; }
  int32_t IndexOfMember(const GameObjectHandle&) const override { return 0; }
  oStringA GetMemberRole(int32_t) const override { return role; }
  GroupMemberSet set;
  oStringA role;
};

// The scanning ship's own law record, used here as a first-in, first-out queue of incidents that
// the tests push onto and the behaviour takes from.
class OwnLaw final : public ICrimeAndLaw {
 public:
  uint64_t GetBountyForFaction(uint64_t) const override { return 0; }
  void SetLawEnforced(bool) override {}
  // The pointer leads into the vector, and PopScanRecord moves the later records down one place. A
  // caller has to copy what it needs before popping, or it reads the next incident or past the
  // end.
  const ScanRecord* FrontScanRecord() const override { return records.empty() ? nullptr : &records.front(); }
  void PopScanRecord() override {
    if (!records.empty()) records.erase(records.begin());
  }
  bool HasScanRecords() const override { return !records.empty(); }
  std::vector<ScanRecord> records;
};

class Polity final : public ILocationInformation {
 public:
  const std::vector<oStringA>* GetFirstMarketExports() const override { return nullptr; }
  const std::vector<oStringA>* GetFirstPolityIllegalCommodities() const override { return nullptr; }
  oStringA GetMinorFactionState() const override { return oStringA(); }
  // "Slaves" is the one illegal commodity in these tests, both in a ship's hold and in a floating
  // canister. Any other name counts as legal.
  bool IsIllegalInCurrentPolity(const oStringA& commodity) const override {
    return std::string(commodity.Text()) == "Slaves";
  }
  uint64_t GetControllingFactionId() const override { return kControlling; }
  uint64_t GetJurisdictionFactionId() const override { return kJurisdiction; }
};

// Lets the steering through unchanged and notes each body the behaviour asks to have ignored. A
// null entry in the list means that the earlier one was released.
class Avoidance final : public IObstacleAvoidance {
 public:
  // The bool behind the pointer is not written, so a caller keeps whatever value it put there
  // beforehand.
  oVector4 Blend(oVector4 wanted, bool*) override { return wanted; }
  oVector4 GetScaledAvoidance() const override { return oVector4::Zero(); }
  bool IsShipCloseAhead() const override { return false; }
  void SetIgnoredBody(const void* body) override { ignored.push_back(body); }
  std::vector<const void*> ignored;
};

// The scanning ship's own intent. It keeps the modes in the order they were set, without their
// targets, and candidates holds the nearby ships whose intents can be looked at.
class Intent final : public IAIIntent {
 public:
  void ReportOffence(int32_t, const GameObjectHandle&, float) override {}
  void SetIntent(int32_t m, const GameObjectHandle&) override { modes.push_back(m); }
  int32_t GetIntentMode() const override { return modes.empty() ? 0 : modes.back(); }
  uint8_t GetLocalByte() const override { return 0; }
  void SetLocalByte(uint8_t) override {}
  GameObjectHandle GetIntentTarget() const override { return GameObjectHandle(); }
  bool GetFlagA() const override { return false; }
  void SetFlagA(bool) override {}
  bool GetFlagB() const override { return false; }
  const oArray<GameObjectHandle>& Candidates() const override { return candidates; }
  void RequestInvestigation(const GameObjectHandle&) override {}
  void RequestAttack(const GameObjectHandle&) override {}
  oArray<GameObjectHandle> candidates;
  std::vector<int32_t> modes;
};

class Modules final : public IModuleProvider {
 public:
  // The index of the last module and not the count: with no modules it is -1, so a loop that runs
  // up to and including it does nothing.
  int32_t GetLastModuleIndex() const override { return static_cast<int32_t>(modules.size()) - 1; }
  // The index is not checked, so it has to lie between 0 and GetLastModuleIndex.
  GameObjectHandle GetModuleHandle(int32_t index) const override { return modules[static_cast<size_t>(index)]; }
  std::vector<GameObjectHandle> modules;
};

// A scanner module: its kind and scan time.
class ScannerModule final : public ComponentBase, public IModule {
 public:
  ScannerModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return ItemHandle(); }
  // A negative kind means that the module is no scanner: the answer is false and the caller's
  // record is left untouched. This is also the state of a new module until the fixture's Scanner
  // function fills it in.
  bool GetScannerRecord(ModuleScannerRecord* out) const override {
    if (kind < 0) return false;
    out->kind = kind;
    out->scanTime = time;
    return true;
  }
  int32_t kind = -1;
  float time = 0.0f;
};

// The commander flying a ship.
class Commander final : public ComponentBase, public IPlayerCharacter {
 public:
  Commander(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  int32_t GetCombatRank() const override { return rank; }
  // Answers for the controlling faction alone, and leaves the output unwritten when it answers
  // false. Clearing known gives the case of a commander without faction data.
  bool GetFactionStanding(uint64_t faction, float* out) const override {
    if (!known || faction != kControlling) return false;
    *out = standing;
    return true;
  }
  void SetLawEnforcementScanMark(bool marked) override { mark = marked; }
  int32_t rank = 0;
  float standing = 0.0f;
  bool known = true;
  bool mark = false;
};

// A ship that can be scanned: where it is, its record with the law, the
// scans it is told of, its control block and its pilot.
class ScannedShip final : public ComponentBase,
                          public ILocation,
                          public IPriorityLocation,
                          public IIncomingScans,
                          public ICrimeAndLaw,
                          public IUnitController,
                          public IShipControl {
 public:
  ScannedShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IPriorityLocation>(registry, this, clearing);
    RegisterInterface<IIncomingScans>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IUnitController>(registry, this, clearing);
    // With the flag down the interface is left out altogether, so a lookup on the ship finds no
    // law record, which is a different case from a record whose bounties are all 0.
    if (hasLaw) RegisterInterface<ICrimeAndLaw>(registry, this, clearing);
    // The hold is a member object of its own, so the ship offers the hold's address and the tests
    // add cargo through the same member.
    if (hasHold) RegisterInterface<ICargoContainer>(registry, &hold, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  // Taken from the same transform as GetTransform, so moving a ship with Place changes both
  // answers together.
  oVector4 GetPriorityPosition() const override { return transform.translation; }
  oVector4 GetPriorityVelocity() const override { return oVector4::Zero(); }
  float GetPriority() const override { return 0.0f; }
  bool IsBeingScanned() const override { return false; }
  // Kept as "event/kind". The tests expect event 0 when a scan starts, 1 when it is withdrawn and
  // 2 when it is completed, so "2/0" is a completed scan of kind 0, the cargo scan.
  void ReportScanEvent(const GameObjectHandle&, uint8_t event, uint8_t kind) override {
    events.push_back(std::to_string(event) + "/" + std::to_string(kind));
  }
  bool HasCompletedScan(const GameObjectHandle&, uint8_t) const override { return false; }
  // The two factions can owe different amounts, and any other id gets 0. That lets a test see
  // which factions were asked and how their answers were combined.
  uint64_t GetBountyForFaction(uint64_t faction) const override {
    return faction == kControlling ? controllingBounty : faction == kJurisdiction ? jurisdictionBounty : 0;
  }
  uint32_t GetLocalBounty() const override { return localBounty; }
  uint64_t GetTotalBounty() const override { return totalBounty; }
  void SetLawEnforced(bool) override {}
  void ReportIllegalCargo(const GameObjectHandle&) override { ++illegalReports; }
  void CommitCrime(int32_t type, const GameObjectHandle&, const oStringA&) override { crimes.push_back(type); }
  void SetState(const char*) override {}
  bool IsInState(const char*) const override { return false; }
  void AddMotivation(Duty*) override {}
  void RemoveMotivation(Duty*) override {}
  // The ship does not own its pilot. The fixture's pilots_ keeps it alive, and a test sets the
  // pointer to null when a commander is to fly the ship instead.
  IAIPilot* GetPilot() const override { return aiPilot; }
  void SetPilot(IAIPilot* p) override { aiPilot = p; }
  void ClearPilot() override { aiPilot = nullptr; }
  bool IsFlownByLocalPlayer() const override { return false; }
  oStringA PreviousMotivationName() const override { return oStringA(); }
  Duty* GetActiveMotivation() const override { return nullptr; }

  // Static because RegisterInterfaces reads them while a ship is being made, before a test can
  // reach the component. They must be set before the ship is created, and SetUp raises both again
  // so that one test's setting does not reach the next.
  static bool hasLaw;
  static bool hasHold;
  oMatrix44 transform = oMatrix44::Identity();
  hud_test::CargoHoldFake hold;
  std::vector<std::string> events;
  uint32_t localBounty = 0;
  uint64_t totalBounty = 0, controllingBounty = 0, jurisdictionBounty = 0;
  int illegalReports = 0;
  std::vector<int32_t> crimes;
  IAIPilot* aiPilot = nullptr;
};

// A canister in space: where it is, what it holds, who dropped it and the
// mark a completed scan leaves.
class FloatingCanister final : public ComponentBase, public ILocation, public ICargoCanister {
 public:
  FloatingCanister(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ICargoCanister>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  const CargoEntry& GetCargoUnit() const override { return unit; }
  void SetCargoUnit(const CargoEntry& u) override { unit = u; }
  ItemHandle GetCargoItem() const override { return ItemHandle(); }
  void SetEjectingShip(const GameObjectHandle& ship, const oMatrix44*) override { dropper = ship; }
  void SetStateName(const oStringA&) override {}
  GameObjectHandle GetEjectingShip() const override { return dropper; }
  void SetClaimant(const GameObjectHandle&) override {}
  GameObjectHandle GetClaimant() const override { return GameObjectHandle(); }
  void Destroy() override {}
  void SetPhysicsDriven(uint8_t) override {}
  uint8_t GetMark() const override { return mark; }
  // A completed scan is expected to leave 1 here whether the goods are legal or not. The legality
  // goes to the knowledge's flag instead.
  void SetMark(uint8_t m) override { mark = m; }
  void SetLeakRate(float) override {}
  oMatrix44 transform = oMatrix44::Identity();
  CargoEntry unit;
  GameObjectHandle dropper;
  uint8_t mark = 0;
};
bool ScannedShip::hasLaw = true;
bool ScannedShip::hasHold = true;

// The record's fields from +4, as the tests vary them.
struct ScanData {
  // What to scan for, as the tests use it: bit 0 the bounty, bit 1 the cargo, bit 2 the warrants.
  // The default looks for the bounty alone, which needs no scanner fitted.
  uint32_t flags = 1u << 0;
  // Further choices, as the tests use them: bit 0 looks for illegal cargo, bits 1 and 2 together
  // allow the stop-and-search announcement, bit 2 also picks the nearest ship without the rank
  // test, bit 4 turns on the idle response and bit 5 keeps the scanned list when a search finds
  // nothing.
  uint32_t second = 0;
  float searchRange = 5000.0f;
  // Both ends of the range are equal, here and for the idle time below, so a value drawn between
  // them is known exactly and the tests can compare timers with fixed numbers.
  float minPause = 0.0f, maxPause = 0.0f;
  float approach = 500.0f;
  float scanRange = 3000.0f;
  float investigationRange = 2000.0f;
  float minIdle = 2.0f, maxIdle = 2.0f;
  float preference = 0.0f;
  // With 0 there is no radius to leave: a target 1100 m from the station is still scanned. A
  // positive value is a distance in metres from the faction's object.
  float jurisdiction = 0.0f;
  // Decides whether the no-bounty response names the state "Stop". Without that name the
  // stop-and-search announcement is not spoken.
  bool noBountyState = true;
};

// Puts one AIScanShips on a fake owner that offers the fakes below as its interfaces. A test
// arranges contacts, scanners and incidents, calls Make with a ScanData, then steps time with
// Frame and reads what the fakes recorded. The own ship stays at the origin facing along +z unless
// moved, so a contact at positive z is ahead of it.
class ScanShipsWorld : public object_test::ObjectWorld {
 public:
  void SetUp() override {
    ObjectWorld::SetUp();
    data_ = std::make_unique<ArenaDataBlock>();
    // The two hubs are run by hand, one by Frame and the other by the test of the frame shift, so
    // no time passes and no shift happens unless a test asks for it.
    owner_.OfferId(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    owner_.OfferId(InterfaceIdFor<ObjectFORShiftHub>(), &shiftHub_);
    owner_.Offer<IAIPilot>(&pilot_);
    owner_.Offer<ITacticSets>(&tactics_);
    owner_.Offer<ITargetCalculation>(&targeting_);
    owner_.Offer<IAIKnowledge>(&knowledge_);
    owner_.Offer<IChatterSpeaker>(&chatter_);
    owner_.Offer<ISensorContacts>(&radar_);
    owner_.Offer<ICrimeAndLaw>(&law_);
    owner_.Offer<ILocationInformation>(&polity_);
    owner_.Offer<IShipControl>(&control_);
    owner_.Offer<IObstacleAvoidance>(&avoidance_);
    owner_.Offer<ISpaceLocationAdmin>(&admin_);
    owner_.Offer<IModuleProvider>(&modules_);
    owner_.Offer<IAIIntent>(&intent_);
    owner_.span = data_->Span();
    ScannedShip::hasLaw = true;
    ScannedShip::hasHold = true;
    // Made after both flags are raised, because the own ship is a ScannedShip too and registers
    // its interfaces according to them.
    pilot_.ship = Ship("Own");
  }
  void BeforeArenaStops() override {
    // The behaviour goes first, while everything it was given still exists. After it, the handles
    // held by the fakes are dropped before the arena stops, and the data block that the record was
    // built in goes last.
    behaviour_.reset();
    pilot_.ship.Reset();
    targeting_.current.object = GameObjectHandle();
    radar_.contacts.ClearReleasingKeys();
    targeting_.current.object = GameObjectHandle();
    admin_.ships.clear();
    intent_.candidates.Clear();
    modules_.modules.clear();
    data_.reset();
  }
  // Gives the float's bit pattern as a word, so that it can stand in the record beside the
  // integers: 1.0f becomes 0x3F800000. Copying the bytes avoids reading a float through a pointer
  // to another type.
  static uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  }
  // Lays the record out word by word, so the order here is the layout and must not change. Word 0
  // is unused by ScanData, and flags follows at byte 4. After the first fourteen words come three
  // responses of five words each, with the state as the fourth word and the name as the fifth:
  // "NoBounty" in word 18, "Cleared" in word 23 and "Idle" in word 28.
  const uint32_t* Record(const ScanData& d) {
    return data_->Words({0,
                         d.flags,
                         d.second,
                         Bits(d.searchRange),
                         Bits(d.minPause),
                         Bits(d.maxPause),
                         Bits(d.approach),
                         Bits(d.scanRange),
                         Bits(d.investigationRange),
                         Bits(d.minIdle),
                         Bits(d.maxIdle),
                         Bits(d.preference),
                         Bits(d.jurisdiction),
                         0,
                         PilotResponse::kAddressTarget,
                         0,
                         0,
                         d.noBountyState ? data_->Text("Stop") : 0u,
                         data_->Text("NoBounty"),
                         PilotResponse::kAddressTarget,
                         0,
                         0,
                         0,
                         data_->Text("Cleared"),
                         0,
                         0,
                         0,
                         0,
                         data_->Text("Idle")});
  }
  AIScanShips& Make(const ScanData& d) {
    // The count has to match Record: fourteen words and three responses of five make 29. The
    // assignment destroys the behaviour of an earlier Make, so a reference kept from that call
    // must not be used afterwards. Each new behaviour begins with an empty scanned list and fresh
    // timers.
    behaviour_ = std::make_unique<AIScanShips>(&owner_, Record(d), 29);
    behaviour_->Start();
    return *behaviour_;
  }
  // One call is one frame of dt seconds. The length of the frames matters to the tests, since
  // several limits are passed only when the sum goes beyond them.
  void Frame(float dt) { hub_.Run(&dt); }
  GameObjectHandle Live(const char* name, const char* component) {
    ObjectPrototype& prototype = Prototype(name, {});
    EXPECT_TRUE(prototype.AddComponent(component));
    const GameObjectHandle handle = Create(prototype, GameObjectHandle());
    GameObject::FromHandle(handle)->GoLive();
    // Going live need not be finished when GoLive returns, so the world is stepped until it is.
    // The check after it reports an object that did not get there.
    PassUntil([&] { return handle.IsLive(); });
    EXPECT_TRUE(handle.IsLive());
    return handle;
  }
  GameObjectHandle Ship(const char* name) { return Live(name, "ScannedShip"); }
  // A ship 1000 m ahead with an intent of its own, among the contacts
  // unless told otherwise.
  GameObjectHandle ContactWithIntent(bool contact = true) {
    // Static, so the block outlives this call even if the prototype keeps the pointer instead of
    // copying the bytes.
    static const AIIntentData kBlock = {};
    ObjectPrototype& prototype = Prototype("IntentShip", {});
    EXPECT_TRUE(prototype.AddComponent("ScannedShip"));
    EXPECT_TRUE(prototype.AddComponentByKey(AIIntent::kClassKey, &kBlock, sizeof(kBlock)));
    const GameObjectHandle ship = Create(prototype, GameObjectHandle());
    GameObject::FromHandle(ship)->GoLive();
    PassUntil([&] { return ship.IsLive(); });
    EXPECT_TRUE(ship.IsLive());
    Place(ship, 0.0f, 0.0f, 1000.0f);
    // The vector owns the pilots through pointers, so the address given to the ship stays valid
    // when later contacts make the vector grow.
    pilots_.push_back(std::make_unique<ai_test::RecordingPilot>());
    Body(ship)->aiPilot = pilots_.back().get();
    RadarContact value;
    value.signal = 1.0f;
    // Without a contact record the ship cannot be chosen as a target, but it can still serve as
    // another unit whose intent is looked at.
    if (contact) radar_.contacts.FindOrInsert(ship)->value = value;
    return ship;
  }
  static ScannedShip* Body(const GameObjectHandle& ship) {
    // The cast goes from the location interface across to the component, and gives null for a
    // canister, which offers ILocation as well. Body and Place are therefore for ships, and a test
    // moves a canister through its own transform.
    return dynamic_cast<ScannedShip*>(ship.GetInterface<ILocation>());
  }
  static void Place(const GameObjectHandle& ship, float x, float y, float z) {
    Body(ship)->transform.translation = oVector4(x, y, z, 1.0f);
  }
  // A ship among the contacts at the position, flown by a pilot of that
  // rank; the signal and relation of its contact record.
  GameObjectHandle Contact(float x, float z, int32_t rank = 8, float signal = 1.0f, float relation = 0.0f) {
    // The ship lies in the plane y = 0, so x and z alone give its bearing and distance. Its rank
    // is compared with the own pilot's rank, and relation is the standing that decides whether it
    // counts as an ally.
    const GameObjectHandle ship = Ship("Contact");
    Place(ship, x, 0.0f, z);
    auto pilot = std::make_unique<ai_test::RecordingPilot>();
    pilot->rank = rank;
    Body(ship)->aiPilot = pilot.get();
    pilots_.push_back(std::move(pilot));
    RadarContact value;
    value.signal = signal;
    value.relation = relation;
    radar_.contacts.FindOrInsert(ship)->value = value;
    return ship;
  }
  GameObjectHandle Scanner(int32_t kind, float time) {
    const GameObjectHandle module = Live("Scanner", "ScannerModule");
    ScannerModule* scanner = dynamic_cast<ScannerModule*>(module.GetInterface<IModule>());
    // The tests use kind 0 for a cargo scanner and kind 1 for a warrant scanner. The module is
    // filled in and listed here, so this has to happen before Make.
    scanner->kind = kind;
    scanner->time = time;
    modules_.modules.push_back(module);
    return module;
  }

  // Constructed with the fixture, so the types are known by name before SetUp makes the own ship.
  // The names must match the strings passed to Live and AddComponent.
  ComponentType<ScannedShip> shipType_{"ScannedShip", 16};
  ComponentType<ScannerModule> scannerType_{"ScannerModule", 16};
  ComponentType<Commander> commanderType_{"Commander", 16};
  ComponentType<FloatingCanister> canisterType_{"FloatingCanister", 16};
  // The real intent component and not a fake, registered under its key as well because
  // ContactWithIntent adds it by key together with a data block.
  ComponentType<AIIntent> intentType_{AIIntent::kClassName, 16, FixedPool::kUnlimitedBlocks, AIIntent::kClassKey};
  std::unique_ptr<ArenaDataBlock> data_;
  SubscriberHub hub_, shiftHub_;
  ai_test::RecordingPilot pilot_;
  std::vector<std::unique_ptr<ai_test::RecordingPilot>> pilots_;
  ai_test::RecordingTactics tactics_;
  ScanTargeting targeting_;
  Knowledge knowledge_;
  ai_test::RecordingChatter chatter_;
  Radar radar_;
  OwnLaw law_;
  Polity polity_;
  steering_test::Control control_;
  Avoidance avoidance_;
  ai_test::ShipsAdmin admin_;
  Modules modules_;
  Intent intent_;
  ai_test::FakeOwner owner_;
  // Declared last and so destroyed first, before the hubs, the fakes and the owner it was given,
  // should it still exist at that point.
  std::unique_ptr<AIScanShips> behaviour_;
};

TEST_F(ScanShipsWorld, TheFittedScannersSetTheScansTimeAndAnEscortNeverScans) {
  struct Case {
    const char* name;
    uint32_t flags;
    std::vector<std::pair<int32_t, float>> scanners;
    float needed;
  };
  // Among scanners of one kind the quickest counts, so 8 s and 5 s give 5 s. Between the two kinds
  // the longer one counts, so 4 s and 6 s give 6 s. A scanner whose flag is not set is passed
  // over, and the result is held between 3 s and 10 s: 2 s becomes 3 s and 12 s becomes 10 s.
  const Case cases[] = {
      {"no scanner", (1u << 1) | (1u << 2), {}, 3.0f},
      {"cargo scans, the quicker cargo scanner", 1u << 1, {{0, 8.0f}, {0, 5.0f}}, 5.0f},
      {"a quick warrant scanner keeps 3 s", 1u << 2, {{1, 2.0f}}, 3.0f},
      {"both scans: the longer one", (1u << 1) | (1u << 2), {{0, 4.0f}, {1, 6.0f}}, 6.0f},
      {"a cargo scanner without the cargo flag", 1u << 2, {{0, 7.0f}}, 3.0f},
      {"a scanner slower than 10 s counts 10 s", 1u << 1, {{0, 12.0f}}, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    modules_.modules.clear();
    // The scanners go in before Make, and no frame is run afterwards: the needed time has to be
    // right as soon as Start has returned.
    for (const auto& scanner : c.scanners) Scanner(scanner.first, scanner.second);
    ScanData d;
    d.flags = c.flags;
    AIScanShips& behaviour = Make(d);
    EXPECT_FLOAT_EQ(behaviour.NeededScanTime(), c.needed);
    EXPECT_TRUE(behaviour.Subscribed());
  }

  // With an incident pending the first pause is none.
  law_.records.push_back(ScanRecord());
  EXPECT_EQ(Make(ScanData()).PauseTimer(), 0.0f);
  law_.records.clear();

  EscortedGroup escorted;
  // The role is read when the behaviour starts. As "WingEscort" it does not subscribe to the
  // frames at all, so it cannot search or scan, while "Wingman" subscribes as usual.
  radar_.selectedGroup = &escorted;
  escorted.role = oStringA("WingEscort");
  EXPECT_FALSE(Make(ScanData()).Subscribed());
  escorted.role = oStringA("Wingman");
  EXPECT_TRUE(Make(ScanData()).Subscribed());
  // The group is a local of this test, so the radar has to let go of it before it goes out of
  // scope.
  radar_.selectedGroup = nullptr;
}

TEST_F(ScanShipsWorld, ATargetStrictlyInsideThirtyDegreesIsScannedUntilTheScanTimeIsExceeded) {
  Scanner(0, 4.0f);
  struct Case {
    const char* name;
    float degrees, distance;
    bool progresses;
  };
  // Both limits are strict. At 29.9 degrees the scan runs and at 30 it does not, and a target at
  // exactly 3000 m with a scan range of 3000 m is already too far. In all four cases the ship is
  // still chosen as the target; what differs is whether scan time builds up.
  const Case cases[] = {
      {"on the nose", 0.0f, 1000.0f, true},
      {"29.9 degrees off", 29.9f, 1000.0f, true},
      {"30 degrees off (a hair over in float)", 30.0f, 1000.0f, false},
      {"beyond the scan range", 0.0f, 3000.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    radar_.contacts.ClearReleasingKeys();
    targeting_.current.object = GameObjectHandle();
    // Degrees to radians, with about 57.29578 degrees in one radian. Sine for x and cosine for z
    // turn the target away from the +z nose while keeping its distance.
    const float radians = c.degrees / 57.29578f;
    const GameObjectHandle target = Contact(c.distance * std::sin(radians), c.distance * std::cos(radians));
    ScanData d;
    d.flags = 1u << 1;
    AIScanShips& behaviour = Make(d);
    // The first frame chooses the target and adds no scan time. After the next frame of 1 s the
    // scan stands at 1.0 and not at 1.1.
    Frame(0.1f);
    ASSERT_EQ(behaviour.Target(), target);
    EXPECT_EQ(targeting_.current.object, target);
    Frame(1.0f);
    EXPECT_EQ(behaviour.Scanning(), c.progresses);
    EXPECT_FLOAT_EQ(behaviour.ScanTime(), c.progresses ? 1.0f : 0.0f);
    // A scan that made no progress was not announced either, so a target off the nose or out of
    // range hears nothing.
    EXPECT_EQ(Body(target)->events, c.progresses ? std::vector<std::string>{"0/0"} : std::vector<std::string>{});
  }

  // 4 s needed: done in the frame that goes past them.
  chatter_.lines.clear();
  knowledge_.writes.clear();
  radar_.contacts.ClearReleasingKeys();
  targeting_.current.object = GameObjectHandle();
  const GameObjectHandle target = Contact(0.0f, 1000.0f);
  ScanData d;
  d.flags = 1u << 1;
  AIScanShips& behaviour = Make(d);
  Frame(0.1f);
  // Four frames of 1 s bring the scan to exactly 4.0, which does not exceed the 4 s needed, so the
  // target is kept and nothing is written. The half second that follows makes it 4.5 and completes
  // the scan.
  for (int i = 0; i < 4; ++i) Frame(1.0f);
  EXPECT_TRUE(behaviour.Target().IsSet());
  EXPECT_TRUE(knowledge_.writes.empty());
  Frame(0.5f);
  EXPECT_FALSE(behaviour.Target().IsSet());
  // The hold is empty, so the cargo value is 0, and it is still written: a known 0 differs from a
  // value nobody has looked up. No A or B appears because the cargo flag alone was set.
  EXPECT_EQ(knowledge_.writes, std::vector<std::string>{"C0"});
  EXPECT_EQ(Body(target)->events, (std::vector<std::string>{"0/0", "2/0"}));
  EXPECT_EQ(chatter_.lines,
            (std::vector<std::string>{"Pirate_OnStartScanCargo to one", "Pirate_OnNoCargoFound to one"}));
  // Completing a scan also undoes what the approach had set up: the formation is cleared, the
  // ignored body is released with null and the intent goes back to mode 0.
  EXPECT_EQ(tactics_.calls.back(), "ClearFormation");
  EXPECT_EQ(avoidance_.ignored.back(), nullptr);
  EXPECT_EQ(intent_.modes.back(), 0);
}

TEST_F(ScanShipsWorld, AScanEndsCleanlyWhenItsTargetLeavesAndIsWithdrawnAfterFiveSecondsOffTheNose) {
  Scanner(0, 4.0f);
  const GameObjectHandle station = Ship("Station");  // the faction object, 100 m behind
  Place(station, 0.0f, 0.0f, -100.0f);
  struct Case {
    const char* name;
    float jurisdiction;
    std::function<void(ScanShipsWorld&, const GameObjectHandle&)> leave;
    bool kept;
  };
  // The radius is measured from the station at z = -100 and not from the scanning ship. A target
  // at 2500 m is 2600 m from the station and outside the 2000 m, while one at 1800 m is 1900 m
  // away and inside. Both are within the 3000 m scan range, so the jurisdiction alone makes the
  // difference.
  const Case cases[] = {
      {"no longer a contact", 0.0f, [](ScanShipsWorld& w, const GameObjectHandle& t) { w.radar_.contacts.Erase(t); },
       false},
      {"beyond the jurisdiction's radius", 2000.0f,
       [](ScanShipsWorld&, const GameObjectHandle& t) { Place(t, 0.0f, 0.0f, 2500.0f); }, false},
      {"still within the jurisdiction's radius", 2000.0f,
       [](ScanShipsWorld&, const GameObjectHandle& t) { Place(t, 0.0f, 0.0f, 1800.0f); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    radar_.contacts.ClearReleasingKeys();
    targeting_.current.object = GameObjectHandle();
    admin_.ships = {station};
    const GameObjectHandle target = Contact(0.0f, 1000.0f);
    ScanData d;
    d.flags = 1u << 1;
    d.jurisdiction = c.jurisdiction;
    AIScanShips& behaviour = Make(d);
    Frame(0.1f);
    Frame(1.0f);
    ASSERT_TRUE(behaviour.Scanning());
    // Cleared once the scan is running, so the lists compared below hold just what the target's
    // leaving brought about.
    tactics_.calls.clear();
    avoidance_.ignored.clear();
    c.leave(*this, target);
    Frame(0.1f);
    // A target that stays within the radius must disturb nothing: the scan goes on and no tactic
    // call is made.
    if (c.kept) {
      EXPECT_EQ(behaviour.Target(), target);
      EXPECT_TRUE(behaviour.Scanning());
      EXPECT_TRUE(tactics_.calls.empty());
      continue;
    }
    EXPECT_FALSE(behaviour.Target().IsSet());
    EXPECT_FALSE(targeting_.current.object.IsSet());
    EXPECT_FALSE(behaviour.Scanning());
    EXPECT_EQ(behaviour.ScanTime(), 0.0f);
    // One entry in each list, so the clean-up ran a single time and did not repeat itself within
    // the frame.
    EXPECT_EQ(tactics_.calls, std::vector<std::string>{"ClearFormation"});
    EXPECT_EQ(avoidance_.ignored, std::vector<const void*>{nullptr});
  }

  // Off the nose the scan starts again from 0; more than 5 s off it the
  // target is told the scan stopped and the hardpoints go in, but the
  // target is kept and a new scan is announced once it is ahead again.
  radar_.contacts.ClearReleasingKeys();
  targeting_.current.object = GameObjectHandle();
  admin_.ships.clear();
  const GameObjectHandle target = Contact(0.0f, 1000.0f);
  ScanData d;
  d.flags = 1u << 1;
  AIScanShips& behaviour = Make(d);
  Frame(0.1f);
  Frame(1.0f);
  EXPECT_TRUE(control_.hardpointsDeployed);
  Place(target, 0.0f, 0.0f, -1000.0f);
  // Five frames of 1 s come to exactly 5.0 s off the nose, which is not yet more than 5. The scan
  // time is back at 0, but the target has not been told and the hardpoints are still out.
  for (int i = 0; i < 5; ++i) Frame(1.0f);
  EXPECT_EQ(behaviour.ScanTime(), 0.0f);
  EXPECT_EQ(Body(target)->events, std::vector<std::string>{"0/0"});
  EXPECT_TRUE(control_.hardpointsDeployed);
  // This brings the time off the nose to 5.5 s. Event 1 tells the target that the scan was
  // withdrawn.
  Frame(0.5f);
  EXPECT_EQ(Body(target)->events, (std::vector<std::string>{"0/0", "1/0"}));
  EXPECT_FALSE(control_.hardpointsDeployed);
  EXPECT_EQ(behaviour.Target(), target);
  Place(target, 0.0f, 0.0f, 1000.0f);
  // The scan stands at 1.0 after this frame, so the second gained before the target moved behind
  // was not kept, and a second start event goes out.
  Frame(1.0f);
  EXPECT_EQ(Body(target)->events, (std::vector<std::string>{"0/0", "1/0", "0/0"}));
  EXPECT_FLOAT_EQ(behaviour.ScanTime(), 1.0f);
}

TEST_F(ScanShipsWorld, ACompletedScanWritesTheBountiesAndTheCargoFound) {
  struct Case {
    const char* name;
    uint32_t flags, second;
    std::vector<std::pair<int32_t, float>> scanners;
    std::function<void(ScannedShip&)> setUp;
    std::vector<std::string> writes;
    int responses;  // no-bounty responses
    int illegalReports;
  };
  // A bounty scan works without a scanner, while warrants and cargo each need one of their own
  // kind, without which the value is not written at all. The no-bounty response goes with the
  // warrant scan that found nothing. A bounty of 0 on a commander's ship brings no such response.
  const Case cases[] = {
      {"local bounty", 1u << 0, 0, {}, [](ScannedShip& s) { s.localBounty = 500; }, {"A500"}, 0, 0},
      {"no local bounty: the larger faction bounty",
       1u << 0,
       0,
       {},
       [](ScannedShip& s) {
         // The two amounts differ so that the expected 70 shows the larger one being taken, and
         // neither the first, 30, nor the sum, 100.
         s.controllingBounty = 30;
         s.jurisdictionBounty = 70;
       },
       {"A70"},
       0,
       0},
      {"a commander's ship: only the local bounty",
       1u << 0,
       0,
       {},
       [](ScannedShip& s) {
         s.controllingBounty = 30;
         // With owned down the faction bounties are passed over. The local bounty is 0, so A0 is
         // written in spite of the 30 set above.
         s.owned = false;
       },
       {"A0"},
       0,
       0},
      {"warrants without a warrant scanner", 1u << 2, 0, {}, [](ScannedShip&) {}, {}, 0, 0},
      {"no warrants anywhere", 1u << 2, 0, {{1, 1.0f}}, [](ScannedShip&) {}, {"B0"}, 1, 0},
      {"warrants", 1u << 2, 0, {{1, 1.0f}}, [](ScannedShip& s) { s.totalBounty = 900; }, {"B900"}, 0, 0},
      {"cargo without a cargo scanner",
       1u << 1,
       0,
       {},
       [](ScannedShip& s) { s.hold.Add(1, "Slaves", 0, 0); },
       {},
       0,
       0},
      {"illegal cargo looked for",
       1u << 1,
       1u << 0,
       {{0, 1.0f}},
       [](ScannedShip& s) {
         // A legal entry comes first, so the search has to go on past it to find the second. The
         // result is the value 100 and a single report of illegal cargo to the ship.
         s.hold.Add(1, "Tea", 0, 0);
         s.hold.Add(2, "Slaves", 0, 0);
       },
       {"C100"},
       0,
       1},
      {"illegal cargo not looked for",
       1u << 1,
       0,
       {{0, 1.0f}},
       [](ScannedShip& s) { s.hold.Add(2, "Slaves", 0, 0); },
       {"C0"},
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    modules_.modules.clear();
    for (const auto& scanner : c.scanners) Scanner(scanner.first, scanner.second);
    radar_.contacts.ClearReleasingKeys();
    targeting_.current.object = GameObjectHandle();
    knowledge_.writes.clear();
    pilot_.calls.clear();
    const GameObjectHandle target = Contact(0.0f, 1000.0f);
    // Bounties and cargo are in place before the behaviour is made, so what the scan finds does
    // not depend on when it looks.
    c.setUp(*Body(target));
    ScanData d;
    d.flags = c.flags;
    d.second = c.second;
    AIScanShips& behaviour = Make(d);
    Frame(0.1f);
    // Each case needs 3 s, the shortest time allowed. Three frames reach exactly 3.0 and the
    // fourth goes past it. The loop ends as soon as the target is released.
    for (int i = 0; i < 4 && behaviour.Target().IsSet(); ++i) Frame(1.0f);
    EXPECT_FALSE(behaviour.Target().IsSet());
    EXPECT_EQ(knowledge_.writes, c.writes);
    // As many copies of the line as responses are expected, which is an empty list for 0.
    const std::vector<std::string> responses(static_cast<size_t>(c.responses), "RespondAt NoBounty at one");
    EXPECT_EQ(pilot_.calls, responses);
    EXPECT_EQ(Body(target)->illegalReports, c.illegalReports);
  }

  // Without a law record the values stay unknown.
  ScannedShip::hasLaw = false;
  radar_.contacts.ClearReleasingKeys();
  targeting_.current.object = GameObjectHandle();
  knowledge_.writes.clear();
  // Made after hasLaw went down, so this ship has no law record. Ships made earlier keep the
  // interfaces they registered.
  Contact(0.0f, 1000.0f);
  ScanData keep;
  // Bit 5 keeps the scanned list when a later search finds nothing. The count of 1 then proves
  // that the scan was completed although it wrote nothing.
  keep.second = 1u << 5;
  AIScanShips& behaviour = Make(keep);
  Frame(0.1f);
  for (int i = 0; i < 4; ++i) Frame(1.0f);
  EXPECT_EQ(behaviour.ScannedCount(), 1u);
  EXPECT_TRUE(knowledge_.writes.empty());
}

TEST_F(ScanShipsWorld, AScannedCanisterIsMarkedByItsLegalityAndItsDropperChargedForIllegalGoods) {
  struct Case {
    const char* name;
    bool dropped;
    const char* goods;
    const char* mark;  // what the knowledge's set is told
    std::vector<int32_t> crimes;
  };
  // The flag is 0 just for legal goods with a known dropper. Illegal goods give 1 and charge the
  // dropper with crime 7, and a canister nobody dropped also gives 1, even with legal goods, but
  // there is no one to charge.
  const Case cases[] = {
      {"legal goods from a ship", true, "Tin", "F0", {}},
      {"illegal goods from a ship", true, "Slaves", "F1", {7}},
      {"nobody dropped it", false, "Tin", "F1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    radar_.contacts.ClearReleasingKeys();
    targeting_.current.object = GameObjectHandle();
    knowledge_.writes.clear();
    // Made in all three cases, so the last one can check that a ship the canister does not name is
    // not charged. It is not among the contacts and so cannot be chosen itself.
    const GameObjectHandle dropper = Ship("Dropper");
    Place(dropper, 0.0f, 0.0f, -3000.0f);
    const GameObjectHandle canister = Live("Canister", "FloatingCanister");
    auto* floating = dynamic_cast<FloatingCanister*>(canister.GetInterface<ICargoCanister>());
    floating->transform.translation = oVector4(0.0f, 0.0f, 1000.0f, 1.0f);
    floating->unit.line.itemName = oStringA(c.goods);
    if (c.dropped) floating->dropper = dropper;
    radar_.contacts.FindOrInsert(canister);
    AIScanShips& behaviour = Make(ScanData());
    Frame(0.1f);
    ASSERT_EQ(behaviour.Target(), canister);
    // A canister takes 3 s, done in the frame that goes past them.
    for (int i = 0; i < 3; ++i) Frame(1.0f);
    EXPECT_TRUE(knowledge_.writes.empty());
    // The total is now 3.5 s. The check before this frame was at exactly 3.0, where the scan is
    // not yet complete.
    Frame(0.5f);
    EXPECT_FALSE(behaviour.Target().IsSet());
    EXPECT_EQ(knowledge_.writes, std::vector<std::string>{c.mark});
    EXPECT_EQ(floating->mark, 1);
    EXPECT_EQ(Body(dropper)->crimes, c.crimes);
  }
}

TEST_F(ScanShipsWorld, TheChoiceSkipsOutrankedAlliedAndAlreadyScannedShips) {
  struct Case {
    const char* name;
    int32_t ownRank, theirRank;
    uint32_t second;
    bool law;
    float relation;
    bool chosen;
    std::vector<std::string> writes;
  };
  // A ship five ranks below is passed by and one four ranks below is scanned: 8 - 3 = 5 is too
  // much, 8 - 4 = 4 is not. A standing of exactly 80 is still scanned. At 80.5 the ship is left
  // alone, yet its bounty is written as 0, so it becomes known without a scan.
  const Case cases[] = {
      {"rank 8 passes rank 3 by", 8, 3, 0, false, 0.0f, false, {}},
      {"rank 8 scans rank 4", 8, 4, 0, false, 0.0f, true, {}},
      {"the nearest-ship flag drops the rank test", 8, 3, 1u << 2, false, 0.0f, true, {}},
      {"standing exactly 80", 0, 0, 0, false, 80.0f, true, {}},
      {"standing above 80", 0, 0, 0, false, 80.5f, false, {"A0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    radar_.contacts.ClearReleasingKeys();
    targeting_.current.object = GameObjectHandle();
    knowledge_.writes.clear();
    pilot_.rank = c.ownRank;
    pilot_.lawEnforcement = c.law;
    const GameObjectHandle contact = Contact(0.0f, 1000.0f, c.theirRank, 1.0f, c.relation);
    ScanData d;
    d.second = c.second;
    AIScanShips& behaviour = Make(d);
    Frame(0.1f);
    EXPECT_EQ(behaviour.Target() == contact, c.chosen);
    EXPECT_EQ(knowledge_.writes, c.writes);
  }
  // Back to rank 0, so that the contacts of rank 8 made below are not held back by the rank
  // margin.
  pilot_.rank = 0;
  pilot_.lawEnforcement = false;

  // The scanned list keeps 30 ships; the choice after the 31st scan
  // starts it again.
  radar_.contacts.ClearReleasingKeys();
  ScanData d;
  d.second = 1u << 5;  // keep the list when nothing is found
  AIScanShips& behaviour = Make(d);
  // Each round replaces the contact with a new ship, because the previous one is on the scanned
  // list and would be passed over. An ASSERT that fails in here leaves the lambda and not the
  // test, and the number passed in serves its message alone.
  auto scanOne = [&](uint32_t i) {
    radar_.contacts.ClearReleasingKeys();
    targeting_.current.object = GameObjectHandle();
    Contact(0.0f, 1000.0f);
    Frame(1.1f);  // past the pause after the last search
    ASSERT_TRUE(behaviour.Target().IsSet()) << i;
    for (int f = 0; f < 4 && behaviour.Target().IsSet(); ++f) Frame(1.0f);
  };
  // With a limit of 31 this runs for i from 0 to 29, which makes 30 scans, one short of the limit.
  for (uint32_t i = 0; i + 1 < AIScanShips::kScannedLimit; ++i) scanOne(i);
  EXPECT_EQ(behaviour.ScannedCount(), AIScanShips::kScannedLimit - 1);
  scanOne(AIScanShips::kScannedLimit);
  // The 31st scan fills the list, and no frame is run after the one that completes it, so the list
  // has already been emptied by the end of that same frame.
  EXPECT_EQ(behaviour.ScannedCount(), 0u);
}

TEST_F(ScanShipsWorld, APoliceScannerPicksTheShipWhoseIntentIsFlaggedUnlessAnotherUnitHasItAsTarget) {
  pilot_.lawEnforcement = true;
  // Both ships stand at the same place 1000 m ahead, so distance cannot decide between them and
  // the flag on the intent has to.
  const GameObjectHandle plain = ContactWithIntent();
  const GameObjectHandle flagged = ContactWithIntent();
  flagged.GetInterface<IAIIntent>()->SetFlagA(true);
  ScanData d;
  d.second = 1u << 2;  // the nearest: both are 1000 m out
  // Start chooses nothing. A target appears with the first frame at the earliest.
  EXPECT_TRUE(Make(d).Target() == GameObjectHandle());
  Frame(0.1f);
  EXPECT_TRUE(behaviour_->Target() == flagged);

  // Flag A down again: nothing is flagged to scan.
  targeting_.current.object = GameObjectHandle();
  // With the flag down neither ship is taken, although both are contacts within range: here the
  // police scanner does not fall back on an unflagged ship.
  flagged.GetInterface<IAIIntent>()->SetFlagA(false);
  Make(d);
  Frame(0.1f);
  EXPECT_FALSE(behaviour_->Target().IsSet());

  // Flagged, but a nearby ship's intent already names it.
  flagged.GetInterface<IAIIntent>()->SetFlagA(true);
  // Left out of the contacts, so it cannot be picked as a target. It takes part through the
  // candidates list of the own intent, where its target is looked up.
  const GameObjectHandle responder = ContactWithIntent(false);
  AIIntent* others = static_cast<AIIntent*>(responder.GetInterface<IAIIntent>());
  others->SetIntent(3, flagged);
  intent_.candidates.Append(responder);
  targeting_.current.object = GameObjectHandle();
  Make(d);
  Frame(0.1f);
  EXPECT_FALSE(behaviour_->Target().IsSet());
  // The same unit is still nearby but now names the other ship, so the flagged one is free again.
  // This shows that it was the target and not the unit's presence that held the scan back.
  others->SetIntent(3, plain);
  targeting_.current.object = GameObjectHandle();
  Make(d);
  Frame(0.1f);
  EXPECT_TRUE(behaviour_->Target() == flagged);
  intent_.candidates.Clear();
  pilot_.lawEnforcement = false;
}

TEST_F(ScanShipsWorld, TheStopAndSearchWordsFollowTheCommandersStanding) {
  struct Case {
    float standing;
    const char* words;
  };
  // Each limit belongs to the milder side: 80 is still good and 80.5 would be high, 50 and -50 are
  // both neutral, and -80 is bad where -80.5 is hated.
  const Case cases[] = {
      {81.0f, "Police_AnnounceStopAndSearchHighRep"}, {80.0f, "Police_AnnounceStopAndSearchGoodRep"},
      {50.5f, "Police_AnnounceStopAndSearchGoodRep"}, {50.0f, "Police_AnnounceStopAndSearch"},
      {-50.0f, "Police_AnnounceStopAndSearch"},       {-50.5f, "Police_AnnounceStopAndSearchBadRep"},
      {-80.0f, "Police_AnnounceStopAndSearchBadRep"}, {-80.5f, "Police_AnnounceStopAndSearchHatedRep"},
  };
  for (const Case& c : cases) EXPECT_STREQ(AIScanShips::AnnouncementFor(&c.standing), c.words) << c.standing;
  // A null pointer means that the standing is unknown, and the neutral words are used.
  EXPECT_STREQ(AIScanShips::AnnouncementFor(nullptr), "Police_AnnounceStopAndSearch");

  // Spoken to the chosen ship when both announcement flags are set and the
  // no-bounty response names a state.
  struct Path {
    const char* name;
    uint32_t second;
    bool namesState, known;
    const char* line;  // null: none
  };
  // Each of the last two paths lacks one of the conditions and must stay silent. The second lacks
  // just the standing, so the announcement is still made, in neutral words.
  const Path paths[] = {
      {"announced", (1u << 1) | (1u << 2), true, true, "Police_AnnounceStopAndSearchHatedRep to one"},
      {"no faction data", (1u << 1) | (1u << 2), true, false, "Police_AnnounceStopAndSearch to one"},
      {"the response names no state", (1u << 1) | (1u << 2), false, true, nullptr},
      {"only one flag", 1u << 2, true, true, nullptr},
  };
  for (const Path& p : paths) {
    SCOPED_TRACE(p.name);
    radar_.contacts.ClearReleasingKeys();
    targeting_.current.object = GameObjectHandle();
    chatter_.lines.clear();
    const GameObjectHandle contact = Contact(0.0f, 1000.0f);
    const GameObjectHandle commander = Live("Cmdr", "Commander");
    Commander* character = dynamic_cast<Commander*>(commander.GetInterface<IPlayerCharacter>());
    // Below -80 and so in the hated group, which makes the words differ clearly from the neutral
    // ones used when known is false.
    character->standing = -90.0f;
    character->known = p.known;
    // Contact gave the ship an AI pilot, which has to go so that the commander is the one flying
    // it.
    Body(contact)->aiPilot = nullptr;
    Body(contact)->pilot = commander;
    ScanData d;
    d.second = p.second;
    d.noBountyState = p.namesState;
    Make(d);
    // One frame is enough, since the announcement comes with the choice of the ship and does not
    // wait for the scan.
    Frame(0.1f);
    EXPECT_EQ(chatter_.lines, p.line != nullptr ? std::vector<std::string>{p.line} : std::vector<std::string>{});
  }
}

TEST_F(ScanShipsWorld, WithNothingToScanTheIdleResponseComesOncePerIdlePeriod) {
  ScanData d;
  // Bit 4 turns the idle response on.
  d.second = 1u << 4;
  AIScanShips& behaviour = Make(d);
  Frame(0.1f);
  // The frame that finds nothing starts the period at its full 2 s, and its own 0.1 s is not taken
  // off.
  EXPECT_FLOAT_EQ(behaviour.IdleTimer(), 2.0f);
  // Whole seconds: the timer lands exactly on 0, the response comes once
  // and the next period starts.
  Frame(1.0f);
  EXPECT_TRUE(pilot_.calls.empty());
  Frame(1.0f);
  EXPECT_EQ(pilot_.calls, std::vector<std::string>{"Respond Idle"});
  EXPECT_FLOAT_EQ(behaviour.IdleTimer(), 2.0f);
  Frame(1.0f);
  Frame(1.0f);
  EXPECT_EQ(pilot_.calls, (std::vector<std::string>{"Respond Idle", "Respond Idle"}));

  // Without the flag there is no idle response but a 1 s pause.
  pilot_.calls.clear();
  AIScanShips& plain = Make(ScanData());
  Frame(0.1f);
  EXPECT_FLOAT_EQ(plain.PauseTimer(), 1.0f);
  // A negative timer means that no idle period is running, so it cannot run out and bring a
  // response.
  EXPECT_LT(plain.IdleTimer(), 0.0f);
  // Well past the 1 s pause, so another search has had its chance and still no response comes.
  Frame(3.0f);
  EXPECT_TRUE(pilot_.calls.empty());
}

TEST_F(ScanShipsWorld, PoliceInvestigateAnIncidentFourHundredMetresShortOfItsPlace) {
  pilot_.lawEnforcement = true;
  ScanRecord incident;
  // The translation row of the incident's frame, in double precision, puts it 10000 m ahead on the
  // z axis. The own ship is at the origin, so stopping 400 m short gives 10000 - 400 = 9600.
  incident.frame.rows[3][2] = 10000.0;
  law_.records.push_back(incident);
  AIScanShips& behaviour = Make(ScanData());
  Frame(0.1f);
  EXPECT_TRUE(behaviour.Investigating());
  EXPECT_FLOAT_EQ(behaviour.InvestigationPoint().z(), 9600.0f);
  ASSERT_FALSE(tactics_.formations.empty());
  EXPECT_EQ(tactics_.formations[0].weight, 1.0f);
  EXPECT_EQ(tactics_.formations[0].speed, -1.0f);
  EXPECT_FLOAT_EQ(tactics_.formations[0].point.z(), 9600.0f);
  // The first mode set is 2, the investigation, and nothing is said on the way: the lines come on
  // arrival.
  EXPECT_EQ(intent_.modes.front(), 2);
  EXPECT_TRUE(chatter_.lines.empty());

  // Arrived: nothing flagged to search, so the investigation ends and the
  // incident leaves the queue.
  // (Nothing was found on the way: the search pauses for a second.)
  Place(pilot_.ship, 0.0f, 0.0f, 9200.0f);
  // The ship now stands at 9200, which is 400 m from the point and 800 m from the incident itself.
  // Arrival and finish are both announced within this one frame, because no contact is there to be
  // searched.
  Frame(1.1f);
  EXPECT_EQ(chatter_.lines, (std::vector<std::string>{"Police_ArrivedAtInvestigationLocation to all",
                                                      "Police_FinishedAtInvestigationLocation to all"}));
  EXPECT_FALSE(behaviour.Investigating());
  EXPECT_TRUE(law_.records.empty());

  // A frame shift carries the point along.
  law_.records.push_back(incident);
  Place(pilot_.ship, 0.0f, 0.0f, 0.0f);
  // The same incident is queued again and the ship is back at the origin, so after the pause this
  // frame sets up a new investigation with its point at y = 0.
  Frame(2.0f);
  oMatrix44 shift = oMatrix44::Identity();
  shift.translation = oVector4(0.0f, 5.0f, 0.0f, 1.0f);
  // The hub passes the matrix on by pointer. Its translation of 5 along y moves the stored point
  // from y = 0 to 5; without this the ship would head for a place in the old frame.
  shiftHub_.Run(&shift);
  EXPECT_FLOAT_EQ(behaviour.InvestigationPoint().y(), 5.0f);
}

}  // namespace
}  // namespace scan_ships_test
