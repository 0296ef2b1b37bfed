// Cuts an open manifold down to a bounded set of contacts: contacts are
// grouped into at most three clusters by their world normals, and each
// cluster of more than four keeps at most five (the extremes along two
// axes of its plane and the deepest), in their previous order. Clusters
// and labels persist while the manifold is open, so later contacts join
// the clusters already found.
//
// One reducer per open manifold, on the collision job's stack.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

namespace oPhysics {

struct Contact;
struct ContactStreamHeader;

class ContactReducer {
 public:
  static constexpr uint32_t kMaxContacts = 39;
  static constexpr uint32_t kDiscard = 3;

  void Reset(ContactStreamHeader* header, Contact* first);
  // Returns the number of contacts removed (the header's count drops by it).
  uint32_t Reduce(const oMatrix44& ownerA, const oMatrix44& ownerB);
  uint32_t ClusterNormals(const oMatrix44& ownerB);
  // Keeps at most five of m > 4 members, written to the front of the list;
  // returns how many.
  uint32_t ReduceCluster(uint32_t* members, uint32_t m, const oMatrix44& ownerA, const oMatrix44& ownerB) const;

  uint32_t ClusterCount() const { return clusterCount_; }
  uint32_t Label(uint32_t i) const { return labels_[i]; }
  oVector4 ClusterNormal(uint32_t k) const { return normals_[k]; }

 private:
  uint32_t Nearest(oVector4 normal) const;
  uint32_t Count() const;

  ContactStreamHeader* header_ = nullptr;
  Contact* first_ = nullptr;
  uint32_t processed_ = 0;
  uint32_t labels_[kMaxContacts] = {};
  uint32_t clusterCount_ = 0;
  oVector4 normals_[3];
};

}  // namespace oPhysics
