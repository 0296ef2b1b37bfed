// A landing pad object below its station: it waits for the rigs, hangs on
// the station node of its own name, joins the station's pad registry, shows
// its number, and follows its owner: allocated, occupied once landed, taken
// back when the owner goes or overstays.
#include "game/stations/docking/launch_pad_component.h"

#include "game/stations/docking/launch_bay_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/objects/component_type.h"
#include "engine/objects/generic_params_component.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/ai_group_member.h"
#include "game/interfaces/docking_bay.h"
#include "game/interfaces/door_controller.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/launch_bay.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/space_location_registry.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/station.h"
#include "game/interfaces/station_docking.h"
#include "game/items/ship_item_record.h"
#include "game/stations/docking/launch_bay_registries.h"
#include "game/stations/docking/pad_move_imminent_activity.h"
#include "game/stations/docking/standin_model.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

// A pose without rotation, so sums of positions in the tests can be done axis by axis.
oMatrix44 Placed(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

// A rig with named nodes hanging from its root, counting the items it is
// handed.
class NodeRig final : public ComponentBase, public IKinematicRig, public IRigItemBinding {
 public:
  NodeRig(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<IRigItemBinding>(registry, this, clearing);
  }
  // The item itself is ignored; the count lets a test show that no item was handed over.
  void SetItem(const ItemHandle&, const oStringA&) override { ++itemsHanded; }
  uint32_t itemsHanded = 0;
  bool ReportState() const override { return ready; }
  // Null is the answer for an unknown name. The pointer to a found node stays good when more nodes
  // are added, because std::map does not move its elements.
  const KinematicOutput* FindOutput(const char* name) const override {
    auto found = nodes.find(name);
    return found != nodes.end() ? &found->second : nullptr;
  }
  oMatrix44 GetWorldTransform() const override { return root; }
  // Attaching succeeds without conditions and is written down, so a test can read which node and
  // which object were joined.
  bool AttachChildNode(const KinematicOutput* parentNode, const GameObjectHandle& child, const KinematicOutput*,
                       int32_t) override {
    attached.emplace_back(parentNode, child);
    return true;
  }
  // The node points at the rig's root member rather than copying it. Moving root later, as SetUp
  // does for the station, moves the nodes already added as well.
  void AddNode(const std::string& name, const oMatrix44& local) { nodes[name] = KinematicOutput{local, &root}; }
  void SetRigEnabled(bool value) override { enabled = value; }
  bool IsRigEnabled() const override { return enabled; }

  // A new rig is not ready, so whatever waits for it stays held back until the test sets this.
  bool ready = false;
  bool enabled = false;
  oMatrix44 root = oMatrix44::Identity();
  std::map<std::string, KinematicOutput> nodes;
  std::vector<std::pair<const KinematicOutput*, GameObjectHandle>> attached;
};

// The station's pad registry: indices in order of registration.
class PadList final : public ComponentBase, public ILaunchPadRegistry {
 public:
  PadList(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILaunchPadRegistry>(registry, this, clearing);
  }
  void Register(const GameObjectHandle& pad) override {
    // The pad is added first, so size - 1 is its own place: the first pad gets 0. Unlike the real
    // registry, the pad's name plays no part.
    pads.push_back(pad);
    if (ILaunchPad* launchPad = pad.GetInterfacePlain<ILaunchPad>()) {
      launchPad->SetPadIndex(static_cast<uint8_t>(pads.size() - 1));
    }
  }
  // Leaving is only noted. The pad stays in pads, so the indices and the count do not change in
  // these tests.
  void Unregister(const GameObjectHandle& pad) override { unregistered.push_back(pad); }
  ILaunchPad* GetPad(uint8_t index) const override {
    return index < pads.size() ? pads[index].GetInterface<ILaunchPad>() : nullptr;
  }
  uint32_t GetPadCount() const override { return static_cast<uint32_t>(pads.size()); }
  std::vector<GameObjectHandle> pads, unregistered;
};

// The pad's model: its footprint record and its textures.
class PadModel final : public ComponentBase, public IModule, public ITextureParams, public ILocation {
 public:
  PadModel(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // The record is an array of 32-bit words that holds floats by their bits. memcpy puts them
    // there without reading a float through a pointer of another type.
    std::memcpy(&record[0], &width, 4);
    std::memcpy(&record[1], &length, 4);
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<ITextureParams>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  // An empty item, paired with data that reports ready: the pad can read its footprint but has no
  // item to pass on to its rig.
  ItemHandle GetItem() const override { return ItemHandle(); }
  bool IsItemDataReady() const override { return true; }
  const uint32_t* GetItemData() const override { return record; }
  void SetTexture(const char* parameter, const char* name) override { textures[parameter] = name; }
  // The x of -7 matches no station node, so a landing point at -7 can have come from this location
  // alone.
  void GetTransform(oMatrix44* out) const override { *out = Placed(-7.0f, 0.0f, 0.0f); }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }

  static inline float width = 30.0f;
  static inline float length = 60.0f;
  uint32_t record[2] = {};
  std::map<std::string, std::string> textures;
};

class ShipDocking final : public ComponentBase, public IShipDocking {
 public:
  ShipDocking(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipDocking>(registry, this, clearing);
  }
  bool IsLanded() const override { return landed; }
  bool IsInsideStation() const override { return false; }
  // Approaching is the opposite of landed, so setting the one flag moves a ship between the two
  // states a pad's owner passes through here.
  bool IsApproaching() const override { return !landed; }
  bool IsLaunching() const override { return false; }
  bool IsSkipping() const override { return false; }
  // The pad compares this with its own index: the same number means the owner is heading for the
  // right pad.
  uint8_t GetAssignedPadIndex() const override { return assignedPad; }
  void OnPadMoveImminent() override { ++moveWarnings; }
  bool landed = false;
  int moveWarnings = 0;
  uint8_t assignedPad = 0;
};

// The local player, whose character flies the ship the test names.
class Player final : public ComponentBase, public IPlayerCharacter {
 public:
  Player(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  GameObjectHandle GetCurrentShip() const override { return ship; }
  GameObjectHandle GetLocationHandle() const override { return location; }
  GameObjectHandle ship, location;
};

class Players final : public IPlayerService {
 public:
  GameObjectHandle GetLocalCharacter() const override { return character; }
  // No ship is offered here, so the player's ship has to be found through the character and its
  // GetCurrentShip.
  GameObjectHandle GetLocalShip() const override { return GameObjectHandle(); }
  GameObjectHandle character;
};

class LaunchPadTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    // The symbol table is acquired before the world is set up and released after the world has
    // gone, so it is there for the whole life of the objects.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ObjectWorld::SetUp();
    station_ = Make("Station", {"NodeRig", "PadList"});
    // The station stands 1000 m off the origin, so world and station coordinates differ and a
    // mix-up of the two shows in the results.
    StationRig()->root = Placed(1000.0f, 0.0f, 0.0f);
    StationRig()->AddNode("Pad03", Placed(0.0f, 10.0f, 50.0f));
    GameObject::FromHandle(station_)->GoLive();
  }
  void TearDown() override {
    // The fixture's own handles are let go before the world is torn down; players_ is a plain
    // member and would otherwise keep its character's handle.
    players_.character = GameObjectHandle();
    pad_ = ship_ = station_ = GameObjectHandle();
    ObjectWorld::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  void BeforeArenaStops() override {
    // The copies made by Text and CopyToArena are given back while the arena still exists.
    // Clearing the list keeps a block from being freed twice.
    for (char* text : texts_) ResourceArena::Get()->Free(text);
    texts_.clear();
  }
  uint32_t Text(const char* text) {
    // Component data refers to text by its offset in the arena, so a literal has to be copied
    // there first. The extra byte carries the terminator.
    char* copy = static_cast<char*>(ResourceArena::Get()->Allocate(std::strlen(text) + 1));
    std::memcpy(copy, text, std::strlen(text) + 1);
    texts_.push_back(copy);
    return ResourceArena::Get()->OffsetOf(copy);
  }
  GameObjectHandle Make(const char* name, const std::vector<const char*>& components,
                        const GameObjectHandle& parent = GameObjectHandle(), const LaunchPadData* pad = nullptr) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    for (const char* component : components) EXPECT_TRUE(prototypes_.back()->AddComponent(component, nullptr, 0));
    // The pad's component is added by key together with its data block, since it takes settings;
    // the helper components are added by name with none.
    if (pad != nullptr) {
      EXPECT_TRUE(prototypes_.back()->AddComponentByKey(LaunchPad::kClassKey, pad, sizeof(*pad)));
    }
    return Create(*prototypes_.back(), parent);
  }
  // A pad object named after its station node, live once the rigs are.
  void MakePad(const char* name, const LaunchPadData& data) {
    // The data is copied to a member so that the block passed to the prototype lives as long as
    // the fixture, not just as long as the caller's temporary.
    padData_ = data;
    pad_ = Make(name, {"GenericParamsComponent", "NodeRig", "PadModel"}, station_, &padData_);
    // The pad's own rig is ready from the start, so what can still hold the pad back is the
    // station's rig. GoLive starts the process without waiting; Live does the waiting.
    Rig(pad_)->ready = true;
    GameObject::FromHandle(pad_)->GoLive();
  }
  bool Live() {
    // The wait is limited to 40 passes, so a pad that is held back makes the function return false
    // instead of hanging the test.
    PassUntil([&] { return pad_.IsLive(); }, 40);
    return pad_.IsLive();
  }
  GameObjectHandle MakeShip() {
    ship_ = Make("Ship", {"ShipDocking"});
    // The ship carries a docking component but no launch bay client, which the test of dropped
    // requests relies on.
    GameObject::FromHandle(ship_)->GoLive();
    PassUntil([&] { return ship_.IsLive(); });
    return ship_;
  }
  static NodeRig* Rig(const GameObjectHandle& object) {
    return static_cast<NodeRig*>(object.GetInterfacePlain<IKinematicRig>());
  }
  NodeRig* StationRig() const { return Rig(station_); }
  LaunchPad* Pad() const { return static_cast<LaunchPad*>(pad_.GetInterfacePlain<ILaunchPad>()); }
  ShipDocking* Docking() const { return static_cast<ShipDocking*>(ship_.GetInterfacePlain<IShipDocking>()); }
  PadModel* Model() const { return static_cast<PadModel*>(pad_.GetInterfacePlain<IModule>()); }
  // Frames of dt until the pad is free again (seconds, at most 60).
  float SecondsUntilFree(float dt) {
    float seconds = 0.0f;
    // A result of 60 means that the pad was not freed within the limit. Steps of 0.5 or 1 add up
    // exactly in a float, so the result can be compared with 20.5 or 60.
    while (!Pad()->IsAvailable() && seconds < 60.0f) {
      gFrameUpdateHub.Run(&dt);
      seconds += dt;
    }
    return seconds;
  }

  ComponentType<NodeRig> rigType_{"NodeRig", 8};
  ComponentType<Player> playerType_{"Player", 2};
  Players players_;
  ComponentType<PadList> listType_{"PadList", 2};
  ComponentType<PadModel> modelType_{"PadModel", 4};
  ComponentType<StandInModel> standInModelType_{StandInModel::kClassName, 2};
  ComponentType<ShipDocking> dockingType_{"ShipDocking", 4};
  ComponentType<GenericParamsComponent> paramsType_{GenericParamsComponent::kClassName, 4};
  // The bay type is registered in this base fixture although it is used by the fixtures further
  // down, which add the controller by this key.
  ComponentType<LaunchBayComponent> bayType_{LaunchBayComponent::kClassName, 2, FixedPool::kUnlimitedBlocks,
                                             LaunchBayComponent::kClassKey};
  ComponentType<LaunchPad> padType_{LaunchPad::kClassName, 4, FixedPool::kUnlimitedBlocks, LaunchPad::kClassKey};
  LaunchPadData padData_;
  std::vector<char*> texts_;
  GameObjectHandle station_, pad_, ship_;
};

TEST_F(LaunchPadTest, APadWaitsForTheStationRigThenHangsOnItsNodeAndShowsItsNumber) {
  // The last value, 4, is the height by which the raised point stands above the landing point.
  MakePad("Pad03", LaunchPadData{0, 0, 0, 4.0f});
  // The condition is false on purpose, so this just lets five passes go by in which the pad could
  // wrongly have gone live.
  PassUntil([] { return false; }, 5);
  EXPECT_FALSE(pad_.IsLive()) << "the station's rig is not ready";
  StationRig()->ready = true;
  ASSERT_TRUE(Live());
  ASSERT_TRUE(Pad()->HasStationNode());
  ASSERT_EQ(StationRig()->attached.size(), 1u);
  EXPECT_EQ(StationRig()->attached[0].second, pad_);
  EXPECT_EQ(Pad()->GetPadIndex(), 0);
  // The pad's model has no item: its rig keeps the one its prototype names.
  EXPECT_EQ(Rig(pad_)->itemsHanded, 0u);
  // The number shown is the registry index plus one, not the 03 in the object's name: index 0
  // gives "01", split into the digits 0 and 1.
  EXPECT_EQ(Model()->textures["PadNumberTextureName"], "GuidanceMarkersPadNumber01");
  EXPECT_EQ(Model()->textures["PadNumberTensColumnTextureName"], "PadDigit0");
  EXPECT_EQ(Model()->textures["PadNumberUnitsColumnTextureName"], "PadDigit1");

  const oMatrix44 world = Pad()->GetLandingPointWorld();
  // The node is at (0, 10, 50) on a rig whose root is at x 1000, so the world position is (1000,
  // 10, 50). The station version below takes the root off again and gives x 0.
  EXPECT_FLOAT_EQ(world.translation.Lane(0), 1000.0f);
  EXPECT_FLOAT_EQ(world.translation.Lane(2), 50.0f);
  const oMatrix44 inStation = Pad()->GetLandingPointInStation();
  EXPECT_FLOAT_EQ(inStation.translation.Lane(0), 0.0f);
  EXPECT_FLOAT_EQ(inStation.translation.Lane(1), 10.0f);
  // 10 m from the node plus the 4 m of the pad's data. The marker in the next check uses a height
  // of its own between the two points.
  EXPECT_FLOAT_EQ(Pad()->GetRaisedPointWorld().translation.Lane(1), 14.0f);
  EXPECT_FLOAT_EQ(Pad()->GetMarkerPointWorld().translation.Lane(1), 12.75f);
  // The pad is 30 by 60. A ship of 55 by 25 fits when turned, as 25 is within 30 and 55 within 60;
  // 35 by 35 fails either way, because 35 is more than 30.
  EXPECT_TRUE(Pad()->Fits(oVector4(55.0f, 25.0f, 0.0f)));
  EXPECT_FALSE(Pad()->Fits(oVector4(35.0f, 35.0f, 0.0f)));
  // Without a hangar the pad is always outside and ready.
  EXPECT_FALSE(Pad()->IsInsideHangar());
  // Outside and ready are the answers that let a ship land, so callers need no special case for
  // pads without a hangar.
  EXPECT_TRUE(Pad()->IsOutsideHangar());
  EXPECT_TRUE(Pad()->IsReadyForLanding());
  EXPECT_EQ(Pad()->DescribeHangarState(), oStringA("NoHangarPresent"));
}

// The stand-in pad model answers its data as the footprint record only when
// the data holds both floats.
TEST_F(LaunchPadTest, TheStandInModelAnswersAFootprintOnlyWhenItsDataHoldsOne) {
  const float footprint[2] = {40.0f, 20.0f};
  // Eight bytes hold width and length, four hold just one of them. The short block must not be
  // read as a record, since the second float would lie past its end.
  for (const uint32_t bytes : {8u, 4u}) {
    SCOPED_TRACE(bytes);
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Model"));
    ASSERT_TRUE(prototypes_.back()->AddComponent(StandInModel::kClassName, footprint, bytes));
    const GameObjectHandle object = Create(*prototypes_.back(), GameObjectHandle());
    const IModule* model = object.GetInterfacePlain<IModule>();
    ASSERT_NE(model, nullptr);
    // The data counts as ready for both sizes, so null from GetItemData means that there is no
    // footprint, not that one is still loading.
    EXPECT_TRUE(model->IsItemDataReady());
    const uint32_t* data = model->GetItemData();
    if (bytes < 8) {
      EXPECT_EQ(data, nullptr);
      continue;
    }
    ASSERT_NE(data, nullptr);
    float read[2];
    // The record is handed out as 32-bit words, so the floats are copied out by their bits before
    // they are compared.
    std::memcpy(read, data, sizeof read);
    EXPECT_EQ(read[0], 40.0f);
    EXPECT_EQ(read[1], 20.0f);
  }
}

TEST_F(LaunchPadTest, WithoutItsStationNodeThePadLandsAtItsOwnLocation) {
  StationRig()->ready = true;
  // The station's rig has a node "Pad03" but none named "Pad09". The rig is ready, so the pad can
  // tell that the node does not exist and need not wait for it.
  MakePad("Pad09", LaunchPadData{});
  ASSERT_TRUE(Live()) << "a missing node does not hold the pad back";
  EXPECT_FALSE(Pad()->HasStationNode());
  // -7 is the place PadModel reports as its location, which the pad falls back on when it has no
  // node.
  EXPECT_FLOAT_EQ(Pad()->GetLandingPointWorld().translation.Lane(0), -7.0f);
}

TEST_F(LaunchPadTest, TheOwnerIsAllocatedThenOccupiesAndKeepsTheRightPad) {
  StationRig()->ready = true;
  MakePad("Pad03", LaunchPadData{});
  ASSERT_TRUE(Live());
  MakeShip();
  Pad()->SetOwner(ship_);
  EXPECT_EQ(Pad()->GetOwner(), ship_);
  EXPECT_EQ(Pad()->GetPadOwner(), ship_);
  // The ship is not landed yet, so the pad is held for it but not occupied. It already counts as
  // taken, which keeps other ships off.
  EXPECT_EQ(Pad()->Occupancy(), launch_pad::kAllocated);
  EXPECT_TRUE(Pad()->IsTaken());
  Docking()->landed = true;
  float dt = 1.0f;
  // 40 seconds are twice the time after which an owner elsewhere loses the pad, so a limit wrongly
  // applied to a landed ship would show.
  for (int frame = 0; frame < 40; ++frame) gFrameUpdateHub.Run(&dt);
  EXPECT_TRUE(Pad()->IsOccupied()) << "landed on its own pad: kept";
  // Lifting off without releasing the pad.
  Docking()->landed = false;
  gFrameUpdateHub.Run(&dt);
  EXPECT_EQ(Pad()->Occupancy(), launch_pad::kAllocated) << "allocated again, the right pad";
  // The ship's docking names pad 0 and this is pad 0, so the time limit does not apply and the
  // helper runs to its own end at 60 s.
  EXPECT_FLOAT_EQ(SecondsUntilFree(1.0f), 60.0f) << "allocated to the pad its docking names: kept";
  Pad()->ClearOwner();
  EXPECT_TRUE(Pad()->IsAvailable());
  EXPECT_FALSE(Pad()->GetOwner().IsSet());
}

TEST_F(LaunchPadTest, OwnersElsewhereOrGoneLoseThePad) {
  StationRig()->ready = true;
  MakePad("Pad03", LaunchPadData{});
  ASSERT_TRUE(Live());
  MakeShip();
  // The ship's docking names pad 5 while this pad has index 0, so the owner counts as being
  // elsewhere and its time runs.
  Docking()->assignedPad = 5;
  Pad()->SetOwner(ship_);
  // The steps are half a second. The pad is still held when 20.0 s have passed and is freed in the
  // next frame, so the limit must be exceeded, not just reached.
  EXPECT_FLOAT_EQ(SecondsUntilFree(0.5f), 20.5f) << "just over 20 s";

  Docking()->assignedPad = 0;
  // This time the ship names the right pad, so the time limit is out of play and the loss of the
  // pad can come from the owner's end alone.
  Pad()->SetOwner(ship_);
  ASSERT_TRUE(Pad()->IsTaken());
  GameObject::FromHandle(ship_)->Kill(0);
  PassUntil([&] { return ship_.GetState() < 2; });
  float dt = 0.016f;
  // One short frame is enough: an owner that has gone is noticed at once, without the 20 s of
  // grace.
  gFrameUpdateHub.Run(&dt);
  EXPECT_TRUE(Pad()->IsAvailable()) << "the owner object went";
  EXPECT_FALSE(Pad()->GetOwner().IsSet());
}

TEST_F(LaunchPadTest, HangarRequestsOnTheAuthoritySetTheReplicatedState) {
  StationRig()->ready = true;
  // The first value of 1 gives the pad a hangar; with 0, as in the test above, its state reads
  // "NoHangarPresent".
  MakePad("Pad03", LaunchPadData{1, 0, 0, 0.0f});
  ASSERT_TRUE(Live());
  EXPECT_TRUE(Pad()->HasHangar());
  Pad()->RequestHangarState(launch_pad::kInsideHangar);
  EXPECT_EQ(Pad()->ReplicatedHangarState(), launch_pad::kInsideHangar);
  // A request sets two things at once, the state shared with other machines and the one in effect
  // here.
  EXPECT_EQ(Pad()->GetEffectiveHangarState(), launch_pad::kInsideHangar);
  Pad()->SetOwnerAndHangarState(GameObjectHandle(), launch_pad::kOutsideHangar);
  // Setting owner and state together changes the shared state but leaves the local request alone.
  // The two then differ, and the effective state follows the request.
  EXPECT_EQ(Pad()->ReplicatedHangarState(), launch_pad::kOutsideHangar);
  EXPECT_EQ(Pad()->GetEffectiveHangarState(), launch_pad::kInsideHangar) << "the local request still holds";
}

TEST_F(LaunchPadTest, TheOwnerIsWarnedBeforeThePadMoves) {
  StationRig()->ready = true;
  MakePad("Pad03", LaunchPadData{1, 0, 0, 0.0f});
  ASSERT_TRUE(Live());
  // The activity finds its pad through this owner object, so it is declared first and outlives the
  // activity.
  ComponentActivityOwner owner(Pad());
  IndependentPadMoveImminent warning(&owner, nullptr, 0);
  EXPECT_STREQ(warning.TypeName(), "IndependentPadMoveImminent");
  warning.StartAll();  // no owner: nobody to warn
  MakeShip();
  Pad()->SetOwner(ship_);
  warning.StartAll();
  // One warning after two starts: the first ran while the pad had no owner and reached no ship,
  // the second found the ship.
  EXPECT_EQ(Docking()->moveWarnings, 1);
  ReadinessReporter reporter;
  // The warning is finished as soon as it has been given. It neither blocks what follows nor
  // delays its own removal.
  EXPECT_TRUE(warning.IsReadyToDestroy(reporter));
  EXPECT_FALSE(warning.IsBlocking());
}

TEST_F(LaunchPadTest, ThePadLeavesTheRegistryWhenItGoes) {
  StationRig()->ready = true;
  MakePad("Pad03", LaunchPadData{});
  ASSERT_TRUE(Live());
  // A copy is kept for the comparison at the end, so the check does not depend on what becomes of
  // pad_.
  const GameObjectHandle pad = pad_;
  GameObject::FromHandle(pad_)->Kill(0);
  PadList* list = static_cast<PadList*>(station_.GetInterfacePlain<ILaunchPadRegistry>());
  // Leaving happens during the teardown passes and not inside Kill, so the test waits until the
  // registry has been told.
  PassUntil([&] { return !list->unregistered.empty(); });
  ASSERT_EQ(list->unregistered.size(), 1u);
  EXPECT_EQ(list->unregistered[0], pad);
}

TEST_F(LaunchPadTest, TheLocalPlayersPadLetsThePlayerSeeInside) {
  global_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&players_));
  StationRig()->ready = true;
  MakePad("Pad03", LaunchPadData{});
  ASSERT_TRUE(Live());
  MakeShip();
  players_.character = Make("Commander", {"Player"});
  GameObject::FromHandle(players_.character)->GoLive();
  PassUntil([&] { return players_.character.IsLive(); });
  auto* params = pad_.GetInterfacePlain<GenericParamTable>();
  // The parameter is created as true, so the false after the first frame must have been written by
  // the pad. The pointer leads into the pad's own table and shows later writes as well.
  bool* canSee = params->GetOrInsertBool("PlayerCanSeeInside", true);
  float dt = 0.016f;
  gFrameUpdateHub.Run(&dt);
  EXPECT_FALSE(*canSee) << "no hangar and no player ship yet";
  EXPECT_FALSE(Pad()->Presentation().LocalPlayer());

  static_cast<Player*>(players_.character.GetInterfacePlain<IPlayerCharacter>())->ship = ship_;
  // The player now has a ship, but its docking names pad 1 while this pad is 0. Having a ship is
  // not enough; the index has to match.
  Docking()->assignedPad = 1;
  gFrameUpdateHub.Run(&dt);
  EXPECT_FALSE(*canSee) << "the player's ship holds another pad";
  Docking()->assignedPad = 0;
  gFrameUpdateHub.Run(&dt);
  EXPECT_TRUE(*canSee);
  EXPECT_TRUE(Pad()->Presentation().LocalPlayer());
  // SetOwner was not called in this test. The pad is known as the player's through the index the
  // ship names, while its own occupancy still says available.
  EXPECT_EQ(Pad()->Presentation().LastShown(), launch_pad::kAvailable) << "the replicated occupancy";
}

// The station's turn, one revolution a minute.
class Turning final : public ComponentBase, public IStationRotation {
 public:
  Turning(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStationRotation>(registry, this, clearing);
  }
  bool IsShipInDockingVolume() const override { return inDockingVolume; }
  bool IsShipInInnerRegion() const override { return inInnerRegion; }
  bool IsUnlocked() const override { return unlocked; }
  void LimitSpeed(float) override {}
  // One unit of speed is one revolution a minute, so the controller's angular speed comes to 2π /
  // 60 radians a second.
  float GetSpeed() const override { return 1.0f; }
  float GetEffectiveSpeed() const override { return 1.0f; }
  float GetAngle() const override { return 0.0f; }
  void Lock(bool) override {}
  // Unlocked and with no ship near is the starting state, in which the pads' rigs are switched
  // off.
  bool unlocked = true;
  bool inDockingVolume = false;
  bool inInnerRegion = false;
};

// The station's modules, ready or still being fitted.
class Modules final : public ComponentBase, public IModuleProvider {
 public:
  Modules(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleProvider>(registry, this, clearing);
  }
  bool IsReady() const override { return ready; }
  // Static, because MakeBay creates the station and waits for it in one go; a member could not be
  // set before that wait. A test must set it before calling MakeBay.
  static inline bool ready = false;
};

// A station with a docking controller: two pads, the first with its own
// waypoints and a lane of nodes 0, 1 and 3, the second numbered 7 without a
// node.
class LaunchBayTest : public LaunchPadTest {
 protected:
  // extra: one more station component; the bay is then not required to go
  // live.
  void MakeBay(bool withEntrance = false, const GameObjectHandle& parent = GameObjectHandle(), bool laneNodes = true,
               const char* extra = nullptr) {
    // The first number of a pair picks a lane and the second overrides the pad's number; -1 means
    // none. So the first pad uses lane 0 and is "Pad0" by position, the second has no lane and is
    // "Pad7".
    pads_ = {{0, -1}, {-1, 7}};
    // Without this block the entrance texts stay unset, so the station counts as open even though
    // the rig below has nodes with those names.
    if (withEntrance) {
      bayData_.entranceA = Text("EntranceA");
      bayData_.entranceB = Text("EntranceB");
      bayData_.radiusMargin = 5.0f;
      bayData_.innerNode = Text("Inner");
      bayData_.innerLength = 20.0f;
      bayData_.innerRadius = 5.0f;
    }
    // The third value, 3, is the door id that the door tests look up, and the 1 after the braces
    // sets the lane's flag.
    lanes_ = {LaunchBayLaneEntry{{1, 2, 3}, 1, {0, 0, 0}}};
    bayData_.padPrefix = Text("Pad");
    bayData_.lanePrefix = Text("Lane");
    // The pad and lane tables are referred to by arena offset, just like the texts, so the
    // vectors' contents are copied over and the counts are given separately.
    bayData_.padEntries = CopyToArena(pads_.data(), pads_.size() * sizeof(pads_[0]));
    bayData_.padCount = static_cast<uint32_t>(pads_.size());
    bayData_.laneEntries = CopyToArena(lanes_.data(), lanes_.size() * sizeof(lanes_[0]));
    bayData_.laneCount = static_cast<uint32_t>(lanes_.size());
    bayData_.bayValue = 2.5f;
    bayData_.option = 1;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Outpost"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("NodeRig", nullptr, 0));
    EXPECT_TRUE(prototypes_.back()->AddComponent("PadList", nullptr, 0));
    // The station's turn comes along with the entrance, so a bay made without an entrance has no
    // rotation component either.
    if (withEntrance) {
      EXPECT_TRUE(prototypes_.back()->AddComponent("Turning", nullptr, 0));
    }
    if (extra != nullptr) {
      EXPECT_TRUE(prototypes_.back()->AddComponent(extra, nullptr, 0));
    }
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(LaunchBayComponent::kClassKey, &bayData_, sizeof(bayData_)));
    bay_ = Create(*prototypes_.back(), parent);
    // The nodes are added between creation and GoLive, because the routes look them up while the
    // station goes live. Nodes added later would not become part of a route.
    NodeRig* rig = Rig(bay_);
    rig->ready = true;
    rig->AddNode("Pad0", Placed(0.0f, 0.0f, 0.0f));
    // The waypoints of pad 0 lie 50 m above it, the second 30 m further along Z, which makes a
    // route of 30 m.
    rig->AddNode("Pad0_0", Placed(0.0f, 50.0f, 0.0f));
    rig->AddNode("Pad0_1", Placed(0.0f, 50.0f, 30.0f));
    rig->AddNode("EntranceA", Placed(0.0f, 0.0f, -50.0f));
    rig->AddNode("EntranceB", Placed(0.0f, 0.0f, 50.0f));
    rig->AddNode("Inner", Placed(0.0f, 0.0f, 0.0f));
    if (laneNodes) {
      rig->AddNode("Lane0_0", Placed(0.0f, 0.0f, 100.0f));
      rig->AddNode("Lane0_1", Placed(0.0f, 0.0f, 140.0f));
      // There is no "Lane0_2". The gap is there to show that a lane ends at the first number
      // without a node.
      rig->AddNode("Lane0_3", Placed(0.0f, 0.0f, 300.0f));
    }
    // The pad object on its node.
    padData_ = LaunchPadData{};
    // The pad object is named like the station node "Pad0" and is a child of the bay, which is how
    // it finds its node and the station's registry.
    pad_ = Make("Pad0", {"GenericParamsComponent", "NodeRig", "PadModel"}, bay_, &padData_);
    Rig(pad_)->ready = true;
    GameObject::FromHandle(bay_)->GoLive();
    GameObject::FromHandle(pad_)->GoLive();
    // Station and pad are waited for together, as the pad cannot finish before the station's rig
    // is there to hang on.
    PassUntil([&] { return bay_.IsLive() && pad_.IsLive(); }, 40);
    // An extra component may hold the station back on purpose, so the test that asked for it
    // checks for itself whether the bay went live.
    if (extra == nullptr) {
      ASSERT_TRUE(bay_.IsLive());
    }
  }
  uint32_t CopyToArena(const void* data, size_t bytes) {
    char* copy = static_cast<char*>(ResourceArena::Get()->Allocate(bytes));
    std::memcpy(copy, data, bytes);
    // The block joins the list of texts, so BeforeArenaStops frees it with them.
    texts_.push_back(copy);
    return ResourceArena::Get()->OffsetOf(copy);
  }
  LaunchBayComponent* Bay() const { return static_cast<LaunchBayComponent*>(bay_.GetInterfacePlain<ILaunchBay>()); }
  void TearDown() override {
    // The derived fixture's handle goes first, then the base class lets go of its own and takes
    // the world down.
    bay_ = GameObjectHandle();
    LaunchPadTest::TearDown();
  }

  ComponentType<Turning> turningType_{"Turning", 2};
  ComponentType<Modules> modulesType_{"Modules", 2};
  std::vector<LaunchBayPadEntry> pads_;
  std::vector<LaunchBayLaneEntry> lanes_;
  LaunchBayData bayData_;
  GameObjectHandle bay_;
};

TEST_F(LaunchBayTest, RoutesAreBuiltFromTheStationNodesOnGoingLive) {
  MakeBay();
  ASSERT_EQ(Bay()->Routes().size(), 2u);
  EXPECT_EQ(Bay()->Routes()[0]->name, oStringA("Pad0"));
  EXPECT_EQ(Bay()->Routes()[1]->name, oStringA("Pad7")) << "the number override names the route";
  // The answer is the place in the list of routes, not the number in the name: Pad7 is the second
  // route and so has index 1.
  EXPECT_EQ(Bay()->FindPadByName("Pad7"), 1);
  EXPECT_EQ(Bay()->FindPadByName("Pad1"), 0xFF);
  EXPECT_TRUE(Bay()->Routes()[1]->unusable) << "no node Pad7";
  EXPECT_FALSE(Bay()->Routes()[0]->unusable);
  EXPECT_TRUE(Bay()->HasOwnRoute(0));
  // From (0, 50, 0) to (0, 50, 30). The pad's own node is not part of the length, or the 50 m of
  // height would show.
  EXPECT_FLOAT_EQ(Bay()->GetRouteLength(0), 30.0f);
  EXPECT_FLOAT_EQ(Bay()->SampleRoute(10.0f, 0).translation.Lane(2), 10.0f);

  ASSERT_EQ(Bay()->Lanes().size(), 1u);
  const LaunchBayComponent::ApproachLane& lane = *Bay()->Lanes()[0];
  // Lane0_0 became the start and is not counted among the waypoints, which leaves Lane0_1; the
  // search stopped there, so Lane0_3 is unused.
  EXPECT_EQ(lane.waypoints.size(), 1u) << "node 0 is the start; the gap ends the lane before node 3";
  EXPECT_EQ(lane.start.node, Rig(bay_)->FindOutput("Lane0_0"));
  EXPECT_TRUE(lane.flag);
  EXPECT_EQ(lane.values[2], 3);
  EXPECT_FALSE(lane.noNodes);

  EXPECT_FLOAT_EQ(Bay()->GetBayValue(), 2.5f);
  EXPECT_TRUE(Bay()->GetBayFlag());
  EXPECT_FALSE(Bay()->HasEntrance()) << "no entrance nodes";
  EXPECT_TRUE(Bay()->IsInInnerRegion(oVector4(0.0f, 0.0f, 0.0f, 1.0f))) << "no entrance: always inner";
  EXPECT_FALSE(Bay()->IsInsideEntranceVolume(oVector4(0.0f, 0.0f, 0.0f, 1.0f)));
  // Pad 0 is the one usable route, so both the search for a free pad and the one for the nearest
  // pad must end on it.
  EXPECT_EQ(Bay()->FirstAvailablePad(), 0);
  EXPECT_EQ(Bay()->NearestPad(Placed(0.0f, 0.0f, 10.0f)), 0);
}

// A pad copy announced by another machine may register with the station's
// registry before the station object is initialised: the routes, and so
// the pads' indices by name, are there from the station's construction.
TEST_F(LaunchBayTest, APadRegisteringBeforeItsStationIsInitialisedTakesItsRoutesIndex) {
  ComponentType<LaunchPadRegistry> registryType{LaunchPadRegistry::kClassName, 2, FixedPool::kUnlimitedBlocks,
                                                LaunchPadRegistry::kClassKey};
  // The fixture's own station already exists, so the count is taken as a baseline instead of
  // expecting zero at the end.
  const size_t objectsBefore = system_->ObjectCount();
  pads_ = {{-1, -1}, {-1, 7}};
  bayData_.padPrefix = Text("Pad");
  bayData_.padEntries = CopyToArena(pads_.data(), pads_.size() * sizeof(pads_[0]));
  bayData_.padCount = static_cast<uint32_t>(pads_.size());
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Outpost"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("NodeRig", nullptr, 0));
  ASSERT_TRUE(prototypes_.back()->AddComponentByKey(LaunchPadRegistry::kClassKey));
  ASSERT_TRUE(prototypes_.back()->AddComponentByKey(LaunchBayComponent::kClassKey, &bayData_, sizeof(bayData_)));
  bay_ = Create(*prototypes_.back());
  // The test means something only while the station is still being constructed, so this is checked
  // here and again after the pad has started.
  ASSERT_EQ(bay_.GetState(), NetObjectRecord::kConstructing) << "not initialised";
  padData_ = LaunchPadData{};
  pad_ = Make("Pad7", {"GenericParamsComponent", "NodeRig", "PadModel"}, bay_, &padData_);
  GameObject::FromHandle(pad_)->GoLive();
  ASSERT_EQ(bay_.GetState(), NetObjectRecord::kConstructing);
  // "Pad7" is the second entry of the table, so index 1 shows that the name was looked up in the
  // routes. The first pad to join would get 0 if order decided.
  EXPECT_EQ(Pad()->GetPadIndex(), 1);
  const auto* registry = bay_.GetInterfacePlain<ILaunchPadRegistry>();
  EXPECT_EQ(registry->GetPadCount(), 1u);
  // The registry's type goes with the test: its objects first.
  for (GameObjectHandle* object : {&pad_, &bay_}) object->KillObject(0);
  // registryType is a local of this test and is destroyed when the body ends, before TearDown
  // runs. The objects made from it must be gone by then, so the test waits for the count to fall
  // back.
  PassUntil([&] { return system_->ObjectCount() == objectsBefore; }, 40);
  EXPECT_EQ(system_->ObjectCount(), objectsBefore);
}

TEST_F(LaunchBayTest, TheControllerWaitsForTheStationsModulesWhenItHasThem) {
  // The flag is static and may have been left true by an earlier run, so it is set before the
  // station is made.
  Modules::ready = false;
  MakeBay(false, GameObjectHandle(), true, "Modules");
  EXPECT_FALSE(bay_.IsLive());
  ReadinessReporter reporter(true);
  // The phase is called directly with a reporter so that the reason for waiting can be read. It
  // must name the interface that is awaited.
  ASSERT_FALSE(Bay()->ReadinessPhase2(reporter));
  const std::string reason = reporter.Text().Text();
  EXPECT_NE(reason.find("IModuleProvider"), std::string::npos) << reason;
  Modules::ready = true;
  PassUntil([&] { return bay_.IsLive(); }, 40);
  EXPECT_TRUE(bay_.IsLive()) << "the modules are in place";
  // The routes exist once the modules are in place, so the wait has only put them off, not lost
  // them.
  EXPECT_EQ(Bay()->Routes().size(), 2u);
}

TEST_F(LaunchBayTest, ThePadRigRunsWhileTheStationIsLockedOrAShipIsNearIt) {
  MakeBay(true);
  NodeRig* padRig = Rig(pad_);
  EXPECT_TRUE(padRig->enabled) << "switched on when the pad is ready";
  auto* turning = static_cast<Turning*>(bay_.GetInterfacePlain<IStationRotation>());
  const struct {
    bool unlocked, inDockingVolume, inInnerRegion, enabled;
  } cases[] = {
      {false, false, false, true}, {true, false, false, false}, {true, true, false, true},
      {true, false, true, true},   {false, true, true, true},   {true, false, false, false},
  };
  float dt = 1.0f / 60.0f;
  // The rig should run when the station is locked, or when a ship is in the docking volume or the
  // inner region. Only unlocked with no ship near switches it off, which rows two and six show.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.unlocked << c.inDockingVolume << c.inInnerRegion);
    turning->unlocked = c.unlocked;
    turning->inDockingVolume = c.inDockingVolume;
    turning->inInnerRegion = c.inInnerRegion;
    // The rig is first set to the opposite of what is expected, so a frame that did not touch it
    // would fail the check.
    padRig->enabled = !c.enabled;
    gFrameUpdateHub.Run(&dt);
    EXPECT_EQ(padRig->enabled, c.enabled);
    EXPECT_FALSE(Rig(bay_)->enabled) << "the station's own rig is not the pad's";
  }
}

TEST_F(LaunchBayTest, WithoutTheStationsTurnThePadRigIsLeftAsItIs) {
  MakeBay(false);
  NodeRig* padRig = Rig(pad_);
  float dt = 1.0f / 60.0f;
  // Both values are tried, because a controller that forced the rig on, or forced it off, would
  // pass with just one of them.
  for (bool enabled : {false, true}) {
    padRig->enabled = enabled;
    for (int frame = 0; frame < 3; ++frame) gFrameUpdateHub.Run(&dt);
    EXPECT_EQ(padRig->enabled, enabled);
  }
}

TEST_F(LaunchBayTest, TheEntranceRunsBetweenItsNodesAndTurnsWithTheStation) {
  MakeBay(true);
  ASSERT_TRUE(Bay()->HasEntrance());
  // The pad node lies on the axis: the radius is the margin alone.
  EXPECT_FLOAT_EQ(Bay()->DockingRadius(), 5.0f);
  // Radius 5 plus 10 m gives a limit of 15, so x 14 is inside and x 16 outside. Along the axis the
  // volume ends at 50, so z 60 is outside even on the axis.
  EXPECT_TRUE(Bay()->IsInsideEntranceVolume(oVector4(14.0f, 0.0f, 40.0f, 1.0f)));
  EXPECT_FALSE(Bay()->IsInsideEntranceVolume(oVector4(16.0f, 0.0f, 40.0f, 1.0f))) << "beyond radius + 10 m";
  EXPECT_FALSE(Bay()->IsInsideEntranceVolume(oVector4(0.0f, 0.0f, 60.0f, 1.0f)));
  // One revolution a minute in radians a second, about 0.105. The axis runs from end A to end B
  // along +Z, so the angular velocity is in lane 2.
  const float omega = 6.2831855f / 60.0f;
  EXPECT_FLOAT_EQ(Bay()->GetAngularSpeed(), omega);
  EXPECT_FLOAT_EQ(Bay()->GetAngularVelocity().Lane(2), omega);
  EXPECT_NEAR(Bay()->RotationVelocityAt(oVector4(10.0f, 0.0f, 0.0f, 1.0f)).Lane(1), 10.0f * std::tan(omega), 1e-5f);
  // The inner region is 20 m long and centred on its node, with a radius of 5: 3 m off the axis at
  // z 5 is inside, while z 20 is beyond the end at 10.
  EXPECT_TRUE(Bay()->IsInInnerRegion(oVector4(0.0f, 3.0f, 5.0f, 1.0f)));
  EXPECT_FALSE(Bay()->IsInInnerRegion(oVector4(0.0f, 0.0f, 20.0f, 1.0f)));
  oVector4 closest;
  EXPECT_FLOAT_EQ(Bay()->DistanceToEntranceAxis(oVector4(3.0f, 4.0f, 0.0f, 1.0f), &closest), 5.0f);
}

TEST_F(LaunchBayTest, PointsNearTheLaneStartAndThePadBelowAShip) {
  MakeBay();
  EXPECT_TRUE(Bay()->GetLaneFlag(0));
  EXPECT_FALSE(Bay()->GetLaneFlag(1)) << "no lane";
  // The span runs from the start node at z 100 to the first waypoint at z 140.
  EXPECT_FLOAT_EQ(Bay()->GetLaneStartSpan(0), 40.0f);
  const oMatrix44 from = Bay()->PointFromLaneStart(10.0f, 0);
  EXPECT_FLOAT_EQ(from.translation.Lane(2), 110.0f);
  const oMatrix44 toward = Bay()->PointTowardLaneStart(10.0f, 0);
  // Measured from the waypoint back to the start: 140 - 10 = 130. The frame is turned about Y to
  // face the start, so its Z is negated and its Y kept.
  EXPECT_FLOAT_EQ(toward.translation.Lane(2), 130.0f);
  EXPECT_FLOAT_EQ(toward.rows[2].Lane(2), -1.0f) << "facing back";
  EXPECT_FLOAT_EQ(toward.rows[1].Lane(1), 1.0f);
  // The distance goes to the waypoint at z 140 and not to the start at z 100, which would give 100
  // from the origin.
  EXPECT_FLOAT_EQ(Bay()->DistanceFromLaneStart(Placed(0.0f, 0.0f, 0.0f)), 140.0f) << "the lane's first waypoint";

  MakeShip();
  // The ship is 30 m to the side and 500 m above the pad, so being below allows for some sideways
  // offset and a great height.
  const oMatrix44 above = Placed(30.0f, 500.0f, 0.0f);
  EXPECT_EQ(Bay()->FindPadBelow(ship_, above), Pad());
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Other"));
  // This object has no components. All that matters is that its handle differs from the owner's.
  const GameObjectHandle other = Create(*prototypes_.back());
  Pad()->SetOwner(ship_);
  EXPECT_EQ(Bay()->FindPadBelow(ship_, above), Pad()) << "its own pad";
  EXPECT_EQ(Bay()->FindPadBelow(other, above), nullptr) << "taken by another ship";
}

TEST_F(LaunchBayTest, CandidatePadsSkipUnusableRoutesAndAddTheShipsOwnPad) {
  MakeBay();
  // Pad 1 is left out since its route has no node. The footprint of 20 by 40 fits the model's 30
  // by 60, while 40 by 70 is too wide and too long either way round.
  EXPECT_EQ(Bay()->FindCandidatePadsForFootprint({20.0f, 40.0f}), std::vector<uint8_t>{0});
  EXPECT_TRUE(Bay()->FindCandidatePadsForFootprint({40.0f, 70.0f}).empty()) << "too large";
  MakeShip();
  Bay()->AssignPad(0, ship_);
  EXPECT_EQ(Pad()->GetOwner(), ship_);
  EXPECT_TRUE(Bay()->FindCandidatePadsForFootprint({20.0f, 40.0f}).empty()) << "taken";
  // Passing the ship adds the pad it already owns. Without it, a ship asking again would be told
  // that there is no pad for it.
  EXPECT_EQ(Bay()->FindCandidatePadsForFootprint({20.0f, 40.0f}, ship_), std::vector<uint8_t>{0}) << "its own pad";
  // The one usable pad is taken, and the other has no node, so both searches answer 0xFF for none.
  EXPECT_EQ(Bay()->FirstAvailablePad(), 0xFF);
  EXPECT_EQ(Bay()->NearestFreePad(Placed(0.0f, 0.0f, 0.0f)), 0xFF);
}

TEST_F(LaunchBayTest, ASecondRequestReplacesTheIdAndShipsWithoutAClientAreDropped) {
  MakeBay();
  MakeShip();
  Bay()->RegisterDockingRequest(ship_, 4);
  Bay()->RegisterDockingRequest(ship_, 6);
  // A ship has one place in the queue. Asking again overwrites the id in it, so the answer goes to
  // the newer request, 6.
  ASSERT_EQ(Bay()->Requests().Size(), 1u);
  EXPECT_EQ(Bay()->Requests().At(0).requestId, 6);
  float dt = 0.016f;
  gFrameUpdateHub.Run(&dt);
  EXPECT_EQ(Bay()->Requests().Size(), 0u) << "the ship has no launch bay client: dropped";
}

// The location's ship list, as the entrance's busy count reads it.
class ShipList final : public ComponentBase, public ISpaceLocationAdmin {
 public:
  ShipList(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceLocationAdmin>(registry, this, clearing);
  }
  int32_t GetState() const override { return 4; }
  // The caller's vector is replaced, not added to, so the list can be read into the same vector
  // again and again.
  void GetShips(std::vector<GameObjectHandle>& out) const override { out = ships; }
  std::vector<GameObjectHandle> ships;
};

// The location's own ship list, as a real location keeps it: entries that
// cache each ship's place and control block.
class ShipRegistry final : public ComponentBase, public ISpaceLocationRegistry {
 public:
  ShipRegistry(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~ShipRegistry() override {
    // The entries were made with new in AddShip and belong to this component, so they are deleted
    // here with it. RemoveShip leaves them in place.
    for (SpaceObjectEntry* entry : ships) delete entry;
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceLocationRegistry>(registry, this, clearing);
  }
  void AddShip(GameObject* object) override {
    // Place and control block are looked up once and kept as plain pointers, so the ship must
    // already have both components when it is added and must outlive its use through the list.
    ships.push_back(new SpaceObjectEntry{
        object, object->Handle(), static_cast<ILocation*>(object->LookupInterface(InterfaceIdFor<ILocation>())),
        nullptr, static_cast<IShipControl*>(object->LookupInterface(InterfaceIdFor<IShipControl>()))});
  }
  void RemoveShip(GameObject*) override {}
  // The list is read as a pair of pointers into the vector. Adding a ship may move the vector's
  // storage, so a pair taken earlier must not be used after that.
  SpaceObjectEntry* const* ShipsBegin() const override { return ships.data(); }
  SpaceObjectEntry* const* ShipsEnd() const override { return ships.data() + ships.size(); }
  void AddStation(GameObject*) override {}
  void RemoveStation(GameObject*) override {}
  SpaceObjectEntry* const* StationsBegin() const override { return nullptr; }
  SpaceObjectEntry* const* StationsEnd() const override { return nullptr; }
  void QueueJob(JobDescriptor*) override {}
  void AddTrackedObject(const GameObjectHandle&) override {}
  void RemoveTrackedObject(const GameObjectHandle&) override {}
  const GameObjectHandle* TrackedBegin() const override { return nullptr; }
  const GameObjectHandle* TrackedEnd() const override { return nullptr; }
  uint32_t TrackedCount() const override { return 0; }
  bool IsNearestOtherShip(const GameObjectHandle&) const override { return false; }
  bool IsAmongNearestShips(const GameObjectHandle&) const override { return false; }
  int32_t CountShips(uint32_t, uint32_t) const override { return static_cast<int32_t>(ships.size()); }
  std::vector<SpaceObjectEntry*> ships;
};

// A ship as traffic sees it: its control block, its AI group, its place and
// its request channel.
class TrafficShip final : public ComponentBase,
                          public IShipControl,
                          public IAIGroupMember,
                          public ILocation,
                          public ILaunchBayClient {
 public:
  TrafficShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IAIGroupMember>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ILaunchBayClient>(registry, this, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return false; }
  // An exempt ship does not count toward a busy entrance, wherever it is.
  bool IsExemptFromTraffic() const override { return exempt; }
  void GetTransform(oMatrix44* out) const override { *out = at; }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  // These ships serve as traffic and as receivers of tickets and clearance. They make no requests
  // of their own, so null is enough here.
  std::shared_ptr<LaunchBayRequest> CreateDockingRequest(IDockingRequestCallback*, const GameObjectHandle&) override {
    return nullptr;
  }
  void SetEntranceTicket(int32_t value) override { ticket = value; }
  int32_t GetEntranceTicket() const override { return ticket; }
  void SetCleared(bool value) override { cleared = value; }
  bool IsCleared() const override { return cleared; }
  void GrantRequest(uint32_t, const std::shared_ptr<IPadReservation>&) override {}
  void RefuseRequest(uint32_t) override {}
  // owned is not declared in this class but comes from one of its bases, unlike exempt, which is
  // its own.
  void Set(bool isOwned, bool isExempt, float x, float z) {
    owned = isOwned;
    exempt = isExempt;
    at = Placed(x, 0.0f, z);
  }

  bool exempt = false;
  oMatrix44 at = oMatrix44::Identity();
  // -1 means that the ship holds no ticket, the value ReleaseTicket is expected to bring back.
  int32_t ticket = -1;
  bool cleared = false;
};

class LaunchBayTrafficTest : public LaunchBayTest {
 protected:
  GameObjectHandle MakeTrafficShip(bool owned, bool exempt, float x, float z) {
    const GameObjectHandle ship = Make("Traffic", {"TrafficShip"});
    GameObject::FromHandle(ship)->GoLive();
    PassUntil([&] { return ship.IsLive(); });
    // The ship is placed after it has gone live, so it stands at the origin until this call.
    Traffic(ship)->Set(owned, exempt, x, z);
    return ship;
  }
  static TrafficShip* Traffic(const GameObjectHandle& ship) {
    return static_cast<TrafficShip*>(ship.GetInterfacePlain<ILaunchBayClient>());
  }
  ComponentType<ShipList> shipListType_{"ShipList", 2};
  ComponentType<ShipRegistry> shipRegistryType_{"ShipRegistry", 2};
  ComponentType<TrafficShip> trafficShipType_{"TrafficShip", 8};
  ComponentType<LaunchBayList> bayListType_{LaunchBayList::kClassName, 2};
};

TEST_F(LaunchBayTrafficTest, TheControllerJoinsItsListAndClearsShipsThroughItsEntrance) {
  const GameObjectHandle branch = Make("Branch", {"ShipList", "LaunchBayList"});
  GameObject::FromHandle(branch)->GoLive();
  PassUntil([&] { return branch.IsLive(); });
  // The bay is made as a child of the branch, and its controller is expected to join the list
  // found there by itself; the test adds nothing to the list.
  MakeBay(false, branch);
  const ILaunchBayList* list = branch.GetInterfacePlain<ILaunchBayList>();
  ASSERT_EQ(list->GetCount(), 1u);
  EXPECT_EQ(list->GetHandle(0), bay_);
  EXPECT_EQ(list->FirstWithAvailablePad(), bay_);

  // The lane starts at z 100 and runs 40 m toward z 140. Owned and exempt
  // ships, and ships far off, leave the entrance free.
  auto* ships = static_cast<ShipList*>(branch.GetInterfacePlain<ISpaceLocationAdmin>());
  // The first two are 250 m from the lane's start, close enough to count but for their flags. The
  // third counts by its flags but is 350 m away, from z 100 to z -250.
  ships->ships = {MakeTrafficShip(true, false, 250.0f, 100.0f), MakeTrafficShip(false, true, 250.0f, 100.0f),
                  MakeTrafficShip(false, false, 0.0f, -250.0f)};
  float dt = 0.016f;
  gFrameUpdateHub.Run(&dt);
  EXPECT_FALSE(Bay()->IsEntranceBusy());

  // This ship is owned, so it does not make the entrance busy for itself while it asks.
  const GameObjectHandle docking = MakeTrafficShip(true, false, 0.0f, 900.0f);
  // The order is ticket, clearance with that ticket, entering, release. Tickets count from 0, and
  // the ship's ticket is what the clearance is asked with.
  Bay()->RequestTicket(docking, true, false);
  EXPECT_EQ(Traffic(docking)->ticket, 0);
  Bay()->RequestClearance(docking, 0, true, false);
  EXPECT_TRUE(Traffic(docking)->cleared);
  Bay()->EnterEntrance(0, true);
  Bay()->ReleaseTicket(docking, 0, true);
  EXPECT_EQ(Traffic(docking)->ticket, -1);

  // An unowned ship 250 m from the lane start: busy, once the cache of the
  // last second is let go.
  ships->ships.push_back(MakeTrafficShip(false, false, 250.0f, 100.0f));
  EXPECT_FALSE(Bay()->IsEntranceBusy()) << "the count of this second";
  // 70 frames of 0.016 s make 1.12 s, just past the second for which the count of ships is kept.
  for (int frame = 0; frame < 70; ++frame) gFrameUpdateHub.Run(&dt);
  EXPECT_TRUE(Bay()->IsEntranceBusy());
  Bay()->RequestTicket(docking, true, false);
  // The ship was cleared with ticket 0, and the flag is false after this refusal. An earlier
  // clearance does not carry over to the next ticket.
  Bay()->RequestClearance(docking, 1, true, false);
  EXPECT_FALSE(Traffic(docking)->cleared) << "busy, without priority";
  Bay()->RequestClearance(docking, 1, true, true);
  EXPECT_TRUE(Traffic(docking)->cleared) << "with priority";
  // Tickets 0 and 1 have been handed out, so the next would be 2. Asking twice for clearance with
  // ticket 1 did not use up another.
  EXPECT_EQ(Bay()->Traffic().ticketCounter, 2);

  GameObject::FromHandle(bay_)->Kill(0);
  PassUntil([&] { return list->GetCount() == 0u; });
  EXPECT_EQ(list->GetCount(), 0u) << "it left when it stopped";
}

// In a real location the ships are on the location's own list, not the
// admin's: the entrance reads that list's places and control blocks. Each
// row adds one ship and says whether the entrance is busy with the ships
// listed so far (the count is taken afresh each time, past its second).
TEST_F(LaunchBayTrafficTest, TheEntranceCountsTheShipsOnTheLocationsOwnList) {
  const GameObjectHandle location = Make("Location", {"ShipRegistry"});
  GameObject::FromHandle(location)->GoLive();
  PassUntil([&] { return location.IsLive(); });
  // This parent has no admin list, just the registry, so the controller has to get its ships from
  // there.
  MakeBay(false, location);
  auto* registry = static_cast<ShipRegistry*>(location.GetInterfacePlain<ISpaceLocationRegistry>());
  // The lane starts at z 100 and runs 40 m toward z 140.
  const struct {
    const char* what;
    bool owned, exempt;
    float x, z;
    bool busy;
  } rows[] = {
      {"owned, 250 m off the start", true, false, 250.0f, 100.0f, false},
      {"exempt, 250 m off the start", false, true, 250.0f, 100.0f, false},
      {"unowned, 350 m behind", false, false, 0.0f, -250.0f, false},
      {"unowned, 250 m off the start", false, false, 250.0f, 100.0f, true},
  };
  float dt = 0.016f;
  // The ships add up from row to row. The first three leave the entrance free even together, so
  // the fourth alone makes it busy.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const GameObjectHandle ship = MakeTrafficShip(row.owned, row.exempt, row.x, row.z);
    registry->AddShip(GameObject::FromHandle(ship));
    // 1.12 s in frames, longer than the second a count is kept, so each row sees a count that
    // includes its new ship.
    for (int frame = 0; frame < 70; ++frame) gFrameUpdateHub.Run(&dt);
    EXPECT_EQ(Bay()->IsEntranceBusy(), row.busy);
  }
}

// The station's doors: door id 3 is index 1, in state 2.
// Ship code asks the controller as the station's docking service and as
// the bay it flies into: it takes requests only once every pad is
// registered, the nearest bay comes from the station's list (the bay
// itself without one) within 20000 m of the lane, and an open bay
// encloses nothing even where its inner region is everywhere.
TEST_F(LaunchBayTrafficTest, ShipsAskTheControllerAsTheStationsDockingServiceAndAsItsBay) {
  MakeBay(true);
  const IStationDocking* docking = bay_.GetInterfacePlain<IStationDocking>();
  const IDockingBay* dockingBay = bay_.GetInterfacePlain<IDockingBay>();
  ASSERT_NE(docking, nullptr);
  ASSERT_NE(dockingBay, nullptr);
  EXPECT_FALSE(docking->AcceptsDocking()) << "one of its two pads registered";
  EXPECT_FALSE(docking->IsReady());
  // The same pad is entered a second time to bring the count to two, the number of routes.
  // Readiness goes by the number of registered pads, so no second object is needed.
  static_cast<PadList*>(bay_.GetInterfacePlain<ILaunchPadRegistry>())->pads.push_back(pad_);
  EXPECT_TRUE(docking->AcceptsDocking());
  EXPECT_TRUE(docking->IsReady());
  EXPECT_TRUE(docking->HasHoldingArea());
  EXPECT_EQ(docking->FindNearestBay(Placed(0.0f, 0.0f, 5000.0f)), bay_) << "no list: the bay itself";

  oMatrix44 padFrame;
  ASSERT_TRUE(docking->GetPadTransform(0, &padFrame));
  EXPECT_FLOAT_EQ(padFrame.translation.Lane(1), Pad()->GetLandingPointWorld().translation.Lane(1));
  // 200 is beyond the two routes, so the call returns false and callers must check the result
  // before using the frame.
  EXPECT_FALSE(docking->GetPadTransform(200, &padFrame)) << "no such route";
  EXPECT_FLOAT_EQ(docking->GetApproachLength(0), Bay()->GetLaneLength(0));
  // The docking service must give the same point as the controller's own lane sampling; comparing
  // the two keeps the interface from drifting away from it.
  EXPECT_FLOAT_EQ(docking->GetApproachPoint(0, 10.0f).translation.Lane(2),
                  Bay()->SampleLane(10.0f, 0).translation.Lane(2));

  const struct {
    float x, y, z;
    bool inside;
  } points[] = {
      {14.0f, 0.0f, 40.0f, true}, {0.0f, 3.0f, 5.0f, true}, {16.0f, 0.0f, 60.0f, false}, {0.0f, 0.0f, -80.0f, false}};
  // The interior is the entrance volume and the inner region taken together. (14, 0, 40) is in the
  // volume alone, (0, 3, 5) is in both, and the last two lie past the ends at 50 and -50.
  for (const auto& p : points) {
    SCOPED_TRACE(testing::Message() << p.x << " " << p.y << " " << p.z);
    EXPECT_EQ(dockingBay->IsInsideInterior(oVector4(p.x, p.y, p.z, 1.0f)), p.inside);
  }
  const oVector4 at(10.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(dockingBay->GetVelocityAt(at).Lane(1), Bay()->RotationVelocityAt(at).Lane(1));
  // Comparing the two velocities would also pass if both were zero, so this check makes sure that
  // the turn really reaches the interface.
  EXPECT_NE(dockingBay->GetVelocityAt(at).Lane(1), 0.0f) << "the station turns";
  // Both start at 1, so a radius of 0 afterwards shows that the call wrote it.
  float radius = 1.0f, cone = 1.0f;
  dockingBay->GetRailShape(&radius, &cone);
  EXPECT_EQ(radius, 0.0f) << "no rail";
  oVector4 closest;
  EXPECT_FLOAT_EQ(dockingBay->GetClosestRailPoint(oVector4(3.0f, 4.0f, 0.0f, 1.0f), &closest), 5.0f);
  EXPECT_EQ(dockingBay->GetEntranceMarker(Placed(0.0f, 0.0f, 0.0f)), bay_);
}

TEST_F(LaunchBayTrafficTest, TheNearestBayOfAStationWithAListLiesWithin20000MetresOfItsLane) {
  // Here the list sits on the station itself and not on a parent. The lookup then goes through the
  // list with its distance limit, instead of answering the bay at any distance.
  MakeBay(false, GameObjectHandle(), true, "LaunchBayList");
  const IStationDocking* docking = bay_.GetInterfacePlain<IStationDocking>();
  const IDockingBay* dockingBay = bay_.GetInterfacePlain<IDockingBay>();
  ASSERT_NE(docking, nullptr);
  ASSERT_EQ(bay_.GetInterfacePlain<ILaunchBayList>()->GetCount(), 1u);
  // The lane's first waypoint lies at z 140.
  EXPECT_EQ(docking->FindNearestBay(Placed(0.0f, 0.0f, 140.0f + 19999.0f)), bay_);
  // At z 20140 the waypoint at 140 is exactly 20000 m away, which is no longer near enough; one
  // metre less still is.
  EXPECT_FALSE(docking->FindNearestBay(Placed(0.0f, 0.0f, 140.0f + 20000.0f)).IsSet());
  // The distance comes back as a vector, and it is measured to the lane's first waypoint at 140,
  // not to the bay at the origin.
  EXPECT_FLOAT_EQ(dockingBay->GetDistanceTo(Placed(0.0f, 0.0f, 0.0f)).Lane(0), 140.0f);
  EXPECT_FALSE(docking->HasHoldingArea());
  EXPECT_TRUE(Bay()->IsInInnerRegion(oVector4(0.0f, 0.0f, 0.0f, 1.0f)));
  EXPECT_FALSE(dockingBay->IsInsideInterior(oVector4(0.0f, 0.0f, 0.0f, 1.0f))) << "an open bay encloses nothing";
}

class Doors final : public ComponentBase, public IDoorController {
 public:
  Doors(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDoorController>(registry, this, clearing);
  }
  // One id is known at a time, and it maps to index 1. Id and index differ, so using the id as an
  // index would give state 0 instead of 2.
  int32_t FindDoor(int32_t doorId) const override { return doorId == known ? 1 : kNoDoor; }
  uint8_t GetDoorState(int32_t index) const override { return index == 1 ? 2 : 0; }
  void Command(int32_t a, int32_t b, int32_t c) override { commands.push_back({a, b, c}); }
  int32_t known = 3;
  std::vector<std::vector<int32_t>> commands;
};

class LaunchBayDoorsTest : public LaunchBayTest {
 protected:
  ComponentType<Doors> doorsType_{"Doors", 2};
};

TEST_F(LaunchBayDoorsTest, LaneDoorsAnswerThroughTheStationsDoorController) {
  const GameObjectHandle branch = Make("Branch", {"Doors"});
  GameObject::FromHandle(branch)->GoLive();
  PassUntil([&] { return branch.IsLive(); });
  // The doors belong to the parent of the bay, so the controller has to look further up than its
  // own object to find them.
  MakeBay(false, branch);
  auto* doors = static_cast<Doors*>(branch.GetInterfacePlain<IDoorController>());
  struct Case {
    int32_t known;
    uint8_t pad;
    uint8_t state;
  } cases[] = {
      {3, 0, 2},     // the lane's door id 3: its state
      {5, 0, 4},     // the controller has no such door
      {3, 1, 0},     // pad 1 has no lane
      {3, 2, 0},     // beyond the routes
      {3, 0xFF, 0},  // no pad
  };
  for (const Case& c : cases) {
    // Changing the known id between rows turns the same lane door from found to unknown without
    // building a new station.
    doors->known = c.known;
    // State 4 is kept for a door the controller does not know, and 0 is the answer without a lane.
    // The pad is printed as int, since a uint8_t would come out as a character.
    EXPECT_EQ(Bay()->GetLaneDoorState(c.pad), c.state) << int{c.pad} << " " << c.known;
  }
  Bay()->ForwardDoorCommand(7, 9);
  // The two values go through unchanged, with 0 filled in as the third.
  EXPECT_EQ(doors->commands, (std::vector<std::vector<int32_t>>{{7, 9, 0}}));
}

TEST_F(LaunchBayTest, AShiftMovesTheWaypointsHeldInTheWorldOnly) {
  // Leaving out the lane nodes makes the lane fall back on the default approach along the entrance
  // axis, whose points are plain world positions not tied to a node.
  MakeBay(true, GameObjectHandle(), false);
  ASSERT_TRUE(Bay()->HasEntrance());
  EXPECT_FLOAT_EQ(Bay()->GetEntranceFrameWorld().translation.Lane(2), 0.0f);
  const LaunchBayComponent::ApproachLane& lane = *Bay()->Lanes()[0];
  ASSERT_EQ(lane.waypoints.size(), 1u) << "the default approach: its first point is the start";
  const float startZ = lane.start.World().translation.Lane(2);
  const float laneZ = Bay()->SampleLane(0.0f, 0).translation.Lane(2);
  EXPECT_FLOAT_EQ(startZ, -150.0f) << "100 m out past the entrance's end";
  EXPECT_FLOAT_EQ(laneZ, -550.0f) << "400 m further";
  const float routeZ = Bay()->SampleRoute(0.0f, 0).translation.Lane(2);

  Bay()->OnReferenceFrameShift(Placed(0.0f, 0.0f, 1000.0f));
  // The lane's waypoint has no node to carry it, so it moves with the shift from -550 to 450.
  EXPECT_FLOAT_EQ(Bay()->SampleLane(0.0f, 0).translation.Lane(2), laneZ + 1000.0f);
  EXPECT_FLOAT_EQ(lane.start.World().translation.Lane(2), startZ) << "the start stays";
  EXPECT_FLOAT_EQ(Bay()->SampleRoute(0.0f, 0).translation.Lane(2), routeZ) << "on its node";

  const float padZ = Pad()->LocalTransform().translation.Lane(2);
  Pad()->OnReferenceFrameShift(Placed(0.0f, 0.0f, 1000.0f));
  // The pad keeps a transform of its own and has to be shifted by a call of its own; the
  // controller's shift does not do it.
  EXPECT_FLOAT_EQ(Pad()->LocalTransform().translation.Lane(2), padZ + 1000.0f);
}

// The location's reservations, as far as pads give theirs back.
class Reservations final : public ComponentBase, public IPadReservationService {
 public:
  Reservations(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPadReservationService>(registry, this, clearing);
  }
  std::shared_ptr<IPadReservation> Reserve(uint64_t, const char* key, const int32_t* pads, uint32_t count, int32_t,
                                           int32_t, int32_t, bool localOnly) override {
    // Key and pad numbers are written into one line, such as "DockingBays 0", so a test sees
    // exactly which pads were asked for and in which order.
    std::string asked = key;
    for (uint32_t i = 0; i < count; ++i) asked += " " + std::to_string(pads[i]);
    reserved.push_back(asked);
    localOnlyFlags.push_back(localOnly);
    // No reservation is made, which the controller must treat as a refusal.
    return nullptr;
  }
  void Release(uint64_t objectId, const char* key, int32_t value) override {
    released.push_back(std::to_string(objectId) + " " + key + " " + std::to_string(value));
  }
  std::vector<std::string> released;
  std::vector<std::string> reserved;
  std::vector<bool> localOnlyFlags;
};

class LaunchPadReservationTest : public LaunchPadTest {
 protected:
  ComponentType<Reservations> reservationsType_{"Reservations", 2};
};

TEST_F(LaunchPadReservationTest, AClearedPadIsFreeAgainForTheLocationsReservations) {
  global_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&players_));
  const GameObjectHandle location = Make("Location", {"Reservations"});
  players_.character = Make("Commander", {"Player"});
  GameObject::FromHandle(players_.character)->GoLive();
  PassUntil([&] { return players_.character.IsLive(); });
  // The pad finds the reservations through the player service, the local character and that
  // character's location, so the whole chain has to be in place first.
  static_cast<Player*>(players_.character.GetInterfacePlain<IPlayerCharacter>())->location = location;
  auto* reservations = static_cast<Reservations*>(location.GetInterfacePlain<IPadReservationService>());

  StationRig()->ready = true;
  MakePad("Pad03", LaunchPadData{});
  ASSERT_TRUE(Live());
  MakeShip();
  Pad()->ClearOwner();
  // Clearing a pad that has no owner must not release, as that could give back a reservation the
  // pad does not hold.
  EXPECT_TRUE(reservations->released.empty()) << "no owner: nothing to give back";
  Pad()->SetOwner(ship_);
  Pad()->ClearOwner();
  // The reservation is named by the station's id, the key and the pad's index, not by the pad
  // object's own id.
  EXPECT_EQ(reservations->released, std::vector<std::string>{std::to_string(station_.GetId()) + " DockingBays 0"});
}

// A ship item whose ship record ends with its landing footprint.
class FootprintItem {
 public:
  // The footprint's offset is in bytes, so a quarter of it is the word where the width begins; two
  // more words make room for width and length at the record's end.
  static constexpr uint32_t kWords = ShipItemRecord::kLandingFootprint / 4 + 2;
  FootprintItem(float width, float length) : scope_(new Scope()) {
    ResourceArena* arena = ResourceArena::Get();
    root_ = static_cast<uint32_t*>(arena->Allocate(4 * 23));
    record_ = static_cast<uint32_t*>(arena->Allocate(4 * kWords));
    std::memset(root_, 0, 4 * 23);
    std::memset(record_, 0, 4 * kWords);
    const float footprint[2] = {width, length};
    // The destination is addressed in bytes because the offset is. The eight bytes are the two
    // floats, side by side.
    std::memcpy(reinterpret_cast<uint8_t*>(record_) + ShipItemRecord::kLandingFootprint, footprint, 8);
    // The root leads to the record by arena offset, and recordWords in the next line states its
    // size. Both use the same word index and must agree for the record to be read.
    root_[ShipItemRecord::kDefinitionWord] = arena->OffsetOf(record_);
    entry_.recordWords[ShipItemRecord::kDefinitionWord] = kWords;
    scope_->entry.dataWord = reinterpret_cast<uintptr_t>(root_);
    entry_.name = "FootprintShip";
    entry_.key = ItemKeyOfName("FootprintShip");
    entry_.definition = ResourceRef(oStringA("FootprintShip:item"), scope_);
  }
  ~FootprintItem() {
    // The reference is cleared before the scope it was made from is released, and the arena blocks
    // that the scope's entry leads to are freed last.
    entry_.definition = ResourceRef();
    scope_->Release();
    ResourceArena::Get()->Free(record_);
    ResourceArena::Get()->Free(root_);
  }
  // A copy would free the same arena blocks and release the same scope a second time, so copying
  // is ruled out.
  FootprintItem(const FootprintItem&) = delete;
  FootprintItem& operator=(const FootprintItem&) = delete;
  // The handle is made from the address of the member entry, so the item must stay alive as long
  // as the handle is in use.
  ItemHandle Handle() const { return ItemHandle::FromEntry(const_cast<ItemEntry*>(&entry_)); }

 private:
  struct Scope : ResourceObject {
    // The one entry is returned whatever is asked for, so the reference resolves without a real
    // resource behind it.
    ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
    ResourceEntry entry;
  };
  Scope* scope_;
  uint32_t* root_ = nullptr;
  uint32_t* record_ = nullptr;
  ItemEntry entry_;
};

TEST_F(LaunchBayTest, CandidatePadsForAShipItemGoByItsFootprintAndLeaveItsOwnPadsOut) {
  MakeBay();
  struct Case {
    const char* what;
    float width;
    float length;
    std::vector<uint8_t> pads;
  };
  const Case cases[] = {
      {"fits", 20.0f, 40.0f, {0}},
      {"fits turned", 40.0f, 20.0f, {0}},
      {"too large", 40.0f, 70.0f, {}},
      {"non-finite footprint: none read, {0, 0}", std::nanf(""), 40.0f, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new item per row, destroyed at the end of the row, so each lookup starts from its own
    // record. The rows are measured against a pad of 30 by 60.
    const FootprintItem item(c.width, c.length);
    // A width that is not a number must not reach the size comparison as it is. The footprint then
    // counts as not read, and {0, 0} fits pad 0.
    EXPECT_EQ(Bay()->FindCandidatePadsForShip(item.Handle()), c.pads);
  }
  EXPECT_EQ(Bay()->FindCandidatePadsForShip(ItemHandle()), std::vector<uint8_t>{0}) << "no ship record: {0, 0}";
  MakeShip();
  Bay()->AssignPad(0, ship_);
  const FootprintItem item(20.0f, 40.0f);
  // Unlike the search by footprint, this one is not told which ship asks, so it cannot add the pad
  // the ship already holds.
  EXPECT_TRUE(Bay()->FindCandidatePadsForShip(item.Handle()).empty()) << "taken, and own pads are not added";
}

// The flow's flag for the objects it makes.
class Flow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  // Reservations are kept to this machine while this is false and are shared once it is true; the
  // controller reads it again for each request.
  bool GetStoredFlag() const override { return forNetwork; }
  bool forNetwork = false;
};

// A ship that asks to dock and is told its answer.
class AskingShip final : public ComponentBase, public ISpaceShip, public ILaunchBayClient {
 public:
  AskingShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<ILaunchBayClient>(registry, this, clearing);
  }
  // No item is given, so the size has to come from GetLandingFootprint. Its 20 by 40 fits the test
  // pad.
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  bool GetLandingFootprint(float* width, float* length) const override {
    *width = 20.0f;
    *length = 40.0f;
    return true;
  }
  std::shared_ptr<LaunchBayRequest> CreateDockingRequest(IDockingRequestCallback*, const GameObjectHandle&) override {
    return nullptr;
  }
  void SetEntranceTicket(int32_t) override {}
  int32_t GetEntranceTicket() const override { return -1; }
  void SetCleared(bool) override {}
  bool IsCleared() const override { return false; }
  void GrantRequest(uint32_t, const std::shared_ptr<IPadReservation>&) override {}
  // The ids are kept in order, so a test can see which requests were turned down and that none was
  // answered twice.
  void RefuseRequest(uint32_t id) override { refused.push_back(id); }
  std::vector<uint32_t> refused;
};

class LaunchBayReservationTest : public LaunchBayTest {
 protected:
  ComponentType<Reservations> reservationsType_{"Reservations", 2};
  ComponentType<AskingShip> askingType_{"AskingShip", 2};
  Flow flow_;
};

TEST_F(LaunchBayReservationTest, PadsAreReservedOnThisMachineUnlessTheFlowMakesObjectsForTheNetwork) {
  global_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&players_));
  global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&flow_));
  const GameObjectHandle location = Make("Location", {"Reservations"});
  players_.character = Make("Commander", {"Player"});
  GameObject::FromHandle(players_.character)->GoLive();
  PassUntil([&] { return players_.character.IsLive(); });
  static_cast<Player*>(players_.character.GetInterfacePlain<IPlayerCharacter>())->location = location;
  auto* reservations = static_cast<Reservations*>(location.GetInterfacePlain<IPadReservationService>());
  MakeBay();
  const GameObjectHandle ship = Make("Asker", {"AskingShip"});
  GameObject::FromHandle(ship)->GoLive();
  PassUntil([&] { return ship.IsLive(); });
  float dt = 0.016f;
  for (const bool forNetwork : {false, true}) {
    flow_.forNetwork = forNetwork;
    // Different ids tell the two rounds apart in the ship's list of refusals. The frame that
    // follows handles the request, so one frame per round is enough.
    Bay()->RegisterDockingRequest(ship, forNetwork ? 2 : 1);
    gFrameUpdateHub.Run(&dt);
  }
  // Pad 0 alone is asked for in both rounds: pad 1 has no node and is no candidate. The flow's
  // flag changes the localOnly argument, not the choice of pads.
  EXPECT_EQ(reservations->reserved, (std::vector<std::string>{"DockingBays 0", "DockingBays 0"}));
  EXPECT_EQ(reservations->localOnlyFlags, (std::vector<bool>{true, false}));
  auto* asker = static_cast<AskingShip*>(ship.GetInterfacePlain<ILaunchBayClient>());
  EXPECT_EQ(asker->refused, (std::vector<uint32_t>{1, 2})) << "no reservation made: refused";
}

}  // namespace
