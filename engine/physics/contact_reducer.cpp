/*
 * Thins a contact array in place, keeping the contacts that best span each contact plane. Reduce
 * groups them by world normal through ClusterNormals, hands each group larger than four to
 * ReduceCluster, then closes the gaps and lowers the header's count. Reset must come first for
 * each manifold, because cluster normals, labels and the processed count carry over from one
 * Reduce to the next. New contacts must be appended behind the survivors, whose labels are taken
 * as already known.
 */
#include "engine/physics/contact_reducer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/physics/contact.h"
#include "engine/physics/contact_operations.h"
#include "engine/physics/pair_cache.h"

namespace oPhysics {

namespace {

float Distance2(oVector4 a, oVector4 b) {
  const oVector4 d = a - b;
  return Dot3f(d, d);
}

oVector4 WorldNormal(const Contact& c, const oMatrix44& ownerB) { return ClearW(ownerB.TransformVector(c.normal)); }

}  // namespace

void ContactReducer::Reset(ContactStreamHeader* header, Contact* first) {
  header_ = header;
  first_ = first;
  processed_ = 0;
  clusterCount_ = 0;
}

// The cap keeps every index within labels_ and the local arrays.
uint32_t ContactReducer::Count() const { return header_->word < kMaxContacts ? header_->word : kMaxContacts; }

// Needs at least one cluster, as the first normal is read unconditionally; ties go to the lower
// index.
uint32_t ContactReducer::Nearest(oVector4 normal) const {
  uint32_t best = 0;
  float bestDistance = Distance2(normal, normals_[0]);
  for (uint32_t k = 1; k < clusterCount_; ++k) {
    const float d = Distance2(normal, normals_[k]);
    if (d < bestDistance) {
      bestDistance = d;
      best = k;
    }
  }
  return best;
}

uint32_t ContactReducer::ClusterNormals(const oMatrix44& ownerB) {
  const uint32_t count = Count();
  for (uint32_t i = processed_; i < count && clusterCount_ < 3; ++i) {
    const oVector4 n = WorldNormal(first_[i], ownerB);
    bool near = false;
    // For unit normals a squared distance of 0.03 is about 10 degrees: 5 degrees apart gives 0.008
    // and joins, 15 degrees gives 0.068 and founds a new cluster while there are fewer than three.
    for (uint32_t k = 0; k < clusterCount_ && !near; ++k) near = Distance2(n, normals_[k]) < 0.03f;
    if (!near) normals_[clusterCount_++] = n;
  }
  if (clusterCount_ == 0) return 0;
  for (uint32_t i = processed_; i < count; ++i) labels_[i] = Nearest(WorldNormal(first_[i], ownerB));
  if (clusterCount_ > 1) {
    // Averages and relabels all contacts, earlier survivors included, so the grouping depends less
    // on which normals came first; it ends early once no label changes.
    for (int round = 0; round < 3; ++round) {
      oVector4 sums[3] = {oVector4::Zero(), oVector4::Zero(), oVector4::Zero()};
      for (uint32_t i = 0; i < count; ++i) sums[labels_[i]] = sums[labels_[i]] + WorldNormal(first_[i], ownerB);
      for (uint32_t k = 0; k < clusterCount_; ++k) {
        // A cluster left without members keeps its normal.
        const float length = Length3f(sums[k]);
        if (length > 0.0f && std::isfinite(length)) normals_[k] = sums[k] * (1.0f / length);
      }
      bool changed = false;
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t label = Nearest(WorldNormal(first_[i], ownerB));
        changed = changed || label != labels_[i];
        labels_[i] = label;
      }
      if (!changed) break;
    }
  }
  return clusterCount_;
}

uint32_t ContactReducer::ReduceCluster(uint32_t* members, uint32_t m, const oMatrix44& ownerA,
                                       const oMatrix44& ownerB) const {
  oVector4 points[kMaxContacts];
  oVector4 centre = oVector4::Zero();
  oVector4 normalSum = oVector4::Zero();
  for (uint32_t j = 0; j < m; ++j) {
    points[j] = ContactWorldPoint(first_[members[j]], ownerA, ownerB);
    centre = centre + points[j];
    normalSum = normalSum + WorldNormal(first_[members[j]], ownerB);
  }
  centre = centre * (1.0f / static_cast<float>(m));
  const oVector4 n = Normalise3(normalSum);
  const float offset = Dot3f(n, centre);
  oVector4 q[kMaxContacts];
  uint32_t longest = 0;
  float longestLength = -1.0f;
  for (uint32_t j = 0; j < m; ++j) {
    // Drops the point onto the plane through the centre and measures it from there, so only spread
    // within the plane counts below.
    q[j] = points[j] - n * (Dot3f(points[j], n) - offset) - centre;
    const float length = Dot3f(q[j], q[j]);
    if (length > longestLength) {
      longestLength = length;
      longest = j;
    }
  }
  const oVector4 u = Normalise3(q[longest]);
  const oVector4 v = Cross3(n, u);
  uint32_t chosen[5] = {0, 0, 0, 0, 0};
  float best[5] = {Dot3f(q[0], u), Dot3f(q[0], u), Dot3f(q[0], v), Dot3f(q[0], v),
                   ContactDepth(first_[members[0]], ownerA, ownerB)};
  for (uint32_t j = 1; j < m; ++j) {
    const float du = Dot3f(q[j], u);
    const float dv = Dot3f(q[j], v);
    const float depth = ContactDepth(first_[members[j]], ownerA, ownerB);
    if (du < best[0]) best[0] = du, chosen[0] = j;
    if (du > best[1]) best[1] = du, chosen[1] = j;
    if (dv < best[2]) best[2] = dv, chosen[2] = j;
    if (dv > best[3]) best[3] = dv, chosen[3] = j;
    if (depth > best[4]) best[4] = depth, chosen[4] = j;
  }
  // Sorting brings repeated picks together and restores list order: picks {3, 0, 1, 3, 0} become
  // {0, 0, 1, 3, 3}, which keeps members 0, 1 and 3.
  std::sort(chosen, chosen + 5);
  uint32_t kept[5];
  uint32_t n5 = 0;
  for (uint32_t k = 0; k < 5; ++k) {
    if (n5 == 0 || chosen[k] != chosen[k - 1]) kept[n5++] = members[chosen[k]];
  }
  for (uint32_t k = 0; k < n5; ++k) members[k] = kept[k];
  return n5;
}

uint32_t ContactReducer::Reduce(const oMatrix44& ownerA, const oMatrix44& ownerB) {
  const uint32_t count = Count();
  const uint32_t k = ClusterNormals(ownerB);
  if (k == 0) return 0;
  uint32_t buckets[3][kMaxContacts];
  uint32_t sizes[3] = {0, 0, 0};
  for (uint32_t i = 0; i < count; ++i) buckets[labels_[i]][sizes[labels_[i]]++] = i;
  uint32_t sum = 0;
  for (uint32_t c = 0; c < k; ++c) {
    // Clusters of seven and three leave at most 5 + 3 = 8 of ten contacts, so at least two go.
    if (sizes[c] > 4) sizes[c] = ReduceCluster(buckets[c], sizes[c], ownerA, ownerB);
    sum += sizes[c];
  }
  // Happens when a cluster of five has five different extremes, for instance. The processed count
  // is left alone, so the newer contacts are labelled again next time.
  if (sum >= count) return 0;
  for (uint32_t i = 0; i < count; ++i) labels_[i] = kDiscard;
  for (uint32_t c = 0; c < k; ++c) {
    for (uint32_t j = 0; j < sizes[c]; ++j) labels_[buckets[c][j]] = c;
  }
  uint32_t out = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (labels_[i] >= kDiscard) continue;
    if (out != i) {
      // The write position never passes the read position, so a copy overwrites only an entry
      // already dealt with. The label moves along to stay matched to its contact.
      std::memcpy(static_cast<void*>(&first_[out]), &first_[i], sizeof(Contact));
      labels_[out] = labels_[i];
    }
    ++out;
  }
  header_->word = sum;
  processed_ = sum;
  return count - sum;
}

}  // namespace oPhysics
