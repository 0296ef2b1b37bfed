// Scene queries: the objects that the world runs through its query tree to
// answer geometric questions between steps. Every query starts with the
// SceneQuery header (a box test and a leaf function); the tree calls the box
// test on each node it reaches and the leaf function on each body leaf whose
// box passed. Ray casts and sphere sweeps keep bounded hit lists sorted by
// distance in caller-owned arrays; a full ray list shortens the ray so that
// the rest of the walk only visits nearer bodies. Box queries count or
// collect bodies; ExcludingQuery wraps another query and ignores a set of
// bodies.
//
// A query object is used by one thread at a time; the world runs it under
// its lock in shared mode (World::RunQuery, RayCast, SweepSphere). The
// single-body routines take no lock: their callers hold the world lock or
// own the bodies. Nothing reports an error: misses and filtered bodies add
// nothing, and a full list drops its farthest hits.
#pragma once

#include <cstdint>

#include "engine/physics/mesh_query.h"
#include "engine/physics/shape.h"
#include "src/core/containers/hash_map.h"
#include "src/core/maths/vector.h"

namespace oPhysics {

class Body;
class SceneQuery;
struct AabbTreeNode;
struct BodyProxy;

constexpr uint32_t kQueryRayCast = 0;
constexpr uint32_t kQuerySphereSweep = 1;
constexpr uint32_t kQueryBox = 2;
constexpr uint32_t kQueryBodyContact = 3;

constexpr uint32_t kQueryStateQueued = 1;
constexpr uint32_t kQueryStateRunning = 2;
constexpr uint32_t kQueryStateIdle = 4;

// What both functions of a query see: the query and the tree node.
struct QueryVisit {
  SceneQuery* query;
  const AabbTreeNode* node;
};
using QueryBoxTest = bool (*)(const oAabb& box, const QueryVisit& visit);
using QueryLeafFunction = int32_t (*)(const QueryVisit& visit);

class SceneQuery {
 public:
  SceneQuery(uint32_t queryKind, QueryBoxTest test, QueryLeafFunction leaf)
      : boxTest(test), leafFunction(leaf), kind(queryKind) {}
  SceneQuery(const SceneQuery&) = delete;
  SceneQuery& operator=(const SceneQuery&) = delete;
  virtual ~SceneQuery() = default;
  virtual void Reset() { resultCount = 0; }
  virtual int32_t GetResultCount() const { return resultCount; }

  // The leaf's body.
  static Body* LeafBody(const QueryVisit& visit);

  QueryBoxTest boxTest;
  QueryLeafFunction leafFunction;
  int32_t resultCount = 0;
  uint32_t kind;
  uint32_t state = kQueryStateIdle;
};

struct RayHit {
  oVector4 point;
  oVector4 normal;  // unit, world
  const Shape* shape;
  Body* body;
  float distance;   // from the ray's origin
  uint32_t partId;  // a mesh triangle's value, else 0
};

struct SweepHit {
  Body* body;
  oVector4 centre;  // of the sphere at the touch
  oVector4 point;   // on the shape
  oVector4 normal;  // unit, from the shape toward the sphere
  float distance;   // travelled by the sphere's centre
  const Shape* shape;
  uint32_t partId;
};

// A bounded list sorted by ascending distance over the caller's array. A hit
// that finds the list full replaces the last entry only when it is nearer;
// an equal distance keeps the older hit first.
template <typename Hit>
struct QueryHitList {
  int32_t count = 0;
  Hit* items = nullptr;
  uint32_t capacity = 0;

  QueryHitList() = default;
  QueryHitList(Hit* array, uint32_t arrayCapacity) : items(array), capacity(arrayCapacity) {}
  bool Full() const { return static_cast<uint32_t>(count) >= capacity; }
  void Insert(const Hit& hit);
  // The hits of a temporary list in their order, until one can no longer
  // enter a full list.
  void Merge(const QueryHitList& other);
};
using RayHitList = QueryHitList<RayHit>;
using SweepHitList = QueryHitList<SweepHit>;

// A ray from a to b: unit direction ((1, 0, 0) for a zero length), length,
// and slab fields running from 0 at a to 1 at b.
Ray MakeRay(oVector4 a, oVector4 b);

struct RayCastContext {
  const Ray* ray;
  uint32_t word0;  // categories of the ray
  uint32_t word1;  // mask of the ray
  RayHitList* hits;
};

// One side cast into the context's list (sphere, box, capsule, convex
// shapes, meshes, compounds); returns the number of hits added.
uint32_t RayCastShape(const RayCastContext& context, const BodyProxy& side);
// A sphere of the radius swept from `from` to `to` against one side, for
// categories meeting mask; returns the number of hits added.
uint32_t SweepSphereShape(const BodyProxy& side, SweepHitList* hits, oVector4 from, oVector4 to, float radius,
                          uint32_t mask);
// The pair side of a body: its shape, itself as body and owner, its shape's
// world transform and its effective filter.
BodyProxy QuerySideOf(Body* body);

// The ray query's box test: the segment's slabs meet the node's box.
bool TestRaySegmentBox(const oAabb& box, const QueryVisit& visit);

class RayCastQuery : public SceneQuery {
 public:
  // A ray from `from` to `to` for bodies whose categories meet mask, at most
  // maxHitsPerBody of them from one mesh or compound.
  RayCastQuery(oVector4 from, oVector4 to, RayHit* hitArray, uint32_t capacity, uint32_t mask, uint32_t maxHitsPerBody);
  void Reset() override;
  void SetRay(oVector4 from, oVector4 to);
  static int32_t VisitLeaf(const QueryVisit& visit);

  uint32_t filterWord0 = 0;
  uint32_t filterWord1;
  RayHitList hits;
  Ray ray;
  uint32_t maxHitsPerBody;
};

class SphereSweepQuery : public SceneQuery {
 public:
  SphereSweepQuery(oVector4 from, oVector4 to, oVector4 radius, SweepHit* hitArray, uint32_t capacity, uint32_t mask,
                   uint32_t maxHitsPerBody);
  void Reset() override;
  static int32_t VisitLeaf(const QueryVisit& visit);
  static bool TestBox(const oAabb& box, const QueryVisit& visit);

  oVector4 from;
  oVector4 to;
  oVector4 radius;  // in x
  uint32_t mask;
  SweepHitList hits;
  uint32_t maxHitsPerBody;
  Ray ray;
  oVector4 radius4;
};

// Counts the bodies, not hidden from queries, whose bounds meet a box
// (touching counts).
class BoxCountQuery : public SceneQuery {
 public:
  explicit BoxCountQuery(const oAabb& queryBox);
  static int32_t CountVisibleHits(const QueryVisit& visit);
  static bool TestBox(const oAabb& box, const QueryVisit& visit);
  oAabb box;
};

// Collects up to capacity bodies whose bounds meet a box and whose
// categories meet mask.
class BodyOverlapQuery : public SceneQuery {
 public:
  BodyOverlapQuery(const oAabb& queryBox, Body** bodyArray, uint32_t arrayCapacity, uint32_t queryMask);
  static int32_t Collect(const QueryVisit& visit);
  static bool TestBox(const oAabb& box, const QueryVisit& visit);
  oAabb box;
  Body** bodies;
  uint32_t capacity;
  uint32_t mask;
};

// Whether the shapes of two bodies touch now (overlap only, no contacts);
// false when their filters do not meet or a side refuses pairs, without
// running the narrow phase.
bool CollideBodyPair(Body* a, Body* b);

// The bodies touching a body: up to capacity of them, in the caller's array
// or in one of its own (a null array; capacities of 2^30 and more get none).
// Each run takes the body's current bounds as its box; a full array ends the
// walk. The body itself is not excluded.
class BodyContactQuery : public SceneQuery {
 public:
  BodyContactQuery(Body* queryBody, Body** array, uint32_t arrayCapacity);
  ~BodyContactQuery() override;
  void Reset() override;
  static bool TestBox(const oAabb& box, const QueryVisit& visit);
  static int32_t VisitLeaf(const QueryVisit& visit);

  Body* body;
  Body** results;
  uint32_t capacity;
  uint8_t ownsArray;
  oAabb box;
};

// Another query with a set of bodies it ignores: leaves of excluded bodies
// fail the box test.
class ExcludingQuery : public SceneQuery {
 public:
  explicit ExcludingQuery(SceneQuery* innerQuery);
  void Reset() override;
  int32_t GetResultCount() const override { return inner->GetResultCount(); }
  // True when the body was not yet excluded.
  bool AddExcluded(const Body* body);

  SceneQuery* inner;
  oHashSet<const Body*> excluded;

 private:
  static bool TestBox(const oAabb& box, const QueryVisit& visit);
  static int32_t VisitLeaf(const QueryVisit& visit);
};

}  // namespace oPhysics
