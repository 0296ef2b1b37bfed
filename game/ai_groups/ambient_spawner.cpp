/*
 * Connects the spawning logic to the live ship. Attaching copies and checks the parameter block,
 * rebuilds the logic from it and looks up the interfaces; activation and deactivation then pass to
 * the logic, which calls back through the view methods for facts. Activate may subscribe the slot
 * to the hub, and from then on Update drives the logic. A missing interface makes a view method
 * answer with a neutral value such as false, 0 or an empty list.
 */
#include "game/ai_groups/ambient_spawner.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_groups/group_spawner.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/unit_controller.h"

const UpdatePass<AIAmbientSpawner, &AIAmbientSpawner::slot_, float, &AIAmbientSpawner::Update> AIAmbientSpawner::kPass;

// The logic exists from construction on, so Logic and NotifyGroupStarted have something to
// dereference before OnAttached replaces it. It is built from data_, which must therefore stay
// declared ahead of logic_.
AIAmbientSpawner::AIAmbientSpawner(GameObject* owner, const void* data)
    : ComponentBase(owner, data), logic_(std::make_unique<AmbientSpawnerLogic>(data_, GlobalEncounterDraws())) {}

AIAmbientSpawner::~AIAmbientSpawner() {
  // Update dereferences logic_, so the slot leaves the hub before the logic is destroyed.
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  // The group spawners go before the component they were made for.
  logic_.reset();
}

void AIAmbientSpawner::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAmbientSpawner>(registry, this, clearing);
}

void AIAmbientSpawner::OnAttached() {
  const char* reason = nullptr;
  // The size test must come before the copy, which would otherwise read past a short block. A
  // longer block is accepted and its first 36 bytes are used.
  if (Data() == nullptr || DataBytes() < sizeof(AmbientSpawnerData)) {
    reason = "the block is shorter than its 36 bytes";
  } else {
    std::memcpy(&data_, Data(), sizeof(data_));
    const float values[] = {data_.minPoliceShare,     data_.maxPoliceShare, data_.interdictionSecurityLimit,
                            data_.interdictionChance, data_.hostileShare,   data_.lawlessHostileShare,
                            data_.remoteDistance};
    for (float v : values) {
      if (!std::isfinite(v)) reason = "a value is not finite";
    }
  }
  if (reason != nullptr) {
    ObjectLogFormat(0, "AIAmbientSpawner: %s: nothing is spawned", reason);
    // The copy may already have put a non-finite value into data_, so it goes back to defaults
    // before the logic is rebuilt from it.
    data_ = AmbientSpawnerData{};
  }
  refused_ = reason != nullptr;
  // No group spawner exists before the component is attached.
  logic_ = std::make_unique<AmbientSpawnerLogic>(data_, GlobalEncounterDraws());
  // A failed lookup is not an error at this point; MissingService names it when the logic
  // activates.
  location_ = LookupInterface<ILocation>();
  control_ = LookupInterface<IShipControl>();
  supercruise_ = LookupInterface<ISupercruise>();
  system_ = LookupInterface<ILocationInformation>();
  admin_ = LookupInterface<ISpaceLocationAdmin>();
  flow_ = LookupInterface<IMainGameFlow>();
}

void AIAmbientSpawner::OnActivated() {
  // Activate is what subscribes the slot, so a refused block also means that no updates run.
  if (refused_) return;
  logic_->Activate(*this);
}

void AIAmbientSpawner::OnDeactivated() { logic_->Deactivate(*this); }

bool AIAmbientSpawner::Subscribed() const {
  const uint32_t state = slot_.slot.GetState();
  return state == SubscriberSlot::kLive || state == SubscriberSlot::kPending;
}

// The first absent interface in this order is the one named. ISupercruise is left out on purpose
// of the list's users: a ship without it simply counts as not in supercruise.
const char* AIAmbientSpawner::MissingService() const {
  if (location_ == nullptr) return "ILocation";
  if (control_ == nullptr) return "IShipControl";
  if (system_ == nullptr) return "ILocationInformation";
  if (admin_ == nullptr) return "ISpaceLocationAdmin";
  if (flow_ == nullptr) return "IMainGameFlow";
  return nullptr;
}

bool AIAmbientSpawner::HasLocalAuthority() const { return GetOwnerHandle().HasLocalAuthority(); }

bool AIAmbientSpawner::IsShipOwned() const { return control_ != nullptr && control_->IsOwned(); }

bool AIAmbientSpawner::InSupercruise() const { return supercruise_ != nullptr && supercruise_->IsSupercruising(); }

// The remote field keeps its default here; Activate works it out from SmallestDistance and the
// block's limit.
EncounterSystem AIAmbientSpawner::System() const {
  EncounterSystem system;
  if (system_ == nullptr) return system;
  system.population = system_->GetPopulation();
  system.state = system_->GetMinorFactionState();
  system.security = system_->GetSecurity();
  system.lawless = system_->HasNoLaws();
  return system;
}

float AIAmbientSpawner::SmallestDistance() const { return system_ != nullptr ? system_->GetSmallestDistance() : 0.0f; }

void AIAmbientSpawner::BindAsteroidField() {
  // Cleared first, so that a field bound by an earlier activation does not linger when the ship's
  // frame is now absent, not live or without asteroids.
  asteroids_ = nullptr;
  GameObjectHandle frame;
  if (location_ == nullptr || !location_->GetReferenceObject(&frame)) return;
  if (frame.IsLive()) asteroids_ = frame.GetInterface<IAsteroidField>();
}

bool AIAmbientSpawner::AsteroidWithin(float radius) const {
  if (asteroids_ == nullptr || location_ == nullptr) return false;
  // The position is read afresh on each call, while the field is the one bound at activation.
  oMatrix44 at;
  location_->GetTransform(&at);
  return asteroids_->AnyAsteroidWithin(at.translation, radius);
}

bool AIAmbientSpawner::GameFlowStoredFlag() const { return flow_ != nullptr && flow_->GetStoredFlag(); }

bool AIAmbientSpawner::PilotFlag() const {
  // Any broken link from control block to pilot to character reads as false, which keeps the
  // interdiction timer from being armed.
  if (control_ == nullptr || !control_->pilot.IsLive()) return false;
  const IPlayerCharacter* character = control_->pilot.GetInterface<IPlayerCharacter>();
  return character != nullptr && character->GetInterdictionFlag();
}

// Counts each ship the location reports, including those NpcGroupKinds skips because they are not
// yet going live or have no pilot. The count can thus exceed the number of kinds.
uint32_t AIAmbientSpawner::NpcShipCount() const {
  std::vector<GameObjectHandle> ships;
  if (admin_ != nullptr) admin_->GetShips(ships);
  return static_cast<uint32_t>(ships.size());
}

// Gives one entry per piloted ship and keeps repeats, because PickSpawnEntry strikes one list
// entry for each of them.
void AIAmbientSpawner::NpcGroupKinds(oArray<oStringA>& out) const {
  out.Clear();
  std::vector<GameObjectHandle> ships;
  if (admin_ != nullptr) admin_->GetShips(ships);
  for (const GameObjectHandle& ship : ships) {
    if (!ship.IsGoingLiveOrLater()) continue;
    const IUnitController* unit = ship.GetInterfacePlain<IUnitController>();
    const IAIPilot* pilot = unit != nullptr ? unit->GetPilot() : nullptr;
    // A ship's group kind is its pilot's role: the spawned group's member
    // entries give their pilots the kind as their role.
    if (pilot != nullptr) out.Append(pilot->RoleRef());
  }
}

bool AIAmbientSpawner::HasStation() const {
  std::vector<GameObjectHandle> stations;
  if (admin_ != nullptr) admin_->GetInstallations(stations);
  return !stations.empty();
}

void AIAmbientSpawner::Subscribe() {
  // The hub is bound first: SubscribeLocal is given only the slot and the pass, so the slot has to
  // carry the hub.
  slot_.BindHub(LookupInterface(InterfaceIdFor<ActivityUpdateHub>()));
  SubscriberSlot::SubscribeLocal(slot_, kPass);
}

void AIAmbientSpawner::Unsubscribe() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

std::unique_ptr<IAmbientGroupSpawner> AIAmbientSpawner::CreateGroupSpawner(GroupSpawnRequest request) {
  // The caller owns the result. It is made with a pointer to this component, hence the order of
  // destruction in the destructor.
  return std::make_unique<GroupSpawner>(this, std::move(request), GameObjectHandle(), GlobalEncounterDraws());
}
