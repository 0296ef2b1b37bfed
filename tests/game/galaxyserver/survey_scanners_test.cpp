// The survey scanners on a ship and its scanner modules, against a
// recording survey client: the body scanner's rate by distance, its scan of
// the targeted body (begin, stop when the target goes, bits on completion,
// the surface bit with a surface-capable module), the discovery scanner's
// charge, pulse, early release and passive delay, and the point scanner's
// start, progress, completion and abort. Module items come from a real
// item database with survey blocks in their further module records.
#include "game/galaxyserver/survey_scanner_components.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "game/galaxyserver/survey_cache.h"
#include "game/galaxyserver/survey_geometry.h"
#include "game/galaxyserver/survey_scan_targets.h"
#include "game/galaxyserver/survey_target_components.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/game_state_flags.h"
#include "game/interfaces/module_scan_events.h"
#include "game/interfaces/scan_display.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_scan_notify.h"
#include "game/interfaces/target_provider.h"
#include "tests/galaxy/kilnstar_stub.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/module_items.h"

namespace survey_scanners_test {
namespace {

// The one system address FindStarSystem answers for. The ship's own address is built from it, and
// it is the number after "bits" in the expected calls.
constexpr uint64_t kShipSystem = 77;

// Scene places of bodies and their approach radii.
std::map<uint64_t, SurveyVector> gPlaces;
// Like gPlaces, this is read with operator[], so a body without an entry gets radius 0 and sits at
// the origin, and the lookup itself adds that entry. The station is left at these defaults.
std::map<uint64_t, double> gApproach;

// Answers the scanners' questions about systems and bodies from the one hand-built system and the
// two maps above. Distances in the discovery test therefore come from gPlaces and gApproach, and
// not from the orbits or radii of the generated bodies.
class ScannerKilnstar final : public KilnstarStub {
 public:
  // The ship's address gives the system, while a different address, or a call before SetUp has set
  // the pointer, gives an empty reference.
  StarSystemRef FindStarSystem(SystemAddress address) override {
    return address.Value() == kShipSystem && system != nullptr ? StarSystemRef(system) : StarSystemRef();
  }
  SystemBodyRef FindBody(BodyAddress address) override {
    return system != nullptr ? system->FindBody(address) : SystemBodyRef();
  }
  // The rotation is identity, so the position row alone places the body.
  RenderTransform GetRenderTransform(const BodyReference& reference) override {
    RenderTransform out{};
    for (int i = 0; i < 3; ++i) out.rows[i][i] = 1.0f;
    const SurveyVector at = gPlaces[reference.address];
    out.position[0] = at.x;
    out.position[1] = at.y;
    out.position[2] = at.z;
    return out;
  }
  double ApproachRadius(const SystemBody& body) override { return gApproach[body.Address().Value()]; }
  // Borrowed from the fixture's system_, which owns the system. While it is null both lookups
  // return empty references.
  StarSystem* system = nullptr;
};

// The survey client as the scanners see it: records and targets by body,
// the view test of the real geometry, and every call recorded.
class RecordingSurvey final : public ISurveyData {
 public:
  bool GetCompleteSystem(uint64_t, const SurveySystemRecord**) override { return false; }
  // The pointer handed out points into the map, so a test can change a mask in place and the next
  // step reads the new value. With no entry, the result is false and the output is left untouched.
  bool GetBodyRecord(uint64_t body, const SurveyBodyRecord** out) override {
    const auto found = records.find(body);
    if (found == records.end()) return false;
    *out = &found->second;
    return true;
  }
  bool HasSurveyPresence(uint64_t, bool*) override { return false; }
  bool IsSystemListed(uint64_t) override { return false; }
  // This and CanHoldBit use the real cache's static rules, so the choice of bodies and bits
  // follows the real kinds even though nothing is stored.
  bool IsScannableKind(uint32_t kind) const override { return SurveyCache::IsScannable(kind); }
  bool CanHoldBit(uint32_t kind, int32_t bit) const override { return SurveyCache::CanHold(kind, bit); }
  // The call is only logged, as "bit <body> <bit>". It does not change records, so a test that
  // needs a bit to count as known must set the mask itself.
  void RecordBit(uint64_t body, int32_t bit) override {
    calls.push_back("bit " + std::to_string(body) + " " + std::to_string(bit));
  }
  // Each number gets a leading space and each list a closing " ]". For system 77, body 5 and bits
  // 1 and 2 the text is "bits 77 [ 5 ] [ 1 2 ]". The order of bodies and bits is kept, so it is
  // part of what the tests compare.
  void RecordBits(uint64_t system, const std::vector<uint64_t>& bodies, const std::vector<int32_t>& bits) override {
    std::string text = "bits " + std::to_string(system) + " [";
    for (const uint64_t body : bodies) text += " " + std::to_string(body);
    text += " ] [";
    for (const int32_t bit : bits) text += " " + std::to_string(bit);
    calls.push_back(text + " ]");
  }
  void RequestSystemInfo(uint64_t) override {}
  void RequestBodyInfo(uint64_t) override {}
  void OnLocationEntered(const GameObjectHandle&) override {}
  // Returns a plain pointer; the targets map holds the shared owner. Erasing the entry is how a
  // test makes a target vanish for the scanner.
  SurveyScanTarget* FindScanTarget(uint64_t body) override {
    const auto found = targets.find(body);
    return found != targets.end() ? found->second.get() : nullptr;
  }
  // The group is logged before the check for a point, so a failed search counts too. View, range
  // and cone are ignored here: a point outside the cone is still picked, and it is TestInView
  // alone that refuses it.
  bool PickPointTarget(int32_t group, const oMatrix44&, float, float, GameObjectHandle* out, float* score) override {
    pickedGroups.push_back(group);
    if (!point.IsSet()) return false;
    *out = point;
    *score = 1.0f;
    return true;
  }
  // An object without a position fails before the geometry is asked, because && stops at the first
  // false, and the score is then not written.
  bool TestInView(const GameObjectHandle& object, float range, float cone, const oMatrix44& view,
                  const std::vector<SurveySphere>& occluders, float* score) override {
    SurveyVector position;
    return SurveyScanTargets::ObjectPosition(object, &position) &&
           SurveyGeometry::TestInView(position, range, cone, SurveyScanTargets::ViewOf(view), occluders, score);
  }
  void OnPointScanStarted(const GameObjectHandle&) override { calls.push_back("point started"); }
  void OnPointScanStopped(const GameObjectHandle&) override { calls.push_back("point stopped"); }
  // The threshold is cut to four characters, so 0.5 goes from "0.500000" to "0.50" and can be
  // compared as text.
  void OnPointScanned(const GameObjectHandle&, int32_t group, float threshold) override {
    calls.push_back("point scanned " + std::to_string(group) + " " + std::to_string(threshold).substr(0, 4));
  }
  void MarkTargetActive(uint64_t body) override { calls.push_back("active " + std::to_string(body)); }
  void MarkTargetInactive(uint64_t body) override { calls.push_back("inactive " + std::to_string(body)); }

  std::map<uint64_t, SurveyBodyRecord> records;
  std::map<uint64_t, std::shared_ptr<SurveyScanTarget>> targets;
  GameObjectHandle point;
  std::vector<int32_t> pickedGroups;
  std::vector<std::string> calls;
};
// Set in SetUp before the player object is made, because SurveyHolder hands this pointer to the
// registry when its interfaces are registered.
RecordingSurvey* gSurvey = nullptr;

// The commander object: carries the recording survey client.
class SurveyHolder final : public ComponentBase {
 public:
  SurveyHolder(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Registers the fixture's recorder instead of the component itself, so the test can read the
  // calls directly while the scanners find the client through the commander object.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISurveyData>(registry, gSurvey, clearing);
  }
};

// The player handle is empty until SetUp has made the player object, and TearDown empties it again
// before the object system goes.
struct Commander final : ICommanderDataService {
  uint32_t GetLocalUserId() const override { return 1; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return player; }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {player}; }
  GameObjectHandle player;
};

// A ship's or target's place; the ship also has a target, a scan display,
// the scan-start notice and a module rack.
struct ShipState {
  // Identity puts the ship at the origin. The targets are placed along +z, which is straight ahead
  // in this view.
  oMatrix44 transform = oMatrix44::Identity();
  bool hasTarget = false;
  ShipTargetRecord target;
  std::vector<std::string> display;
  int32_t scansStarted = 0;
  std::vector<GameObjectHandle> modules;
};
// Kept outside the component so a test can set the target and read the log without looking the
// component up. It outlives a single test, so both SetUp and TearDown replace it.
ShipState gShip;

// Stands in for everything a scanner asks of its ship. It holds no state of its own: queries read
// gShip and notices are written to it.
class ScannerShip final : public ComponentBase,
                          public ILocation,
                          public ITargetProvider,
                          public IScanDisplay,
                          public IShipScanNotify,
                          public IModuleProvider {
 public:
  ScannerShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ITargetProvider>(registry, this, clearing);
    RegisterInterface<IScanDisplay>(registry, this, clearing);
    RegisterInterface<IShipScanNotify>(registry, this, clearing);
    RegisterInterface<IModuleProvider>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = gShip.transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  uint64_t GetBodyAddress() const override { return BodyAddress::Make(SystemAddress(kShipSystem), 0).Value(); }
  // With no target the output stays untouched, so callers must check the result before using the
  // record.
  bool GetCurrentTarget(ShipTargetRecord* out) const override {
    if (!gShip.hasTarget) return false;
    *out = gShip.target;
    return true;
  }
  void SetCharging(bool charging) override { gShip.display.push_back(charging ? "charging" : "not charging"); }
  void ReleasedEarly() override { gShip.display.push_back("released early"); }
  // Fraction and progress come with running values, so they are not logged. That keeps
  // display.back() on the last change of state, which is what the tests check.
  void SetChargeFraction(float) override {}
  void Fired() override { gShip.display.push_back("fired"); }
  void SetScanActive(bool active) override { gShip.display.push_back(active ? "scan on" : "scan off"); }
  void SetScanProgress(float, float, float) override {}
  void ScanStarted(bool started) override { gShip.scansStarted += started ? 1 : 0; }
  // An empty rack gives -1, so a loop from 0 up to and including the last index does nothing.
  int32_t GetLastModuleIndex() const override { return static_cast<int32_t>(gShip.modules.size()) - 1; }
  // at() throws on an index outside the rack instead of reading past it.
  GameObjectHandle GetModuleHandle(int32_t index) const override { return gShip.modules.at(index); }
};

// Unlike the ship, every target carries its own transform, so a test can move one object between
// two steps.
class TargetPlace final : public ComponentBase, public ILocation {
 public:
  TargetPlace(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  oMatrix44 transform = oMatrix44::Identity();
};

// A scanner module: its item (by name from the database) and the events
// the point scanner tells it.
class ScannerModule;
// Keyed by component address, so entries from an earlier test must go: a new module could get the
// same address. SetUp clears the map for that reason.
std::map<const ScannerModule*, std::string> gModuleItems;
std::vector<std::string> gModuleEvents;
ItemDatabase* gDatabase = nullptr;

class ScannerModule final : public ComponentBase, public IModule, public IModuleScanEvents {
 public:
  ScannerModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IModuleScanEvents>(registry, this, clearing);
  }
  // The name is looked up at every call. Until MakeModule has stored it, operator[] yields an
  // empty name.
  ItemHandle GetItem() const override { return gDatabase->FindItem(gModuleItems[this].c_str()); }
  GameObjectHandle GetShip() const override { return ship; }
  // Values are cut to four characters as in the survey log, so a start reads "event 0 0.00" and a
  // stop at half progress "event 1 0.50".
  void OnScanEvent(int32_t code, const GameObjectHandle&, float value) override {
    gModuleEvents.push_back("event " + std::to_string(code) + " " + std::to_string(value).substr(0, 4));
  }
  void OnScanProgress(const GameObjectHandle&, float progress) override {
    gModuleEvents.push_back("progress " + std::to_string(progress).substr(0, 4));
  }
  GameObjectHandle ship;
};

class Suspension final : public IGameStateFlags {
 public:
  bool ScannersSuspended() const override { return suspended; }
  bool suspended = false;
};

// Word 0 a bit number, words 1-6 floats.
std::string SurveyBlock(int32_t bit, std::initializer_list<float> values) {
  // The cast keeps the bit pattern of a negative number in an unsigned field: -1 would be written
  // as 4294967295.
  std::string s = "<Block><U32>" + std::to_string(static_cast<uint32_t>(bit)) + "</U32>";
  for (const float v : values) s += "<F32>" + std::to_string(v) + "</F32>";
  return s + "</Block>";
}

// Builds a small world for each test: an item database, one star system, an object system with its
// services, a player carrying the survey client and a ship with a body scanner. Tests then add
// targets or modules and mostly drive the scanners by calling Step with chosen times, so the
// progress can be worked out by hand.
class SurveyScannersTest : public items_test::ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    using module_items_test::Fittable;
    using ModuleItemLayout::kFurtherModuleRecord;
    // Discovery: bit 0, pulse range 0 (everywhere), passive range 2000,
    // cone -, charge time and passive delay 2 s, cooldown 5 s.
    // Point: group 2, range 5000, cone 30, 2 s a point, threshold 0.5.
    // A drive keeps its own record in the same slot; its first word (2)
    // must not read as a surface-capable survey block.
    using ModuleItemLayout::kCategoryMask;
    // Both scanner items share this category bit, 1073741824 as text, while the drive has 1. Since
    // Surface and Drive both start their record with 2, the category is what tells the two records
    // apart.
    const std::string scanner = "<U32>" + std::to_string(1u << 30) + "</U32>";
    WritePack(
        "Win32/Items/Modules_Instance",
        items_test::Pack(
            items_test::Item("Discovery", nullptr) +
            Fittable("Discovery", {{kCategoryMask, scanner},
                                   {kFurtherModuleRecord, SurveyBlock(0, {0.0f, 2000.0f, 0.0f, 2.0f, 5.0f, 0.0f})}}) +
            items_test::Item("Surface", nullptr) +
            Fittable("Surface", {{kCategoryMask, scanner},
                                 {kFurtherModuleRecord, SurveyBlock(2, {5000.0f, 0.0f, 30.0f, 2.0f, 0.0f, 0.5f})}}) +
            items_test::Item("Drive", nullptr) +
            Fittable("Drive", {{kCategoryMask, "<U32>1</U32>"},
                               {kFurtherModuleRecord, SurveyBlock(2, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f})}})));
    // The pack has to be on disk before the database is built from it. If the build fails, SetUp
    // stops here instead of going on with a null database.
    ASSERT_NO_FATAL_FAILURE(Build());
    gDatabase = database_.get();
    gSurvey = &survey_;
    // The globals keep their values from one test to the next, so they are all reset before the
    // first object can read them.
    gShip = ShipState();
    gPlaces.clear();
    gApproach.clear();
    gModuleItems.clear();
    gModuleEvents.clear();

    system_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    star_ = body_factory::MakeStar(nullptr, nullptr, system_.get());
    star_->radius = 1000.0f;
    planet_ = body_factory::MakePlanet(nullptr, star_, system_.get());
    planet_->radius = 1000.0;
    body_factory::MakeStation(nullptr, star_, system_.get());
    system_->SetGenerated(2);
    system_->Link();
    kilnstar_.system = system_.get();

    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    objects_ = std::make_unique<GameObjectSystem>(*context_);
    registry_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&kilnstar_));
    registry_.Register(InterfaceIdFor<ICommanderDataService>(), static_cast<ICommanderDataService*>(&commander_));
    registry_.Register(InterfaceIdFor<IGameStateFlags>(), static_cast<IGameStateFlags*>(&flags_));
    // The services are registered before the finder is set and before any object is made, so
    // components can look them up from their creation on.
    objects_->SetGlobalFinder(&registry_);
    factory_ = std::make_unique<ObjectFactory>(*objects_);
    // Settings: cone 30, scan time 10 s, inner factor 0.5, range factor 2,
    // minimum range 500.
    const SurveyBodyScannerSettings settings{30.0f, 10.0f, 0.5f, 2.0f, 500.0f};
    // The player comes before the ship, so the survey client can already be reached through the
    // commander when the body scanner is created.
    commander_.player = Make("Player", {{"SurveyHolder", nullptr, 0}});
    ship_ = Make("Ship",
                 {{"ScannerShip", nullptr, 0}, {SurveyBodyScannerComponent::kClassName, &settings, sizeof(settings)}});
    // A plain pointer into the ship's component, valid only as long as the ship object lives.
    scanner_ = Find<SurveyBodyScannerComponent>(ship_);
  }
  // Takes things down against the order of creation. Handles and scan targets go first, while the
  // object system still exists; then factory, objects and context; then the prototypes the objects
  // were made from. The star system goes after the targets, which refer to its planet, and the
  // item database goes last with the base class.
  void TearDown() override {
    scanner_ = nullptr;
    commander_.player = GameObjectHandle();
    survey_.targets.clear();
    survey_.point = GameObjectHandle();
    ship_ = GameObjectHandle();
    gShip = ShipState();
    factory_.reset();
    objects_.reset();
    context_.reset();
    prototypes_.clear();
    system_.reset();
    gDatabase = nullptr;
    ItemWorld::TearDown();
  }

  struct Part {
    const char* type;
    const void* data;
    uint32_t bytes;
  };
  // Makes an object and brings it to life, so callers can use its components at once. The
  // prototype is stored in prototypes_ and so outlives the object. A part without data is given a
  // single zero byte in place of a null pointer and size 0.
  GameObjectHandle Make(const char* name, const std::vector<Part>& parts, const GameObjectHandle& parent = {}) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    const char byte = 0;
    for (const Part& part : parts) {
      EXPECT_TRUE(prototypes_.back()->AddComponent(part.type, part.data != nullptr ? part.data : &byte,
                                                   part.data != nullptr ? part.bytes : 1));
    }
    const GameObjectHandle handle = factory_->CreateFromPrototype(*prototypes_.back(), true, parent);
    GameObject::FromHandle(handle)->GoLive();
    // Going live takes passes of the object system. Five is a bound against an endless loop; if
    // the object is still not live by then, the handle is returned all the same.
    for (int i = 0; i < 5 && !handle.IsLive(); ++i) objects_->RunPass(0.016f);
    return handle;
  }
  template <class T>
  static T* Find(const GameObjectHandle& object) {
    // Returns the first component that casts to T, or null if there is none. The handle must name
    // an existing object, as the result of FromHandle is used unchecked.
    for (ComponentBase* component : GameObject::FromHandle(object)->Components()) {
      if (auto* found = dynamic_cast<T*>(component)) return found;
    }
    return nullptr;
  }
  static TargetPlace* PlaceOf(const GameObjectHandle& object) { return Find<TargetPlace>(object); }
  // A module of the item with a scanner component (none: null).
  GameObjectHandle MakeModule(const char* item, const char* scanner) {
    std::vector<Part> parts = {{"ScannerModule", nullptr, 0}};
    if (scanner != nullptr) parts.push_back({scanner, nullptr, 0});
    // The module is a child of the ship but is not put into the ship's rack. A test about the rack
    // has to add the handle to gShip.modules itself.
    const GameObjectHandle module = Make("Module", parts, ship_);
    auto* part = Find<ScannerModule>(module);
    // Item name and ship are set only after Make returns, since the component does not exist
    // before. A scanner asking for them while it is being created gets an empty name and an empty
    // ship handle.
    gModuleItems[part] = item;
    part->ship = ship_;
    return module;
  }
  uint64_t PlanetAddress() const { return planet_->Address().Value(); }
  // A body target object for the planet at z metres ahead of the ship.
  GameObjectHandle AimAtPlanet(float z) {
    const GameObjectHandle object =
        Make("BodyTarget", {{"TargetPlace", nullptr, 0}, {SurveyBodyTargetComponent::kClassName, nullptr, 0}});
    // The object is made at the origin and moved afterwards, before the caller's next step of the
    // scanner.
    PlaceOf(object)->transform.translation = oVector4(0.0f, 0.0f, z, 1.0f);
    auto target = std::make_shared<SurveyScanTarget>(oStringA("BodyTarget"), oStringA("Point"),
                                                     SystemBodyRef(planet_, false), true);
    target->SetBodyTargetObject(object);
    // Link gets a plain pointer, so the entry made in the next line is what keeps the target alive
    // after this function returns. Target and object know each other from here on: the scanner
    // goes from the ship's target address to the scan target and from there to the object.
    object.GetInterface<ISurveyBodyTarget>()->Link(target.get(), PlanetAddress());
    survey_.targets[PlanetAddress()] = target;
    gShip.hasTarget = true;
    gShip.target = ShipTargetRecord{2, PlanetAddress()};
    return object;
  }

  ScannerKilnstar kilnstar_;
  RecordingSurvey survey_;
  Commander commander_;
  Suspension flags_;
  std::unique_ptr<StarSystem> system_;
  StarBody* star_ = nullptr;
  PlanetBody* planet_ = nullptr;
  ServiceRegistry registry_;
  LocalIdBlockSource blocks_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> objects_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  GameObjectHandle ship_;
  SurveyBodyScannerComponent* scanner_ = nullptr;
  // The types exist as members before SetUp runs, so the factory can find them. Their names must
  // match the strings given to Make.
  ComponentType<SurveyHolder> holderType_{"SurveyHolder", 1};
  ComponentType<ScannerShip> shipType_{"ScannerShip", 1};
  ComponentType<TargetPlace> placeType_{"TargetPlace", 8};
  ComponentType<ScannerModule> moduleType_{"ScannerModule", 4};
  ComponentType<SurveyBodyTargetComponent> bodyTargetType_{SurveyBodyTargetComponent::kClassName, 8};
  ComponentType<SurveyBodyScannerComponent> bodyScannerType_{SurveyBodyScannerComponent::kClassName, 1};
  ComponentType<SurveyDiscoveryScannerComponent> discoveryType_{SurveyDiscoveryScannerComponent::kClassName, 2};
  ComponentType<SurveyPointScannerComponent> pointScannerType_{SurveyPointScannerComponent::kClassName, 2};
};

// The expected rates fit 0.5 times the share of the way left from inner to outer, with a floor of
// 0.3. At 1500 m that is (2000 - 1500) / 1000 x 0.5 = 0.25, which the floor lifts to 0.3; at 1900
// m it would be 0.025. Inside the inner range, as at 10 m, the rate stays at 0.5.
TEST_F(SurveyScannersTest, TheBodyScanRateFallsWithDistanceToTheFloor) {
  // Radius 1000 m, range factor 2, inner factor 0.5, minimum 500 m: outer
  // 2000 m, inner 1000 m.
  struct Case {
    float distance;
    float rate;
  };
  const Case cases[] = {{1000.0f, 0.5f}, {1900.0f, 0.3f}, {10.0f, 0.5f}, {1500.0f, 0.3f}};
  for (const Case& c : cases) {
    // The ship still names the planet from the last round, but the client no longer has a scan
    // target for it, which makes the scanner let go. Without this the progress of one case would
    // run on into the next.
    survey_.targets.clear();
    scanner_->Step(0.0f);  // lets go of the previous target
    AimAtPlanet(c.distance);
    scanner_->Step(0.0f);  // takes the target
    ASSERT_TRUE(scanner_->CurrentTarget().IsSet()) << c.distance;
    // One second at the rate gives the rate itself as progress, because taking the target with a
    // step of 0 added nothing.
    scanner_->Step(1.0f);
    EXPECT_NEAR(scanner_->ProgressSeconds(), c.rate, 1e-5f) << c.distance;
  }
}

// Follows one target through refusal, scan, completion and a second scan that is given up. The
// steps build on each other, so their order matters.
TEST_F(SurveyScannersTest, TheBodyScannerScansTheTargetedBodyAndRecordsItsBits) {
  const GameObjectHandle object = AimAtPlanet(1000.0f);
  auto* target = object.GetInterface<ISurveyBodyTarget>();
  const std::string planet = std::to_string(PlanetAddress());

  // Suspended: nothing.
  flags_.suspended = true;
  scanner_->Step(1.0f);
  EXPECT_FALSE(scanner_->CurrentTarget().IsSet());
  flags_.suspended = false;

  // Out of reach (beyond 2000 m) or off the cone: no candidate.
  PlaceOf(object)->transform.translation = oVector4(0, 0, 2500.0f, 1);
  // The target is straight ahead, so only the distance can refuse it.
  scanner_->Step(1.0f);
  EXPECT_FALSE(scanner_->CurrentTarget().IsSet());
  // About 1414 m away and so within the 2000 m, but 45 degrees off the axis: only the cone can
  // refuse it.
  PlaceOf(object)->transform.translation = oVector4(1000, 0, 1000, 1);
  scanner_->Step(1.0f);
  EXPECT_FALSE(scanner_->CurrentTarget().IsSet());

  // In view: the scan begins, and ends once the progress passes 10 s.
  PlaceOf(object)->transform.translation = oVector4(0, 0, 1000, 1);
  scanner_->Step(0.0f);
  EXPECT_TRUE(scanner_->CurrentTarget() == object);
  EXPECT_EQ(target->GetState(), SurveyBodyTargetComponent::kScanning);
  EXPECT_EQ(gShip.scansStarted, 1);
  EXPECT_EQ(survey_.calls, std::vector<std::string>{"active " + planet});
  // At 1000 m the rate is 0.5, so 19 steps give 9.5 s. The 20th reaches exactly 10 s, which is not
  // enough because the limit must be passed, and the 21st gives 10.5 s and completes the scan.
  // Halves are exact in a float, so the comparison at 10 s does not depend on rounding.
  for (int i = 0; i < 19; ++i) scanner_->Step(1.0f);  // 9.5 s
  EXPECT_TRUE(survey_.calls.size() == 1u) << "not yet complete";
  scanner_->Step(1.0f);  // 10 s: not above
  scanner_->Step(1.0f);
  EXPECT_EQ(target->GetState(), SurveyBodyTargetComponent::kScanned);
  EXPECT_EQ(survey_.calls.back(), "bit " + planet + " 1");
  EXPECT_FALSE(scanner_->CurrentTarget().IsSet());
  EXPECT_EQ(gShip.display.back(), "scan on");
  EXPECT_EQ(scanner_->ProgressSeconds(), 0.0f);

  // A scanned target is not taken again; a target given up is stopped.
  survey_.calls.clear();
  // Enabling the scanned target again makes it available for a second scan, as the next step
  // shows.
  target->SetEnabled(true);
  scanner_->Step(0.0f);
  ASSERT_TRUE(scanner_->CurrentTarget() == object);
  // The scan target is still in the client's map; it is the ship that has dropped it. The scan
  // must end as a stop, with no bit recorded.
  gShip.hasTarget = false;
  scanner_->Step(1.0f);
  EXPECT_EQ(target->GetState(), SurveyBodyTargetComponent::kIdle);
  EXPECT_EQ(survey_.calls, (std::vector<std::string>{"active " + planet, "inactive " + planet}));
  EXPECT_EQ(gShip.display.back(), "scan off");
}

TEST_F(SurveyScannersTest, ASurfaceCapableModuleAddsTheSurfaceBitToABodyScan) {
  // A drive alone: its record is no survey block, so bit 1 alone.
  gShip.modules.push_back(MakeModule("Drive", nullptr));
  const GameObjectHandle object = AimAtPlanet(1000.0f);
  scanner_->Step(0.0f);
  // The scan completes at the 21st step (10.5 s). The four steps left over must not start it
  // again, or the last call would no longer be the recorded bit.
  for (int i = 0; i < 25; ++i) scanner_->Step(1.0f);
  EXPECT_EQ(survey_.calls.back(), "bit " + std::to_string(PlanetAddress()) + " 1");

  // The drive stays in the rack, so the scanner has to find the surface module behind it. With two
  // bits to record, the call changes from the single form to the list form with the system
  // address.
  gShip.modules.push_back(MakeModule("Surface", SurveyPointScannerComponent::kClassName));
  object.GetInterface<ISurveyBodyTarget>()->SetEnabled(true);
  scanner_->Step(0.0f);
  for (int i = 0; i < 25; ++i) scanner_->Step(1.0f);
  EXPECT_EQ(survey_.calls.back(),
            "bits " + std::to_string(kShipSystem) + " [ " + std::to_string(PlanetAddress()) + " ] [ 1 2 ]");
}

// Covers both ways of finding a body: the passive delay for the planet and the pulse for the
// distant star. The module needs no place in the rack, as it is stepped directly.
TEST_F(SurveyScannersTest, TheDiscoveryScannerChargesPulsesAndFindsBodiesNearby) {
  const GameObjectHandle module = MakeModule("Discovery", SurveyDiscoveryScannerComponent::kClassName);
  auto* scanner = Find<SurveyDiscoveryScannerComponent>(module);
  auto* trigger = static_cast<IFireGroupTrigger*>(scanner);
  const uint64_t star = star_->Address().Value();
  const uint64_t planet = PlanetAddress();
  SurveyBodyRecord empty;
  empty.mask = 0;
  // Star and planet have records with no bits yet, so both can still be discovered. The station
  // has no record and must not turn up in the calls, which are compared in full.
  survey_.records[star] = empty;
  survey_.records[planet] = empty;
  // The star 10 km off (approach 100 m), the planet 1500 m (approach 100 m).
  gPlaces[star] = SurveyVector{0, 0, 10000.0f};
  gPlaces[planet] = SurveyVector{0, 0, 1500.0f};
  // For the star the passive reach is 2 x 100 + 2000 = 2200 m, well short of 10000 m, so no delay
  // starts for it.
  gApproach[star] = 100.0;
  gApproach[planet] = 100.0;

  // Released before the charge time: reported, no pulse; the planet is in
  // passive range (2 x 100 + 2000 > 1500) and waits out its 2 s delay.
  trigger->Fire(true);
  // One second of the 2 s charge gives the fraction 0.5. The same step starts the planet's passive
  // delay, which runs on whatever the trigger does.
  scanner->Step(1.0f);
  EXPECT_EQ(scanner->ModuleState(), DiscoveryCharge::kCharging);
  EXPECT_FLOAT_EQ(scanner->ChargeFraction(), 0.5f);
  EXPECT_TRUE(scanner->HasPassiveDelay(planet));
  EXPECT_FALSE(scanner->HasPassiveDelay(star));
  trigger->Fire(false);
  scanner->Step(1.0f);
  EXPECT_EQ(gShip.display.back(), "released early");
  EXPECT_EQ(scanner->ModuleState(), DiscoveryCharge::kIdle);
  EXPECT_TRUE(survey_.calls.empty());
  // The trigger is released, so this find is passive. With the step before, 2.5 s have gone by
  // since the step that started the delay, which is past the 2 s.
  scanner->Step(1.5f);
  ASSERT_EQ(survey_.calls.size(), 1u);
  EXPECT_EQ(survey_.calls[0], "bits " + std::to_string(kShipSystem) + " [ " + std::to_string(planet) + " ] [ 0 ]");

  // Held for the charge time: the pulse (range 0: everywhere) finds the
  // star; then the scanner cools down.
  survey_.records[planet].mask = 1;
  survey_.calls.clear();
  trigger->Fire(true);
  scanner->Step(1.0f);
  // The second step brings the charge to exactly 2 s, and reaching the time is enough to fire,
  // unlike the body scan, which must pass its limit.
  scanner->Step(1.0f);
  EXPECT_EQ(gShip.display.back(), "fired");
  ASSERT_EQ(survey_.calls.size(), 1u);
  EXPECT_EQ(survey_.calls[0], "bits " + std::to_string(kShipSystem) + " [ " + std::to_string(star) + " ] [ 0 ]");
  EXPECT_EQ(scanner->ModuleState(), DiscoveryCharge::kCoolingDown);
  EXPECT_EQ(scanner->ChargeFraction(), 1.0f);

  // Suspended frames change nothing.
  flags_.suspended = true;
  // Ten seconds are twice the cooldown of 5 s, so the scanner would be idle by now if suspended
  // time counted.
  for (int i = 0; i < 10; ++i) scanner->Step(1.0f);
  EXPECT_EQ(scanner->ModuleState(), DiscoveryCharge::kCoolingDown);
}

// The trigger is pressed once and stays held for the rest of the test, so the restart after the
// abort and the return to searching at the end both happen without a new press.
TEST_F(SurveyScannersTest, ThePointScannerScansThePickedPointWhileItStaysInView) {
  const GameObjectHandle module = MakeModule("Surface", SurveyPointScannerComponent::kClassName);
  auto* scanner = Find<SurveyPointScannerComponent>(module);
  auto* trigger = static_cast<IFireGroupTrigger*>(scanner);
  EXPECT_EQ(scanner->StatusCode(), 3);
  const GameObjectHandle point = Make("Point", {{"TargetPlace", nullptr, 0}});
  PlaceOf(point)->transform.translation = oVector4(0, 0, 1000, 1);
  survey_.point = point;

  // Searching without the trigger: the point is only picked.
  scanner->Step(0.5f);
  EXPECT_EQ(scanner->GetState(), SurveyPointScannerComponent::kSearching);
  EXPECT_TRUE(scanner->CurrentPoint() == point);
  EXPECT_EQ(survey_.pickedGroups.back(), 2);

  // Held: 2 s a point.
  trigger->Fire(true);
  // The step that starts the scan already counts: 0.5 s of 2 s gives 0.25.
  scanner->Step(0.5f);
  EXPECT_EQ(scanner->GetState(), SurveyPointScannerComponent::kScanning);
  EXPECT_FLOAT_EQ(scanner->Progress(), 0.25f);
  scanner->Step(0.5f);
  EXPECT_FLOAT_EQ(scanner->Progress(), 0.5f);

  // Out of the cone: aborted, back to searching.
  PlaceOf(point)->transform.translation = oVector4(1000, 0, 100, 1);
  scanner->Step(0.5f);
  EXPECT_EQ(scanner->GetState(), SurveyPointScannerComponent::kSearching);
  EXPECT_EQ(scanner->Progress(), 0.0f);
  EXPECT_EQ(survey_.calls, (std::vector<std::string>{"point started", "point stopped"}));
  // The start event carries 0 although that step already brought the progress to 0.25; the first
  // progress notice comes with the second step. The stop event carries the 0.5 reached before the
  // abort, while the scanner's own progress is back at 0.
  EXPECT_EQ(gModuleEvents, (std::vector<std::string>{"event 0 0.00", "progress 0.50", "event 1 0.50"}));

  // Back in view and held to the end: completed with the group and the
  // threshold, then searching again.
  PlaceOf(point)->transform.translation = oVector4(0, 0, 1000, 1);
  survey_.calls.clear();
  scanner->Step(0.5f);
  // At 0.25 a step the 2 s need four steps, counting the one above. The bound allows one more and
  // keeps a scan that never ends from hanging the test.
  for (int i = 0; i < 4 && scanner->GetState() == SurveyPointScannerComponent::kScanning; ++i) scanner->Step(0.5f);
  EXPECT_EQ(scanner->GetState(), SurveyPointScannerComponent::kDone);
  EXPECT_EQ(survey_.calls, (std::vector<std::string>{"point started", "point scanned 2 0.50"}));
  EXPECT_EQ(scanner->Progress(), 1.0f);
  // The finished state, with progress 1, lasts until the next step, which goes back to searching
  // even though the trigger is still held.
  scanner->Step(0.5f);
  EXPECT_EQ(scanner->GetState(), SurveyPointScannerComponent::kSearching);
}

// Here nothing calls Step: the shared frame hub has to reach both the module's scanner and the
// ship's. One second is less than the 2 s charge, so the discovery scanner is caught while
// charging, and a single update is enough for the body scanner to take its target.
TEST_F(SurveyScannersTest, TheScannersRunFromTheFrameUpdate) {
  const GameObjectHandle module = MakeModule("Discovery", SurveyDiscoveryScannerComponent::kClassName);
  auto* scanner = Find<SurveyDiscoveryScannerComponent>(module);
  static_cast<IFireGroupTrigger*>(scanner)->Fire(true);
  AimAtPlanet(1000.0f);
  float dt = 1.0f;
  gFrameUpdateHub.Run(&dt);
  EXPECT_EQ(scanner->ModuleState(), DiscoveryCharge::kCharging);
  EXPECT_TRUE(scanner_->CurrentTarget().IsSet()) << "the ship's body scanner too";
}

}  // namespace
}  // namespace survey_scanners_test
