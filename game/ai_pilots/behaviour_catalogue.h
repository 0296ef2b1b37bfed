// The AI behaviours as the pilot's state machines know them: the 26 class
// names in the order AIBehaviourModule registers them, each with the key of
// its factory in the "activity" registry (the lower-case DJB2 of the name)
// and the number of instances its pool reserves. Behaviours read their data
// record from +4 (the first word is the record's header, which they never
// read).
//
// Constant data; any thread.
#pragma once

#include <cstdint>

struct BehaviourClass {
  const char* name;
  uint32_t key;
};

namespace BehaviourCatalogue {

// Every behaviour class draws its instances from a pool of this many.
constexpr uint32_t kPoolElements = 20;
constexpr uint32_t kCount = 26;

// In registration order.
const BehaviourClass* Classes();
// The key of a class name (exact text), or 0 when it is no behaviour.
uint32_t KeyOf(const char* name);

}  // namespace BehaviourCatalogue
