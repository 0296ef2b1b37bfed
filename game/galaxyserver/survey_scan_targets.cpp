/*
 * Keeps one scan target per scannable body of the current star system, spawns the game objects a
 * player can scan, and picks the one being looked at. Update fills the set once the system's
 * records are complete and spawns body target objects; SpawnGroup adds the point objects of one
 * group on request. Point scan events feed coverage into the cache as recorded bits, and
 * ApplyRecordedBits and ApplyScanOutcome then disable, remove or re-enable objects. The two Pick
 * methods share BodiesInRange and the view test of SurveyGeometry. Clear kills the spawned objects
 * before it drops the targets.
 */
#include "game/galaxyserver/survey_scan_targets.h"

#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/system_body.h"
#include "game/galaxyserver/survey_cache.h"
#include "game/galaxyserver/survey_geometry.h"
#include "game/galaxyserver/survey_module_data.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/survey_event_listener.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Bits 0 and 1 concern the body as a whole. ApplyRecordedBits looks up any other bit as the number
// of a point group, so bit and group numbers must stay the same.
constexpr int32_t kDiscoveredBit = 0;
constexpr int32_t kScannedBit = 1;
constexpr int32_t kSurfaceBit = 2;

float Distance(const SurveyVector& a, const SurveyVector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The location container of an object that is not fixed; null otherwise.
const ISpaceLocationAdmin* LiveContainer(const GameObjectHandle& location) {
  const ISpaceLocationAdmin* container = location.GetInterface<ISpaceLocationAdmin>();
  return container != nullptr && !container->IsFixed() ? container : nullptr;
}

}  // namespace

// --- Groups and targets ----------------------------------------------------------------

float SurveyPointGroup::CoveredFraction() const {
  // Without points the division would be 0 / 0; the answer 0 keeps such a group from passing a
  // threshold of 0 or more.
  if (points.empty()) return 0.0f;
  size_t covered = 0;
  for (const auto& point : points) covered += point->covered ? 1 : 0;
  return static_cast<float>(covered) / static_cast<float>(points.size());
}

void SurveyPointGroup::KillObjects() {
  for (const GameObjectHandle& object : spawned) object.KillObject(0);
  // An empty list is what HasActiveGroup and SpawnGroup take as not spawned, so the group can be
  // spawned again. The points themselves, with their covered flags, stay.
  spawned.clear();
}

SurveyScanTarget::SurveyScanTarget(const oStringA& bodyTargetTemplate, const oStringA& pointTemplate,
                                   SystemBodyRef body, bool hadRecord)
    : bodyTargetTemplate_(bodyTargetTemplate), pointTemplate_(pointTemplate), body_(body), hadRecord_(hadRecord) {}

SurveyPointGroup* SurveyScanTarget::Group(int32_t group) {
  const auto found = groups_.find(group);
  return found != groups_.end() ? &found->second : nullptr;
}

void SurveyScanTarget::KillObjects() {
  if (bodyTarget_.IsSet()) bodyTarget_.KillObject(0);
  // The handle is reset because UpdateTarget skips a target whose handle is set; without this the
  // body would not get a new object.
  bodyTarget_ = GameObjectHandle();
  for (auto& [number, group] : groups_) group.KillObjects();
}

// Takes the shared pointer, not a reference, because every point is given a link to its target
// made from it.
void SurveyScanTarget::MakeGroups(const std::shared_ptr<SurveyScanTarget>& target, std::mt19937& random) {
  const float radius = target->BodyRecord()->GetRadius();
  const float sphere = SurveyGeometry::kGridRadiusScale * radius;
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int32_t number = SurveyScanTargets::kFirstPointGroup; number <= SurveyScanTargets::kLastPointGroup; ++number) {
    SurveyPointGroup& group = target->groups_[number];
    group.group = number;
    // Each group gets the whole grid of its own, and fresh random draws place its objects
    // differently from those of the other groups.
    for (const SurveyGridPoint& grid : SurveyGeometry::BuildGrid(radius)) {
      auto point = std::make_shared<SurveyPoint>();
      point->target = target;
      point->group = number;
      point->body = target->Body();
      point->grid = grid.position;
      const float angle = static_cast<float>(kTwoPi) * unit(random);
      // Uses the same sphere radius as the grid, so objects stay at 1.01 body radii, just outside
      // the sphere that the picking test uses as an occluder.
      point->object = SurveyGeometry::PlaceInPatch(grid, sphere, angle, unit(random));
      point->patch[0] = grid.patchRadius;
      group.points.push_back(std::move(point));
    }
  }
}

// --- The target set -----------------------------------------------------------------------

SurveyScanTargets::SurveyScanTargets(SurveyCache& cache, SurveyClientHost* host)
    : cache_(cache), host_(host), random_(std::random_device{}()) {}

// Spawned objects belong to the game, not to this class, so they have to be killed explicitly.
SurveyScanTargets::~SurveyScanTargets() { Clear(); }

void SurveyScanTargets::Clear() {
  for (auto& [body, target] : targets_) target->KillObjects();
  targets_.clear();
}

// The pointer is borrowed from the set; do not hold it across Clear.
SurveyScanTarget* SurveyScanTargets::Find(uint64_t body) const {
  const auto found = targets_.find(body);
  return found != targets_.end() ? found->second.get() : nullptr;
}

// Answers 1 while a scan is marked active, 2 while a request about the body is pending, and 0
// otherwise or without a target. An active scan wins over a pending request.
int32_t SurveyScanTargets::TargetState(uint64_t body) {
  const SurveyScanTarget* target = Find(body);
  if (target == nullptr) return 0;
  if (target->IsActive()) return 1;
  const SurveyBodyRecord* record = cache_.PeekBodyRecord(body);
  return record != nullptr && record->IsPending() ? 2 : 0;
}

void SurveyScanTargets::Update(const StarSystem* current) {
  // The set is filled only from empty and in one go, so targets of a previous system stay until
  // Clear is called.
  if (targets_.empty() && current != nullptr && current->MadeLevel() >= 2 &&
      current->GetState() == StarSystem::kReady) {
    const SurveySystemRecord* complete = nullptr;
    // Targets wait for complete records because whether a body had a record is fixed when its
    // target is made, and UpdateTarget spawns nothing for one that had none.
    if (cache_.GetCompleteSystem(current->Address().Value(), &complete)) {
      const StarSystem::BodyMap& bodies = current->Bodies();
      for (const auto* node = bodies.First(); node != nullptr; node = bodies.Next(node)) {
        SystemBody* body = node->value;
        if (body == nullptr || !SurveyCache::IsScannable(body->Kind())) continue;
        const uint64_t address = body->Address().Value();
        if (targets_.count(address) != 0) continue;
        auto target = std::make_shared<SurveyScanTarget>(bodyTargetTemplate_, pointTemplate_, SystemBodyRef(body, true),
                                                         cache_.PeekBodyRecord(address) != nullptr);
        // Must come before the emplace below, which moves the pointer away.
        SurveyScanTarget::MakeGroups(target, random_);
        targets_.emplace(address, std::move(target));
      }
    }
  }
  // Saves the ship and location lookups when there is nothing to update.
  if (targets_.empty()) return;
  const IPlayerCharacter* character = host_->PlayerCharacter();
  const bool surfaceScanner =
      character != nullptr && SurveyModuleData::ShipHasSurfaceScanner(character->GetCurrentShip());
  GameObjectHandle location;
  host_->GetLocationObject(&location);
  const ISpaceLocationAdmin* container = location.GetInterface<ISpaceLocationAdmin>();
  const bool locationHasSystem = container != nullptr && container->GetSystemRequest() != nullptr &&
                                 container->GetSystemRequest()->Get() != nullptr;
  for (auto& [body, target] : targets_) UpdateTarget(*target, surfaceScanner, location, locationHasSystem);
}

void SurveyScanTargets::UpdateTarget(SurveyScanTarget& target, bool surfaceScanner, const GameObjectHandle& location,
                                     bool locationHasSystem) {
  // A target has at most one body object at a time. As this runs on every update, a spawn that
  // fails or is not yet allowed is simply tried again later.
  if (target.BodyTargetObject().IsSet() || !target.HadRecord()) return;
  const uint64_t body = target.Body();
  const SurveyBodyRecord* record = cache_.PeekBodyRecord(body);
  if (record == nullptr || !record->IsKnown() || record->IsEmpty()) return;
  // The bit that makes a body object pointless depends on the ship. A body with bits 0 and 1 known
  // gets no object for a plain ship, but still gets one for a ship with a surface scanner, until
  // bit 2 is recorded.
  const int32_t needed = surfaceScanner ? kSurfaceBit : kScannedBit;
  if (record->HasBit(needed)) return;
  // Body target objects belong in a location that stands in a star system
  // (or, for a body outside any, in one that does not).
  const bool bodyHasSystem = (body & BodyAddress::kSystemMask) != 0;
  if (locationHasSystem != bodyHasSystem) return;
  const GameObjectHandle object = Spawn(target.BodyTargetTemplate(), location, body, SurveyVector{});
  if (!object.IsSet()) return;
  // Linked before it goes live, so the object already has its target when GoLive runs.
  if (auto* link = object.GetInterfacePlain<ISurveyBodyTarget>()) link->Link(&target, body);
  if (GameObject* live = GameObject::FromHandle(object)) live->GoLive();
  object.SetGoLiveFlag(true);
  target.SetBodyTargetObject(object);
}

// Gives an unset handle when there is no spawner, no template name or the spawn fails, so callers
// must test it. The object is placed but not yet live; linking and going live are left to the
// caller.
GameObjectHandle SurveyScanTargets::Spawn(const oStringA& prototype, const GameObjectHandle& parent, uint64_t body,
                                          const SurveyVector& position) {
  IPrototypeSpawner* spawner = host_->Spawner();
  if (spawner == nullptr || prototype.IsEmpty()) return GameObjectHandle();
  const GameObjectHandle object = spawner->Spawn(prototype, true, parent);
  if (!object.IsSet()) return object;
  // An object without this interface is still returned, only without a position set here.
  if (auto* control = object.GetInterfacePlain<ILocationControl>()) {
    BodyFrameLocation at;
    at.bodyAddress = body;
    at.position[0] = position.x;
    at.position[1] = position.y;
    at.position[2] = position.z;
    at.position[3] = 0.0;
    control->SetLocation(at);
  }
  return object;
}

bool SurveyScanTargets::HasActiveGroup(uint64_t body, int32_t group) const {
  SurveyScanTarget* target = Find(body);
  const SurveyPointGroup* points = target != nullptr ? target->Group(group) : nullptr;
  return points != nullptr && !points->spawned.empty();
}

void SurveyScanTargets::SpawnGroup(uint64_t body, int32_t group) {
  SurveyScanTarget* target = Find(body);
  SurveyPointGroup* points = target != nullptr ? target->Group(group) : nullptr;
  // Makes repeated calls harmless: a group with any object out is left alone. If every spawn
  // failed, the list is still empty and the next call tries again.
  if (points == nullptr || !points->spawned.empty()) return;
  GameObjectHandle location;
  host_->GetLocationObject(&location);
  for (const auto& point : points->points) {
    const GameObjectHandle object = Spawn(target->PointTemplate(), location, body, point->object);
    // One failed spawn does not stop the rest, so a group may be out with fewer objects than
    // points.
    if (!object.IsSet()) continue;
    if (auto* link = object.GetInterfacePlain<ISurveyPoint>()) link->Link(point);
    if (GameObject* live = GameObject::FromHandle(object)) live->GoLive();
    object.SetGoLiveFlag(true);
    points->spawned.push_back(object);
  }
}

void SurveyScanTargets::MarkActive(uint64_t body, bool active) {
  if (SurveyScanTarget* target = Find(body)) target->SetActive(active);
}

void SurveyScanTargets::OnPointScanStarted(const GameObjectHandle& object) {
  ISurveyPoint* point = object.GetLiveInterface<ISurveyPoint>();
  if (point == nullptr) return;
  point->BeginScan();
  // The body address is looked up again in the set, so nothing happens when the set no longer has
  // a target for it.
  if (const auto target = point->GetScanTarget()) MarkActive(target->Body(), true);
}

void SurveyScanTargets::OnPointScanStopped(const GameObjectHandle& object) {
  ISurveyPoint* point = object.GetLiveInterface<ISurveyPoint>();
  if (point == nullptr) return;
  point->StopScan();
  if (const auto target = point->GetScanTarget()) MarkActive(target->Body(), false);
}

void SurveyScanTargets::OnPointScanned(const GameObjectHandle& object, int32_t group, float threshold) {
  ISurveyPoint* point = object.GetLiveInterface<ISurveyPoint>();
  if (point == nullptr) return;
  // Completed before the fraction is read below, so that whatever this scan covers counts towards
  // the threshold.
  point->CompleteScan();
  const auto target = point->GetScanTarget();
  SurveyPointGroup* points = target != nullptr ? target->Group(group) : nullptr;
  // With 22 points and a threshold of 0.5 the bit is recorded from the 12th covered point on.
  if (points != nullptr && points->CoveredFraction() > threshold) cache_.RecordBit(target->Body(), group);
}

void SurveyScanTargets::OnLocationLeft(const GameObjectHandle& location) {
  // Leaving a fixed container, or an object that is no container, changes nothing.
  if (LiveContainer(location) == nullptr) return;
  // Only the objects go; the targets remain. Update can bring body objects back, while point
  // objects return only through SpawnGroup.
  for (auto& [body, target] : targets_) target->KillObjects();
}

void SurveyScanTargets::ApplyRecordedBits(uint64_t body, const std::vector<int32_t>& bits) {
  SurveyScanTarget* target = Find(body);
  if (target == nullptr) return;
  // Done even when the list of bits is empty: the scan is over either way.
  target->SetActive(false);
  for (const int32_t bit : bits) {
    if (bit == kDiscoveredBit) {
      GameObjectHandle location;
      host_->GetLocationObject(&location);
      if (auto* listener = location.GetInterface<ISurveyEventListener>()) listener->OnBodyDiscovered(body);
    } else if (bit == kScannedBit) {
      // Only disabled here. ApplyScanOutcome then removes the object on success or enables it
      // again on failure.
      if (auto* object = target->BodyTargetObject().GetInterface<ISurveyBodyTarget>()) object->SetEnabled(false);
    } else if (SurveyPointGroup* group = target->Group(bit)) {
      // The group's bit is recorded, so its remaining points have nothing more to give.
      group->KillObjects();
    }
  }
}

void SurveyScanTargets::ApplyScanOutcome(uint64_t body, bool succeeded) {
  SurveyScanTarget* target = Find(body);
  if (target == nullptr) return;
  if (succeeded) {
    if (target->BodyTargetObject().IsSet()) target->BodyTargetObject().KillObject(0);
    // Unsetting the handle lets UpdateTarget spawn a new object if the ship still needs a bit, for
    // example bit 2 after bit 1 was recorded.
    target->SetBodyTargetObject(GameObjectHandle());
  } else if (auto* object = target->BodyTargetObject().GetInterface<ISurveyBodyTarget>()) {
    object->SetEnabled(true);
  }
}

// --- Picking --------------------------------------------------------------------------------

RenderTransform SurveyScanTargets::BodyFrame(IKilnstar* kilnstar, uint64_t body) {
  if (kilnstar == nullptr) {
    // Without a renderer frame the body sits at the origin, unrotated.
    RenderTransform identity{};
    for (int i = 0; i < 3; ++i) identity.rows[i][i] = 1.0f;
    return identity;
  }
  return kilnstar->GetRenderTransform(BodyReference(BodyAddress(body), oMatrix44d::Identity()));
}

// Treats the point as a row vector: the frame's position plus x, y and z times rows 0, 1 and 2.
// With position (10, 0, 0) and row 0 = (0, 1, 0), the point (2, 0, 0) becomes (10, 2, 0).
SurveyVector SurveyScanTargets::Apply(const RenderTransform& frame, const SurveyVector& p) {
  const float in[3] = {p.x, p.y, p.z};
  float out[3];
  for (int column = 0; column < 3; ++column) {
    out[column] = frame.position[column];
    for (int row = 0; row < 3; ++row) out[column] += in[row] * frame.rows[row][column];
  }
  return SurveyVector{out[0], out[1], out[2]};
}

bool SurveyScanTargets::ObjectPosition(const GameObjectHandle& object, SurveyVector* out) {
  const ILocation* location = object.GetInterfacePlain<ILocation>();
  if (location == nullptr) return false;
  oMatrix44 transform;
  location->GetTransform(&transform);
  *out = SurveyVector{transform.translation.x(), transform.translation.y(), transform.translation.z()};
  return true;
}

SurveyView SurveyScanTargets::ViewOf(const oMatrix44& view) {
  const auto row = [](const oVector4& v) { return SurveyVector{v.x(), v.y(), v.z()}; };
  SurveyView out;
  out.right = row(view.rows[0]);
  out.up = row(view.rows[1]);
  out.forward = row(view.rows[2]);
  out.position = row(view.translation);
  return out;
}

std::vector<SurveyScanTargets::NearBody> SurveyScanTargets::BodiesInRange(const StarSystem* current,
                                                                          const SurveyVector& from, float range) const {
  std::vector<NearBody> near;
  if (current == nullptr) return near;
  IKilnstar* kilnstar = host_->Kilnstar();
  const StarSystem::BodyMap& bodies = current->Bodies();
  for (const auto* node = bodies.First(); node != nullptr; node = bodies.Next(node)) {
    const SystemBody* body = node->value;
    if (body == nullptr || !SurveyCache::IsScannable(body->Kind())) continue;
    NearBody entry;
    entry.address = body->Address().Value();
    const RenderTransform frame = BodyFrame(kilnstar, entry.address);
    entry.sphere.centre = SurveyVector{frame.position[0], frame.position[1], frame.position[2]};
    entry.sphere.radius = body->GetRadius();
    // Measured to the centre, not the surface: a body of radius 300 centred 1000 away is left out
    // at range 800. The result also supplies the occluders, so bodies beyond the range hide
    // nothing.
    if (Distance(entry.sphere.centre, from) <= range) near.push_back(entry);
  }
  return near;
}

bool SurveyScanTargets::PickBodyTarget(const StarSystem* current, const oMatrix44& view, float range, float cone,
                                       GameObjectHandle* out, float* score) {
  const SurveyView eye = ViewOf(view);
  const std::vector<NearBody> near = BodiesInRange(current, eye.position, range);
  GameObjectHandle best;
  float bestScore = 0.0f;
  for (const NearBody& candidate : near) {
    SurveyScanTarget* target = Find(candidate.address);
    if (target == nullptr || !target->BodyTargetObject().IsLive()) continue;
    SurveyVector position;
    if (!ObjectPosition(target->BodyTargetObject(), &position)) continue;
    float candidateScore = 0.0f;
    // No occluders are passed because the candidate's own sphere has to be left out first: its
    // object is spawned at the body's centre and would otherwise always be hidden. The check
    // against the other bodies follows below.
    if (!SurveyGeometry::TestInView(position, range, cone, eye, {}, &candidateScore)) continue;
    std::vector<SurveySphere> others;
    for (const NearBody& other : near) {
      if (other.address != candidate.address) others.push_back(other.sphere);
    }
    if (SurveyGeometry::IsOccluded(eye.position, position, others)) continue;
    // On equal scores the first candidate found stays.
    if (candidateScore > bestScore) {
      bestScore = candidateScore;
      best = target->BodyTargetObject();
    }
  }
  // A candidate in view scores above 0, so 0 means that none was found; the outputs are then left
  // untouched.
  if (!(bestScore > 0.0f)) return false;
  *out = best;
  *score = bestScore;
  return true;
}

bool SurveyScanTargets::PickPointTarget(const StarSystem* current, int32_t group, const oMatrix44& view, float range,
                                        float cone, GameObjectHandle* out, float* score) {
  const SurveyView eye = ViewOf(view);
  const std::vector<NearBody> near = BodiesInRange(current, eye.position, range);
  std::vector<SurveySphere> occluders;
  // Here the point's own body is included. Points lie slightly outside its sphere, so those on the
  // near side stay visible while those behind the body are hidden.
  for (const NearBody& body : near) occluders.push_back(body.sphere);
  GameObjectHandle best;
  float bestScore = 0.0f;
  for (const NearBody& body : near) {
    SurveyScanTarget* target = Find(body.address);
    SurveyPointGroup* points = target != nullptr ? target->Group(group) : nullptr;
    if (points == nullptr) continue;
    for (const GameObjectHandle& object : points->spawned) {
      if (!object.IsGoingLiveOrLater()) continue;
      ISurveyPoint* point = object.GetInterface<ISurveyPoint>();
      if (point == nullptr || !point->IsScannable()) continue;
      SurveyVector position;
      float candidateScore = 0.0f;
      // The position is tested only if it could be read; otherwise the point counts as not seen.
      const bool seen = ObjectPosition(object, &position) &&
                        SurveyGeometry::TestInView(position, range, cone, eye, occluders, &candidateScore);
      // Set for every scannable point visited, seen or not, so the loop must run to its end and
      // cannot stop at a good match.
      point->SetVisible(seen);
      if (seen && candidateScore > bestScore) {
        bestScore = candidateScore;
        best = object;
      }
    }
  }
  if (!(bestScore > 0.0f)) return false;
  *out = best;
  *score = bestScore;
  return true;
}
