#include "engine/physics/scene_query.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/physics/body.h"
#include "engine/physics/compound_shape.h"
#include "engine/physics/convex_ray_cast.h"
#include "engine/physics/mesh_ray_sweep.h"
#include "engine/physics/pair_collider.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/query_tree.h"
#include "engine/physics/support_mapping.h"
#include "engine/physics/triangle_mesh.h"
#include "engine/physics/triangle_mesh_shape.h"

namespace oPhysics {

namespace {

// The largest temporary list of one mesh or compound.
constexpr uint32_t kMaxTemporaryHits = 64;

oVector4 Plain(oVector4 v) { return oVector4(v.x(), v.y(), v.z(), 0.0f); }
oVector4 ToLocal(const oMatrix44& m, oVector4 v) {
  return oVector4(Dot3f(m.rows[0], v), Dot3f(m.rows[1], v), Dot3f(m.rows[2], v), 0.0f);
}
oVector4 RotateOut(const oMatrix44& m, oVector4 v) {
  return Plain(m.rows[0] * v.x() + m.rows[1] * v.y() + m.rows[2] * v.z());
}
oVector4 PointOut(const oMatrix44& m, oVector4 v) { return RotateOut(m, v) + Plain(m.translation); }

uint32_t DistanceBits(float d) {
  uint32_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}
// Ray distances compare as the bits of non-negative floats, sweeps as floats.
bool Nearer(const RayHit& a, const RayHit& b) { return DistanceBits(a.distance) < DistanceBits(b.distance); }
bool Nearer(const SweepHit& a, const SweepHit& b) { return a.distance < b.distance; }

bool SlabPasses(const Ray& ray, oVector4 mn, oVector4 mx) {
  const oVector4 t1 = mn * ray.inverseDelta + ray.slabOffset;
  const oVector4 t2 = mx * ray.inverseDelta + ray.slabOffset;
  const oVector4 lo = Max4(Min4(t1, t2), oVector4::Zero());
  const oVector4 hi = Max4(t1, t2);
  // Largest entry and smallest exit over x, y and z (lane x of each).
  const oVector4 enter = Max4(lo, Max4(_mm_shuffle_ps(lo.v, lo.v, _MM_SHUFFLE(3, 0, 2, 1)),
                                       _mm_shuffle_ps(lo.v, lo.v, _MM_SHUFFLE(3, 1, 0, 2))));
  const oVector4 exit = Min4(hi, Min4(_mm_shuffle_ps(hi.v, hi.v, _MM_SHUFFLE(3, 0, 2, 1)),
                                      _mm_shuffle_ps(hi.v, hi.v, _MM_SHUFFLE(3, 1, 0, 2))));
  const float e = enter.x();
  return exit.x() >= e && e <= 1.0f;
}

bool MultiHitShape(const Shape* shape) {
  return shape->Type() == ShapeType::TriangleMesh || shape->Type() == ShapeType::Compound ||
         (shape->Type() == ShapeType::Custom && !shape->IsConvex());
}

void AddRayHit(const RayCastContext& c, const BodyProxy& side, oVector4 point, oVector4 normal, float t,
               uint32_t part) {
  c.hits->Insert(RayHit{point, normal, side.shape, side.owner, t, part});
}

uint32_t RayCastSphere(const RayCastContext& c, const BodyProxy& side, oVector4 centre, float r) {
  const Ray& ray = *c.ray;
  const oVector4 m = Plain(centre - ray.origin);
  const float s = Dot3f(ray.direction, m);
  const oVector4 perpendicular = m - ray.direction * s;
  const float d2 = Dot3f(perpendicular, perpendicular);
  if (d2 > r * r) return 0;
  const float t = s - std::sqrt(r * r - d2);
  if (t > ray.length || !(t > 0.0f)) return 0;
  const oVector4 point = ray.origin + ray.direction * t;
  AddRayHit(c, side, Plain(point), Plain(point - centre) * (1.0f / r), t, 0);
  return 1;
}

uint32_t RayCastBox(const RayCastContext& c, const BodyProxy& side, oVector4 halfExtents) {
  const Ray& ray = *c.ray;
  const oMatrix44& m = side.transform;
  const oVector4 rel = Plain(ray.origin - m.translation);
  float tNear = 0.0f;
  float tFar = ray.length;
  int face = -1;
  float faceSign = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float q = Dot3f(m.rows[i], rel);
    const float v = Dot3f(m.rows[i], ray.direction);
    const float h = halfExtents.Lane(i);
    if (std::fabs(v) <= 1e-9f) {
      if (q < -h || q > h) return 0;
      continue;
    }
    const float tPlus = (h - q) / v;
    const float tMinus = (-h - q) / v;
    if (v > 0.0f) {
      if (tMinus > tNear) {
        tNear = tMinus;
        face = i;
        faceSign = -1.0f;
      }
      tFar = std::fmin(tFar, tPlus);
    } else {
      if (tPlus > tNear) {
        tNear = tPlus;
        face = i;
        faceSign = 1.0f;
      }
      tFar = std::fmin(tFar, tMinus);
    }
  }
  if (!(tFar >= tNear) || !(tNear > 1e-9f) || face < 0) return 0;
  AddRayHit(c, side, Plain(ray.origin + ray.direction * tNear), Plain(m.rows[face] * faceSign), tNear, 0);
  return 1;
}

uint32_t RayCastCapsule(const RayCastContext& c, const BodyProxy& side, float r, float length) {
  const Ray& ray = *c.ray;
  const oMatrix44& m = side.transform;
  const oVector4 centre = Plain(m.translation);
  const oVector4 axis = Plain(m.rows[2]);
  const oVector4 b = centre - axis * (length * 0.5f);
  const oVector4 e = centre + axis * (length * 0.5f);
  const oVector4 s = e - b;
  const float s2 = Dot3f(s, s);
  if (s2 <= 1e-9f) return RayCastSphere(c, side, centre, r);
  const oVector4 o = Plain(ray.origin);
  const oVector4 u = ray.direction;
  float best = FLT_MAX;
  oVector4 axisPoint = centre;
  const oVector4 bo = b - o;
  const float a0 = Dot3f(u, m.rows[0]);
  const float g = Dot3f(u, m.rows[1]);
  const float k = Dot3f(bo, m.rows[0]);
  const float mm = Dot3f(bo, m.rows[1]);
  const float aa = a0 * a0 + g * g;
  if (aa > 1e-9f) {
    const float bb = 2.0f * (a0 * k + g * mm);
    const float disc = bb * bb - 4.0f * aa * (k * k + mm * mm - r * r);
    if (disc < 0.0f || (bb + std::sqrt(disc)) / (2.0f * aa) < 0.0f) return 0;
    const float t = std::fmax(0.0f, (bb - std::sqrt(disc)) / (2.0f * aa));
    if (t > ray.length) return 0;
    const float w = t * Dot3f(u, s) - Dot3f(bo, s);
    if (w >= 0.0f && w <= s2) {
      best = t;
      axisPoint = b + s * (w / s2);
    }
  }
  const oVector4 ends[2] = {b, e};
  for (const oVector4& end : ends) {
    const float kk = Dot3f(u, end - o);
    const oVector4 off = end - o - u * kk;
    const float p = Dot3f(off, off);
    if (p > r * r || kk < -std::sqrt(r * r - p)) continue;
    const float t = std::fmax(0.0f, kk - std::sqrt(r * r - p));
    if (t <= ray.length && t < best) {
      best = t;
      axisPoint = end;
    }
  }
  if (best > ray.length || best <= 1e-9f) return 0;
  const oVector4 point = o + u * best;
  AddRayHit(c, side, point, Normalise3(point - axisPoint), best, 0);
  return 1;
}

uint32_t RayCastConvexSide(const RayCastContext& c, const BodyProxy& side) {
  SupportMapping mapping;
  MakeSupportMapping(&mapping, *side.shape, side.transform);
  float t;
  oVector4 normal;
  if (!RayCastConvex(c.ray->origin, c.ray->direction, c.ray->length, mapping, &t, &normal)) return 0;
  if (!(t > 0.0f) || t > c.ray->length) return 0;
  AddRayHit(c, side, Plain(c.ray->origin + c.ray->direction * t), normal, t, 0);
  return 1;
}

struct MeshRayContext {
  const MeshQuery* query;
  const TriangleMesh* mesh;
  Ray* local;
  const RayCastContext* cast;
  const BodyProxy* side;
  uint32_t added;
};

bool FinitePlane(const oVector4& p) {
  return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()) && std::isfinite(p.w());
}

void MeshRayCallback(void* context, const uint16_t* triangles, uint32_t count, uint8_t* /*stop*/) {
  auto* c = static_cast<MeshRayContext*>(context);
  MeshTriangle gathered[kMeshBatch];
  uint32_t flags[kMeshBatch];
  c->query->GatherTrianglesOnRay(triangles, count, gathered, *c->local, flags);
  for (uint32_t i = 0; i < count; ++i) {
    if (flags[i] == 0 || !FinitePlane(gathered[i].plane)) continue;  // missed, or no area
    float s;
    oVector4 normal;
    if (!RayTriangleIntersect(*c->local, gathered[i], &s, &normal) || s > c->local->length) continue;
    const oMatrix44& w = c->side->transform;
    AddRayHit(*c->cast, *c->side, PointOut(w, c->local->origin + c->local->direction * s), RotateOut(w, normal), s,
              c->mesh->GetTriangleValue(triangles[i]));
    ++c->added;
  }
  // Once the list is full nothing beyond its farthest hit can enter: the
  // rest of the walk follows the shortened ray.
  const RayHitList& list = *c->cast->hits;
  if (list.Full() && list.count > 0) {
    const float last = list.items[list.count - 1].distance;
    if (last < c->local->length) c->local->Set(c->local->origin, c->local->direction, last);
  }
}

uint32_t RayCastMeshSide(const RayCastContext& c, const BodyProxy& side) {
  const TriangleMesh* mesh = static_cast<const TriangleMeshShape*>(side.shape)->Mesh();
  if (mesh == nullptr) return 0;
  const oMatrix44& w = side.transform;
  Ray local;
  local.Set(ToLocal(w, Plain(c.ray->origin - w.translation)), ToLocal(w, c.ray->direction), c.ray->length);
  const MeshQuery query(mesh);
  MeshRayContext context{&query, mesh, &local, &c, &side, 0};
  query.QueryRay(local, &context, MeshRayCallback);
  return context.added;
}

uint32_t RayCastCompound(const RayCastContext& c, const BodyProxy& side) {
  const auto* compound = static_cast<const CompoundShape*>(side.shape);
  uint32_t added = 0;
  for (const CompoundChild& child : compound->Children()) {
    if (((c.word1 & child.filter.category) | (child.filter.mask & c.word0)) == 0) continue;
    BodyProxy childSide;
    childSide.body = side.body;
    childSide.owner = side.owner;
    childSide.shape = child.shape;
    childSide.transform = ComposeTransform(child.local, side.transform);
    childSide.filter = child.filter;
    added += RayCastShape(c, childSide);
  }
  return added;
}

struct MeshSweepContext {
  const MeshQuery* query;
  const TriangleMesh* mesh;
  Ray local;
  float radius;
  SweepHitList* hits;
  const BodyProxy* side;
  uint32_t added;
};

void MeshSweepCallback(void* context, const uint16_t* triangles, uint32_t count, uint8_t* /*stop*/) {
  auto* c = static_cast<MeshSweepContext*>(context);
  MeshTriangle gathered[kMeshBatch];
  c->query->GatherTriangles(triangles, count, gathered);
  // Groups of triangles whose widened boxes the sweep misses are passed
  // over before the exact tests.
  const bool filtered = !c->mesh->tree.IsNull();
  uint32_t taken = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (i % kSweepGroup == 0) {
      const uint32_t n = count - i < kSweepGroup ? count - i : kSweepGroup;
      taken = filtered ? SweepCandidates(c->local, c->radius, gathered + i, n) : ~0u;
    }
    if ((taken & (1u << (i % kSweepGroup))) == 0) continue;
    if (!FinitePlane(gathered[i].plane)) continue;
    SphereSweepHit h;
    if (!SweepSphereTriangle(c->local, c->radius, gathered[i], &h) || !(h.distance > 0.0f)) continue;
    const oMatrix44& w = c->side->transform;
    c->hits->Insert(SweepHit{c->side->owner, PointOut(w, h.centre), PointOut(w, h.point), RotateOut(w, h.normal),
                             h.distance, c->side->shape, c->mesh->GetTriangleValue(triangles[i])});
    ++c->added;
  }
}

}  // namespace

template <typename Hit>
void QueryHitList<Hit>::Insert(const Hit& hit) {
  if (capacity == 0) return;
  int32_t at;
  if (!Full()) {
    at = count++;
  } else {
    if (!Nearer(hit, items[count - 1])) return;
    at = count - 1;
  }
  while (at > 0 && Nearer(hit, items[at - 1])) {
    items[at] = items[at - 1];
    --at;
  }
  items[at] = hit;
}

template <typename Hit>
void QueryHitList<Hit>::Merge(const QueryHitList& other) {
  for (int32_t i = 0; i < other.count; ++i) {
    if (Full() && !Nearer(other.items[i], items[count - 1])) return;
    Insert(other.items[i]);
  }
}

template struct QueryHitList<RayHit>;
template struct QueryHitList<SweepHit>;

Ray MakeRay(oVector4 a, oVector4 b) {
  const oVector4 delta = Plain(b - a);
  const float length = Length3f(delta);
  Ray ray;
  ray.Set(Plain(a), length > 0.0f ? delta * (1.0f / length) : oVector4(1.0f, 0.0f, 0.0f), length);
  return ray;
}

Body* SceneQuery::LeafBody(const QueryVisit& visit) { return visit.node->object; }

BodyProxy QuerySideOf(Body* body) {
  BodyProxy side;
  side.body = body;
  side.owner = body;
  side.shape = body->GetShape();
  side.transform = body->GetShapeWorldTransform();
  side.filter = body->GetCollisionFilter();
  return side;
}

uint32_t RayCastShape(const RayCastContext& c, const BodyProxy& side) {
  if (side.shape == nullptr) return 0;
  if (((c.word1 & side.filter.category) | (side.filter.mask & c.word0)) == 0) return 0;
  if (side.owner != nullptr && side.owner->IsHidden()) return 0;
  switch (side.shape->Type()) {
    case ShapeType::Sphere:
      return RayCastSphere(c, side, Plain(side.transform.translation),
                           static_cast<const SphereShape*>(side.shape)->radius);
    case ShapeType::Box:
      return RayCastBox(c, side, static_cast<const BoxShape*>(side.shape)->size * 0.5f);
    case ShapeType::Capsule: {
      const auto* capsule = static_cast<const CapsuleShape*>(side.shape);
      return RayCastCapsule(c, side, capsule->radius, capsule->length);
    }
    case ShapeType::TriangleMesh:
      return RayCastMeshSide(c, side);
    case ShapeType::Compound:
      return RayCastCompound(c, side);
    default:
      return side.shape->IsConvex() ? RayCastConvexSide(c, side) : 0;
  }
}

uint32_t SweepSphereShape(const BodyProxy& side, SweepHitList* hits, oVector4 from, oVector4 to, float radius,
                          uint32_t mask) {
  if (side.shape == nullptr || (mask & side.filter.category) == 0) return 0;
  switch (side.shape->Type()) {
    case ShapeType::TriangleMesh: {
      const TriangleMesh* mesh = static_cast<const TriangleMeshShape*>(side.shape)->Mesh();
      if (mesh == nullptr) return 0;
      const oMatrix44& w = side.transform;
      const oVector4 a = ToLocal(w, Plain(from - w.translation));
      const oVector4 b = ToLocal(w, Plain(to - w.translation));
      const float length = Length3f(b - a);
      oVector4 direction = (b - a) * (1.0f / length);
      if (!std::isfinite(direction.x()) || !std::isfinite(direction.y()) || !std::isfinite(direction.z())) {
        direction = oVector4(0.0f, 0.0f, 1.0f);
      }
      const MeshQuery query(mesh);
      MeshSweepContext context{&query, mesh, {}, radius, hits, &side, 0};
      context.local.Set(a, direction, length);
      const oVector4 r(radius, radius, radius, 0.0f);
      const oVector4 mn = Min4(a, b) - r;
      const oVector4 mx = Max4(a, b) + r;
      const float boxMin[3] = {mn.x(), mn.y(), mn.z()};
      const float boxMax[3] = {mx.x(), mx.y(), mx.z()};
      query.QueryBox(boxMin, boxMax, &context, MeshSweepCallback);
      return context.added;
    }
    case ShapeType::Compound: {
      uint32_t added = 0;
      for (const CompoundChild& child : static_cast<const CompoundShape*>(side.shape)->Children()) {
        if ((child.filter.category & mask) == 0) continue;
        BodyProxy childSide;
        childSide.body = side.body;
        childSide.owner = side.owner;
        childSide.shape = child.shape;
        childSide.transform = ComposeTransform(child.local, side.transform);
        childSide.filter = child.filter;
        added += SweepSphereShape(childSide, hits, from, to, radius, mask);
      }
      return added;
    }
    default: {
      if (!side.shape->IsConvex()) return 0;
      SupportMapping mapping;
      MakeSupportMapping(&mapping, *side.shape, side.transform);
      float lambda;
      oVector4 normal;
      if (!SweepSphereConvex(Plain(from), Plain(to), radius, mapping, &lambda, &normal)) return 0;
      const float distance = lambda * Length3f(Plain(to - from));
      if (!(distance > 0.0f)) return 0;
      const oVector4 centre = Plain(from + (to - from) * lambda);
      hits->Insert(SweepHit{side.owner, centre, centre - normal * radius, normal, distance, side.shape, 0});
      return 1;
    }
  }
}

bool TestRaySegmentBox(const oAabb& box, const QueryVisit& visit) {
  return SlabPasses(static_cast<const RayCastQuery*>(visit.query)->ray, box.min, box.max);
}

bool BoxCountQuery::TestBox(const oAabb& box, const QueryVisit& visit) {
  return static_cast<const BoxCountQuery*>(visit.query)->box.Meets(box);
}

bool BodyOverlapQuery::TestBox(const oAabb& box, const QueryVisit& visit) {
  return static_cast<const BodyOverlapQuery*>(visit.query)->box.Meets(box);
}

RayCastQuery::RayCastQuery(oVector4 from, oVector4 to, RayHit* hitArray, uint32_t capacity, uint32_t mask,
                           uint32_t maxPerBody)
    : SceneQuery(kQueryRayCast, TestRaySegmentBox, VisitLeaf),
      filterWord1(mask),
      hits(hitArray, capacity),
      ray(MakeRay(from, to)),
      maxHitsPerBody(maxPerBody) {}

void RayCastQuery::Reset() {
  resultCount = 0;
  hits.count = 0;
}

void RayCastQuery::SetRay(oVector4 from, oVector4 to) { ray = MakeRay(from, to); }

int32_t RayCastQuery::VisitLeaf(const QueryVisit& visit) {
  auto* q = static_cast<RayCastQuery*>(visit.query);
  Body* body = LeafBody(visit);
  const int32_t before = q->hits.count;
  const BodyProxy side = QuerySideOf(body);
  if (side.shape != nullptr && q->maxHitsPerBody < q->hits.capacity && MultiHitShape(side.shape)) {
    RayHit temporary[kMaxTemporaryHits];
    const uint32_t limit = q->maxHitsPerBody < kMaxTemporaryHits ? q->maxHitsPerBody : kMaxTemporaryHits;
    RayHitList list(temporary, limit);
    RayCastShape(RayCastContext{&q->ray, q->filterWord0, q->filterWord1, &list}, side);
    q->hits.Merge(list);
  } else {
    RayCastShape(RayCastContext{&q->ray, q->filterWord0, q->filterWord1, &q->hits}, side);
  }
  // A full list shortens the ray to its farthest hit.
  if (q->hits.Full() && q->hits.count > 0) {
    const float last = q->hits.items[q->hits.count - 1].distance;
    if (last < q->ray.length) q->ray.Set(q->ray.origin, q->ray.direction, last);
  }
  const int32_t grew = q->hits.count - before;
  q->resultCount += grew;
  return grew;
}

SphereSweepQuery::SphereSweepQuery(oVector4 fromPoint, oVector4 toPoint, oVector4 radiusVector, SweepHit* hitArray,
                                   uint32_t capacity, uint32_t queryMask, uint32_t maxPerBody)
    : SceneQuery(kQuerySphereSweep, TestBox, VisitLeaf),
      from(fromPoint),
      to(toPoint),
      radius(radiusVector),
      mask(queryMask),
      hits(hitArray, capacity),
      maxHitsPerBody(maxPerBody),
      ray(MakeRay(fromPoint, toPoint)),
      radius4(oVector4::Splat(radiusVector.x())) {}

void SphereSweepQuery::Reset() {
  resultCount = 0;
  hits.count = 0;
}

bool SphereSweepQuery::TestBox(const oAabb& box, const QueryVisit& visit) {
  const auto* q = static_cast<const SphereSweepQuery*>(visit.query);
  return SlabPasses(q->ray, box.min - q->radius4, box.max + q->radius4);
}

int32_t SphereSweepQuery::VisitLeaf(const QueryVisit& visit) {
  auto* q = static_cast<SphereSweepQuery*>(visit.query);
  Body* body = LeafBody(visit);
  if (body->IsHidden()) return 0;
  const int32_t before = q->hits.count;
  const BodyProxy side = QuerySideOf(body);
  const float r = q->radius.x();
  if (side.shape != nullptr && q->maxHitsPerBody < q->hits.capacity && MultiHitShape(side.shape)) {
    SweepHit temporary[kMaxTemporaryHits];
    const uint32_t limit = q->maxHitsPerBody < kMaxTemporaryHits ? q->maxHitsPerBody : kMaxTemporaryHits;
    SweepHitList list(temporary, limit);
    SweepSphereShape(side, &list, q->from, q->to, r, q->mask);
    q->hits.Merge(list);
  } else {
    SweepSphereShape(side, &q->hits, q->from, q->to, r, q->mask);
  }
  const int32_t grew = q->hits.count - before;
  q->resultCount += grew;
  return grew;
}

BoxCountQuery::BoxCountQuery(const oAabb& queryBox) : SceneQuery(kQueryBox, TestBox, CountVisibleHits), box(queryBox) {}

int32_t BoxCountQuery::CountVisibleHits(const QueryVisit& visit) {
  if (LeafBody(visit)->IsHidden()) return 0;
  ++visit.query->resultCount;
  return 1;
}

BodyOverlapQuery::BodyOverlapQuery(const oAabb& queryBox, Body** bodyArray, uint32_t arrayCapacity, uint32_t queryMask)
    : SceneQuery(kQueryBox, TestBox, Collect),
      box(queryBox),
      bodies(bodyArray),
      capacity(arrayCapacity),
      mask(queryMask) {}

int32_t BodyOverlapQuery::Collect(const QueryVisit& visit) {
  auto* q = static_cast<BodyOverlapQuery*>(visit.query);
  Body* body = LeafBody(visit);
  if (static_cast<uint32_t>(q->resultCount) >= q->capacity) return 0;
  if ((q->mask & body->GetCollisionFilter().category) == 0 || body->IsHidden()) return 0;
  q->bodies[q->resultCount++] = body;
  return 1;
}

bool CollideBodyPair(Body* a, Body* b) {
  if (a == nullptr || b == nullptr || a->GetShape() == nullptr || b->GetShape() == nullptr) return false;
  BodyProxy sides[2] = {QuerySideOf(a), QuerySideOf(b)};
  // Two bodies that are not sensors are tested as if one of them were: the
  // side of the first when its shape is convex, else the second. That side
  // then no longer refuses pairs.
  bool sensorStandIn[2] = {false, false};
  if (a->MotionType() != 2 && b->MotionType() != 2) sensorStandIn[a->GetShape()->IsConvex() ? 0 : 1] = true;
  const CollisionFilter& fa = sides[0].filter;
  const CollisionFilter& fb = sides[1].filter;
  if (((fb.category & fa.mask) | (fb.mask & fa.category)) == 0) return false;
  for (int i = 0; i < 2; ++i) {
    if (!sensorStandIn[i] && (sides[i].owner->objectFlags & kObjectNoPairs) != 0) return false;
  }
  PairCollider collider;
  collider.overlapOnly = true;
  collider.stop = false;
  collider.Dispatch(sides[0], sides[1]);
  return collider.stop;
}

BodyContactQuery::BodyContactQuery(Body* queryBody, Body** array, uint32_t arrayCapacity)
    : SceneQuery(kQueryBodyContact, TestBox, VisitLeaf),
      body(queryBody),
      results(array),
      capacity(arrayCapacity),
      ownsArray(0),
      box{oVector4::Splat(FLT_MAX), oVector4::Splat(-FLT_MAX)} {
  if (results == nullptr) {
    if (capacity < (1u << 30)) {
      results = new Body*[capacity == 0 ? 1 : capacity];
      ownsArray = 1;
    } else {
      capacity = 0;  // the request fails: the query records nothing
    }
  }
}

BodyContactQuery::~BodyContactQuery() {
  if (ownsArray != 0) delete[] results;
}

void BodyContactQuery::Reset() {
  resultCount = 0;
  body->UpdateWorldBounds();
  box = body->GetWorldBounds();
}

bool BodyContactQuery::TestBox(const oAabb& nodeBox, const QueryVisit& visit) {
  return static_cast<const BodyContactQuery*>(visit.query)->box.Meets(nodeBox);
}

int32_t BodyContactQuery::VisitLeaf(const QueryVisit& visit) {
  auto* q = static_cast<BodyContactQuery*>(visit.query);
  if (static_cast<uint32_t>(q->resultCount) >= q->capacity) return 0;
  Body* leaf = LeafBody(visit);
  if (!CollideBodyPair(leaf, q->body)) return 0;
  q->results[q->resultCount++] = leaf;
  if (static_cast<uint32_t>(q->resultCount) >= q->capacity) {
    // Full: no node passes the box test any more.
    q->box.min = oVector4::Splat(FLT_MAX);
    q->box.max = oVector4::Splat(FLT_MAX);
  }
  return 1;
}

ExcludingQuery::ExcludingQuery(SceneQuery* innerQuery)
    : SceneQuery(innerQuery->kind, TestBox, VisitLeaf), inner(innerQuery) {}

void ExcludingQuery::Reset() {
  inner->Reset();
  resultCount = 0;
}

bool ExcludingQuery::AddExcluded(const Body* body) { return excluded.FindOrInsert(body).inserted; }

bool ExcludingQuery::TestBox(const oAabb& box, const QueryVisit& visit) {
  auto* q = static_cast<ExcludingQuery*>(visit.query);
  if (!q->inner->boxTest(box, QueryVisit{q->inner, visit.node})) return false;
  if (visit.node->kind != kTreeNodeLeaf) return true;
  return q->excluded.Find(visit.node->object) == nullptr;
}

int32_t ExcludingQuery::VisitLeaf(const QueryVisit& visit) {
  auto* q = static_cast<ExcludingQuery*>(visit.query);
  return q->inner->leafFunction(QueryVisit{q->inner, visit.node});
}

}  // namespace oPhysics
