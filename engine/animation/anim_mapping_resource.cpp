/*
 * Turns the two stream parts of a HierarchyMapping into tables that are used in place, and takes
 * them down again on unload. The resource system drives a holder through allocate, read and
 * finalise for part 0 (strings) and then part 1 (records). Finalising part 1 runs the fix-up,
 * which lays out the tables, checks the name offsets, and only then sets pointers and interns
 * names. The structure buffer then belongs to the item's header and the strings are dropped.
 * Unloading rebuilds the layout from the header's own pointers, so a holder other than the loading
 * one can do it.
 */
#include "engine/animation/anim_mapping_resource.h"

#include <cstring>
#include <new>

#include "engine/animation/anim_log.h"
#include "engine/animation/anim_resource_parts.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_block_reader.h"
#include "src/core/text/symbol.h"

namespace {

using anim_parts::Align4;
using anim_parts::ReleaseSymbolField;
using anim_parts::Take;

// The places of a structure part's tables, found by walking it from its
// start; every record lies inside the part.
struct MappingLayout {
  // Byte offsets from the start of the structure part, kept in 64 bits so that 32-bit counts times
  // record sizes do not wrap.
  uint64_t bindings = 0, leaves = 0, iks = 0, blends = 0, switches = 0, end = 0;
};

// Makes no range check of its own: Walk uses it only on records that a Take has already accepted.
template <class T>
const T* At(const uint8_t* structure, uint64_t offset) {
  return reinterpret_cast<const T*>(structure + offset);
}

// Advances one cursor through the part in stored order. With 2 bindings, 1 leaf, 1 IK record of 2
// chains and 1 hint, the leaves start at 32, the IK records at 84, the chains at 96, the hint at
// 216 and the blends at 232.
bool Walk(const omAnimMappingData& d, const uint8_t* s, uint32_t bytes, MappingLayout* out, std::string* reason) {
  uint64_t c = 0;
  out->bindings = c;
  // The comma expression stores the table's name for the caller's message and returns false.
  if (!Take(&c, d.bindingCount, sizeof(omAnimMappingBinding), bytes)) return *reason = "binding records", false;
  out->leaves = c;
  if (!Take(&c, d.leafCount, sizeof(omAnimMappingLeaf), bytes)) return *reason = "leaf records", false;
  c = Align4(c);
  out->iks = c;
  if (!Take(&c, d.ikCount, sizeof(omAnimMappingIK), bytes)) return *reason = "IK records", false;
  uint64_t chainStart = c;
  // The chains of all IK records form one run behind the IK table, in record order. Each
  // chainCount is readable here because the whole IK table was accepted first.
  for (uint32_t i = 0; i < d.ikCount; ++i) {
    const uint16_t chains = At<omAnimMappingIK>(s, out->iks + uint64_t{i} * sizeof(omAnimMappingIK))->chainCount;
    if (!Take(&c, chains, sizeof(omAnimMappingChain), bytes)) return *reason = "IK chain records", false;
  }
  const uint64_t chainEnd = c;
  // Hints follow the last chain, one for each chain whose hint word is non-zero, so they need a
  // second pass. The end is fixed beforehand because taking hints moves the cursor on.
  for (uint64_t p = chainStart; p < chainEnd; p += sizeof(omAnimMappingChain)) {
    uint32_t hintWord;
    // The field is declared as a pointer but holds a plain marker in the stored form, so its four
    // bytes are copied raw.
    std::memcpy(&hintWord, s + p + offsetof(omAnimMappingChain, hint), 4);
    if (hintWord != 0 && !Take(&c, 1, sizeof(omAnimMappingHint), bytes)) return *reason = "IK hint records", false;
  }
  c = Align4(c);
  out->blends = c;
  if (!Take(&c, d.blendCount, sizeof(omAnimMappingBlend), bytes)) return *reason = "blend records", false;
  for (uint32_t i = 0; i < d.blendCount; ++i) {
    const uint16_t inputs =
        At<omAnimMappingBlend>(s, out->blends + uint64_t{i} * sizeof(omAnimMappingBlend))->inputCount;
    if (!Take(&c, inputs, sizeof(omAnimMappingInput), bytes)) return *reason = "blend input records", false;
  }
  out->switches = c;
  if (!Take(&c, d.switchCount, sizeof(omAnimMappingSwitch), bytes)) return *reason = "switch records", false;
  out->end = c;
  return true;
}

// Walks every name field of a laid-out mapping in the interning order:
// the leaves, the bindings, the IK records with their chains, the blends
// with their inputs, the switches. visit(offset, symbol field).
template <class Visit>
void ForEachName(omAnimMappingData* d, uint8_t* s, const MappingLayout& l, Visit visit) {
  // The check, the interning and the release all go through this walk, so they agree on which
  // fields hold a symbol. A field skipped here is neither interned nor released.
  auto* leaves = reinterpret_cast<omAnimMappingLeaf*>(s + l.leaves);
  for (uint32_t i = 0; i < d->leafCount; ++i) {
    visit(leaves[i].nodeNameOffset, &leaves[i].nodeName);
    visit(leaves[i].animNameOffset, &leaves[i].animName);
    // Offset 0 means no group here, although a string does start there: the mapping's own name.
    if (leaves[i].syncGroupOffset != 0) visit(leaves[i].syncGroupOffset, &leaves[i].syncGroup);
  }
  auto* bindings = reinterpret_cast<omAnimMappingBinding*>(s + l.bindings);
  for (uint32_t i = 0; i < d->bindingCount; ++i) {
    visit(bindings[i].nodeNameOffset, &bindings[i].nodeName);
    visit(bindings[i].bindingNameOffset, &bindings[i].bindingName);
  }
  auto* iks = reinterpret_cast<omAnimMappingIK*>(s + l.iks);
  // One pointer runs on across the IK records, relying on the chains being contiguous. The
  // records' chains pointers cannot be used, since the name check runs before they are set.
  auto* chain = reinterpret_cast<omAnimMappingChain*>(s + l.iks + uint64_t{d->ikCount} * sizeof(omAnimMappingIK));
  for (uint32_t i = 0; i < d->ikCount; ++i) {
    visit(iks[i].nodeNameOffset, &iks[i].nodeName);
    for (uint32_t k = 0; k < iks[i].chainCount; ++k, ++chain) {
      visit(chain->boneOffset, &chain->bone);
      visit(chain->rootBoneOffset, &chain->rootBone);
      visit(chain->referenceBoneOffset, &chain->referenceBone);
    }
  }
  auto* blends = reinterpret_cast<omAnimMappingBlend*>(s + l.blends);
  auto* input =
      reinterpret_cast<omAnimMappingInput*>(s + l.blends + uint64_t{d->blendCount} * sizeof(omAnimMappingBlend));
  for (uint32_t i = 0; i < d->blendCount; ++i) {
    visit(blends[i].nodeNameOffset, &blends[i].nodeName);
    for (uint32_t k = 0; k < blends[i].inputCount; ++k, ++input) visit(input->childNameOffset, &input->childName);
  }
  auto* switches = reinterpret_cast<omAnimMappingSwitch*>(s + l.switches);
  for (uint32_t i = 0; i < d->switchCount; ++i) {
    visit(switches[i].nodeNameOffset, &switches[i].nodeName);
    // Presence is decided by the flag and not by the offset, so here offset 0 would be a real
    // name.
    if (switches[i].hasSecondName != 0) visit(switches[i].secondNameOffset, &switches[i].secondName);
  }
}

// The layout of a fixed-up mapping, from its own pointers.
MappingLayout LoadedLayout(const omAnimMappingData& d) {
  MappingLayout l;
  const uint8_t* s = d.structure.Get();
  auto offset = [s](const void* p) {
    // An empty table has a null pointer and gives offset 0; its count is 0 as well, so the walk
    // never reads there.
    return p != nullptr ? static_cast<uint64_t>(static_cast<const uint8_t*>(p) - s) : 0;
  };
  l.bindings = offset(d.bindings.Get());
  l.leaves = offset(d.leaves.Get());
  l.iks = offset(d.iks.Get());
  l.blends = offset(d.blends.Get());
  l.switches = offset(d.switches.Get());
  return l;
}

}  // namespace

// Works in two phases, checks and then changes. No return of false may follow the first write to
// the header, or a refused mapping would be left half converted.
bool AnimMappingFixUp(omAnimMappingData* d, uint8_t* structure, uint32_t bytes, const char* strings,
                      uint32_t stringBytes, std::string* reason) {
  std::string why;
  if (d == nullptr || structure == nullptr) {
    *reason = "no structure part";
    return false;
  }
  if (strings == nullptr || stringBytes == 0) {
    *reason = "the strings part was not loaded";
    return false;
  }
  MappingLayout l;
  if (!Walk(*d, structure, bytes, &l, &why)) {
    *reason = "the " + why + " do not fit the structure part of " + std::to_string(bytes) + " bytes";
    return false;
  }
  // Every name must lie inside the strings part and end there.
  const char* end = strings + stringBytes;
  auto names = [&](uint32_t offset) {
    // The range test must come first: it keeps the length given to memchr at 1 or more. With 10
    // string bytes, offset 8 searches the last 2 and offset 10 is refused unread.
    return offset < stringBytes &&
           std::memchr(strings + offset, 0, static_cast<size_t>(end - (strings + offset))) != nullptr;
  };
  uint32_t badOffset = 0;
  // Offset 0 is the mapping's own name, which ForEachName does not visit, so it is checked
  // separately.
  bool namesFit = names(0);
  ForEachName(d, structure, l, [&](uint32_t offset, uint16_t*) {
    // The walk cannot be stopped early, so the first bad offset is kept for the message and later
    // names are passed over.
    if (namesFit && !names(offset)) {
      namesFit = false;
      badOffset = offset;
    }
  });
  if (!namesFit) {
    *reason = "the name at " + std::to_string(badOffset) + " does not end inside the strings part of " +
              std::to_string(stringBytes) + " bytes";
    return false;
  }

  // Checked: point the tables at their records.
  auto place = [structure](uint32_t count, uint64_t offset) { return count != 0 ? structure + offset : nullptr; };
  d->bindings = reinterpret_cast<omAnimMappingBinding*>(place(d->bindingCount, l.bindings));
  d->leaves = reinterpret_cast<omAnimMappingLeaf*>(place(d->leafCount, l.leaves));
  d->iks = reinterpret_cast<omAnimMappingIK*>(place(d->ikCount, l.iks));
  d->blends = reinterpret_cast<omAnimMappingBlend*>(place(d->blendCount, l.blends));
  d->switches = reinterpret_cast<omAnimMappingSwitch*>(place(d->switchCount, l.switches));
  // The chain run starts right behind the IK table. After this loop next stands at the first hint,
  // which is why the hints wait for a loop of their own.
  uint8_t* next = structure + l.iks + uint64_t{d->ikCount} * sizeof(omAnimMappingIK);
  for (uint32_t i = 0; i < d->ikCount; ++i) {
    omAnimMappingIK& ik = d->iks.Get()[i];
    ik.chains = ik.chainCount != 0 ? reinterpret_cast<omAnimMappingChain*>(next) : nullptr;
    next += size_t{ik.chainCount} * sizeof(omAnimMappingChain);
  }
  for (uint32_t i = 0; i < d->ikCount; ++i) {
    omAnimMappingIK& ik = d->iks.Get()[i];
    for (uint32_t k = 0; k < ik.chainCount; ++k) {
      omAnimMappingChain& chain = ik.chains.Get()[k];
      uint32_t hintWord;
      // The stored marker has to be read before the slot is overwritten with a pointer. The test
      // matches the one in Walk, so the hints handed out here are the ones counted there.
      std::memcpy(&hintWord, &chain.hint, 4);
      chain.hint = nullptr;
      if (hintWord == 0) continue;
      chain.hint = reinterpret_cast<omAnimMappingHint*>(next);
      next += sizeof(omAnimMappingHint);
    }
  }
  next = structure + l.blends + uint64_t{d->blendCount} * sizeof(omAnimMappingBlend);
  for (uint32_t i = 0; i < d->blendCount; ++i) {
    omAnimMappingBlend& blend = d->blends.Get()[i];
    blend.inputs = blend.inputCount != 0 ? reinterpret_cast<omAnimMappingInput*>(next) : nullptr;
    next += size_t{blend.inputCount} * sizeof(omAnimMappingInput);
  }

  // The symbol fields of a freshly read part hold whatever the file stored
  // there, never a reference of ours: they are overwritten, not released.
  oSymbolTable* table = oSymbolTable::Global();
  auto intern = [&](uint32_t offset, uint16_t* field) {
    const char* text = strings + offset;
    *field = table != nullptr ? table->Intern(text, table->Hash(text), false) : oSymbolTable::kInvalidSymbol;
  };
  // Fields that name nothing read as the empty symbol.
  for (uint32_t i = 0; i < d->leafCount; ++i) {
    // ForEachName passes over an absent group, so without this the value stored in the file would
    // be read as a symbol.
    if (d->leaves.Get()[i].syncGroupOffset == 0) d->leaves.Get()[i].syncGroup = 0;
  }
  for (uint32_t i = 0; i < d->switchCount; ++i) {
    if (d->switches.Get()[i].hasSecondName == 0) d->switches.Get()[i].secondName = 0;
  }
  // The lock is held over the whole run of names rather than taken for each one.
  if (table != nullptr) table->Lock();
  intern(0, &d->name);
  ForEachName(d, structure, l, intern);
  if (table != nullptr) table->Unlock();

  d->structure = structure;
  d->mapFlags |= omAnimMappingData::kStructureReady;
  // Records this header and structure as a pair. AnimMappingIsReady wants this record as well as
  // the flag bit.
  anim_parts::MarkFixedUp(d, structure);
  return true;
}

bool AnimMappingIsReady(const omAnimMappingData* d) {
  return d != nullptr && (d->mapFlags & omAnimMappingData::kStructureReady) != 0 &&
         anim_parts::IsFixedUp(d, d->structure.Get());
}

void AnimMappingUnload(omAnimMappingData* d) {
  if (!AnimMappingIsReady(d)) return;
  anim_parts::MarkFixedUp(d, nullptr);
  // Kept in a local because the header's slot is cleared before the buffer is freed at the end.
  uint8_t* structure = d->structure.Get();
  oSymbolTable* table = oSymbolTable::Global();
  if (table != nullptr) table->Lock();
  ReleaseSymbolField(table, &d->name);
  if (structure != nullptr) {
    // The symbol fields lie inside the structure and are found through the table pointers, so the
    // release must come before both the clearing and the free.
    ForEachName(d, structure, LoadedLayout(*d),
                [table](uint32_t, uint16_t* field) { ReleaseSymbolField(table, field); });
  }
  if (table != nullptr) table->Unlock();
  d->mapFlags &= ~omAnimMappingData::kStructureReady;
  d->bindings = nullptr;
  d->leaves = nullptr;
  d->iks = nullptr;
  d->blends = nullptr;
  d->switches = nullptr;
  d->structure = nullptr;
  if (ResourceArena* arena = ResourceArena::Get(); arena != nullptr && structure != nullptr) arena->Free(structure);
}

// The data stays the resource system's; the name serves the log message, and null becomes an empty
// string.
omAnimMappingHolder::omAnimMappingHolder(omAnimMappingData* data, const char* name)
    : data_(data), name_(name != nullptr ? name : "") {}

omAnimMappingHolder::~omAnimMappingHolder() {
  // Parts read but never consumed by a finished load go back with the holder
  // (the structure with its parts).
  FreeStrings();
}

bool omAnimMappingHolder::AllocateStep(uint32_t byteCount, uint32_t part) {
  ResourceArena* arena = ResourceArena::Get();
  if (data_ == nullptr || arena == nullptr || part > 1) return false;
  if (part == 0) {
    // A load starts from the header as the file stored it: its flag bits
    // and structure slot are ours to set, not the file's.
    data_->mapFlags &= ~(omAnimMappingData::kStringsLoaded | omAnimMappingData::kStructureReady);
    data_->structure = nullptr;
    FreeStrings();
    const uint8_t* strings = parts_.AllocateStrings(byteCount);
    if (strings == nullptr) return false;
    // Registers the buffer under the item, which lets the static StringsBytes report it without a
    // holder.
    anim_parts::HoldStrings(data_, strings);
    return true;
  }
  return parts_.AllocateStructure(byteCount) != nullptr;
}

bool omAnimMappingHolder::ReadStep(ResourceBlockReader& reader, uint32_t byteCount, uint32_t part) {
  return parts_.Read(reader, byteCount, part);
}

void omAnimMappingHolder::FinaliseStep(uint32_t part) {
  if (data_ == nullptr) return;
  if (part == 0) {
    // Part 1 tests this flag, so part 0 has to be finalised first.
    if (parts_.Strings() != nullptr) data_->mapFlags |= omAnimMappingData::kStringsLoaded;
    return;
  }
  if (part != 1 || parts_.Structure() == nullptr) return;
  std::string reason;
  // Without the flag the fix-up is not called and reason stays empty, which selects the fallback
  // message below.
  const bool fixed = (data_->mapFlags & omAnimMappingData::kStringsLoaded) != 0 &&
                     AnimMappingFixUp(data_, parts_.Structure(), parts_.StructureSize(),
                                      reinterpret_cast<const char*>(parts_.Strings()), parts_.StringsSize(), &reason);
  if (!fixed) {
    if (reason.empty()) reason = "the strings part was not loaded";
    AnimLog("HierarchyMapping '%s': %s", name_.c_str(), reason.c_str());
    parts_.FreeStructure();
  } else {
    parts_.GiveStructureAway();  // the header's now
  }
  // Reached after success and failure alike: interned names no longer need the text, and a refused
  // mapping keeps no buffer.
  FreeStrings();
}

void omAnimMappingHolder::UnloadStep(uint32_t part) {
  if (data_ == nullptr) return;
  if (part == 0) {
    FreeStrings();
  } else if (part == 1) {
    // The first call frees a structure the header owns, the second one that was read but never
    // handed over.
    AnimMappingUnload(data_);
    parts_.FreeStructure();
  }
}

uint64_t omAnimMappingHolder::StringsBytes(const void* data) { return anim_parts::HeldStringsBytes(data); }

void omAnimMappingHolder::FreeStrings() {
  if (data_ != nullptr) data_->mapFlags &= ~omAnimMappingData::kStringsLoaded;
  if (parts_.Strings() == nullptr) return;
  // The registration is dropped while the pointer is still held; FreeStrings on the parts comes
  // after it.
  anim_parts::DropStrings(data_, parts_.Strings());
  parts_.FreeStrings();
}

omAnimMappingResourceType::omAnimMappingResourceType() : ResourceTypeInfo("OMNIX", "HierarchyMapping", 11, "amxml") {}

ResourceHandler* omAnimMappingResourceType::Create(const char* itemName, void* itemData) {
  // A failed allocation gives null instead of throwing.
  return new (std::nothrow) omAnimMappingHolder(static_cast<omAnimMappingData*>(itemData), itemName);
}

bool omAnimMappingResourceType::GetItemSize(uint32_t out[2], void* itemData) {
  const uint64_t bytes = 52 + omAnimMappingHolder::StringsBytes(itemData);
  out[0] = 0;
  // A total beyond 32 bits is reported as the largest value instead of wrapping to a small one.
  out[1] = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
  return true;
}
