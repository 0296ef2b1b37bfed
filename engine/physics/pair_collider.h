// The manifold side of colliding one pair of bodies: opening the pair's
// manifold record in the job's staging buffer (or a caller's buffer),
// committing the contacts each kernel makes in the manifold's side order,
// carrying over the previous substep's contacts, reducing, and closing the
// record (or writing a contacts-lost or overlap record).
//
// The pair dispatch is here too: the filter test, the ordering of a shape
// pair, the walk over compound children and the type-pair switch that hands
// each shape pair to exactly one contact kernel (or, for pairs with a
// sensor, the overlap test).
//
// One collider per pair on a collision job's stack; it reads the previous
// manifold and the bodies, and writes only its own buffer. A type pair
// without a routine makes no contacts and no error; triangle meshes make
// none until the mesh path joins.
#pragma once

#include <cstdint>

#include "engine/physics/contact_reducer.h"
#include "engine/physics/shape.h"
#include "src/core/maths/matrix.h"

namespace oPhysics {

class Body;
class ContactStreamWriter;
struct Contact;
struct ContactStreamHeader;
struct PersistentManifold;

// One side of a pair: the object as the pair names it, the body that owns
// its shape (the world when null), the shape and its world transform.
struct BodyProxy {
  Body* body = nullptr;
  Body* owner = nullptr;
  Shape* shape = nullptr;
  oMatrix44 transform;
  CollisionFilter filter;
};

struct KernelResult;

class PairCollider {
 public:
  // The narrow phase of one pair of a collision job: a filtered record when
  // the filters do not meet or a side's owner has the no-pairs flag, else
  // the pair's manifold (or overlap record).
  static void CollidePair(ContactStreamWriter* writer, const BodyProxy& a, const BodyProxy& b,
                          const PersistentManifold* previous);
  // Two bodies (or child proxies of body groups) outside a collision job:
  // the caller has set `cursor` to a buffer of ManifoldReserve() bytes and
  // `reserved`. Objects whose filters do not meet, whose owner refuses
  // pairs, that have no shape or that are neither bodies nor child proxies
  // are not collided. Returns `written` (0: no record).
  uint32_t CollideBodies(Body* body1, Body* body2);
  // Runs the narrow phase of one pair and closes it.
  void Collide(const BodyProxy& a, const BodyProxy& b);
  // Orders a shape pair and calls its routine.
  void Dispatch(const BodyProxy& p, const BodyProxy& q);
  void CollideCompound(const BodyProxy& compound, const BodyProxy& other);
  void CollideShapes(const BodyProxy& first, const BodyProxy& second);
  void CollideMesh(const BodyProxy& first, const BodyProxy& second);
  void TestOverlap(const BodyProxy& first, const BodyProxy& second);
  // The record of a pair that was not tested.
  static void WriteFilteredRecord(ContactStreamWriter* writer, const BodyProxy& a, const BodyProxy& b);

  static constexpr uint32_t kMaxBuilding = 39;
  static constexpr float kMatchTolerance = 0.1f;
  static uint32_t HeaderBytes();
  // Bytes reserved for a manifold being built (39 contacts).
  static uint32_t ManifoldReserve();

  void BeginManifold(const BodyProxy& first, const BodyProxy& second);
  void CommitContacts(const BodyProxy& kernelA, const BodyProxy& kernelB, uint32_t n);
  void MergePersistent();
  void AppendContact(const Contact& contact);
  // Merges, reduces and closes the open manifold (contacts-lost record
  // when the pair had contacts and has none now).
  void CloseManifold();
  void WriteOverlapRecord(const BodyProxy& first, const BodyProxy& second);

  // Where the next kernel writes its contacts.
  Contact* NextContact() const;
  uint32_t ContactCount() const;
  bool IsOpen() const { return manifold != nullptr; }

  ContactStreamWriter* stream = nullptr;
  const PersistentManifold* previousManifold = nullptr;
  bool overlapOnly = false;
  bool stop = false;
  ContactStreamHeader* manifold = nullptr;
  Body* manifoldFirstBody = nullptr;
  Contact* contacts = nullptr;
  uint32_t reserved = 0;
  uint32_t written = 0;
  uint8_t* cursor = nullptr;
  ContactReducer reducer;

 private:
  oMatrix44 OwnerA() const;
  oMatrix44 OwnerB() const;
  const BodyProxy* sideA_ = nullptr;
  const BodyProxy* sideB_ = nullptr;
};

// The contacts two bodies make now (0 to 15, none for a sensor pair),
// copied into `out`, which must hold 15. Any thread, while no step moves
// or changes the two bodies.
uint32_t QueryContacts(Body* body1, Body* body2, Contact* out);

}  // namespace oPhysics
