// Body motion and frames: Kepler orbits, spins, the per-kind frame updates,
// the composition relative to the reference, influence and ring geometry.
#include <cmath>
#include <limits>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/star_system.h"
#include "galaxy/systems/system_body.h"
#include "src/core/containers/hash_map.h"

namespace fm = frame_maths;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
// 0.1 degree.
constexpr double kVisibleAngle = kPi / 1800.0;

// The negated test also sends a NaN length to the fallback, not just a zero one.
oVector3d Normalised(const oVector3d& v, const oVector3d& fallback) {
  const double l = fm::Length(v);
  if (!(l > 0.0)) return fallback;
  return {v.x / l, v.y / l, v.z / l};
}

// Brings an angle into -pi..pi one turn at a time, so the cost grows with its size. Spin::Step
// reduces its increments with fmod first, which leaves at most one turn to remove.
double Wrapped(double angle) {
  while (angle > kPi) angle -= kTwoPi;
  while (angle < -kPi) angle += kTwoPi;
  return angle;
}

oMatrix44d TurnedY(double angle) {
  oMatrix44d m = oMatrix44d::Identity();
  m.RotateY(angle);
  return m;
}

}  // namespace

// Points are row vectors, so the left factor acts first: beta turns within the orbit's x-z plane
// before the other two angles tip that plane.
oMatrix44d OrbitOrientation(double alpha, double beta, double gamma) {
  oMatrix44d rest = oMatrix44d::Identity();
  rest.RotateX(alpha);
  rest.RotateY(gamma);
  return fm::Multiply(TurnedY(beta), rest);
}

// atan2 keeps distance 0 valid: the result is then pi for a positive radius.
double AngularDiameter(double distance, double radius) { return 2.0 * std::atan2(radius, distance); }

// The orbit's own three angles act first, then the base angles b1 to b3, which survive only inside
// the orientation matrix. Solving here makes the radius and true anomaly valid before the first
// Step.
Orbit::Orbit(double angle1, double angle2, double angle3, double a, double periodSeconds, double e, double b1,
             double b2, double b3)
    : angles{angle1, angle2, angle3}, period(periodSeconds), eccentricity(e), semiMajorAxis(a) {
  orientation = fm::Multiply(OrbitOrientation(angle1, angle2, angle3), OrbitOrientation(b1, b2, b3));
  Solve();
}

// Solves Kepler's equation E - e sin E = m by Halley's method, starting from E = m, then derives
// the true anomaly and radius. With e = 0.5 and m = 1 the steps are about -0.494, -0.0044 and
// nearly 0, ending near E = 1.4987. A circular orbit finishes after one step.
void Orbit::Solve() {
  const double e = eccentricity, m = meanAnomaly;
  double bigE = m;
  int limit = 100, restarts = 0, steps = 0;
  for (;;) {
    const double f = bigE - e * std::sin(bigE) - m;
    const double f1 = 1.0 - e * std::cos(bigE);
    const double f2 = e * std::sin(bigE);
    const double w = 2.0 * f * f1 / (2.0 * f1 * f1 - f * f2);
    bigE -= w;
    ++steps;
    if (std::fabs(w) < 0.001) break;
    // A NaN step fails the convergence test above and lands here as well. The step limit shrinks
    // from 100 to 10 to 1, so there are at most two restarts before the loop gives up.
    if (!std::isfinite(bigE) || steps > limit) {
      limit /= 10;
      if (limit == 0) break;  // the last iterate stands
      ++restarts;
      // The root lies above m in the first half of the orbit and below it in the second, so each
      // restart moves further to that side.
      bigE = m > kPi ? m - restarts : m + restarts;
      steps = 0;
    }
  }
  // Valid for closed orbits, with e below 1. At m = 0 the cosine is 1 and the radius is a(1 - e):
  // a = 10 and e = 0.5 give 5, the periapsis.
  cosTrueAnomaly = (std::cos(bigE) - e) / (1.0 - e * std::cos(bigE));
  radius = semiMajorAxis * (1.0 - e * e) / (1.0 + e * cosTrueAnomaly);
}

void Orbit::Step(double dt, oMatrix44d* local) {
  // An orbit without a period has no motion (its mean anomaly would become
  // a division by zero).
  if (period > 0.0) {
    // Drops whole periods so that a single correction below is enough. With a period of 10, a dt
    // of 25 becomes 5, and so does -25, because floor rounds down to -3.
    if (std::fabs(dt) > period) dt -= std::floor(dt / period) * period;
    meanAnomaly += dt * (kTwoPi / period);
    if (meanAnomaly > kTwoPi) {
      meanAnomaly -= kTwoPi;
    } else if (meanAnomaly < 0.0) {
      meanAnomaly += kTwoPi;
    }
  }
  // Runs even without a period, so a motionless orbit still gets its place from its current
  // elements.
  Solve();
  if (local == nullptr) return;
  // The cosine is the same on both halves of the orbit, so the sign of z has to come from the mean
  // anomaly. The fmax below guards the root against a cosine that rounding has pushed just past 1.
  const double s = meanAnomaly > kPi ? -1.0 : 1.0;
  const double sinNu = std::sqrt(std::fmax(0.0, 1.0 - cosTrueAnomaly * cosTrueAnomaly));
  *local = fm::Multiply(fm::Translation({radius * cosTrueAnomaly, 0.0, s * radius * sinNu}), orientation);
}

double Orbit::DistanceToPath(const oVector3d& point) const {
  // In the orbit's plane (local x-z, y the height above it): the parent is
  // at the focus at the origin, periapsis on +x, so the other focus lies at
  // (-2ae, 0, 0). The in-plane term is half the excess of the two focal
  // distances over the major axis.
  const oVector3d q = fm::InverseTransformPoint(orientation, point);
  // On the ellipse the two focal distances add up to 2a and the term vanishes. For a circle of
  // radius 10 and q = (12, 0, 0) both are 12, and half of 24 - 20 gives 2. For eccentric orbits
  // the result is an estimate.
  const double d1 = fm::Length(q);
  const double d2 = fm::Length({q.x + 2.0 * semiMajorAxis * eccentricity, q.y, q.z});
  const double inPlane = std::fabs(d1 + d2 - 2.0 * semiMajorAxis) / 2.0;
  return std::sqrt(inPlane * inPlane + q.y * q.y);
}

Spin::Spin(double tiltAngle, double rate, const oVector3d& spinAxis, double precession)
    : tilt(tiltAngle), rotationRate(rate), precessionRate(precession) {
  const oVector3d n = Normalised(spinAxis, {0.0, 0.0, 0.0});
  // Without a usable axis precession is switched off, so Step skips the part that reads the axis.
  if (n.x == 0.0 && n.y == 0.0 && n.z == 0.0) {
    precessionRate = 0.0;
    return;
  }
  axis[0] = n.x;
  axis[1] = n.y;
  axis[2] = n.z;
}

void Spin::Step(double dt, oMatrix44d* spinFrame) {
  // fmod comes before the sum so that a long dt cannot make Wrapped loop through many turns.
  precessionAngle = Wrapped(precessionAngle + std::fmod(dt * precessionRate, kTwoPi));
  rotationAngle = Wrapped(rotationAngle + std::fmod(dt * rotationRate, kTwoPi));
  if (spinFrame == nullptr) return;
  oMatrix44d t = oMatrix44d::Identity();
  t.RotateX(tilt);
  // Row 1 is where the tilt takes the Y axis, that is, the body's pole.
  oVector3d tilted = {t.rows[1][0], t.rows[1][1], t.rows[1][2]};
  if (precessionRate != 0.0) {
    oMatrix44d stored = oMatrix44d::Identity();
    stored.rows[1][0] = axis[0];
    stored.rows[1][1] = axis[1];
    stored.rows[1][2] = axis[2];
    const oMatrix44d carry = fm::RotationProduct(TurnedY(-precessionAngle), stored);
    const double row[4] = {tilted.x, tilted.y, tilted.z, 0.0};
    tilted = {row[0] * carry.rows[0][0] + row[1] * carry.rows[1][0] + row[2] * carry.rows[2][0],
              row[0] * carry.rows[0][1] + row[1] * carry.rows[1][1] + row[2] * carry.rows[2][1],
              row[0] * carry.rows[0][2] + row[1] * carry.rows[1][2] + row[2] * carry.rows[2][2]};
  }
  // The pole becomes the Y axis of the basis. The daily turn is the left factor and acts first,
  // about the body's own Y, so it ends up as a rotation about the pole.
  oMatrix44d basis = oMatrix44d::Identity();
  basis.SetBasisFromY(tilted);
  *spinFrame = fm::RotationProduct(TurnedY(-rotationAngle), basis);
}

// Writes straight into the body's frame record, which still holds the previous pass. What a kind
// does not write therefore persists: rings, stations and clusters leave the spin frame alone, and
// clusters and fixed stations set just the position row of the local frame.
void SystemBody::UpdateFrames(double dt, oMatrix44d* local, oMatrix44d* spinFrame) {
  switch (kind_) {
    case kBodyPairCentre:
    case kBodyStar:
      // A star or pair centre without an orbit rests at its parent's origin.
      if (orbit_.semiMajorAxis > 0.0) {
        orbit_.Step(dt, local);
      } else {
        *local = oMatrix44d::Identity();
      }
      if (spin.rotationRate != 0.0) {
        spin.Step(dt, spinFrame);
      } else {
        *spinFrame = oMatrix44d::Identity();
      }
      break;
    case kBodyPlanet:
    case kBodyKind5:
      orbit_.Step(dt, local);
      spin.Step(dt, spinFrame);
      break;
    case kBodyRing:
    case kBodyBelt:
      // A ring turns in place around its parent, so just the mean anomaly is needed; it becomes a
      // turn about Y within the ring's plane.
      orbit_.Step(dt, nullptr);
      *local = fm::Multiply(TurnedY(-orbit_.meanAnomaly), orbit_.orientation);
      local->rows[3][0] = local->rows[3][1] = local->rows[3][2] = 0.0;
      break;
    case kBodyStation: {
      const StationBody* station = static_cast<const StationBody*>(this);
      if (station->fixedPosition) {
        local->rows[3][0] = station->position[0];
        local->rows[3][1] = station->position[1];
        local->rows[3][2] = station->position[2];
      } else {
        orbit_.Step(dt, local);
      }
      break;
    }
    case kBodyCluster: {
      const ClusterBody* cluster = static_cast<const ClusterBody*>(this);
      local->rows[3][0] = cluster->position[0];
      local->rows[3][1] = cluster->position[1];
      local->rows[3][2] = cluster->position[2];
      break;
    }
    default:
      break;
  }
}

// The body as seen from the current reference, as of the last Advance. A body outside the table
// has no record and yields identity.
oMatrix44d SystemBody::GetFrame() const {
  if (system_ == nullptr || tableIndex_ < 0) return oMatrix44d::Identity();
  return system_->FrameRecords()[static_cast<uint32_t>(tableIndex_)].frames[BodyFrameRecord::kComposed];
}

oMatrix44d SystemBody::GetSpinFrame() const {
  if (system_ == nullptr || tableIndex_ < 0) return oMatrix44d::Identity();
  return system_->FrameRecords()[static_cast<uint32_t>(tableIndex_)].frames[BodyFrameRecord::kSpin];
}

// Sets the visible flag when a body spans more than 0.1 degree. Distances come from the composed
// frames, so this must follow Advance. Comparing radius / d with the tangent of half the angle
// avoids an arctangent for round bodies: radius 1 stays visible out to about 1146.
void SystemBody::UpdateVisibility() {
  const double d = fm::Length(fm::Origin(GetFrame()));
  const double tanHalf = std::tan(kVisibleAngle / 2.0);
  bool visible = false;
  switch (kind_) {
    case kBodyStar:
      visible = true;
      break;
    case kBodyPlanet:
      visible = static_cast<const PlanetBody*>(this)->radius / d > tanHalf;
      break;
    case kBodyKind5:
      visible = static_cast<const Kind5Body*>(this)->radius / d > tanHalf;
      break;
    case kBodyRing:
    case kBodyBelt: {
      const RingBody* ring = static_cast<const RingBody*>(this);
      // Measures the apparent width of the band: the outer edge's angular diameter less the inner
      // one's.
      visible = 2.0 * std::atan2(ring->outerRadius, d) - 2.0 * std::atan2(ring->innerRadius, d) > kVisibleAngle;
      break;
    }
    case kBodyStation:
      visible = static_cast<const StationBody*>(this)->radius / d > tanHalf;
      break;
    case kBodyCluster:
      visible = static_cast<const ClusterBody*>(this)->size / d > tanHalf;
      break;
    default:
      break;
  }
  if (visible) {
    flags_ |= kVisible;
  } else {
    flags_ &= static_cast<uint8_t>(~kVisible);
  }
}

// Takes a point in reference space but answers in the ring's own frame, so compare the result with
// a point transformed the same way, as ContainsPoint does. Other kinds yield the origin.
oVector3d SystemBody::NearestRingPoint(const oVector3d& point) const {
  const RingBody* ring = static_cast<const RingBody*>(AsRingOrBelt(const_cast<SystemBody*>(this)));
  if (ring == nullptr) return {0.0, 0.0, 0.0};
  return ring->NearestPointInFrame(fm::InverseTransformPoint(GetFrame(), point));
}

bool SystemBody::NearRing(const oVector3d& point, bool margin) const {
  const RingBody* ring = static_cast<const RingBody*>(AsRingOrBelt(const_cast<SystemBody*>(this)));
  return ring != nullptr && ring->NearInFrame(fm::InverseTransformPoint(GetFrame(), point), margin);
}

bool SystemBody::ContainsPoint(const oVector3d& point) const {
  // A body without a parent contains every point, which ends the upward walk in RebaseToInfluence.
  if (parent_ == nullptr) return true;
  // A ring's frame is centred on its parent, so its influence is measured from the band, not from
  // that centre.
  if (AsRingOrBelt(const_cast<SystemBody*>(this)) != nullptr) {
    const oVector3d q = fm::InverseTransformPoint(GetFrame(), point);
    const oVector3d r = NearestRingPoint(point);
    return fm::Length({q.x - r.x, q.y - r.y, q.z - r.z}) < influenceRadius;
  }
  const oVector3d o = fm::Origin(GetFrame());
  return fm::Length({point.x - o.x, point.y - o.y, point.z - o.z}) < influenceRadius;
}

// The NaN position marks the reference as unset, so the first SetReference skips the rebase.
BodyReference::BodyReference() : address(0), frame(oMatrix44d::Identity()) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  frame.rows[3][0] = frame.rows[3][1] = frame.rows[3][2] = nan;
}

// Moves every body, then composes all frames relative to the reference. Local frames must all be
// written first, since composition reads those of other bodies. A dt of 0 recomposes without
// motion, which is how SetReference uses it.
void StarSystem::Advance(double dt) {
  lastAdvanceTime_ += dt;
  const uint32_t n = bodyTable_.Count();
  if (n == 0) return;
  for (uint32_t i = 0; i < n; ++i) {
    BodyFrameRecord& record = frameRecords_[i];
    bodyTable_[i].body->UpdateFrames(dt, &record.frames[BodyFrameRecord::kLocal],
                                     &record.frames[BodyFrameRecord::kSpin]);
  }
  // The first entry is placed by the system's own frame, replacing whatever its update wrote.
  frameRecords_[0].frames[BodyFrameRecord::kLocal] = frame_;
  oHashSet<uint32_t> done;
  if (referenceBody_ != nullptr && referenceBody_->tableIndex_ >= 0) {
    // Seen from the reference, its body sits at the inverse of the reference frame. Since composed
    // child = local * composed parent, each parent follows by undoing the child's local frame.
    // Unrotated, a reference at x = 3 on a planet at x = 10 puts the planet at -3 and its star at
    // -13.
    oMatrix44d p = fm::InverseRigid(reference_.frame);
    for (SystemBody* b = referenceBody_; b != nullptr; b = b->parent_) {
      const uint32_t i = static_cast<uint32_t>(b->tableIndex_);
      done.FindOrInsert(i);
      frameRecords_[i].frames[BodyFrameRecord::kComposed] = p;
      p = fm::Multiply(fm::InverseRigid(frameRecords_[i].frames[BodyFrameRecord::kLocal]), p);
    }
  } else {
    frameRecords_[0].frames[BodyFrameRecord::kComposed] = frameRecords_[0].frames[BodyFrameRecord::kLocal];
  }
  // Needs a table in which a parent comes before its children and siblings are adjacent: row o
  // must be final before its children use it. Bodies on the reference chain are skipped, as their
  // frames were already set from the reference outwards.
  for (uint32_t o = 0; o < n; ++o) {
    const TableEntry& entry = bodyTable_[o];
    for (uint32_t i = entry.firstChild; i < entry.firstChild + entry.childCount; ++i) {
      if (done.Find(i) != nullptr) continue;
      frameRecords_[i].frames[BodyFrameRecord::kComposed] = fm::Multiply(
          frameRecords_[i].frames[BodyFrameRecord::kLocal], frameRecords_[o].frames[BodyFrameRecord::kComposed]);
    }
  }
  // Stamped once the frames are written: a reader that saw the last stamp
  // before this pass sees a new one after it.
  CountFrameChange();
}

// Returns the transform that carries coordinates held relative to the old reference over to the
// new one, or identity when there was no old one.
oMatrix44d StarSystem::SetReference(const BodyReference& r) {
  const BodyMap::Node* node = bodies_.Find(r.address);
  // A body that is not in this system leaves the reference as it was.
  if (node == nullptr) return oMatrix44d::Identity();
  oMatrix44d x = oMatrix44d::Identity();
  // Has to be computed before reference_ is overwritten, as it needs the old value.
  if (fm::IsFinite(reference_.frame) && reference_.address != 0) x = RebaseTransform(reference_, r);
  referenceBody_ = node->value;
  reference_ = r;
  Advance(0.0);
  UpdateAllVisibility();
  return x;
}

// The composed frames still show the old reference until the next Advance.
void StarSystem::ResetReference() {
  referenceBody_ = nullptr;
  reference_ = BodyReference();
}

oMatrix44d StarSystem::RebaseTransform(const BodyReference& from, const BodyReference& to) const {
  const BodyMap::Node* f = bodies_.Find(from.address);
  const BodyMap::Node* t = bodies_.Find(to.address);
  if (f == nullptr || t == nullptr || f->value->tableIndex_ < 0 || t->value->tableIndex_ < 0) {
    return oMatrix44d::Identity();
  }
  oMatrix44d y = from.frame;
  // Two frames on the same body compare directly: unrotated, from x = 5 to x = 2 gives 3.
  // Otherwise both are taken through the composed frames, which share one space.
  if (from.address != to.address) {
    y = fm::Multiply(from.frame, f->value->GetFrame());
    y = fm::RelativeTo(y, t->value->GetFrame());
  }
  return fm::RelativeTo(y, to.frame);
}

// Depth first, so the deepest body wins, and among overlapping siblings the earlier one. Children
// are searched even where their parent does not contain the point, as a moon may lie outside its
// planet's influence.
SystemBody* StarSystem::FindInfluenceBody(const oVector3d& point, SystemBody* body) const {
  for (SystemBody* child : body->children_) {
    if (SystemBody* deeper = FindInfluenceBody(point, child)) return deeper;
    if (child->ContainsPoint(point)) return child;
  }
  return nullptr;
}

// Re-expresses a reference against the body whose influence holds it; its place and rotation stay
// the same. An unknown body, or one that is still the right owner, returns the input unchanged.
BodyReference StarSystem::RebaseToInfluence(const BodyReference& r) const {
  const BodyMap::Node* node = bodies_.Find(r.address);
  if (node == nullptr || node->value->tableIndex_ < 0) return r;
  SystemBody* own = node->value;
  const oMatrix44d w = fm::Multiply(r.frame, own->GetFrame());
  const oVector3d p = fm::Origin(w);
  SystemBody* found = nullptr;
  if (own->ContainsPoint(p)) {
    found = FindInfluenceBody(p, own);
    if (found == nullptr) return r;
  } else {
    // Climbs to the nearest ancestor that contains the point without looking into that ancestor's
    // other children. Moving from one moon to its sibling therefore takes two calls: up, then
    // down.
    found = own->parent_;
    while (found != nullptr && !found->ContainsPoint(p)) found = found->parent_;
    if (found == nullptr) found = primaryBody_;
  }
  if (found == nullptr || found == own) return r;
  return BodyReference(found->Address(), fm::RelativeTo(w, found->GetFrame()));
}

// Chains local frames up to the root, so the result does not depend on the reference. A null body
// gives identity.
oMatrix44d StarSystem::BodyFrameInSystem(const SystemBody* body) const {
  oMatrix44d m = oMatrix44d::Identity();
  for (const SystemBody* b = body; b != nullptr && b->tableIndex_ >= 0; b = b->parent_) {
    m = fm::Multiply(m, frameRecords_[static_cast<uint32_t>(b->tableIndex_)].frames[BodyFrameRecord::kLocal]);
  }
  return m;
}

oMatrix44d StarSystem::ReferenceRotation() const {
  if (frameRecords_.IsEmpty()) return oMatrix44d::Identity();
  // Cancels the root's local frame, leaving the step from system space to reference space. Without
  // a reference the two frames are equal and the result is identity.
  oMatrix44d m = fm::Multiply(fm::InverseRigid(frameRecords_[0].frames[BodyFrameRecord::kLocal]),
                              frameRecords_[0].frames[BodyFrameRecord::kComposed]);
  m.rows[3][0] = m.rows[3][1] = m.rows[3][2] = 0.0;
  return m;
}
