// The schematic display's subject selection on a ship world: a ship with a
// cargo hold, a services object under it (combat, docking, navigation,
// location and contacts) and the display under that; targets with a rig,
// schematic info or a ship record; bodies of a fake star system service;
// the body table and model items compiled into the item overlay.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cargo_fixture.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/location_interface.h"
#include "game/cargo/schematic_display.h"
#include "game/cargo/schematic_info_component.h"
#include "game/interfaces/authority_handoff.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/navigation_targets.h"
#include "game/interfaces/schematic_info.h"
#include "game/interfaces/sensor_contacts.h"
#include "src/core/memory/resource_arena.h"
#include "tests/galaxy/kilnstar_stub.h"
#include "tests/game/launch_pad_stub.h"

namespace cargo_test {
namespace {

// Both system ids use only low bits, well under bit 55 where BodyIn puts the body id, so the two
// parts of an address can't overlap. Services reports an address in kSystem as its own location,
// which makes kSystem "this system" for the display.
constexpr uint64_t kSystem = 0x0000123456789ABCull;
constexpr uint64_t kOtherSystem = 0x0000000000000042ull;

// The body id goes in from bit 55 upwards, which leaves nine bits, so ids up to 511 survive the
// shift. For example BodyIn(kSystem, 3) gives 0x0180123456789ABC. The id is widened before the
// shift because a 32-bit value can't be shifted by 55.
uint64_t BodyIn(uint64_t system, uint32_t id) { return system | (uint64_t{id} << 55); }

// A model item (nothing but its name).
std::string ModelItem(const std::string& name) {
  return "<Item name=\"" + name + "\"><Null/><Null/><U32>0</U32><Null/></Item>";
}

// A ship item whose ship record (word 11) holds `showParts` at word 206.
std::string PartsShipItem(const std::string& name, uint32_t showParts) {
  std::string s = "<Item name=\"" + name + "\"><Null/><Null/><U32>0</U32><Null/>";
  // The item opens with words 0 to 3, so these seven nulls fill words 4 to 10 and put the block at
  // word 11. Dropping or adding one moves the ship record to another word.
  for (int w = 4; w < 11; ++w) s += "<Null/>";
  s += "<Block>";
  // The 206 zeros are words 0 to 205 of the block, so the flag that follows lands on word 206.
  for (int w = 0; w < 206; ++w) s += "<U32>0</U32>";
  s += "<U32>" + std::to_string(showParts) + "</U32></Block></Item>";
  return s;
}

// A planet pattern: class, atmosphere class, thickness, volcanism class
// and strength, then the model's name.
std::string Pattern(uint8_t c, uint8_t a, uint8_t t, uint8_t v, uint8_t s, const std::string& model) {
  // The first four fields are packed with the class in the lowest byte, and the strength goes
  // alone into the next word. Pattern(5, 3, 4, 15, 4) therefore gives 0x0F040305 followed by 4.
  // The volcanism class is widened first because a promoted int could overflow when shifted by 24.
  const uint32_t word = c | (a << 8) | (t << 16) | (uint32_t{v} << 24);
  return "<U32>" + std::to_string(word) + "</U32><U32>" + std::to_string(s) + "</U32><Text>" + model + "</Text>";
}

// The body table at definition word 22: colours (0.1, 0.2, 0.3) and (0.4,
// 0.5, 0.6), models by kind, two planet patterns.
std::string BodyTableItem() {
  std::string s = "<Item name=\"BodyTable\"><Null/><Null/><U32>0</U32><Null/>";
  // Eighteen nulls after words 0 to 3 fill words 4 to 21, so the block becomes word 22.
  for (int w = 4; w < 22; ++w) s += "<Null/>";
  s += "<Block><U32>0</U32><F32>0.1</F32><F32>0.2</F32><F32>0.3</F32><F32>0.4</F32><F32>0.5</F32><F32>0.6</F32>";
  // Model names are found by position: after the leading zero and six colour floats, these four
  // are block words 7 to 10. The nulls further on hold unused places, so RingModel stays at word
  // 11 and StationModel at word 15.
  s += "<Text>DwarfModel</Text><Text>NeutronModel</Text><Text>HoleModel</Text><Text>StarModel</Text>";
  s += "<Text>RingModel</Text><Null/><Null/><Null/><Text>StationModel</Text><Null/>";
  // Order matters here. The second pattern differs only in atmosphere 21, which matches every
  // atmosphere, so it also fits the planets that the first one describes. EarthModel has to come
  // first to be chosen for atmosphere 3; RockyModel takes the rest of class 5.
  s += "<Block>" + Pattern(5, 3, 4, 15, 4, "EarthModel") + Pattern(5, 21, 4, 15, 4, "RockyModel") + "</Block>";
  // This is the number of patterns in the block before it and must change when a pattern is added
  // or removed.
  s += "<U32>2</U32></Block></Item>";
  return s;
}

// The ship's combat, docking, navigation and location services.
class Services final : public ComponentBase,
                       public IShipCombat,
                       public IDocking,
                       public INavigationTargets,
                       public ILocation {
 public:
  Services(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // One component answers for all four interfaces, so a test can change what the display sees by
  // setting plain fields on this object. The same function serves registration and removal,
  // depending on the clearing flag.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipCombat>(registry, this, clearing);
    RegisterInterface<IDocking>(registry, this, clearing);
    RegisterInterface<INavigationTargets>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  GameObjectHandle GetTrackedObject() const override { return tracked; }
  GameObjectHandle GetSelectedTarget() const override { return selected; }
  bool IsInDockingStates4To8() const override { return false; }
  int32_t GetPadDisplayMode() const override { return padMode; }
  ILaunchPad* GetAssignedPad() const override { return pad; }
  bool IsInsideStation() const override { return insideStation; }
  GameObjectHandle GetStation() const override { return station; }
  // Entry and index both hang on hasEntry: without it the pointer is null and the index is -1,
  // whatever the fields still hold from an earlier call to Navigate.
  const NavigationEntry* GetSelectedEntry() const override { return hasEntry ? &entry : nullptr; }
  int32_t GetSelectedIndex() const override { return hasEntry ? entryIndex : -1; }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  // The ship is always at body 3 of kSystem. Navigation entries for kSystem are therefore local
  // ones, and those for kOtherSystem are not.
  uint64_t GetBodyAddress() const override { return BodyIn(kSystem, 3); }

  GameObjectHandle tracked;
  GameObjectHandle selected;
  int32_t padMode = 0;
  ILaunchPad* pad = nullptr;
  bool insideStation = false;
  GameObjectHandle station;
  bool hasEntry = false;
  NavigationEntry entry;
  int32_t entryIndex = 0;
};

// The contact list: the category it gives, and what it was asked with.
class Contacts final : public ComponentBase, public ISensorContacts {
 public:
  Contacts(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISensorContacts>(registry, this, clearing);
  }
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  const RadarContactMap* GetContactMap() const override { return &map; }
  ContactCategory ClassifyContact(const oVector4& offset, const RadarContact& value,
                                  const GameObjectHandle& handle) const override {
    // The method is const, so the notes it keeps about its arguments are mutable. The flag is true
    // only when the offset is zero on all three axes and the handle is unset, and it reflects the
    // latest call alone.
    askedWithZero = offset.x() == 0.0f && offset.y() == 0.0f && offset.z() == 0.0f && !handle.IsSet();
    askedDistance = value.distance;
    // The category is cast without a range check, so that a test can return values such as -1 or
    // 12 and see how the display handles them.
    return static_cast<ContactCategory>(category);
  }
  RadarContactMap map;
  int32_t category = 0;
  mutable bool askedWithZero = false;
  mutable float askedDistance = 0.0f;
};

// A subject: a rig made from an item, schematic info, a ship.
struct TargetData {
  char rigItem[24];
  char infoItem[24];
  char label[16];
  char shipItem[24];
  uint8_t rig, info, ship;
};

class Target final : public ComponentBase, public IKinematicRig, public ISchematicInfo, public ISpaceShip {
 public:
  // The record is copied into the object, so a finished target doesn't depend on the fixture's
  // targets_ vector, whose storage can move as it grows. The item database has to be registered
  // before a target is created, since both item names are resolved here.
  Target(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    std::memcpy(&data_, data, sizeof(data_));
    auto* items = LookupInterface<IItemDatabase>();
    rigItem_ = items->FindItem(data_.rigItem);
    shipItem_ = items->FindItem(data_.shipItem);
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // The class implements all three interfaces, but only those whose flag is set are registered.
    // That is how one type can stand for a bare object, a rig, a labelled object or a ship.
    if (data_.rig != 0) RegisterInterface<IKinematicRig>(registry, this, clearing);
    if (data_.info != 0) RegisterInterface<ISchematicInfo>(registry, this, clearing);
    if (data_.ship != 0) RegisterInterface<ISpaceShip>(registry, this, clearing);
  }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  ItemHandle GetItem() const override { return rigItem_; }
  oStringA GetLabel() const override { return oStringA(data_.label); }
  oStringA GetItemName() const override { return oStringA(data_.infoItem); }
  ItemHandle GetShipItem() const override { return shipItem_; }

 private:
  TargetData data_{};
  ItemHandle rigItem_;
  ItemHandle shipItem_;
};

// A pad whose rig (a target object's) is handed in by the test.
class Pad final : public LaunchPadStub {
 public:
  // The rig starts as null, so a test can assign a pad first and let its rig turn up later.
  IKinematicRig* GetPadRig() const override { return rig; }
  IKinematicRig* rig = nullptr;
};

// The star system service: bodies by address.
class Systems final : public KilnstarStub {
 public:
  SystemBodyRef FindBody(BodyAddress at) override {
    // A linear search by full address, so system and id must both match. An address that was never
    // added gives an empty reference, which is the "unknown body" case.
    for (const auto& [address, body] : bodies) {
      if (address == at.Value()) return SystemBodyRef(body, false);
    }
    return SystemBodyRef();
  }
  std::vector<std::pair<uint64_t, SystemBody*>> bodies;
};

// The display's data record.
struct DisplayRecord {
  alignas(4) uint8_t bytes[560] = {};
  // The value is copied in as bytes, so any offset works without a typed pointer into the array.
  // The offset isn't checked: it must be at most 556 for the four bytes to fit in the 560.
  void U32(uint32_t offset, uint32_t value) { std::memcpy(bytes + offset, &value, 4); }
  void F32(uint32_t offset, float value) { std::memcpy(bytes + offset, &value, 4); }
};

// A test first adjusts record_, then calls MakeDisplay, then sets fields on services_ and
// contacts_ and calls a select method. services_ and contacts_ are null until MakeDisplay has run,
// so Navigate can't be used before it.
class SchematicDisplayTest : public CargoWorld {
 protected:
  std::string Items() const override {
    std::string s =
        CargoWorld::Items() + BodyTableItem() + PartsShipItem("PartsShip", 1) + PartsShipItem("WholeShip", 0);
    // Every model name that a test expects to resolve must be in this list. NoSuchModel is left
    // out on purpose, as the unknown item case depends on it.
    for (const char* model :
         {"DefaultModel", "ShipModel", "PartModel", "InfoModel", "StationRig", "PadModel", "DwarfModel", "NeutronModel",
          "HoleModel", "StarModel", "RingModel", "StationModel", "EarthModel", "RockyModel"}) {
      s += ModelItem(model);
    }
    return s;
  }

  void SetUp() override {
    CargoWorld::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so this check is needed
    // to keep the rest from running on a half-built world.
    if (HasFatalFailure()) return;
    global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&systems_));
    // Colours: each field's offset / 1000, so a colour names where it
    // came from.
    for (uint32_t offset = 44; offset < 448; offset += 4) record_.F32(offset, static_cast<float>(offset) / 1000.0f);
    record_.U32(SchematicDisplayComponent::kModeOffset, 1);
    // Names are stored in the record as 32-bit arena offsets and not as pointers, so the text has
    // to live in the resource arena.
    record_.U32(SchematicDisplayComponent::kBodyTableNameOffset, ArenaText("BodyTable"));
    record_.U32(SchematicDisplayComponent::kDefaultModelNameOffset, ArenaText("DefaultModel"));
  }

  // The texts go back to the arena before the base class tears the world down, while the arena
  // still exists. The null check covers a SetUp that ended before there was an arena.
  void TearDown() override {
    for (SystemBody* body : ownedBodies_) delete body;
    if (ResourceArena* arena = ResourceArena::Get()) {
      for (void* text : texts_) arena->Free(text);
    }
    CargoWorld::TearDown();
  }

  // Copies the text with its terminator into the arena and keeps the block for TearDown to free.
  // An empty text still takes one byte, so a record can name an empty string as well as hold a
  // zero offset.
  uint32_t ArenaText(const char* text) {
    ResourceArena* arena = ResourceArena::Get();
    void* block = arena->Allocate(std::strlen(text) + 1);
    std::memcpy(block, text, std::strlen(text) + 1);
    texts_.push_back(block);
    return arena->OffsetOf(block);
  }

  // The ship, its services and the display (mode from the record).
  SchematicDisplayComponent* MakeDisplay() {
    ship_ = MakeShip({"Rack8"});
    prototypes_.push_back(std::make_unique<ObjectPrototype>("ShipServices"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("Services"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("Contacts"));
    const GameObjectHandle services = GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, ship_));
    // The cast back to the concrete type holds because Services is the component in this prototype
    // that registers IShipCombat. The same goes for Contacts in the next line.
    services_ = static_cast<Services*>(services.GetInterface<IShipCombat>());
    contacts_ = static_cast<Contacts*>(services.GetInterface<ISensorContacts>());
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Schematic"));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(SchematicDisplayComponent::kClassKey, &record_, sizeof(record_)));
    const GameObjectHandle display = GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, services));
    for (ComponentBase* base : GameObject::FromHandle(display)->Components()) {
      if (auto* component = dynamic_cast<SchematicDisplayComponent*>(base)) return component;
    }
    ADD_FAILURE() << "no display component";
    return nullptr;
  }

  // The flags follow from the arguments: a label or an info item switches on schematic info, and a
  // ship item switches on the ship interface. MakeTarget("ShipModel", true, "", "Wreck") thus has
  // a rig and info but is no ship. Item names are cut at 23 characters and labels at 15. The
  // object has no parent.
  GameObjectHandle MakeTarget(const char* rigItem, bool rig, const char* infoItem = "", const char* label = "",
                              const char* shipItem = "") {
    targets_.push_back(TargetData{});
    TargetData& data = targets_.back();
    std::snprintf(data.rigItem, sizeof(data.rigItem), "%s", rigItem);
    std::snprintf(data.infoItem, sizeof(data.infoItem), "%s", infoItem);
    std::snprintf(data.label, sizeof(data.label), "%s", label);
    std::snprintf(data.shipItem, sizeof(data.shipItem), "%s", shipItem);
    data.rig = rig ? 1 : 0;
    data.info = *infoItem != 0 || *label != 0 ? 1 : 0;
    data.ship = *shipItem != 0 ? 1 : 0;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Target"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("Target", &data, sizeof(data)));
    return GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, GameObjectHandle()));
  }

  // The service list and ownedBodies_ both hold the pointer, but only ownedBodies_ is used to
  // delete it. Bodies are always filed under kSystem.
  template <class B>
  B* AddBody(uint32_t id) {
    auto* body = new B(nullptr, nullptr, nullptr);
    ownedBodies_.push_back(body);
    systems_.bodies.emplace_back(BodyIn(kSystem, id), body);
    return body;
  }

  void Navigate(uint64_t system, uint64_t body, int32_t index) {
    services_->hasEntry = true;
    services_->entry = NavigationEntry{system, body};
    services_->entryIndex = index;
  }

  // The name is copied into a std::string, so the result stays valid when a later selection
  // replaces the request. A cleared element gives an empty string.
  static std::string Requested(const SchematicDisplayComponent* display, uint32_t element = 0) {
    return display->Elements()[element].requested.item.GetName().Text();
  }
  // The arguments are record offsets of the first component. SetUp stored offset / 1000 there and
  // the display multiplies by ten, hence the division by 100: offset 400 holds 0.4 and is expected
  // as 4.0, followed by 4.04 and 4.08. Without the fourth flag the primary's last component must
  // be 0.
  static void ExpectColours(const SchematicDisplayComponent* display, uint32_t primary, uint32_t secondary,
                            bool fourth = false) {
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(display->PrimaryColour()[i], static_cast<float>(primary + 4 * i) / 100.0f) << i;
      EXPECT_FLOAT_EQ(display->SecondaryColour()[i], static_cast<float>(secondary + 4 * i) / 100.0f) << i;
    }
    EXPECT_FLOAT_EQ(display->PrimaryColour()[3], fourth ? static_cast<float>(primary + 12) / 100.0f : 0.0f);
  }

  // The names must match the strings given to AddComponent. As fixture members, these
  // registrations and systems_ exist before SetUp and outlast TearDown.
  ComponentType<Services> servicesType_{"Services", 4};
  ComponentType<Contacts> contactsType_{"Contacts", 4};
  ComponentType<Target> targetType_{"Target", 16};
  Systems systems_;
  DisplayRecord record_;
  std::vector<void*> texts_;
  std::vector<SystemBody*> ownedBodies_;
  std::vector<TargetData> targets_;
  GameObjectHandle ship_;
  Services* services_ = nullptr;
  Contacts* contacts_ = nullptr;
};

TEST_F(SchematicDisplayTest, ModeOneHasOneElementAndTheDefaultModelFromItsRecord) {
  SchematicDisplayComponent* display = MakeDisplay();
  ASSERT_NE(display, nullptr);
  ASSERT_EQ(display->Elements().Count(), 1u);
  EXPECT_EQ(display->DefaultModel().item.GetName(), oStringA("DefaultModel"));
  EXPECT_TRUE(display->DefaultModel().data.IsSet());
  // Creating the display loads the default model but selects nothing, so no request is pending
  // yet.
  EXPECT_FALSE(display->Elements()[0].hasRequest);

  // Nothing tracked, no navigation entry: the default model in the
  // colours without a subject.
  display->SelectTargetSubject();
  EXPECT_EQ(Requested(display), "DefaultModel");
  EXPECT_TRUE(display->Elements()[0].requested.data.IsSet());
  EXPECT_TRUE(display->Elements()[0].hasRequest);
  // There is one dirty bit per element, so with a single element the value is 1.
  EXPECT_EQ(display->DirtyBits(), 1u);
  ExpectColours(display, 400, 412);

  // Nothing changed: neither the element nor the dirty bits are touched.
  display->ClearDirtyBits();
  // The flag is reset by hand so that an unwanted second request would show up as true.
  display->Elements()[0].hasRequest = false;
  display->SelectTargetSubject();
  EXPECT_EQ(display->DirtyBits(), 0u);
  EXPECT_FALSE(display->Elements()[0].hasRequest);
}

TEST_F(SchematicDisplayTest, ALiveSubjectRequestsItsRigOrItsSchematicInfoItem) {
  SchematicDisplayComponent* display = MakeDisplay();
  const struct {
    const char* name;
    bool rig;
    const char* infoItem;
    const char* label;
    const char* item;
    const char* expectLabel;
  } cases[] = {
      {"rig only", true, "", "", "ShipModel", ""},
      {"info item over the rig, with its label", true, "InfoModel", "Cargo", "InfoModel", "Cargo"},
      {"info label only keeps the rig", true, "", "Wreck", "ShipModel", "Wreck"},
      {"info with an unknown item", true, "NoSuchModel", "", "", ""},
      {"neither", false, "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case tracks a new object, so the display sees a changed subject and has to build a new
    // request. Two results stand out: an unknown info item gives an empty element and doesn't fall
    // back to the rig, and a live target with no model doesn't bring up the default one.
    services_->tracked = MakeTarget("ShipModel", c.rig, c.infoItem, c.label);
    display->SelectTargetSubject();
    EXPECT_EQ(Requested(display), c.item);
    EXPECT_EQ(display->Elements()[0].requested.data.IsSet(), *c.item != 0);
    EXPECT_STREQ(display->Elements()[0].requested.label.Text(), c.expectLabel);
  }
}

TEST_F(SchematicDisplayTest, OnlyShipsThatAskForPartsShowTheSelectedPart) {
  SchematicDisplayComponent* display = MakeDisplay();
  const GameObjectHandle part = MakeTarget("PartModel", true);
  const struct {
    const char* shipItem;
    const char* shown;
  } cases[] = {{"PartsShip", "PartModel"}, {"WholeShip", "ShipModel"}, {"", "ShipModel"}};
  // All three cases have the same selected part and differ only in the ship record. The last
  // target isn't a ship at all, so there is no flag to read and the whole model is shown.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shipItem);
    services_->tracked = MakeTarget("ShipModel", true, "", "", c.shipItem);
    services_->selected = part;
    display->SelectTargetSubject();
    EXPECT_EQ(Requested(display), c.shown);
  }
}

TEST_F(SchematicDisplayTest, InsideAStationWithoutATargetTheStationIsTheSubject) {
  SchematicDisplayComponent* display = MakeDisplay();
  services_->insideStation = true;
  services_->station = MakeTarget("StationRig", true);
  display->SelectTargetSubject();
  EXPECT_EQ(Requested(display), "StationRig");
  // A live target wins over the station.
  services_->tracked = MakeTarget("ShipModel", true);
  // The ship is still inside the station at this point, so the result comes from the order of the
  // checks and not from a cleared flag.
  display->SelectTargetSubject();
  EXPECT_EQ(Requested(display), "ShipModel");
}

TEST_F(SchematicDisplayTest, ANavigationBodyOfThisSystemTakesItsModelFromTheBodyTable) {
  SchematicDisplayComponent* display = MakeDisplay();
  auto star = [&](uint32_t id, int32_t kind) { AddBody<StarBody>(id)->starKind = kind; };
  star(1, 40);
  star(2, 30);
  star(3, 42);
  star(4, 7);
  auto planet = [&](uint32_t id, int32_t planetClass, int32_t atmosphere) {
    PlanetBody* body = AddBody<PlanetBody>(id);
    body->classRecord.planetClass = planetClass;
    body->classRecord.atmosphereClass = atmosphere;
    body->classRecord.atmosphereThickness = 2;
    body->classRecord.volcanismClass = 6;
    body->classRecord.volcanismStrength = 1;
  };
  // Thickness, volcanism and strength match both patterns through their wildcards, so class and
  // atmosphere decide. Planet 5 has atmosphere 3 and fits the first pattern; planet 6 has 7, fails
  // the first and fits the second; planet 7 is of class 9 and fits neither.
  planet(5, 5, 3);
  planet(6, 5, 7);
  planet(7, 9, 3);
  const struct {
    uint32_t body;
    const char* model;
  } cases[] = {
      {1, "NeutronModel"}, {2, "DwarfModel"}, {3, "HoleModel"},    {4, "StarModel"},
      {5, "EarthModel"},   {6, "RockyModel"}, {7, "DefaultModel"},  // no pattern: the default model's item
  };
  int32_t index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Navigate(kSystem, BodyIn(kSystem, c.body), index++);
    display->SelectTargetSubject();
    EXPECT_EQ(Requested(display), c.model);
    EXPECT_TRUE(display->Elements()[0].requested.data.IsSet());
    for (uint32_t i = 0; i < 3; ++i) {
      // The colours come from the body table and not from the display's record: 0.1, 0.2, 0.3 and
      // 0.4, 0.5, 0.6, each times ten. They hold even for planet 7, which has no pattern of its
      // own.
      EXPECT_FLOAT_EQ(display->PrimaryColour()[i], (0.1f + 0.1f * static_cast<float>(i)) * 10.0f);
      EXPECT_FLOAT_EQ(display->SecondaryColour()[i], (0.4f + 0.1f * static_cast<float>(i)) * 10.0f);
    }
  }
}

// No body is added in this test, so neither address can be found. The different results come from
// the system alone: a foreign entry counts as no subject and gets the default model, while a local
// one is looked up, fails and leaves the element empty.
TEST_F(SchematicDisplayTest, ABodyElsewhereOrUnknownFallsBackOrShowsNothing) {
  SchematicDisplayComponent* display = MakeDisplay();
  // Another system: the default model and the colours without a subject.
  Navigate(kOtherSystem, BodyIn(kOtherSystem, 1), 0);
  display->SelectTargetSubject();
  EXPECT_EQ(Requested(display), "DefaultModel");
  ExpectColours(display, 400, 412);
  // This system, but a body the service does not know: nothing.
  Navigate(kSystem, BodyIn(kSystem, 9), 1);
  display->SelectTargetSubject();
  EXPECT_EQ(Requested(display), "");
  EXPECT_TRUE(display->Elements()[0].requested.data.IsEmpty());
}

TEST_F(SchematicDisplayTest, AContactIsDrawnInItsClassColours) {
  SchematicDisplayComponent* display = MakeDisplay();
  const GameObjectHandle target = MakeTarget("ShipModel", true);
  services_->tracked = target;
  RadarContact contact;
  contact.distance = 250.0f;
  // The contact is filed under the target's handle, which is how the display gets from the tracked
  // object to its distance and category.
  contacts_->map.Insert(target, contact);
  // Each category has four floats, so the primary colour is at 44 + 16 * category and the
  // secondary at 220 + 16 * category: category 3 gives 92 and 268. The values tried outside 0 to 9
  // all use the set at index 10, which gives 204 and 380.
  const struct {
    int32_t category;
    uint32_t primary;
    uint32_t secondary;
  } cases[] = {{3, 92, 268}, {0, 44, 220}, {9, 188, 364}, {12, 204, 380}, {10, 204, 380}, {-1, 204, 380}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.category);
    contacts_->category = c.category;
    display->SelectTargetSubject();  // the same subject: only the colours
    ExpectColours(display, c.primary, c.secondary, true);
    EXPECT_TRUE(contacts_->askedWithZero);
    EXPECT_EQ(contacts_->askedDistance, 250.0f);
  }
}

TEST_F(SchematicDisplayTest, GammaColoursAreRaisedToTwoPointTwoAndTheFourthIsKept) {
  // The flag and the two colours are set before MakeDisplay, which passes the record on.
  record_.bytes[SchematicDisplayComponent::kGammaFlagOffset] = 1;
  record_.F32(400, 0.5f);
  record_.F32(404, -1.0f);  // not a number once raised: 0
  SchematicDisplayComponent* display = MakeDisplay();
  display->SelectTargetSubject();
  // The power is applied before the factor of ten: 0.5 becomes about 0.218 and then 2.18. Scaling
  // first would give a different number.
  EXPECT_FLOAT_EQ(display->PrimaryColour()[0], std::pow(0.5f, 2.2f) * 10.0f);
  EXPECT_EQ(display->PrimaryColour()[1], 0.0f);
  EXPECT_FLOAT_EQ(display->PrimaryColour()[2], std::pow(0.408f, 2.2f) * 10.0f);

  const GameObjectHandle target = MakeTarget("ShipModel", true);
  services_->tracked = target;
  contacts_->map.Insert(target, RadarContact());
  contacts_->category = 2;
  display->SelectTargetSubject();
  // Category 2 starts at offset 44 + 32 = 76, so the first component is 0.076 and the fourth,
  // twelve bytes on, is 0.088.
  EXPECT_FLOAT_EQ(display->PrimaryColour()[0], std::pow(0.076f, 2.2f) * 10.0f);
  EXPECT_FLOAT_EQ(display->PrimaryColour()[3], 0.088f * 10.0f) << "the fourth component is not converted";
}

// The tracked target stays live throughout, so the operating module takes precedence over it. Once
// the module stops, the same target is requested again without being set anew.
TEST_F(SchematicDisplayTest, AnOperatingEjectModuleClearsTheElementUntilItStops) {
  SchematicDisplayComponent* display = MakeDisplay();
  services_->tracked = MakeTarget("ShipModel", true);
  const GameObjectHandle hatch = AddModule(ship_, "CargoHatch", "Gold", true);
  HoldOf(ship_)->SetEjectModule(hatch);
  display->SelectTargetSubject();
  EXPECT_EQ(Requested(display), "");
  // An empty element is itself a request: the flag is set while the item is empty, which tells the
  // drawing pass to remove what it shows.
  EXPECT_TRUE(display->Elements()[0].hasRequest);
  display->ClearDirtyBits();
  display->SelectTargetSubject();
  EXPECT_EQ(display->DirtyBits(), 0u) << "still cleared, nothing new";
  ModuleOf(hatch)->operational = false;
  display->SelectTargetSubject();
  EXPECT_EQ(Requested(display), "ShipModel");
}

TEST_F(SchematicDisplayTest, ModeTwoShowsTheAssignedPadInTheMiddleElement) {
  record_.U32(SchematicDisplayComponent::kModeOffset, 2);
  SchematicDisplayComponent* display = MakeDisplay();
  ASSERT_EQ(display->Elements().Count(), 3u);
  EXPECT_TRUE(display->DefaultModel().item.IsEmpty()) << "only mode 1 has a default model";
  const GameObjectHandle padObject = MakeTarget("PadModel", true);
  Pad pad;
  services_->padMode = 2;
  services_->pad = &pad;

  // The pad's rig is not there yet: cleared, and tried again.
  display->SelectPadSubject(1);
  EXPECT_EQ(Requested(display, 1), "");
  EXPECT_TRUE(display->Elements()[1].hasRequest);
  // Three elements give the bits 1 + 2 + 4 = 7. Selecting for one element marks them all, although
  // only the middle one carries a request.
  EXPECT_EQ(display->DirtyBits(), 7u);
  ExpectColours(display, 424, 436);

  // Pad and display mode are unchanged from the first call. A new request can only appear because
  // an attempt without a rig isn't remembered as the current subject.
  pad.rig = padObject.GetInterface<IKinematicRig>();
  display->ClearDirtyBits();
  display->SelectPadSubject(1);
  EXPECT_EQ(Requested(display, 1), "PadModel");
  EXPECT_TRUE(display->Elements()[1].requested.data.IsSet());
  EXPECT_EQ(display->DirtyBits(), 7u) << "every element is marked";
  EXPECT_FALSE(display->Elements()[0].hasRequest);
  EXPECT_FALSE(display->Elements()[2].hasRequest);

  display->ClearDirtyBits();
  display->SelectPadSubject(1);
  EXPECT_EQ(display->DirtyBits(), 0u) << "the same pad";

  // Another display mode: the element is cleared.
  services_->padMode = 1;
  // The pad and its rig are still there, so it is the display mode alone that clears the element.
  display->SelectPadSubject(1);
  EXPECT_EQ(Requested(display, 1), "");
  EXPECT_EQ(display->DirtyBits(), 7u);
}

TEST(SchematicElements, GrowingByTwoInTheMiddleAndFreeingAnEmptyArray) {
  oArray<cargo::SchematicElement> elements;
  ASSERT_TRUE(elements.SetCapacity(3));
  for (const char* label : {"a", "b", "c"}) {
    cargo::SchematicElement element;
    element.shown.label = oStringA(label);
    elements.Append(element);
  }
  cargo::SchematicElement* third = &elements[2];
  // Opening the gap needs room for five elements and moves the storage, so the old pointer can't
  // be used afterwards. The returned one has followed its element from index 2 to index 4.
  third = elements.InsertGap(1, 2, third);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(elements.Capacity(), 5u);
  EXPECT_STREQ(third->shown.label.Text(), "c") << "the pointer follows its element";
  // The gap is raw memory. Both slots must be constructed before AddCount includes them in the
  // array, or the array would later treat unconstructed memory as elements.
  for (uint32_t i = 1; i < 3; ++i) new (elements.Data() + i) cargo::SchematicElement();
  elements.AddCount(2);
  EXPECT_STREQ(elements[0].shown.label.Text(), "a");
  EXPECT_STREQ(elements[3].shown.label.Text(), "b");
  EXPECT_STREQ(elements[4].shown.label.Text(), "c");
  EXPECT_FALSE(elements[1].hasRequest);

  oArray<cargo::SchematicElement> empty;
  ASSERT_TRUE(empty.SetCapacity(4));
  // Setting the capacity to zero releases the storage, so the pointer becomes null instead of
  // pointing to an empty block.
  ASSERT_TRUE(empty.SetCapacity(0));
  EXPECT_EQ(empty.Data(), nullptr);
  EXPECT_EQ(empty.Capacity(), 0u);
}

TEST(BodyClassPatterns, WildcardsMatchEveryValue) {
  const int32_t attributes[4] = {3, 2, 6, 1};
  const struct {
    BodyClassPattern pattern;
    int32_t bodyClass;
    bool matches;
  } cases[] = {
      {{{5, 3, 2, 6, 1}}, 5, true},   {{{5, 3, 2, 6, 1}}, 4, false},   {{{5, 21, 4, 15, 4}}, 5, true},
      {{{5, 4, 4, 15, 4}}, 5, false}, {{{5, 21, 3, 15, 4}}, 5, false}, {{{5, 21, 4, 6, 0}}, 5, false},
  };
  // The pattern 5, 21, 4, 15, 4 fixes only the class, as the other four values are the wildcards
  // of their fields. Each failing case has a single field that differs: the class, the atmosphere,
  // the thickness or the strength.
  for (const auto& c : cases) {
    EXPECT_EQ(c.pattern.Matches(c.bodyClass, attributes), c.matches)
        << int(c.pattern.bytes[0]) << " " << int(c.pattern.bytes[1]) << " " << int(c.pattern.bytes[4]);
  }
}

}  // namespace
}  // namespace cargo_test

namespace cargo_test {
namespace {

TEST_F(SchematicDisplayTest, EachFrameSelectsThenTheDrawingPassShowsTheRequestOnceItsDataIsLoaded) {
  SchematicDisplayComponent* display = MakeDisplay();
  ASSERT_NE(display, nullptr);
  cargo::SchematicElement& element = display->Elements()[0];
  EXPECT_EQ(display->DirtyBits(), 1u) << "readiness marks every element";

  // The first frame selects the default model and shows it; its data is
  // still on its way, so the element stays dirty and is not rebuilt.
  Frames(1);
  // Showing moves the request into the shown part and empties it, so from here on the test has to
  // look at shown and not at requested.
  EXPECT_STREQ(element.shown.item.GetName().Text(), "DefaultModel");
  EXPECT_FALSE(element.hasRequest);
  EXPECT_TRUE(element.requested.IsEmpty()) << "the request is cleared";
  ASSERT_FALSE(element.shown.data.IsLoaded());
  EXPECT_EQ(element.rebuilds, 0u);
  EXPECT_EQ(display->DirtyBits(), 1u);

  // Once the data is there the model is rebuilt once and the bit goes.
  for (int i = 0; i < 20 && !element.shown.data.IsLoaded(); ++i) Frames(1);
  // The wait is limited to 20 frames, so data that never loads ends in this failure and not in an
  // endless loop.
  ASSERT_TRUE(element.shown.data.IsLoaded());
  // The loop stops as soon as the data is loaded, which may be after that frame's drawing pass.
  // One more frame makes sure the pass has run with the data present.
  Frames(1);
  EXPECT_EQ(element.rebuilds, 1u);
  EXPECT_EQ(display->DirtyBits(), 0u);
  // Each of these frames selects the same default model again, which must not lead to a new
  // request.
  Frames(3);
  EXPECT_EQ(element.rebuilds, 1u) << "nothing new, nothing rebuilt";
  EXPECT_STREQ(element.shown.item.GetName().Text(), "DefaultModel");
}

// The label offset is word 2 of the record and the model offset word 3. Zero, a word beyond the
// record's size and an offset outside the arena each give an empty string, and the other name is
// still read.
TEST_F(SchematicDisplayTest, TheInfoComponentNamesTheLabelAndModelOfItsRecordAndTheDisplayShowsThem) {
  const uint32_t label = ArenaText("Beacon");
  const uint32_t model = ArenaText("InfoModel");
  const uint32_t empty = ArenaText("");
  const struct {
    uint32_t words[4];
    uint32_t bytes;
    const char* label;
    const char* item;
  } cases[] = {
      {{0, 0, label, model}, 16, "Beacon", "InfoModel"},
      {{0, 0, 0, empty}, 16, "", ""},                     // null and empty names
      {{0, 0, label, model}, 12, "Beacon", ""},           // no room for the fourth word
      {{0, 0, 0xFFFFFFF0u, model}, 16, "", "InfoModel"},  // a slot outside the arena
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Labelled"));
    // The size passed is the case's own, so with 12 bytes the record ends before word 3 although
    // the array behind it still holds a model offset.
    ASSERT_TRUE(prototypes_.back()->AddComponentByKey(SchematicInfoComponent::kClassKey, c.words, c.bytes));
    const GameObjectHandle object =
        GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, GameObjectHandle()));
    const auto* info = object.GetInterface<ISchematicInfo>();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->GetLabel().Text(), c.label);
    EXPECT_STREQ(info->GetItemName().Text(), c.item);
  }

  SchematicDisplayComponent* display = MakeDisplay();
  ASSERT_NE(display, nullptr);
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Labelled"));
  ASSERT_TRUE(prototypes_.back()->AddComponentByKey(SchematicInfoComponent::kClassKey, cases[0].words, 16));
  const GameObjectHandle tracked =
      GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, GameObjectHandle()));
  // This object has no rig, so the model can only come from the info component's item name.
  services_->tracked = tracked;
  display->SelectTargetSubject();
  EXPECT_EQ(Requested(display), "InfoModel");
  EXPECT_STREQ(display->Elements()[0].requested.label.Text(), "Beacon");
}

}  // namespace
}  // namespace cargo_test
