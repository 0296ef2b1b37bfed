/*
 * Stores figures about objects under the id their handle gives and answers queries on them. The
 * three value setters go through Write, which drops unset handles, and the second and third
 * getters are plain reads. The first value also tracks the object last written, so its getter can
 * swap the stored number for a live one. Flagged objects sit in a separate list that callers walk
 * by index.
 */
#include "game/ai_groups/ai_knowledge.h"

#include "game/interfaces/crime_and_law.h"

// An unset handle and an absent entry both give -1, so a stored -1 reads like nothing stored;
// IsKnown tells the two apart.
int32_t AIKnowledge::Read(const Values& values, const GameObjectHandle& object) {
  if (!object.IsSet()) return -1;
  const auto it = values.find(object.GetId());
  return it != values.end() ? it->second : -1;
}

void AIKnowledge::Write(Values& values, const GameObjectHandle& object, int32_t value) {
  if (object.IsSet()) values[object.GetId()] = value;
}

void AIKnowledge::SetValueA(const GameObjectHandle& object, int32_t value) {
  // Write would ignore an unset handle too, but remembered_ would still be overwritten with it.
  if (!object.IsSet()) return;
  Write(a_, object, value);
  remembered_ = object;
}

void AIKnowledge::SetValueB(const GameObjectHandle& object, int32_t value) { Write(b_, object, value); }

void AIKnowledge::SetValueC(const GameObjectHandle& object, int32_t value) { Write(c_, object, value); }

void AIKnowledge::AddFlagged(const GameObjectHandle& object, uint8_t flag) {
  if (!object.IsSet()) return;
  for (Flagged& entry : flagged_) {
    // Each object has one entry: adding it again replaces the flag in place, so the count and the
    // order stay as they were.
    if (entry.object == object) {
      entry.flag = flag;
      return;
    }
  }
  flagged_.push_back({object, flag});
}

int32_t AIKnowledge::GetValueA(const GameObjectHandle& object) const {
  if (!object.IsSet()) return -1;
  const auto it = a_.find(object.GetId());
  if (it == a_.end()) return -1;
  // Only the object last given to SetValueA reads live. With 50 stored and a local bounty of 400
  // the answer is 400, while a_ keeps 50 for when the interface is not available.
  if (object == remembered_ && object.IsGoingLiveOrLater()) {
    if (const auto* law = object.GetInterface<ICrimeAndLaw>()) return static_cast<int32_t>(law->GetLocalBounty());
  }
  return it->second;
}

int32_t AIKnowledge::GetValueB(const GameObjectHandle& object) const { return Read(b_, object); }

int32_t AIKnowledge::GetValueC(const GameObjectHandle& object) const { return Read(c_, object); }

bool AIKnowledge::IsKnown(const GameObjectHandle& object) const {
  if (!object.IsSet()) return false;
  const uint64_t id = object.GetId();
  return a_.count(id) != 0 || b_.count(id) != 0 || c_.count(id) != 0;
}

bool AIKnowledge::GetFlagged(uint32_t index, GameObjectHandle* object, uint8_t* flag) const {
  if (index >= flagged_.size()) return false;
  if (object != nullptr) *object = flagged_[index].object;
  if (flag != nullptr) *flag = flagged_[index].flag;
  return true;
}

void AIKnowledge::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAIKnowledge>(registry, this, clearing);
}
