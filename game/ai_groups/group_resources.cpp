/*
 * Checks group-member and formation records while they load, then turns a formation entry and a
 * slot number into a place relative to the leader. Each check returns null for a pass or the
 * refusal reason, and GroupResourceType chooses the check by its kind. The position functions do
 * not test distances for finiteness again, so they rely on records that have passed. Lookup by
 * role comes first, since the position functions need the entry it finds.
 */
#include "game/ai_groups/group_resources.h"

#include <cmath>
#include <cstring>

using resource_checks::ArrayInside;
using resource_checks::NameInside;
using resource_checks::RootInside;

namespace {

constexpr float kHalfRootThree = 0.8660254f;
constexpr float kPi = 3.14159265358979f;

// The integer square root (floor).
uint32_t IntegerRoot(uint32_t m) {
  // The double root is a first guess that the loops settle exactly. They multiply in 64 bits
  // because (r + 1) squared can exceed 32 bits for m near the top of its range. For m = 12 the
  // result is 3.
  uint32_t r = static_cast<uint32_t>(std::sqrt(static_cast<double>(m)));
  while (uint64_t{r} * r > m) --r;
  while (uint64_t{r + 1} * (r + 1) <= m) ++r;
  return r;
}

}  // namespace

const char* CheckGroupMembersEntries(Ptr32<const GroupMembersEntry> slot, uint32_t count, ResourceBlock block) {
  // The array test must precede the loop, which dereferences every entry up to count.
  if (!ArrayInside(slot, count, block)) return "entries outside the block";
  const GroupMembersEntry* entries = slot.Get();
  for (uint32_t i = 0; i < count; ++i) {
    const GroupMembersEntry& e = entries[i];
    if (!NameInside(e.shipName, block)) return "a ship name does not end inside the block";
    if (!NameInside(e.role, block)) return "a role does not end inside the block";
    if (!ArrayInside(e.customisers, e.customiserCount, block)) return "customisation records outside the block";
    const Ptr32<const uint32_t>* records = e.customisers.Get();
    for (uint32_t r = 0; r < e.customiserCount; ++r) {
      // The test above covers only the array of slots. Each slot points somewhere of its own, so
      // its target is tested too, with room for one 32-bit word.
      if (!RootInside(records[r].Get(), sizeof(uint32_t), block)) {
        return "a customisation record lies outside the block";
      }
    }
  }
  return nullptr;
}

const char* CheckGroupMembers(const void* record, ResourceBlock block) {
  if (!RootInside(record, sizeof(GroupMembersData), block)) return "the record lies outside its block";
  const auto& data = *static_cast<const GroupMembersData*>(record);
  return CheckGroupMembersEntries(data.entries, data.count, block);
}

const char* CheckFormationData(const void* record, ResourceBlock block) {
  if (!RootInside(record, sizeof(FormationData), block)) return "the record lies outside its block";
  const auto& data = *static_cast<const FormationData*>(record);
  if (!ArrayInside(data.entries, data.count, block)) return "entries outside the block";
  const FormationEntry* entries = data.entries.Get();
  for (uint32_t i = 0; i < data.count; ++i) {
    const FormationEntry& e = entries[i];
    if (!NameInside(e.role, block)) return "a role does not end inside the block";
    // A NaN or infinity let through here would carry through the slot arithmetic into the
    // resulting transform.
    if (!std::isfinite(e.spacing) || !std::isfinite(e.secondDistance)) return "a distance is not finite";
    if (!std::isfinite(e.offset[0]) || !std::isfinite(e.offset[1]) || !std::isfinite(e.offset[2])) {
      return "an offset is not finite";
    }
  }
  return nullptr;
}

// The base is constructed before kind_, so its name and tag are chosen from the parameter, not the
// member.
GroupResourceType::GroupResourceType(Kind kind)
    : CheckedResourceType(kind == Kind::kGroupMembers ? kMembersTypeName : kFormationTypeName,
                          kind == Kind::kGroupMembers ? kMembersTag : kFormationTag),
      kind_(kind) {}

const char* GroupResourceType::Check(const void* record, ResourceBlock block) const {
  return kind_ == Kind::kGroupMembers ? CheckGroupMembers(record, block) : CheckFormationData(record, block);
}

const FormationEntry* FindFormationEntry(const FormationData& formation, const char* role) {
  const FormationEntry* entries = formation.entries.Get();
  if (role == nullptr || entries == nullptr) return nullptr;
  // With duplicate roles the lowest index wins, so later entries of that role are never reached.
  // Entries without a role are skipped.
  for (uint32_t i = 0; i < formation.count; ++i) {
    const char* name = entries[i].role.Get();
    if (name != nullptr && std::strcmp(name, role) == 0) return &entries[i];
  }
  return nullptr;
}

oVector4 FormationSlotPosition(const FormationData& formation, const FormationEntry& entry, int32_t slot) {
  const float s = entry.spacing;
  const float d = entry.secondDistance;
  // A negative slot, such as the -1 of an unplaced member, gives the same position as slot 0.
  const uint32_t n = slot > 0 ? static_cast<uint32_t>(slot) : 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  if (formation.mode == FormationData::kLines) {
    if (entry.kind == 0 || entry.kind == 1) {
      z = -s * static_cast<float>(n);
    } else if (entry.kind == 2 || entry.kind == 3) {
      // Integer division pairs the slots: 2 and 3 both lie at z = -s, at x = -d and x = d.
      x = n % 2 == 0 ? -d : d;
      z = -s * static_cast<float>(n / 2);
    }
  } else if (formation.mode == FormationData::kWedges) {
    if (entry.kind == 4) {
      // Row r holds r + 1 slots: n = r (r + 1) / 2 + p.
      uint32_t r = 0;
      while (uint64_t{r + 1} * (r + 2) / 2 <= n) ++r;
      // The rows before r hold r (r + 1) / 2 slots together. Slot 4 gives r = 2 and p = 1, the
      // middle of the third row: x = s - s = 0, z = -1.732 s.
      const uint32_t p = n - r * (r + 1) / 2;
      const float row = static_cast<float>(r);
      x = s * static_cast<float>(p) - s / 2.0f * row;
      z = -kHalfRootThree * s * row;
    } else if (entry.kind == 5) {
      if (n == 0) {
        z = d;
      } else {
        // Slot 0 is the tip; after it, odd slots go left and even ones right, two to a step k.
        // Slots 3 and 4 both have k = 2, so x is -s and s, and z = d - 1.732 s.
        const float k = static_cast<float>((n - 1) / 2 + 1);
        x = s / 2.0f * k;
        if (n % 2 == 1) x = -x;
        z = d - kHalfRootThree * s * k;
      }
    }
  } else if (formation.mode == FormationData::kSpheres) {
    const uint32_t m = entry.maximum;
    if (m > 1) {
      // The search for a divisor starts at the root and ends at m at the latest. The guard m > 1
      // keeps j from being zero in the remainder.
      uint32_t j = IntegerRoot(m);
      while (m % j != 0) ++j;
      // j is the number of slots around a ring and m / j the number of rings. With m = 12, j is 3;
      // slot 7 has n % j = 1 and n / j = 2, so t is 120 degrees and v is 0, on the equator.
      const float t = 2.0f * kPi / static_cast<float>(j) * static_cast<float>(n % j);
      const float v = kPi / static_cast<float>(m / j) * static_cast<float>(n / j) - kPi / 2.0f;
      x = s * std::cos(v) * std::cos(t);
      y = s * std::sin(v);
      z = s * std::cos(v) * std::sin(t);
    }
  }
  return oVector4(x + entry.offset[0], y + entry.offset[1], z + entry.offset[2], 1.0f);
}

oMatrix44 FormationSlotTransform(const FormationData& formation, const FormationEntry& entry, int32_t slot) {
  oMatrix44 transform = oMatrix44::Identity();
  transform.translation = FormationSlotPosition(formation, entry, slot);
  return transform;
}
