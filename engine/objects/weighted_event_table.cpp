#include "engine/objects/weighted_event_table.h"

#include <cstring>

#include "src/core/serialisation/random.h"

namespace {

uint32_t HashName(const char* text) {
  uint32_t hash = 5381;
  for (const char* p = text; *p != '\0'; ++p) hash = hash * 33u + static_cast<uint32_t>(static_cast<signed char>(*p));
  return hash;
}

}  // namespace

const WeightedEventTable::Group* WeightedEventTable::FindGroup(const char* groupName) const {
  const char* name = groupName != nullptr ? groupName : "";
  const uint32_t hash = HashName(name);
  for (const Group& group : groups_) {
    if (group.hash == hash && std::strcmp(group.name.Text(), name) == 0) return &group;
  }
  return nullptr;
}

void WeightedEventTable::AddCandidate(IWeightedEventCandidate* candidate, const char* groupName, float weight) {
  if (candidate == nullptr) return;
  const char* name = groupName != nullptr ? groupName : "";
  Group* group = const_cast<Group*>(FindGroup(name));
  if (group == nullptr) {
    groups_.push_back(Group{HashName(name), oStringA(name), {}});
    group = &groups_.back();
  }
  for (Entry& entry : group->entries) {
    if (entry.candidate == candidate) {
      entry.weight = weight;
      return;
    }
  }
  group->entries.push_back(Entry{candidate, weight});
}

float WeightedEventTable::WeightOf(const IWeightedEventCandidate* candidate, const char* groupName) const {
  const Group* group = FindGroup(groupName);
  if (group == nullptr) return -1.0f;
  for (const Entry& entry : group->entries) {
    if (entry.candidate == candidate) return entry.weight;
  }
  return -1.0f;
}

void WeightedEventTable::Trigger(const Draw& draw) {
  std::vector<Group> groups;
  groups.swap(groups_);
  std::vector<IWeightedEventCandidate*> fired;
  for (const Group& group : groups) {
    if (group.entries.empty()) continue;
    if (group.name.IsEmpty()) {
      for (const Entry& entry : group.entries) fired.push_back(entry.candidate);
      continue;
    }
    float sum = 0.0f;
    for (const Entry& entry : group.entries) sum += entry.weight;
    const float value = draw ? draw(sum) : RandomUnit() * sum;
    float running = 0.0f;
    IWeightedEventCandidate* chosen = group.entries.back().candidate;
    for (const Entry& entry : group.entries) {
      running += entry.weight;
      if (running >= value) {
        chosen = entry.candidate;
        break;
      }
    }
    fired.push_back(chosen);
  }
  for (IWeightedEventCandidate* candidate : fired) candidate->OnTriggered();
}
