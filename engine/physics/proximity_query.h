// Proximity queries: what lies near a centre body, prepared by its owner
// and run by the world (World::RunQuery, or queued as a batched probe).
//
// ProximityQuery finds the bodies whose bounds meet the centre body's box
// and that carry a capsule part its collision filter accepts (the last such
// part of a compound counts; a body that is itself a capsule is one part).
// For each it keeps one contact: the point of the capsule's surface nearest
// the centre, the unit direction from the capsule's segment toward the
// centre (x when the centre lies on the segment), the body and its id, and
// whether the centre lies within the capsule's radius. Bodies hidden from
// queries and bodies without a capsule add nothing; the contact list grows
// when full.
//
// NearestBodiesQuery keeps the n nearest bodies (n fixed at creation)
// whose distance from a point lies within a range, nearest first: a further
// body replaces the farthest kept one when it is nearer. A body is measured
// to its centre, or to where a ray from the point toward its centre first
// meets its shape (a body the ray misses is skipped).
//
// Aim (the owner's thread, between runs) takes the centre body's box,
// place and filter, or sets the point; the run reads only what Aim stored
// and the candidates' tree boxes, shapes and transforms.
#pragma once

#include <cstdint>

#include "engine/physics/scene_query.h"
#include "src/core/containers/array.h"

namespace oPhysics {

struct ProximityContact {
  oVector4 point;      // on the capsule's surface, nearest the centre
  oVector4 direction;  // unit, from the capsule's segment toward the centre
  Body* body;
  uint64_t bodyId;
  bool inside;  // the centre lies within the capsule's radius
};

class ProximityQuery : public SceneQuery {
 public:
  static constexpr uint32_t kInitialCapacity = 64;

  explicit ProximityQuery(uint32_t capacity = kInitialCapacity);
  ~ProximityQuery() override { contacts.Free(); }
  void Reset() override;

  void SetCentreBody(Body* body) { centreBody = body; }
  // Takes the centre body's world box, position and collision filter; false
  // (and nothing found by the next run) without a centre body.
  bool Aim();

  static bool TestBox(const oAabb& box, const QueryVisit& visit);
  static int32_t VisitLeaf(const QueryVisit& visit);

  Body* centreBody = nullptr;
  oAabb box;
  oVector4 centre = oVector4::Zero();
  CollisionFilter filter;
  oArray<ProximityContact> contacts;
};

struct NearestBody {
  Body* body;
  float distanceSquared;
};

class NearestBodiesQuery : public SceneQuery {
 public:
  // Keeps at most `count` bodies between minimum and maximum distance
  // (inclusive), measured to their centres or along a ray.
  NearestBodiesQuery(uint32_t count, float minimumDistance, float maximumDistance, bool measureAlongRay);
  ~NearestBodiesQuery() override { kept.Free(); }
  void Reset() override;
  void Aim(oVector4 point);

  static bool TestBox(const oAabb& box, const QueryVisit& visit);
  static int32_t VisitLeaf(const QueryVisit& visit);

  // Nearest first.
  const oArray<NearestBody>& Bodies() const { return kept; }

  uint32_t capacity;
  float minimum;
  float maximum;
  bool alongRay;
  oVector4 point = oVector4::Zero();
  oArray<NearestBody> kept;
};

}  // namespace oPhysics
