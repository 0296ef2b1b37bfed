/*
 * Runs the SpaceShip component inside a real object system and judges it by what it tells the
 * fakes around it. The fakes are components that register the interfaces a ship looks up; tests
 * set their fields as input, drive the ship with system passes or a run of the frame hub, and read
 * back the recorded calls. SpaceShipTest builds the system, and the fixtures derived from it add a
 * control block, a location or a web server. Some fake state is static (the rig's item and removal
 * count, the ready effect keys, the collision log) and outlives a test, so whoever sets it must
 * reset it. The remaining tests start and stop the weapons module and measure its class pools,
 * without a fixture.
 */
#include "game/weapons/space_ship_component.h"
#include "game/weapons/weapons_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/objects/weighted_event_table.h"
#include "engine/replication/net_object_context.h"
#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/gameflow_api/voucher_requests.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/impact_effects.h"
#include "game/interfaces/limpet_drone.h"
#include "game/interfaces/location_info.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/operation_mode.h"
#include "game/interfaces/pilot_death_report.h"
#include "game/interfaces/ship_destroyed.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_scene_presence.h"
#include "game/interfaces/station_part.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/unit_controller.h"
#include "game/physics/loose_octree_component.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/main_loop.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/text/symbol.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tests/game/hud/cargo_hold_fake.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace {

// How many nodes of each attach name the fake rig's model has.
struct RigNodes {
  // These counts are what the model has, not what a caller can take: a value above the caller's
  // buffer size is allowed and is how the limit on attach points gets tested.
  uint32_t siphon = 0;
  uint32_t door = 0;
  uint32_t attachDoor = 0;
  uint32_t camera = 0;  // "Camera" nodes (400s)
  // Goes into the log text and into the fake body address, so two rigs in one test need different
  // tags to be told apart.
  uint32_t tag = 0;     // names the rig in the collision log
};

// One log shared by the rigs of a test, so the order of calls across several rigs can be checked.
// It is never emptied on its own; a test clears it just before the calls it wants to see.
std::vector<std::string>& CollisionLog() {
  static std::vector<std::string> log;
  return log;
}

// The ship's rig (nodes numbered by name: 100s siphon, 200s door, 300s
// attach door) and its operation mode service, which records the modes.
class Rig final : public ComponentBase, public IKinematicRig, public IOperationMode, public ISignature {
 public:
  // The component data is read as a RigNodes block, so a prototype must add this class with
  // exactly that type; without data the model has no nodes at all.
  Rig(GameObject* owner, const void* data)
      : ComponentBase(owner, data), nodes_(data != nullptr ? *static_cast<const RigNodes*>(data) : RigNodes()) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<IOperationMode>(registry, this, clearing);
    RegisterInterface<ISignature>(registry, this, clearing);
    // The ship and the tests reach the same table through this registration, which lets a test
    // check a named value against the one the ship uses.
    RegisterInterface<GenericParamTable>(registry, &params, clearing);
  }
  GenericParamTable params;
  bool ReportState() const override { return true; }
  // Read from the static below, so the item can be chosen before the rig exists; a ship that takes
  // its item while starting finds it already there.
  ItemHandle GetItem() const override { return item; }
  // ISignature: keeps its providers.
  float GetChannel0() const override { return 0.0f; }
  float GetChannel1() const override { return 0.0f; }
  float GetChannel2() const override { return 0.0f; }
  float GetChannel3() const override { return 0.0f; }
  float GetChannel4() const override { return 0.0f; }
  float GetChannel5() const override { return 0.0f; }
  oStringA GetName() const override { return oStringA(); }
  // Keeps the bare pointer and takes no ownership. The source lives inside the ship, so the ship
  // has to take it off again before it goes.
  void AddProvider(ISignatureSource* source) override { providers.push_back(source); }
  // The counter rises per call, whether or not the source was in the list, so a second removal by
  // mistake would show as 2.
  void RemoveProvider(ISignatureSource* source) override {
    providers.erase(std::remove(providers.begin(), providers.end(), source), providers.end());
    ++removals;
  }
  std::vector<ISignatureSource*> providers;
  static ItemHandle item;
  // Static so that it can still be read after the rig has been destroyed together with its ship.
  static int removals;
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  // Returns how many nodes the model has, but writes no more than the capacity. With nine siphon
  // nodes and room for eight it writes 100 to 107 and returns 9, so the caller has to clamp the
  // result itself.
  uint32_t FindNodesByName(const char* name, uint32_t* out, uint32_t capacity) const override {
    const std::string n = name;
    const uint32_t count = n == "Root!DroneAttach_SiphonCargo" ? nodes_.siphon
                           : n == "Root!CargoBayDoor"          ? nodes_.door
                           : n == "Root!AttachCargoBayDoor"    ? nodes_.attachDoor
                           : n == "Camera"                     ? nodes_.camera
                                                               : 0;
    // The base tells a test which name was matched. An unknown name also falls through to 300, but
    // its count is 0, so nothing is written for it.
    const uint32_t base = n == "Root!DroneAttach_SiphonCargo" ? 100
                          : n == "Root!CargoBayDoor"          ? 200
                          : n == "Camera"                     ? 400
                                                              : 300;
    for (uint32_t i = 0; i < count && i < capacity; ++i) out[i] = base + i;
    return count;
  }
  void ExcludeCollisionsWithRig(const IKinematicRig*) override { Note("exclude rig"); }
  void ExcludeCollisionsWithBody(oPhysics::RigidBody*) override { Note("exclude body"); }
  void RestoreCollisionsWithRig(const IKinematicRig*) override { Note("restore rig"); }
  void RestoreCollisionsWithBody(oPhysics::RigidBody*) override { Note("restore body"); }
  // The pointer is just a number made from the tag, 0x1001 for tag 1. It may be compared but never
  // dereferenced.
  void CollectBodies(std::vector<oPhysics::Body*>* bodies) const override {
    bodies->push_back(reinterpret_cast<oPhysics::Body*>(static_cast<uintptr_t>(0x1000u + nodes_.tag)));
  }
  void Note(const char* what) const { CollisionLog().push_back(std::to_string(nodes_.tag) + " " + what); }
  void SetRequestedMode(int32_t) override {}
  // Records the request without changing what GetMode answers. A test that wants the ship to see a
  // certain mode sets the field itself.
  void SelectMode(int32_t index) override { modes.push_back(index); }
  bool IsModeAvailable(int32_t) const override { return true; }
  int32_t GetMode() const override { return mode; }

  std::vector<int32_t> modes;
  int32_t mode = 0;

 private:
  RigNodes nodes_;
};

ItemHandle Rig::item;
int Rig::removals = 0;

// A ship item whose ship record (definition word 11) holds the hull mass
// at word 1 and the signature floats at words 8, 9 and 10, bound through a
// scope that answers every name with it.
class ShipItem {
 public:
  // Needs a started ResourceArena, because both blocks come from it. They are cleared first, so
  // the words not written below read as zero.
  ShipItem() : scope_(new Scope()) {
    ResourceArena* arena = ResourceArena::Get();
    root_ = static_cast<uint32_t*>(arena->Allocate(4 * 23));
    record_ = static_cast<uint32_t*>(arena->Allocate(4 * 11));
    std::memset(root_, 0, 4 * 23);
    std::memset(record_, 0, 4 * 11);
    // The word index travels as a float beside its value and is cast back for the copy. The value
    // is copied bit by bit because the record consists of 32-bit words: word 8 gets the bits of
    // 3.0f, not the integer 3.
    const float values[][2] = {{1, 50.0f}, {8, 3.0f}, {9, 1.0f}, {10, 2.0f}};
    for (const auto& v : values) std::memcpy(record_ + static_cast<uint32_t>(v[0]), &v[1], 4);
    // The definition refers to the record by its offset in the arena, not by a pointer, which
    // would not fit a 32-bit word on a 64-bit build.
    root_[11] = arena->OffsetOf(record_);
    entry_.recordWords[11] = 11;
    // The scope's entry is pointed at the definition before the reference is made, so that whoever
    // resolves the reference finds the data in place.
    scope_->entry.dataWord = reinterpret_cast<uintptr_t>(root_);
    entry_.name = "ShipOfTest";
    entry_.key = ItemKeyOfName("ShipOfTest");
    entry_.definition = ResourceRef(oStringA("ShipOfTest:item"), scope_);
  }
  // The reference goes first, while its scope is still there; then the scope loses the count it
  // was created with, and last the blocks return to the arena. The arena must still be running,
  // which is why the fixture resets the item before stopping it.
  ~ShipItem() {
    entry_.definition = ResourceRef();
    scope_->Release();
    ResourceArena::Get()->Free(record_);
    ResourceArena::Get()->Free(root_);
  }
  // A copy would release the scope and free the two arena blocks a second time.
  ShipItem(const ShipItem&) = delete;
  ShipItem& operator=(const ShipItem&) = delete;
  // The handle is made from the entry inside this object, so the ShipItem must outlive the ships
  // and handles that use it. The cast is needed because FromEntry takes a non-const entry.
  ItemHandle Handle() const { return ItemHandle::FromEntry(const_cast<ItemEntry*>(&entry_)); }

 private:
  struct Scope : ResourceObject {
    ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
    ResourceEntry entry;
  };
  Scope* scope_;
  uint32_t* root_ = nullptr;
  uint32_t* record_ = nullptr;
  ItemEntry entry_;
};

// A drone (ILimpetDrone) or a hardpoint module (IHardpoint).
class Part final : public ComponentBase, public ILimpetDrone, public IHardpoint, public IAmmoConsumer {
 public:
  // Takes no settings from its data. Besides drones and modules, tests use this class for objects
  // that just need to exist, such as pilots and killers that are compared by handle.
  Part(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILimpetDrone>(registry, this, clearing);
    RegisterInterface<IHardpoint>(registry, this, clearing);
    RegisterInterface<IAmmoConsumer>(registry, this, clearing);
  }
  ItemHandle GetAmmunition() const override { return ItemHandle(); }
  void SetAmmunition(const ItemHandle&) override {}
  void OnContactMade(uint32_t) override {}
  // Counts the calls that switch it on and ignores those that switch it off. A drone told to give
  // up its claim is recognised by this count.
  void OnEcm(bool on) override { ecm += on ? 1 : 0; }
  void SetMiningCountdown(float) override {}
  void SetSlotIndex(int32_t index) override { slot = index; }
  int32_t GetSlotIndex() const override { return slot; }

  int ecm = 0;
  // Stays at -1 until the ship's module list hands out an index, so a part that was never added
  // differs from one in slot 0.
  int32_t slot = -1;
};

// The pilot's seat of a ship: whether the local player flies it and the
// module of the "ShipCockpit" slot.
class Seat final : public ComponentBase, public IShipControl, public IModuleProvider {
 public:
  Seat(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IModuleProvider>(registry, this, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return flown; }
  // Any other slot name yields an empty handle, so the cockpit is found only if the ship asks for
  // exactly this name.
  GameObjectHandle ModuleInSlotByName(const char* name) const override {
    return std::string(name) == "ShipCockpit" ? cockpit : GameObjectHandle();
  }
  // A ship with a Seat counts as the local player's unless a test says otherwise. The switches and
  // values tests set on a Seat, such as the hardpoint switch, the activity and the owner flag, are
  // inherited rather than declared here, and the ship writes some of them back.
  bool flown = true;
  GameObjectHandle cockpit;
};

// A pilot's player character, which records what its ship tells it.
class Captain final : public ComponentBase, public IPlayerCharacter {
 public:
  Captain(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  // Appends instead of overwriting, so that being told twice is visible as two entries.
  void SetShipDestroyed(int32_t value) override { destroyed.push_back(value); }
  void SetKilledBy(const GameObjectHandle& killer) override { killers.push_back(killer); }
  std::vector<int32_t> destroyed;
  std::vector<GameObjectHandle> killers;
};

// Counts the runs of the ship-destroyed hub.
struct DestroyedWatch {
  // Tests run the hub with a null event just to bring a subscription into force; such a run must
  // not count as a destruction.
  bool OnDestroyed(const ShipDestroyedEvent* event) {
    if (event != nullptr) ships.push_back(event->ship);
    return false;
  }
  // The hub is global while the watch is a local of a test, so the slot has to be unsubscribed
  // before the watch goes out of scope.
  SubscriberSlot slot;
  std::vector<GameObjectHandle> ships;
};
// Ties the slot and the method together for the hub. Subscribing and unsubscribing must be given
// this same object.
const UpdatePass<DestroyedWatch, &DestroyedWatch::slot, const ShipDestroyedEvent*, &DestroyedWatch::OnDestroyed>
    kDestroyedWatch;

// What the ship's passes talk to besides its control block: the messages,
// the fire groups, the frame shift drive, supercruise, the hull's damage,
// the local player and the audio conditions; each records what it is told.
class Bridge final : public ComponentBase,
                     public IShipMessages,
                     public IFireGroups,
                     public IFrameShiftDrive,
                     public ISupercruise,
                     public IDamageable,
                     public IPlayerService,
                     public IAudioConditions,
                     public IShipDocking {
 public:
  Bridge(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipMessages>(registry, this, clearing);
    RegisterInterface<IFireGroups>(registry, this, clearing);
    RegisterInterface<IFrameShiftDrive>(registry, this, clearing);
    RegisterInterface<ISupercruise>(registry, this, clearing);
    RegisterInterface<IDamageable>(registry, this, clearing);
    RegisterInterface<IPlayerService>(registry, this, clearing);
    RegisterInterface<IAudioConditions>(registry, this, clearing);
    RegisterInterface<IShipDocking>(registry, this, clearing);
  }
  // One flag answers both this and IsInsideStation, so a landed ship in these tests is at the same
  // time inside a station.
  bool IsLanded() const override { return landed; }
  GameObjectHandle GetStation() const override { return station; }
  bool IsInsideStation() const override { return landed; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  // Channel and text are joined into one string, such as "0 $Hardpoints_Deploy;", so a whole
  // frame's output can be compared as a list and a wrong channel fails like a wrong text.
  void Broadcast(int32_t channel, const oStringA& message) override {
    messages.push_back(std::to_string(channel) + " " + message.Text());
  }
  int32_t GetCurrentGroup() const override { return 2; }
  // Answers yes just for group 2, the one reported as current. A ship asking about some other
  // group would be told it has no weapons and would give the warning the test rules out.
  bool HasWeapons(int32_t group) const override { return group == 2 && weapons; }
  void SetSetupFlag(uint32_t) override {}
  bool IsJumping() const override { return jumping; }
  bool IsSupercruising() const override { return cruising; }
  void ToLocal(oVector4*, oVector4*) const override {}
  IDamageable* GetSubReceiver(const oVector4&) override { return nullptr; }
  // Copies the hit record's first word as it arrives and leaves the record alone, so a test can
  // check the value the ship puts in before the hull answers.
  void ApplyDoseAt(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                   const DamageInfo& dose, uint16_t partName, HitRecord& hit) override {
    doses.push_back({position, direction, opposite, dose, partName, hit.first});
  }
  void AddDose(const DamageInfo&, uint16_t) override {}
  bool IsLocalPlayers() const override { return false; }
  GameObjectHandle GetLocalCharacter() const override { return localPilot; }
  GameObjectHandle GetLocalShip() const override { return GameObjectHandle(); }
  void SetLocationFlag(uint32_t) override {}
  void ResetLocationValue() override {}
  void ShipKilledByLocalPlayer(const GameObjectHandle& ship) override { kills.push_back(ship); }

  // The recorder fills this by position, so the order of the fields must stay that of its
  // initializer list: position, direction, opposite, dose, part name, hit word.
  struct Dose {
    oVector4 position, direction, opposite;
    DamageInfo dose;
    uint16_t partName;
    uint32_t hitWord;
  };
  std::vector<std::string> messages;
  std::vector<Dose> doses;
  std::vector<GameObjectHandle> kills;
  GameObjectHandle localPilot;
  GameObjectHandle station;
  bool weapons = false;
  bool landed = false;
  bool jumping = false;
  bool cruising = false;
};

// The vessel's impact-effects service: the keys it has ready, the keys it
// was asked about and the attachments it was handed.
class Effects final : public ComponentBase, public IImpactEffects {
 public:
  Effects(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IImpactEffects>(registry, this, clearing);
  }
  void AddAttachment(const std::shared_ptr<const ImpactEffectAttachment>& attachment) override {
    attachments.push_back(attachment);
  }
  // Notes the question before answering it, so a test can check which keys were asked, in which
  // order and how often. The method is const, hence the mutable list.
  bool IsEntryReady(uint32_t key) const override {
    asked.push_back(key);
    return ready.count(key) != 0;
  }
  // Static so that a test can choose the ready keys before the component exists and add one while
  // the ship is already being torn down.
  static std::set<uint32_t> ready;
  std::vector<std::shared_ptr<const ImpactEffectAttachment>> attachments;
  mutable std::vector<uint32_t> asked;
};
std::set<uint32_t> Effects::ready;

class SpaceShipTest : public ::testing::Test {
 protected:
  // The arena and the symbol table come up before any object, and the id source is in place before
  // the system is built on the context. The factory refers to the system and is therefore made
  // last; TearDown undoes this in the opposite direction. A failed assertion ends the setup at
  // that point.
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);  // the parameters' names
    context_.GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(context_);
    // Whatever a derived fixture registers in this registry can be found by every object of the
    // system, without being a component of the ship or of its parent.
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
  }
  // The order matters: objects are shut down while the system still runs passes, then the
  // prototypes, factory and system go, then the ship item, which frees arena memory, and finally
  // the symbol table and the arena.
  void TearDown() override {
    // The clock is static on the class, and the one test that sets it uses a local variable that
    // is already gone here. Left in place, the pointer would be read by the ships of the next
    // test.
    SpaceShip::SetClock(nullptr);
    for (GameObjectHandle& h : objects_) h.KillObject(0);
    objects_.clear();
    // A kill is carried out by later passes, not inside KillObject, so a few passes are run to let
    // the shutdowns finish before the system is destroyed.
    for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    item_.reset();
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }
  // Makes one object from a new prototype; names may repeat, since each call builds its own. Every
  // component is given a RigNodes block, used or not, and a default one gives SpaceShip an
  // all-zero definition. The prototype stays in the fixture until TearDown, and the object is
  // listed there to be killed.
  GameObjectHandle Make(const char* name, const std::vector<std::pair<const char*, RigNodes>>& components,
                        bool live = true) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    for (const auto& [cls, data] : components) {
      EXPECT_TRUE(prototypes_.back()->AddComponent(cls, &data, sizeof(data)));
    }
    GameObjectHandle object = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
    objects_.push_back(object);
    if (live) GoLive(object);
    return object;
  }
  // Starting up is spread over passes because components may not be ready at once. The loop ends
  // as soon as the object is live and gives up after the given number, so callers check IsLive
  // themselves. It may be called again on an object that is still starting.
  void GoLive(const GameObjectHandle& object, int passes = 20) {
    GameObject::FromHandle(object)->GoLive();
    for (int i = 0; i < passes && !object.IsLive(); ++i) system_->RunPass(0.016f);
  }
  // The smallest ship: a rig and the ship component. Services such as the control block or
  // messages are absent, so tests using it also show that the ship copes without them.
  GameObjectHandle Ship(RigNodes nodes = {}, bool live = true) {
    return Make("Ship", {{"Rig", nodes}, {SpaceShip::kClassName, RigNodes()}}, live);
  }
  // The downcast is valid because SpaceShip is the one class in these objects that registers
  // ISpaceShip. A missing interface gives null, which the cast keeps.
  static SpaceShip* Of(const GameObjectHandle& ship) {
    return static_cast<SpaceShip*>(ship.GetInterfacePlain<ISpaceShip>());
  }
  // Looks up the drone interface even for modules and pilots, since Part registers all of its
  // interfaces together.
  static Part* PartOf(const GameObjectHandle& object) {
    return static_cast<Part*>(object.GetInterfacePlain<ILimpetDrone>());
  }
  static Rig* RigOf(const GameObjectHandle& ship) { return static_cast<Rig*>(ship.GetInterfacePlain<IKinematicRig>()); }

  LocalIdBlockSource blocks_;
  oNetObjectContext context_;
  ServiceRegistry global_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<GameObjectHandle> objects_;
  std::unique_ptr<ShipItem> item_;
  // The component types are members so that they exist before SetUp adds components by class name
  // and are destroyed after TearDown has taken down the system that uses them.
  ComponentType<Rig> rigType_{"Rig", 8};
  ComponentType<Part> partType_{"Part", 8};
  ComponentType<Seat> seatType_{"Seat", 2};
  ComponentType<Bridge> bridgeType_{"Bridge", 2};
  ComponentType<Captain> captainType_{"Captain", 2};
  ComponentType<SpaceShip> shipType_{SpaceShip::kClassName, 8};
  ComponentType<Effects> effectsType_{"Effects", 8};
};

// The names are tried in a fixed order, siphon nodes, then bay doors, then attach doors, and the
// first with any nodes supplies every point; the names are never mixed. A ship with 2 bay doors
// and 3 attach doors therefore gets 2 points beginning at node 200, not 5.
TEST_F(SpaceShipTest, DroneAttachPointsComeFromTheFirstNameTheModelHasAtMostEight) {
  // The braces fill RigNodes by position: siphon, door, attachDoor. Adding a field ahead of these
  // would silently change the cases.
  const struct {
    RigNodes nodes;
    int32_t count;
    uint32_t firstNode;
  } cases[] = {
      {{9, 2, 2}, 8, 100},  // nine siphon nodes: eight points
      {{0, 2, 3}, 2, 200},  // the bay doors win over the attach doors
      {{0, 0, 3}, 3, 300},
      {{0, 0, 0}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    const GameObjectHandle ship = Ship(c.nodes);
    ASSERT_TRUE(ship.IsLive());
    SpaceShip* s = Of(ship);
    EXPECT_EQ(s->GetDroneAttachPointCount(), c.count);
    EXPECT_EQ(s->GetDroneAttachNode(0), c.firstNode);
    // With no points, asking for node 0 has already given 0 instead of failing, and a claim has
    // nothing to offer and gives -1.
    if (c.count == 0) {
      const GameObjectHandle drone = Make("Drone", {{"Part", RigNodes()}});
      EXPECT_EQ(s->ClaimDroneAttachPoint(drone), -1);
    }
  }
}

// Follows the claim mask, in which bit k stands for point k. Three claims on three points give
// 0b111, which is 7; freeing point 1 clears bit 1 and leaves 0b101, which is 5.
TEST_F(SpaceShipTest, ClaimsTakeFreePointsUntilNoneIsLeftAndADoubleClaimMakesTheDroneGiveUp) {
  const GameObjectHandle ship = Ship({3, 0, 0});
  SpaceShip* s = Of(ship);
  // A set, because the test doesn't fix the order in which free points are handed out, only that
  // none is handed out twice.
  std::set<int32_t> taken;
  std::vector<GameObjectHandle> drones;
  for (int i = 0; i < 3; ++i) {
    drones.push_back(Make("Drone", {{"Part", RigNodes()}}));
    const int32_t k = s->ClaimDroneAttachPoint(drones.back());
    ASSERT_GE(k, 0);
    EXPECT_TRUE(taken.insert(k).second) << "a free point each time";
  }
  EXPECT_EQ(s->ClaimMask(), 0x7);
  const GameObjectHandle late = Make("Drone", {{"Part", RigNodes()}});
  EXPECT_EQ(s->ClaimDroneAttachPoint(late), -1);

  // A claim reaching the authority for a point already claimed.
  s->ClaimOnAuthority(1, late);
  // The point stays with the first drone and the late one is told to stop. This covers two drones
  // choosing the same point before either choice has reached the authority.
  EXPECT_EQ(PartOf(late)->ecm, 1);
  EXPECT_EQ(s->ClaimMask(), 0x7);
  // Indices past the count are refused; a release frees the point once.
  s->ClaimOnAuthority(5, late);
  s->ReleaseDroneAttachPoint(7);
  EXPECT_EQ(s->ClaimMask(), 0x7);
  // The second release finds the bit already clear and changes nothing. A toggle instead of a
  // clear would claim the point again and leave 7.
  s->ReleaseDroneAttachPoint(1);
  s->ReleaseDroneAttachPoint(1);
  EXPECT_EQ(s->ClaimMask(), 0x5);
  // Bit 1 is the only clear one among the three, so this claim has exactly one possible answer.
  EXPECT_EQ(s->ClaimDroneAttachPoint(late), 1);
}

TEST_F(SpaceShipTest, TheFirstKillerReportStays) {
  const GameObjectHandle ship = Ship();
  const GameObjectHandle first = Make("Pilot", {{"Part", RigNodes()}});
  const GameObjectHandle second = Make("Pilot", {{"Part", RigNodes()}});
  SpaceShip* s = Of(ship);
  // Pilot and ship get the same handle here because only the comparison with the second report
  // matters; the two values are stored separately.
  s->ReportKiller(first, first);
  s->ReportKiller(second, second);
  EXPECT_EQ(s->GetKillerPilot(), first);
  EXPECT_EQ(s->GetKillerShip(), first);
}

// With frames of 0.25 s, two passes leave 0.6 - 0.5 = 0.1 s of the delay, so the ship is still
// held back. The third takes it to about -0.15, which is why the end value is checked as at most
// zero and not as exactly zero.
TEST_F(SpaceShipTest, AStartupDelayHoldsReadinessForThatMuchFrameTime) {
  ApplicationClock clock;
  // Called once, so each pass counts the same 0.25 s. The delay is paid from this clock and not
  // from the 0.016 s handed to RunPass, which would need far more than two passes to use up 0.5 s.
  clock.BeginFrame(0.25f);
  SpaceShip::SetClock(&clock);
  const GameObjectHandle ship = Ship({}, false);
  // Set before going live, because the delay holds back readiness and has no use once the ship is
  // live.
  Of(ship)->SetStartupDelay(0.6f);
  GoLive(ship, 2);
  EXPECT_FALSE(ship.IsLive()) << "0.5 s of the delay gone";
  GoLive(ship, 20);
  EXPECT_TRUE(ship.IsLive());
  EXPECT_LE(Of(ship)->StartupDelay(), 0.0f);
}

// Removing a module empties its entry instead of closing the gap. Modules have been told their own
// index, so moving the laser from 1 to 0 would leave it with a wrong one.
TEST_F(SpaceShipTest, TheHardpointListKeepsIndicesWhenAModuleGoes) {
  const GameObjectHandle ship = Ship();
  auto* list = ship.GetInterfacePlain<IShipModuleList>();
  ASSERT_NE(list, nullptr);
  const GameObjectHandle gun = Make("Gun", {{"Part", RigNodes()}});
  const GameObjectHandle laser = Make("Laser", {{"Part", RigNodes()}});
  list->Add(gun);
  list->Add(laser);
  EXPECT_EQ(PartOf(gun)->slot, 0);
  EXPECT_EQ(PartOf(laser)->slot, 1);
  list->Remove(gun);
  // The count is the length of the list, holes included. Code that walks it has to expect empty
  // handles and null interfaces in between.
  EXPECT_EQ(list->Count(), 2);
  EXPECT_FALSE(list->GetObject(0).IsSet());
  EXPECT_EQ(list->GetHardpoint(0), nullptr);
  EXPECT_EQ(list->GetObject(1), laser);
  EXPECT_EQ(list->GetHardpoint(1), static_cast<IHardpoint*>(PartOf(laser)));
  // Indices on either side of the list give null, so a caller may pass an index it has not
  // checked.
  EXPECT_EQ(list->GetHardpoint(2), nullptr);
  EXPECT_EQ(list->GetHardpoint(-1), nullptr);
  // The ammunition consumer of each entry, cached like its hardpoint.
  EXPECT_EQ(list->GetAmmoConsumer(1), static_cast<IAmmoConsumer*>(PartOf(laser)));
  EXPECT_EQ(list->GetAmmoConsumer(0), nullptr);
  EXPECT_EQ(list->GetAmmoConsumer(2), nullptr);
  EXPECT_EQ(list->GetAmmoConsumer(-1), nullptr);
}

// The filter answers with the kill code to go on with. Code 0 passes unchanged and leaves the ship
// alone; the death code comes back as 3 on a live ship, which starts dying instead of going at
// once.
TEST_F(SpaceShipTest, TheKillFilterDefersTheDeathKillAndTheShipDies) {
  const GameObjectHandle ship = Ship();
  auto* filter = ship.GetInterfacePlain<IShipKillFilter>();
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->FilterKill(0), 0);
  EXPECT_FALSE(Of(ship)->IsDying());
  EXPECT_EQ(filter->FilterKill(SpaceShip::kDeathKillCode), 3);
  EXPECT_TRUE(Of(ship)->IsDying());
  ASSERT_EQ(RigOf(ship)->modes.size(), 1u);
  EXPECT_EQ(RigOf(ship)->modes[0], 5) << "the dying mode";
  // The ship is already dying here, with one mode recorded. The first call selects a mode once
  // more and the second does nothing, hence two entries in total.
  Of(ship)->SetDestroyed();
  Of(ship)->SetDestroyed();
  EXPECT_TRUE(Of(ship)->IsDestroyed());
  EXPECT_EQ(RigOf(ship)->modes.size(), 2u) << "once";

  // A ship that isn't live yet is answered differently, 1 instead of 3, for the same death code.
  const GameObjectHandle waiting = Ship({}, false);
  EXPECT_EQ(waiting.GetInterfacePlain<IShipKillFilter>()->FilterKill(SpaceShip::kDeathKillCode), 1);
}

TEST_F(SpaceShipTest, FlagsViewModeAndStartingValues) {
  const GameObjectHandle ship = Ship();
  SpaceShip* s = Of(ship);
  GenericParamTable& params = RigOf(ship)->params;
  ASSERT_NE(s->Headlights(), nullptr);
  // Compares addresses, not values: the ship holds a pointer to the entry in its parameter table.
  // The true passed here is a default for a missing entry; the entry exists, so it stays false, as
  // the next check shows.
  EXPECT_EQ(s->Headlights(), params.GetOrInsertBool("Option_HeadlightsEnabled", true)) << "the one live value";
  EXPECT_FALSE(*s->Headlights());
  EXPECT_EQ(*params.GetOrInsertInt("ShipDeathSeed"), static_cast<int32_t>(s->DeathSeed()));
  EXPECT_NE(s->DeathSeed(), Of(Ship())->DeathSeed()) << "each ship draws its own";
  auto* flags = ship.GetInterfacePlain<IShipFlags>();
  EXPECT_TRUE(flags->IsExempt()) << "the flag starts set";
  flags->SetExempt(false);
  EXPECT_FALSE(flags->IsExempt());
  // These are starting values that no real position would have, so a reader can tell that nothing
  // has been set. NaN is unequal to itself, so the transform has to be tested with isnan.
  EXPECT_EQ(s->GetAuxVector().x(), FLT_MAX);
  EXPECT_TRUE(std::isnan(s->CockpitTransform().translation.x()));
  // Counts from the present value, since starting up may already have marked the object. Of the
  // two calls that follow, the second sets the mode it already has and must not cause another
  // replication.
  const uint32_t marks = ship.GetObject()->DirtyMarks();
  s->SetViewMode(1);
  s->SetViewMode(1);
  EXPECT_EQ(s->GetViewMode(), 1);
  EXPECT_EQ(ship.GetObject()->DirtyMarks() - marks, 1u);
  EXPECT_NE(ship.GetInterfacePlain<IShipMarker>(), nullptr);
  GameObjectHandle self;
  ship.GetInterfacePlain<IShipHandle>()->GetHandle(&self);
  EXPECT_EQ(self, ship);
}

// Walks through the steps of the lookup in turn: the local player must fly the ship, the cockpit
// slot must hold a module, and that module's rig must have a Camera node. When a step fails the
// result is node 0, which therefore means no camera.
TEST_F(SpaceShipTest, TheCockpitCameraIsTheCameraNodeOfTheCockpitModulesRig) {
  const GameObjectHandle ship =
      Make("Ship", {{"Rig", RigNodes()}, {"Seat", RigNodes()}, {SpaceShip::kClassName, RigNodes()}});
  Seat* seat = static_cast<Seat*>(ship.GetInterfacePlain<IModuleProvider>());
  RigNodes withCamera;
  // Two cameras, so the expected 400 also shows that the first one is taken.
  withCamera.camera = 2;
  const GameObjectHandle cockpit = Make("Cockpit", {{"Rig", withCamera}});
  SpaceShip* s = Of(ship);
  EXPECT_EQ(s->GetCockpitCameraNode(), 0u) << "no module in the slot";
  seat->cockpit = cockpit;
  EXPECT_EQ(s->GetCockpitCameraNode(), 400u);
  seat->flown = false;
  EXPECT_EQ(s->GetCockpitCameraNode(), 0u) << "only for the local player";
  seat->flown = true;
  seat->cockpit = Make("Cockpit", {{"Rig", RigNodes()}});
  EXPECT_EQ(s->GetCockpitCameraNode(), 0u) << "a rig without a camera";
}

// Calls on the ship fan out to its own rig first and then to the hardpoints in list order. A
// module that is in the list but not live is left out.
TEST_F(SpaceShipTest, CollisionsAndBodiesCoverTheShipsRigAndItsLiveHardpoints) {
  RigNodes shipRig;
  shipRig.tag = 1;
  RigNodes gunRig;
  gunRig.tag = 2;
  RigNodes spareRig;
  spareRig.tag = 3;
  const GameObjectHandle ship = Make("Ship", {{"Rig", shipRig}, {SpaceShip::kClassName, RigNodes()}});
  const GameObjectHandle gun = Make("Gun", {{"Rig", gunRig}});
  // Stays in the list with a rig of its own, so if the ship forgot to check for live modules,
  // entries with tag 3 would appear in the log.
  const GameObjectHandle spare = Make("Spare", {{"Rig", spareRig}}, false);  // not going live
  auto* list = ship.GetInterfacePlain<IShipModuleList>();
  list->Add(gun);
  list->Add(spare);
  // Drops whatever was logged by earlier tests or while these objects were starting.
  CollisionLog().clear();
  SpaceShip* s = Of(ship);
  s->ExcludeCollisionsWithRig(nullptr);
  s->RestoreCollisionsWithBody(nullptr);
  EXPECT_EQ(CollisionLog(),
            (std::vector<std::string>{"1 exclude rig", "2 exclude rig", "1 restore body", "2 restore body"}));
  std::vector<oPhysics::Body*> bodies;
  s->CollectBodies(&bodies);
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(bodies[0]), 0x1001u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(bodies[1]), 0x1002u);
}

TEST_F(SpaceShipTest, TheItemComesFromTheRigAndTheSignatureFromItsShipRecordWhileLive) {
  item_ = std::make_unique<ShipItem>();
  // The rig offers the item only while the ship starts and is cleared right after. The name checks
  // below therefore prove that the ship took the item at start and doesn't ask the rig again.
  Rig::item = item_->Handle();
  const GameObjectHandle ship = Ship();
  Rig::item = ItemHandle();
  SpaceShip* s = Of(ship);
  EXPECT_STREQ(s->GetItemName().Text(), "ShipOfTest");
  ItemHandle written;
  ship.GetInterfacePlain<IShipItem>()->GetItem(&written);
  EXPECT_STREQ(written.GetName().Text(), "ShipOfTest");
  ASSERT_EQ(RigOf(ship)->providers.size(), 1u);
  const ISignatureSource* signature = RigOf(ship)->providers[0];
  // The rig was given the address of the source inside the ship, not a copy, so its channels can
  // follow the ship's state.
  EXPECT_EQ(signature, &s->Signature());
  // The record holds 3, 1 and 2 at words 8, 9 and 10; read in the order 9, 10, 8 that gives 1, 2,
  // 3, and the last three channels repeat them.
  const float expected[6] = {1.0f, 2.0f, 3.0f, 1.0f, 2.0f, 3.0f};  // words 9, 10, 8, twice
  const float got[6] = {signature->GetChannel0(), signature->GetChannel1(), signature->GetChannel2(),
                        signature->GetChannel3(), signature->GetChannel4(), signature->GetChannel5()};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], expected[i]) << i;
  Rig::removals = 0;
  ship.KillObject(0);
  // Stops at the first removal, with four passes as the limit. Checking for exactly 1 catches a
  // ship that never takes its source off as well as one that did it twice in a pass.
  for (int i = 0; i < 4 && Rig::removals == 0; ++i) system_->RunPass(0.016f);
  EXPECT_EQ(Rig::removals, 1) << "taken off at shutdown";
}

// Each impact-effect entry of the definition becomes one attachment, made
// once with the ship's item name and handle. Readiness phase 3 (asked while
// the ship is torn down) asks every entry and goes by the last one's
// answer. A list longer than the definition is refused: no attachments,
// nothing to wait for.
TEST_F(SpaceShipTest, ImpactEffectEntriesBecomeAttachmentsAndTheLastOneHoldsTheTeardown) {
  item_ = std::make_unique<ShipItem>();
  // Lays the entries directly behind the head in one block, which is how the ship finds them. The
  // size passed along with it is what lets the ship notice a count that does not fit.
  struct Definition {
    SpaceShipDefinition head;
    ImpactEffectEntry entries[2];
  };
  // Whether a case waits follows from the second entry, key 0xB2, alone: ready 0xA1 doesn't help,
  // ready 0xB2 is enough. A count of 3 needs more bytes than the two entries provide, so the whole
  // list is dropped instead of taking the two that fit.
  const struct {
    const char* name;
    uint32_t count;
    std::set<uint32_t> ready;
    bool waits;
    size_t attachments;
  } cases[] = {
      {"first ready only", 2, {0xA1}, true, 2},      {"second ready only", 2, {0xB2}, false, 2},
      {"both ready", 2, {0xA1, 0xB2}, false, 2},     {"no entries", 0, {}, false, 0},
      {"list past the definition", 3, {}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Definition definition;
    // The flag has no column of its own and follows the waiting column, so its getter is checked
    // with both values.
    definition.head.flag = c.waits ? 1u : 0u;
    definition.head.impactEffectCount = c.count;
    definition.entries[0] = {0xA1, {1, 2, 3, 4, 5, 6}};
    definition.entries[1] = {0xB2, {7, 8, 9, 10, 11, 12}};
    Effects::ready = c.ready;
    Rig::item = item_->Handle();
    // Built by hand because Make can pass nothing but RigNodes as component data. The ship is not
    // listed for TearDown either, so the test has to kill it and see it through to the end itself.
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Vessel"));
    const RigNodes nodes;
    ASSERT_TRUE(prototypes_.back()->AddComponent("Rig", &nodes, sizeof nodes));
    ASSERT_TRUE(prototypes_.back()->AddComponent("Effects"));
    ASSERT_TRUE(prototypes_.back()->AddComponent(SpaceShip::kClassName, &definition, sizeof definition));
    GameObjectHandle ship = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
    GoLive(ship);
    Rig::item = ItemHandle();
    ASSERT_TRUE(ship.IsLive());
    EXPECT_EQ(Of(ship)->HasDefinitionFlag(), c.waits);

    // Going live has run the readiness phases several times by now, so an attachment made on each
    // run would show up as extra entries.
    const Effects* effects = static_cast<const Effects*>(ship.GetInterfacePlain<IImpactEffects>());
    ASSERT_NE(effects, nullptr);
    ASSERT_EQ(effects->attachments.size(), c.attachments) << "made once, however often phase 1 runs";
    EXPECT_EQ(Of(ship)->ImpactEffectAttachments().size(), c.attachments);
    for (size_t i = 0; i < c.attachments; ++i) {
      const ImpactEffectAttachment& a = *effects->attachments[i];
      EXPECT_EQ(a.entry.key, definition.entries[i].key);
      EXPECT_EQ(std::memcmp(a.entry.values, definition.entries[i].values, sizeof a.entry.values), 0);
      EXPECT_STREQ(a.itemName.Text(), "ShipOfTest");
      EXPECT_EQ(a.ship, ship);
    }
    EXPECT_TRUE(effects->asked.empty()) << "phase 3 belongs to the teardown";

    ship.KillObject(0);
    for (int i = 0; i < 5; ++i) system_->RunPass(0.016f);
    // The interface can be found for as long as the ship component exists, so finding it after
    // five passes means the teardown is being held.
    const bool held = ship.GetInterfacePlain<ISpaceShip>() != nullptr;
    EXPECT_EQ(held, c.waits);
    if (c.count == 2 && held) {
      // Every check asks both entries, in order.
      ASSERT_GE(effects->asked.size(), 2u);
      EXPECT_EQ(effects->asked[0], 0xA1u);
      EXPECT_EQ(effects->asked[1], 0xB2u);
      // Two questions per check keep the total even. Stopping at the first entry that isn't ready
      // would break the pattern, as 0xB2 would not be asked whenever 0xA1 is missing.
      EXPECT_EQ(effects->asked.size() % 2, 0u);
    }
    // Once the last entry is ready the teardown goes on (the pass count is
    // only a hang guard).
    Effects::ready.insert(0xB2);
    // The cases that never waited leave this loop at once, as their ship has already gone.
    for (int i = 0; i < 100 && ship.GetInterfacePlain<ISpaceShip>() != nullptr; ++i) system_->RunPass(0.016f);
    EXPECT_EQ(ship.GetInterfacePlain<ISpaceShip>(), nullptr);
  }
  // The set is static, so keys left in it would count as ready in later tests.
  Effects::ready.clear();
}

// Starts are counted: two starts need two stops, and the type stays registered in between. The
// first check demands that no SpaceShip type is registered beforehand, so this test can't share a
// process state with a fixture that is still alive or a module left started.
TEST(WeaponsModule, TheShipTypeLivesFromTheFirstStartToTheLastStop) {
  EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, SpaceShip::kClassKey), nullptr);
  RegisterWeaponsModule();
  RegisterWeaponsModule();
  EXPECT_NE(FactoryRegistry::Find(gComponentFactoryRegistry, SpaceShip::kClassKey), nullptr);
  UnregisterWeaponsModule();
  EXPECT_TRUE(IsWeaponsModuleStarted());
  UnregisterWeaponsModule();
  EXPECT_FALSE(IsWeaponsModuleStarted());
  EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, SpaceShip::kClassKey), nullptr);
}

// A live ship with its seat (the control block) and its bridge.
class SpaceShipPassTest : public SpaceShipTest {
 protected:
  // The ship is live before a test begins, with its frame pass subscribed. Seat and Bridge are
  // found through their interfaces and stay valid while the ship lives.
  void SetUp() override {
    SpaceShipTest::SetUp();
    ship_ =
        Make("Ship",
             {{"Rig", RigNodes()}, {"Seat", RigNodes()}, {"Bridge", RigNodes()}, {SpaceShip::kClassName, RigNodes()}});
    ASSERT_TRUE(ship_.IsLive());
    control_ = static_cast<Seat*>(ship_.GetInterfacePlain<IShipControl>());
    bridge_ = static_cast<Bridge*>(ship_.GetInterfacePlain<IShipMessages>());
  }
  // Runs the global frame hub directly, which calls the passes of every live ship in the test and
  // not just this one. It makes no system pass, so objects neither start nor go during it.
  void Frame(float dt = 0.1f) { gFrameUpdateHub.Run(&dt); }

  GameObjectHandle ship_;
  Seat* control_ = nullptr;
  Bridge* bridge_ = nullptr;
};

// On each frame the ship first corrects the three switches to what the flight state allows and
// then compares the hardpoint switch with the state it last announced. It speaks only if the two
// differ.
TEST_F(SpaceShipPassTest, TheHardpointSwitchIsAnnouncedOnChangeAndForcedOffWhereTheFlightStateForbidsIt) {
  struct Step {
    const char* what;
    bool hardpoints, scoop, gear;
    int32_t mode;
    bool jumping, cruising;
    std::vector<std::string> messages;
    bool hardpointsAfter, scoopAfter, gearAfter;
  };
  // The steps build on one another and can't be reordered. The warning in the first is given just
  // once, and step five announces a retraction because step four left the hardpoints out. Step six
  // asks for them again but is forced back to the state already announced, so it stays silent.
  const Step steps[] = {
      {"deploy without weapons in the group",
       true,
       false,
       false,
       0,
       false,
       false,
       {"0 $Hardpoints_Deploy;", "1 $NoFiregroupsDefined;"},
       true,
       false,
       false},
      {"no change", true, false, false, 0, false, false, {}, true, false, false},
      {"retract", false, false, false, 0, false, false, {"0 $Hardpoints_Retract;"}, false, false, false},
      {"deploy again: the warning was given",
       true,
       false,
       false,
       0,
       false,
       false,
       {"0 $Hardpoints_Deploy;"},
       true,
       false,
       false},
      {"the mode forces them in", true, true, true, 3, false, false, {"0 $Hardpoints_Retract;"}, false, false, true},
      {"still forced in: nothing to say", true, false, false, 3, false, false, {}, false, false, false},
      {"a jump forces all three off", true, true, true, 0, true, false, {}, false, false, false},
      {"supercruise keeps the hardpoints",
       true,
       true,
       true,
       0,
       false,
       true,
       {"0 $Hardpoints_Deploy;"},
       true,
       false,
       false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    bridge_->messages.clear();
    // The switches are both input and output: set here as the pilot's wish, corrected in place by
    // the frame and compared below.
    control_->hardpointsDeployed = step.hardpoints;
    control_->cargoScoopLowered = step.scoop;
    control_->landingGearDown = step.gear;
    RigOf(ship_)->mode = step.mode;
    bridge_->jumping = step.jumping;
    bridge_->cruising = step.cruising;
    Frame();
    // In order, mode 3 takes back hardpoints and scoop but leaves the gear, a jump takes back all
    // three, and supercruise takes back scoop and gear while the hardpoints may go out.
    EXPECT_EQ(bridge_->messages, step.messages);
    EXPECT_EQ(control_->hardpointsDeployed, step.hardpointsAfter);
    EXPECT_EQ(control_->cargoScoopLowered, step.scoopAfter);
    EXPECT_EQ(control_->landingGearDown, step.gearAfter);
  }
}

TEST_F(SpaceShipPassTest, AGroupWithWeaponsGivesNoWarning) {
  bridge_->weapons = true;
  control_->hardpointsDeployed = true;
  Frame();
  EXPECT_EQ(bridge_->messages, std::vector<std::string>{"0 $Hardpoints_Deploy;"});
}

// A frame multiplies the activity by one minus its length: 0.5 times 0.9 is 0.45, and 3.0 times
// 0.5 is 1.5. The urgency added is (6 times the activity plus 1) times the frame length, using the
// activity from before the decay.
TEST_F(SpaceShipPassTest, TheActivityDecaysEverywhereAndOnlyTheAuthorityAddsUrgency) {
  GameObject* object = GameObject::FromHandle(ship_);
  control_->activity = 0.5f;
  const uint32_t count = object->UrgencyCount();
  const float sum = object->UrgencySum();
  Frame(0.1f);
  EXPECT_FLOAT_EQ(control_->activity, 0.45f);
  EXPECT_EQ(object->UrgencyCount(), count + 1);
  // 6 times 0.5 plus 1 is 4, and over 0.1 s that gives 0.4. Using the decayed 0.45 would give 0.37
  // and fail.
  EXPECT_NEAR(object->UrgencySum() - sum, (6.0f * 0.5f + 1.0f) * 0.1f, 1e-5f);

  // An activity above 1 counts as 1; off the authority it only decays.
  control_->activity = 3.0f;
  Frame(0.5f);
  // The activity of 3 counts as 1, so the second frame adds 7 times 0.5, which is 3.5, on top of
  // the first frame's 0.4. The limit applies to the urgency only; the stored value decays from 3
  // to 1.5.
  EXPECT_NEAR(object->UrgencySum() - sum, 0.4f + 7.0f * 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(control_->activity, 1.5f);
  Of(ship_)->OnAuthorityLost();
  Frame(0.5f);
  // Still the two additions from before, although a third frame has run: without authority the
  // ship adds no urgency.
  EXPECT_EQ(object->UrgencyCount(), count + 2);
  EXPECT_FLOAT_EQ(control_->activity, 0.75f);
}

TEST_F(SpaceShipPassTest, TheHeadlightsAndTheLocalPlayersKillAreToldEveryFrame) {
  SpaceShip* s = Of(ship_);
  control_->headlightsOn = true;
  Frame();
  ASSERT_NE(s->Headlights(), nullptr);
  EXPECT_TRUE(*s->Headlights());
  EXPECT_TRUE(bridge_->kills.empty()) << "no killer recorded: no kill to tell of";

  const GameObjectHandle pilot = Make("Pilot", {{"Part", RigNodes()}});
  const GameObjectHandle other = Make("Other", {{"Part", RigNodes()}});
  bridge_->localPilot = pilot;
  // The first report can't be replaced, so the test changes who the local pilot is instead of who
  // the killer was.
  s->ReportKiller(other, other);
  Frame();
  EXPECT_TRUE(bridge_->kills.empty()) << "killed by another pilot";
  bridge_->localPilot = other;
  Frame();
  Frame();
  // Two frames give two reports of the same kill. The ship doesn't remember having told it, so the
  // receiver has to cope with repeats.
  ASSERT_EQ(bridge_->kills.size(), 2u);
  EXPECT_EQ(bridge_->kills[0], ship_);
  control_->headlightsOn = false;
  Frame();
  EXPECT_FALSE(*s->Headlights());
}

// The request is not cleared by the ship, so the dose is repeated in each frame for as long as it
// stands. The hull takes it like any other damage, through the same interface.
TEST_F(SpaceShipPassTest, ASelfDestructRequestGivesTheAuthoritysHullADirectDoseEveryFrame) {
  Frame();
  EXPECT_TRUE(bridge_->doses.empty());
  control_->selfDestructRequest = true;
  Frame();
  Frame();
  ASSERT_EQ(bridge_->doses.size(), 2u);
  const Bridge::Dose& d = bridge_->doses[0];
  for (float amount : d.dose.amounts) EXPECT_EQ(amount, 100000.0f);
  EXPECT_TRUE(d.dose.isDirect);
  EXPECT_EQ(d.position.y(), 0.0f);
  EXPECT_EQ(d.direction.y(), 1.0f);
  EXPECT_EQ(d.opposite.y(), 0.0f);
  EXPECT_EQ(d.partName, 0u);
  // The record goes in already marked as holding no hit, so a hull that writes nothing leaves a
  // recognisable value.
  EXPECT_EQ(d.hitWord, HitRecord::kNoHitWord);
  Of(ship_)->OnAuthorityLost();
  Frame();
  EXPECT_EQ(bridge_->doses.size(), 2u) << "only the authority applies it";
}

// Once a ship has gone, the global frame hub must not call it any more. The bridge sits on the
// parent, where the child finds its services too, because a bridge on the ship itself would vanish
// along with the messages to be counted.
TEST_F(SpaceShipPassTest, TheShipLeavesItsPassesWhenItGoes) {
  // A ship under a parent that carries its bridge, which outlives it.
  const GameObjectHandle dock = Make("Dock", {{"Bridge", RigNodes()}});
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Child"));
  for (const char* cls : {"Rig", "Seat", SpaceShip::kClassName}) {
    RigNodes none;
    EXPECT_TRUE(prototypes_.back()->AddComponent(cls, &none, sizeof none));
  }
  GameObjectHandle child = factory_->CreateFromPrototype(*prototypes_.back(), true, dock);
  GoLive(child);
  ASSERT_TRUE(child.IsLive());
  auto* bridge = static_cast<Bridge*>(dock.GetInterfacePlain<IShipMessages>());
  auto* seat = static_cast<Seat*>(child.GetInterfacePlain<IShipControl>());
  bridge->weapons = true;
  seat->hardpointsDeployed = true;
  Frame();
  EXPECT_EQ(bridge->messages, std::vector<std::string>{"0 $Hardpoints_Deploy;"});
  // Leaves a change waiting to be announced. If the frame pass were still subscribed, the next run
  // would add a retraction.
  seat->hardpointsDeployed = false;
  child.KillObject(0);
  // Two objects remain when the child has gone: the fixture's own ship and the dock.
  for (int i = 0; i < 4 && system_->ObjectCount() > 2; ++i) system_->RunPass(0.016f);
  Frame();
  EXPECT_EQ(bridge->messages.size(), 1u) << "no retraction from a ship that has gone";
}

// Settling means running the destroyed hub and telling the pilot, and it takes both the authority
// and a ship that isn't dying yet. The dying mode is selected in all three cases, and a repeated
// call changes nothing.
TEST_F(SpaceShipPassTest, TheAuthoritySettlesADestructionOutsideTheDeathSequenceOnce) {
  struct Case {
    const char* what;
    bool authority, dying;
    bool settled;  // the hub ran and the pilot was told
  } cases[] = {
      {"the authority", true, false, true},
      {"the authority of a dying ship", true, true, false},
      {"another machine", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A ship is destroyed only once, so each case needs a new one.
    const GameObjectHandle ship =
        Make("Ship",
             {{"Rig", RigNodes()}, {"Seat", RigNodes()}, {"Bridge", RigNodes()}, {SpaceShip::kClassName, RigNodes()}});
    const GameObjectHandle pilot = Make("Pilot", {{"Captain", RigNodes()}});
    const GameObjectHandle killer = Make("Killer", {{"Part", RigNodes()}});
    static_cast<Seat*>(ship.GetInterfacePlain<IShipControl>())->pilot = pilot;
    SpaceShip* s = Of(ship);
    s->ReportKiller(killer, killer);
    // Enters the death sequence by way of the kill filter, as a real death kill would, before
    // SetDestroyed is called.
    if (c.dying) s->FilterKill(SpaceShip::kDeathKillCode);
    if (!c.authority) s->OnAuthorityLost();
    DestroyedWatch watch;
    SubscriberSlot::SubscribeHub(watch.slot, gShipDestroyedHub, kDestroyedWatch);
    const ShipDestroyedEvent* none = nullptr;
    // A subscription comes into force with a run of the hub, so without this one the first real
    // event could be missed.
    gShipDestroyedHub.Run(&none);  // the subscription is committed
    watch.ships.clear();
    // In the dying case the filter has already recorded a mode 5. Without the clear, that case
    // would end with two entries instead of one.
    RigOf(ship)->modes.clear();
    s->SetDestroyed();
    s->SetDestroyed();
    EXPECT_EQ(watch.ships.size(), c.settled ? 1u : 0u);
    if (c.settled) {
      EXPECT_EQ(watch.ships[0], ship);
    }
    auto* captain = static_cast<Captain*>(pilot.GetInterfacePlain<IPlayerCharacter>());
    EXPECT_EQ(captain->destroyed, c.settled ? std::vector<int32_t>{1} : std::vector<int32_t>{});
    EXPECT_EQ(captain->killers, c.settled ? std::vector<GameObjectHandle>{killer} : std::vector<GameObjectHandle>{});
    EXPECT_EQ(RigOf(ship)->modes, std::vector<int32_t>{5}) << "the death sequence in every case, once";
    SubscriberSlot::UnsubscribeHub(watch.slot, gShipDestroyedHub, kDestroyedWatch);
    // Runs the hub again after the unsubscription, while the watch still exists, so the hub has
    // dealt with the slot before the watch goes out of scope.
    gShipDestroyedHub.Run(&none);
  }
}

// Being landed overrides the answer and not the stored value. Mode 3 comes back on take-off
// without being set or replicated again.
TEST_F(SpaceShipPassTest, ALandedShipShowsViewModeOne) {
  SpaceShip* s = Of(ship_);
  s->SetViewMode(3);
  EXPECT_EQ(s->GetViewMode(), 3);
  bridge_->landed = true;
  EXPECT_EQ(s->GetViewMode(), 1);
  bridge_->landed = false;
  EXPECT_EQ(s->GetViewMode(), 3) << "the replicated mode is kept";
}

// Three things make a ship exempt: its own flag, being owned, or not having the authority. The
// flag is off throughout, so the other two are seen on their own.
TEST_F(SpaceShipPassTest, AnOwnedShipIsExemptWhateverItsFlag) {
  auto* flags = ship_.GetInterfacePlain<IShipFlags>();
  flags->SetExempt(false);
  control_->owned = true;
  EXPECT_TRUE(flags->IsExempt());
  control_->owned = false;
  EXPECT_FALSE(flags->IsExempt());
  Of(ship_)->OnAuthorityLost();
  EXPECT_TRUE(flags->IsExempt());
}

// The ship's place in its location and the scene's record of it: the
// location's transform and what the scene presence is told.
class Presence final : public ComponentBase, public ILocation, public IShipScenePresence {
 public:
  Presence(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IShipScenePresence>(registry, this, clearing);
  }
  // The ship reads its place from here, and tests move the ship by writing the field. Nothing in
  // the fake changes it.
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  void MarkNotOwned() override { ++notOwned; }
  // Keeps each transform, so both the number of times the scene was told and the last value can be
  // checked.
  void SetTransform(const oMatrix44& t) override { told.push_back(t); }
  oMatrix44 transform = oMatrix44::Identity();
  std::vector<oMatrix44> told;
  int notOwned = 0;
};

// Counts a location's scene items and keeps the last one found.
struct ItemCounter final : IOctreeSceneVisitor {
  void Visit(OctreeSceneItem* item) override {
    ++count;
    // The item belongs to its ship; the pointer is good only until that ship is torn down.
    last = item;
  }
  int count = 0;
  OctreeSceneItem* last = nullptr;
};

// Ships in a location object that holds the loose octree of scene items
// and the frame-of-reference shift hub.
class SpaceShipSceneTest : public SpaceShipTest {
 protected:
  // The shift hub must be registered before a ship is made, as ships look it up when they start.
  // The location comes next, because ships are created with it as their parent.
  void SetUp() override {
    SpaceShipTest::SetUp();
    global_.Register(InterfaceIdFor<ObjectFORShiftHub>(), &shiftHub_);
    location_ = Make("Location", {{LooseOctreeComponent::kClassName, RigNodes()}});
  }
  // A ship in the location, set up by `before` ahead of going live.
  GameObjectHandle ShipHere(const std::function<void(const GameObjectHandle&)>& before = {}) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("ShipHere"));
    for (const char* cls : {"Rig", "Seat", "Bridge", "Presence", SpaceShip::kClassName}) {
      RigNodes none;
      EXPECT_TRUE(prototypes_.back()->AddComponent(cls, &none, sizeof none));
    }
    GameObjectHandle ship = factory_->CreateFromPrototype(*prototypes_.back(), true, location_);
    objects_.push_back(ship);
    // Set between creation and going live, because the ship tells the scene its place while it
    // starts. The three coordinates differ, so a mixed-up axis would be noticed.
    PresenceOf(ship)->transform.translation = oVector4(5.0f, 6.0f, 7.0f, 1.0f);
    // The hook runs while the ship exists but has not started, the one moment for settings that
    // decide what going live does, such as freezing or supercruise.
    if (before) before(ship);
    GoLive(ship);
    EXPECT_TRUE(ship.IsLive());
    return ship;
  }
  static Presence* PresenceOf(const GameObjectHandle& ship) {
    return static_cast<Presence*>(ship.GetInterfacePlain<IShipScenePresence>());
  }
  // The sphere reaches 1000 around the origin, well past the positions used here; the farthest,
  // (50, 60, 70), is about 105 away.
  ItemCounter Items() {
    ItemCounter counter;
    location_.GetInterfacePlain<ILooseOctree>()->QuerySphere(oVector4::Zero(), oVector4::Splat(1000.0f), &counter);
    return counter;
  }
  void Frame(float dt = 0.1f) { gFrameUpdateHub.Run(&dt); }

  SubscriberHub shiftHub_;
  GameObjectHandle location_;
  ComponentType<Presence> presenceType_{"Presence", 4};
  ComponentType<LooseOctreeComponent> octreeType_{LooseOctreeComponent::kClassName, 2};
};

// The location counts the items of all its ships, so each case has to see its ship out before the
// next begins; otherwise the expected count of 1 would be 2.
TEST_F(SpaceShipSceneTest, ALiveShipHasASceneItemThatFollowsItUnlessItsPositionIsFrozen) {
  const struct {
    const char* what;
    bool frozen, cruising;
    int items;
    bool unbounded;
  } cases[] = {
      {"in normal space", false, false, 1, false},
      {"in supercruise: unbounded", false, true, 1, true},
      {"frozen: none", true, false, 0, false},
  };
  for (const auto& c : cases) {
    const GameObjectHandle ship = ShipHere([&](const GameObjectHandle& s) {
      static_cast<Bridge*>(s.GetInterfacePlain<IShipMessages>())->cruising = c.cruising;
      if (c.frozen) Of(s)->FreezeScenePosition();
    });
    Presence* presence = PresenceOf(ship);
    ItemCounter found = Items();
    ASSERT_EQ(found.count, c.items) << c.what;
    // Going live tells the scene where the ship is, unless frozen.
    EXPECT_EQ(presence->told.size(), c.frozen ? 0u : 1u) << c.what;
    if (c.items == 1) {
      EXPECT_EQ(found.last, Of(ship)->SceneItem()) << c.what;
      EXPECT_EQ(found.last->Handle(), ship) << c.what;
      EXPECT_EQ(found.last->IsUnbounded(), c.unbounded) << c.what;
      EXPECT_EQ(found.last->position.y(), 6.0f) << c.what;
    }

    // Each frame the item moves with the ship and the scene takes its
    // transform (a frozen ship's too).
    presence->transform.translation = oVector4(50.0f, 60.0f, 70.0f, 1.0f);
    Frame();
    // One transform from going live and one from the frame make two. The frozen ship skips the
    // first, so it has one.
    EXPECT_EQ(presence->told.size(), c.frozen ? 1u : 2u) << c.what;
    EXPECT_EQ(presence->told.back().translation.y(), 60.0f) << c.what;
    if (c.items == 1) {
      EXPECT_EQ(Items().last->position.y(), 60.0f) << c.what;
    }

    // Going, the ship takes its item out of the location.
    ship.KillObject(0);
    for (int i = 0; i < 8 && GameObject::FromHandle(ship) != nullptr; ++i) system_->RunPass(0.016f);
    EXPECT_EQ(Items().count, 0) << c.what;
  }
}

// The first frame tells the scene and the second must not repeat it. An owned ship never tells it,
// which leaves its count at 0.
TEST_F(SpaceShipSceneTest, TheAuthorityTellsTheSceneOnceWhenTheShipIsNotOwned) {
  for (bool owned : {true, false}) {
    const GameObjectHandle ship = ShipHere(
        [&](const GameObjectHandle& s) { static_cast<Seat*>(s.GetInterfacePlain<IShipControl>())->owned = owned; });
    Frame();
    Frame();
    EXPECT_EQ(PresenceOf(ship)->notOwned, owned ? 0 : 1) << owned;
  }
}

TEST_F(SpaceShipSceneTest, AFrameShiftHandsTheSceneTheShiftCarriedThroughTheShipsTransform) {
  const GameObjectHandle ship = ShipHere();
  Presence* presence = PresenceOf(ship);
  // The ship turned a quarter about Z (X to Y) at (10, 0, 0); the shift
  // moves one along X.
  presence->transform.rows[0] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  presence->transform.rows[1] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
  presence->transform.translation = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
  oMatrix44 shift = oMatrix44::Identity();
  shift.translation = oVector4(1.0f, 0.0f, 0.0f, 1.0f);
  // Drops the transform told when the ship went live, so the one entry expected below can come
  // only from the shift.
  presence->told.clear();
  shiftHub_.Run(&shift);
  ASSERT_EQ(presence->told.size(), 1u);
  const oMatrix44& t = presence->told[0];
  EXPECT_FLOAT_EQ(t.rows[0].y(), 1.0f);  // X turned to Y
  EXPECT_FLOAT_EQ(t.rows[1].x(), -1.0f);
  // With row vectors the shift is applied first and the ship's transform second: (1, 0, 0) turned
  // a quarter becomes (0, 1, 0), and adding (10, 0, 0) gives (10, 1, 0). The opposite order would
  // give (11, 0, 0).
  EXPECT_FLOAT_EQ(t.translation.x(), 10.0f);
  EXPECT_FLOAT_EQ(t.translation.y(), 1.0f);
  // A ship that has gone leaves the hub.
  ship.KillObject(0);
  for (int i = 0; i < 8 && GameObject::FromHandle(ship) != nullptr; ++i) system_->RunPass(0.016f);
  presence->told.clear();
  shiftHub_.Run(&shift);
  EXPECT_TRUE(presence->told.empty());
}

// --- Destruction ------------------------------------------------------------

// A pilot's object: its commander id, what it is told of destructions and
// its named parameters.
class Pilot final : public ComponentBase, public IPlayerCharacter, public IPilotDeathReport {
 public:
  Pilot(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
    RegisterInterface<IPilotDeathReport>(registry, this, clearing);
    RegisterInterface<GenericParamTable>(registry, &params, clearing);
  }
  // Separate from the id itself, so a pilot can have an id field filled and still not count as a
  // commander.
  bool HasCommanderId() const override { return hasId; }
  uint64_t GetCommanderId() const override { return id; }
  // Both reports end up as readable lines in one list, so their order, their flags and the ship
  // name in quotes can be compared in one go; an empty name shows as ''.
  void ShipDestroyedBy(bool recorded, const oStringA& name) override {
    told.push_back(std::string("destroyed by ") + (recorded ? "a pilot" : "nobody") + " in '" + name.Text() + "'");
  }
  void DestroyedShip(bool local, const oStringA& name) override {
    told.push_back(std::string("destroyed ") + (local ? "the player's " : "") + "'" + name.Text() + "'");
  }
  GenericParamTable params;
  std::vector<std::string> told;
  bool hasId = true;
  uint64_t id = 42;
};

// What the dying ship tells besides its pilots: its law (bounties of two
// factions, the killer ship it was asked about), its unit's rank and its
// cargo hold.
class Law final : public ComponentBase, public ICrimeAndLaw, public IUnitController, public hud_test::CargoHoldFake {
 public:
  Law(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICrimeAndLaw>(registry, this, clearing);
    RegisterInterface<IUnitController>(registry, this, clearing);
    RegisterInterface<ICargoContainer>(registry, this, clearing);
  }
  uint64_t GetBountyForFaction(uint64_t faction) const override {
    const auto found = bounties.find(faction);
    return found != bounties.end() ? found->second : 0;
  }
  // Adds to the caller's list and leaves what is in it. The ship asked about is noted, since
  // bounties are listed for a certain killer.
  void ListBountyFactionsPayableTo(std::vector<uint64_t>& ids, const GameObjectHandle& killer) const override {
    askedAbout.push_back(killer);
    ids.insert(ids.end(), order.begin(), order.end());
  }
  void SetLawEnforced(bool) override {}
  // Appears as rank=3 in the kill request, which keeps it apart from the marker request with rank
  // 99.
  uint32_t GetGroupRank() const override { return 3; }
  void SetState(const char*) override {}
  bool IsInState(const char*) const override { return false; }
  void AddMotivation(Duty*) override {}
  void RemoveMotivation(Duty*) override {}
  IAIPilot* GetPilot() const override { return nullptr; }
  void SetPilot(IAIPilot*) override {}
  void ClearPilot() override {}
  oStringA PreviousMotivationName() const override { return oStringA(); }
  Duty* GetActiveMotivation() const override { return nullptr; }
  void OnShipDestroyed() override { ++holdTold; }

  std::map<uint64_t, uint64_t> bounties{{7, 1500}, {9, 250}};
  // Runs against the order of the map's keys on purpose: vouchers made for 9 and then 7 show that
  // this list is followed and not the map.
  std::vector<uint64_t> order{9, 7};
  mutable std::vector<GameObjectHandle> askedAbout;
  int holdTold = 0;
};

// The station part a landed ship sits on.
class Pad final : public ComponentBase, public IStationPart {
 public:
  Pad(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStationPart>(registry, this, clearing);
  }
  void Setup(const GameObjectHandle&, const ItemHandle&, bool, float) override {}
  void OnHeldShipDestroyed() override { ++told; }
  int told = 0;
};

// A subscriber of the death-effects hub: adds one effect for each ship it
// hears of and counts the effects fired.
struct DeathEffect final : IWeightedEventCandidate {
  // A run may come with no event or no table, and then there is nothing to add to. Being the only
  // candidate, this effect is the one that fires, and OnTriggered counts it.
  bool Add(const ShipDeathEffectsEvent* event) {
    if (event != nullptr && event->effects != nullptr) {
      ships.push_back(event->ship);
      event->effects->AddCandidate(this, "Explosion", 1.0f);
    }
    return false;
  }
  void OnTriggered() override { ++fired; }
  SubscriberSlot slot;
  std::vector<GameObjectHandle> ships;
  int fired = 0;
};
const UpdatePass<DeathEffect, &DeathEffect::slot, const ShipDeathEffectsEvent*, &DeathEffect::Add> kDeathEffectPass;

// Ships destroyed with the stand-in web API behind the login.
class SpaceShipDestroyTest : public SpaceShipTest {
 protected:
  // The server has to be up before the client connects, since the port comes from it. The login
  // must be registered before any ship is destroyed, because the ship's requests go through the
  // connection it hands out.
  void SetUp() override {
    SpaceShipTest::SetUp();
    webapi_standin::StandIn::Options options;
    options.sessionFields = false;
    server_ = std::make_unique<webapi_standin::StandIn>(options);
    server_->Script(NpcKillRequest::kPath, webapi_standin::ScriptedReply());
    server_->Script(VoucherCreateRequest::kPath, webapi_standin::ScriptedReply());
    connection_ = new oWeb::WebApiConnection(client_.Connect(oStringA("127.0.0.1"), server_->Port(), false), &login_,
                                             nullptr, nullptr, false, oStringA());
    // The fixture's own count, given back in TearDown; it keeps the connection alive for the
    // login, which is just given the pointer.
    connection_->AddRef();
    login_.connection = connection_;
    // The cast picks the interface part of the fake login, which is the address the registry has
    // to hold under that interface's id.
    global_.Register(InterfaceIdFor<oWeb::IWebApiLogin>(), static_cast<oWeb::IWebApiLogin*>(&login_));
    item_ = std::make_unique<ShipItem>();
    // Stays set for the whole test, so victim and killer ship both carry the name ShipOfTest.
    Rig::item = item_->Handle();
    SubscriberSlot::SubscribeHub(effects_.slot, gShipDeathEffectsHub, kDeathEffectPass);
  }
  // The item is taken from the rig and the effect off its hub first, then server and connection
  // go, and the base fixture comes last, because it destroys the ship item. The null check covers
  // a setup that stopped before the connection was made.
  void TearDown() override {
    SubscriberSlot::UnsubscribeHub(effects_.slot, gShipDeathEffectsHub, kDeathEffectPass);
    Rig::item = ItemHandle();
    server_.reset();
    if (connection_ != nullptr) connection_->Release();
    connection_ = nullptr;
    SpaceShipTest::TearDown();
  }
  GameObjectHandle Victim() {
    return Make("Victim", {{"Rig", RigNodes()},
                           {"Seat", RigNodes()},
                           {"Bridge", RigNodes()},
                           {"Law", RigNodes()},
                           {SpaceShip::kClassName, RigNodes()}});
  }
  // Every request the server saw, once it has seen `count` of them and then
  // a marker sent after them, as "path?fields" without the session fields
  // (requests on one connection may overtake each other).
  std::vector<std::string> Requests(size_t count) {
    // Waiting for the expected number first means the marker can't be seen ahead of them. Call
    // this once per test: a marker left from an earlier call would count towards the number and
    // end the second wait at once.
    EXPECT_TRUE(oWeb::test::WaitUntil([&] { return server_->Requests().size() >= count; }));
    WebRequestContext marker;
    marker.login = &login_;
    NpcKillRequest::Send(marker, 0, 0, 99);
    std::vector<webapi_standin::RecordedRequest> all;
    auto marked = [&all] {
      for (const auto& request : all) {
        if (request.query.find("rank=99") != std::string::npos) return true;
      }
      return false;
    };
    // The marker's round trip gives a surplus request time to arrive, so a test that expects three
    // really notices a fourth in most runs.
    EXPECT_TRUE(oWeb::test::WaitUntil([&] {
      all = server_->Requests();
      return marked();
    }));
    std::vector<std::string> seen;
    for (const auto& request : all) {
      if (request.query.find("rank=99") != std::string::npos) continue;
      // Query and body are joined, so it doesn't matter which of the two carries a field. The line
      // is cut at the machine id; if there is none, find gives npos and the whole line is kept.
      const std::string fields = request.query + request.body;
      seen.push_back(request.path + "?" + fields.substr(0, fields.find("&machineId=")));
    }
    return seen;
  }
  // The uid field of a request line.
  static uint64_t Uid(const std::string& line) {
    const size_t at = line.find("&uid=");
    return at == std::string::npos ? 0 : std::stoull(line.substr(at + 5));
  }

  oWeb::test::FakeLogin login_;
  oWeb::HttpClient client_;
  oWeb::WebApiConnection* connection_ = nullptr;
  std::unique_ptr<webapi_standin::StandIn> server_;
  DeathEffect effects_;
  ComponentType<Pilot> pilotType_{"Pilot", 8};
  ComponentType<Law> lawType_{"Law", 8};
  ComponentType<Pad> padType_{"Pad", 2};
};

// Who is told what, by the killer and the machine; in every case the object
// is killed with the death code (the filter starts the death sequence) and
// the death effects fire once.
TEST_F(SpaceShipDestroyTest, TheAuthorityTellsThoseConcernedAndEveryMachineKillsTheShip) {
  // What is told depends on four things. Without authority nobody is told; the pilot and the pad
  // hear of it only for the local player's ship; the killer's pilot hears of it whenever one is
  // recorded; and requests need a computer's ship and a killer with a usable commander id, which
  // all ones is not.
  struct Case {
    const char* what;
    bool localPlayer, killer, commander, authority;
    uint64_t commanderId;
    std::vector<std::string> victimPilotTold, killerTold;
    std::vector<std::string> requests;
    bool holdTold, padTold;
  } cases[] = {
      {"the player's ship, no killer recorded",
       true,
       false,
       false,
       true,
       42,
       {"destroyed by nobody in ''"},
       {},
       {},
       true,
       true},
      {"the player's ship killed by a commander",
       true,
       true,
       true,
       true,
       42,
       {"destroyed by a pilot in 'ShipOfTest'"},
       {"destroyed the player's 'ShipOfTest'"},
       {},
       true,
       true},
      {"a computer's ship killed by a commander",
       false,
       true,
       true,
       true,
       42,
       {},
       {"destroyed 'ShipOfTest'"},
       {"1.5/vantor/npc/kill?otherCmdrId=42&uid=%ID%&rank=3",
        "1.5/vantor/voucher/create?awardedTo=42&factionId=9&value=250&type=bounty",
        "1.5/vantor/voucher/create?awardedTo=42&factionId=7&value=1500&type=bounty"},
       true,
       false},
      {"a computer's ship killed by a computer",
       false,
       true,
       false,
       true,
       42,
       {},
       {"destroyed 'ShipOfTest'"},
       {},
       true,
       false},
      {"a commander id of all ones", false, true, true, true, ~0ull, {}, {"destroyed 'ShipOfTest'"}, {}, true, false},
      {"another machine", true, true, true, false, 42, {}, {}, {}, false, false},
  };
  // Collected over all cases and compared after the loop, because the cases share one server. A
  // request wrongly sent by any case would turn up there.
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GameObjectHandle victim = Victim();
    const GameObjectHandle victimPilot = Make("VictimPilot", {{"Pilot", RigNodes()}});
    const GameObjectHandle killerPilot = Make("KillerPilot", {{"Pilot", RigNodes()}});
    const GameObjectHandle killerShip = Ship();
    const GameObjectHandle pad = Make("Pad", {{"Pad", RigNodes()}});
    auto* seat = static_cast<Seat*>(victim.GetInterfacePlain<IShipControl>());
    seat->flown = c.localPlayer;
    seat->pilot = victimPilot;
    auto* bridge = static_cast<Bridge*>(victim.GetInterfacePlain<IShipMessages>());
    // The victim is landed in every case, so a pad that isn't told about a computer's ship comes
    // from the ship's decision and not from a missing station.
    bridge->landed = true;
    bridge->station = pad;
    auto* killer = static_cast<Pilot*>(killerPilot.GetInterfacePlain<IPilotDeathReport>());
    killer->hasId = c.commander;
    killer->id = c.commanderId;
    SpaceShip* s = Of(victim);
    if (c.killer) s->ReportKiller(killerPilot, killerShip);
    if (!c.authority) s->OnAuthorityLost();
    RigOf(victim)->modes.clear();
    // The effect counter runs on through the cases, so the starting value is kept and the check
    // asks for one more.
    const auto fired = effects_.fired;
    effects_.ships.clear();

    s->Destroy();
    // Destroy asks for the kill, and the pass carries it out by way of the filter. The dying state
    // and the mode are checked after this.
    system_->RunPass(0.016f);

    auto* pilot = static_cast<Pilot*>(victimPilot.GetInterfacePlain<IPilotDeathReport>());
    ASSERT_NE(pilot, nullptr);
    ASSERT_NE(killer, nullptr);
    EXPECT_EQ(pilot->told, c.victimPilotTold);
    EXPECT_EQ(killer->told, c.killerTold);
    const bool told = c.localPlayer && c.authority;
    // Has to come before the check below: Get only looks, while GetOrInsertHandle would create the
    // entry and hide that the ship never did.
    EXPECT_EQ(pilot->params.Get("ShipThatKilledMe").Get() != nullptr, told)
        << "made when missing, the empty handle too";
    if (told) {
      EXPECT_EQ(*pilot->params.GetOrInsertHandle("ShipThatKilledMe"), c.killer ? killerShip : GameObjectHandle());
    }
    for (std::string line : c.requests) {
      const size_t at = line.find("%ID%");
      // The victim's id is known only at run time, so the table carries a placeholder of four
      // characters that is replaced here.
      if (at != std::string::npos) line.replace(at, 4, std::to_string(victim.GetId()));
      expected.push_back(line);
    }
    ASSERT_TRUE(victim.IsLive()) << "the death code is deferred";
    auto* law = static_cast<Law*>(victim.GetInterfacePlain<ICrimeAndLaw>());
    EXPECT_EQ(law->holdTold, c.holdTold ? 1 : 0);
    // Asked only where requests are expected; the other cases leave open whether the list was
    // fetched.
    if (!c.requests.empty()) {
      EXPECT_EQ(law->askedAbout, std::vector<GameObjectHandle>{killerShip});
    }
    EXPECT_EQ(static_cast<Pad*>(pad.GetInterfacePlain<IStationPart>())->told, c.padTold ? 1 : 0);
    EXPECT_EQ(RigOf(victim)->modes, std::vector<int32_t>{5}) << "killed with code 11, which the filter defers";
    EXPECT_TRUE(s->IsDying());
    EXPECT_EQ(effects_.ships, std::vector<GameObjectHandle>{victim});
    EXPECT_EQ(effects_.fired, fired + 1);
  }
  // Only the commander's kill of a computer's ship reached the server: its
  // npc/kill and one voucher per bounty, in the list's order (their unique
  // ids rise in the order they were made).
  std::vector<std::string> seen = Requests(expected.size());
  std::vector<std::string> vouchers;
  std::copy_if(seen.begin(), seen.end(), std::back_inserter(vouchers),
               [](const std::string& line) { return line.find("voucher") != std::string::npos; });
  // Arrival order says nothing, as requests may overtake each other. The unique ids rise as
  // vouchers are made, so sorting by them brings back the order in which the ship made them.
  std::sort(vouchers.begin(), vouchers.end(),
            [](const std::string& a, const std::string& b) { return Uid(a) < Uid(b); });
  ASSERT_EQ(vouchers.size(), 2u);
  // Entry 0 is the kill request and entries 1 and 2 are the vouchers, which holds because a single
  // case contributes requests. Another case with requests would shift these indices.
  EXPECT_EQ(vouchers[0].substr(0, vouchers[0].find("&uid=")), expected[1]);
  EXPECT_EQ(vouchers[1].substr(0, vouchers[1].find("&uid=")), expected[2]);
  for (std::string& line : seen) {
    // A voucher's id can't be known in advance and is cut off. The kill request keeps its uid,
    // because that is the victim's id and has to match.
    if (line.find("voucher") != std::string::npos) line = line.substr(0, line.find("&uid="));
  }
  // Both lists are sorted, so the comparison covers content and number but not arrival order.
  std::sort(seen.begin(), seen.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected);
}

// A dying ship is not settled again: a second Destroy only kills and
// fires the effects.
TEST_F(SpaceShipDestroyTest, ADyingShipIsSettledOnce) {
  const GameObjectHandle victim = Victim();
  const GameObjectHandle killerPilot = Make("KillerPilot", {{"Pilot", RigNodes()}});
  auto* seat = static_cast<Seat*>(victim.GetInterfacePlain<IShipControl>());
  seat->flown = false;
  SpaceShip* s = Of(victim);
  // The killer's ship is left empty here. The pilot alone is enough for the report, the kill
  // request and the vouchers.
  s->ReportKiller(killerPilot, GameObjectHandle());
  s->Destroy();
  system_->RunPass(0.016f);
  // The second Destroy is a test of the dying state, so the ship must have entered it; that
  // happens in the pass above, not in the first call.
  ASSERT_TRUE(s->IsDying());
  s->Destroy();
  auto* killer = static_cast<Pilot*>(killerPilot.GetInterfacePlain<IPilotDeathReport>());
  EXPECT_EQ(killer->told, std::vector<std::string>{"destroyed 'ShipOfTest'"});
  EXPECT_EQ(static_cast<Law*>(victim.GetInterfacePlain<ICrimeAndLaw>())->holdTold, 1);
  EXPECT_EQ(Requests(3).size(), 3u) << "one npc/kill and two vouchers, once";
  // The effects fire on each Destroy, dying or not, and within the call itself, since no pass
  // follows the second one.
  EXPECT_EQ(effects_.fired, 2);
}

}  // namespace

namespace weapons_module_test {

// Each class of the module takes its instances from one pool of exactly its
// capacity under its key.
TEST(WeaponsModule, EachClassHasAFixedPoolOfItsCapacityUnderItsKey) {
  // The capacities are fixed here as well as in the module, so changing a pool there means
  // changing this table too.
  struct Case {
    uint32_t key;
    const char* name;
    uint32_t pool;
  } cases[] = {
      {0x7F2600FCu, "AmmoStore", 64},          {0x2511A9D4u, "HardpointComponent", 64},
      {0x4E2677E5u, "AimingRigComponent", 20}, {0x955F344Eu, "HeatsinkLauncher", 20},
      {0xC4E56F10u, "WeaponControl", 64},      {0x6A2A5567u, "MunitionEmitter", 64},
  };
  RegisterWeaponsModule();
  for (const Case& c : cases) {
    auto* type = static_cast<ClassDescriptor*>(FactoryRegistry::Find(gComponentFactoryRegistry, c.key));
    ASSERT_NE(type, nullptr) << c.name;
    EXPECT_STREQ(type->ClassName(), c.name);
    std::vector<ComponentBase*> made;
    // Stops at the first refusal, so a pool that is too small is reported with the number it did
    // give instead of failing on a null pointer.
    for (uint32_t i = 0; i < c.pool; ++i) {
      // Instances are made with neither owner nor data, so the constructors of these classes have
      // to accept null for both.
      ComponentBase* component = type->Create(nullptr, nullptr);
      if (component == nullptr) break;
      made.push_back(component);
    }
    EXPECT_EQ(made.size(), c.pool) << c.name;
    EXPECT_EQ(type->Create(nullptr, nullptr), nullptr) << c.name << ": one more than the pool holds";
    // Gives back every instance before the module stops, since the pools go away with their types.
    for (ComponentBase* component : made) type->Destroy(component);
  }
  UnregisterWeaponsModule();
  for (const Case& c : cases) EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, c.key), nullptr) << c.name;
}

}  // namespace weapons_module_test
