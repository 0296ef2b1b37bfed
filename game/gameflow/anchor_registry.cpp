/*
 * Decides whether an object is held by rings or anchor objects around it, and pushes points out of
 * exclusion spheres. ReadinessPhase2 fetches the star system whose rings TestAnchored walks;
 * AddAnchor and RemoveAnchor maintain the map that both TestAnchored and ClampOutsideAnchors go
 * through. The map may name objects that are not live, so both walks test for that and for the two
 * interfaces before use.
 */
#include "game/gameflow/anchor_registry.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/game_object.h"
#include "galaxy/sectors/system_request.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/star_system.h"
#include "game/interfaces/anchor.h"
#include "game/interfaces/space_location_admin.h"

namespace {

oVector4 PositionOf(const ILocation& location) {
  oMatrix44 transform;
  location.GetTransform(&transform);
  return transform.translation;
}

float Distance3(const oVector4& a, const oVector4& b) {
  const float x = a.x() - b.x();
  const float y = a.y() - b.y();
  const float z = a.z() - b.z();
  return std::sqrt(x * x + y * y + z * z);
}

void AppendReason(oStringA* out, const char* what, const oStringA& name, float distance, float limit) {
  if (out == nullptr) return;
  out->AppendCString(what);
  out->AppendCString(" (");
  *out += name;
  out->AppendCString(" ");
  out->AppendFloat(distance);
  out->AppendCString("<");
  out->AppendFloat(limit);
  out->AppendCString("); ");
}

}  // namespace

AnchorRegistry::~AnchorRegistry() {
  anchors_.clear();
  if (system_ != nullptr) system_->Release();
}

void AnchorRegistry::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAnchorRegistry>(registry, this, clearing);
}

double AnchorRegistry::RingThreshold(double halfThickness) {
  // Half a thickness of 500 gives 500 + 2200 = 2700; 3000 gives 6000.
  return halfThickness + std::max(halfThickness, kRingMinimum);
}

bool AnchorRegistry::ReadinessPhase2(ReadinessReporter& reporter) {
  auto* kilnstar = LookupInterface<IKilnstar>();
  if (kilnstar == nullptr) {
    reporter.AppendFormat("Waiting for interface %s that isn't bound", "IKilnstar");
    return false;
  }
  auto* admin = LookupInterface<ISpaceLocationAdmin>();
  if (admin == nullptr) {
    reporter.AppendFormat("Waiting for interface %s on game object %s", "ISpaceLocationAdmin",
                          GetOwner()->Name().Text());
    return false;
  }
  const SystemRequestRef* request = admin->GetSystemRequest();
  // Without a request the address is 0, and readiness goes on with whatever the manager returns
  // for it.
  const SystemAddress address = request != nullptr && *request ? (*request)->Address() : SystemAddress(0);
  StarSystemRef system = kilnstar->GetStarSystem(address, 0, 0, 0);
  StarSystem* held = system.Get();
  // The local reference ends with this method, so a count is taken for system_. Taking it before
  // the old one is released keeps the system alive when both are the same.
  if (held != nullptr) held->AddRef();
  if (system_ != nullptr) system_->Release();
  system_ = held;
  return true;
}

bool AnchorRegistry::TestAnchored(GameObjectHandle object, float* softFactor, oStringA* explanation) {
  const auto* location = object.IsGoingLiveOrLater() ? object.GetInterfacePlain<ILocation>() : nullptr;
  if (location == nullptr) {
    if (explanation != nullptr) explanation->AppendCString("No Location; ");
    // An object that can't be located counts as anchored, and softFactor is left unwritten, so the
    // caller's value stands.
    return true;
  }
  const oVector4 p = PositionOf(*location);
  const auto* own = object.GetInterfacePlain<IAnchor>();
  const float soft = own != nullptr ? own->GetSoftValue() : 0.0f;
  // Starting at 1 means soft values below 1 have no effect: 0.5 leaves 1, while 3 raises it to 3.
  float best = 1.0f;
  bool hard = false;

  if (system_ != nullptr) {
    const oVector3d point{p.x(), p.y(), p.z()};
    const StarSystem::BodyMap& bodies = system_->Bodies();
    for (const auto* node = bodies.First(); node != nullptr; node = bodies.Next(node)) {
      const SystemBody* body = node->value;
      if (body == nullptr || body->Kind() != kBodyRing) continue;
      const double h = 0.5 * static_cast<const RingBody*>(body)->thickness;
      const oVector3d q = frame_maths::TransformPoint(body->GetFrame(), body->NearestRingPoint(point));
      const double d = std::sqrt((point.x - q.x) * (point.x - q.x) + (point.y - q.y) * (point.y - q.y) +
                                 (point.z - q.z) * (point.z - q.z));
      const double t = RingThreshold(h);
      if (d < t) {
        AppendReason(explanation, "hard anchor by PlanetaryRing", body->name, static_cast<float>(d),
                     static_cast<float>(t));
        // No early return: later rings and anchors still add their reasons, and the soft factor is
        // not known yet.
        hard = true;
      }
    }
  }

  for (const auto& [key, anchor] : anchors_) {
    // An object that is an anchor itself lies at the centre of its own sphere and would otherwise
    // hold itself.
    if (!anchor.IsLive() || anchor == object) continue;
    const auto* anchorLocation = anchor.GetInterfacePlain<ILocation>();
    const auto* anchored = anchor.GetInterfacePlain<IAnchor>();
    if (anchorLocation == nullptr || anchored == nullptr) continue;
    oVector4 sphere;
    anchored->GetAnchorSphere(&sphere);
    const float r = sphere.x();
    const float f = Distance3(PositionOf(*anchorLocation), p);
    // The negated test also drops a distance or radius that is not a number.
    if (!(f < r)) continue;
    const float v = anchored->GetSoftValue();
    const oStringA name = anchor.GetName();
    if (anchored->IsHard()) {
      AppendReason(explanation, "hard anchor by GameObject", name, f, r);
      hard = true;
    }
    // Not an else branch: a hard anchor can raise the soft factor too. An object with soft value 2
    // passes over an anchor of 1 and takes one of 3. The method's result reports hard anchors
    // alone.
    if (v >= soft) {
      AppendReason(explanation, "soft anchor by GameObject", name, f, r);
      best = std::max(best, v);
    }
  }
  if (softFactor != nullptr) *softFactor = best;
  return hard;
}

oVector3d AnchorRegistry::ClampOutsideAnchors(const oVector3d& point) {
  oVector3d out = point;
  for (const auto& [key, anchor] : anchors_) {
    if (!anchor.IsLive()) continue;
    const auto* anchorLocation = anchor.GetInterfacePlain<ILocation>();
    const auto* anchored = anchor.GetInterfacePlain<IAnchor>();
    if (anchorLocation == nullptr || anchored == nullptr) continue;
    const oVector4 a = PositionOf(*anchorLocation);
    oVector4 sphere;
    anchored->GetExclusionSphere(&sphere);
    const double e = sphere.x();
    // Measured from out rather than point, so moves made for earlier anchors count.
    const double dx = out.x - a.x();
    const double dy = out.y - a.y();
    const double dz = out.z - a.z();
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(length < e)) continue;
    double ux = dx / length;
    double uy = dy / length;
    double uz = dz / length;
    // A point at the centre has length 0, and 0 / 0 is not a number.
    if (std::isnan(ux) || std::isnan(uy) || std::isnan(uz)) {
      ux = 0.0;
      uy = 0.0;
      uz = 1.0;
    }
    // Centre x 100, exclusion 50 and a point at x 110 give direction (1, 0, 0) and a new x of 150,
    // on the sphere's surface.
    out = oVector3d{a.x() + e * ux, a.y() + e * uy, a.z() + e * uz};
  }
  return out;
}

void AnchorRegistry::AddAnchor(GameObjectHandle anchor) {
  if (!anchor.IsSet()) return;
  // Keyed by record, so adding the same anchor again replaces its entry.
  anchors_[anchor.Record()] = anchor;
}

void AnchorRegistry::RemoveAnchor(GameObjectHandle anchor) { anchors_.erase(anchor.Record()); }
