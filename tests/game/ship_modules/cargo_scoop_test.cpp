// The cargo scoop and ejection of the hatch: the scoop lowered and raised
// on the pilot's demand, a canister collected from the maw (asking the
// server first on the machine that flies the ship), ejection requests
// merged into one "cargo/eject", canisters thrown from the eject bones one
// after another with the interval between rounds, the canister list and
// its limit, and failed requests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/interfaces/cargo_canister.h"
#include "game/interfaces/cargo_scoop.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/damage_effect_targets.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/refinery.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_services.h"
#include "game/interfaces/supercruise.h"
#include "game/ship_modules/cargo_hatch_component.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/hull_module_fakes.h"
#include "tests/game/ship_modules/live_objects.h"
#include "tests/game/ship_modules/module_items.h"

namespace {

// std::to_string prints a float with six fixed decimals, so 0.5 goes into the text as 0.500000. A
// value smaller than about a millionth would come out as zero.
std::string ScoopF32(float f) { return "<F32>" + std::to_string(f) + "</F32>"; }

// Two eject bones, launch speeds 4 to 6, 30 degrees, spin 0.5, 2 s between
// rounds; a maw of range 100 (offset 2), 10 m/s, 20 by 15 degrees.
std::string ScoopHatchBlock() {
  // The values stand in the order the comment above gives them, and the tests below check them
  // again as plain numbers: speeds 4 to 6, spin 0.5, a timer of 2.0, the range of 100 and the half
  // angles 20 and 15. Change one here and its expectation must change with it.
  return "<Block><U32>2</U32>" + ScoopF32(4) + ScoopF32(6) + ScoopF32(30) + ScoopF32(0.5f) + ScoopF32(2) +
         ScoopF32(100) + ScoopF32(10) + "<U32>0</U32><U32>0</U32>" + ScoopF32(2) + ScoopF32(20) + ScoopF32(15) +
         "</Block>";
}

// The hatch component's definition: two words not read, the canister
// limit and the canisters' time value.
std::string ScoopDefinition(uint32_t limit, float time = 7.5f) {
  // The fourth word is a float. Its bits are copied over the zero below, because assigning 7.5f to
  // an integer word would store 7.
  uint32_t words[4] = {0, 0, limit, 0};
  std::memcpy(&words[3], &time, 4);
  // The length is passed explicitly, since the words contain zero bytes and a string built from
  // the bare pointer would end at the first of them. The result is 16 bytes long.
  return std::string(reinterpret_cast<const char*>(words), sizeof(words));
}

// The rotation stays identity, so an object placed with this differs from the origin by its
// translation alone.
oMatrix44 ScoopAt(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

// The default owner 42 is the id that ScoopCharacter reports, so a unit made without an owner
// belongs to the local commander. Tests pass 7 for somebody else's cargo. The owner object and the
// drone flag keep their defaults and are set by the tests that need them.
CargoEntry ScoopUnit(uint64_t id, const char* commodity, uint64_t owner = 42) {
  CargoEntry entry;
  entry.line.unitId = id;
  entry.line.commodityName = oStringA(commodity);
  entry.line.itemName = oStringA(commodity);
  entry.line.ownerId = owner;
  return entry;
}

// The hold: its units, a capacity, what the server reply brought.
class ScoopHold final : public ComponentBase, public ICargoContainer {
 public:
  ScoopHold(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICargoContainer>(registry, this, clearing);
  }
  int32_t CountMatching(const CargoPredicate& predicate) const override {
    int32_t n = 0;
    for (const CargoEntry& unit : units) n += predicate.Accept(unit) ? 1 : 0;
    return n;
  }
  int32_t CountItem(const ItemHandle&) const override { return 0; }
  bool HasUnit(uint64_t id) const override {
    for (const CargoEntry& unit : units) {
      if (unit.line.unitId == id) return true;
    }
    return false;
  }
  // Room is told through IsFull, HasFreeSlot and GetCapacity, which follow the capacity field.
  // This count stays 0 whatever the capacity is.
  uint32_t GetFreeSlots(const ItemHandle&, const CargoReservation&) const override { return 0; }
  int32_t GetAverageValue(const CargoPredicate&) const override { return 0; }
  uint32_t AddUnits(const ItemHandle&, uint32_t, int32_t, bool, CargoReservation&) override { return 0; }
  // Goes through InsertEntry, so both ways in are counted and both respect the capacity.
  bool AddEntry(const CargoEntry& entry, CargoReservation& reservation) override {
    return InsertEntry(entry, reservation);
  }
  uint32_t RemoveUnits(const CargoPredicate& predicate, uint32_t max) override {
    return RemoveUnitsWhere(predicate, max);
  }
  bool RemoveUnit(uint64_t id) override { return RemoveUnitById(id); }
  uint32_t AddMissionUnits(const ItemHandle&, uint32_t, int32_t, bool, uint64_t, CargoReservation&) override {
    return 0;
  }
  bool InsertEntry(const CargoEntry& entry, CargoReservation&) override {
    // Counted before the capacity check, so a refused insertion counts as well.
    ++inserts;
    if (IsFull()) return false;
    units.Append(entry);
    return true;
  }
  // The index moves on only when the entry at i was kept. After an erase the same index is tested
  // again, since another entry may have taken that place. A max of 0 removes nothing.
  uint32_t RemoveUnitsWhere(const CargoPredicate& predicate, uint32_t max) override {
    uint32_t removed = 0;
    for (uint32_t i = 0; i < units.Count() && removed < max;) {
      if (predicate.Accept(units[i])) {
        units.EraseAt(i);
        ++removed;
      } else {
        ++i;
      }
    }
    return removed;
  }
  // Stops at the first match, so unit ids have to be unique within a test's hold.
  bool RemoveUnitById(uint64_t id) override {
    for (uint32_t i = 0; i < units.Count(); ++i) {
      if (units[i].line.unitId == id) {
        units.EraseAt(i);
        return true;
      }
    }
    return false;
  }
  void RewriteUnits(const std::function<CargoEntry(const CargoEntry&)>&) override {}
  int32_t GetUsedSlots() const override { return static_cast<int32_t>(units.Count()); }
  float GetCapacityValue() const override { return 0.0f; }
  float GetCargoMass() const override { return 0.0f; }
  // Compared with >= so that a capacity lowered below the present count also reads as full. With
  // capacity 0 an empty hold is full, which the full-hold case of the maw test uses.
  bool IsFull() const override { return static_cast<int32_t>(units.Count()) >= capacity; }
  int32_t GetCapacity() const override { return capacity; }
  bool EjectUnit(uint64_t, uint8_t) override { return false; }
  void EjectAll() override {}
  void SpillCargo() override {}
  const oArray<CargoEntry>& GetContents() const override { return units; }
  void CollectUnits(const CargoPredicate&, oArray<CargoEntry>&, bool) const override {}
  float GetFillFraction() const override { return 0.0f; }
  bool IsCargoHatchOperational() const override { return false; }
  bool TestEjectModule() const override { return false; }
  // Gives back what SetEjectModule stored. The tests use it to see that the hatch registered
  // itself and to reach the scoop the way the cockpit does.
  GameObjectHandle GetEjectModule() const override { return hatch; }
  ICargoHatch* GetEjectModuleInterface() const override { return nullptr; }
  void SetEjectModule(const GameObjectHandle& module) override { hatch = module; }
  // Records the reply and its two switches and leaves the units alone, so a unit that appears in
  // the hold after a collect came through an insertion. The text "<reply/>" with report set and
  // replace clear is kept as "<reply/> report".
  void SyncWithInventoryText(const oStringA& xml, bool replace, bool report) override {
    replies.push_back(std::string(xml.Text()) + (replace ? " replace" : "") + (report ? " report" : ""));
  }
  void SyncWithInventory(const oArray<CommodityLine>&, bool, bool) override {}
  void AddListener(ICargoListener*) override {}
  void RemoveListener(ICargoListener*) override {}
  void AttachRack(const GameObjectHandle&) override {}
  void DetachRack(const GameObjectHandle&) override {}
  void SetInitialFill(float, float, float, float) override {}
  bool HasFreeSlot() const override { return !IsFull(); }
  // Hands out the running count as the reservation's number. ReleaseReservation ignores the number
  // it gets and counts down, so a field back at 0 means that as many reservations were returned as
  // were taken.
  int32_t Reserve() override { return ++reserved; }
  void ReleaseReservation(int32_t) override { --reserved; }

  oArray<CargoEntry> units;
  int32_t capacity = 8;
  int32_t reserved = 0;
  int inserts = 0;
  std::vector<std::string> replies;
  GameObjectHandle hatch;
};

// The ship's messages.
class ScoopMessages final : public ComponentBase, public IShipMessages {
 public:
  ScoopMessages(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipMessages>(registry, this, clearing);
  }
  // Kept as the channel, a space and the text, for example "0 $CargoEjecting;", so that one
  // comparison checks the channel, the wording and the order.
  void Broadcast(int32_t channel, const oStringA& message) override {
    posted.push_back(std::to_string(channel) + " " + message.Text());
  }
  std::vector<std::string> posted;
};

// The ship: rig, target, control block, physics, docking, supercruise,
// law, audio and the hold's listeners; it hears ship events too.
class ScoopShip final : public ComponentBase,
                        public hull_test::RigRecord,
                        public IShipTargeting,
                        public ICargoHoldEvents,
                        public IShipControl,
                        public IShipPhysics,
                        public IShipDocking,
                        public ISupercruise,
                        public ICrimeAndLaw,
                        public IShipAudio,
                        public IShipEvents {
 public:
  ScoopShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // An interface the class implements is found through a handle only if it is listed here, so a
    // new base class needs its own line. The clearing flag is passed on unchanged, which lets one
    // list serve both directions.
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<IShipTargeting>(registry, this, clearing);
    RegisterInterface<ICargoHoldEvents>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IShipPhysics>(registry, this, clearing);
    RegisterInterface<IShipDocking>(registry, this, clearing);
    RegisterInterface<ISupercruise>(registry, this, clearing);
    RegisterInterface<ICrimeAndLaw>(registry, this, clearing);
    RegisterInterface<IShipAudio>(registry, this, clearing);
    RegisterInterface<IShipEvents>(registry, this, clearing);
  }
  // The handle is written even when no target is set, and the result says whether it counts. Tests
  // drop the target by assigning an empty handle.
  bool GetTarget(GameObjectHandle* out) const override {
    *out = target;
    return target.IsSet();
  }
  void NotifyListeners() override { ++notified; }
  void AddListener(ICargoEventListener*) override {}
  void RemoveListener(ICargoEventListener*) override {}
  // This switch picks the path under test: true sends eject and collect requests to the server
  // first, false changes the hold at once.
  bool IsFlownByLocalPlayer() const override { return flownHere; }
  float GetMass() const override { return 100.0f; }
  // The default velocity (1, 2, 3) is not zero, so a launch that left out the ship's own motion
  // would miss the expected values.
  void GetLinearVelocity(oVector4* out) const override { *out = velocity; }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  bool IsLanded() const override { return landed; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  bool IsSupercruising() const override { return supercruising; }
  uint64_t GetBountyForFaction(uint64_t) const override { return 0; }
  void SetLawEnforced(bool) override {}
  // Keeps the ids in the order the units went out, which the batch test compares with 3, 2, 1.
  void OnCargoDumped(const CargoEntry& unit) override { dumped.push_back(unit.line.unitId); }
  // Counts calls and not canisters: the docked and supercruise cases expect one call although no
  // canister was made.
  void OnCargoSpawned(const GameObjectHandle&) override { ++ejectSounds; }
  void PostEvent(const char* name, const GameObjectHandle& subject) override {
    events.push_back(name);
    eventSubject = subject;
  }

  GameObjectHandle target;
  int notified = 0;
  bool flownHere = true;
  oVector4 velocity = oVector4(1, 2, 3, 0);
  bool landed = false;
  bool supercruising = false;
  std::vector<uint64_t> dumped;
  int ejectSounds = 0;
  std::vector<std::string> events;
  GameObjectHandle eventSubject;
};

// The hatch module: its item (named in its data), rig, power state,
// malfunctions and place.
class ScoopHatchPart final : public ComponentBase,
                             public IModule,
                             public hull_test::RigRecord,
                             public IModulePowerState,
                             public IMalfunctions,
                             public ILocation {
 public:
  // The component's data is the item's name, looked up in the static database, so the database has
  // to be set before a part is made. The two eject bones lie at z 0 and z -1, which lets a test
  // tell from a canister's place which bone threw it. The maw's node is identity, so it looks
  // along +z.
  ScoopHatchPart(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    item_ = database->FindItem(static_cast<const char*>(data));
    for (uint32_t i = 0; i < 2; ++i) AddNode("EjectBone" + std::to_string(i), ScoopAt(0, 0, -1.0f * i));
    AddNode("MawFront", oMatrix44::Identity());
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<IModulePowerState>(registry, this, clearing);
    RegisterInterface<IMalfunctions>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return item_; }
  // The ship is the module's parent object, so a module has to be made live under a ship for this
  // to lead anywhere.
  GameObjectHandle GetShip() const override { return GameObject::ParentHandleOf(GetOwnerHandle()); }
  int32_t State() const override { return power; }
  void SetSwitch(bool) override {}
  void Hold() override {}
  bool RollMalfunctions(uint32_t, float, bool) override { return false; }
  void Force(const char*) override {}
  bool IsValid() const override { return true; }
  // The test of the launch direction turns this matrix to turn the bones with it.
  void GetTransform(oMatrix44* out) const override { *out = world; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }

  int32_t power = kOn;
  // Static because a component's constructor receives just its owner and its data, which leaves no
  // argument for the database. SetUp points it at the current test's database.
  static IItemDatabase* database;

 private:
  ItemHandle item_;
};
IItemDatabase* ScoopHatchPart::database = nullptr;

// A canister: its unit, the ship that threw it, its place and launch.
class ScoopCanister final : public ComponentBase,
                            public ICargoCanister,
                            public ICollectable,
                            public ILocation,
                            public ILocationControl {
 public:
  ScoopCanister(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICargoCanister>(registry, this, clearing);
    RegisterInterface<ICollectable>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ILocationControl>(registry, this, clearing);
  }
  const CargoEntry& GetCargoUnit() const override { return unit; }
  void SetCargoUnit(const CargoEntry& u) override { unit = u; }
  ItemHandle GetCargoItem() const override { return ItemHandle(); }
  // Keeps the ship and ignores the matrix. The theft test sets the same field by hand to name a
  // thrower.
  void SetEjectingShip(const GameObjectHandle& ship, const oMatrix44*) override { source = ship; }
  void SetStateName(const oStringA&) override {}
  GameObjectHandle GetEjectingShip() const override { return source; }
  void SetClaimant(const GameObjectHandle&) override {}
  GameObjectHandle GetClaimant() const override { return GameObjectHandle(); }
  // Counts the call and leaves the object alive, so a test can still read the canister's fields
  // afterwards.
  void Destroy() override { ++destroyed; }
  void SetPhysicsDriven(uint8_t) override {}
  uint8_t GetMark() const override { return 0; }
  void SetMark(uint8_t) override {}
  void SetLeakRate(float) override {}
  void SetTimeValue(float seconds) override { timeValue = seconds; }
  // Counts like Destroy does: the canister stays in the world, and a test that wants the target
  // gone clears it on the ship.
  void Collect() override { ++collected; }
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = place; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  void MakeFORAnchor() override {}
  void SetLocationFrom(const GameObjectHandle&, const BodyFrameLocation&) override {}
  void SetTransformInScene(const GameObjectHandle&, const oMatrix44&) override {}
  void SetMotion(const oVector4&, const oVector4&, const oMatrix44&, float, bool) override {}
  // Keeps the launch as it was handed over, without moving anything. The tests read the velocity,
  // the spin and the bone's transform from these three fields.
  void SetPendingTransform(const oVector4& v, const oVector4& w, const oMatrix44& transform) override {
    launchVelocity = v;
    launchSpin = w;
    place = transform;
  }
  void SetTransformAndSmooth(const oMatrix44&, float, bool) override {}
  void SetVelocity(const oVector4&) override {}
  void SetAngularVelocity(const oVector4&) override {}
  void SetRenderTransform(const oMatrix44&) override {}
  void SetLocation(const BodyFrameLocation&) override {}
  void SetCallerFlag(bool) override {}
  bool GetCallerFlag() const override { return false; }

  CargoEntry unit;
  GameObjectHandle source;
  oMatrix44 place = oMatrix44::Identity();
  oVector4 launchVelocity = oVector4::Zero(), launchSpin = oVector4::Zero();
  float timeValue = 0.0f;
  int destroyed = 0, collected = 0;
};

// The ship's refinery registry and its one refinery (current while
// present): whether its hopper holds a fragment, whether it takes one, and
// the fragments it took.
class ScoopRefinery final : public ComponentBase, public IRefineryRegistry, public IRefinery {
 public:
  ScoopRefinery(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // Just the registry is registered. The refinery itself is reached through GetCurrentRefinery,
    // so clearing the present field takes it away while the registry can still be found.
    RegisterInterface<IRefineryRegistry>(registry, this, clearing);
  }
  void Register(const GameObjectHandle&) override {}
  void Unregister(const GameObjectHandle&) override {}
  void NotifyChanged(uint32_t) override {}
  // The interface method is const but returns a refinery that can be changed, hence the cast.
  // Without present the caller gets a null pointer.
  IRefinery* GetCurrentRefinery() const override { return present ? const_cast<ScoopRefinery*>(this) : nullptr; }
  IModuleState* GetCurrentModuleState() const override { return nullptr; }
  void AddListener(IRefineryListener*) override {}
  void RemoveListener(IRefineryListener*) override {}
  bool HasHopperContents() const override { return hopperFull; }
  // The exact opposite of HasHopperContents, and AddFragment does not fill the hopper, so the
  // state changes only when a test sets the field.
  bool CanAcceptFragment() const override { return !hopperFull; }
  // Keeps the number of materials in the fragment. A ScoopChunk carries two, so one pickup leaves
  // a single entry of 2.
  void AddFragment(const oArray<FragmentShare>& fragment) override { taken.push_back(fragment.Count()); }
  oArray<MaterialShare> GetFragmentContents() const override { return {}; }
  oArray<MaterialShare> GetProjectedHopper() const override { return {}; }
  oArray<RefineryBin> GetProjectedBins() const override { return {}; }
  bool HasPendingOperations() const override { return false; }
  void RequestReallocate() override {}
  oStringA AllocateToBin(const ItemHandle&) override { return oStringA(); }
  void VentBin(uint8_t) override {}
  void SetBins(const oArray<RefineryBin>&) override {}

  bool present = false, hopperFull = false;
  std::vector<uint32_t> taken;
};

// A mined chunk floating ahead of the maw with two materials.
class ScoopChunk final : public ComponentBase, public IMiningChunk, public ICollectable, public ILocation {
 public:
  // Two default shares are enough, since the tests look at their number and not at the materials.
  ScoopChunk(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    contents.Append(FragmentShare());
    contents.Append(FragmentShare());
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IMiningChunk>(registry, this, clearing);
    RegisterInterface<ICollectable>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  void AddMineral(const ItemHandle&, float) override {}
  const oArray<FragmentShare>* GetContents() const override { return &contents; }
  void SetKind(ChunkKind) override {}
  void SetLinkedObject(const GameObjectHandle&) override {}
  GameObjectHandle GetLinkedObject() const override { return GameObjectHandle(); }
  const oStringA* GetDisplayToken() const override { return nullptr; }
  void Collect() override { ++collected; }
  bool IsValid() const override { return true; }
  // Fixed on the maw's axis at z 30. The maw's origin lies 2 m ahead, so the chunk is 28 m away,
  // well inside the range of 100.
  void GetTransform(oMatrix44* out) const override { *out = ScoopAt(0, 0, 30); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }

  oArray<FragmentShare> contents;
  int collected = 0;
};

// The local player's character.
class ScoopCharacter final : public ComponentBase, public IPlayerCharacter {
 public:
  ScoopCharacter(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  bool HasCommanderId() const override { return hasId; }
  // Without an id the answer has all bits set, which matches none of the owner ids the tests give
  // to units.
  uint64_t GetCommanderId() const override { return hasId ? 42 : ~0ull; }
  bool GetStatusFlag() const override { return status; }
  bool hasId = true, status = true;
};

// The web requests: what was sent, and the outcome the test gives.
class ScoopRequests final : public CargoHatchRequests {
 public:
  // The base gets a null pointer. Sending, the pending check and polling are overridden below, so
  // the requests of these tests end in the record.
  ScoopRequests() : CargoHatchRequests(nullptr) {}
  // Fixed text, independent of what ScoopCharacter says, so the expected queries can be written
  // out in full.
  oStringA Prefix() const override { return oStringA("cmdrId=42"); }
  // The request counts as pending from here until Poll hands out an outcome, and there is one
  // pending mark for each kind.
  void Send(Kind kind, const WebRequestParams::WebApiQuery& query) override {
    sent.push_back({kind, query.query.Text(), query.retry});
    pending[kind] = true;
  }
  bool IsPending(Kind kind) const override { return pending[kind]; }
  // An outcome is handed out once: it needs both a pending request and a finished answer, and
  // taking it clears both. Until then the result is a default Outcome. An answer given before its
  // request is kept and goes to the next request of that kind.
  Outcome Poll(Kind kind) override {
    if (!pending[kind] || !answer[kind].finished) return Outcome();
    pending[kind] = false;
    Outcome out = answer[kind];
    answer[kind] = Outcome();
    return out;
  }
  // Only stores the outcome. The hatch learns of it when a later ScoopPass polls, so a test has to
  // run a pass after this call.
  void Answer(Kind kind, bool succeeded, uint32_t status, const char* reply = "") {
    answer[kind] = Outcome{true, succeeded, status, oStringA(reply)};
  }
  struct Sent {
    Kind kind;
    std::string query;
    bool retry;
  };
  std::vector<Sent> sent;
  bool pending[kKinds] = {false, false};
  Outcome answer[kKinds];
};

// Collects reported web errors as a name and a status, for example "Eject 503", so a test can
// compare the whole list and also see that nothing was reported.
class ScoopFlow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  void ReportWebError(const char* name, uint32_t status) override {
    reports.push_back(std::string(name) + " " + std::to_string(status));
  }
  std::vector<std::string> reports;
};

// The world around one hatch. The fixture is itself the canister spawner and the player service in
// the global registry, and the ship, the hold and the canisters are recording fakes. A test calls
// Make, sets the fakes' fields, and drives the hatch with ScoopPass, whose argument is the time
// that passes. Door positions are set by hand through Machine, and server answers through
// requests_. Then it compares the records.
class CargoScoopTest : public items_test::ItemWorld,
                       protected module_test::LiveObjects,
                       public IPrototypeSpawner,
                       public IPlayerService {
 protected:
  // The order matters: the pack is written before Build so that the item is there to be read, and
  // the part's database is set after Build, before a part can be made.
  void SetUp() override {
    ItemWorld::SetUp();
    WritePack("Win32/Items/Modules_Instance",
              items_test::Pack(items_test::Item("ScoopHatch", nullptr) +
                               module_items_test::Fittable(
                                   "ScoopHatch", {{ModuleItemLayout::kFurtherModuleRecord, ScoopHatchBlock()}})));
    ASSERT_NO_FATAL_FAILURE(Build());
    ScoopHatchPart::database = database_.get();
    StartObjects();
    // The class has several bases, which lie at different addresses within it. Each pointer is
    // therefore cast to the very interface it is registered under.
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(this));
    global_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(this));
    global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&flow_));
  }
  // The objects stop first, because the hatch part holds an item handle from the database that
  // ItemWorld owns.
  void TearDown() override {
    StopObjects();
    ItemWorld::TearDown();
  }

  // IPrototypeSpawner: canisters, made but not yet live.
  GameObjectHandle Spawn(const oStringA& name, bool localOnly, const GameObjectHandle& parent) override {
    return CreateObject(name.Text(), localOnly, parent);
  }
  // Records the requested name and the local mark, but makes a ScoopCanister whatever name was
  // asked for, and passes true to the factory whatever localOnly was. The prototype is kept in a
  // list so that it outlives this call. The handle goes into thrown_ in the order of throwing, on
  // which the tests rely.
  GameObjectHandle CreateObject(const char* name, bool localOnly, const GameObjectHandle& parent) override {
    spawned_.push_back(std::string(name) + (localOnly ? " local" : ""));
    prototypes_.push_back(std::make_unique<ObjectPrototype>("ScoopCanister"));
    prototypes_.back()->AddComponent("ScoopCanister", "", 1);
    const GameObjectHandle canister = factory_->CreateFromPrototype(*prototypes_.back(), true, parent);
    objects_.push_back(canister);
    thrown_.push_back(canister);
    return canister;
  }
  GameObjectHandle CreateObjectWithId(const char*, ObjectId, const GameObjectHandle&) override {
    return GameObjectHandle();
  }
  // IPlayerService.
  GameObjectHandle GetLocalCharacter() const override { return character_; }
  GameObjectHandle GetLocalShip() const override { return ship_; }

  // Builds the character, the ship and then the module, which needs the ship as its parent. The
  // accessors below follow ship_, module_ and requests_, so a second call in a loop of cases
  // points them at the new objects. The spawned_, thrown_ and flow_ records are not reset here,
  // and the loops clear those they compare.
  CargoHatchComponent& Make(uint32_t limit = 8) {
    character_ = Live("ScoopCharacter", {{"ScoopCharacter", ""}});
    ship_ = Live("ScoopShip", {{"ScoopShip", ""}, {"ScoopHold", ""}, {"ScoopMessages", ""}, {"ScoopRefinery", ""}});
    // The data "ScoopHatch" is the name the part looks up in the database, so it has to match the
    // item written in SetUp.
    module_ = Live("ScoopModule",
                   {{"ScoopHatchPart", "ScoopHatch"},
                    {hull_test::Machines::kClassName, ""},
                    {CargoHatchComponent::kClassName, ScoopDefinition(limit)}},
                   ship_);
    EXPECT_TRUE(module_.IsLive());
    EXPECT_TRUE(module_.HasLocalAuthority());
    auto& hatch = *static_cast<CargoHatchComponent*>(module_.GetInterfacePlain<ICargoHatch>());
    auto requests = std::make_unique<ScoopRequests>();
    // The raw pointer is taken before ownership moves to the hatch two lines down, since the
    // unique_ptr is empty afterwards. It is valid only as long as the hatch keeps that object.
    requests_ = requests.get();
    hatch.SetRequests(std::move(requests));
    return hatch;
  }
  // The handle gives an interface pointer, and the cast leads from it to the fake that implements
  // it. The cast holds only while ScoopShip is the component on the ship that answers for this
  // interface, and the same goes for the accessors below.
  ScoopShip& Ship() { return *static_cast<ScoopShip*>(ship_.GetInterfacePlain<IShipTargeting>()); }
  ScoopHold& Hold() { return *static_cast<ScoopHold*>(ship_.GetInterfacePlain<ICargoContainer>()); }
  ScoopRefinery& Refinery() { return *static_cast<ScoopRefinery*>(ship_.GetInterfacePlain<IRefineryRegistry>()); }
  ScoopMessages& Messages() { return *static_cast<ScoopMessages*>(ship_.GetInterfacePlain<IShipMessages>()); }
  ScoopHatchPart& Part() { return *static_cast<ScoopHatchPart*>(module_.GetInterfacePlain<IModule>()); }
  ScoopCharacter& Character() {
    return *static_cast<ScoopCharacter*>(character_.GetInterfacePlain<IPlayerCharacter>());
  }
  // The entry has two sides: target is where the hatch wants the machine to go, and current is the
  // position a test sets to let the doors arrive.
  hull_test::Machines::Entry& Machine() {
    return *static_cast<hull_test::Machines*>(module_.GetInterfacePlain<IStateMachineHost>())->Named("CargoHatch");
  }
  static ScoopCanister& CanisterOf(const GameObjectHandle& object) {
    return *static_cast<ScoopCanister*>(object.GetInterfacePlain<ICargoCanister>());
  }
  // A canister floating at z ahead of the maw, carrying the unit.
  GameObjectHandle Floating(const CargoEntry& unit, float z = 51.0f) {
    const GameObjectHandle canister = Live("ScoopCanister", {{"ScoopCanister", ""}});
    CanisterOf(canister).unit = unit;
    // The distance counts from the maw's origin at z 2, so the default of 51 puts the canister 49
    // m away.
    CanisterOf(canister).place = ScoopAt(0, 0, z);
    return canister;
  }
  // Lets objects made or killed reach their state.
  void Settle() {
    // New objects become live, and killed ones go away, during system passes. Twenty passes of
    // 0.016 s make 0.32 s of system time, and the hatch's own ScoopPass is not called here.
    for (int i = 0; i < 20; ++i) system_->RunPass(0.016f);
  }
  // Queues the units and opens the doors (the machine arrives at once).
  void QueueAndOpen(CargoHatchComponent& hatch, const std::vector<CargoEntry>& units) {
    // Each unit goes into the hold as well as into the hatch's queue, because the hatch takes
    // thrown cargo out of the hold by itself and the tests count what is left there.
    for (const CargoEntry& unit : units) {
      Hold().units.Append(unit);
      hatch.EjectUnit(unit, 1);
    }
    // This pass runs with the doors not yet open, so no request and no canister leaves in it. The
    // first can come in the pass after this helper returns.
    hatch.ScoopPass(0.5f);
    Machine().current = "DoorsSlidOpen";
  }

  // The strings are the class names that Live and CreateObject ask for, so a name changed here has
  // to change there too.
  ComponentType<ScoopShip> shipType_{"ScoopShip", 2};
  ComponentType<ScoopHold> holdType_{"ScoopHold", 2};
  ComponentType<ScoopMessages> messagesType_{"ScoopMessages", 2};
  ComponentType<ScoopHatchPart> partType_{"ScoopHatchPart", 2};
  ComponentType<ScoopCanister> canisterType_{"ScoopCanister", 16};
  ComponentType<ScoopRefinery> refineryType_{"ScoopRefinery", 2};
  ComponentType<ScoopChunk> chunkType_{"ScoopChunk", 2};
  ComponentType<ScoopCharacter> characterType_{"ScoopCharacter", 2};
  ComponentType<hull_test::Machines> machinesType_{hull_test::Machines::kClassName, 2};
  ComponentType<CargoHatchComponent> hatchType_{CargoHatchComponent::kClassName, 2};
  ScoopFlow flow_;
  // Not owned: the hatch holds the object, and Make sets this again for the newest hatch.
  ScoopRequests* requests_ = nullptr;
  GameObjectHandle character_, ship_, module_;
  std::vector<std::string> spawned_;
  std::vector<GameObjectHandle> thrown_;
};

// The path of a ship flown here: queue, one request for units of like commodity and owner, the
// server's answer, cargo out of the hold, then one canister a pass with a pause after the second
// bone.
TEST_F(CargoScoopTest, QueuedUnitsOfOneCommodityAndOwnerBecomeOneEjectRequestAndLeaveTwoBonesPerRound) {
  CargoHatchComponent& hatch = Make();
  QueueAndOpen(hatch, {ScoopUnit(1, "Gold"), ScoopUnit(2, "Gold"), ScoopUnit(3, "Gold"), ScoopUnit(4, "Tea")});
  EXPECT_EQ(Messages().posted, std::vector<std::string>{"0 $CargoEjecting;"});
  EXPECT_EQ(hatch.GetHatchState(), ICargoHatch::kDoorsSlidOpen);
  ASSERT_TRUE(requests_->sent.empty()) << "nothing leaves before the doors are open";

  hatch.ScoopPass(0.5f);
  ASSERT_EQ(requests_->sent.size(), 1u);
  EXPECT_EQ(requests_->sent[0].kind, CargoHatchRequests::kEject);
  // The three Gold units share owner 42 and travel as one request: canID names the first of them,
  // qty is 3, and finalQty is 0 because no Gold stays in the hold.
  EXPECT_EQ(requests_->sent[0].query, "cmdrId=42&commodityName=Gold&canID=1&finalQty=0&ownerId=42&qty=3");
  EXPECT_TRUE(requests_->sent[0].retry);
  EXPECT_EQ(hatch.Batch().size(), 3u);
  ASSERT_EQ(hatch.Queue().size(), 1u);
  EXPECT_EQ(hatch.Queue()[0].entry.line.commodityName, oStringA("Tea"));
  hatch.ScoopPass(0.5f);
  EXPECT_EQ(requests_->sent.size(), 1u) << "the Tea waits while the request is out";
  EXPECT_EQ(Hold().units.Count(), 4u) << "the hold keeps the cargo until the server agreed";

  // Agreed: the three leave the hold; two canisters back to back, then
  // the interval (2 s) before the third.
  requests_->Answer(CargoHatchRequests::kEject, true, 200);
  // The pass that sees the answer does two things: it takes the three Gold out of the hold,
  // leaving the Tea, and it throws the first canister.
  hatch.ScoopPass(0.5f);
  EXPECT_EQ(Hold().units.Count(), 1u);
  EXPECT_TRUE(hatch.Spawning());
  ASSERT_EQ(thrown_.size(), 1u);
  hatch.ScoopPass(0.5f);
  ASSERT_EQ(thrown_.size(), 2u);
  // Bone 1 was the last of the two, so the index is back at 0 for the next round.
  EXPECT_EQ(hatch.EjectBoneIndex(), 0u);
  // While the batch is thrown out its timer runs in both steps of a pass.
  hatch.ScoopPass(0.5f);
  EXPECT_EQ(thrown_.size(), 2u) << "the interval has not run out";
  // With 0.5 s counted twice in a pass, the 2 s fall to 1 in the pass before and to 0 in this one,
  // which throws the third canister.
  hatch.ScoopPass(0.5f);
  ASSERT_EQ(thrown_.size(), 3u);
  EXPECT_FALSE(hatch.Spawning());
  // The last record of the batch goes first; bone 0, bone 1, bone 0.
  const float boneZ[] = {0.0f, -1.0f, 0.0f};
  // Units were queued as 1, 2, 3 and the batch is emptied from its end.
  const uint64_t order[] = {3, 2, 1};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const ScoopCanister& canister = CanisterOf(thrown_[i]);
    EXPECT_EQ(canister.unit.line.unitId, order[i]);
    EXPECT_EQ(canister.source, ship_);
    EXPECT_EQ(canister.timeValue, 7.5f);
    EXPECT_EQ(canister.place.translation.z(), boneZ[i]);
    // The ship's velocity is taken off first, which leaves the speed of the launch itself. The
    // spread turns the direction and leaves the length alone, so the result has to lie between 4
    // and 6, with a small allowance for rounding.
    const float speed = Length3f(canister.launchVelocity - Ship().velocity);
    EXPECT_GE(speed, 4.0f - 1e-4f);
    EXPECT_LE(speed, 6.0f + 1e-4f);
    for (float spin : {canister.launchSpin.x(), canister.launchSpin.y(), canister.launchSpin.z()}) {
      EXPECT_LE(std::fabs(spin), 0.5f);
    }
  }
  // None of the names carries the " local" mark, since the commander has an id here.
  EXPECT_EQ(spawned_, std::vector<std::string>(3, "CargoCanister"));
  EXPECT_EQ(Ship().dumped, (std::vector<uint64_t>{3, 2, 1}));
  EXPECT_EQ(Ship().ejectSounds, 3);

  // The batch is empty: the Tea goes on its own, without "&qty=".
  ASSERT_EQ(requests_->sent.size(), 2u);
  // This request left in the same pass that threw the last Gold canister, since no pass has run in
  // between.
  EXPECT_EQ(requests_->sent[1].query, "cmdrId=42&commodityName=Tea&canID=4&finalQty=0&ownerId=42");
}

// With nothing queued behind the batch, the hatch stays open while the
// server has the request and while the batch is thrown out, and the batch
// keeps the bones' cycle; it closes once the last canister is out.
TEST_F(CargoScoopTest, ABatchAloneKeepsTheDoorsOpenAndItsBoneCycleUntilItIsOut) {
  CargoHatchComponent& hatch = Make();
  QueueAndOpen(hatch, {ScoopUnit(1, "Gold"), ScoopUnit(2, "Gold"), ScoopUnit(3, "Gold")});
  hatch.ScoopPass(0.5f);
  ASSERT_EQ(requests_->sent.size(), 1u);
  EXPECT_TRUE(hatch.Queue().empty());
  // The queue is empty during these passes, so a hatch that looked at its queue alone would close
  // here with the batch still waiting.
  for (int pass = 0; pass < 3; ++pass) {
    hatch.ScoopPass(0.5f);
    EXPECT_EQ(hatch.GetHatchState(), ICargoHatch::kDoorsSlidOpen) << "pass " << pass << " while the request is out";
  }
  requests_->Answer(CargoHatchRequests::kEject, true, 200);
  hatch.ScoopPass(0.5f);
  ASSERT_EQ(thrown_.size(), 1u);
  EXPECT_EQ(hatch.GetHatchState(), ICargoHatch::kDoorsSlidOpen) << "two canisters are still to go";
  hatch.ScoopPass(0.5f);
  ASSERT_EQ(thrown_.size(), 2u);
  EXPECT_EQ(hatch.GetHatchState(), ICargoHatch::kDoorsSlidOpen) << "the last canister waits for the interval";
  // Two passes at most are needed for the interval, and the loop stops with the pass that throws
  // the third canister. The next check therefore sees the doors close in that same pass.
  for (int pass = 0; pass < 2 && thrown_.size() < 3; ++pass) hatch.ScoopPass(0.5f);
  ASSERT_EQ(thrown_.size(), 3u);
  EXPECT_EQ(hatch.GetHatchState(), ICargoHatch::kDoorsClosed);
  const float boneZ[] = {0.0f, -1.0f, 0.0f};
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(CanisterOf(thrown_[i]).place.translation.z(), boneZ[i]) << i;
}

// Without the server there is no batch request: a whole round leaves in one pass and each unit
// leaves the hold with its canister. The doors close in the pass after the last throw.
TEST_F(CargoScoopTest, AShipNotFlownHereThrowsAtOnceTakingTheCargoAndClosesWhenDone) {
  CargoHatchComponent& hatch = Make();
  Ship().flownHere = false;
  QueueAndOpen(hatch, {ScoopUnit(1, "Gold"), ScoopUnit(2, "Gold"), ScoopUnit(3, "Gold")});
  hatch.ScoopPass(0.5f);
  EXPECT_TRUE(requests_->sent.empty());
  EXPECT_EQ(thrown_.size(), 2u) << "one round of two bones";
  EXPECT_EQ(Hold().units.Count(), 1u);
  // The pause starts once both bones have thrown, at the full 2 s.
  EXPECT_EQ(hatch.EjectTimer(), 2.0f);
  EXPECT_EQ(spawned_, std::vector<std::string>(2, "CargoCanister"));
  // Here the timer runs once a pass: three passes of 0.5 s bring it from 2 to 0.5, and the fourth,
  // below, brings it to 0 and throws the third canister.
  for (int i = 0; i < 3; ++i) hatch.ScoopPass(0.5f);
  EXPECT_EQ(thrown_.size(), 2u);
  hatch.ScoopPass(0.5f);
  EXPECT_EQ(thrown_.size(), 3u);
  EXPECT_EQ(Hold().units.Count(), 0u);
  hatch.ScoopPass(0.5f);
  EXPECT_EQ(hatch.GetHatchState(), ICargoHatch::kDoorsClosed);
  EXPECT_FALSE(hatch.IsEjecting());
}

// After a failed request the hatch neither throws nor sends again, and what stands behind the
// batch waits too.
TEST_F(CargoScoopTest, AFailedEjectRequestKeepsItsBatchAndTheCargo) {
  struct Case {
    uint32_t status;
    std::vector<std::string> reports;
  };
  // A 503 and a status of 0 are reported to the game flow, while a 404 passes without a report. In
  // all three cases batch, queue and hold end up alike.
  const Case cases[] = {{503, {"Eject 503"}}, {0, {"Eject 0"}}, {404, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    CargoHatchComponent& hatch = Make();
    flow_.reports.clear();
    thrown_.clear();
    QueueAndOpen(hatch, {ScoopUnit(1, "Gold"), ScoopUnit(2, "Gold"), ScoopUnit(3, "Tea")});
    hatch.ScoopPass(0.5f);
    requests_->Answer(CargoHatchRequests::kEject, false, c.status);
    // Ten passes make 5 s, longer than the 2 s interval, so a late throw or a second request would
    // show up.
    for (int i = 0; i < 10; ++i) hatch.ScoopPass(0.5f);
    EXPECT_EQ(flow_.reports, c.reports);
    EXPECT_EQ(hatch.Batch().size(), 2u);
    EXPECT_EQ(hatch.Queue().size(), 1u) << "the Tea waits behind the batch";
    EXPECT_EQ(requests_->sent.size(), 1u);
    EXPECT_TRUE(thrown_.empty());
    EXPECT_EQ(Hold().units.Count(), 3u);
  }
}

// The unit is used up in both cases: it leaves the hold and the sound is asked for, but no
// canister is spawned.
TEST_F(CargoScoopTest, ThrowingOutWhileDockedOrInSupercruiseMakesNoCanister) {
  struct Case {
    const char* name;
    bool landed, supercruising;
    size_t dumped;
    uint32_t boneAfter;
  };
  // The cases differ in what else happens. Docked, the dumping is not told to the law and the bone
  // index stays at 0. In supercruise it is told, and the index moves on to 1.
  const Case cases[] = {
      {"docked", true, false, 0, 0},
      {"in supercruise", false, true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CargoHatchComponent& hatch = Make();
    thrown_.clear();
    Ship().flownHere = false;
    Ship().landed = c.landed;
    Ship().supercruising = c.supercruising;
    QueueAndOpen(hatch, {ScoopUnit(9, "Gold")});
    // A pass of 0 s is enough, because no interval is running before the first round.
    hatch.ScoopPass(0.0f);
    EXPECT_TRUE(thrown_.empty());
    EXPECT_EQ(Ship().ejectSounds, 1);
    EXPECT_EQ(Hold().units.Count(), 0u) << "the cargo left the hold";
    EXPECT_EQ(Ship().dumped.size(), c.dumped);
    EXPECT_EQ(hatch.EjectBoneIndex(), c.boneAfter);
  }
}

// When a throw takes the list over its limit, the oldest canister is told to destroy itself. With
// a limit of 2 the third throw removes the first canister, and with 3 nothing is removed.
TEST_F(CargoScoopTest, TheCanisterListKeepsTheNewestUpToItsLimit) {
  struct Case {
    uint32_t limit;
    size_t kept;
    int firstDestroyed;
  };
  // A limit of 0 keeps no history, so nothing is taken away.
  const Case cases[] = {{2, 2, 1}, {3, 3, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    CargoHatchComponent& hatch = Make(c.limit);
    thrown_.clear();
    Ship().flownHere = false;
    QueueAndOpen(hatch, {ScoopUnit(1, "Gold"), ScoopUnit(2, "Gold"), ScoopUnit(3, "Gold")});
    // Two canisters leave in the first pass and the third in the fifth, after the 2 s interval.
    // The sixth pass is spare.
    for (int i = 0; i < 6; ++i) {
      hatch.ScoopPass(0.5f);
      // A canister is not live when it is made, so the system runs after each pass to bring it up
      // before the next throw.
      Settle();
    }
    ASSERT_EQ(thrown_.size(), 3u);
    EXPECT_EQ(hatch.Canisters().size(), c.kept);
    EXPECT_EQ(CanisterOf(thrown_[0]).destroyed, c.firstDestroyed);
    EXPECT_EQ(CanisterOf(thrown_[1]).destroyed, 0);
    // With a limit of 0 the list is empty, and back() must not be called on an empty vector.
    if (c.kept > 0) {
      EXPECT_EQ(hatch.Canisters().back(), thrown_[2]);
    }
  }
}

// The limit is 2 and two canisters are out, one of them killed. Counting the dead one would make
// the third throw destroy the second canister. Dropping it first leaves room, and both survivors
// stay in the list.
TEST_F(CargoScoopTest, ACanisterThatIsGoneLeavesTheListBeforeTheLimitIsCounted) {
  CargoHatchComponent& hatch = Make(2);
  Ship().flownHere = false;
  QueueAndOpen(hatch, {ScoopUnit(1, "Gold"), ScoopUnit(2, "Gold")});
  hatch.ScoopPass(0.5f);
  ASSERT_EQ(thrown_.size(), 2u);
  thrown_[0].KillObject(0);
  // The kill takes effect in system passes, so the hatch must not be stepped before this.
  Settle();
  QueueAndOpen(hatch, {ScoopUnit(3, "Gold")});
  for (int i = 0; i < 6; ++i) hatch.ScoopPass(0.5f);
  ASSERT_EQ(thrown_.size(), 3u);
  EXPECT_EQ(CanisterOf(thrown_[1]).destroyed, 0);
  EXPECT_EQ(hatch.Canisters(), (std::vector<GameObjectHandle>{thrown_[1], thrown_[2]}));
}

TEST_F(CargoScoopTest, AThrownCanisterKeepsItsFlagOnlyWhenTheEjectingSideOwnsTheUnit) {
  struct Case {
    const char* name;
    bool flownHere, hasId;
    uint64_t ownerId;
    bool ownedByShip;
    uint8_t flag;
    const char* spawned;
  };
  // For a ship flown here the unit's owner id is compared with the commander's 42, so owner 7
  // loses the flag although the ship is its owner object. Elsewhere the owner object decides and
  // 42 does not help. Without a commander id the 42 matches nothing, and the flag stays through
  // the owner object. The canister is then made local.
  const Case cases[] = {
      {"flown here, the commander's", true, true, 42, false, 1, "CargoCanister"},
      {"flown here, another commander's", true, true, 7, true, 0, "CargoCanister"},
      {"elsewhere, the ship's", false, true, 7, true, 1, "CargoCanister"},
      {"elsewhere, not the ship's", false, true, 42, false, 0, "CargoCanister"},
      {"no commander id", true, false, 42, true, 1, "CargoCanister local"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CargoHatchComponent& hatch = Make();
    thrown_.clear();
    spawned_.clear();
    Ship().flownHere = c.flownHere;
    Character().hasId = c.hasId;
    CargoEntry unit = ScoopUnit(5, "Gold", c.ownerId);
    unit.droneFlag = 1;
    if (c.ownedByShip) unit.ownerObject = ship_;
    QueueAndOpen(hatch, {unit});
    hatch.ScoopPass(0.5f);
    // Only a case that asked the server needs an answer and a further pass. The others have
    // already thrown their canister by now.
    if (requests_->pending[CargoHatchRequests::kEject]) {
      requests_->Answer(CargoHatchRequests::kEject, true, 200);
      hatch.ScoopPass(0.5f);
    }
    ASSERT_EQ(thrown_.size(), 1u);
    EXPECT_EQ(CanisterOf(thrown_[0]).unit.droneFlag, c.flag);
    EXPECT_EQ(spawned_, std::vector<std::string>{c.spawned});
  }
}

// Both speeds are 5 and spread and spin are 0, so nothing random is left and the launch can be
// compared with exact numbers.
TEST_F(CargoScoopTest, ALaunchWithoutSpreadGoesAlongTheBonesUpAxis) {
  CargoHatchComponent& hatch = Make();
  Ship().flownHere = false;
  Part().world = oMatrix44::Identity();
  // The part turned a quarter about x: its up axis is world z.
  Part().world.rows[1] = oVector4(0, 0, 1, 0);
  Part().world.rows[2] = oVector4(0, -1, 0, 0);
  CargoEntry unit = ScoopUnit(1, "Gold");
  // QueueEject is called directly here, without the helper that fills the hold, so the unit is put
  // there by hand.
  Hold().units.Append(unit);
  float five = 5.0f, none = 0.0f;
  // QueueEject takes these floats as their bit patterns in integers, so the bits are copied. A
  // plain conversion would pass the integer 5, which is a different pattern.
  uint32_t fiveBits, noneBits;
  std::memcpy(&fiveBits, &five, 4);
  std::memcpy(&noneBits, &none, 4);
  hatch.QueueEject(0.0f, fiveBits, fiveBits, unit, 1, noneBits);
  hatch.ScoopPass(0.5f);
  // The helper uses the other open position, "DoorsSlidOpen". A canister leaves from this one as
  // well.
  Machine().current = "DoorsSwungOpen";
  hatch.ScoopPass(0.5f);
  ASSERT_EQ(thrown_.size(), 1u);
  const ScoopCanister& canister = CanisterOf(thrown_[0]);
  EXPECT_NEAR(canister.launchVelocity.x(), 1.0f, 1e-5f);
  EXPECT_NEAR(canister.launchVelocity.y(), 2.0f, 1e-5f);
  // The ship's 3 along z plus the launch speed of 5 gives 8. The x and y parts stay at the ship's
  // 1 and 2, so the whole launch went along the turned up axis.
  EXPECT_NEAR(canister.launchVelocity.z(), 3.0f + 5.0f, 1e-5f);
  EXPECT_EQ(canister.launchSpin.x(), 0.0f);
  // The canister takes over the bone's rotation and not just its position.
  EXPECT_EQ(canister.place.rows[1].z(), 1.0f);
}

// The hold resolves only after every component of the module attached:
// the live hatch must still become the hold's way out.
TEST_F(CargoScoopTest, TheLiveHatchIsTheShipHoldsEjectModule) {
  Make();
  // No ScoopPass has run, so the link has to be made while the module goes live.
  EXPECT_EQ(Hold().GetEjectModule(), module_);
}

TEST_F(CargoScoopTest, TheScoopLowersOnDemandAndRetractsWhenTheModuleGoesOff) {
  CargoHatchComponent& hatch = Make();
  Ship().cargoScoopLowered = true;
  hatch.ScoopPass(0.1f);
  hatch.ScoopPass(0.1f);
  EXPECT_EQ(hatch.GetHatchState(), ICargoHatch::kCargoScoopLowered);
  EXPECT_EQ(Machine().target, "CargoScoopLowered");
  // The pilot's demand is still set at this point, so the retraction comes from the power state
  // alone.
  Part().power = IModulePowerState::kOff;
  for (int i = 0; i < 3; ++i) hatch.ScoopPass(0.1f);
  EXPECT_EQ(hatch.GetHatchState(), ICargoHatch::kDoorsClosed);
  // The demand is cleared together with the retraction, so the scoop does not come down again by
  // itself when power returns.
  EXPECT_FALSE(Ship().cargoScoopLowered);
  // Two messages after five passes: a message belongs to a change of the scoop and is not repeated
  // while it stays where it is.
  EXPECT_EQ(Messages().posted, (std::vector<std::string>{"0 $CargoScoopDeployed;", "0 $CargoScoopRetracted;"}));
}

TEST_F(CargoScoopTest, SupercruiseTakesThePilotsDemandAway) {
  CargoHatchComponent& hatch = Make();
  Ship().cargoScoopLowered = true;
  hatch.ScoopPass(0.1f);
  // Supercruise begins with the scoop already down. One pass both clears the demand and closes the
  // doors, so leaving supercruise does not lower the scoop again without a new demand.
  Ship().supercruising = true;
  hatch.ScoopPass(0.1f);
  EXPECT_FALSE(Ship().cargoScoopLowered);
  EXPECT_EQ(hatch.GetHatchState(), ICargoHatch::kDoorsClosed);
  EXPECT_EQ(Messages().posted.back(), "0 $CargoScoopRetracted;");
}

TEST_F(CargoScoopTest, ACanisterInTheMawIsCollectedUnlessTheHoldIsFull) {
  struct Case {
    const char* name;
    int32_t capacity;
    const char* deployed;
    int collected;
    int32_t phase;
  };
  // A full hold changes the message and its channel and stops the pickup, but the scoop still
  // deploys and still finds its target: kind 1 and the maw test hold in both cases. The phase ends
  // at 2 when the canister was collected and stays at 1 when it was not.
  const Case cases[] = {
      {"room in the hold", 8, "0 $CargoScoopDeployed;", 1, 2},
      {"a full hold", 0, "2 $CargoBayFullButScoopDeployed;", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CargoHatchComponent& hatch = Make();
    // Not flown here, so the collect needs no answer, and the one pass below lowers the scoop,
    // tests the maw and fills the hold.
    Ship().flownHere = false;
    Hold().capacity = c.capacity;
    const GameObjectHandle canister = Floating(ScoopUnit(11, "Gold"));
    Ship().target = canister;
    Ship().cargoScoopLowered = true;
    hatch.ScoopPass(0.1f);
    EXPECT_EQ(Messages().posted.front(), c.deployed);
    EXPECT_EQ(CanisterOf(canister).collected, c.collected);
    EXPECT_EQ(hatch.GetScoopPhase(), c.phase);
    EXPECT_EQ(hatch.GetTargetKind(), 1);
    EXPECT_EQ(hatch.MawTarget(), canister);
    EXPECT_TRUE(hatch.LastMawTest().inMaw);
    EXPECT_EQ(Ship().notified, c.collected);
    EXPECT_EQ(Hold().units.Count(), static_cast<uint32_t>(c.collected));
  }
}

TEST_F(CargoScoopTest, AMinedChunkInTheMawGoesToARefineryThatTakesIt) {
  struct Case {
    const char* name;
    bool present, hopperFull;
    int collected;
    int32_t phase;
  };
  // A missing refinery and a full hopper end alike: the chunk is recognised as kind 2 but left
  // floating, with the phase at 1.
  const Case cases[] = {
      {"a refinery with an empty hopper", true, false, 1, 2},
      {"a refinery still holding a fragment", true, true, 0, 1},
      {"no refinery", false, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CargoHatchComponent& hatch = Make();
    Refinery().present = c.present;
    Refinery().hopperFull = c.hopperFull;
    const GameObjectHandle chunk = Live("ScoopChunk", {{"ScoopChunk", ""}});
    Ship().target = chunk;
    Ship().cargoScoopLowered = true;
    // The ship is flown here, yet one pass finishes the pickup: a chunk goes straight to the
    // refinery and asks nothing of the server.
    hatch.ScoopPass(0.1f);
    EXPECT_EQ(hatch.GetTargetKind(), 2);
    EXPECT_EQ(hatch.GetScoopPhase(), c.phase);
    EXPECT_EQ(static_cast<ScoopChunk*>(chunk.GetInterfacePlain<IMiningChunk>())->collected, c.collected);
    EXPECT_EQ(Refinery().taken, c.collected == 1 ? std::vector<uint32_t>{2} : std::vector<uint32_t>{});
    EXPECT_EQ(Ship().notified, c.collected);
    EXPECT_TRUE(Hold().units.IsEmpty()) << "a chunk is no cargo";
    EXPECT_TRUE(requests_->sent.empty());
  }
}

TEST_F(CargoScoopTest, TheDeployedScoopIsBusyWithAScoopableTargetAFullHopperOrALongPhase) {
  CargoHatchComponent& hatch = Make();
  // At z 500 the canister is far outside the range of 100 and cannot be collected, yet as a target
  // it is enough to make the scoop busy.
  const GameObjectHandle elsewhere = Floating(ScoopUnit(1, "Gold"), 500.0f);
  EXPECT_FALSE(hatch.IsScoopBusy(0.0f)) << "not deployed";
  Ship().cargoScoopLowered = true;
  hatch.ScoopPass(0.1f);
  ASSERT_TRUE(hatch.IsScoopDeployed());
  EXPECT_FALSE(hatch.IsScoopBusy(0.0f));
  // No pass runs between these changes and the checks, so the busy test reads the target and the
  // hopper at the moment it is asked.
  Ship().target = elsewhere;
  EXPECT_TRUE(hatch.IsScoopBusy(0.0f));
  Ship().target = GameObjectHandle();
  Refinery().present = Refinery().hopperFull = true;
  EXPECT_TRUE(hatch.IsScoopBusy(0.0f));
  Refinery().hopperFull = false;
  hatch.SetScoopPhase(2);
  // With target and hopper out of the way, the age of the phase decides. It is now 0.5 s old,
  // which is more than 0.4 and less than 0.6.
  hatch.ScoopPass(0.5f);
  EXPECT_TRUE(hatch.IsScoopBusy(0.4f));
  EXPECT_FALSE(hatch.IsScoopBusy(0.6f));
}

// The hatch is the ship's cargo scoop as the cockpit reads it, found as
// the hold's eject module: the maw's limits and where a target lies in its
// cone.
TEST_F(CargoScoopTest, TheCockpitsScoopReadsTheMawsLimitsAndWhereATargetLies) {
  Make();
  // Reached through the handle the hold keeps, so this also fails if the hatch did not register
  // itself with the hold or does not offer ICargoScoop.
  const ICargoScoop* scoop = Hold().GetEjectModule().GetInterfacePlain<ICargoScoop>();
  ASSERT_NE(scoop, nullptr);
  const CargoScoopLimits limits = scoop->GetLimits();
  EXPECT_EQ(limits.range, 100.0f);
  EXPECT_EQ(limits.maxRelativeSpeed, 10.0f);
  EXPECT_EQ(limits.horizontalHalfAngle, 20.0f);
  EXPECT_EQ(limits.verticalHalfAngle, 15.0f);

  constexpr float kDegree = 0.017453292f;
  struct Case {
    const char* name;
    float x, y, z;
    float distance, horizontal, vertical;
    bool outOfView;
  };
  // The maw's origin is 2 m along its axis (+z).
  const float right = 49.0f * std::tan(10.0f * kDegree), up = 49.0f * std::tan(7.5f * kDegree);
  // The tangent turns the angle into a sideways offset at 49 m of depth. The 25 degrees lie past
  // the horizontal half angle of 20, so this target is out of view though within range.
  const float wide = 49.0f * std::tan(25.0f * kDegree);
  const Case cases[] = {
      {"on the axis", 0, 0, 51, 49, 0, 0, false},
      {"10 degrees right and 7.5 up", right, up, 51, std::sqrt(right * right + up * up + 49.0f * 49.0f), 10 * kDegree,
       7.5f * kDegree, false},
      {"past the horizontal edge", wide, 0, 51, std::sqrt(wide * wide + 49.0f * 49.0f), 25 * kDegree, 0, true},
      {"behind the maw", 0, 0, -8, 10, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GameObjectHandle canister = Floating(ScoopUnit(1, "Gold"));
    CanisterOf(canister).place = ScoopAt(c.x, c.y, c.z);
    CargoScoopGeometry geometry;
    scoop->GetRelativeGeometry(canister, &geometry);
    EXPECT_NEAR(geometry.distance, c.distance, 1e-3f);
    // Angles are compared for targets ahead of the maw, in view or not. For the one behind it just
    // the distance and the out-of-view mark are checked.
    if (!c.outOfView || c.z > 0.0f) {
      EXPECT_NEAR(geometry.horizontalAngle, c.horizontal, 1e-5f);
      EXPECT_NEAR(geometry.verticalAngle, c.vertical, 1e-5f);
    }
    EXPECT_EQ(geometry.outOfView, c.outOfView);
    // The part and the canister both report zero velocity. The ship's own (1, 2, 3) does not
    // enter.
    EXPECT_EQ(geometry.relativeSpeed, 0.0f);
  }
}

// A pickup keeps the cockpit's scoop busy while it is younger than the
// window (the hatch's own busy test asks the opposite), as a collect at the
// server does; the pickup's kind and result are the target kind and phase.
TEST_F(CargoScoopTest, TheCockpitsScoopIsBusyWhileAPickupIsYoungerThanTheWindow) {
  struct Case {
    const char* name;
    bool flownHere;
  };
  const Case cases[] = {{"added at once", false}, {"asked of the server first", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CargoHatchComponent& hatch = Make();
    // The same object seen through the cockpit's interface, whose IsBusy differs from the hatch's
    // own IsScoopBusy. Both are asked side by side below.
    const ICargoScoop& scoop = hatch;
    Ship().flownHere = c.flownHere;
    EXPECT_FALSE(scoop.IsBusy(4.0f)) << "stowed";
    EXPECT_EQ(scoop.GetState(), 0);
    Ship().cargoScoopLowered = true;
    hatch.ScoopPass(0.1f);
    EXPECT_EQ(scoop.GetState(), ICargoScoop::kDeployed);
    EXPECT_FALSE(scoop.IsBusy(4.0f)) << "nothing to scoop";
    const GameObjectHandle canister = Floating(ScoopUnit(11, "Gold", 7));
    Ship().target = canister;
    EXPECT_TRUE(scoop.IsBusy(4.0f)) << "a scoopable target";
    hatch.ScoopPass(0.1f);
    // The canister is collected in this pass in both cases, also when the server has yet to
    // answer.
    ASSERT_EQ(CanisterOf(canister).collected, 1);
    // A scoopable target makes the scoop busy by itself, so it is cleared to leave the pickup as
    // the only reason.
    Ship().target = GameObjectHandle();
    EXPECT_EQ(scoop.GetPickupKind(), ICargoScoop::kCanister);
    EXPECT_EQ(scoop.GetPickupResult(), ICargoScoop::kCollected);
    EXPECT_TRUE(scoop.IsBusy(4.0f));
    // After 4.5 s the pickup is older than the window of 4, so a finished one no longer counts. A
    // collect still waiting for the server does.
    hatch.ScoopPass(4.5f);
    EXPECT_EQ(scoop.IsBusy(4.0f), c.flownHere) << "only the collect at the server keeps it busy";
    EXPECT_TRUE(hatch.IsScoopBusy(4.0f)) << "the hatch's own test: a phase older than the time";
    if (c.flownHere) {
      requests_->Answer(CargoHatchRequests::kCollect, true, 200, "<reply/>");
      hatch.ScoopPass(0.1f);
      EXPECT_FALSE(scoop.IsBusy(4.0f));
    }
    Ship().cargoScoopLowered = false;
    hatch.ScoopPass(0.1f);
    EXPECT_EQ(scoop.GetState(), 0);
  }
}

TEST_F(CargoScoopTest, ACollectOnTheMachineThatFliesTheShipWaitsForTheServer) {
  struct Case {
    const char* name;
    bool succeeded;
    uint32_t status;
    int32_t capacity;
    size_t held, queued;
    std::vector<std::string> reports;
  };
  // The hold starts with one unit. Agreed, it has two. If it filled up meanwhile, or the server
  // refused with 409, the unit goes into the eject queue to be thrown out again. On a 500 or a
  // missing reply the unit ends up neither held nor queued, and the error is reported.
  const Case cases[] = {
      {"agreed", true, 200, 8, 2, 0, {}},
      {"agreed, but the hold is full by then", true, 200, 1, 1, 1, {}},
      {"a server failure", false, 500, 8, 1, 0, {"Collect 500"}},
      {"no reply", false, 0, 8, 1, 0, {"Collect 0"}},
      {"refused", false, 409, 8, 1, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CargoHatchComponent& hatch = Make();
    flow_.reports.clear();
    Hold().units.Append(ScoopUnit(10, "Gold"));
    const GameObjectHandle canister = Floating(ScoopUnit(11, "Gold", 7));
    Ship().target = canister;
    Ship().cargoScoopLowered = true;
    hatch.ScoopPass(0.1f);
    ASSERT_EQ(requests_->sent.size(), 1u);
    EXPECT_EQ(requests_->sent[0].kind, CargoHatchRequests::kCollect);
    // finalQty is 2: the one Gold already held plus the one being collected. The owner is the
    // unit's own 7 and not the commander.
    EXPECT_EQ(requests_->sent[0].query, "cmdrId=42&commodityName=Gold&canID=11&finalQty=2&ownerId=7");
    EXPECT_EQ(hatch.PendingCollect().line.unitId, 11u);
    EXPECT_FALSE(hatch.CanCollect()) << "one collect at a time";
    EXPECT_EQ(Hold().units.Count(), 1u);
    // Changed between request and answer, so that the hold can be full by the time the server
    // agrees.
    Hold().capacity = c.capacity;
    requests_->Answer(CargoHatchRequests::kCollect, c.succeeded, c.status, "<reply/>");
    hatch.ScoopPass(0.1f);
    EXPECT_EQ(Hold().units.Count(), c.held);
    EXPECT_EQ(hatch.Queue().size(), c.queued);
    // The same reply text is given in all five cases, but it is passed to the hold just when the
    // unit was taken in.
    EXPECT_EQ(Hold().replies, c.held == 2 ? std::vector<std::string>{"<reply/> report"} : std::vector<std::string>{});
    EXPECT_EQ(flow_.reports, c.reports);
    EXPECT_EQ(Hold().reserved, 0) << "the reservation went back";
  }
}

TEST_F(CargoScoopTest, ADroneFlaggedUnitBecomesThePilotsWhenCollectedAndItsThrowerHearsOfTheTheft) {
  CargoHatchComponent& hatch = Make();
  Ship().flownHere = false;
  // A second character with the same commander id 42. The checks on the owner object can thus tell
  // the ship's pilot from the local player's character.
  const GameObjectHandle pilot = Live("ScoopCharacter", {{"ScoopCharacter", ""}});
  Ship().pilot = pilot;
  const GameObjectHandle thrower = Live("ScoopShip", {{"ScoopShip", ""}});
  CargoEntry unit = ScoopUnit(11, "Gold", 7);
  unit.droneFlag = 1;
  const GameObjectHandle canister = Floating(unit);
  CanisterOf(canister).source = thrower;
  Ship().target = canister;
  Ship().cargoScoopLowered = true;
  hatch.ScoopPass(0.1f);
  ASSERT_EQ(Hold().units.Count(), 1u);
  const CargoEntry& held = Hold().units[0];
  EXPECT_EQ(held.ownerObject, pilot);
  EXPECT_EQ(held.line.ownerId, 42u);
  EXPECT_EQ(held.droneFlag, 0);
  // The event is posted to the ship that threw the canister, with the collecting ship as its
  // subject.
  auto& source = *static_cast<ScoopShip*>(thrower.GetInterfacePlain<IShipTargeting>());
  EXPECT_EQ(source.events, std::vector<std::string>{"Pirate_OnPiratedCargoTheft"});
  EXPECT_EQ(source.eventSubject, ship_);
}

}  // namespace

namespace {

// The commodity name is free text inside a query, so the bytes that could end a field or start a
// new one have to be percent-encoded. The base's own SendCollect and SendEject build the text
// here, and the fake records it.
TEST(CargoHatchRequestsTest, ACommodityNameCannotEndOrAddAField) {
  struct Case {
    const char* name;
    const char* sent;
  };
  // A space becomes %20 and not a plus sign, and a percent sign is itself encoded, as %25, so the
  // text decodes back to the same name. Control bytes and bytes above ASCII are encoded one by
  // one: C3 A9 becomes %C3%A9.
  const Case cases[] = {
      {"Gold", "Gold"},
      {"Gold&finalQty=9", "Gold%26finalQty%3D9"},
      {"Tea leaves#%+?", "Tea%20leaves%23%25%2B%3F"},
      {"\x01\xC3\xA9", "%01%C3%A9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    ScoopRequests requests;
    // With an owner id of all set bits the query has no ownerId field at all, so the collect ends
    // at finalQty and the eject goes straight on to qty.
    requests.SendCollect(ScoopUnit(3, c.name, ~0ull), 1);
    requests.SendEject(ScoopUnit(3, c.name, ~0ull), 0, 2);
    ASSERT_EQ(requests.sent.size(), 2u);
    EXPECT_EQ(requests.sent[0].query, std::string("cmdrId=42&commodityName=") + c.sent + "&canID=3&finalQty=1");
    EXPECT_EQ(requests.sent[1].query, std::string("cmdrId=42&commodityName=") + c.sent + "&canID=3&finalQty=0&qty=2");
  }
}

}  // namespace
