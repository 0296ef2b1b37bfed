// The records of persistent contacts: manifolds (64 per block), materials
// and contact constraints (960 per block each) in three block pools that
// compact themselves, re-pointing whoever refers to a moved record. The
// store belongs to the world's pair cache; ApplyManifold merges a manifold
// record of the contact stream into its pair's persistent manifold.
//
// Stepping thread only. The material pool must not compact while
// collision jobs read materials (set materials().noShrink around a batch).
#pragma once

#include <cstdint>

#include "engine/physics/block_pool.h"

namespace oPhysics {

class Body;
class ContactConstraint;
class OverlapPairCache;
class World;
struct Contact;
struct ContactMaterial;
struct ContactStreamHeader;
struct PersistentManifold;

class ContactStore {
 public:
  static constexpr uint32_t kManifoldsPerBlock = 64;
  static constexpr uint32_t kRecordsPerBlock = 960;

  explicit ContactStore(OverlapPairCache* owner);
  ContactStore(const ContactStore&) = delete;
  ContactStore& operator=(const ContactStore&) = delete;

  PersistentManifold* CreateManifold(Body* a, Body* b);
  void ReleaseManifold(PersistentManifold* manifold);
  void ReleaseContactSlot(Contact* slot);
  // A manifold record {header, count contacts}; the contacts' carried words
  // are cleared where they were taken over.
  void ApplyManifold(ContactStreamHeader* record);
  void ReleaseAll();

  BlockPool& Manifolds() { return manifolds_; }
  BlockPool& Materials() { return materials_; }
  const BlockPool& Materials() const { return materials_; }
  BlockPool& Constraints() { return constraints_; }

 private:
  static void RelinkManifold(void* user, void* oldRecord, void* newRecord);
  static void RelinkMaterial(void* user, void* oldRecord, void* newRecord);
  static void ReplaceContactConstraint(void* user, void* oldRecord, void* newRecord);
  World* GetWorld() const;
  void AddConstraint(ContactConstraint* c);
  void RemoveConstraint(ContactConstraint* c);

  BlockPool manifolds_;
  BlockPool materials_;
  BlockPool constraints_;
  OverlapPairCache* owner_;
};

// Where the contacts of a manifold record start (16-byte aligned).
Contact* RecordContacts(ContactStreamHeader* record);
// Bytes of a manifold record of n contacts.
uint32_t ManifoldRecordBytes(uint32_t count);

}  // namespace oPhysics
