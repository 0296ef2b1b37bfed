/*
 * Builds contact records and measures them again as the bodies move. InitContact keeps each side's
 * point in that side's frame and the normal in side B's, so ContactDepth, ContactWorldPoint and
 * IsStillValid can carry them back to world space under newer transforms. InitContact does not
 * store the depth; it is recovered as the separation of the two points along the normal.
 */
#include "engine/physics/contact_operations.h"

#include "engine/physics/body.h"
#include "engine/physics/persistent_manifold.h"

namespace oPhysics {

namespace {

oVector4 LocalPoint(const oMatrix44& m, oVector4 p) {
  // The rows must be perpendicular unit vectors, since projecting onto them undoes the transform
  // only then.
  const oVector4 d = p - m.translation;
  return oVector4(Dot3f(d, m.rows[0]), Dot3f(d, m.rows[1]), Dot3f(d, m.rows[2]), 0.0f);
}

oVector4 LocalVector(const oMatrix44& m, oVector4 v) {
  return oVector4(Dot3f(v, m.rows[0]), Dot3f(v, m.rows[1]), Dot3f(v, m.rows[2]), 0.0f);
}

oVector4 WorldPoint(const oMatrix44& m, oVector4 p) { return ClearW(m.TransformPoint(p)); }

}  // namespace

oMatrix44 BodyTransform(const Body* body) { return body != nullptr ? body->transform : oMatrix44::Identity(); }

void InitContact(Contact* c, oVector4 point, oVector4 normal, float depth, uint32_t feature, Body* bodyA, Body* bodyB,
                 Shape* shapeA, Shape* shapeB, const oMatrix44& transformA, const oMatrix44& transformB) {
  c->shapeA = shapeA;
  c->shapeB = shapeB;
  c->bodyA = bodyA;
  c->bodyB = bodyB;
  c->feature = feature;
  c->carried = nullptr;
  // With normal (0, 1, 0), a point at height 1 and depth 0.2, A's point lies at 0.9 and B's at
  // 1.1, so ContactDepth gives 0.2 back.
  c->pointA = LocalPoint(transformA, point - normal * (depth * 0.5f));
  c->pointB = LocalPoint(transformB, point + normal * (depth * 0.5f));
  c->normal = LocalVector(transformB, normal);
}

void SwapSides(Contact* c, const oMatrix44& oldA, const oMatrix44& oldB) {
  // Taken to world space while the normal still belongs to the old side B. Reversing it together
  // with the exchange of the points leaves the sign of the depth unchanged.
  const oVector4 worldNormal = ClearW(oldB.TransformVector(c->normal));
  Shape* shape = c->shapeA;
  c->shapeA = c->shapeB;
  c->shapeB = shape;
  Body* body = c->bodyA;
  c->bodyA = c->bodyB;
  c->bodyB = body;
  const uint32_t part = c->partIdA;
  c->partIdA = c->partIdB;
  c->partIdB = part;
  const oVector4 point = c->pointA;
  c->pointA = c->pointB;
  c->pointB = point;
  c->normal = LocalVector(oldA, oVector4::Zero() - worldNormal);
}

void SwapSidesInPlace(Contact* c) { SwapSides(c, BodyTransform(c->bodyA), BodyTransform(c->bodyB)); }

float ContactDepth(const Contact& c, const oMatrix44& transformA, const oMatrix44& transformB) {
  const oVector4 d = WorldPoint(transformB, c.pointB) - WorldPoint(transformA, c.pointA);
  return Dot3f(d, transformB.TransformVector(c.normal));
}

oVector4 ContactWorldNormal(const Contact& c) {
  return c.bodyB != nullptr ? ClearW(c.bodyB->transform.TransformVector(c.normal)) : ClearW(c.normal);
}

oVector4 ContactWorldPoint(const Contact& c, const oMatrix44& transformA, const oMatrix44& transformB) {
  return (WorldPoint(transformA, c.pointA) + WorldPoint(transformB, c.pointB)) * 0.5f;
}

bool ContactsMatch(const Contact& older, const Contact& newer, float tolerance) {
  if (older.bodyA != newer.bodyA || older.bodyB != newer.bodyB || older.feature != newer.feature) return false;
  const oVector4 da = older.pointA - newer.pointA;
  const oVector4 db = older.pointB - newer.pointB;
  const float t2 = tolerance * tolerance;
  return Dot3f(da, da) < t2 && Dot3f(db, db) < t2;
}

bool IsStillValid(const Contact& older, const PersistentManifold& previous) {
  const oMatrix44 ta = BodyTransform(older.bodyA);
  const oMatrix44 tb = BodyTransform(older.bodyB);
  const oVector4 d = WorldPoint(tb, older.pointB) - WorldPoint(ta, older.pointA);
  // Written as a negated less-than so that a NaN distance also rejects the contact.
  if (!(Dot3f(d, d) < previous.maxPointDistance)) return false;
  const oVector4 n = ClearW(tb.TransformVector(older.normal));
  const float depth = Dot3f(d, n);
  const oVector4 t = d - n * depth;
  if (!(Dot3f(t, t) < previous.maxTangentialDrift)) return false;
  // With an allowance of -0.015, a contact with feature bit 0 set survives a gap of 0.01 (depth
  // -0.01), while one without the bit needs a depth above zero.
  const float allowance = (older.feature & 1u) != 0 ? previous.separationAllowance : 0.0f;
  return depth > allowance;
}

}  // namespace oPhysics
