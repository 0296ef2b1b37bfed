// The manifold side of colliding one pair of bodies: opening the pair's
// manifold record in the job's staging buffer (or a caller's buffer),
// committing the contacts each kernel makes in the manifold's side order,
// carrying over the previous substep's contacts, reducing, and closing the
// record (or writing a contacts-lost or overlap record).
//
// One collider per pair on a collision job's stack; it reads the previous
// manifold and the bodies, and writes only its own buffer.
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

class PairCollider {
 public:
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

}  // namespace oPhysics
