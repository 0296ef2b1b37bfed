/*
 * Runs a countdown on the frame update of the local player's ship and rolls for a new event each
 * time it expires. Activation stores the system and the base chance that later attempts read, and
 * subscribes only when its checks pass. Update lets TrySpawn roll first; a success goes to Spawn,
 * which has BuildContext describe the situation to the catalogue. Update then ages the entries in
 * events_ and removes expired ones together with their location records. Context flags and
 * providers collected between attempts are used when an event is being made.
 */
#include "game/travel/supercruise/supercruise_event_spawner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "engine/objects/readiness_reporter.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/system_locations.h"
#include "game/travel/supercruise/system_space.h"
#include "src/core/serialisation/random.h"

// Subscribing and unsubscribing must both name this same pass, which binds slot_ to Update.
const UpdatePass<SupercruiseEventSpawner, &SupercruiseEventSpawner::slot_, float, &SupercruiseEventSpawner::Update>
    SupercruiseEventSpawner::kPass;

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr const char* kEventCategory = "PlayerEvent";

bool FliesLocalPlayer(const IShipControl* control) { return control != nullptr && control->IsPilotedByLocalPlayer(); }

}  // namespace

SupercruiseEventSpawner::SupercruiseEventSpawner(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

void SupercruiseEventSpawner::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ISupercruiseEvents>(registry, this, clearing);
}

void SupercruiseEventSpawner::OnAttached() {
  // The copy is bounded by the smaller of the two sizes, so a short data block leaves the
  // remaining values at their defaults and a long one is cut off.
  if (Data() != nullptr) std::memcpy(data_.values, Data(), std::min<size_t>(DataBytes(), sizeof data_.values));
  // A NaN here would make timer and chance comparisons false without any sign of why, so such
  // values become 0.
  for (float& value : data_.values) {
    if (!std::isfinite(value)) value = 0.0f;
  }
}

bool SupercruiseEventSpawner::ReadinessPhase2(ReadinessReporter& reporter) {
  // Only the local player's ship waits, because only its activation goes on to read the
  // description for the base chance.
  if (!FliesLocalPlayer(LookupInterface<IShipControl>())) return true;
  const ISystemDescription* description = LookupInterface<ISystemDescription>();
  if (description != nullptr && description->IsReady()) return true;
  reporter.AddReasonText("ISystemDescription");
  return false;
}

void SupercruiseEventSpawner::OnActivated() {
  const IPlayerService* players = LookupInterface<IPlayerService>();
  GameObjectHandle player;
  const IPlayerCharacter* character =
      players != nullptr && players->GetLocalCharacter(&player) ? player.GetInterface<IPlayerCharacter>() : nullptr;
  // When a check fails, nothing is subscribed and the timer does not run for this activation.
  if (character == nullptr || !character->IsServerCommander() || !character->HasCommanderId() ||
      !FliesLocalPlayer(LookupInterface<IShipControl>())) {
    return;
  }
  system_ = supercruise::FindSystemPlace(LookupInterface<ILocation>(), LookupInterface<IKilnstar>()).system;
  timer_ = data_[2];
  const ISystemDescription* description = LookupInterface<ISystemDescription>();
  // Without a description the base chance is worked out for a population and core nearness of 0.
  baseChance_ = description != nullptr
                    ? supercruise::BaseEventChance(description->GetPopulation(), description->GetCoreNearness(), data_)
                    : supercruise::BaseEventChance(0.0, 0.0f, data_);
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
  subscribed_ = true;
}

void SupercruiseEventSpawner::OnDeactivated() {
  // Activation may have returned early, so the flag guards against removing a subscription that
  // was not made.
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  subscribed_ = false;
  system_ = StarSystemRef();
}

void SupercruiseEventSpawner::OnDropAtLocation(uint32_t id) {
  ILocationInterdiction* story = LookupInterface<ILocationInterdiction>();
  if (story == nullptr) return;
  for (const Event& event : events_) {
    if (event.locationId == id) story->SetStoryName(event.name);
  }
}

void SupercruiseEventSpawner::SetContextFlag(uint32_t value) {
  if (std::find(flags_.begin(), flags_.end(), value) == flags_.end()) flags_.push_back(value);
  // Providers are not told here; the mark makes BuildContext pass on the whole list at the next
  // event.
  flagsChanged_ = true;
}

void SupercruiseEventSpawner::ClearContextFlag(uint32_t value) {
  std::erase(flags_, value);
  flagsChanged_ = true;
}

void SupercruiseEventSpawner::AddProvider(IRandomEventProvider* provider) {
  // A provider listed twice would take part twice in the weighted draw. The pointer is not owned,
  // so a provider must be removed before it is destroyed.
  if (provider != nullptr && std::find(providers_.begin(), providers_.end(), provider) == providers_.end()) {
    providers_.push_back(provider);
  }
}

void SupercruiseEventSpawner::RemoveProvider(IRandomEventProvider* provider) {
  std::erase(providers_, provider);
  // Events stay after their provider leaves, so their pointers to it are cleared to keep them from
  // dangling.
  for (Event& event : events_) {
    if (event.provider == provider) event.provider = nullptr;
  }
}

bool SupercruiseEventSpawner::Update(float dt) {
  timer_ -= dt;
  if (timer_ <= 0.0f) {
    // Adding the interval keeps the overshoot: with 10 s, a timer of 0.02 and a dt of 0.05 gives
    // -0.03, then 9.97. At most one attempt is made per frame.
    timer_ += data_[3];
    TrySpawn();
  }
  ISystemLocations* locations = LookupInterface<ISystemLocations>();
  const supercruise::SystemPlace ship =
      supercruise::FindSystemPlace(LookupInterface<ILocation>(), LookupInterface<IKilnstar>());
  // The index moves only when the entry stays, since erasing shifts the next event into slot i.
  for (size_t i = 0; i < events_.size();) {
    Event& event = events_[i];
    const bool selected = locations != nullptr && locations->GetSelectedId() == static_cast<int32_t>(event.locationId);
    bool ahead = false;
    const LocationRecord* record = locations != nullptr ? locations->GetLocation(event.locationId) : nullptr;
    oVector3d at, forward;
    // If the record is gone or either place cannot be resolved, ahead stays false and the event
    // counts as behind.
    if (record != nullptr && ship.placed &&
        supercruise::InSystemSpace(*ship.system.Get(), supercruise::RecordLocation(*record), &at, &forward)) {
      const oVector3d d{at.x - ship.position.x, at.y - ship.position.y, at.z - ship.position.z};
      // The sign of the dot product decides: an offset of (0, 0, 500) with forward (0, 0, 1) gives
      // 500, which is ahead. Exactly abeam gives 0 and counts as behind.
      ahead = d.x * ship.forward.x + d.y * ship.forward.y + d.z * ship.forward.z > 0.0;
    }
    event.age = supercruise::AgeEvent(event.age, selected, ahead, dt);
    if (supercruise::EventExpired(event.age, data_)) {
      // The record has to go first, while the event still holds its id.
      if (locations != nullptr) locations->RemoveLocation(event.locationId);
      events_.erase(events_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
  return false;
}

void SupercruiseEventSpawner::TrySpawn() {
  if (const IScenarioService* scenario = LookupInterface<IScenarioService>();
      scenario != nullptr && scenario->BlocksRandomEvents()) {
    return;
  }
  std::vector<double> squaredDistances;
  const supercruise::SystemPlace ship =
      supercruise::FindSystemPlace(LookupInterface<ILocation>(), LookupInterface<IKilnstar>());
  // Stations are counted only while the ship is in the system stored at activation; otherwise the
  // list stays empty and the chance rests on the base part.
  if (system_ && ship.placed && ship.system.Get() == system_.Get()) {
    const oArray<StarSystem::TableEntry>& table = system_.Get()->BodyTable();
    for (uint32_t i = 0; i < table.Count(); ++i) {
      const SystemBody* body = table[i].body;
      if (body == nullptr || body->Kind() != kBodyStation) continue;
      BodyFrameLocation at;
      at.bodyAddress = body->Address().Value();
      // A zero position in the station's own frame is its centre, which InSystemSpace converts to
      // system coordinates.
      at.position[0] = at.position[1] = at.position[2] = at.position[3] = 0.0;
      oVector3d position, forward;
      if (!supercruise::InSystemSpace(*system_.Get(), at, &position, &forward)) continue;
      const double dx = position.x - ship.position.x, dy = position.y - ship.position.y,
                   dz = position.z - ship.position.z;
      // Distances stay squared, as StationTerm takes them: an offset of (3, 4, 0) is stored as 25.
      squaredDistances.push_back(dx * dx + dy * dy + dz * dz);
    }
  }
  const float chance = supercruise::EventChance(supercruise::StationTerm(squaredDistances, data_), baseChance_, data_);
  if (RandomUnit() < chance) Spawn();
}

RandomEventContext SupercruiseEventSpawner::BuildContext() {
  RandomEventContext context;
  if (const ISystemDescription* description = LookupInterface<ISystemDescription>()) {
    // Figures are scaled from hundredths, so 50 becomes 0.5. The slots here and in texts do not
    // follow the letters, and the two orders differ, so the assignments must not be sorted.
    context.figures[0] = description->GetFigureC() * 0.01f;
    context.figures[1] = description->GetFigureA() * 0.01f;
    context.figures[2] = description->GetFigureB() * 0.01f;
    context.figures[3] = description->GetFigureD() * 0.01f;
    context.texts[0] = description->GetTextB();
    context.texts[1] = description->GetTextA();
    context.texts[2] = description->GetTextC();
    context.texts[3] = description->GetTextD();
  }
  if (const IAITraffic* traffic = LookupInterface<IAITraffic>()) context.traffic = traffic->GetTrafficFigure() * 0.02f;
  const ICrimeAndLaw* law = LookupInterface<ICrimeAndLaw>();
  context.legalStatus = law != nullptr && law->IsWanted() ? "wanted" : "clean";
  context.flags = flags_;
  context.category = kEventCategory;
  // Flags are handed over once however often they changed since the last event. This happens
  // before Spawn asks the providers for weights, so they judge by the current flags.
  if (flagsChanged_) {
    for (IRandomEventProvider* provider : providers_) provider->SetContextFlags(flags_);
    flagsChanged_ = false;
  }
  return context;
}

bool SupercruiseEventSpawner::Spawn() {
  const ILocation* location = LookupInterface<ILocation>();
  ISystemLocations* locations = LookupInterface<ISystemLocations>();
  if (location == nullptr || locations == nullptr) return false;
  const BodyFrameLocation ship = location->GetLocation();
  if (!ship.IsSet()) return false;
  oVector4 v;
  location->GetVelocity(&v);
  const double speed = std::sqrt(static_cast<double>(v.x()) * v.x() + static_cast<double>(v.y()) * v.y() +
                                 static_cast<double>(v.z()) * v.z());
  // A speed of 1000 and a drawn time of 10 put the point 10000 away; a speed that is not finite
  // puts it at the ship.
  const double ahead = (std::isfinite(speed) ? speed : 0.0) * RandomFloatRange(data_[12], data_[13]);
  // The forward axis turned by a yaw and a pitch within the cone.
  const double yaw = RandomFloatRange(-data_[14], data_[14]) * kRadiansPerDegree;
  const double pitch = RandomFloatRange(-data_[14], data_[14]) * kRadiansPerDegree;
  // A unit vector in ship axes with z forward: both angles 0 give (0, 0, 1), a yaw of 90 degrees
  // gives (1, 0, 0).
  const double along[3] = {std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
  double point[3];
  for (int i = 0; i < 3; ++i) {
    // The orientation rows are the ship's axes in the body frame. With no turn only row 2, the
    // forward axis, contributes.
    const double direction =
        along[0] * ship.orientation[0][i] + along[1] * ship.orientation[1][i] + along[2] * ship.orientation[2][i];
    point[i] = ship.position[i] + ahead * direction;
  }
  // The point in the ship's body frame: dropped when inside that body.
  const SystemBodyRef body = system_ ? system_.Get()->FindBody(ship.Body()) : SystemBodyRef();
  // An unknown system or body gives a radius of 0, so the point is not rejected.
  const double radius = body ? body.Get()->GetRadius() : 0.0;
  if (std::sqrt(point[0] * point[0] + point[1] * point[1] + point[2] * point[2]) < radius) return false;

  std::vector<RandomEventCandidate> candidates;
  if (const IRandomEventCatalogue* catalogue = LookupInterface<IRandomEventCatalogue>()) {
    catalogue->FindEvents(BuildContext(), &candidates);
  }
  std::vector<float> weights;
  // Weights keep the order of the candidates, so the picked index fits both lists.
  for (const RandomEventCandidate& candidate : candidates) weights.push_back(candidate.weight);
  const int32_t picked = supercruise::PickEvent(weights, RandomUnit());
  // Up to here nothing has been stored, so a failed attempt leaves no record behind.
  if (picked < 0) return false;

  Event event;
  event.name = candidates[static_cast<size_t>(picked)].name;
  // Copying the ship's frame gives the record the ship's orientation; only the origin row is
  // replaced.
  oMatrix44d frame = ship.Frame();
  frame.rows[3][0] = point[0];
  frame.rows[3][1] = point[1];
  frame.rows[3][2] = point[2];
  event.locationId = locations->AddLocation(ship.bodyAddress, frame);
  std::vector<float> providerWeights;
  std::vector<std::array<uint32_t, 2>> providerWords;
  for (IRandomEventProvider* provider : providers_) {
    // Each provider gets its own pair of words to fill, and only the pair of the one picked is
    // kept with the event.
    std::array<uint32_t, 2> words{0, 0};
    providerWeights.push_back(provider->GetWeight(event.name, words.data()));
    providerWords.push_back(words);
  }
  const int32_t taker = supercruise::PickProvider(providerWeights, RandomUnit());
  // With no taker the event is still added, with a null provider and zero words.
  if (taker >= 0) {
    event.provider = providers_[static_cast<size_t>(taker)];
    event.words[0] = providerWords[static_cast<size_t>(taker)][0];
    event.words[1] = providerWords[static_cast<size_t>(taker)][1];
  }
  events_.push_back(event);
  return true;
}
