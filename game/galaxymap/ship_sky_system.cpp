/*
 * Answers the sky passes' questions about the ship's current star system by asking the star system
 * service. Follow comes first each frame: it stores the ship and camera places that later queries
 * measure from, switches system when the ship's address changes, and has ReadBodies refresh the
 * copied body list. The queries go through Measure, which gives one distance and direction or
 * fails, and each scales or keeps that result for its caller.
 */
#include "game/galaxymap/ship_sky_system.h"

#include <cmath>

#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/body_kinds.h"

namespace {

// The identity matrix adds no offset or turn, so distances run from the body's own centre.
BodyReference CentreOf(uint64_t body) { return BodyReference(BodyAddress(body), oMatrix44d::Identity()); }

}  // namespace

bool ShipSkySystem::Follow(const BodyReference& ship, const BodyReference& camera) {
  ship_ = ship;
  camera_ = camera;
  const uint64_t address = ship.address != 0 ? BodyAddress(ship.address).System().Value() : 0;
  bool changed = false;
  // The second test repeats the lookup each frame while the service has no system for a known
  // address. Only a new address counts as a change, so a system found on such a retry still
  // returns false.
  if (address != systemAddress_ || (address != 0 && !system_)) {
    changed = address != systemAddress_;
    systemAddress_ = address;
    system_ = address != 0 && bodies_ != nullptr ? bodies_->FindStarSystem(SystemAddress(address)) : StarSystemRef();
    // Forces a read even if the new system's change count happens to equal the old one's.
    bodiesRead_ = false;
    list_.clear();
    stars_.clear();
    leadingStar_ = 0;
  }
  if (IsGenerated() && (!bodiesRead_ || bodyStamp_ != system_->BodyChanges())) ReadBodies();
  return changed;
}

bool ShipSkySystem::IsGenerated() const { return system_ && system_->GetState() == StarSystem::kReady; }

void ShipSkySystem::ReadBodies() {
  bodiesRead_ = true;
  // The count is taken before the table is walked, so a change after this point makes the next
  // Follow read again.
  bodyStamp_ = system_->BodyChanges();
  list_.clear();
  stars_.clear();
  for (const StarSystem::TableEntry& entry : system_->BodyTable()) {
    const SystemBody* body = entry.body;
    if (body == nullptr) continue;
    skybox_layers::SkyBody sky;
    sky.address = body->Address().Value();
    sky.type = body->Kind();
    // The kind decides the cast, so it must be tested first. Bodies that are neither star nor
    // planet keep only their address and type.
    if (body->Kind() == kBodyStar) {
      const auto& star = static_cast<const StarBody&>(*body);
      sky.starKind = static_cast<uint32_t>(star.starKind);
      sky.colour = star.tintColour;
      sky.absoluteMagnitude = star.absoluteMagnitude;
      sky.radius = star.radius;
      sky.mass = star.mass;
      stars_.push_back(sky.address);
    } else if (body->Kind() == kBodyPlanet) {
      sky.radius = body->GetRadius();
    }
    list_.push_back(sky);
  }
  const SystemBodyRef leading = system_->FindLeadingStar();
  // Zero means no leading star; Describe tests for it.
  leadingStar_ = leading ? leading->Address().Value() : 0;
}

const SystemBody* ShipSkySystem::Find(uint64_t address) const {
  if (!IsGenerated()) return nullptr;
  const SystemBodyRef body = system_->FindBody(BodyAddress(address));
  return body.Get();
}

bool ShipSkySystem::Measure(const BodyReference& from, uint64_t body, double* distance, oVector4* unit) const {
  // Both outputs stay untouched on every failure, so callers must check the result before using
  // them.
  if (bodies_ == nullptr || from.address == 0 || Find(body) == nullptr) return false;
  oVector3d direction{0.0, 0.0, 0.0};
  const double d = bodies_->DistanceBetween(from, CentreOf(body), &direction);
  if (!std::isfinite(d)) return false;
  *distance = d;
  *unit =
      oVector4(static_cast<float>(direction.x), static_cast<float>(direction.y), static_cast<float>(direction.z), 0.0f);
  return true;
}

bool ShipSkySystem::BeginCameraFrame() { return IsGenerated() && camera_.address != 0; }

bool ShipSkySystem::Query(uint64_t address, oVector4* position, double* distance, float* brightness) {
  oVector4 unit;
  double d = 0.0;
  if (!Measure(camera_, address, &d, &unit)) return false;
  const float length = static_cast<float>(d);
  *position = unit * oVector4(length, length, length, 0.0f);
  *distance = d;
  // Needs no null check, because Measure has already found this body.
  const SystemBody* body = Find(address);
  *brightness = body->Kind() == kBodyPlanet && brightness_ ? brightness_(address) : 1.0f;
  return true;
}

bool ShipSkySystem::Separation(uint64_t from, uint64_t to, oVector4* unit) {
  double d = 0.0;
  return Find(to) != nullptr && Measure(CentreOf(from), to, &d, unit);
}

bool ShipSkySystem::Describe(uint64_t address, skybox_layers::LitBodyFacts* facts) {
  const SystemBody* body = Find(address);
  if (body == nullptr) return false;
  oVector4 unit;
  double fromCamera = 0.0;
  double fromShip = 0.0;
  // Both places must be measurable before any fact is written, so a failed call leaves the
  // caller's record as it was.
  if (!Measure(camera_, address, &fromCamera, &unit)) return false;
  oVector4 towardsShip;
  if (!Measure(ship_, address, &fromShip, &towardsShip)) return false;
  facts->type = body->Kind();
  facts->isStar = body->Kind() == kBodyStar;
  facts->sizeValue = body->Kind() == kBodyPlanet ? static_cast<const PlanetBody&>(*body).radius.Get()
                                                 : static_cast<double>(body->GetRadius());
  double toPrimary = 0.0;
  oVector4 towardsPrimary;
  // A missing or unmeasurable primary gives 0 here and does not fail the call.
  facts->distanceToPrimary =
      leadingStar_ != 0 && Measure(CentreOf(address), leadingStar_, &toPrimary, &towardsPrimary) ? toPrimary : 0.0;
  // This distance is from the ship, while the position below is from the camera; the two differ
  // whenever the camera is away from the ship.
  facts->distanceToPlayer = fromShip;
  const float length = static_cast<float>(fromCamera);
  facts->position = unit * oVector4(length, length, length, 0.0f);
  return true;
}

bool ShipSkySystem::Locate(uint64_t bodyAddress, oVector4* relative, double* distanceMetres) {
  oVector4 unit;
  double d = 0.0;
  // Same steps as Query, but measured from the ship and without a brightness.
  if (!Measure(ship_, bodyAddress, &d, &unit)) return false;
  const float length = static_cast<float>(d);
  *relative = unit * oVector4(length, length, length, 0.0f);
  *distanceMetres = d;
  return true;
}
