#include <cstring>

#include "engine/physics/body.h"
#include "engine/physics/child_proxy.h"
#include "engine/physics/compound_shape.h"
#include "engine/physics/contact.h"
#include "engine/physics/contact_kernels.h"
#include "engine/physics/contact_stream.h"
#include "engine/physics/custom_shape.h"
#include "engine/physics/gjk.h"
#include "engine/physics/mesh_pair_routines.h"
#include "engine/physics/pair_cache.h"
#include "engine/physics/pair_collider.h"
#include "engine/physics/persistent_manifold.h"
#include "engine/physics/support_mapping.h"
#include "src/core/platform/engine_assert.h"

namespace oPhysics {

namespace {

bool OwnerRefusesPairs(const BodyProxy& side) {
  return side.owner != nullptr && (side.owner->objectFlags & kObjectNoPairs) != 0;
}

bool IsSensorSide(const BodyProxy& side) { return side.owner != nullptr && side.owner->MotionType() == 2; }

uint32_t FirstParameterWord(const Shape* shape) { return static_cast<const CustomShape*>(shape)->parameterWord; }

// Index second + 12 x first of the type-pair switch.
ContactKernel PrimitiveKernel(uint32_t index) {
  switch (index) {
    case 0:
      return CollideSphereSphere;
    case 1:
      return CollideSphereBox;
    case 2:
      return CollideSphereCapsule;
    case 3:
      return CollideSphereCylinder;
    case 13:
      return CollideBoxBox;
    case 14:
      return CollideBoxCapsule;
    case 26:
      return CollideCapsuleCapsule;
    default:
      return nullptr;
  }
}

}  // namespace

void PairCollider::WriteFilteredRecord(ContactStreamWriter* writer, const BodyProxy& a, const BodyProxy& b) {
  auto* record = reinterpret_cast<ContactStreamHeader*>(writer->Reserve(HeaderBytes()));
  std::memset(static_cast<void*>(record), 0, HeaderBytes());
  record->type = kRecordPairFiltered;
  record->size = static_cast<uint16_t>(HeaderBytes());
  record->a = a.body;
  record->b = b.body;
  writer->Commit(HeaderBytes());
}

void PairCollider::CollidePair(ContactStreamWriter* writer, const BodyProxy& a, const BodyProxy& b,
                               const PersistentManifold* previous) {
  const bool meets = ((a.filter.category & b.filter.mask) | (a.filter.mask & b.filter.category)) != 0;
  if (!meets || OwnerRefusesPairs(a) || OwnerRefusesPairs(b)) {
    WriteFilteredRecord(writer, a, b);
    return;
  }
  PairCollider collider;
  collider.stream = writer;
  collider.previousManifold = previous;
  collider.Collide(a, b);
}

uint32_t PairCollider::CollideBodies(Body* body1, Body* body2) {
  written = 0;
  if (body1 == nullptr || body2 == nullptr) return 0;
  BodyProxy sides[2];
  if (!MakeObjectSide(body1, &sides[0]) || !MakeObjectSide(body2, &sides[1])) return 0;
  const CollisionFilter& fa = sides[0].filter;
  const CollisionFilter& fb = sides[1].filter;
  const bool meets = ((fa.category & fb.mask) | (fa.mask & fb.category)) != 0;
  if (!meets || OwnerRefusesPairs(sides[0]) || OwnerRefusesPairs(sides[1])) return 0;
  Collide(sides[0], sides[1]);
  return written;
}

uint32_t QueryContacts(Body* body1, Body* body2, Contact* out) {
  alignas(16) uint8_t buffer[sizeof(ContactStreamHeader) + PairCollider::kMaxBuilding * sizeof(Contact)];
  PairCollider collider;
  collider.reserved = PairCollider::ManifoldReserve();
  ENGINE_ASSERT(collider.reserved <= sizeof(buffer));
  collider.cursor = buffer;
  if (collider.CollideBodies(body1, body2) == 0) return 0;
  // A sensor pair leaves an overlap record, which holds no contacts.
  auto* record = reinterpret_cast<const ContactStreamHeader*>(buffer);
  if (record->type != kRecordManifold || record->word == 0) return 0;
  const uint32_t count = record->word < PersistentManifold::kSlots ? record->word : PersistentManifold::kSlots;
  std::memcpy(static_cast<void*>(out), RecordContacts(const_cast<ContactStreamHeader*>(record)),
              sizeof(Contact) * count);
  return count;
}

void PairCollider::Collide(const BodyProxy& a, const BodyProxy& b) {
  overlapOnly = IsSensorSide(a) || IsSensorSide(b);
  stop = false;
  Dispatch(a, b);
  if (overlapOnly) {
    WriteOverlapRecord(a, b);
    return;
  }
  if (IsOpen()) CloseManifold();
}

void PairCollider::Dispatch(const BodyProxy& p, const BodyProxy& q) {
  if (p.shape->Type() == ShapeType::Compound) {
    CollideCompound(p, q);
    return;
  }
  if (q.shape->Type() == ShapeType::Compound) {
    CollideCompound(q, p);
    return;
  }
  const uint32_t tp = p.shape->TypeCode();
  const uint32_t tq = q.shape->TypeCode();
  bool exchange = tp > tq;
  if (tp == static_cast<uint32_t>(ShapeType::Custom) && tq == tp) {
    if (p.shape->IsConvex()) {
      exchange = false;
    } else if (q.shape->IsConvex()) {
      exchange = true;
    } else {
      exchange = FirstParameterWord(p.shape) > FirstParameterWord(q.shape);
    }
  }
  const BodyProxy& first = exchange ? q : p;
  const BodyProxy& second = exchange ? p : q;
  if (overlapOnly) {
    TestOverlap(first, second);
    return;
  }
  BeginManifold(first, second);
  if (second.shape->Type() == ShapeType::TriangleMesh) {
    CollideMesh(first, second);
  } else {
    CollideShapes(first, second);
  }
}

void PairCollider::CollideCompound(const BodyProxy& c, const BodyProxy& o) {
  if (!overlapOnly) BeginManifold(c, o);
  const oAabb other = o.shape->ComputeAABB(o.transform);
  const auto* compound = static_cast<const CompoundShape*>(c.shape);
  for (const CompoundChild& child : compound->Children()) {
    if (((child.filter.category & o.filter.mask) | (child.filter.mask & o.filter.category)) == 0) continue;
    BodyProxy side;
    side.transform = ComposeTransform(child.local, c.transform);
    const oAabb box = child.shape->ComputeAABB(side.transform);
    if (!TestBoxOverlap(box, other)) continue;
    side.body = c.body;
    side.owner = c.owner;
    side.shape = child.shape;
    side.filter = child.filter;
    Dispatch(side, o);
    if (stop) break;
  }
}

void PairCollider::CollideShapes(const BodyProxy& first, const BodyProxy& second) {
  KernelResult result;
  result.slot = NextContact();
  const uint32_t index = second.shape->TypeCode() + 12 * first.shape->TypeCode();
  if (ContactKernel kernel = PrimitiveKernel(index)) {
    kernel(first, second, &result);
  } else if (first.shape->IsConvex() && second.shape->IsConvex()) {
    CollideConvex(first, second, &result);
  } else if (second.shape->Type() == ShapeType::Custom) {
    static_cast<const CustomShape*>(second.shape)->CollideContacts(first, second, &result);
  }
  if (result.count == 0) return;
  for (uint32_t i = 0; i < result.count; ++i) result.slot[i].partIdA = result.slot[i].partIdB = 0;
  CommitContacts(first, second, result.count);
}

void PairCollider::CollideMesh(const BodyProxy& first, const BodyProxy& second) {
  RunMeshContacts(this, first, second);
}

void PairCollider::TestOverlap(const BodyProxy& first, const BodyProxy& second) {
  if (first.shape->IsConvex() && second.shape->IsConvex()) {
    SupportMapping a;
    SupportMapping b;
    MakeSupportMapping(&a, *first.shape, first.transform);
    MakeSupportMapping(&b, *second.shape, second.transform);
    stop = TestConvexOverlap(a, b);
  } else if (second.shape->Type() == ShapeType::Custom) {
    stop = static_cast<const CustomShape*>(second.shape)->TestOverlap(first, second);
  } else if (second.shape->Type() == ShapeType::TriangleMesh) {
    stop = TestMeshOverlap(first, second);
  } else {
    stop = false;
  }
}

}  // namespace oPhysics
