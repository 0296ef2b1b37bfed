/*
 * Gives the flight's ships what the radar works on and reports what it shows. Prototypes are
 * copied and extended before ships are made from them: the flown ship gains a contact list and
 * targeting where it lacks them, and contacts gain a signature, a standing and, with the law, a
 * criminal record. Once a ship exists, FitSensors makes a sensors module under it and turns its
 * display on. Report then reads the ship's contact list, its display and its first weapon into one
 * line. Parts holds the component types and the built prototypes, which are reused from call to
 * call.
 */
#include "tools/flighttest/flight_radar.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/faction_relations.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_module_list.h"
#include "game/interfaces/weapon_control.h"
#include "game/law/crime_and_law_component.h"
#include "game/physics/loose_octree_component.h"
#include "game/radar/radar_display_source.h"
#include "game/radar/sensor_contacts_component.h"
#include "game/radar/ship_radar_component.h"
#include "game/radar/signature_component.h"
#include "game/ship_modules/module_component.h"
#include "game/weapons/ship_targeting_component.h"
#include "tools/systemrender/tool_world.h"

namespace flighttest {

// The sensors module's power state: always on and in service.
class FlightTestSensorState final : public ComponentBase, public IModuleState {
 public:
  static constexpr const char* kClassName = "FlightTestSensorState";
  static constexpr int32_t kInService = 6;

  FlightTestSensorState(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleState>(registry, this, clearing);
  }
  bool IsOn() const override { return true; }
  int32_t GetState() const override { return kInService; }
};

// The place of a munition of the combat set, whose prototypes name the
// combat tool's drifting place: here it is where the munition's body is,
// which the munition hands it every frame, so that sensors find it.
class FlightTestMunitionPlace final : public ComponentBase, public ILocation, public IWorldTransform {
 public:
  // This has to stay the name the munition prototypes carry, or they would not find this type.
  static constexpr const char* kClassName = "CombatDrift";

  FlightTestMunitionPlace(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IWorldTransform>(registry, this, clearing);
  }
  // Valid from the start, so a reader that comes before the first placement gets the identity
  // place and zero velocity.
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = place_; }
  void GetVelocity(oVector4* out) const override { *out = velocity_; }
  // The frame is ignored and the local matrix is taken as the whole place; it stands until the
  // next call here or to SetFromBody.
  void PlaceInFrame(const oMatrix44d&, const oMatrix44& local) override { place_ = local; }
  void SetVelocity(const oVector4& velocity) override { velocity_ = velocity; }
  // A place given this way is dropped, and the munition stays where the last other call put it.
  void PlaceInFrameDouble(const GameObjectHandle&, const BodyFrameLocation&) override {}
  void SetFromBody(const oVector4& velocity, const oVector4&, const oMatrix44& transform, float, int32_t) override {
    place_ = transform;
    velocity_ = velocity;
  }

 private:
  oMatrix44 place_ = oMatrix44::Identity();
  oVector4 velocity_ = oVector4::Zero();
};

// A contact's faction relations: neutral towards everyone until it is at
// war, then hostile towards everyone.
class FlightTestStanding final : public ComponentBase, public IFactionRelations {
 public:
  static constexpr const char* kClassName = "FlightTestStanding";

  FlightTestStanding(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IFactionRelations>(registry, this, clearing);
  }
  float GetStandingTowards(const GameObjectHandle&) const override {
    // Standing and hostility both read the one flag, so they cannot disagree, and a change shows
    // at the next question asked.
    return atWar ? contact_relation::kForcedHostile : contact_relation::kDefault;
  }
  bool IsHostileTowards(const GameObjectHandle&) const override { return atWar; }

  // Written from outside by SetAtWar, which only ever sets it.
  bool atWar = false;
};

namespace {

// Every component and setup record of `from`, and its role values.
void CopyPrototype(const ObjectPrototype& from, ObjectPrototype* to) {
  // Entries are added to what the target already holds, so callers pass a fresh prototype and add
  // their own components afterwards.
  for (const auto& entry : from.Components()) to->AddLoadedComponent(entry);
  for (const auto& record : from.SetupRecords()) to->AddLoadedSetupRecord(record);
  to->SetRoleValues(from.RoleForThird(), from.RoleOtherwise());
}

// The first weapon among the ship's hardpoints (null without one).
IWeaponControl* FirstWeapon(const GameObjectHandle& ship) {
  const auto* list = ship.GetInterface<IShipModuleList>();
  if (list == nullptr) return nullptr;
  // Null hardpoints and those without a weapon are passed over: if 0 and 1 are empty and 2 is
  // armed, the weapon of 2 is returned.
  for (int32_t i = 0; i < list->Count(); ++i) {
    const IHardpoint* hardpoint = list->GetHardpoint(i);
    IWeaponControl* weapon = hardpoint != nullptr ? hardpoint->GetWeapon() : nullptr;
    if (weapon != nullptr) return weapon;
  }
  return nullptr;
}

// Null when the prototype has no contact list; ShipPrototype uses the result both as that test and
// as the entry to copy.
const ObjectPrototype::ComponentEntry* ContactList(const ObjectPrototype& prototype) {
  return prototype.FindComponent(SensorContactsComponent::kClassKey);
}

// A component record after the 8-byte header every record starts with.
template <class T>
struct Record {
  // The header keeps the body at offset 8, and the records are passed with sizeof, so a body of
  // three floats makes a record of 20 bytes. A body type that brought padding would change that
  // size.
  uint32_t header[2] = {0, 0};
  T body;
};

}  // namespace

// Members are destroyed in reverse order, so the prototypes go before the component types they
// were built with. Keep the types declared first.
struct FlightRadar::Parts {
  // The criminal records of the flight's ships (with the law only).
  std::unique_ptr<ComponentType<CrimeAndLawComponent>> lawType;
  ComponentType<FlightTestSensorState> stateType{FlightTestSensorState::kClassName, 1};
  ComponentType<FlightTestStanding> standingType{FlightTestStanding::kClassName, 64};
  ComponentType<FlightTestMunitionPlace> munitionPlaceType{FlightTestMunitionPlace::kClassName, 64};
  ObjectPrototype sensors{"FlightTestSensors"};
  // The contact prototypes, one for each ship prototype they copy.
  std::map<const ObjectPrototype*, std::unique_ptr<ObjectPrototype>> contacts;
  // Unlike the contacts, these two are not keyed by their source: each is built at the first call
  // that needs it and then returned as it is, so one FlightRadar serves one flown ship.
  std::unique_ptr<ObjectPrototype> ship;
  std::unique_ptr<ObjectPrototype> signedShip;
};

FlightRadar::FlightRadar(bool law) : parts_(std::make_unique<Parts>()) {
  // Whether the type exists is also the switch ContactPrototype reads to decide if contacts get a
  // criminal record.
  if (law) {
    parts_->lawType = std::make_unique<ComponentType<CrimeAndLawComponent>>(
        CrimeAndLawComponent::kClassName, 64, FixedPool::kUnlimitedBlocks, CrimeAndLawComponent::kClassKey);
  }
}

// Defined here because the unique_ptr needs the complete Parts to delete it.
FlightRadar::~FlightRadar() = default;

bool FlightRadar::AddIndex(ObjectPrototype* location) {
  // This changes the caller's prototype itself, not a copy, so it belongs before the location is
  // made from it.
  return location->AddComponent(oStringA(LooseOctreeComponent::kClassName));
}

const ObjectPrototype& FlightRadar::ShipPrototype(const ObjectPrototype& flown, const ObjectPrototype* lists) {
  // Null either because the flown ship has its own list or because there is none to borrow. In the
  // second case the ship stays without one, and FitSensors later refuses it.
  const ObjectPrototype::ComponentEntry* list =
      ContactList(flown) == nullptr && lists != nullptr ? ContactList(*lists) : nullptr;
  const bool targets = flown.FindComponent(ShipTargetingComponent::kClassKey) != nullptr;
  // With nothing to add, the caller's own prototype is returned instead of a copy, so the
  // reference lasts only as long as that prototype does.
  if (list == nullptr && targets) return flown;
  if (parts_->ship == nullptr) {
    parts_->ship = std::make_unique<ObjectPrototype>(flown.Name());
    CopyPrototype(flown, parts_->ship.get());
    if (list != nullptr) parts_->ship->AddLoadedComponent(*list);
    if (!targets) {
      Record<float[5]> sight;
      // The size comes from the body, so kTargetingSight must hold at least five floats.
      std::memcpy(sight.body, kTargetingSight, sizeof sight.body);
      parts_->ship->AddComponentByKey(ShipTargetingComponent::kClassKey, &sight, sizeof sight);
    }
  }
  return *parts_->ship;
}

const ObjectPrototype& FlightRadar::ContactPrototype(const ObjectPrototype& ship) {
  // The key is the prototype's address, so the source must stay in place while it is in use. The
  // first request inserts a null entry, which is filled below; the copy sits behind a pointer, so
  // references handed out earlier stay good as more are added.
  std::unique_ptr<ObjectPrototype>& contact = parts_->contacts[&ship];
  if (contact == nullptr) {
    contact = std::make_unique<ObjectPrototype>("FlightTestContact");
    CopyPrototype(ship, contact.get());
    Record<float[3]> signature;
    std::memcpy(signature.body, kContactSignature, sizeof signature.body);
    contact->AddComponentByKey(SignatureSourceComponent::kClassKey, &signature, sizeof signature);
    contact->AddComponent(oStringA(FlightTestStanding::kClassName));
    // A ship that already has a criminal record component keeps its own, so it is not added twice.
    if (parts_->lawType != nullptr && contact->FindComponent(CrimeAndLawComponent::kClassKey) == nullptr) {
      Record<uint32_t[2]> law{{0, 0}, {0, 0}};
      law.body[0] = 1;  // the law enforced
      contact->AddComponentByKey(CrimeAndLawComponent::kClassKey, &law, sizeof law);
    }
  }
  return *contact;
}

// Adds the signature alone: unlike a contact, the copy keeps the ship's name and gains neither a
// standing nor a criminal record.
const ObjectPrototype& FlightRadar::SignedPrototype(const ObjectPrototype& ship) {
  if (parts_->signedShip == nullptr) {
    parts_->signedShip = std::make_unique<ObjectPrototype>(ship.Name());
    CopyPrototype(ship, parts_->signedShip.get());
    Record<float[3]> signature;
    std::memcpy(signature.body, kContactSignature, sizeof signature.body);
    parts_->signedShip->AddComponentByKey(SignatureSourceComponent::kClassKey, &signature, sizeof signature);
  }
  return *parts_->signedShip;
}

bool FlightRadar::SetAtWar(const GameObjectHandle& contact) {
  // Only objects carrying FlightTestStanding can be set at war, such as those made from
  // ContactPrototype; others give false and are left unchanged.
  auto* standing = systemrender::ComponentOf<FlightTestStanding>(GameObject::FromHandle(contact));
  if (standing == nullptr) return false;
  standing->atWar = true;
  return true;
}

bool FlightRadar::FitSensors(ObjectFactory& factory, const IItemDatabase& items, const GameObjectHandle& ship,
                             std::string* error, GameObjectHandle* fitted) {
  // With `fitted` the caller holds the module's handle; without it the handle goes to the member,
  // replacing the one kept there.
  GameObjectHandle& sensors = fitted != nullptr ? *fitted : sensors_;
  // The item and the contact list are looked up before anything is made, so a failure in either
  // leaves no module behind.
  const ItemHandle item = items.FindItem(kSensorsItem);
  if (item.IsEmpty()) {
    *error = std::string("the item set has no \"") + kSensorsItem + "\"";
    return false;
  }
  auto* contacts = ship.GetInterface<ISensorContacts>();
  if (contacts == nullptr) {
    *error = "the ship has no contact list";
    return false;
  }
  // The module's prototype is built at the first fitting and shared by later ones.
  if (parts_->sensors.Components().empty()) {
    const ModuleComponent::Definition definition{1, 0};
    const Record<int32_t> radar{{0, 0}, 0};  // update placement 0
    if (!parts_->sensors.AddComponentByKey(ModuleComponent::kClassKey, &definition, sizeof definition) ||
        !parts_->sensors.AddComponent(oStringA(FlightTestSensorState::kClassName)) ||
        !parts_->sensors.AddComponentByKey(ShipRadarComponent::kClassKey, &radar, sizeof radar)) {
      *error = "the sensors module's components cannot be made";
      return false;
    }
  }
  sensors = factory.CreateFromPrototype(parts_->sensors, true, ship);
  GameObject* object = GameObject::FromHandle(sensors);
  IModule* module = sensors.GetInterfacePlain<IModule>();
  if (object == nullptr || module == nullptr) {
    *error = "the sensors module cannot be made";
    return false;
  }
  // Init gives the module its ship and item before GoLive, so it already knows both when it goes
  // live.
  module->Init(ship, -1, item);
  object->GoLive();
  // Last, so the earlier failure returns leave the ship's display setting as it was.
  contacts->SetDisplayEnabled(true);
  return true;
}

std::string FlightRadar::Report(double t, const GameObjectHandle& ship) {
  char text[480];
  const auto* list = systemrender::ComponentOf<SensorContactsComponent>(GameObject::FromHandle(ship));
  // A ship without a contact list still gets a line, with a dash for the readings: at 12.5 it is
  // "radar 12.500 -".
  if (list == nullptr) {
    std::snprintf(text, sizeof text, "radar %.3f -", t);
    return text;
  }
  const SensorContactMaps& maps = list->Maps();
  const RadarDisplaySource& display = list->Display();

  // No renderer holds the source here, so the batch finds its textures
  // where an attached source would: in the display item's data.
  RadarSourceBatch batch(display,
                         display.resourceContext != nullptr ? display.resourceContext : list->DisplayItem().Scope());
  // The batch is filled from the display here, so this must come before its textures and lists are
  // counted.
  batch.Update();
  int textures = 0;
  for (const o3dTexture* texture : batch.textures) textures += texture != nullptr ? 1 : 0;
  // The first weapon's lock: its level on its target and whether it holds.
  char lock[48] = "-";
  // Without a weapon the dash stays; an aim level of 0.75 held on target prints as "0.750 1".
  if (IWeaponControl* weapon = FirstWeapon(ship)) {
    const AimBlock& aim = weapon->Aim();
    std::snprintf(lock, sizeof lock, "%.3f %d", static_cast<double>(aim.aimLevel), aim.onTarget ? 1 : 0);
  }
  // The arguments must keep the order and types of the format. Stalks are the normal and thin ones
  // added together, so 3 and 2 print as 5, and a line too long for the buffer is cut short, not
  // overrun.
  std::snprintf(text, sizeof text,
                "radar %.3f contacts %u hostile %u held %u incoming %d step %d range %.0f shown %u armed %u "
                "entries %zu markers %zu symbols %zu/%zu/%zu/%zu stalks %zu silhouettes %zu brackets %zu rocks %zu "
                "bodies %zu spheres %zu textures %d lock %s",
                t, maps.contactMap.Count(), maps.hostileShips.Count(), maps.HeldContacts().Count(),
                list->IsMissileIncoming() ? 1 : 0, list->GetRangeStepIndex(),
                static_cast<double>(list->RangeSteps().CurrentRange()), list->ShownContacts(), list->ArmedShips(),
                display.Entries().size(), display.Markers().size(), batch.symbols[0].size(), batch.symbols[1].size(),
                batch.symbols[2].size(), batch.symbols[3].size(), batch.stalks.size() + batch.thinStalks.size(),
                batch.silhouettes.size(), batch.brackets.size(), batch.asteroidOverlays.size(),
                batch.cruiseOverlays.size(), batch.spheres.size(), textures, lock);
  return text;
}

}  // namespace flighttest
