#include "engine/animation/anim_contact.h"

#include <cstring>

#include "engine/animation/anim_record.h"
#include "engine/model/model_skeleton.h"
#include "src/core/memory/ptr32.h"

namespace anim_contact {

constexpr uint32_t kEntryBytes = 20;

template <typename T>
T Read(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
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

omAnimContact::omAnimContact() {
  legA.hint = anim_contact::NewHint();
  legB.hint = anim_contact::NewHint();
}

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
    const uint32_t middle = parentOf(bone);
    contact.legA.bone = middle;
    bindPosition(bone, contact.legA.boneVector);
    contact.legA.rootBone = parentOf(middle);
    bindPosition(middle, contact.legA.rootVector);
    contact.legB.bone = contact.legA.bone;
    std::memcpy(contact.legB.boneVector, contact.legA.boneVector, sizeof(contact.legB.boneVector));
    contact.legB.rootBone = contact.legA.rootBone;
    std::memcpy(contact.legB.rootVector, contact.legA.rootVector, sizeof(contact.legB.rootVector));
    contact.placement.bone = bone;
    contact.placement.orientationTarget = 1;
  }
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
