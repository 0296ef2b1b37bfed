/*
 * Customises ships in a headless object world and turns what was done to each into one line of
 * text. RunNpcSpawn drives it: Start builds a chain of registry object, location and spawner, then
 * each role gets a batch of ships that are customised, reported and killed before the next role.
 * The ships carry small recording classes that answer queries with neutral values and store the
 * calls made on them, and Report reads those fields back. NpcSpawnWorld::Parts holds the shared
 * state. Start must succeed before ships are made, and Stop, which the destructor also calls,
 * takes everything down in dependency order.
 */
#include "tools/npcspawn/npc_spawn.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systemscene/customisation_commands.h"
#include "game/factions/faction_module.h"
#include "game/factions/faction_registry_component.h"
#include "game/galaxyserver/star_system_description.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/faction_registry.h"
#include "game/interfaces/generic_param_services.h"
#include "game/interfaces/ship_livery.h"
#include "game/interfaces/space_ship.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "game/ship/cockpit/ship_customisation.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/random.h"
#include "tools/objectworld/object_world.h"

namespace npcspawn {

namespace npc_spawn_parts {

// The location: the star system's description.
class SpawnLocation final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "NpcSpawnLocation";
  SpawnLocation(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // Registers the member, not the component: a lookup of ILocationInformation on the location
    // object gets the description that Start and RefreshSystem fill.
    RegisterInterface<ILocationInformation>(registry, &description, clearing);
  }
  StarSystemDescription description;
};

// The spawner: its parameters and its place (the location's origin).
class Spawner final : public ComponentBase, public ILocation {
 public:
  static constexpr const char* kClassName = "NpcSpawnSpawner";
  Spawner(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<GenericParamTable>(registry, &params, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  GenericParamTable params;
};

// The ship's faction membership: the name it was given.
class Membership final : public IFactionMember {
 public:
  // A null name is stored as an empty string, which Report prints as "-". A later call replaces
  // the earlier name.
  void SetFactionByName(const char* name) override { faction = oStringA(name != nullptr ? name : ""); }
  void ChooseFaction(const char*) override {}
  // The record and both ids stay "none" even after SetFactionByName; the given name can be read
  // back only through GetFactionName.
  FactionRecordWeak GetFaction() const override { return {}; }
  FactionID GetFactionId() const override { return kFactionIdNone; }
  FactionID GetMajorFactionId() const override { return kFactionIdNone; }
  oStringA GetFactionName() const override { return faction; }
  void SetNeutral(bool) override {}
  bool IsNeutral() const override { return false; }
  bool IsHostileTo(const GameObjectHandle&) const override { return false; }
  void OnHostileAct(const GameObjectHandle&, float, bool) override {}
  // The four relation queries answer 0 whatever they are asked, in line with IsHostileTo answering
  // false, so the stored name never influences them.
  FactionRelation RelationToFactionName(const oStringA&) const override { return FactionRelation(0.0f); }
  FactionRelation RelationToFactionText(const char*) const override { return FactionRelation(0.0f); }
  FactionRelation RelationToRecord(const FactionRecord*) const override { return FactionRelation(0.0f); }
  FactionRelation RelationToObject(const GameObjectHandle&) const override { return FactionRelation(0.0f); }
  void ForgiveObject(const GameObjectHandle&) override {}
  void ForgiveAll() override {}
  // Kept so that GetFactionChoices can hand the same list back; Report does not print it.
  void SetFactionChoices(const std::vector<oStringA>& names) override { choices = names; }
  const std::vector<oStringA>& GetFactionChoices() const override { return choices; }
  void DeclareHostile(const GameObjectHandle&, FactionID) override {}
  void ReportHostileAct(const GameObjectHandle&, float, bool) override {}

  oStringA faction;
  std::vector<oStringA> choices;
};

// The hold: the initial fill it is asked for.
class Hold final : public ICargoContainer {
 public:
  // From here on the hold plays an empty container of no capacity: counts are 0 and additions and
  // removals are refused. Only SetInitialFill changes its state.
  int32_t CountMatching(const CargoPredicate&) const override { return 0; }
  int32_t CountItem(const ItemHandle&) const override { return 0; }
  bool HasUnit(uint64_t) const override { return false; }
  uint32_t GetFreeSlots(const ItemHandle&, const CargoReservation&) const override { return 0; }
  int32_t GetAverageValue(const CargoPredicate&) const override { return 0; }
  uint32_t AddUnits(const ItemHandle&, uint32_t, int32_t, bool, CargoReservation&) override { return 0; }
  bool AddEntry(const CargoEntry&, CargoReservation&) override { return false; }
  uint32_t RemoveUnits(const CargoPredicate&, uint32_t) override { return 0; }
  bool RemoveUnit(uint64_t) override { return false; }
  uint32_t AddMissionUnits(const ItemHandle&, uint32_t, int32_t, bool, uint64_t, CargoReservation&) override {
    return 0;
  }
  bool InsertEntry(const CargoEntry&, CargoReservation&) override { return false; }
  uint32_t RemoveUnitsWhere(const CargoPredicate&, uint32_t) override { return 0; }
  bool RemoveUnitById(uint64_t) override { return false; }
  void RewriteUnits(const std::function<CargoEntry(const CargoEntry&)>&) override {}
  int32_t GetUsedSlots() const override { return 0; }
  float GetCapacityValue() const override { return 0.0f; }
  float GetCargoMass() const override { return 0.0f; }
  bool IsFull() const override { return false; }
  int32_t GetCapacity() const override { return 0; }
  bool EjectUnit(uint64_t, uint8_t) override { return false; }
  void EjectAll() override {}
  void SpillCargo() override {}
  // The interface returns a reference, so the empty array has to be a member that lives as long as
  // the hold, not a local.
  const oArray<CargoEntry>& GetContents() const override { return none_; }
  void CollectUnits(const CargoPredicate&, oArray<CargoEntry>&, bool) const override {}
  // Gives back the recorded request, not a measured load: it is -1 until SetInitialFill has been
  // called, although the contents stay empty in either case.
  float GetFillFraction() const override { return fill; }
  bool IsCargoHatchOperational() const override { return false; }
  bool TestEjectModule() const override { return false; }
  GameObjectHandle GetEjectModule() const override { return GameObjectHandle(); }
  ICargoHatch* GetEjectModuleInterface() const override { return nullptr; }
  void SetEjectModule(const GameObjectHandle&) override {}
  void SyncWithInventoryText(const oStringA&, bool, bool) override {}
  void SyncWithInventory(const oArray<CommodityLine>&, bool, bool) override {}
  void AddListener(ICargoListener*) override {}
  void RemoveListener(ICargoListener*) override {}
  void AttachRack(const GameObjectHandle&) override {}
  void DetachRack(const GameObjectHandle&) override {}
  // Records the request without creating cargo. Report prints the fraction; the three shares are
  // only stored.
  void SetInitialFill(float fraction, float a, float b, float c) override {
    fill = fraction;
    shares[0] = a;
    shares[1] = b;
    shares[2] = c;
  }
  bool HasFreeSlot() const override { return false; }
  int32_t Reserve() override { return 0; }
  void ReleaseReservation(int32_t) override {}

  float fill = -1.0f;  // -1: none asked for
  float shares[3] = {0.0f, 0.0f, 0.0f};

 private:
  oArray<CargoEntry> none_;
};

// The ship's recording parts.
class SpawnedShip final : public ComponentBase,
                          public ISpaceShip,
                          public IShipControl,
                          public IShipLivery,
                          public ITagList,
                          public ICrimeAndLaw,
                          public IDefenceSystem {
 public:
  static constexpr const char* kClassName = "NpcSpawnShip";
  SpawnedShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // The ship answers for six interfaces itself, while cargo, faction membership and parameters are
  // separate members registered under their own types. Report reads those same members, so a
  // replacement registered here must also be the object Report looks at.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IShipLivery>(registry, this, clearing);
    RegisterInterface<ITagList>(registry, this, clearing);
    RegisterInterface<ICrimeAndLaw>(registry, this, clearing);
    RegisterInterface<IDefenceSystem>(registry, this, clearing);
    RegisterInterface<ICargoContainer>(registry, &hold, clearing);
    RegisterInterface<IFactionMember>(registry, &membership, clearing);
    RegisterInterface<GenericParamTable>(registry, &params, clearing);
  }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  oStringA GetShipType() const override { return oStringA("KestrelMkIII"); }
  bool IsFlownByLocalPlayer() const override { return false; }
  void ApplyDefaultPaintJob(bool) override {}
  // Keeps the last slot and job only. Both are assigned to std::string, so neither pointer may be
  // null.
  void ApplyPaintJob(const char* slot, const char* job, bool) override {
    paintSlot = slot;
    paintJob = job;
  }
  void ApplyDefaultDecal(uint32_t, bool) override {}
  void ApplyDecal(uint32_t, const char*, const char*, bool) override {}
  // Tags gather in call order with duplicates kept. They serve the report alone: HasTag answers
  // false even for a tag added here, and GetTags leaves the caller's vector untouched.
  void AddTag(const oSymbol& tag) override { tags.push_back(tag.Text()); }
  bool HasTag(const oSymbol&) const override { return false; }
  void GetTags(std::vector<oSymbol>&) const override {}
  uint64_t GetBountyForFaction(uint64_t) const override { return 0; }
  void SetLawEnforced(bool enforced) override { lawEnforced = enforced; }
  // Stores the two amounts that Report prints as "bounty=local/superpower"; the third argument is
  // dropped.
  void SetAutoBounty(uint32_t local, uint32_t superpower, float) override {
    localBounty = local;
    superpowerBounty = superpower;
  }
  GameObjectHandle GetShieldObject() const override { return GameObjectHandle(); }
  void SetWearTotal(float fraction) override { wear = fraction; }

  Membership membership;
  Hold hold;
  GenericParamTable params;
  std::string paintSlot, paintJob;
  std::vector<std::string> tags;
  bool lawEnforced = true;
  // Zero is also the starting value, so "bounty=0/0" appears both when SetAutoBounty was not
  // called and when it was called with zeros.
  uint32_t localBounty = 0, superpowerBounty = 0;
  float wear = 0.0f;
};

// Extends the object world with this tool's three component types, whose class names are the ones
// Start and MakeShips pass to Make, and with helpers to create objects and find their components.
class World final : public object_world::ObjectWorld {
 public:
  ComponentType<SpawnLocation> locationType{SpawnLocation::kClassName, 2};
  ComponentType<Spawner> spawnerType{Spawner::kClassName, 2};
  ComponentType<SpawnedShip> shipType{SpawnedShip::kClassName, 64};
  // Held by pointer so that a prototype keeps its address when the vector grows. They are kept
  // until Stop has waited for the objects made from them to go.
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes;

  // An object of a named component and a keyed one (either may be left
  // out; the data goes to the keyed one), made live.
  GameObjectHandle Make(const char* name, const char* component, uint32_t key, const GameObjectHandle& parent,
                        const void* data = nullptr, uint32_t bytes = 0) {
    prototypes.push_back(std::make_unique<ObjectPrototype>(name));
    ObjectPrototype& prototype = *prototypes.back();
    if (component != nullptr) prototype.AddComponent(oStringA(component));
    // Key 0 means no keyed component; data and bytes are then ignored.
    if (key != 0) prototype.AddComponentByKey(key, data, bytes);
    const GameObjectHandle handle = factory_->CreateFromPrototype(prototype, true, parent);
    if (GameObject* object = GameObject::FromHandle(handle)) object->GoLive();
    // Going live can take several frames, and the resource queue is processed at each check so
    // that pending loads can advance. The handle is returned even if the object did not become
    // live within the limit, so callers check IsLive or look for the component they need.
    FramesUntil(
        [&] {
          ResourceManager::Get()->ProcessQueue();
          return handle.IsLive();
        },
        600);
    return handle;
  }
  uint32_t ObjectCount() const { return system_->ObjectCount(); }
  // Finds the first component that is a T, or null when the object is gone or has none. The
  // pointer is borrowed from the object and must not be used after the object is killed.
  template <class T>
  static T* ComponentOf(const GameObjectHandle& handle) {
    GameObject* object = GameObject::FromHandle(handle);
    if (object == nullptr) return nullptr;
    for (ComponentBase* base : object->Components()) {
      if (auto* component = dynamic_cast<T*>(base)) return component;
    }
    return nullptr;
  }
  ServiceRegistry& Global() { return global_; }
};

// Joins with commas, so "a" and "b" give "a,b". An empty list gives "-", which keeps the field
// visible in the report line.
std::string Join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) joined += (joined.empty() ? "" : ",") + part;
  return joined.empty() ? "-" : joined;
}

std::string Text(const oStringA& text) { return text.IsEmpty() ? std::string("-") : std::string(text.Text()); }

}  // namespace npc_spawn_parts

using npc_spawn_parts::Join;
using npc_spawn_parts::SpawnedShip;
using npc_spawn_parts::Spawner;
using npc_spawn_parts::SpawnLocation;
using npc_spawn_parts::Text;
using npc_spawn_parts::World;

// What has to survive between calls. The handles name the objects; registry, system and context
// are borrowed pointers into them, valid only while those objects live.
struct NpcSpawnWorld::Parts {
  World world;
  // True once Start has registered the modules; it tells Stop whether there is anything to undo.
  bool modules = false;
  // Owned: allocated from the resource arena in Start and given back in Stop.
  char* path = nullptr;
  GameObjectHandle top, location, spawner;
  const IFactionRegistry* registry = nullptr;
  SpawnLocation* system = nullptr;
  Spawner* context = nullptr;
  oStringA systemText;
  std::vector<GameObjectHandle> ships;
};

NpcSpawnWorld::NpcSpawnWorld() : parts_(new Parts) {}
NpcSpawnWorld::~NpcSpawnWorld() { Stop(); }

bool NpcSpawnWorld::Start(const std::string& factionsRoot, const std::string& systemDocument, std::string* error) {
  // The document is read before the world starts, so an unreadable path fails with nothing to take
  // down.
  std::ifstream file(systemDocument);
  if (!file) {
    *error = systemDocument + " cannot be read";
    return false;
  }
  std::stringstream document;
  document << file.rdbuf();
  Parts& p = *parts_;
  // Kept for the life of the world because RefreshSystem reads the same text again.
  p.systemText = oStringA(document.str().c_str());
  if (!p.world.Start(error)) return false;
  RegisterFactionModule();
  ShipCockpitModule::StartUp();
  RegisterCustomisationCommands();
  // From here on a failing return may leave things half built: Stop, at the latest from the
  // destructor, undoes what exists.
  p.modules = true;
  oStringA root;
  NormalisePath(root, oStringA((factionsRoot + "/").c_str()));
  ResourceManager::Get()->rootFolder = root;

  // The world object with the faction registry over the stand-in package.
  static constexpr const char kPackage[] = "Factions/StandInFactions";
  // The record below refers to the path by a 32-bit Ptr32 offset, so the text is placed in the
  // resource arena, not on the stack. sizeof counts the terminating zero: 24 characters make 25
  // bytes.
  p.path = static_cast<char*>(ResourceArena::Get()->Allocate(sizeof kPackage, 16));
  if (p.path == nullptr) {
    *error = "no room in the resource arena";
    return false;
  }
  std::memcpy(p.path, kPackage, sizeof kPackage);
  const uint32_t record[3] = {0, 0, Ptr32<const char>(p.path).Offset()};
  p.top = p.world.Make("NpcSpawnWorld", nullptr, FactionRegistryComponent::kClassKey, GameObjectHandle(), record,
                       sizeof record);
  GameObject* object = GameObject::FromHandle(p.top);
  p.registry = object != nullptr ? object->ProvideInterface<IFactionRegistry>() : nullptr;
  // A live object is not enough: a registry with no factions from its package counts as a failed
  // load. With the root "data" the message names "data/Win32/Factions/StandInFactions.ovl".
  if (!p.top.IsLive() || p.registry == nullptr || p.registry->ResourceFactionCount() == 0) {
    *error = "the faction registry did not load " + factionsRoot + "/Win32/" + kPackage + ".ovl";
    return false;
  }
  // The parents form a chain, top to location to spawner, and ships later become children of the
  // location too. Stop relies on this order.
  p.location = p.world.Make("NpcSpawnLocation", SpawnLocation::kClassName, 0, p.top);
  p.spawner = p.world.Make("NpcSpawnSpawner", Spawner::kClassName, 0, p.location);
  p.system = World::ComponentOf<SpawnLocation>(p.location);
  p.context = World::ComponentOf<Spawner>(p.spawner);
  if (p.system == nullptr || p.context == nullptr) {
    *error = "the location or the spawner could not be made";
    return false;
  }
  // Set before Read, so that the description already has the registry when the document is taken
  // in.
  p.system->description.SetFactionRegistry(const_cast<IFactionRegistry*>(p.registry));
  if (!p.system->description.Read(p.systemText, nullptr, 0, false)) {
    *error = systemDocument + " is not a star-system reply";
    return false;
  }
  return true;
}

// Does nothing before the location exists or after Stop. The result is ignored because Start has
// already accepted this same text.
void NpcSpawnWorld::RefreshSystem() {
  // The registry keeps minor factions three frames after a reading of the
  // description, as a location's refresh renews them.
  if (parts_->system != nullptr) parts_->system->description.Read(parts_->systemText, nullptr, 0, false);
}

// Adds to the list, so indices continue from earlier ships unless KillShips ran first. Both
// components are checked here, which is why Customise, PaintJob, PaintSlot and Report use them
// without a null test. On failure the ships already listed stay there for Stop.
bool NpcSpawnWorld::MakeShips(uint32_t count) {
  Parts& p = *parts_;
  for (uint32_t i = 0; i < count; ++i) {
    const GameObjectHandle ship =
        p.world.Make("NpcSpawnShipObject", SpawnedShip::kClassName, ShipCustomisationComponent::kClassKey, p.location);
    if (World::ComponentOf<ShipCustomisationComponent>(ship) == nullptr ||
        World::ComponentOf<SpawnedShip>(ship) == nullptr) {
      return false;
    }
    p.ships.push_back(ship);
  }
  return true;
}

size_t NpcSpawnWorld::ShipCount() const { return parts_->ships.size(); }

// Runs all nine steps with no paint job override. The index must be below ShipCount(); it is not
// checked.
void NpcSpawnWorld::Customise(size_t ship, const std::string& role) {
  auto* customisation = World::ComponentOf<ShipCustomisationComponent>(parts_->ships[ship]);
  customisation->Customise(parts_->context, oStringA(role.c_str()), true, true, true, true, true, true, true, true,
                           true, oStringA());
}

// As above, but each step is switched by its position in the array, whose size the reference
// parameter fixes at nine.
void NpcSpawnWorld::Customise(size_t ship, const std::string& role, const bool (&steps)[9],
                              const std::string& paintJobOverride) {
  auto* customisation = World::ComponentOf<ShipCustomisationComponent>(parts_->ships[ship]);
  customisation->Customise(parts_->context, oStringA(role.c_str()), steps[0], steps[1], steps[2], steps[3], steps[4],
                           steps[5], steps[6], steps[7], steps[8], oStringA(paintJobOverride.c_str()));
}

// Reads the name the customisation component holds, whereas Report prints the one that reached the
// ship through ApplyPaintJob.
std::string NpcSpawnWorld::PaintJob(size_t ship) const {
  const auto* customisation = World::ComponentOf<ShipCustomisationComponent>(parts_->ships[ship]);
  return customisation->GetPaintJob().IsEmpty() ? std::string() : std::string(customisation->GetPaintJob().Text());
}

std::string NpcSpawnWorld::PaintSlot(size_t ship) const {
  return World::ComponentOf<SpawnedShip>(parts_->ships[ship])->paintSlot;
}

std::string NpcSpawnWorld::Report(size_t ship, const std::string& role, uint32_t index) const {
  const Parts& p = *parts_;
  auto* customisation = World::ComponentOf<ShipCustomisationComponent>(p.ships[ship]);
  auto* parts = World::ComponentOf<SpawnedShip>(p.ships[ship]);
  // Held in a named local because members points into this value until the group text is built.
  // Without the parameter members is null and the group prints as "-".
  const ParamValueRef number = parts->params.Get("CustomiseGroupMembers:Number");
  const int32_t* members = PayloadOf<ParamInt32>(number.Get());
  const SpawnLocationReference& start = customisation->StartRecord();
  const oStringA superpower = p.registry->NameById(customisation->SuperpowerId());
  // A negative fill means none was requested. Otherwise the six-decimal text is cut, not rounded,
  // to five characters: 0.4567 becomes "0.456700" and then "0.456".
  const std::string fill = parts->hold.fill < 0.0f ? "-" : std::to_string(parts->hold.fill).substr(0, 5);
  const std::string group = members != nullptr ? std::to_string(*members) : "-";
  char line[1024];
  // The temporary strings behind the c_str() calls live until snprintf returns, so they can be
  // passed directly. Output beyond 1023 characters is cut and still terminated.
  std::snprintf(line, sizeof line,
                "%s #%u role=%s tier=%d skill=%.4f bounty=%u/%u lawful=%s cargo=%s faction=%s superpower=%s "
                "loadout=%s start=%s|%s|%.0f tags=%s name=%s group=%s paint=%s slot=%s wear=%.3f\n",
                role.c_str(), index, ShipCustomisationRules::RoleNameOf(role.c_str()), customisation->PilotTier(),
                customisation->PilotSkill(), parts->localBounty, parts->superpowerBounty,
                parts->lawEnforced ? "no" : "yes", fill.c_str(), Text(parts->membership.faction).c_str(),
                Text(superpower).c_str(), Text(customisation->LoadoutPatternUsed()).c_str(),
                Text(start.handleParameter).c_str(), Text(start.locationParameter).c_str(),
                static_cast<double>(start.extent[0]), Join(parts->tags).c_str(), Text(parts->shipName).c_str(),
                group.c_str(), parts->paintJob.empty() ? "-" : parts->paintJob.c_str(),
                parts->paintSlot.empty() ? "-" : parts->paintSlot.c_str(), static_cast<double>(parts->wear));
  return line;
}

void NpcSpawnWorld::KillShips() {
  for (GameObjectHandle& ship : parts_->ships) ship.KillObject(0);
  parts_->ships.clear();
  // Three objects are meant to remain: top, location and spawner. Waiting for the count to fall
  // lets the killed ships leave before the next role's ships are made.
  parts_->world.FramesUntil([&] { return parts_->world.ObjectCount() <= 3; }, 200);
}

void NpcSpawnWorld::Stop() {
  Parts& p = *parts_;
  // Makes a second call harmless, such as the destructor's after an explicit Stop, and skips a
  // world whose Start failed before the modules were registered.
  if (!p.modules) return;
  p.modules = false;
  // Cleared before the objects that own these components are killed, so RefreshSystem finds null
  // from here on.
  p.system = nullptr;
  p.context = nullptr;
  for (GameObjectHandle& ship : p.ships) ship.KillObject(0);
  p.ships.clear();
  // Children go before parents. A handle may be unset when Start failed partway, hence the test.
  for (GameObjectHandle* handle : {&p.spawner, &p.location, &p.top}) {
    if (handle->IsSet()) handle->KillObject(0);
    handle->Reset();
  }
  // The frames let the kills take effect. The prototypes and the package path are released only
  // after this wait, since the objects were built from them.
  p.world.FramesUntil([&] { return p.world.ObjectCount() == 0; }, 200);
  // The modules are undone in the reverse of Start's order: commands, cockpit, factions, with the
  // world itself last.
  UnregisterCustomisationCommands();
  ShipCockpitModule::ShutDown();
  p.world.prototypes.clear();
  if (p.path != nullptr) ResourceArena::Get()->Free(p.path);
  p.path = nullptr;
  UnregisterFactionModule();
  p.world.Stop();
}

bool RunNpcSpawn(const NpcSpawnOptions& options, std::string* out, std::string* error) {
  NpcSpawnWorld world;
  if (!world.Start(options.factionsRoot, options.systemDocument, error)) return false;
  // Seeded after Start, so random draws made during the set-up do not shift the results. It
  // happens once for the whole run, so a role's ships also depend on the roles that came before
  // it.
  SeedGlobalRandom(options.seed);
  for (const std::string& role : options.roles) {
    // On failure the lines of earlier roles are already in out, and the caller can still print
    // them.
    if (!world.MakeShips(options.count)) {
      *error = "a ship could not be made";
      return false;
    }
    for (uint32_t i = 0; i < options.count; ++i) {
      // Repeated for each ship so that the minor factions are renewed right before they are
      // needed, even after the frames MakeShips has run.
      world.RefreshSystem();
      world.Customise(i, role);
      *out += world.Report(i, role, i);
    }
    // Empties the list, so the next role's ships start at index 0 again and i can serve both as
    // ship index and as printed number.
    world.KillShips();
  }
  return true;
}

}  // namespace npcspawn
