// Station modules on kinematic rigs: the root follows the station's
// location, children join their parents by the named nodes, chained modules
// take the station's axes unless they keep the node's, fittings join by
// "!JoinPoint", missing nodes leave a module at its parent's frame, and a
// turning module's owner integrates its angle; and the small parts the
// attach component hangs on a station, set up once, turning or stopped;
// and the station itself: its turn by the server clock, its counted
// videos, its listeners and locks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/bound_interface.h"
#include "engine/activities/state_machine_host.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/webservices/server_time.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/launch_bay.h"
#include "game/interfaces/launch_pad.h"
#include "game/interfaces/location_state.h"
#include "game/interfaces/menu_input_listener.h"
#include "game/interfaces/space_location_registry.h"
#include "game/interfaces/video_wrapper.h"
#include "game/kinematics/kinematic_rig.h"
#include "game/stations/modules/modular_station_attach_component.h"
#include "game/stations/modules/modular_station_layout_component.h"
#include "game/stations/modules/station_component.h"
#include "game/stations/modules/station_component_types.h"
#include "game/stations/modules/station_item_record.h"
#include "game/stations/modules/station_layout.h"
#include "game/stations/modules/station_module_component.h"
#include "game/stations/modules/station_module_record.h"
#include "game/stations/modules/station_motion_rules.h"
#include "game/stations/modules/station_part_component.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/factions/recording_faction_member.h"
#include "tests/game/items/item_fixture.h"
#include "tests/support/standin_rig_packs.h"

namespace {

using namespace StationModuleLayout;

// The station object's location: a frame the test moves.
class StationPlace final : public ComponentBase, public ILocation {
 public:
  StationPlace(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = frame; }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  static inline oMatrix44 frame = oMatrix44::Identity();
};

// The station's services object: a host of the docked-services machine
// that takes the state it is asked for, and writes what it is asked, and
// when it is dismantled, to the test's log.
class ServicesHost final : public ComponentBase, public IStateMachineHost, public IBoundImplementation {
 public:
  ServicesHost(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~ServicesHost() override {
    if (log != nullptr) log->push_back("dismantled");
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStateMachineHost>(registry, this, clearing);
  }
  bool HasEntry(const char* name) const override { return std::string(name) == "StationServicesRefName"; }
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
  bool InvokeBound(int32_t, const char* text) override {
    if (log != nullptr) log->push_back(text);
    state = text;
    return true;
  }
  const char* GetBoundName(int32_t) const override { return state.c_str(); }
  const char* GetBoundTargetName(int32_t) const override { return nullptr; }
  bool IsBoundRunning(int32_t) const override { return true; }
  std::string state = "Idle";
  static inline std::vector<std::string>* log = nullptr;
};

// A module item's record: rig name, keep-orientation flag, rotation and
// attach kind.
std::string ModuleRecord(const std::string& item, bool keep, float rpm, uint32_t attachKind) {
  std::string s = "<Fittable name=\"Fittable_" + item + "\">";
  s += "<Text>" + item + "Rig</Text>";
  s += "<U32>" + std::string(keep ? "1" : "0") + "</U32>";
  s += rpm != 0.0f ? "<Block><U32>1</U32><F32>" + std::to_string(rpm) + "</F32></Block>" : "<Null/>";
  s += "<U32>" + std::to_string(attachKind) + "</U32>";
  for (uint32_t offset = 16; offset < kRecordBytes; offset += 4) s += offset == kClassText ? "<Null/>" : "<U32>0</U32>";
  return s + "</Fittable>";
}

// A hull module's record for the layout: its connection flags, and one
// fitting place ("!AttachPoint0") when asked.
std::string HullRecord(const std::string& item, bool front, bool rear, bool attachPoint, bool fittingPlace) {
  std::map<uint32_t, std::string> fields = {
      {kRigName, "<Text>" + item + "Rig</Text>"},
      {kRotation, "<Null/>"},
      {kHasFront, front ? "<U32>1</U32>" : "<U32>0</U32>"},
      {kHasRear, rear ? "<U32>1</U32>" : "<U32>0</U32>"},
      {kTags, "<Null/>"},
      {kClassText, "<Null/>"},
      {kAttachPointFlag, attachPoint ? "<U32>1</U32>" : "<U32>0</U32>"},
      {kConnections, "<Null/>"},
      {kAttachPoints, fittingPlace ? "<Block><Null/><U32>0</U32><I32>0</I32></Block>" : "<Null/>"},
      {kAttachPointCount, fittingPlace ? "<U32>1</U32>" : "<U32>0</U32>"},
  };
  std::string s = "<Fittable name=\"Fittable_" + item + "\">";
  for (uint32_t offset = 0; offset < kRecordBytes; offset += 4) {
    auto it = fields.find(offset);
    s += it != fields.end() ? it->second : "<U32>0</U32>";
  }
  return s + "</Fittable>";
}

// Prototypes by name for the objects the layout makes.
class Prototypes final : public IPrototypeSource {
 public:
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    auto found = byName.find(name.Text());
    return found != byName.end() ? found->second : nullptr;
  }
  std::map<std::string, const ObjectPrototype*> byName;
};

// A station item's record: one rotation control and the speed.
std::string StationRecord(const std::string& item, float rpm) {
  std::string s = "<Fittable name=\"Fittable_" + item + "\">";
  s += "<Block><Text>StationSpin</Text></Block><U32>1</U32>";
  s += "<U32>" + std::string(rpm != 0.0f ? "1" : "0") + "</U32><F32>" + std::to_string(rpm) + "</F32>";
  s += "<Text>StandInFaction</Text>";
  if (rpm != 0.0f) {
    s += "<Block><Text>Alpha</Text><Text>Beta</Text></Block><U32>2</U32>";
    s += "<Block><F32>0.5</F32><F32>2</F32><F32>3</F32><F32>4</F32></Block>";
  } else {
    s += "<Null/><U32>0</U32><Null/>";
  }
  return s + "<Null/></Fittable>";
}

// The network clock, set by the test.
class Clock final : public oWeb::INetworkTime {
 public:
  oTime GetNetworkTime() override {
    return oTime(static_cast<int64_t>(std::floor(seconds)),
                 static_cast<int64_t>((seconds - std::floor(seconds)) * 1e9));
  }
  void FreezeNetworkTime() override {}
  void UnfreezeNetworkTime() override {}
  double seconds = 0.0;
};

// Video wrappers that record what the station asks of them.
class Wrapper final : public VideoWrapper {
 public:
  void AddRef() override { ++refs; }
  void Release() override { --refs; }
  bool IsReady() const override { return ready; }
  void Start() override {
    ++starts;
    playing = true;
  }
  void Stop() override {
    ++stops;
    stopping = true;
  }
  bool IsPlaying() const override { return playing; }
  void SetShown(bool value) override { shown = value; }
  int refs = 1, starts = 0, stops = 0;
  bool ready = true, playing = false, stopping = false, shown = false;
  std::string name;
};

class Wrappers final : public IVideoWrapperFactory {
 public:
  VideoWrapper* MakeVideoWrapper(const GameObjectHandle&, const char* video, const char*, const char*) override {
    made.push_back(std::make_unique<Wrapper>());
    made.back()->name = video;
    return made.back().get();
  }
  std::vector<std::unique_ptr<Wrapper>> made;
};

class Listener final : public IStationListener {
 public:
  bool IsActive() const override { return active; }
  void OnListenerFlag(bool flag) override { told.push_back(flag); }
  bool active = false;
  std::vector<bool> told;
};

oMatrix44 Yawed(float yaw, oVector4 position) {
  oMatrix44 m = oMatrix44::Identity();
  m.RotateY(oVector4::Splat(yaw));
  m.translation = SetW(position, 1.0f);
  return m;
}

// A node of a test rig: a bone on the skeleton's root, turned about y by
// the yaw (radians) and placed in the rig's frame.
struct NodeLayout {
  const char* name;
  float yaw;
  float x, y, z;
};

const std::vector<NodeLayout> kHubNodes = {
    {"!Front", 0.4f, 0.0f, 0.0f, 50.0f},
    {"!Rear", 0.0f, 0.0f, 0.0f, -50.0f},
    {"!AttachFront3", 1.5707964f, 20.0f, 0.0f, 0.0f},
    {"!AttachPoint0", 0.0f, 0.0f, 25.0f, 0.0f},
};
const std::vector<NodeLayout> kSegmentNodes = {
    {"!Front", 0.0f, 0.0f, 0.0f, 30.0f},
    {"!Rear", 0.0f, 0.0f, 0.0f, -30.0f},
    {"!JoinPoint", 0.0f, 0.0f, -5.0f, 0.0f},
};

// The rigs the tests' items name ("<item>Rig"): one part "Module" on a
// skeleton of the nodes, and for the turning ones a part turned by the
// input the owner writes its angle to.
struct RigLayout {
  std::string item;
  std::vector<NodeLayout> nodes;
  const char* input;  // null: none
};

const std::vector<RigLayout>& TestRigs() {
  static const std::vector<RigLayout> rigs = {
      {"Hub", kHubNodes, nullptr},
      {"Dock", kHubNodes, nullptr},
      {"Ring", kHubNodes, nullptr},
      {"Tail", kHubNodes, nullptr},
      {"Lamp", kHubNodes, nullptr},
      {"Spoke", kSegmentNodes, nullptr},
      {"Keeper", kSegmentNodes, "Rotation"},
      {"Dish", kSegmentNodes, nullptr},
      {"Wheel", kSegmentNodes, "Rotation"},
      // A fitting without "!JoinPoint".
      {"BareDish", {{"!Front", 0.0f, 0.0f, 0.0f, 0.0f}}, nullptr},
      // The attach component's parts: joined by "!JoinPoint", carrying "!Tip".
      {"Boom", {{"!JoinPoint", 0.0f, 0.0f, -2.0f, 0.0f}, {"!Tip", 0.5f, 0.0f, 10.0f, 0.0f}}, "Rotation"},
      // The attach component's station.
      {"Ringed", {{"!Ring0", 0.2f, 30.0f, 0.0f, 0.0f}}, nullptr},
      // The turning stations' (named by their rig component).
      {"SpinStation", {}, "StationSpin"},
  };
  return rigs;
}

// The skeletons (stand-in model description) and the "KRig" sources of the
// test rigs.
void RigSources(std::string* models, std::string* rigs) {
  *models = "<StandInModels>";
  *rigs = "<Rigs>";
  for (const RigLayout& rig : TestRigs()) {
    *models += "<Rig name=\"" + rig.item + "Skeleton\"><Bone name=\"Root\"/>";
    *rigs += "<KRig name=\"" + rig.item + "Rig\"><Node name=\"Module\" model=\"" + rig.item + "Skeleton\">";
    for (const NodeLayout& node : rig.nodes) {
      *models += "<Bone name=\"" + std::string(node.name) + "\" parent=\"Root\" at=\"" + std::to_string(node.x) + " " +
                 std::to_string(node.y) + " " + std::to_string(node.z) + "\"";
      if (node.yaw != 0.0f) *models += " turn=\"0 1 0 " + std::to_string(node.yaw * 57.2957795f) + "\"";
      *models += "/>";
      *rigs += "<Output name=\"" + std::string(node.name) + "\" alias=\"" + node.name + "\"/>";
    }
    if (rig.input != nullptr) {
      *rigs += "<Node name=\"Turntable\"><Driver type=\"InputRotate\" input=\"" + std::string(rig.input) +
               "\" axis=\"Up\" a=\"-180\" b=\"180\"/></Node>";
    }
    *models += "</Rig>";
    *rigs += "</Node></KRig>";
  }
  *models += "</StandInModels>";
  *rigs += "</Rigs>";
}

// What the attach component tells a child it hung: how often, and at which
// level.
class RecordingAttachment final : public ComponentBase, public IKinematicAttachment {
 public:
  RecordingAttachment(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicAttachment>(registry, this, clearing);
  }
  void NotifyAttached() override { ++notices; }
  void SetAttachmentLevel(uint32_t value) override { level = value; }
  uint32_t notices = 0;
  uint32_t level = 0;
};

// The player's ship: a place the test moves.
class ShipPlace final : public ComponentBase, public ILocation {
 public:
  ShipPlace(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = frame; }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  static inline oMatrix44 frame = oMatrix44::Identity();
};

// The station's one launch bay, on the station itself: its entrance volume
// a sphere of 100 m around the origin (scaled as asked), its inner region
// one of 20 m; the list of bays names it while listed is set. With it the
// station's control block and faction membership.
class StationBay final : public ComponentBase,
                         public ILaunchBayList,
                         public ILaunchBay,
                         public ILaunchPadRegistry,
                         public IShipControl,
                         public RecordingFactionMember {
 public:
  StationBay(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILaunchBayList>(registry, this, clearing);
    RegisterInterface<ILaunchBay>(registry, this, clearing);
    RegisterInterface<ILaunchPadRegistry>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IFactionMember>(registry, this, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return false; }
  bool FindNearest(const oMatrix44&, GameObjectHandle* out) const override {
    *out = listed ? GetOwnerHandle() : GameObjectHandle();
    return listed;
  }
  GameObjectHandle FirstWithAvailablePad() const override { return GameObjectHandle(); }
  uint32_t GetCount() const override { return listed ? 1u : 0u; }
  void RegisterDockingRequest(const GameObjectHandle&, uint32_t) override {}
  bool IsInsideEntranceVolumeScaled(const oVector4& point, float scale) const override {
    return Distance(point) < 100.0f * scale;
  }
  bool IsInInnerRegion(const oVector4& point) const override { return Distance(point) < 20.0f; }
  void Register(const GameObjectHandle&) override {}
  void Unregister(const GameObjectHandle&) override {}
  ILaunchPad* GetPad(uint8_t) const override { return nullptr; }
  uint32_t GetPadCount() const override { return 6; }
  static float Distance(const oVector4& p) { return std::sqrt(p.x() * p.x() + p.y() * p.y() + p.z() * p.z()); }
  static inline bool listed = true;
};

// The station's location: its station list, its lighting and its player.
class StationLocation final : public ComponentBase,
                              public ISpaceLocationRegistry,
                              public ILocationLighting,
                              public IPlayerService,
                              public ILocationState {
 public:
  StationLocation(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceLocationRegistry>(registry, this, clearing);
    RegisterInterface<ILocationLighting>(registry, this, clearing);
    RegisterInterface<IPlayerService>(registry, this, clearing);
    RegisterInterface<ILocationState>(registry, this, clearing);
  }
  oStringA GetControllingFactionName() const override { return oStringA("Location Faction"); }
  void AddShip(GameObject*) override {}
  void RemoveShip(GameObject*) override {}
  SpaceObjectEntry* const* ShipsBegin() const override { return nullptr; }
  SpaceObjectEntry* const* ShipsEnd() const override { return nullptr; }
  void AddStation(GameObject* object) override { stations.push_back(object); }
  void RemoveStation(GameObject* object) override {
    stations.erase(std::remove(stations.begin(), stations.end(), object), stations.end());
  }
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
  int32_t CountShips(uint32_t, uint32_t) const override { return 0; }
  bool IsReady() const override { return true; }
  void RegisterFieldRenderer(DustMoteFieldRecord*) override {}
  void SetEnvironmentMap(EnvironmentMap*) override {}
  void SetSecondaryEnvironmentMap(EnvironmentMap*) override {}
  void SetOverrideWanted(uint8_t wanted) override { overrideWanted = wanted; }
  GameObjectHandle GetLocalCharacter() const override { return GameObjectHandle(); }
  GameObjectHandle GetLocalShip() const override { return ship; }
  std::vector<GameObject*> stations;
  int32_t overrideWanted = -1;
  GameObjectHandle ship;
};

class StationModuleTest : public items_test::ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    WritePack("Win32/Items/Stations_Instance",
              items_test::Pack(items_test::Item("Hub", nullptr) + ModuleRecord("Hub", true, 0.0f, 0) +
                               items_test::Item("Spoke", nullptr) + ModuleRecord("Spoke", false, 0.0f, 0) +
                               items_test::Item("Keeper", nullptr) + ModuleRecord("Keeper", true, 0.0f, 0) +
                               items_test::Item("Dish", nullptr) + ModuleRecord("Dish", true, 0.0f, 1) +
                               items_test::Item("BareDish", nullptr) + ModuleRecord("BareDish", true, 0.0f, 1) +
                               items_test::Item("Boom", nullptr) + ModuleRecord("Boom", true, 0.0f, 0) +
                               items_test::Item("Ringed", nullptr) + items_test::Item("Wheel", nullptr) +
                               ModuleRecord("Wheel", true, 1.0f, 0) + items_test::Item("Spinner", nullptr) +
                               StationRecord("Spinner", 1.0f) + items_test::Item("Still", nullptr) +
                               StationRecord("Still", 0.0f) + items_test::Item("Lamp", nullptr) +
                               HullRecord("Lamp", false, false, true, false) + items_test::Item("Dock", nullptr) +
                               HullRecord("Dock", true, false, false, true) + items_test::Item("Ring", nullptr) +
                               HullRecord("Ring", true, true, false, false) + items_test::Item("Tail", nullptr) +
                               HullRecord("Tail", false, true, false, false)));
    // The rigs are the item set's shared data: every item's data scope
    // finds them.
    std::string error;
    ASSERT_TRUE(rigs_.StartRuntime(&error)) << error;
    std::string models, rigs;
    RigSources(&models, &rigs);
    const std::string folder = temp_.Path() + "/Win32/StationRigs";
    std::filesystem::create_directories(folder);
    std::ofstream(temp_.Path() + "/StationRigs.xml") << models;
    std::vector<std::string> packs;
    ASSERT_TRUE(
        test_support::StandInRigPacks::WritePacks(temp_.Path() + "/StationRigs.xml", rigs, folder, &packs, &error))
        << error;
    ASSERT_NO_FATAL_FAILURE(Build("StationRigs/Models,StationRigs/Rigs"));
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(database_.get()));
    global_.Register(InterfaceIdFor<oWeb::INetworkTime>(), static_cast<oWeb::INetworkTime*>(&clock_));
    global_.Register(InterfaceIdFor<IVideoWrapperFactory>(), static_cast<IVideoWrapperFactory*>(&wrappers_));
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_, &prototypeSource_);
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory_.get()));
    StationPlace::frame = Yawed(0.3f, oVector4(1000.0f, -200.0f, 50.0f));
  }
  void TearDown() override {
    objects_.clear();
    for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    context_.reset();
    for (char* text : texts_) ResourceArena::Get()->Free(text);
    ItemWorld::TearDown();
    rigs_.Stop();
  }
  uint32_t Text(const char* text) {
    char* copy = static_cast<char*>(ResourceArena::Get()->Allocate(std::strlen(text) + 1));
    std::memcpy(copy, text, std::strlen(text) + 1);
    texts_.push_back(copy);
    return ResourceArena::Get()->OffsetOf(copy);
  }
  // A rig component that waits for the item its owner hands it.
  static void AddHandedRig(ObjectPrototype& prototype) {
    EXPECT_TRUE(prototype.AddComponentByKey(KinematicRig::kClassKey,
                                            test_support::StandInRigPacks::Descriptor(nullptr, nullptr, 2),
                                            sizeof(KinematicRigDescriptor)));
  }
  GameObjectHandle Station() {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Station"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("StationPlace", nullptr, 0));
    GameObjectHandle station = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
    GameObject::FromHandle(station)->GoLive();
    objects_.push_back(station);
    return station;
  }
  // A module object of the item under parent, hung at the node (root when
  // the node name is empty), on the rig its item names.
  GameObjectHandle Module(const GameObjectHandle& parent, const char* item, const char* node) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("StationModuleBase"));
    AddHandedRig(*prototypes_.back());
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(StationModuleComponent::kClassKey, nullptr, 0));
    GameObjectHandle module = factory_->CreateFromPrototype(*prototypes_.back(), true, parent);
    StationModuleComponent* part = Part(module);
    EXPECT_NE(part, nullptr);
    part->SetModuleData(parent, database_->FindItem(item), oStringA(node));
    part->SetRoot(node[0] == '\0');
    if (node[0] != '\0') Part(parent)->AddChild(module);
    GameObject::FromHandle(module)->GoLive();
    objects_.push_back(module);
    return module;
  }
  // A station part, not yet live (Setup comes first and names its item).
  GameObjectHandle StationPart(const GameObjectHandle& parent) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("StationPart"));
    AddHandedRig(*prototypes_.back());
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(StationPartComponent::kClassKey, nullptr, 0));
    GameObjectHandle part = factory_->CreateFromPrototype(*prototypes_.back(), true, parent);
    objects_.push_back(part);
    return part;
  }
  // A station object of the item, on a rig with the input the item names
  // as its rotation control ("StationSpin").
  GameObjectHandle TurningStation(const char* item, const char* services = nullptr,
                                  const GameObjectHandle& parent = GameObjectHandle(),
                                  const std::vector<const char*>& extra = {}) {
    stationData_.push_back(std::vector<uint32_t>{0, 0, Text(item), 0, services != nullptr ? Text(services) : 0});
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Station"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("StationPlace", nullptr, 0));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(
        KinematicRig::kClassKey, test_support::StandInRigPacks::Descriptor(item, "SpinStationRig", 2),
        sizeof(KinematicRigDescriptor)));
    for (const char* name : extra) EXPECT_TRUE(prototypes_.back()->AddComponent(name, nullptr, 0));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(StationComponent::kClassKey, stationData_.back().data(),
                                                      static_cast<uint32_t>(stationData_.back().size() * 4)));
    GameObjectHandle station = factory_->CreateFromPrototype(*prototypes_.back(), true, parent);
    GameObject::FromHandle(station)->GoLive();
    objects_.push_back(station);
    return station;
  }
  // A station whose layout is made of the named module items, between
  // minimum and maximum hull modules.
  GameObjectHandle ModularStation(const std::vector<const char*>& items, uint32_t minimum, uint32_t maximum) {
    if (moduleBase_ == nullptr) {
      prototypes_.push_back(std::make_unique<ObjectPrototype>("StationModuleBase"));
      AddHandedRig(*prototypes_.back());
      EXPECT_TRUE(prototypes_.back()->AddComponentByKey(StationModuleComponent::kClassKey, nullptr, 0));
      moduleBase_ = prototypes_.back().get();
      prototypeSource_.byName["StationModuleBase"] = moduleBase_;
    }
    auto* names = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(4 * items.size() + 4));
    texts_.push_back(reinterpret_cast<char*>(names));
    for (size_t i = 0; i < items.size(); ++i) names[i] = Text(items[i]);
    stationData_.push_back(std::vector<uint32_t>{ResourceArena::Get()->OffsetOf(names),
                                                 static_cast<uint32_t>(items.size()), minimum, maximum});
    prototypes_.push_back(std::make_unique<ObjectPrototype>("ModularStation"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("StationPlace", nullptr, 0));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(ModularStationLayoutComponent::kClassKey,
                                                      stationData_.back().data(),
                                                      static_cast<uint32_t>(stationData_.back().size() * 4)));
    GameObjectHandle station = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
    objects_.push_back(station);
    return station;
  }
  struct AttachSpec {
    const char* name;
    const char* parent;
    const char* parentNode;
    const char* childNode;
    int32_t mode;
  };
  // A station whose rig has "!Ring0", with the attach component's entries;
  // every child is a "StationPart" of the item "Boom" (its rig's nodes
  // "!JoinPoint" and "!Tip") that records what it is told as it is hung.
  GameObjectHandle AttachStation(const std::vector<AttachSpec>& specs) {
    if (partBase_ == nullptr) {
      prototypes_.push_back(std::make_unique<ObjectPrototype>("StationPart"));
      EXPECT_TRUE(prototypes_.back()->AddComponent("RecordingAttachment", nullptr, 0));
      AddHandedRig(*prototypes_.back());
      EXPECT_TRUE(prototypes_.back()->AddComponentByKey(StationPartComponent::kClassKey, nullptr, 0));
      partBase_ = prototypes_.back().get();
      prototypeSource_.byName["StationPart"] = partBase_;
    }
    auto* records = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(32 * specs.size() + 4));
    texts_.push_back(reinterpret_cast<char*>(records));
    for (size_t i = 0; i < specs.size(); ++i) {
      uint32_t* r = records + 8 * i;
      r[0] = Text(specs[i].name);
      r[1] = Text("Boom");
      r[2] = Text("StationPart");
      r[3] = Text(specs[i].parent);
      r[4] = Text(specs[i].parentNode);
      r[5] = Text(specs[i].childNode);
      std::memcpy(&r[6], &specs[i].mode, 4);
      const float rpm = 6.0f;
      std::memcpy(&r[7], &rpm, 4);
    }
    stationData_.push_back(std::vector<uint32_t>{Text("Station"), ResourceArena::Get()->OffsetOf(records),
                                                 static_cast<uint32_t>(specs.size())});
    prototypes_.push_back(std::make_unique<ObjectPrototype>("AttachStation"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("StationPlace", nullptr, 0));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(
        KinematicRig::kClassKey, test_support::StandInRigPacks::Descriptor("Ringed", "RingedRig", 2),
        sizeof(KinematicRigDescriptor)));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(ModularStationAttachComponent::kClassKey,
                                                      stationData_.back().data(),
                                                      static_cast<uint32_t>(stationData_.back().size() * 4)));
    GameObjectHandle station = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
    objects_.push_back(station);
    GameObject::FromHandle(station)->GoLive();
    return station;
  }
  static ModularStationAttachComponent* AttachOf(const GameObjectHandle& station) {
    for (ComponentBase* component : GameObject::FromHandle(station)->Components()) {
      if (auto* attach = dynamic_cast<ModularStationAttachComponent*>(component)) return attach;
    }
    return nullptr;
  }
  static ModularStationLayoutComponent* LayoutOf(const GameObjectHandle& station) {
    return static_cast<ModularStationLayoutComponent*>(station.GetInterfacePlain<IModularStationLayout>());
  }
  // The module tree below a module, as "item@node" lines in creation order.
  static void Walk(const GameObjectHandle& module, std::vector<std::string>* lines) {
    StationModuleComponent* part = Part(module);
    lines->push_back(std::string(part->GetItemName()) + "@" + part->NodeName().Text());
    for (uint32_t i = 0; i < part->Children().Count(); ++i) Walk(part->Children()[i], lines);
  }
  static StationComponent* StationOf(const GameObjectHandle& station) {
    return static_cast<StationComponent*>(station.GetInterfacePlain<IStation>());
  }
  static StationPartComponent* PartOf(const GameObjectHandle& part) {
    return static_cast<StationPartComponent*>(part.GetInterfacePlain<IStationPart>());
  }
  static StationModuleComponent* Part(const GameObjectHandle& module) {
    return static_cast<StationModuleComponent*>(module.GetInterfacePlain<IStationModule>());
  }
  static KinematicRig* Rig(const GameObjectHandle& object) {
    return static_cast<KinematicRig*>(object.GetInterfacePlain<IKinematicRig>());
  }
  // A node's world frame on the object's rig (the identity, with a
  // failure, when the rig has no such node).
  static oMatrix44 NodeFrame(const GameObjectHandle& object, const char* name) {
    const KinematicOutput* output = Rig(object)->FindOutput(name);
    if (output == nullptr) {
      ADD_FAILURE() << "no node " << name;
      return oMatrix44::Identity();
    }
    return KinematicOutputFrame(*output);
  }
  static RecordingAttachment* AttachmentOf(const GameObjectHandle& object) {
    return static_cast<RecordingAttachment*>(object.GetInterfacePlain<IKinematicAttachment>());
  }
  void Frames(int count, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < count; ++i) {
      ResourceManager::Get()->ProcessQueue();
      database_->UpdateAll();
      system_->RunPass(dt);
      gFrameUpdateHub.Run(&dt);
    }
  }
  void ExpectSameFrame(const oMatrix44& a, const oMatrix44& b) {
    for (int row = 0; row < 4; ++row) {
      for (int lane = 0; lane < 3; ++lane) EXPECT_NEAR(a.Row(row).Lane(lane), b.Row(row).Lane(lane), 2e-3f) << row;
    }
  }

  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<char*> texts_;
  std::vector<GameObjectHandle> objects_;
  ComponentType<StationPlace> placeType_{"StationPlace", 2};
  ComponentType<ShipPlace> shipPlaceType_{"ShipPlace", 2};
  ComponentType<StationBay> stationBayType_{"StationBay", 2};
  ComponentType<StationLocation> stationLocationType_{"StationLocation", 2};
  ComponentType<RecordingAttachment> attachmentType_{"RecordingAttachment", 8};
  ComponentType<ServicesHost> servicesType_{"StationTestServices", 2};
  Clock clock_;
  Wrappers wrappers_;
  Prototypes prototypeSource_;
  const ObjectPrototype* moduleBase_ = nullptr;
  const ObjectPrototype* partBase_ = nullptr;
  ComponentType<ModularStationAttachComponent> attachType_{ModularStationAttachComponent::kClassName, 4,
                                                           FixedPool::kUnlimitedBlocks,
                                                           ModularStationAttachComponent::kClassKey};
  ComponentType<ModularStationLayoutComponent> layoutType_{ModularStationLayoutComponent::kClassName, 4,
                                                           FixedPool::kUnlimitedBlocks,
                                                           ModularStationLayoutComponent::kClassKey};
  std::vector<std::vector<uint32_t>> stationData_;
  ComponentType<StationComponent> stationType_{StationComponent::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                               StationComponent::kClassKey};
  ComponentType<StationPartComponent> partType_{StationPartComponent::kClassName, 8, FixedPool::kUnlimitedBlocks,
                                                StationPartComponent::kClassKey};
  ComponentType<StationModuleComponent> moduleType_{StationModuleComponent::kClassName, 8, FixedPool::kUnlimitedBlocks,
                                                    StationModuleComponent::kClassKey};
  test_support::StandInRigPacks rigs_;
};

TEST_F(StationModuleTest, ModulesJoinTheirParentsByTheNamedNodes) {
  const GameObjectHandle station = Station();
  const GameObjectHandle hub = Module(station, "Hub", "");
  struct Case {
    const char* item;
    const char* node;
    const char* joinNode;
    bool chained;
    bool stationAxes;  // a chained module that does not keep the node's
  };
  const Case cases[] = {
      {"Keeper", "!AttachFront3", "!Rear", false, false},
      {"Keeper", "!Front", "!Rear", true, false},
      {"Spoke", "!Front", "!Rear", true, true},
      {"Keeper", "!Rear", "!Front", true, false},
      {"Dish", "!AttachPoint0", "!JoinPoint", false, false},
  };
  std::vector<GameObjectHandle> modules;
  for (const Case& c : cases) modules.push_back(Module(hub, c.item, c.node));
  Frames(20);
  ASSERT_TRUE(hub.IsLive());
  EXPECT_EQ(Part(hub)->GetChildCount(), 5u);
  // The root sits at the station's location.
  ExpectSameFrame(Rig(hub)->GetWorldTransform(), StationPlace::frame);

  for (size_t i = 0; i < modules.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.item) + " on " + c.node);
    ASSERT_TRUE(modules[i].IsLive());
    StationModuleComponent* module = Part(modules[i]);
    EXPECT_EQ(module->IsChained(), c.chained);
    EXPECT_EQ(module->GetParent(), hub);
    const oMatrix44 attach = NodeFrame(hub, c.node);
    const oMatrix44 joined = NodeFrame(modules[i], c.joinNode);
    // The own join node lands on the parent's node, in position always.
    for (int lane = 0; lane < 3; ++lane)
      EXPECT_NEAR(joined.translation.Lane(lane), attach.translation.Lane(lane), 2e-3f);
    if (c.stationAxes) {
      const oMatrix33 axes = Part(hub)->GetStationOrientation();
      for (int row = 0; row < 3; ++row) {
        EXPECT_NEAR(Dot3f(Rig(modules[i])->GetWorldTransform().rows[row], axes.rows[row]), 1.0f, 1e-4f) << row;
      }
    } else {
      ExpectSameFrame(joined, attach);
    }
  }

  // The station moves: the modules follow it the next frame.
  StationPlace::frame = Yawed(-1.0f, oVector4(-50.0f, 0.0f, 0.0f));
  Frames(2);
  ExpectSameFrame(NodeFrame(modules[0], "!Rear"), NodeFrame(hub, "!AttachFront3"));
}

TEST_F(StationModuleTest, AModuleOnANodeItsParentLacksStaysAtItsParentsFrameAndSaysSoOnce) {
  object_test::LogLines log;
  const GameObjectHandle station = Station();
  const GameObjectHandle hub = Module(station, "Hub", "");
  const GameObjectHandle lost = Module(hub, "Keeper", "!AttachFront9");
  // A fitting whose rig has no "!JoinPoint": its root goes on the node.
  const GameObjectHandle bare = Module(hub, "BareDish", "!AttachPoint0");
  Frames(20);
  ASSERT_TRUE(lost.IsLive() && bare.IsLive());
  ExpectSameFrame(Rig(lost)->GetWorldTransform(), Rig(hub)->GetWorldTransform());
  ExpectSameFrame(Rig(bare)->GetWorldTransform(), NodeFrame(hub, "!AttachPoint0"));
  Frames(5);
  EXPECT_EQ(log.CountContaining("lacks its parent's node '!AttachFront9'"), 1u);
  EXPECT_EQ(log.CountContaining("lacks its own node '!JoinPoint'"), 1u);
}

TEST_F(StationModuleTest, ATurningModulesOwnerAdvancesItsAngleByTheRevolutionsPerMinute) {
  const GameObjectHandle station = Station();
  const GameObjectHandle hub = Module(station, "Hub", "");
  const GameObjectHandle wheel = Module(hub, "Wheel", "!Front");
  // Its rig has the "Rotation" input too.
  const GameObjectHandle still = Module(hub, "Keeper", "!Rear");
  Frames(20);
  ASSERT_TRUE(wheel.IsLive() && still.IsLive());
  StationModuleComponent* turning = Part(wheel);
  EXPECT_FLOAT_EQ(turning->RotationSpeed(), 1.0f);
  const float before = turning->GetRotationAngle();
  const float urgency = GameObject::FromHandle(wheel)->UrgencySum();
  Frames(60);
  // 1 rpm: 2 pi / 60 radians a second, the control and the replicated
  // angle alike.
  EXPECT_NEAR(station_motion::WrapAngle(turning->GetRotationAngle() - before), 2.0f * 3.14159265f / 60.0f, 1e-4f);
  EXPECT_FLOAT_EQ(turning->GetRotationAngle(), turning->ReplicatedAngle());
  EXPECT_NEAR(GameObject::FromHandle(wheel)->UrgencySum() - urgency, 2.0f, 1e-3f);
  Frames(60 * 45);
  EXPECT_GT(turning->GetRotationAngle(), -3.14159265f);
  EXPECT_LE(turning->GetRotationAngle(), 3.14159266f);
  // A module without a rotation record never looks the control up.
  EXPECT_EQ(Part(still)->GetRotationAngle(), 0.0f);
  EXPECT_EQ(Part(still)->RotationSpeed(), 0.0f);
}

TEST_F(StationModuleTest, PartsTurnAtTheirSetUpSpeedOrStandStill) {
  const GameObjectHandle station = Station();
  const GameObjectHandle turning = StationPart(station);
  const GameObjectHandle stopped = StationPart(station);
  // 6 rpm keeps 0.1 revolutions a second; attach mode 0 stands still.
  PartOf(turning)->Setup(station, database_->FindItem("Wheel"), false, 6.0f);
  PartOf(stopped)->Setup(station, database_->FindItem("Wheel"), true, 6.0f);
  GameObject::FromHandle(turning)->GoLive();
  GameObject::FromHandle(stopped)->GoLive();
  Frames(20);
  ASSERT_TRUE(turning.IsLive() && stopped.IsLive());
  EXPECT_EQ(PartOf(turning)->GetParent(), station);
  EXPECT_NEAR(PartOf(turning)->RevolutionsPerSecond(), 0.1f, 1e-6f);
  EXPECT_TRUE(PartOf(turning)->HasRotationControl());
  EXPECT_FALSE(PartOf(stopped)->HasRotationControl());
  for (const GameObjectHandle& part : {turning, stopped}) EXPECT_TRUE(Rig(part)->HasAttachedChildren());

  const float before = PartOf(turning)->Angle();
  const float urgencyTurning = GameObject::FromHandle(turning)->UrgencySum();
  const float urgencyStopped = GameObject::FromHandle(stopped)->UrgencySum();
  Frames(30);
  // Half a second at 0.1 rps: 0.1 pi, the rig's control with it.
  EXPECT_NEAR(station_motion::WrapAngle(PartOf(turning)->Angle() - before), 0.1f * 3.14159265f, 1e-4f);
  EXPECT_FLOAT_EQ(*Rig(turning)->FindControl("Rotation", 0), PartOf(turning)->Angle());
  EXPECT_EQ(PartOf(stopped)->Angle(), 0.0f);
  EXPECT_EQ(*Rig(stopped)->FindControl("Rotation", 0), 0.0f);
  // The owner adds urgency whether the part turns or not.
  EXPECT_NEAR(GameObject::FromHandle(turning)->UrgencySum() - urgencyTurning, 1.0f, 1e-3f);
  EXPECT_NEAR(GameObject::FromHandle(stopped)->UrgencySum() - urgencyStopped, 1.0f, 1e-3f);
}

TEST_F(StationModuleTest, TheLayoutBuildsTheStationsModuleObjectsOnceWithTheProcesssSeed) {
  SetStationLayoutSeed(1);
  const GameObjectHandle first = ModularStation({"Dock", "Ring", "Tail", "Lamp"}, 4, 4);
  const GameObjectHandle second = ModularStation({"Dock", "Ring", "Tail", "Lamp"}, 4, 4);
  LayoutOf(first)->ReadData();
  EXPECT_EQ(LayoutOf(first)->TargetCount(), 4u);
  EXPECT_TRUE(LayoutOf(first)->GetRootModule().IsSet() == false) << "nothing before the item data";
  GameObject::FromHandle(first)->GoLive();
  Frames(30);
  ASSERT_TRUE(first.IsLive());
  const GameObjectHandle root = LayoutOf(first)->GetRootModule();
  ASSERT_TRUE(root.IsLive());
  EXPECT_TRUE(Part(root)->IsRoot());
  std::vector<std::string> tree;
  Walk(root, &tree);
  // The root with its fitting, two middles on "!Front" and the end.
  EXPECT_EQ(tree,
            (std::vector<std::string>{"Dock@", "Lamp@!AttachPoint0", "Ring@!Front", "Ring@!Front", "Tail@!Front"}));
  EXPECT_EQ(LayoutOf(first)->ModulesBuilt(), 5u);
  ExpectSameFrame(Rig(root)->GetWorldTransform(), StationPlace::frame);
  // The build stored its next draw as the process's seed.
  EXPECT_LT(StationLayoutSeed(), 10000u);
  // Built once: more frames make nothing new.
  Frames(5);
  EXPECT_EQ(LayoutOf(first)->ModulesBuilt(), 5u);

  // The second was made before the first built: seed 1, the same layout.
  GameObject::FromHandle(second)->GoLive();
  Frames(30);
  std::vector<std::string> again;
  Walk(LayoutOf(second)->GetRootModule(), &again);
  EXPECT_EQ(again, tree);
}

TEST_F(StationModuleTest, TheAttachComponentHangsChildrenOnNodesParentsFirstAndSettlesRings) {
  const GameObjectHandle station = AttachStation({
      {"Dish", "Mast", "!Tip", "!JoinPoint", 1},       // listed before its parent
      {"Mast", "Station", "!Ring0", "!JoinPoint", 0},  // on the owner's rig
      {"Stray", "Nobody", "!Tip", "!JoinPoint", 1},    // its parent matches nothing
      {"Left", "Right", "!Tip", "!JoinPoint", 1},      // a ring of two
      {"Right", "Left", "!Tip", "!JoinPoint", 1},
      {"Lost", "Station", "!Nowhere", "!JoinPoint", 1},  // a node the rig lacks
  });
  ModularStationAttachComponent* attach = AttachOf(station);
  ASSERT_NE(attach, nullptr);
  Frames(40);
  ASSERT_TRUE(station.IsLive()) << "the ring does not keep the station from being ready";
  ASSERT_TRUE(attach->ChildrenCreated());
  KinematicRig* owner = Rig(station);
  EXPECT_TRUE(owner->HasAttachedChildren());
  std::map<std::string, const ModularStationAttachComponent::Entry*> entries;
  for (const auto& entry : attach->Entries()) {
    entries[entry.name.Text()] = &entry;
    EXPECT_TRUE(entry.attached) << entry.name.Text();
    ASSERT_TRUE(entry.child.IsLive()) << entry.name.Text();
    // Set up once with the owner, the item and its speed; mode 0 stands still.
    EXPECT_EQ(PartOf(entry.child)->GetParent(), station);
    EXPECT_EQ(PartOf(entry.child)->IsStopped(), entry.mode == 0) << entry.name.Text();
  }
  struct Expect {
    const char* name;
    bool hung;
    uint32_t level;  // of the child's rig
  };
  const uint32_t base = owner->GetUpdateLevel();
  const Expect expected[] = {
      {"Mast", true, base + 2}, {"Dish", true, base + 4}, {"Stray", false, 0},
      {"Left", false, 0},       {"Right", false, 0},      {"Lost", false, base + 2},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.name);
    ASSERT_EQ(entries.count(e.name), 1u);
    EXPECT_EQ(entries[e.name]->hung, e.hung);
    EXPECT_EQ(Rig(entries[e.name]->child)->GetUpdateLevel(), e.level);
  }
  EXPECT_EQ(AttachmentOf(entries["Mast"]->child)->level, base + 1);
  EXPECT_EQ(AttachmentOf(entries["Dish"]->child)->level, base + 3);
  EXPECT_EQ(AttachmentOf(entries["Dish"]->child)->notices, 1u);
  EXPECT_EQ(AttachmentOf(entries["Stray"]->child)->notices, 0u) << "never hung";
  // The mast's join node sits on the ring node, the dish's on the mast's tip.
  Frames(1);
  const oMatrix44 ring = NodeFrame(station, "!Ring0");
  const oMatrix44 mastJoin = NodeFrame(entries["Mast"]->child, "!JoinPoint");
  for (int lane = 0; lane < 3; ++lane) EXPECT_NEAR(mastJoin.translation.Lane(lane), ring.translation.Lane(lane), 2e-3f);
  // The owner's shared flag reaches every child each frame.
  owner->SetSharedFlag(3);
  Frames(1);
  for (const auto& entry : attach->Entries()) EXPECT_EQ(Rig(entry.child)->GetSharedFlag(), 3u) << entry.name.Text();
}

TEST_F(StationModuleTest, AnAttachComponentWithoutEntriesIsReadyAtOnce) {
  const GameObjectHandle station = AttachStation({});
  Frames(10);
  EXPECT_TRUE(station.IsLive());
  EXPECT_TRUE(AttachOf(station)->ChildrenCreated());
  EXPECT_TRUE(Rig(station)->HasAttachedChildren());
}

TEST_F(StationModuleTest, AStationTurnsWithTheServerClockAndCatchesUpWhenItLags) {
  clock_.seconds = 90.0;
  const GameObjectHandle station = TurningStation("Spinner");
  Frames(10, 0.0f);
  ASSERT_TRUE(station.IsLive());
  StationComponent* component = StationOf(station);
  ASSERT_EQ(component->RotationControlCount(), 1u);
  EXPECT_FLOAT_EQ(component->GetSpeed(), 1.0f);
  // 1 rpm at 90 s: P = 60 s, (30 / 60 - 0.5) 2 pi = 0.
  EXPECT_NEAR(component->GetAngle(), 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(*Rig(station)->FindControl("StationSpin", 0), component->GetAngle());
  EXPECT_TRUE(Rig(station)->HasAttachedChildren());
  ExpectSameFrame(Rig(station)->GetWorldTransform(), StationPlace::frame);

  // In step with the server: 15 s later the angle is a quarter turn on.
  const float dt = 1.0f / 60.0f;
  for (int i = 0; i < 15 * 60; ++i) {
    clock_.seconds += dt;
    Frames(1, dt);
  }
  EXPECT_NEAR(component->GetAngle(), 0.5f * 3.14159265f, 2e-3f);
  EXPECT_NEAR(component->Clock().Rate(), 1.0f, 1e-3f);
  // The server jumps 3 s ahead: the local clock runs at up to 1.1 until it
  // has caught up.
  clock_.seconds += 3.0;
  float fastest = 0.0f;
  int frames = 0;
  while (clock_.seconds - component->Clock().Clock() > 0.1 && frames < 60 * 120) {
    clock_.seconds += dt;
    Frames(1, dt);
    fastest = std::max(fastest, component->Clock().Rate());
    ++frames;
  }
  EXPECT_LT(frames, 60 * 120);
  EXPECT_NEAR(fastest, 1.1f, 1e-4f);
  EXPECT_NEAR(component->GetEffectiveSpeed(), component->GetSpeed() * component->Clock().Rate(), 1e-6f);

  // A station of speed 0 keeps its angle at 0.
  const GameObjectHandle still = TurningStation("Still");
  Frames(60, dt);
  EXPECT_EQ(StationOf(still)->GetAngle(), 0.0f);

  // The listed names in turn, and the item's vector (or ones without).
  EXPECT_STREQ(component->NextListedName(), "Alpha");
  EXPECT_STREQ(component->NextListedName(), "Beta");
  EXPECT_STREQ(component->NextListedName(), "Alpha");
  EXPECT_EQ(StationOf(still)->NextListedName(), nullptr);
  EXPECT_FLOAT_EQ(component->GetItemVector().x(), 0.5f);
  EXPECT_FLOAT_EQ(component->GetItemVector().Lane(3), 4.0f);
  EXPECT_FLOAT_EQ(StationOf(still)->GetItemVector().x(), 1.0f);
}

TEST_F(StationModuleTest, AStationsVideosPlayWhileRequestedAndGoOnceStopped) {
  const GameObjectHandle station = TurningStation("Spinner");
  Frames(10);
  ASSERT_TRUE(station.IsLive());
  StationComponent* component = StationOf(station);
  const uint16_t symbol = 7;
  component->RequestVideo(symbol);
  component->RequestVideo(symbol);
  EXPECT_EQ(component->VideoRequests(symbol), 2);
  EXPECT_EQ(component->VideoStateOf(symbol), StationComponent::kVideoToCreate);
  component->SetScreensShown(true);
  Frames(1);  // made
  ASSERT_EQ(wrappers_.made.size(), 1u);
  EXPECT_EQ(component->VideoStateOf(symbol), StationComponent::kVideoCreated);
  EXPECT_FALSE(component->IsVideoPlaying(symbol));
  Frames(1);  // started
  EXPECT_TRUE(component->IsVideoPlaying(symbol));
  Wrapper& wrapper = *wrappers_.made[0];
  EXPECT_EQ(component->GetVideo(symbol), &wrapper);
  EXPECT_TRUE(wrapper.shown);

  component->ReleaseVideo(symbol);
  Frames(3);
  EXPECT_TRUE(component->IsVideoPlaying(symbol)) << "one request is left";
  component->ReleaseVideo(symbol);
  Frames(1);
  EXPECT_EQ(wrapper.stops, 1);
  EXPECT_EQ(component->VideoStateOf(symbol), StationComponent::kVideoStopping);
  Frames(3);
  EXPECT_EQ(component->VideoStateOf(symbol), StationComponent::kVideoStopping) << "the wrapper still plays";
  wrapper.playing = false;
  Frames(2);
  EXPECT_EQ(component->VideoStateOf(symbol), -1);
  EXPECT_EQ(wrapper.refs, 0);
  EXPECT_EQ(component->GetVideo(symbol), nullptr);
  // A release of a video never requested changes nothing.
  component->ReleaseVideo(99);
  EXPECT_EQ(component->VideoStateOf(99), -1);
}

// The user interface the station's object finds: the movies asked for by
// name (it has none).
class MenuUi final : public IUserInterface {
 public:
  ScaleformManager* Manager() override { return nullptr; }
  UIMovieInterface* AcquireInterface(const char* name) override {
    acquired.emplace_back(name);
    return nullptr;
  }
  void ReleaseInterface(const char*) override {}
  std::vector<std::string> acquired;
};

// A listener of the station's menu that records what it is told.
class MenuListener final : public MenuInputListener {
 public:
  void SetInputEnabled(bool enabled) override { told.push_back(enabled); }
  bool IsHoldingFocus() const override { return holding; }
  std::vector<bool> told;
  bool holding = false;
};

// The docked services' menu host: a movie is asked of the user interface
// the station's object finds once for all its references and goes with
// the last; listeners are told the switch at once and on every change, and
// hold the focus only while input is on.
TEST_F(StationModuleTest, TheStationHostsItsMenuMoviesAndTheirInputListeners) {
  const GameObjectHandle station = TurningStation("Spinner");
  Frames(10);
  ASSERT_TRUE(station.IsLive());
  IStation* host = station.GetInterfacePlain<IStation>();
  MenuUi ui;
  global_.Register(InterfaceIdFor<IUserInterface>(), static_cast<IUserInterface*>(&ui));
  ASSERT_NE(oSymbolTable::Acquire(), nullptr);
  {
    const oSymbol menu(oStringA("StationMenu"));
    EXPECT_EQ(host->GetMovie(menu), nullptr) << "nothing before the first reference";
    host->AddMovieReference(menu);
    host->AddMovieReference(menu);
    EXPECT_EQ(ui.acquired, (std::vector<std::string>{"StationMenu"}));
    EXPECT_NE(host->GetMovie(menu), nullptr);
    EXPECT_FALSE(host->IsMovieReady(menu)) << "the user interface has no such movie";
    host->ReleaseMovieReference(menu);
    EXPECT_NE(host->GetMovie(menu), nullptr) << "one reference is left";
    host->ReleaseMovieReference(menu);
    EXPECT_EQ(host->GetMovie(menu), nullptr);
  }
  oSymbolTable::ReleaseGlobal();

  MenuListener listener;
  listener.holding = true;
  host->AddInputListener(&listener);
  EXPECT_FALSE(host->AnyListenerHoldingFocus()) << "input is off";
  host->SetInputEnabled(true);
  host->SetInputEnabled(true);
  EXPECT_TRUE(host->AnyListenerHoldingFocus());
  host->RemoveInputListener(&listener);
  host->SetInputEnabled(false);
  EXPECT_EQ(listener.told, (std::vector<bool>{false, true}));
  EXPECT_FALSE(host->AnyListenerHoldingFocus());
  global_.Register(InterfaceIdFor<IUserInterface>(), nullptr);
}

// Torn down while a video plays, the station stops it and waits for it to
// stop and go before it is dismantled, saying what it waits for.
TEST_F(StationModuleTest, AStationTornDownWhileItsVideoPlaysWaitsForTheVideoToStop) {
  GameObjectHandle station = TurningStation("Spinner");
  Frames(10);
  ASSERT_TRUE(station.IsLive());
  StationComponent* component = StationOf(station);
  component->RequestVideo(7);
  Frames(2);
  ASSERT_TRUE(component->IsVideoPlaying(7));
  Wrapper& wrapper = *wrappers_.made[0];

  system_->SetReportPeriod(0.0f);
  const GameObject* object = GameObject::FromHandle(station);
  station.KillObject(0);
  objects_.clear();
  for (int i = 0; i < 5; ++i) system_->RunPass(0.016f);
  ASSERT_EQ(GameObject::FromHandle(station), object) << "dismantled while its video plays";
  EXPECT_EQ(wrapper.stops, 1);
  EXPECT_NE(std::string(object->ReadinessText().Text()).find("Waiting for container 'm_movieWrappers' with 1 element."),
            std::string::npos)
      << object->ReadinessText().Text();
  wrapper.playing = false;
  for (int i = 0; i < 5 && GameObject::FromHandle(station) != nullptr; ++i) system_->RunPass(0.016f);
  EXPECT_EQ(GameObject::FromHandle(station), nullptr);
  EXPECT_EQ(wrapper.refs, 0) << "released once";
}

TEST_F(StationModuleTest, AStationTellsItsListenersItsFlagAndCountsItsLocks) {
  const GameObjectHandle station = TurningStation("Spinner");
  Frames(10);
  StationComponent* component = StationOf(station);
  Listener first, second;
  component->AddListener(&first);
  component->AddListener(&first);
  EXPECT_EQ(first.told, std::vector<bool>({false})) << "told the flag once, at once";
  second.active = true;
  component->AddListener(&second);
  EXPECT_FALSE(component->AnyListenerActive()) << "the flag is not set";
  component->SetListenerFlag(true);
  component->SetListenerFlag(true);
  EXPECT_EQ(first.told, std::vector<bool>({false, true}));
  EXPECT_TRUE(component->AnyListenerActive());
  component->RemoveListener(&second);
  EXPECT_FALSE(component->AnyListenerActive());
  // Without a services object the station is never busy.
  component->PlayWelcome();
  EXPECT_FALSE(component->IsBusy());

  EXPECT_TRUE(component->IsUnlocked());
  component->Lock(false);
  component->Lock(true);
  component->Lock(true);
  component->Lock(false);
  EXPECT_FALSE(component->IsUnlocked());
  Frames(1);
  EXPECT_TRUE(component->IsShipInDockingVolume());
  EXPECT_TRUE(component->IsShipInInnerRegion());
  EXPECT_EQ(Rig(station)->GetSharedFlag(), 1u);
  component->Lock(false);
  EXPECT_TRUE(component->IsUnlocked());
  component->LimitSpeed(0.25f);
  component->LimitSpeed(NAN);
  component->LimitSpeed(4.0f);
  EXPECT_FLOAT_EQ(component->GetSpeed(), 0.25f);
}

// Under its location the station is on the location's station list from
// its start until it stops, takes docking requests, takes the location's
// controlling faction once it starts, and says once it is live how many
// modules and pads it has. Each frame it tests the player's ship against its nearest
// bay: the rig's shared flag and the lighting's override follow the ship
// through the 1.05 volume, the volume itself and the inner region.
TEST_F(StationModuleTest, AStationJoinsItsLocationAndFollowsThePlayersShipThroughItsEntrance) {
  std::vector<std::string> lines;
  SetObjectLogObserver(
      [](uint32_t level, const oStringA& line, void* user) {
        if (level == StationComponent::kReadyLogLevel && std::strncmp(line.Text(), "Station '", 9) == 0) {
          static_cast<std::vector<std::string>*>(user)->push_back(line.Text());
        }
      },
      &lines);
  struct Unobserve {
    ~Unobserve() {
      SetObjectLogObserver(nullptr, nullptr);
      StationBay::listed = true;
    }
  } unobserve;
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Location"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("StationLocation", nullptr, 0));
  const GameObjectHandle location = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
  GameObject::FromHandle(location)->GoLive();
  objects_.push_back(location);
  auto* place = static_cast<StationLocation*>(location.GetInterfacePlain<IPlayerService>());
  prototypes_.push_back(std::make_unique<ObjectPrototype>("PlayerShip"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("ShipPlace", nullptr, 0));
  const GameObjectHandle ship = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
  GameObject::FromHandle(ship)->GoLive();
  objects_.push_back(ship);

  const GameObjectHandle station = TurningStation("Spinner", nullptr, location, {"StationBay"});
  Module(station, "Hub", "");
  ASSERT_EQ(place->stations.size(), 1u) << "listed when initialised";
  EXPECT_EQ(place->stations[0], GameObject::FromHandle(station));
  Frames(10);
  ASSERT_TRUE(station.IsLive());
  EXPECT_EQ(lines, std::vector<std::string>({"Station 'Station': modules 1, pads 6, ready"}));
  auto* own = static_cast<StationBay*>(station.GetInterfacePlain<ILaunchBay>());
  EXPECT_TRUE(own->dockable);
  EXPECT_EQ(own->factions, std::vector<std::string>({"StandInFaction", "Location Faction"}))
      << "its item's, then the location's";
  StationComponent* component = StationOf(station);
  KinematicRig* rig = Rig(station);

  Frames(1);
  EXPECT_EQ(place->overrideWanted, 0) << "no ship";
  EXPECT_TRUE(component->IsShipInDockingVolume());
  place->ship = ship;
  const struct {
    const char* what;
    float distance;
    bool inVolume, inner;
    uint32_t shared;
    int32_t override;
  } rows[] = {
      {"far off", 500.0f, false, false, 1, 0},
      {"inside the 1.05 volume only", 103.0f, true, false, 0, 0},
      {"inside the volume", 90.0f, true, false, 0, 1},
      {"in the inner region", 10.0f, true, true, 1, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ShipPlace::frame = Yawed(0.0f, oVector4(0.0f, 0.0f, row.distance));
    Frames(1);
    EXPECT_EQ(component->IsShipInDockingVolume(), row.inVolume);
    EXPECT_EQ(component->IsShipInInnerRegion(), row.inner);
    EXPECT_EQ(rig->GetSharedFlag(), row.shared);
    EXPECT_EQ(place->overrideWanted, row.override);
  }
  // Without a bay in the list nothing more is tested: the flags read true
  // and the lighting keeps what it was told.
  ShipPlace::frame = Yawed(0.0f, oVector4(0.0f, 0.0f, 500.0f));
  StationBay::listed = false;
  Frames(1);
  EXPECT_TRUE(component->IsShipInDockingVolume());
  EXPECT_TRUE(component->IsShipInInnerRegion());
  EXPECT_EQ(place->overrideWanted, 1);
  StationBay::listed = true;
  // Locked: both flags true, the shared flag set, no override.
  component->Lock(true);
  Frames(1);
  EXPECT_TRUE(component->IsShipInDockingVolume());
  EXPECT_EQ(rig->GetSharedFlag(), 1u);
  EXPECT_EQ(place->overrideWanted, 0);
  component->Lock(false);

  station.KillObject(0);
  for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
  EXPECT_TRUE(place->stations.empty()) << "it left the list when it stopped";

  // A station torn down before it went live leaves the list as well.
  const GameObjectHandle early = TurningStation("Spinner", nullptr, location, {"StationBay"});
  ASSERT_EQ(place->stations.size(), 1u);
  early.KillObject(0);
  for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
  EXPECT_TRUE(place->stations.empty());
}

// The station's services object shows the welcome on request and is idle
// again when told; torn down with the station (the object first, as a
// child), it is never asked for anything once dismantled.
TEST_F(StationModuleTest, TheServicesMachineShowsTheWelcomeAndIsLeftAloneOnceItsObjectIsGone) {
  std::vector<std::string> log;
  ServicesHost::log = &log;
  struct Unlog {
    ~Unlog() { ServicesHost::log = nullptr; }
  } unlog;
  prototypes_.push_back(std::make_unique<ObjectPrototype>("StationTestServices"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("StationTestServices", nullptr, 0));
  prototypeSource_.byName["StationTestServices"] = prototypes_.back().get();
  GameObjectHandle station = TurningStation("Spinner", "StationTestServices");
  Frames(10);
  ASSERT_TRUE(station.IsLive());
  StationComponent* component = StationOf(station);
  ASSERT_TRUE(component->ServicesObject().IsSet());
  EXPECT_EQ(GameObject::ParentHandleOf(component->ServicesObject()), station);
  EXPECT_FALSE(component->IsBusy());
  component->PlayWelcome();
  EXPECT_TRUE(component->IsBusy());
  component->SetIdle();
  EXPECT_FALSE(component->IsBusy());
  component->PlayWelcome();
  EXPECT_EQ(log, std::vector<std::string>({"Welcome", "Idle", "Welcome"}));

  log.clear();
  station.KillObject(0);
  objects_.clear();
  station = GameObjectHandle();
  for (int i = 0; i < 6; ++i) system_->RunPass(0.016f);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "dismantled") << "asked after it was dismantled: " << log.back();
}

// A module's tag texts are read only where its item's file loaded them: a
// raw word naming the arena's far end (reserved, never committed) or
// another block of the arena gives no tag.
class StationModuleTexts : public items_test::ItemWorld {};

TEST_F(StationModuleTexts, ATagOutsideTheBlocksOfItsFileIsRefused) {
  ResourceArena* arena = ResourceArena::Get();
  ASSERT_NE(arena, nullptr);
  const auto raw = [](uint32_t offset) { return "<U32>" + std::to_string(offset) + "</U32>"; };
  const uint32_t farEnd = static_cast<uint32_t>(arena->CapacityBytes() - 64);
  auto* elsewhere = static_cast<char*>(arena->Allocate(16));
  ASSERT_NE(elsewhere, nullptr);
  std::memcpy(elsewhere, "Elsewhere", 10);
  const uint32_t other = arena->OffsetOf(elsewhere);
  const struct {
    const char* item;
    std::string tag;
    std::vector<std::string> tags;
  } cases[] = {
      {"Loaded", "<Text>Hub</Text>", {"Hub"}},
      {"FarEnd", raw(farEnd), {}},
      {"Other", raw(other), {}},
  };
  std::string pack;
  for (const auto& c : cases) {
    const std::map<uint32_t, std::string> fields = {
        {kRigName, "<Null/>"},       {kRotation, "<Null/>"},  {kTags, "<Block>" + c.tag + "</Block>"},
        {kTagCount, "<U32>1</U32>"}, {kClassText, "<Null/>"}, {kConnections, "<Null/>"},
        {kAttachPoints, "<Null/>"},
    };
    pack += items_test::Item(c.item, nullptr) + "<Fittable name=\"Fittable_" + c.item + "\">";
    for (uint32_t offset = 0; offset < kRecordBytes; offset += 4) {
      auto it = fields.find(offset);
      pack += it != fields.end() ? it->second : "<U32>0</U32>";
    }
    pack += "</Fittable>";
  }
  WritePack("Win32/Items/Modules_Instance", items_test::Pack(pack));
  ASSERT_NO_FATAL_FAILURE(Build());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    StationModuleInfo info;
    ASSERT_TRUE(ReadStationModuleInfo(database_->FindItem(c.item), &info));
    EXPECT_EQ(info.tags, c.tags);
  }
  arena->Free(elsewhere);
}

}  // namespace

namespace {

TEST(StationComponentTypes, TheModuleRegistersItsKeysUntilItsLastShutdown) {
  const uint32_t keys[] = {StationComponent::kClassKey, StationModuleComponent::kClassKey,
                           StationPartComponent::kClassKey};
  RegisterStationComponents();
  RegisterStationComponents();
  EXPECT_TRUE(StationComponentsRegistered());
  for (const uint32_t key : keys) EXPECT_NE(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << key;
  UnregisterStationComponents();
  EXPECT_TRUE(StationComponentsRegistered()) << "one user left";
  UnregisterStationComponents();
  EXPECT_FALSE(StationComponentsRegistered());
  for (const uint32_t key : keys) EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << key;
}

}  // namespace
