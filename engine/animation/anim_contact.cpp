/*
 * Decodes the packed contact definitions of a skeleton and the contact table of an animation, then
 * joins the two by name symbol into one runtime record per table entry. The decoded entries keep
 * pointers into the animation's key data, so they must not outlive it. The plant and placement
 * samplers take such an entry and a time and share Segment to find the key in force; plants are
 * eased between keys, while placements hold the last key reached.
 */
#include "engine/animation/anim_contact.h"

#include <cmath>
#include <cstring>

#include "engine/animation/anim_record.h"
#include "engine/model/model_skeleton.h"
#include "src/core/memory/ptr32.h"

namespace anim_contact {

constexpr uint32_t kEntryBytes = 20;

// Copies the bytes out, so a field may sit at any alignment in the stored data.
template <typename T>
T Read(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}

// Drops whole cycles, negatives included: -0.25 becomes 0.75, so a time before a key counts as
// late in the previous cycle.
float Wrap(float x) { return x - std::floor(x); }

float KeyTime(const uint8_t* keys, uint32_t stride, uint32_t i) { return Read<float>(keys + i * stride); }

// The segment of n keys (times at stride) that holds time: the first whose
// length exceeds the time since its start, n - 1 when none does; since is
// set to that time.
uint32_t Segment(const uint8_t* keys, uint32_t stride, uint32_t n, float time, bool looping, float* since,
                 float* length) {
  // Looping tests one more segment, from the last key back to the first. With keys at 0.2 and 0.8
  // and time 0.1, segment 0 is 0.6 long but 0.9 has passed since its start; segment 1 is 0.4 long
  // with 0.3 passed, so it holds the time.
  for (uint32_t i = 0; i + (looping ? 0 : 1) < n; ++i) {
    const float start = KeyTime(keys, stride, i);
    const float end = KeyTime(keys, stride, (i + 1) % n);
    const float len = looping ? Wrap(end - start) : end - start;
    const float in = looping ? Wrap(time - start) : time - start;
    // The strict comparison skips zero-length segments from duplicate times. When clamped, a time
    // before the first key would match segment 0 with a negative since, so both callers deal with
    // that case first.
    if (len > in) {
      *since = in;
      *length = len;
      return i;
    }
  }
  *since = 0.0f;
  *length = 0.0f;
  return n - 1;
}

IKChainHint* NewHint() { return new IKChainHint{{0.0f, 0.0f, 1.0f, 0.0f}, 1.0f}; }

}  // namespace anim_contact

std::vector<omSkeletonContactDef> omSkeletonContactDefs(const omModelSkeleton& skeleton) {
  std::vector<omSkeletonContactDef> defs;
  const SkeletonRecordList* list = skeleton.RecordList();
  if (list == nullptr || list->records.Get() == nullptr) return defs;
  defs.resize(list->count);
  for (uint32_t i = 0; i < list->count; ++i) {
    const uint8_t* record = list->records.Get() + i * SkeletonRecordList::kRecordBytes;
    omSkeletonContactDef& def = defs[i];
    def.name = anim_contact::Read<uint16_t>(record);
    def.mirror = anim_contact::Read<uint16_t>(record + 2);
    def.bone = anim_contact::Read<uint16_t>(record + 4);
    def.hintSpace = anim_contact::Read<uint16_t>(record + 6);
    std::memcpy(def.kneeHint, record + 8, sizeof(def.kneeHint));
  }
  return defs;
}

std::vector<omAnimContactEntry> omAnimContactEntries(const omAnimation& animation) {
  std::vector<omAnimContactEntry> entries;
  const uint8_t* table = animation.contacts.Get();
  if ((animation.animFlags & omAnimation::kHasContacts) == 0 || table == nullptr) return entries;
  const uint32_t count = anim_contact::Read<uint32_t>(table);
  const uint8_t* first = Ptr32<const uint8_t>::FromOffset(anim_contact::Read<uint32_t>(table + 4)).Get();
  if (count == 0 || first == nullptr) return entries;
  entries.resize(count);
  for (uint32_t e = 0; e < count; ++e) {
    const uint8_t* at = first + e * anim_contact::kEntryBytes;
    omAnimContactEntry& entry = entries[e];
    entry.name = anim_contact::Read<uint16_t>(at);
    entry.reference = anim_contact::Read<uint16_t>(at + 2);
    entry.hasReference = at[4] != 0;
    entry.plantCount = anim_contact::Read<uint16_t>(at + 6);
    entry.placementCount = anim_contact::Read<uint16_t>(at + 8);
    entry.plants = Ptr32<const uint8_t>::FromOffset(anim_contact::Read<uint32_t>(at + 12)).Get();
    entry.placements = Ptr32<const uint8_t>::FromOffset(anim_contact::Read<uint32_t>(at + 16)).Get();
  }
  return entries;
}

// Each leg gets a hint of its own, so writing one leg's plane leaves the other's alone.
omAnimContact::omAnimContact() {
  legA.hint = anim_contact::NewHint();
  legB.hint = anim_contact::NewHint();
}

// Two passes: the first pairs each entry with a definition and fills its chains, the second links
// mirror partners. An entry with no matching definition keeps its slot, so record e belongs to
// table entry e.
std::vector<omAnimContact> omAnimBuildContacts(const omAnimation& animation, const omModelSkeleton& skeleton) {
  std::vector<omAnimContact> contacts;
  const std::vector<omSkeletonContactDef> defs = omSkeletonContactDefs(skeleton);
  const std::vector<omAnimContactEntry> entries = omAnimContactEntries(animation);
  if (defs.empty() || entries.empty()) return contacts;
  const uint32_t nodes = skeleton.NodeCount();
  const uint8_t* parents = skeleton.Parents();
  const float* bind = skeleton.BindPose();
  const auto parentOf = [&](uint32_t bone) -> uint32_t {
    return bone < nodes && parents != nullptr ? parents[bone] : IKChainDef::kNoBone;
  };
  const auto bindPosition = [&](uint32_t bone, float* out) {
    if (bone >= nodes || bind == nullptr) return;
    out[0] = bind[8 * bone];
    out[1] = bind[8 * bone + 1];
    out[2] = bind[8 * bone + 2];
    out[3] = 0.0f;
  };
  contacts.resize(entries.size());
  for (uint32_t e = 0; e < entries.size(); ++e) {
    omAnimContact& contact = contacts[e];
    for (uint32_t d = 0; d < defs.size(); ++d) {
      if (defs[d].name == entries[e].name) {
        contact.skeletonContact = static_cast<uint16_t>(d);
        break;
      }
    }
    if (contact.skeletonContact == omAnimContact::kNoContact) continue;
    const omSkeletonContactDef& def = defs[contact.skeletonContact];
    contact.referenceBone =
        entries[e].hasReference ? static_cast<uint16_t>(skeleton.Find(entries[e].reference)) : uint16_t{255};
    const uint32_t bone = def.bone < nodes ? def.bone : IKChainDef::kNoBone;
    // Each segment vector is the child's bind position. For contact bone 5 with parent 4 and
    // grandparent 3, legA gets bone 4 with bone 5's position as boneVector, and root bone 3 with
    // bone 4's position as rootVector.
    const uint32_t middle = parentOf(bone);
    contact.legA.bone = middle;
    bindPosition(bone, contact.legA.boneVector);
    contact.legA.rootBone = parentOf(middle);
    bindPosition(middle, contact.legA.rootVector);
    // The hint is left out of this copy, so legB keeps the one made for it in the constructor.
    contact.legB.bone = contact.legA.bone;
    std::memcpy(contact.legB.boneVector, contact.legA.boneVector, sizeof(contact.legB.boneVector));
    contact.legB.rootBone = contact.legA.rootBone;
    std::memcpy(contact.legB.rootVector, contact.legA.rootVector, sizeof(contact.legB.rootVector));
    contact.placement.bone = bone;
    contact.placement.orientationTarget = 1;
  }
  // Needs every skeletonContact from the first pass, since a partner may come later in the table.
  // The definition's mirror index is turned into a record index; a contact whose partner this
  // animation lacks stays its own mirror.
  for (uint32_t e = 0; e < contacts.size(); ++e) {
    omAnimContact& contact = contacts[e];
    contact.mirrorContact = static_cast<uint16_t>(e);
    if (contact.skeletonContact == omAnimContact::kNoContact) continue;
    const uint16_t partner = defs[contact.skeletonContact].mirror;
    for (uint32_t other = 0; other < contacts.size(); ++other) {
      if (contacts[other].skeletonContact == partner) {
        contact.mirrorContact = static_cast<uint16_t>(other);
        break;
      }
    }
  }
  return contacts;
}

float omAnimContactPlant(const omAnimContactEntry& entry, float time, bool looping) {
  constexpr uint32_t kStride = 8;
  const uint32_t n = entry.plants != nullptr ? entry.plantCount : 0;
  if (n == 0) return 1.0f;
  const auto value = [&](uint32_t i) { return anim_contact::Read<float>(entry.plants + i * kStride + 4); };
  if (n == 1) return value(0);
  if (!looping) {
    if (time <= anim_contact::KeyTime(entry.plants, kStride, 0)) return value(0);
    if (time >= anim_contact::KeyTime(entry.plants, kStride, n - 1)) return value(n - 1);
  }
  float since = 0.0f;
  float length = 0.0f;
  const uint32_t i = anim_contact::Segment(entry.plants, kStride, n, time, looping, &since, &length);
  // Catches the zero length Segment reports when no segment matched, as well as spans too short to
  // divide by.
  if (!(length > 0.000001f)) return value(i);
  const float d = since / length;
  // A quarter of the way along, d = 0.25 gives 0.15625; the slope is zero at both keys, so the
  // value does not jerk there.
  const float eased = d * d * (3.0f - 2.0f * d);
  return value(i) + (value((i + 1) % n) - value(i)) * eased;
}

void omAnimContactPlacement(const omAnimContactEntry& entry, float time, bool looping, float position[3],
                            omAnimQuat* rotation) {
  constexpr uint32_t kStride = 24;
  const uint32_t n = entry.placements != nullptr ? entry.placementCount : 0;
  position[0] = position[1] = position[2] = 0.0f;
  *rotation = {0.0f, 0.0f, 0.0f, 1.0f};
  if (n == 0) return;
  uint32_t i = 0;
  // A single key, or a clamped time before the first, keeps index 0 without a search.
  if (n > 1 && (looping || time >= anim_contact::KeyTime(entry.placements, kStride, 0))) {
    float since = 0.0f;
    float length = 0.0f;
    i = anim_contact::Segment(entry.placements, kStride, n, time, looping, &since, &length);
  }
  const uint8_t* key = entry.placements + i * kStride;
  std::memcpy(position, key + 4, 3 * sizeof(float));
  // Components are fixed point with 16384 for 1.0, so 8192 reads as 0.5; the result is not
  // renormalised.
  int16_t q[4];
  std::memcpy(q, key + 16, sizeof(q));
  *rotation = {q[0] / 16384.0f, q[1] / 16384.0f, q[2] / 16384.0f, q[3] / 16384.0f};
}
