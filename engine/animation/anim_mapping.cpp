/*
 * Turns the flat mapping data of an animation set into five tables, each sorted by the handle of
 * its node name, and answers lookups in them by bisection. The constructor fills a table in data
 * order and sorts it once; entries added later go in at their sorted place, so the order holds
 * throughout. Leaves also take references on their animations from the set, which the destructor
 * gives back. IK chains name bones, so they are resolved against the skeleton and left out when
 * there is none.
 */
#include "engine/animation/anim_mapping.h"

#include <algorithm>

#include "engine/animation/anim_mapping_resource.h"
#include "engine/animation/anim_record.h"
#include "engine/animation/anim_ref_set.h"
#include "engine/model/model_skeleton.h"
#include "src/core/resource/resource_ref.h"

// Assignment deletes the hint it finds, so the member must already be null when the body runs.
IKChainDef::IKChainDef(const IKChainDef& other) { *this = other; }

// A deep copy: each chain owns its hint, so two chains never delete the same one.
IKChainDef& IKChainDef::operator=(const IKChainDef& other) {
  if (this == &other) return *this;
  // The new hint is made before the old one is deleted, so a failed allocation leaves this chain
  // unchanged.
  IKChainHint* copy = other.hint != nullptr ? new IKChainHint(*other.hint) : nullptr;
  delete hint;
  bone = other.bone;
  std::copy(other.boneVector, other.boneVector + 4, boneVector);
  rootBone = other.rootBone;
  std::copy(other.rootVector, other.rootVector + 4, rootVector);
  referenceBone = other.referenceBone;
  std::copy(other.target, other.target + 4, target);
  std::copy(other.offset, other.offset + 4, offset);
  hint = copy;
  weight = other.weight;
  orientationTarget = other.orientationTarget;
  return *this;
}

namespace {

uint16_t KeyOf(const LeafParams& e) { return e.nodeName.Handle(); }
uint16_t KeyOf(const omAnimMapping::Binding& e) { return e.nodeName.Handle(); }
uint16_t KeyOf(const omAnimMapping::IKEntry& e) { return e.nodeName.Handle(); }
uint16_t KeyOf(const omAnimMapping::BlendEntry& e) { return e.nodeName.Handle(); }
uint16_t KeyOf(const omAnimMapping::SwitchEntry& e) { return e.nodeName.Handle(); }

// Tables built in bulk are heap-sorted once by the key's handle.
template <class T>
void SortByNode(std::vector<T>& table) {
  // The order is that of the 16-bit handles, not of the name texts, and must match the comparison
  // in Lookup and FindOrInsert. Entries with equal handles end up in no particular order.
  auto less = [](const T& a, const T& b) { return KeyOf(a) < KeyOf(b); };
  std::make_heap(table.begin(), table.end(), less);
  std::sort_heap(table.begin(), table.end(), less);
}

// The first entry not below the key, when it has the key.
template <class T>
const T* Lookup(const std::vector<T>& table, uint16_t key) {
  // With handles 3, 7, 9, key 7 stops at the second entry and is found; key 8 stops at 9 and gives
  // null, and key 10 stops at the end, which is tested before it is read.
  const auto at =
      std::lower_bound(table.begin(), table.end(), key, [](const T& e, uint16_t k) { return KeyOf(e) < k; });
  return at != table.end() && KeyOf(*at) == key ? &*at : nullptr;
}

// The entry with the key, inserted where the bisection ends when missing.
template <class T>
T& FindOrInsert(std::vector<T>& table, const oSymbol& key, bool* inserted) {
  // The returned reference points into the vector, so a later insertion into the same table can
  // invalidate it. Changing the entry's nodeName through it would break the sorted order.
  const uint16_t handle = key.Handle();
  auto at = std::lower_bound(table.begin(), table.end(), handle, [](const T& e, uint16_t k) { return KeyOf(e) < k; });
  const bool missing = at == table.end() || KeyOf(*at) != handle;
  // Inserting at the bisection point keeps the table sorted without another sort: handle 8 goes
  // between 7 and 9. Only the name is set; the rest is value-initialised.
  if (missing) {
    at = table.insert(at, T{});
    at->nodeName = key;
  }
  if (inserted != nullptr) *inserted = missing;
  return *at;
}

// An empty name, or a search result at or past the node count, becomes kNoBone. In a skeleton of
// 40 nodes, 39 is the last index accepted.
uint32_t BoneOf(const omModelSkeleton* skeleton, uint16_t name) {
  if (name == 0) return IKChainDef::kNoBone;
  const uint32_t bone = skeleton->Find(name);
  return bone < skeleton->NodeCount() ? bone : IKChainDef::kNoBone;
}

}  // namespace

omAnimMapping::omAnimMapping(const omAnimMappingData* data, const omModelSkeleton* skeleton, omAnimRefSet* set)
    : animSet(set) {
  // Data that is not ready leaves the name unset and the tables empty, so lookups give null and
  // the destructor has no leaves to release.
  if (!AnimMappingIsReady(data)) return;
  name = oSymbol(data->name);

  leaves.resize(data->leafCount);
  for (uint32_t i = 0; i < data->leafCount; ++i) {
    const omAnimMappingLeaf& r = data->leaves.Get()[i];
    LeafParams& p = leaves[i];
    p.nodeName = oSymbol(r.nodeName);
    p.animName = oSymbol(r.animName);
    p.flags = r.flags;
    p.phase = r.phase;
    p.rate = r.rate;
    p.word = r.word28;
    p.values[0] = r.value32;
    p.values[1] = r.value36;
    p.half = r.word42;
    p.syncGroup = oSymbol(r.syncGroup);
    // The leaf keeps the reference beside the data pointer taken from it, as the destructor needs
    // it for Release. Without a set or an animation name no reference is taken.
    if (animSet != nullptr && !p.animName.IsEmpty()) {
      p.animRef = animSet->Acquire(p.animName.Text());
      if (p.animRef != nullptr) p.anim = reinterpret_cast<const omAnimation*>(p.animRef->DataAddress());
    }
  }
  SortByNode(leaves);

  bindings.resize(data->bindingCount);
  for (uint32_t i = 0; i < data->bindingCount; ++i) {
    const omAnimMappingBinding& r = data->bindings.Get()[i];
    bindings[i].nodeName = oSymbol(r.nodeName);
    bindings[i].bindingName = oSymbol(r.bindingName);
  }
  SortByNode(bindings);

  if (skeleton != nullptr) {
    ikEntries.resize(data->ikCount);
    for (uint32_t i = 0; i < data->ikCount; ++i) {
      const omAnimMappingIK& r = data->iks.Get()[i];
      IKEntry& e = ikEntries[i];
      e.nodeName = oSymbol(r.nodeName);
      e.chains.resize(r.chainCount);
      for (uint32_t k = 0; k < r.chainCount; ++k) {
        const omAnimMappingChain& c = r.chains.Get()[k];
        IKChainDef& def = e.chains[k];
        def.bone = BoneOf(skeleton, c.bone);
        def.rootBone = BoneOf(skeleton, c.rootBone);
        def.referenceBone = BoneOf(skeleton, c.referenceBone);
        std::copy(c.boneVector, c.boneVector + 3, def.boneVector);
        std::copy(c.rootVector, c.rootVector + 3, def.rootVector);
        // The data has one third vector for two uses: a target when there is no reference bone, an
        // offset when there is one. A reference bone missing from the skeleton also counts as
        // none.
        float* third = def.referenceBone == IKChainDef::kNoBone ? def.target : def.offset;
        std::copy(c.target, c.target + 3, third);
        if (const omAnimMappingHint* h = c.hint.Get()) {
          def.hint = new IKChainHint{{h->vector[0], h->vector[1], h->vector[2], 0.0f}, h->value};
        }
        def.weight = 1.0f;
        def.orientationTarget = 0;
      }
    }
    SortByNode(ikEntries);
  }

  blendEntries.resize(data->blendCount);
  for (uint32_t i = 0; i < data->blendCount; ++i) {
    const omAnimMappingBlend& r = data->blends.Get()[i];
    BlendEntry& e = blendEntries[i];
    e.nodeName = oSymbol(r.nodeName);
    e.inputs.resize(r.inputCount);
    for (uint32_t k = 0; k < r.inputCount; ++k) {
      const omAnimMappingInput& in = r.inputs.Get()[k];
      e.inputs[k].childName = oSymbol(in.childName);
      e.inputs[k].priority = in.priority;
      e.inputs[k].w0 = in.w0;
      e.inputs[k].w1 = in.w1;
      e.inputs[k].w2 = in.w2;
    }
  }
  SortByNode(blendEntries);

  switchEntries.resize(data->switchCount);
  for (uint32_t i = 0; i < data->switchCount; ++i) {
    const omAnimMappingSwitch& r = data->switches.Get()[i];
    SwitchEntry& e = switchEntries[i];
    BoneMask::FromWords(BoneMask::kMaxBits, r.mask, BoneMask::kWords, &e.mask);
    e.nodeName = oSymbol(r.nodeName);
    e.blend = r.blend;
  }
  SortByNode(switchEntries);
}

// Releases go to the set given at construction, so a reference put into a leaf later must come
// from that same set.
omAnimMapping::~omAnimMapping() {
  if (animSet == nullptr) return;
  for (LeafParams& leaf : leaves) animSet->Release(leaf.animRef);
}

// The find methods give null for a missing node, and their pointers last only until the table next
// grows.
const LeafParams* omAnimMapping::FindLeaf(uint16_t nodeName) const { return Lookup(leaves, nodeName); }
const omAnimMapping::Binding* omAnimMapping::FindBinding(uint16_t nodeName) const { return Lookup(bindings, nodeName); }
const omAnimMapping::IKEntry* omAnimMapping::FindIK(uint16_t nodeName) const { return Lookup(ikEntries, nodeName); }
const omAnimMapping::BlendEntry* omAnimMapping::FindBlend(uint16_t nodeName) const {
  return Lookup(blendEntries, nodeName);
}
const omAnimMapping::SwitchEntry* omAnimMapping::FindSwitch(uint16_t nodeName) const {
  return Lookup(switchEntries, nodeName);
}

LeafParams& omAnimMapping::LeafEntry(const oSymbol& nodeName) { return FindOrInsert(leaves, nodeName, nullptr); }
omAnimMapping::Binding& omAnimMapping::BindingEntry(const oSymbol& nodeName, bool* inserted) {
  return FindOrInsert(bindings, nodeName, inserted);
}
omAnimMapping::IKEntry& omAnimMapping::IKEntryFor(const oSymbol& nodeName) {
  return FindOrInsert(ikEntries, nodeName, nullptr);
}
omAnimMapping::BlendEntry& omAnimMapping::BlendEntryFor(const oSymbol& nodeName) {
  return FindOrInsert(blendEntries, nodeName, nullptr);
}
omAnimMapping::SwitchEntry& omAnimMapping::SwitchEntryFor(const oSymbol& nodeName) {
  return FindOrInsert(switchEntries, nodeName, nullptr);
}
