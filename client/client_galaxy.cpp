/*
 * Brings up the galaxy object and one star system in steps, driven by a call to Frame each frame.
 * Frame creates the object from its prototype, waits until it is live, requests the system named
 * by kFirstSystem, waits for it to become ready, logs its bodies' looks and then places a station
 * icon. The flags in State record the steps taken, and they are mostly set before the attempt, so
 * a failed step is not repeated. Release drops the references and handles, after which FindObject
 * answers empty.
 */
#include "client/client_galaxy.h"

#include "client/client_modules.h"
#include "client/client_resources.h"
#include "client/client_world.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/prototype_resource_type.h"
#include "galaxy/bodydata/planet_data_components.h"
#include "galaxy/bodydata/planet_mapping_rules.h"
#include "galaxy/service/galactic_regions.h"
#include "galaxy/service/galaxy_system.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systemscene/star_appearance.h"
#include "game/gameflow/standin_for_anchor.h"
#include "src/core/app/framework_application.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"

namespace {
constexpr const char* kFirstSystem = "Sol";
constexpr uint32_t kLooksLogLevel = 2;

// Without a log file instance the line is dropped.
void LooksLine(const oStringA& line) {
  if (LogFile* log = LogFile::Instance()) log->Write(kLooksLogLevel, line);
}

// A line per planet (override groups and seed, surface generator, thickness
// and cloud profiles) and per star (type, effect, flare) of a ready system.
void LogLooks(const StarSystem& system, GameObject* galaxy) {
  // The cast reaches EntryOf on the concrete component; if the interface is absent or implemented
  // by another class, planets are logged as "no override".
  auto* overrides = dynamic_cast<PlanetOverridesComponent*>(galaxy->ProvideInterface<IPlanetOverrides>());
  IPlanetMapping* mapping = galaxy->ProvideInterface<IPlanetMapping>();
  auto* mappingComponent = dynamic_cast<PlanetMappingComponent*>(mapping);
  for (const StarSystem::TableEntry& entry : system.BodyTable()) {
    const SystemBody* body = entry.body;
    const char* name = body->name.Text() != nullptr ? body->name.Text() : "";
    if (body->Kind() == kBodyStar) {
      const auto* star = static_cast<const StarBody*>(body);
      const int32_t type = StarTypeIndex(*star);
      LooksLine(oStringA::FromFormat("Looks: %s (body %u): star type %d, effect '%s', flare '%s'", name, body->BodyId(),
                                     type, StarEffectName(type), LensFlareName(type)));
      continue;
    }
    if (body->Kind() != kBodyPlanet) continue;
    const auto* planet = static_cast<const PlanetBody*>(body);
    oStringA looks;
    const PlanetVisOverrideEntry* override =
        overrides != nullptr ? overrides->EntryOf(body->Address().Value()) : nullptr;
    if (override == nullptr) {
      looks = oStringA("no override");
    } else {
      looks = oStringA("override groups");
      const char* separator = " ";
      // With groups 1 and 3 present and an applied seed of 7, the text becomes "override groups 1,
      // 3, seed 7"; with no group and no seed it is "override groups none".
      const bool present[3] = {!override->group1.IsNull(), !override->group2.IsNull(), !override->group3.IsNull()};
      bool any = false;
      for (int g = 0; g < 3; ++g) {
        if (!present[g]) continue;
        looks.Append(oStringA::FromFormat("%s%d", separator, g + 1));
        separator = ", ";
        any = true;
      }
      if (!any) looks.AppendCString(" none");
      if (override->seedApplies != 0) looks.Append(oStringA::FromFormat(", seed %d", override->seed));
    }
    oStringA surface("(no rule)");
    oStringA thickness("-"), clouds("-");
    // If a part of the mapping is absent or no description can be made, the line keeps "(no rule)"
    // and the two dashes.
    if (mapping != nullptr && mappingComponent != nullptr) {
      const PlanetPhysicalRecord physical = PhysicalRecordOf(*planet);
      const uint64_t address = body->Address().Value();
      PlanetSurfaceDescription description;
      if (MakePlanetSurfaceDescription(mappingComponent->View(), mapping->SelectSurfaceGenerator(physical, address),
                                       mapping->SelectThicknessProfile(physical, address),
                                       mapping->SelectCloudProfile(physical, address), &description)) {
        // The defaults go in before the planet's own thickness override, so the override works on
        // the completed description and has the last word.
        ApplySurfaceDefaults(physical, &description);
        ApplyThicknessOverride(planet->render, &description);
        surface = description.generatorName;
        thickness = oStringA::FromFormat("%d", description.thicknessIndex);
        clouds = oStringA::FromFormat("%d", description.cloudIndex);
      }
    }
    LooksLine(oStringA::FromFormat("Looks: %s (body %u): %s; surface '%s'; thickness %s; clouds %s", name,
                                   body->BodyId(), looks.Text(), surface.Text(), thickness.Text(), clouds.Text()));
  }
}

}  // namespace

struct ClientGalaxy::State {
  // Held by reference: the world and the resources must outlive this state.
  ClientWorld& world;
  ClientResources& resources;
  // The location anchor's stand-in for the in-flight scene's prototypes,
  // until that subsystem is built (the lighting module registers the
  // location lighting).
  ComponentType<StandInForAnchor> anchorType{StandInForAnchor::kClassName, 1};
  std::unique_ptr<ResourceRef> prototypeRef;
  std::unique_ptr<ResourceRef> iconRef;
  GameObjectHandle galaxy;
  GameObjectHandle stationIcon;
  StarSystemRef system;
  bool spawned = false;
  bool readyLogged = false;
  bool systemLogged = false;
  bool failedLogged = false;
  bool iconPlaced = false;
  uint32_t frames = 0;

  State(ClientWorld& w, ClientResources& r) : world(w), resources(r) {}

  // The core prototype of the name, its reference made on the first ask;
  // null until it has loaded.
  const ObjectPrototype* Prototype(std::unique_ptr<ResourceRef>& ref, const char* name) {
    // The name counts only on the first call for a given reference; later calls look up the same
    // reference again, which is how the callers poll for a prototype that is still loading.
    if (ref == nullptr)
      ref = std::make_unique<ResourceRef>(resources.Prototypes().QualifyName(name), resources.CoreNode());
    return resources.Prototypes().Find(*ref);
  }
};

ClientGalaxy::ClientGalaxy(ClientWorld& world, ClientResources& resources)
    : state_(std::make_unique<State>(world, resources)) {}

ClientGalaxy::~ClientGalaxy() { Release(); }

void ClientGalaxy::Release() {
  // The icon and the system go before the galaxy object they were made with. Every step is
  // harmless on an empty member, so the destructor can call this again after an explicit release.
  state_->iconRef.reset();
  state_->stationIcon = GameObjectHandle();
  state_->system = StarSystemRef();
  // The object's record is swept by the world's context only while no handle
  // holds it: a handle kept past the context leaks the record.
  state_->galaxy = GameObjectHandle();
}

void ClientGalaxy::Frame(const GameObjectHandle& root) {
  State& s = *state_;
  // Does nothing until the module is registered and the root is live, so it can be called from the
  // first frame on.
  if (!IsClientGalaxyModuleRegistered() || !root.IsLive()) return;
  if (!s.spawned) {
    const ObjectPrototype* prototype = s.Prototype(s.prototypeRef, kPrototypeName);
    if (prototype == nullptr) return;
    // Set before the creation, so a failure is logged once; later frames then stop at the null
    // object check below.
    s.spawned = true;
    s.galaxy = s.world.Factory().CreateFromPrototype(*prototype, true, root, true);
    GameObject* object = GameObject::FromHandle(s.galaxy);
    if (object == nullptr) {
      FrameworkApplication::LogLine(oStringA("Galaxy: the galaxy object could not be made"));
      return;
    }
    object->GoLive();
    FrameworkApplication::LogLine(oStringA("Galaxy: object ") + s.galaxy.GetDebugName() + oStringA(" created"));
    // The rest waits for a later frame, once the handle reports the object live.
    return;
  }
  GameObject* object = GameObject::FromHandle(s.galaxy);
  if (object == nullptr) return;
  if (!s.galaxy.IsLive()) return;
  if (!s.readyLogged) {
    // This block runs on a single frame. If an interface or the catalogue is missing, no system is
    // requested, and later frames end at the empty system check.
    s.readyLogged = true;
    oStringA names;
    for (ComponentBase* component : object->Components()) {
      if (!names.IsEmpty()) names.AppendCString(", ");
      names.AppendCString(component->Descriptor() != nullptr ? component->Descriptor()->ClassName() : "?");
    }
    FrameworkApplication::LogLine(oStringA("Galaxy: components ready: ") + names);
    auto* kilnstar = object->ProvideInterface<IKilnstar>();
    auto* galaxy = object->ProvideInterface<IGalaxy>();
    auto* service = dynamic_cast<GalaxySystem*>(galaxy);
    if (kilnstar == nullptr || service == nullptr || service->Catalogue() == nullptr) return;
    auto* regions = object->ProvideInterface<IGalacticRegion>();
    // The region interface is asked first when it is ready; an address of 0 counts as not found
    // and falls back to the catalogue's own name lookup.
    SystemAddress address =
        regions != nullptr && regions->IsReady() ? regions->FindSystemByName(kFirstSystem) : SystemAddress();
    if (address.Value() == 0) address = service->Catalogue()->FindByName(kFirstSystem, false);
    s.system = kilnstar->GetStarSystem(address, 2, static_cast<uint32_t>(address.Value()), 0);
    if (!s.system) {
      FrameworkApplication::LogLine(oStringA::FromFormat("Galaxy: no star system \"%s\"", kFirstSystem));
      return;
    }
    FrameworkApplication::LogLine(oStringA::FromFormat("Galaxy: IKilnstar request for \"%s\" (%llu) at level 2",
                                                       kFirstSystem, static_cast<unsigned long long>(address.Value())));
    return;
  }
  // Once the system is ready, each frame only tries to place the icon, whose prototype may still
  // be loading.
  if (s.systemLogged) {
    PlaceStationIcon();
    return;
  }
  if (!s.system) return;
  // Counts from the frame after the request: a system found ready on the very next frame is logged
  // as 1 frame.
  ++s.frames;
  if (s.system->GetState() == StarSystem::kReady) {
    s.systemLogged = true;
    FrameworkApplication::LogLine(oStringA::FromFormat("Galaxy: \"%s\" Ready at level %u after %u frames (%u bodies)",
                                                       s.system->Name().Text(), s.system->MadeLevel(), s.frames,
                                                       s.system->Bodies().Count()));
    LogLooks(*s.system.Get(), object);
  }
}

// Called each frame until the icon prototype has loaded, then makes one attempt at the first
// station in the body table.
void ClientGalaxy::PlaceStationIcon() {
  State& s = *state_;
  if (s.iconPlaced || !s.system) return;
  const ObjectPrototype* prototype = s.Prototype(s.iconRef, kStationIconName);
  if (prototype == nullptr) return;
  // Set before the search, so a system without a station, or an icon that cannot be made, is
  // reported once and not tried again.
  s.iconPlaced = true;
  const SystemBody* station = nullptr;
  for (const StarSystem::TableEntry& entry : s.system->BodyTable()) {
    if (entry.body != nullptr && entry.body->Kind() == kBodyStation) {
      station = entry.body;
      break;
    }
  }
  if (station == nullptr) {
    FrameworkApplication::LogLine(oStringA("Galaxy: no station body for the station icon"));
    return;
  }
  s.stationIcon = s.world.Factory().CreateFromPrototype(*prototype, true, s.galaxy, true);
  GameObject* icon = GameObject::FromHandle(s.stationIcon);
  auto* place = icon != nullptr ? icon->ProvideInterface<ILocationControl>() : nullptr;
  if (place == nullptr) {
    FrameworkApplication::LogLine(oStringA("Galaxy: the station icon could not be made"));
    return;
  }
  // At the station's own place: its body's origin.
  BodyFrameLocation location;
  // The address names the station as the frame of reference, and the identity matrix adds no
  // offset or rotation to it.
  location.bodyAddress = station->Address().Value();
  location.SetFrame(oMatrix44d::Identity());
  place->SetLocationFrom(GameObjectHandle(), location);
  // Goes live only after the location is set, so the icon is never live without its place.
  icon->GoLive();
  FrameworkApplication::LogLine(oStringA::FromFormat("Galaxy: station icon at \"%s\" (body %u)",
                                                     station->name.Text() != nullptr ? station->name.Text() : "",
                                                     station->BodyId()));
}

// Empty for an id of 0, and while the galaxy object is missing, not yet live or without the
// IKilnstar interface.
SystemBodyRef ClientGalaxy::FindObject(uint64_t id) const {
  GameObject* galaxy = GameObject::FromHandle(state_->galaxy);
  auto* kilnstar = galaxy != nullptr && state_->galaxy.IsLive() ? galaxy->ProvideInterface<IKilnstar>() : nullptr;
  return kilnstar != nullptr && id != 0 ? kilnstar->FindBody(BodyAddress(id)) : SystemBodyRef();
}
