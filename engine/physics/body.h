// The collision object of the physics world: a transform, one counted
// collision shape with its shape-local transform, a collision filter, world
// bounds for the broad phase and links into its world's body list. Three
// motion types: 0 dynamic (RigidBody: mass, velocities, damping, sleep), 1
// kinematic (BodyKind1: placed by its owner) and 2 sensor (BodyKind2: overlap
// only).
//
// Bodies are changed by their owners between steps or from listener
// operations; SetAwake and SetEnabled move a body in its world's list under
// the world's exclusive lock and may run on any thread. A body must have left
// its world before it is destroyed. IsSane reports bodies whose flag words,
// kinds or transforms are out of range; it never changes them.
//
// The same header starts the broad phase's other objects (body groups and
// their child proxies); a body with `group` set is placed by its group.
#pragma once

#include <climits>
#include <cstdint>

#include "engine/physics/mass_properties.h"
#include "engine/physics/shape.h"
#include "src/core/containers/array.h"
#include "src/core/containers/tree_map.h"

namespace oPhysics {

class Body;
class BodyGroup;
class ChildProxy;
class Constraint;
class World;

// Orders collision objects by id (maps keyed by object).
struct ObjectIdOrder {
  bool operator()(const Body* a, const Body* b) const;
};

// Object flags.
constexpr uint32_t kObjectNoPairs = 0x02;
constexpr uint32_t kObjectHidden = 0x04;
constexpr uint32_t kObjectBroadPhaseBits = 0xF8;  // bits 3-7
constexpr uint32_t kObjectBoundsStale = 0x100;

// Object kinds.
constexpr uint32_t kKindBody = 0;
constexpr uint32_t kKindGroup = 1;
constexpr uint32_t kKindChildProxy = 2;
constexpr uint32_t kKindDestroyed = 3;

// Body flags.
constexpr uint32_t kBodyEnabled = 0x10;
constexpr uint32_t kBodyAwake = 0x20;
constexpr uint32_t kBodyNoGravity = 0x40;
constexpr uint32_t kBodySleepAllowed = 0x80;
constexpr uint32_t kBodyMoved = 0x200;
constexpr uint32_t kBodyTargetPending = 0x400;
constexpr uint32_t kBodyIslandSeed = 0x800;
constexpr uint32_t kBodyConstrainable = 0x40000000;
constexpr uint32_t kBodyRigid = 0x80000000;
// Bits no sane body has.
constexpr uint32_t kBodyInvalidFlags = 0x3FFFF00F;

// The links of the world's circular body list (the world's sentinel is one).
struct BodyLink {
  BodyLink* next = nullptr;
  BodyLink* previous = nullptr;
};

class Body : public BodyLink {
 public:
  Body(uint32_t motionType, const oMatrix44& transform);
  Body(const Body&) = delete;
  Body& operator=(const Body&) = delete;
  virtual ~Body();

  // Replaces the shape (the local transform places it in the body).
  virtual void SetShape(Shape* shape, const oMatrix44& local);
  // Releases the shape; in a world the body gets the world's placeholder
  // sphere and a zero filter, so it meets nothing.
  virtual void RemoveShape();

  // Adds a capsule around the shape as a compound child with its own filter.
  void AddBoundingCapsule(float shrink, uint32_t category, uint32_t mask);

  void SetCollisionFilter(const CollisionFilter& filter);
  const CollisionFilter& GetCollisionFilter() const { return effectiveFilter_; }
  const CollisionFilter& RequestedFilter() const { return requestedFilter_; }

  void SetAwake(bool awake);
  void SetEnabled(bool enabled);
  void SetSleepAllowed(bool allowed);
  void SetSphericalBounds(bool on);

  // Owners call these after writing the transform directly: the broad phase
  // hears that the body moved, kinematic and sensor bodies are marked Moved.
  uint32_t GetMotionState();
  uint32_t GetMotionStateQuiet();
  void NotifyChanged();

  oMatrix44 GetShapeWorldTransform() const;
  oMatrix44 GetChildWorldTransform(uint32_t childIndex) const;
  const oAabb& GetWorldBounds();
  void UpdateWorldBounds();
  bool IsSane() const;

  // For query collectors: on first use fills the outputs with the body's
  // shape-local transform and effective filter; true when active and the
  // mask meets the filter's category bits.
  static bool MatchesFilter(const Body& body, bool active, uint32_t mask, const oMatrix44** transformOut,
                            const CollisionFilter** filterOut);

  void AddCollisionException(Body* other);
  void RemoveCollisionException(Body* other);
  void DetachConstraints();

  uint64_t Id() const { return id_; }
  uint32_t MotionType() const { return motionType_; }
  uint32_t ObjectKind() const { return objectKind_; }
  Shape* GetShape() const { return shape_; }
  World* GetWorld() const { return world_; }
  const oArray<Body*>& Exceptions() const { return exceptions_; }
  oArray<Constraint*>& Constraints() { return constraints_; }
  bool IsRigid() const { return (flags & kBodyRigid) != 0; }
  bool IsAwake() const { return (flags & kBodyAwake) != 0; }

  uint32_t objectFlags = kObjectBoundsStale;
  // Out of queries and probes (object flag 4).
  bool IsHidden() const { return (objectFlags & kObjectHidden) != 0; }
  uint32_t flags = 0;
  uint32_t boundsOptions = 0;  // bit 0: spherical bounds
  int32_t gridHandle = -1;
  int32_t queryProxy = -1;
  int32_t islandIndex = INT_MAX;
  void* owner = nullptr;
  oMatrix44 transform;
  oMatrix44 shapeLocal;
  float unused = 0.0f;
  // The body group this body belongs to (null for most bodies); the broad
  // phase then hands the body to its group.
  BodyGroup* group = nullptr;
  // The groups whose boxes this object overlaps, each with its mirror of it.
  oTreeMap<Body*, ChildProxy*, ObjectIdOrder> overlappedGroups;

 protected:
  Body(uint32_t motionType, const oMatrix44& transform, uint32_t addFlags);
  // Broad-phase objects that share this header (groups, child proxies).
  void SetObjectKind(uint32_t kind) { objectKind_ = kind; }
  void AttachShape(Shape* shape, const oMatrix44& local);
  void ReleaseShape();
  void NotifyMoved();
  void NotifyReinsert();
  // Time to sleep again from now (rigid bodies only).
  virtual void ResetSleepCountdown() {}

 private:
  friend class World;
  friend class RigidBody;

  uint32_t objectKind_ = kKindBody;
  uint64_t id_;
  uint32_t motionType_;
  Shape* shape_ = nullptr;
  oAabb worldBounds_;
  World* world_ = nullptr;
  World* world2_ = nullptr;
  CollisionFilter requestedFilter_;
  CollisionFilter effectiveFilter_;
  oArray<Constraint*> constraints_;
  oArray<Body*> exceptions_;
};

class RigidBody : public Body {
 public:
  RigidBody(const oMatrix44& transform, const MassProperties& mass, uint32_t boundsOptionsWord = 0);

  void SetMassProperties(const MassProperties& mass);

  void AddForceAtPosition(oVector4 force, oVector4 point, bool wake);
  void AddForceLocalAtLocal(oVector4 force, oVector4 point, bool wake);
  void AddForceLocalAtWorld(oVector4 force, oVector4 point, bool wake);
  void AddForceAtLocal(oVector4 force, oVector4 point, bool wake);
  void ApplyImpulseAtPosition(oVector4 impulse, oVector4 point, bool wake);

  // Outside a world the body takes the transform at once; in a world the
  // target is queued and reached over the next step (set twice, the last
  // target wins).
  void SetKinematicTarget(const oMatrix44& targetTransform);

  // The sleep countdown of one step of length dt: true once the body has
  // been quiet for more steps than the counter and longer than the timer.
  bool SleepTest(float dt);

  oVector4 WorldCentreOfMass() const;
  // rotation^T x inverse inertia x rotation.
  oMatrix33 WorldInverseInertia() const;

  float linearDamping = 0.1f;
  float angularDamping = 0.2f;
  float maxLinearSpeed;
  float maxAngularSpeed;
  float mass = 0.0f;
  float inverseMass = 0.0f;
  oMatrix33 inertia;
  oMatrix33 inverseInertia;
  oVector4 centreOfMass = oVector4::Zero();
  oVector4 linearVelocity = oVector4::Zero();
  oVector4 angularVelocity = oVector4::Zero();
  oVector4 force = oVector4::Zero();
  oVector4 torque = oVector4::Zero();
  float reserved[2] = {5.05f, 5.05f};
  float sleepTimer = 0.2f;
  int32_t sleepCounter = 12;
  int32_t sleepCounterReset = 12;
  float sleepTimerReset = 0.2f;
  float linearSleepThreshold = 0.01f;
  float angularSleepThreshold = 0.09f;
  oMatrix44 target;

 protected:
  void ResetSleepCountdown() override {
    sleepTimer = sleepTimerReset;
    sleepCounter = sleepCounterReset;
  }
};

class BodyKind1 : public Body {
 public:
  explicit BodyKind1(const oMatrix44& transform);
};

// Told when something starts or stops overlapping a sensor (on the stepping
// thread, during the contact replay).
class SensorListener {
 public:
  virtual ~SensorListener() = default;
  virtual void OverlapBegan(Body* sensor, Body* partner) = 0;
  virtual void OverlapEnded(Body* sensor, Body* partner) = 0;
};

// One touching child of a partner of a sensor.
struct SensorOverlap {
  Body* partner;
  uint32_t child;
};

// A sensor: reports overlaps to its listener and takes no contact response.
// Its overlap list holds one record per partner and touching child index.
class BodyKind2 : public Body {
 public:
  explicit BodyKind2(const oMatrix44& transform);
  ~BodyKind2() override { overlaps.Free(); }
  bool IsOverlapping(const Body* partner) const;
  SensorListener* overlapListener = nullptr;
  oArray<SensorOverlap> overlaps;
};

inline bool ObjectIdOrder::operator()(const Body* a, const Body* b) const { return a->Id() < b->Id(); }

// Box overlap (inclusive on every axis); a segment (origin, inverse
// direction) against a box by slabs, hit when it enters within [0, 1]; and a
// box swept against a box.
bool TestBoxOverlap(const oAabb& box, const oAabb& bounds);
bool TestSegmentBox(oVector4 origin, oVector4 inverseDirection, const oAabb& box);
bool TestSweptBoxBox(oVector4 origin, oVector4 inverseDirection, oVector4 halfExtents, const oAabb& box);

}  // namespace oPhysics
