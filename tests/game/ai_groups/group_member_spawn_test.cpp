// Member spawning of GroupController: which record a spawn takes, where
// the ship is placed, what its entry's customisation records and its set-up
// are given, the launch of a member from its carrier, and the avoidance
// links between members of linked roles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/setup_handler.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "game/ai_groups/ai_groups_module.h"
#include "game/ai_groups/group_controller.h"
#include "game/ai_groups/standin_carrier_bays.h"
#include "game/ai_pilots/fighter_commands.h"
#include "game/ai_pilots/pilot_creation.h"
#include "game/interfaces/ai_group_member.h"
#include "game/interfaces/carrier_bays.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location_stations.h"
#include "game/interfaces/obstacle_avoidance.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_customisation.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/tactic_sets.h"
#include "game/interfaces/target_calculation.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_groups/placement_recorder.h"
#include "tests/game/ai_pilots/command_fixture.h"
#include "tests/game/ai_pilots/steering_fixture.h"
#include "tests/support/arena_data_block.h"

namespace group_member_spawn_test {

using Words = std::vector<uint32_t>;

// Spacings in formation entries are stored as raw float bits; 10.0f becomes 0x41200000.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// A ship a spawn makes: it records how it is placed, set up, launched and
// kept out of the avoidance.
class SpawnedShip final : public ComponentBase,
                          public PlacementRecorder,
                          public ILocation,
                          public IShipCustomisation,
                          public ITacticSets,
                          public IObstacleAvoidance,
                          public IShipPhysics,
                          public ISensorContacts,
                          public IAIGroupMember,
                          public ITargetCalculation {
 public:
  SpawnedShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // The parameter table is registered as the member object and not as this component, so a lookup
  // gives the table the test also reads directly.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocationControl>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IShipCustomisation>(registry, this, clearing);
    RegisterInterface<ITacticSets>(registry, this, clearing);
    RegisterInterface<IObstacleAvoidance>(registry, this, clearing);
    RegisterInterface<IShipPhysics>(registry, this, clearing);
    RegisterInterface<ISensorContacts>(registry, this, clearing);
    RegisterInterface<IAIGroupMember>(registry, this, clearing);
    RegisterInterface<ITargetCalculation>(registry, this, clearing);
    RegisterInterface<GenericParamTable>(registry, &table, clearing);
  }
  // ILocationControl: the scene placement is what the spawn sets.
  // ILocation.
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  // IShipCustomisation: the set-up call as one line.
  void ApplyPaintJob(const oStringA&, const oStringA&, bool) override {}
  // The flags are written in parameter order: pilot, bounty, cargo, loadout, faction, start, tags,
  // name, group members. "Escort 1 1 1 1 0 0 1 1 0 ''" thus leaves out faction, start and group
  // members and has an empty paint name.
  void Customise(ComponentBase* context, const oStringA& role, bool pilot, bool bounty, bool cargo, bool loadout,
                 bool faction, bool start, bool tags, bool name, bool groupMembers, const oStringA& paint) override {
    setupContext = context;
    std::string line = role.Text();
    for (bool flag : {pilot, bounty, cargo, loadout, faction, start, tags, name, groupMembers}) {
      line += flag ? " 1" : " 0";
    }
    setups.push_back(line + " '" + paint.Text() + "'");
  }
  void ApplyWarzoneName(ComponentBase*) override {}
  const oStringA& GetPaintJob() const override { return paint_; }
  // ITacticSets.
  void SetAttackParameters(float, const GameObjectHandle&, const GameObjectHandle& target, int32_t, bool) override {
    attacks.push_back(target);
  }
  void SetWingmanParameters(float, const GameObjectHandle&, const GameObjectHandle&, bool) override {}
  // Keeps the three numbers as text and adds " flagged" when one of the flags is set, so a plain
  // line proves that all three were false.
  void SetFormationParameters(float weight, float reference, float speed, const GameObjectHandle& member,
                              const GameObjectHandle&, const oMatrix44& offset, bool a, bool b, bool c) override {
    formations.push_back(std::to_string(weight) + " " + std::to_string(reference) + " " + std::to_string(speed) +
                         (a || b || c ? " flagged" : ""));
    // The handle the parameters are set under. Clearing has to name the same one, which the launch
    // test compares with formationsCleared.
    formationMember = member;
    formationOffset = offset;
  }
  void SetPatrolParameters(const float[2], oVector4, float, const GameObjectHandle&, const GameObjectHandle&,
                           const oMatrix44&, float, const PatrolPoint*, uint32_t, float, bool) override {}
  void ClearFormationParameters(const GameObjectHandle& member) override { formationsCleared.push_back(member); }
  // IObstacleAvoidance: a token per object kept out.
  oVector4 Blend(oVector4 wanted, bool*) override { return wanted; }
  oVector4 GetScaledAvoidance() const override { return oVector4::Zero(); }
  bool IsShipCloseAhead() const override { return false; }
  // The caller keeps the token for as long as the exclusion should hold. This recorder notes only
  // the request, so the list grows and does not shrink when tokens are dropped.
  std::shared_ptr<void> ExcludeObject(const GameObjectHandle& object) override {
    excluded.push_back(object);
    return std::make_shared<int>(0);
  }
  // IShipPhysics.
  float GetMass() const override { return 0.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  // Start and end are added to one text, so "started ended " shows the order and that each came
  // once.
  void OnLaunchStarted() override { launch += "started "; }
  void OnLaunchEnded() override { launch += "ended "; }
  // ISensorContacts.
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  void SetGroupObject(const GameObjectHandle& group) override { groupLink = group; }
  // The radar's contacts, ships and all.
  const RadarContactMap* GetContactMap() const override { return &contacts; }
  // Both contact queries give the same map, so a test inserts a contact once whichever query the
  // code uses.
  const RadarContactMap* GetShipContactMap() const override { return &contacts; }
  // IAIGroupMember.
  bool IsExemptFromTraffic() const override { return false; }
  void MarkOptionalMember() override { optional = true; }
  // ITargetCalculation: state 0 is the launch point.
  ITargetState* GetTargetState(uint32_t index) override { return index == 0 ? &launchPoint : nullptr; }

  // Parameters written on the ship by the spawn, such as the war zone mark.
  GenericParamTable table;
  // Who asked for the set-up; the spawn is expected to pass the group controller.
  ComponentBase* setupContext = nullptr;
  std::vector<std::string> setups;
  std::vector<std::string> formations;
  GameObjectHandle formationMember;
  oMatrix44 formationOffset = oMatrix44::Identity();
  std::vector<GameObjectHandle> formationsCleared;
  std::vector<GameObjectHandle> excluded;
  std::vector<GameObjectHandle> attacks;
  RadarContactMap contacts;
  std::string launch;
  GameObjectHandle groupLink;
  bool optional = false;
  // Where the ship says it is. A spawn does not change it, since placements go to the recorder, so
  // tests move the ship by setting this.
  oMatrix44 transform = oMatrix44::Identity();
  steering_test::Target launchPoint;

 private:
  oStringA paint_;
};

// The group object's place, blackboard and launch pad (a block leaves the
// bays to another component).
class GroupPlace final : public ComponentBase, public ILocation, public ICarrierLaunchBays {
 public:
  GroupPlace(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    // The block's contents are not read here; its mere presence keeps the bays out of the registry
    // so that another component can offer them.
    if (Data() == nullptr) RegisterInterface<ICarrierLaunchBays>(registry, this, clearing);
    RegisterInterface<GenericParamTable>(registry, &table, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  // Without a frame the answer is false and out stays as it was.
  bool GetReferenceObject(GameObjectHandle* out) const override {
    if (!frame.IsSet()) return false;
    *out = frame;
    return true;
  }
  bool GetLaunchExit(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    return true;
  }
  // A missing pad is a normal answer: the launch still happens, but without a hold on the pad.
  bool GetLaunchPad(oMatrix44* out) const override {
    if (!hasPad) return false;
    *out = pad;
    return true;
  }

  // The group's own parameters; the war zone test sets its flag here before it spawns.
  GenericParamTable table;
  oMatrix44 transform = oMatrix44::Identity();
  GameObjectHandle frame;
  bool hasPad = false;
  oMatrix44 pad = oMatrix44::Identity();
};

// A customisation handler that records each record it is given.
class RecordingHandler final : public ISetupHandler {
 public:
  bool Apply(ServiceResolver* resolver, const GameObjectHandle& handle, const void* record, uint32_t) override {
    uint32_t key;
    // The first word of a customisation record is its key. It is copied out because the record
    // arrives as an untyped pointer.
    std::memcpy(&key, record, sizeof(key));
    char text[16];
    // Eight hex digits and the end mark need 9 characters, which fit the 16 given. The fixed width
    // lets tests compare keys as text.
    std::snprintf(text, sizeof(text), "%08x", key);
    calls.push_back(text);
    // Only the last call's resolver and ship are kept, while calls keeps the order of all records.
    lastResolver = resolver;
    lastShip = handle;
    return true;
  }
  std::vector<std::string> calls;
  ServiceResolver* lastResolver = nullptr;
  GameObjectHandle lastShip;
};

// Notes what the group reports with the member's index, so both the event and the record it
// concerns can be compared.
class Listener final : public IGroupLaunchListener {
 public:
  void OnMemberAvailable(int32_t index) override { heard.push_back("available " + std::to_string(index)); }
  void OnMemberLaunched(int32_t index) override { heard.push_back("launched " + std::to_string(index)); }
  std::vector<std::string> heard;
};

// The keys the recording handler answers for. A record of another key would not reach it, so a new
// kind of record in these tests needs its key here.
constexpr uint32_t kWatchedKeys[] = {PilotCreationHandler::kKey,          GroupController::kBountyHandlerKey,
                                     GroupController::kLawHandlerKey,     GroupController::kCargoHandlerKey,
                                     GroupController::kLoadoutHandlerKey, GroupController::kBodyHandlerKey,
                                     GroupController::kTagsHandlerKey};

// The fixture itself answers as the source of prototypes, the game flow and the session map, so a
// test steers the spawn through its fields.
class GroupMemberSpawnTest : public object_test::ObjectWorld,
                             public IPrototypeSource,
                             public IMainGameFlow,
                             public ISessionMap {
 protected:
  void SetUp() override {
    AIGroupsModule::Startup();
    ObjectWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    // Spawns ask the factory for a ship by name, and the factory then asks FindPrototype below.
    factory_->SetSource(this);
    global_.Register(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    // The cast chooses the base the interface id stands for. With several bases, a plain pointer
    // to the object need not have the same address.
    global_.Register(InterfaceIdOf<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory_.get()));
    global_.Register(InterfaceIdOf<IMainGameFlow>(), static_cast<IMainGameFlow*>(this));
    global_.Register(InterfaceIdOf<ISessionMap>(), static_cast<ISessionMap*>(this));
    data_ = std::make_unique<ArenaDataBlock>(65536);
    for (uint32_t key : kWatchedKeys) {
      // The registration object holds the handler's place under the key; clearing the list in
      // TearDown gives it up.
      registrations_.push_back(std::make_unique<SetupHandlerRegistration>(key, &handler_));
      ASSERT_TRUE(registrations_.back()->IsRegistered()) << std::hex << key;
    }
    // Both ship names get the same component, so tests tell the ships apart by name and role only.
    ObjectPrototype& ship = Prototype("StandInFighter", {});
    ASSERT_TRUE(ship.AddComponent("SpawnedShip"));
    ObjectPrototype& scout = Prototype("StandInScout", {});
    ASSERT_TRUE(scout.AddComponent("SpawnedShip"));
    // Groups are created under this object, and the ships they spawn are expected to have the same
    // parent.
    parent_ = Create(Prototype("Location", {}));
    GameObject::FromHandle(parent_)->GoLive();
    PassUntil([&] { return parent_.IsLive(); });
  }
  void BeforeArenaStops() override { data_.reset(); }
  void TearDown() override {
    // Handlers leave first, while the world they serve is still there; the rest is undone in the
    // reverse order of SetUp.
    registrations_.clear();
    ObjectWorld::TearDown();
    oSymbolTable::ReleaseGlobal();
    hub_.ReleaseLists();
    AIGroupsModule::Shutdown();
  }
  // The prototypes by name.
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    for (const auto& prototype : prototypes_) {
      if (name == prototype->Name()) return prototype.get();
    }
    // With anyShip_ set, an unknown name falls back to the fighter. The call ends after one step,
    // because SetUp makes that prototype and the loop finds it.
    return anyShip_ ? FindPrototype(oStringA("StandInFighter")) : nullptr;
  }
  bool KeepsStartPosition() const override { return false; }
  bool GetStoredFlag() const override { return storedFlag_; }
  // Objects shared with the sessions are only collected here, so their number shows whether the
  // spawn shared the ship.
  void AddObjectToAll(const GameObjectHandle& object) override { shared_.push_back(object); }

  uint32_t At(const void* placed) const { return ResourceArena::Get()->OffsetOf(placed); }
  // A customisation record of a kind, and the slot array of some records.
  uint32_t Records(const std::vector<uint32_t>& keys) {
    // Two levels: each record is eight words with its key first, and the slot array holds the
    // offsets of the records. No keys give 0 instead of an empty array.
    Words slots;
    for (uint32_t key : keys) slots.push_back(At(data_->Words({key, 0, 0, 0, 0, 0, 0, 0})));
    return slots.empty() ? 0 : At(data_->Words(slots));
  }
  Words Entry(const char* ship, const char* role, uint32_t count, uint16_t optional = 0,
              const std::vector<uint32_t>& keys = {}) {
    // The second word leads to the slot array and the last counts its records; both follow from
    // keys, so they cannot disagree.
    return {data_->Text(ship), Records(keys), data_->Text(role), count, optional, static_cast<uint32_t>(keys.size())};
  }
  uint32_t Entries(const std::vector<Words>& entries) {
    Words all;
    for (const Words& e : entries) all.insert(all.end(), e.begin(), e.end());
    return all.empty() ? 0 : At(data_->Words(all));
  }
  const FormationData* Formation(const std::vector<Words>& entries) {
    Words all;
    for (const Words& e : entries) all.insert(all.end(), e.begin(), e.end());
    return reinterpret_cast<const FormationData*>(
        data_->Words({1, At(data_->Words(all)), static_cast<uint32_t>(entries.size())}));
  }
  Words FormationEntryWords(const char* role, float spacing) {
    // Kind 4 without a maximum, so a role has as many slots as its members ask for.
    return {data_->Text(role), 4, Bits(spacing), 0, 0, 0, 0, 0, 0};
  }
  // A live group under the location whose prototype lists the entries, in
  // the "Wedge" formation that has places for "Escort" and
  // "CapitalFighter".
  GroupController* MakeGroup(const std::vector<Words>& entries, bool withFormation = true) {
    const Words block = {0, 0, Entries(entries), static_cast<uint32_t>(entries.size()), 0, 0};
    ObjectPrototype& prototype = Prototype("Group", {});
    EXPECT_TRUE(prototype.AddComponent("GroupPlace"));
    EXPECT_TRUE(prototype.AddComponent("GroupController", block.data(), static_cast<uint32_t>(block.size() * 4)));
    // Created under the location, unlike a free object, since spawned ships take their parent from
    // the group.
    group_ = Create(prototype, parent_);
    GameObject::FromHandle(group_)->GoLive();
    PassUntil([&] { return group_.IsLive(); });
    EXPECT_TRUE(group_.IsLive());
    // Found through the launch bays, which works because GroupPlace gets no block here. A group
    // made with one needs another way.
    place_ = static_cast<GroupPlace*>(group_.GetInterface<ICarrierLaunchBays>());
    auto* group = static_cast<GroupController*>(group_.GetInterface<IGroupController>());
    // Left out to test a group that has no formation, where a spawn has to fail.
    if (withFormation) {
      group->Resources().AddFormation(
          "Wedge", Formation({FormationEntryWords("Escort", 10.0f), FormationEntryWords("CapitalFighter", 20.0f)}));
      group->SetFormation("Wedge");
    }
    return group;
  }
  // Used on ships just spawned as well as on live ones, since most checks are made before the ship
  // is live.
  static SpawnedShip* ShipOf(const GameObjectHandle& ship) {
    return static_cast<SpawnedShip*>(ship.GetInterfacePlain<IShipCustomisation>());
  }
  // A turn of 90 degrees about up, then a move of 100 m along x.
  static oMatrix44 Turned() {
    // Forward (0, 0, 1) becomes +x and right (1, 0, 0) becomes -z, then 100 is added along x: the
    // point (0, 0, 10) lands at (110, 0, 0).
    oMatrix44 t = oMatrix44::Identity();
    t.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
    t.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
    t.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
    return t;
  }
  void Frame() {
    float dt = 0.016f;
    hub_.Run(&dt);
  }

  SubscriberHub hub_;
  ComponentType<SpawnedShip> shipType_{"SpawnedShip", 16};
  ComponentType<GroupPlace> placeType_{"GroupPlace", 4};
  std::unique_ptr<ArenaDataBlock> data_;
  RecordingHandler handler_;
  std::vector<std::unique_ptr<SetupHandlerRegistration>> registrations_;
  // Answers GetStoredFlag and decides whether a spawned ship is shared with the sessions or stays
  // local.
  bool storedFlag_ = false;
  // Any ship name makes a fighter (the drawn escort ships).
  bool anyShip_ = false;
  std::vector<GameObjectHandle> shared_;
  GameObjectHandle parent_;
  GameObjectHandle group_;
  GroupPlace* place_ = nullptr;
};

TEST_F(GroupMemberSpawnTest, ASpawnByRoleTakesTheFirstFreeRecordAndPlacesItAtItsSlotFollowedByTheTransform) {
  for (bool stored : {false, true}) {
    SCOPED_TRACE(stored);
    storedFlag_ = stored;
    // The list belongs to the fixture and not to the group, so it is emptied for the second pass.
    shared_.clear();
    GroupController* group =
        MakeGroup({Entry("StandInScout", "Scout", 1), Entry("StandInFighter", "Escort", 2, /*optional=*/1)});
    const GameObjectHandle frame = Create(Prototype("Frame", {}));
    // Gives the group a reference object; the spawn has to place the ship relative to it.
    place_->frame = frame;
    group->ClearDirty();

    // Index -1 means search by role: record 0 is a scout, so the first free escort is record 1.
    ASSERT_TRUE(group->SpawnMember("Escort", Turned(), -1));
    const GameObjectHandle ship = group->GetMemberObject(1);
    ASSERT_TRUE(ship.IsSet());
    EXPECT_FALSE(group->GetMemberObject(2).IsSet());
    // The record was chosen by role and not by an explicit index, so the ship appears in flight
    // and there is no launch.
    EXPECT_EQ(group->GetMemberStatus(1), MemberStatus::kFlying);
    EXPECT_EQ(group->GetMemberFormationSlot(1), 0);
    EXPECT_TRUE(group->Members()[1].needsCustomising);
    EXPECT_TRUE(group->DirtyMask() & GroupController::kMembersBit);
    EXPECT_TRUE(group->GetMembers().Find(ship) != nullptr);
    EXPECT_EQ(GameObject::ParentHandleOf(ship), parent_);
    PassUntil([&] { return ship.IsFullyLive(); });
    EXPECT_TRUE(ship.IsFullyLive());

    SpawnedShip* spawned = ShipOf(ship);
    ASSERT_NE(spawned, nullptr);
    // Placed in the group's frame at the transform (slot 0 is the
    // formation's origin).
    EXPECT_EQ(spawned->placements, 1);
    EXPECT_EQ(spawned->sceneObject, frame);
    EXPECT_NEAR(spawned->placed.translation.x(), 100.0f, 1e-4f);
    // The turn is applied as well as the move: the ship's forward row points along +x.
    EXPECT_NEAR(spawned->placed.rows[2].x(), 1.0f, 1e-6f);
    // Without customisation records every step is the set-up's own.
    EXPECT_EQ(spawned->setups, std::vector<std::string>{"Escort 1 1 1 1 0 0 1 1 0 ''"});
    EXPECT_EQ(spawned->setupContext, static_cast<ComponentBase*>(group));
    EXPECT_EQ(spawned->groupLink, group_);
    EXPECT_TRUE(spawned->optional);
    EXPECT_TRUE(spawned->formations.empty());  // placed by the update once live
    EXPECT_TRUE(spawned->launch.empty());
    // Shared with the sessions only while the stored flag holds.
    EXPECT_EQ(shared_.size(), stored ? 1u : 0u);
    // The two signs must agree: a ship that was not shared counts as local only.
    EXPECT_EQ(ship.IsNullOrLocalOnly(), !stored);

    // The second takes slot 1: its offset turned and moved by the
    // transform (slot first).
    ASSERT_TRUE(group->SpawnMember("Escort", Turned(), -1));
    ASSERT_TRUE(group->GetMemberObject(2).IsSet());
    EXPECT_EQ(group->GetMemberFormationSlot(2), 1);
    const FormationData& wedge = *group->Resources().FindFormation("Wedge");
    // The offset is taken from the same function the controller can use, so the test checks how it
    // is combined and not the formation's own shape.
    const oVector4 offset = FormationSlotTransform(wedge, *FindFormationEntry(wedge, "Escort"), 1).translation;
    // An offset near zero would make the order of slot and transform invisible, so the test first
    // makes sure there is one.
    ASSERT_GT(std::fabs(offset.x()) + std::fabs(offset.z()), 1.0f);
    // Slot 1 at (-5, 0, -8.66) turns into (-8.66, 0, 5) and moves to about (91.34, 0, 5). Adding
    // the offset after the transform would give (95, 0, -8.66) instead.
    const oVector4 expected = Turned().TransformPoint(offset);
    const oMatrix44& second = ShipOf(group->GetMemberObject(2))->placed;
    EXPECT_NEAR(second.translation.x(), expected.x(), 1e-4f);
    EXPECT_NEAR(second.translation.z(), expected.z(), 1e-4f);
    EXPECT_NEAR(second.rows[0].z(), -1.0f, 1e-6f);
    // Both escort records have ships now, so the search by role finds none left.
    EXPECT_FALSE(group->SpawnMember("Escort", oMatrix44::Identity(), -1));
    EXPECT_FALSE(group->SpawnMember("escort", oMatrix44::Identity(), -1));  // roles compare exactly
  }
}

TEST_F(GroupMemberSpawnTest, TheEntrysCustomisationRecordsRunOnTheShipAndTheSetUpDoesWhatTheyDidNot) {
  // The keys are the entry's records in order, and setup is the line the ship should note for the
  // same spawn.
  struct Case {
    const char* name;
    std::vector<uint32_t> keys;
    const char* setup;
  };
  // A record that ran takes its step out of the set-up: pilot and bounty clear the first two
  // flags, cargo and loadout the third and fourth, tags the seventh. The law and body records run
  // too but clear none.
  const Case cases[] = {
      {"none", {}, "Escort 1 1 1 1 0 0 1 1 0 ''"},
      {"pilot and bounty",
       {PilotCreationHandler::kKey, GroupController::kBountyHandlerKey},
       "Escort 0 0 1 1 0 0 1 1 0 ''"},
      {"cargo, loadout and tags",
       {GroupController::kCargoHandlerKey, GroupController::kLoadoutHandlerKey, GroupController::kTagsHandlerKey},
       "Escort 1 1 0 0 0 0 0 1 0 ''"},
      {"the two kinds that stand for no step",
       {GroupController::kLawHandlerKey, GroupController::kBodyHandlerKey},
       "Escort 1 1 1 1 0 0 1 1 0 ''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    handler_.calls.clear();
    GroupController* group = MakeGroup({Entry("StandInFighter", "Escort", 1, 0, c.keys)});
    ASSERT_TRUE(group->SpawnMember("Escort", oMatrix44::Identity(), -1));
    const GameObjectHandle ship = group->GetMemberObject(0);
    std::vector<std::string> expected;
    for (uint32_t key : c.keys) {
      char text[16];
      // Written in the handler's format, so the comparison also checks that the records run in the
      // entry's order.
      std::snprintf(text, sizeof(text), "%08x", key);
      expected.push_back(text);
    }
    EXPECT_EQ(handler_.calls, expected);
    // Without records the handler is not called, and its last resolver and ship would be those of
    // an earlier case.
    if (!c.keys.empty()) {
      // Handlers resolve services through the group object, while the handle they get names the
      // new ship.
      EXPECT_EQ(handler_.lastResolver, static_cast<ServiceResolver*>(GameObject::FromHandle(group_)));
      EXPECT_EQ(handler_.lastShip, ship);
    }
    EXPECT_EQ(ShipOf(ship)->setups, std::vector<std::string>{c.setup});
  }
}

TEST_F(GroupMemberSpawnTest, ConfiguredRecordsTakeTheirEntryFromTheGroupMembersAndDrawnShipsHaveNone) {
  // Entry 1 of the configured GroupMembers carries a cargo record.
  GroupController* group = MakeGroup({});
  // Two words: the offset of the entries and their number. The entries are the scout at index 0
  // and the escort at index 1.
  const auto* members = reinterpret_cast<const GroupMembersData*>(
      data_->Words({Entries({Entry("StandInScout", "Scout", 1),
                             Entry("StandInFighter", "Escort", 1, 0, {GroupController::kCargoHandlerKey})}),
                    2}));
  // A record stores only its entry index, so the spawn has to find the entries again by the
  // configured name. The data must be loaded under that name before the spawn.
  group->Resources().AddGroupMembers("Wing", members);
  // A budget of -1 takes each entry once, which makes the two records checked below.
  group->SetMemberConfiguration("Wing", -1, false, false);
  RandomService random(3);
  group->AddConfiguredMembers(members, random);
  ASSERT_EQ(group->GetMemberCount(), 2);
  ASSERT_TRUE(group->SpawnMember("Escort", oMatrix44::Identity(), -1));
  // This is the cargo record's key as the handler prints it, the only record that entry 1 carries.
  EXPECT_EQ(handler_.calls, std::vector<std::string>{"05bb2281"});
  // Only the third flag, cargo, is 0: the record did that step and the set-up does the others.
  EXPECT_EQ(ShipOf(group->GetMemberObject(1))->setups, std::vector<std::string>{"Escort 1 1 0 1 0 0 1 1 0 ''"});

  // A drawn ship's record (entry index -1) gets no customisation.
  handler_.calls.clear();
  GroupController* drawn = MakeGroup({});
  // Drawn members have the role "EscortNoRotate", which "Wedge" does not list. Without a formation
  // entry for it the spawn would be refused.
  drawn->Resources().AddFormation("Line", Formation({FormationEntryWords("EscortNoRotate", 10.0f)}));
  drawn->SetFormation("Line");
  drawn->SetMemberConfiguration("", 1, false, false);
  drawn->AddConfiguredMembers(nullptr, random);
  ASSERT_EQ(drawn->GetMemberCount(), 1);
  ASSERT_EQ(drawn->Members()[0].entryIndex, -1);
  // The drawn ship names have no prototypes in this fixture, so the fighter stands in for
  // whichever was drawn.
  anyShip_ = true;
  ASSERT_TRUE(drawn->SpawnMember("EscortNoRotate", oMatrix44::Identity(), -1));
  EXPECT_TRUE(handler_.calls.empty());
}

TEST_F(GroupMemberSpawnTest, TheRoleTextIsMilitaryForACapitalFighterInAnyCase) {
  const struct {
    const char* role;
    const char* text;
  } cases[] = {{"CapitalFighter", "Military"}, {"capitalfighter", "Military"}, {"Escort", "Escort"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role);
    // The record's role is the same in the three cases. Only the role given to the spawn changes,
    // and the text follows that one.
    GroupController* group = MakeGroup({Entry("StandInFighter", "CapitalFighter", 1)});
    // An explicit index takes that record whatever role is given.
    ASSERT_TRUE(group->SpawnMember(c.role, oMatrix44::Identity(), 0));
    // The call to at(0) throws if no set-up was recorded, which fails the test instead of reading
    // past the end.
    const std::string setup = ShipOf(group->GetMemberObject(0))->setups.at(0);
    EXPECT_EQ(setup.substr(0, setup.find(' ')), c.text);
  }
}

TEST_F(GroupMemberSpawnTest, ALaunchFromAnExplicitIndexStartsFromThePadAndFliesWithin50Metres) {
  for (bool pad : {true, false}) {
    SCOPED_TRACE(pad);
    GroupController* group = MakeGroup({Entry("StandInFighter", "CapitalFighter", 2)});
    Listener listener;
    // Despite its name this call hands the listener to the group, which reports the launch to it
    // further down.
    group->GetLaunchListener(&listener);
    place_->transform.translation = oVector4(1000.0f, 0.0f, 0.0f, 1.0f);
    place_->hasPad = pad;
    // Given in the world: with the group at (1000, 0, 0) it becomes (0, 20, 300) in the group's
    // frame, the offset checked below.
    place_->pad.translation = oVector4(1000.0f, 20.0f, 300.0f, 1.0f);

    // An explicit index means a launch from the carrier: the record starts as launching, and
    // record 0 is passed over although it is free.
    ASSERT_TRUE(group->SpawnMember("CapitalFighter", Turned(), 1));
    EXPECT_FALSE(group->GetMemberObject(0).IsSet());
    const GameObjectHandle ship = group->GetMemberObject(1);
    SpawnedShip* spawned = ShipOf(ship);
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(group->GetMemberStatus(1), MemberStatus::kLaunching);
    // Placed at the transform as given; the slot is still taken.
    EXPECT_EQ(spawned->placed.translation.x(), 100.0f);
    EXPECT_EQ(spawned->placed.rows[2].x(), 1.0f);
    // The slot is the smallest free one of the role and has nothing to do with the record's index
    // of 1.
    EXPECT_EQ(group->GetMemberFormationSlot(1), 0);
    EXPECT_EQ(listener.heard, std::vector<std::string>{"launched 1"});
    EXPECT_EQ(spawned->launch, "started ");
    // The new ship starts close to the carrier, which is the group object here, so it is kept out
    // of the ship's avoidance.
    EXPECT_EQ(spawned->excluded, std::vector<GameObjectHandle>{group_});
    EXPECT_EQ(group->ExclusionCount(1), 1u);
    if (pad) {
      // The hold is a formation record with weight 4, reference 0 and speed -1 and without flags.
      ASSERT_EQ(spawned->formations, std::vector<std::string>{"4.000000 0.000000 -1.000000"});
      EXPECT_EQ(spawned->formationMember, group_);
      // The pad in the group's frame.
      EXPECT_NEAR(spawned->formationOffset.translation.x(), 0.0f, 1e-3f);
      EXPECT_NEAR(spawned->formationOffset.translation.y(), 20.0f, 1e-3f);
      EXPECT_NEAR(spawned->formationOffset.translation.z(), 300.0f, 1e-3f);
    } else {
      // Without a pad there is nothing to hold to, but the ship still launches.
      EXPECT_TRUE(spawned->formations.empty());
    }
    // The group's update turns it flying once it is within 50 m of its
    // launch point, and ends the launch.
    PassUntil([&] { return ship.IsFullyLive(); });
    spawned->launchPoint.valid = true;
    // 60 m is beyond the limit, so two updates must leave the status alone. The move to 49 m then
    // changes it within one.
    spawned->transform.translation = oVector4(0.0f, 0.0f, 60.0f, 1.0f);
    Frame();
    Frame();
    EXPECT_EQ(group->GetMemberStatus(1), MemberStatus::kLaunching);
    spawned->transform.translation = oVector4(0.0f, 0.0f, 49.0f, 1.0f);
    Frame();
    EXPECT_EQ(group->GetMemberStatus(1), MemberStatus::kFlying);
    EXPECT_EQ(spawned->launch, "started ended ");
    // The hold on the pad ends with the launch: the record the group set,
    // under its own handle, is the one cleared (the ship is free for other
    // duties after it).
    EXPECT_EQ(spawned->formationsCleared, std::vector<GameObjectHandle>{group_});
    // The listener is local to this pass, so the group must let go of it before it goes out of
    // scope.
    group->RemoveLaunchListener(&listener);
  }
}

TEST_F(GroupMemberSpawnTest, NothingIsSpawnedWithoutAFormationPlaceOrAShip) {
  // If placeFirst is set, record 1 takes a slot before the spawn is tried.
  struct Case {
    const char* name;
    bool formation;
    const char* role;
    int32_t index;
    bool placeFirst;
  };
  // Each case stops at another condition: no formation, no entry for the role, a slot already
  // held, an index of 5 with only two records, and a role that neither a record nor the formation
  // has.
  const Case cases[] = {
      {"no formation loaded", false, "Escort", -1, false},
      {"a role without a formation entry", true, "Scout", -1, false},
      {"a record already in a slot", true, "Escort", 1, true},
      {"an index past the records", true, "Escort", 5, false},
      {"no record of the role", true, "Lead", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GroupController* group =
        MakeGroup({Entry("StandInScout", "Scout", 1), Entry("StandInFighter", "Escort", 1)}, c.formation);
    // A record that holds a slot counts as taken even without a ship, so the explicit index does
    // not help.
    if (c.placeFirst) group->PlaceInFormation(1);
    EXPECT_FALSE(group->SpawnMember(c.role, oMatrix44::Identity(), c.index));
    // A refused spawn must leave no ship behind in any record, not just in the one asked for.
    for (int32_t i = 0; i < group->GetMemberCount(); ++i) EXPECT_FALSE(group->GetMemberObject(i).IsSet());
  }
  GroupController* group = MakeGroup({});
  EXPECT_FALSE(group->SpawnMember("Escort", oMatrix44::Identity(), -1));  // no records at all
}

TEST_F(GroupMemberSpawnTest, AShipThatCannotBeMadeGivesItsSlotBackSoTheRecordCanBeSpawnedLater) {
  // Set up before the spawn, so that it catches the line logged during it.
  object_test::LogLines log;
  // No prototype has this name and anyShip_ is off, so FindPrototype gives null and no ship can be
  // made.
  GroupController* group = MakeGroup({Entry("StandInMissing", "Escort", 1)});
  EXPECT_FALSE(group->SpawnMember("Escort", oMatrix44::Identity(), -1));
  // The slot is taken before the ship is made and has to be given back on failure. A record still
  // in a slot is refused, so it could not be spawned again.
  EXPECT_EQ(group->GetMemberFormationSlot(0), -1);
  EXPECT_FALSE(group->GetMemberObject(0).IsSet());
  EXPECT_EQ(log.CountContaining("no ship 'StandInMissing' was made for member 0"), 1u);
  // Once the ship's prototype is there, the same record spawns.
  ASSERT_TRUE(Prototype("StandInMissing", {}).AddComponent("SpawnedShip"));
  EXPECT_TRUE(group->SpawnMember("Escort", oMatrix44::Identity(), -1));
  EXPECT_EQ(group->GetMemberFormationSlot(0), 0);
}

TEST_F(GroupMemberSpawnTest, AWarZoneGroupMarksItsNewShipsAndOptionalRecordsAreMarked) {
  for (bool warzone : {true, false}) {
    SCOPED_TRACE(warzone);
    GroupController* group = MakeGroup({Entry("StandInFighter", "Escort", 1)});
    // Made in the group's table and not the ship's; the spawn is expected to carry it over to the
    // new ship.
    bool* flag = place_->table.GetOrInsertBool("CustomiseFaction:Warzone");
    ASSERT_NE(flag, nullptr);
    *flag = warzone;
    ASSERT_TRUE(group->SpawnMember("Escort", oMatrix44::Identity(), -1));
    SpawnedShip* ship = ShipOf(group->GetMemberObject(0));
    // A missing entry and one that is false are both accepted for a group outside a war zone.
    const bool* mark = PayloadOf<ParamBool>(ship->table.Get("CustomiseFaction:Warzone").Get());
    EXPECT_EQ(mark != nullptr && *mark, warzone);
    EXPECT_FALSE(ship->optional);
  }
}

TEST_F(GroupMemberSpawnTest, AJoiningMemberAndTheLiveMembersOfLinkedRolesKeepOutOfEachOthersAvoidance) {
  // The records are 0 for the lead, 1 for the wing, 2 and 3 for the escorts and 4 for the scout.
  GroupController* group = MakeGroup({Entry("StandInFighter", "Lead", 1), Entry("StandInFighter", "Wing", 1),
                                      Entry("StandInFighter", "Escort", 2), Entry("StandInScout", "Scout", 1)});
  group->Resources().AddFormation("All",
                                  Formation({FormationEntryWords("Lead", 1.0f), FormationEntryWords("Wing", 1.0f),
                                             FormationEntryWords("Escort", 1.0f), FormationEntryWords("Scout", 1.0f)}));
  group->SetFormation("All");
  // A link has a direction: the first role keeps the second out of its avoidance, and the reverse
  // needs a link of its own.
  group->AddRoleText("Escort", "Lead");    // escorts keep out of the lead
  group->AddRoleText("Escort", "Escort");  // and of each other
  group->AddRoleText("Wing", "Escort");    // the wing keeps out of escorts
  ASSERT_TRUE(group->SpawnMember("Lead", oMatrix44::Identity(), -1));
  ASSERT_TRUE(group->SpawnMember("Wing", oMatrix44::Identity(), -1));
  ASSERT_TRUE(group->SpawnMember("Scout", oMatrix44::Identity(), -1));
  const GameObjectHandle lead = group->GetMemberObject(0);
  const GameObjectHandle wing = group->GetMemberObject(1);
  const GameObjectHandle scout = group->GetMemberObject(4);
  // The members already there must be fully live before the escort joins, since a join skips those
  // that are not.
  PassUntil([&] { return lead.IsFullyLive() && wing.IsFullyLive() && scout.IsFullyLive(); });

  ASSERT_TRUE(group->SpawnMember("Escort", oMatrix44::Identity(), -1));
  const GameObjectHandle first = group->GetMemberObject(2);
  // The joining ship need not be live itself: its exclusion of the lead is made during the spawn.
  EXPECT_EQ(ShipOf(first)->excluded, std::vector<GameObjectHandle>{lead});
  // A join also reaches the members already there: the wing is linked to escorts, so it now
  // excludes the new one.
  EXPECT_EQ(ShipOf(wing)->excluded, std::vector<GameObjectHandle>{first});
  // No link starts from the lead, so it still avoids the escorts although they do not avoid it.
  EXPECT_TRUE(ShipOf(lead)->excluded.empty());
  EXPECT_TRUE(ShipOf(scout)->excluded.empty());
  EXPECT_EQ(group->ExclusionCount(2), 1u);
  EXPECT_EQ(group->ExclusionCount(1), 1u);

  // A second escort joins while the first is not yet live: the first is
  // skipped both ways.
  ASSERT_TRUE(group->SpawnMember("Escort", oMatrix44::Identity(), -1));
  const GameObjectHandle second = group->GetMemberObject(3);
  EXPECT_EQ(ShipOf(second)->excluded, std::vector<GameObjectHandle>{lead});
  EXPECT_EQ(ShipOf(first)->excluded, std::vector<GameObjectHandle>{lead});
  // Joined again once both are live, each is kept out of the other's.
  PassUntil([&] { return first.IsFullyLive() && second.IsFullyLive(); });
  // Joining again is how the pair gets linked, because the earlier join passed over the escort
  // that was not yet live.
  group->MemberJoined(3, second);
  // The lead comes twice, from the spawn and from this join, and the first escort is new.
  EXPECT_EQ(ShipOf(second)->excluded, (std::vector<GameObjectHandle>{lead, lead, first}));
  EXPECT_EQ(ShipOf(first)->excluded, (std::vector<GameObjectHandle>{lead, second}));
  // Every join hands out its tokens again.
  EXPECT_EQ(ShipOf(wing)->excluded, (std::vector<GameObjectHandle>{first, second, second}));
}

// A carrier group: its carrier leads, two fighters are configured docked,
// and its bays are the stand-in's, in the carrier's axes. The carrier's
// radar holds a hostile ship 1400 m ahead of it.
class CarrierGroupTest : public GroupMemberSpawnTest {
 protected:
  void MakeCarrier(const Words& block) {
    // A single word with the offset of the two entries, which is why the block below reads
    // entries[0].
    const Words entries = {
        Entries({Entry("StandInScout", "Capital", 1), Entry("StandInFighter", "CapitalFighter", 2)})};
    // The capital word stays 0: here the carrier is an ordinary record that gets a ship of its
    // own, unlike a capital that is the group object.
    const Words parameters = {0, 0, entries[0], 2, 0, 0};
    ObjectPrototype& prototype = Prototype("CarrierGroup", {});
    const uint32_t noBays = 1;
    // A block of any value makes GroupPlace leave out its launch bays, so the lookup below finds
    // those of StandInCarrierBays.
    EXPECT_TRUE(prototype.AddComponent("GroupPlace", &noBays, 4));
    EXPECT_TRUE(
        prototype.AddComponent("GroupController", parameters.data(), static_cast<uint32_t>(parameters.size() * 4)));
    EXPECT_TRUE(prototype.AddComponent("StandInCarrierBays", block.data(), static_cast<uint32_t>(block.size() * 4)));
    group_ = Create(prototype, parent_);
    GameObject::FromHandle(group_)->GoLive();
    PassUntil([&] { return group_.IsLive(); });
    ASSERT_TRUE(group_.IsLive());
    group = static_cast<GroupController*>(group_.GetInterface<IGroupController>());
    bays = group_.GetInterface<ICarrierLaunchBays>();
    ASSERT_NE(bays, nullptr);
    group->Resources().AddFormation(
        "Wedge", Formation({FormationEntryWords("Capital", 10.0f), FormationEntryWords("CapitalFighter", 20.0f)}));
    group->SetFormation("Wedge");
    // The carrier's role has the first priority, so the update chooses it as leader once it is
    // live.
    group->SetKeyedText(oStringA("Capital"), 0);
  }
  // The carrier, launched by role, at Turned() (facing +x at x = 100).
  void LaunchCarrier() {
    ASSERT_TRUE(group->SpawnMember("Capital", oMatrix44::Identity(), -1));
    carrier = ShipOf(group->GetMemberObject(0));
    ASSERT_NE(carrier, nullptr);
    // The spawn only records its placement, so the carrier's reported position has to be set by
    // hand.
    carrier->transform = Turned();
    PassUntil([&] { return group->GetMemberObject(0).IsFullyLive(); });
    // The leader is chosen in the update. The bays need a live carrier, so this step comes before
    // they are asked.
    Frame();
    ASSERT_EQ(group->GetLeader(), group->GetMemberObject(0));
  }
  // Six floats: the exit's place and then the pad's, both in the carrier's axes with z ahead and y
  // up.
  static Words Bays(float ex, float ey, float ez, float px, float py, float pz) {
    return {Bits(ex), Bits(ey), Bits(ez), Bits(px), Bits(py), Bits(pz)};
  }

  GroupController* group = nullptr;
  const ICarrierLaunchBays* bays = nullptr;
  SpawnedShip* carrier = nullptr;
};

TEST_F(CarrierGroupTest, TheBaysLieInTheCarriersAxesAndAnswerOnlyWithALiveCarrierAndASoundBlock) {
  // The short block has three of the six words. In the last one only the exit has a bad number,
  // yet the pad is refused as well, so the block counts as a whole.
  const struct {
    const char* name;
    Words block;
    bool answers;
  } cases[] = {
      {"sound", Bays(0.0f, 0.0f, 200.0f, 0.0f, 20.0f, 100.0f), true},
      {"short", {Bits(0.0f), Bits(0.0f), Bits(200.0f)}, false},
      {"not finite", Bays(0.0f, 0.0f, std::nanf(""), 0.0f, 20.0f, 100.0f), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeCarrier(c.block);
    oMatrix44 exit, pad;
    // No carrier yet.
    EXPECT_FALSE(bays->GetLaunchExit(&exit));
    LaunchCarrier();
    EXPECT_EQ(bays->GetLaunchExit(&exit), c.answers);
    EXPECT_EQ(bays->GetLaunchPad(&pad), c.answers);
    if (c.answers) {
      // 200 m ahead of the carrier; the pad 100 m ahead and 20 m up.
      EXPECT_NEAR(exit.translation.x(), 300.0f, 1e-3f);
      EXPECT_NEAR(exit.translation.z(), 0.0f, 1e-3f);
      // The exit also takes the carrier's heading, which gives the direction for placing a
      // launched ship.
      EXPECT_EQ(exit.rows[2].x(), 1.0f);
      EXPECT_NEAR(pad.translation.x(), 200.0f, 1e-3f);
      EXPECT_NEAR(pad.translation.y(), 20.0f, 1e-3f);
    }
  }
}

TEST_F(CarrierGroupTest, DockedFightersLaunchFromTheBayFiveSecondsApartAndAttackAndTheLaunchesAreTracked) {
  MakeCarrier(Bays(0.0f, 0.0f, 200.0f, 0.0f, 20.0f, 100.0f));
  LaunchCarrier();
  const GameObjectHandle enemy = Create(*FindPrototype(oStringA("StandInScout")), parent_);
  GameObject::FromHandle(enemy)->GoLive();
  PassUntil([&] { return enemy.IsLive(); });
  // The carrier is at x = 100, so the enemy is 1400 m away, well inside the record's engagement
  // range of 5000 m.
  ShipOf(enemy)->transform.translation = oVector4(1500.0f, 0.0f, 0.0f, 1.0f);
  carrier->contacts.FindOrInsert(enemy)->value.relation = -100.0f;
  Frame();

  // The record: role "CapitalFighter", engagement 5000 m, escort 1000 m,
  // two fighters per target, weight 0.7.
  const uint32_t names = At(data_->Words({data_->Text("CapitalFighter")}));
  const Words record = {0, names, 1, Bits(5000.0f), Bits(1000.0f), 2, Bits(0.7f)};
  ai_test::FakeOwner owner;
  owner.Offer<IGroupController>(group);
  // Offer takes a pointer that is not const, while the fixture keeps the bays as const.
  owner.Offer<ICarrierLaunchBays>(const_cast<ICarrierLaunchBays*>(bays));
  owner.span = data_->Span();
  ManageFighters command(&owner, data_->Words(record), 7);
  command.Start();
  // The docked records are free for launch; the carrier is not a fighter.
  EXPECT_EQ(command.FreeMembers(), (std::set<int32_t>{1, 2}));
  EXPECT_TRUE(command.Fighters().empty());

  std::vector<double> launchedAt;
  double now = 0.0;
  // 200 steps of 0.1 s give 20 s, enough for two launches five seconds apart, and they end the
  // loop if a launch does not come.
  for (int step = 0; step < 200 && launchedAt.size() < 2; ++step) {
    // The group's update runs before the command's in each step, so the command works with the
    // contacts and statuses of that step.
    Frame();
    command.Update(0.1f);
    now += 0.1;
    // Expects record 1 to launch first and record 2 after it; the time is noted in the step where
    // the record's ship appears.
    const int32_t next = static_cast<int32_t>(launchedAt.size()) + 1;
    if (group->GetMemberObject(next).IsSet()) launchedAt.push_back(now);
  }
  ASSERT_EQ(launchedAt.size(), 2u);
  // Launches are seen only at steps of 0.1 s, so the gap may be off by one step; 0.15 allows that
  // but not two.
  EXPECT_NEAR(launchedAt[1] - launchedAt[0], ManageFighters::kLaunchInterval, 0.15);
  EXPECT_TRUE(command.FreeMembers().empty());
  for (int32_t m : {1, 2}) {
    SCOPED_TRACE(m);
    SpawnedShip* fighter = ShipOf(group->GetMemberObject(m));
    ASSERT_NE(fighter, nullptr);
    // Made 60 m past the bay's exit, along its forward row, and launched
    // from the pad (in the group's frame).
    EXPECT_NEAR(fighter->placed.translation.x(), 360.0f, 1e-3f);
    EXPECT_NEAR(fighter->placed.translation.z(), 0.0f, 1e-3f);
    // Checks only the beginning, since the launch may have ended in the meantime and added to the
    // text.
    EXPECT_EQ(fighter->launch.rfind("started", 0), 0u);
    // The group's own place was left at the origin, so the pad has the same numbers in its frame
    // as in the world: 100 + 100 = 200 along x.
    EXPECT_NEAR(fighter->formationOffset.translation.x(), 200.0f, 1e-3f);
    EXPECT_NEAR(fighter->formationOffset.translation.y(), 20.0f, 1e-3f);
    // The launch listener took it as a fighter, and it attacks the enemy.
    EXPECT_EQ(command.Fighters().count(m), 1u);
    // One attack order per fighter in the whole run, so the order is not given again on later
    // updates.
    EXPECT_EQ(fighter->attacks, std::vector<GameObjectHandle>{enemy});
  }
  // The record allows two fighters per target, so both may take the only enemy.
  EXPECT_EQ(command.FightersOf(enemy), (std::vector<int32_t>{1, 2}));

  // A fighter back in the bay is forgotten.
  group->SetMemberStatus(1, MemberStatus::kDocked);
  command.Update(0.1f);
  EXPECT_EQ(command.Fighters().count(1), 0u);
  // The other fighter stays on the target, so forgetting one does not disturb the rest.
  EXPECT_EQ(command.FightersOf(enemy), std::vector<int32_t>{2});
  command.Stop();
}

}  // namespace group_member_spawn_test
