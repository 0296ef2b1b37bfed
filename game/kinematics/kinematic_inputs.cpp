/*
 * Keeps a rig's named inputs and finds them by interned name through a chained hash table. The
 * entries live in a deque, whose elements stay put when more are appended, so growth only relinks
 * chains and the value addresses handed out remain good.
 */
#include "game/kinematics/kinematic_inputs.h"

#include "src/core/containers/hash_map.h"

namespace {

bool IsPrime(uint32_t n) {
  if (n < 2) return false;
  // Squared in 64 bits, so the product cannot wrap for n near the 32-bit limit.
  for (uint32_t d = 2; uint64_t{d} * d <= n; ++d) {
    if (n % d == 0) return false;
  }
  return true;
}

}  // namespace

// 17 buckets want 25, so the search starts at 26 and stops at 29.
uint32_t KinematicInputTable::GrownBucketCount(uint32_t buckets) {
  const uint32_t wanted = buckets + buckets / 2;
  if (wanted < 16) return 17;
  uint32_t n = wanted + 1;
  while (!IsPrime(n)) ++n;
  return n;
}

KinematicInputTable::Entry* KinematicInputTable::Lookup(uint16_t symbol) const {
  if (buckets_.empty()) return nullptr;
  for (Entry* e = buckets_[HashUInt32(symbol) % buckets_.size()]; e != nullptr; e = e->next) {
    if (e->input.name.Handle() == symbol) return e;
  }
  return nullptr;
}

void KinematicInputTable::Grow() {
  std::vector<Entry*> grown(GrownBucketCount(static_cast<uint32_t>(buckets_.size())), nullptr);
  for (Entry& e : entries_) {
    Entry*& head = grown[HashUInt32(e.input.name.Handle()) % grown.size()];
    e.next = head;
    head = &e;
  }
  buckets_.swap(grown);
}

float* KinematicInputTable::FindOrCreateInput(const char* name, bool create, float minimum, float maximum) {
  const oSymbol symbol(oStringA(name != nullptr ? name : ""));
  if (!symbol.IsValid()) return nullptr;
  // An input that exists keeps its first range; the one passed is ignored.
  if (Entry* found = Lookup(symbol.Handle())) return &found->input.value;
  if (!create) return nullptr;
  if (buckets_.empty()) Grow();
  Entry& e = entries_.emplace_back();
  e.input.name = symbol;
  e.input.minimum = minimum;
  e.input.maximum = maximum;
  Entry*& head = buckets_[HashUInt32(symbol.Handle()) % buckets_.size()];
  e.next = head;
  head = &e;
  // The 17th entry in 17 buckets triggers growth to 29.
  if (entries_.size() >= buckets_.size()) Grow();
  return &e.input.value;
}

const KinematicInput* KinematicInputTable::Find(const char* name) const {
  const oSymbol symbol(oStringA(name != nullptr ? name : ""));
  const Entry* e = symbol.IsValid() ? Lookup(symbol.Handle()) : nullptr;
  return e != nullptr ? &e->input : nullptr;
}
