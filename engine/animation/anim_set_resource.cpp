/*
 * Carries an animation set through its load and unload, one part at a time: part 0 is the records,
 * 1 the names, 2 the key arrays. Each part is allocated, read and then finalised, and the parts
 * build on each other, since names go into the main buffer and the arrays need both the records
 * and the interned names. A part that fails its check when finalised is logged and freed rather
 * than reported to the caller. All buffers come from the resource arena; main and bulk hang on the
 * set record, names on the holder.
 */
#include "engine/animation/anim_set_resource.h"

#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "engine/animation/anim_log.h"
#include "engine/animation/anim_set.h"
#include "engine/animation/anim_track_map.h"
#include "src/core/memory/heap.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_block_reader.h"
#include "src/core/resource/symbol_record.h"

namespace {

// Names parts held by live holders, by the set they belong to, for the
// type's memory report.
std::mutex gNamesLock;
// Borrowed pointers, guarded by gNamesLock; the holder takes its entry out before it frees the
// buffer.
std::unordered_map<const void*, const uint8_t*> gNames;

uint32_t AnimCount(const omAnimSetData* set) { return AnimSetAnimCount(set->setWord); }
uint32_t NameCount(const omAnimSetData* set) { return AnimSetNameCount(set->setWord); }

}  // namespace

omAnimSetHolder::omAnimSetHolder(omAnimSetData* set, const char* name)
    : set_(set), name_(name != nullptr ? name : "") {}

omAnimSetHolder::~omAnimSetHolder() {
  // A names part no post-load consumed goes back with the holder.
  FreePart(1);
}

bool omAnimSetHolder::AllocateStep(uint32_t byteCount, uint32_t part) {
  ResourceArena* arena = ResourceArena::Get();
  if (set_ == nullptr || arena == nullptr || part > 2) return false;
  // A set without animations needs no buffers, so this step and the later ones succeed or return
  // without touching anything.
  if (AnimCount(set_) == 0) return true;
  if (!started_) {
    // A load starts from the record as the file stored it: its buffer
    // words are ours to set, never buffers of ours to free.
    set_->main = nullptr;
    set_->bulk = nullptr;
    started_ = true;
  }
  FreePart(part);
  uint64_t bytes = byteCount;
  // The symbol table goes in front of the records and is not among the file's bytes, so sizes_
  // leaves it out. Five names take 10 bytes, rounded up to 16.
  if (part == 0) bytes += AnimSetSymbolBytes(NameCount(set_));
  // One byte more so that an empty part still has an address.
  auto* buffer = static_cast<uint8_t*>(arena->Allocate(bytes + 1, 16));
  if (buffer == nullptr) return false;
  sizes_[part] = byteCount;
  if (part == 0) {
    // AnimSetReleaseNames skips zeros, so an unload before the names are interned releases no
    // symbols.
    std::memset(buffer, 0, AnimSetSymbolBytes(NameCount(set_)));
    set_->main = buffer;
  } else if (part == 1) {
    names_ = buffer;
    std::lock_guard<std::mutex> hold(gNamesLock);
    gNames[set_] = names_;
  } else {
    set_->bulk = buffer;
  }
  return true;
}

bool omAnimSetHolder::ReadStep(ResourceBlockReader& reader, uint32_t byteCount, uint32_t part) {
  if (set_ == nullptr || part > 2) return false;
  if (AnimCount(set_) == 0) return true;
  uint8_t* buffer = part == 0 ? (set_->main.IsNull() ? nullptr : set_->main.Get() + AnimSetSymbolBytes(NameCount(set_)))
                    : part == 1 ? names_
                                : set_->bulk.Get();
  // The read has to match the size given to AllocateStep, which is what the buffer was made for.
  if (buffer == nullptr || byteCount != sizes_[part]) return false;
  return reader.Read(buffer, byteCount);
}

void omAnimSetHolder::FinaliseStepWithSymbols(uint32_t part, SymbolRecord* symbols, uint32_t count) {
  if (set_ == nullptr || AnimCount(set_) == 0) return;
  const uint32_t animCount = AnimCount(set_);
  const uint32_t nameCount = NameCount(set_);
  std::string reason;
  if (part == 0) {
    if (set_->main.IsNull()) return;
    // The check comes before Publish writes to the records. Two animations need 192 + 184 = 376
    // bytes, because the last record needs no padding.
    if (AnimSetRecordBytes(animCount) > sizes_[0]) {
      Refuse(std::to_string(animCount) + " Animation records do not fit the main part of " + std::to_string(sizes_[0]) +
             " bytes");
      FreePart(0);
      return;
    }
    Publish(symbols, count);
  } else if (part == 1) {
    if (names_ == nullptr) return;
    if (set_->main.IsNull()) {
      Refuse("the names part has no main part to name");
    } else if (AnimSetInternNames(reinterpret_cast<uint16_t*>(set_->main.Get()), nameCount, names_, sizes_[1],
                                  &reason)) {
      namesInterned_ = true;
    } else {
      Refuse(reason);
    }
    // The symbols replace the strings, so the part goes whether or not interning worked.
    FreePart(1);
  } else if (part == 2) {
    if (set_->bulk.IsNull()) return;
    // A set with no names may skip the names part; otherwise the name indices in the bulk part
    // would have no symbols to become.
    if (set_->main.IsNull() || (nameCount != 0 && !namesInterned_)) {
      Refuse("the bulk part came without its records and names");
      FreePart(2);
    } else if (!AnimSetFixUpBulk(set_->main.Get(), animCount, nameCount,
                                 reinterpret_cast<const uint16_t*>(set_->main.Get()), set_->bulk.Get(), sizes_[2],
                                 &reason)) {
      Refuse(reason);
      FreePart(2);
    }
  }
}

void omAnimSetHolder::Publish(SymbolRecord* symbols, uint32_t count) {
  const uint32_t nameCount = NameCount(set_);
  for (uint32_t i = 0; i < AnimCount(set_); ++i) {
    omAnimation* a = AnimSetRecord(set_->main.Get(), nameCount, i);
    // What the file stored in the words the loaders set is not ours: the
    // ready bit, the track-map cache's words and every array pointer start
    // clear (the bulk post-load sets those it has arrays for).
    a->animFlags &= ~omAnimation::kReady;
    a->trackMapSkeleton = nullptr;
    a->trackMapGeneration = 0;
    a->trackMapNames = nullptr;
    auto* record = reinterpret_cast<uint8_t*>(a);
    std::memset(record + offsetof(omAnimation, vectorTrackNames), 0,
                offsetof(omAnimation, translationBones) - offsetof(omAnimation, vectorTrackNames));
    a->entryWord = 0;
    // Record i belongs to symbol i; records beyond count keep an entryWord of zero.
    if (symbols == nullptr || i >= count) continue;
    if (symbols[i].placement != nullptr) a->entryWord = symbols[i].placement->word;
    symbols[i].SetPlacementAddress(a);
  }
}

void omAnimSetHolder::UnloadStep(uint32_t part) {
  if (set_ == nullptr || AnimCount(set_) == 0) return;
  const uint32_t animCount = AnimCount(set_);
  const uint32_t nameCount = NameCount(set_);
  if (part == 0) {
    if (set_->main.IsNull()) return;
    // Both releases work on the main buffer, so they come before it is freed.
    for (uint32_t i = 0; i < animCount; ++i) ReleaseTrackMapNames(AnimSetRecord(set_->main.Get(), nameCount, i));
    AnimSetReleaseNames(reinterpret_cast<uint16_t*>(set_->main.Get()), nameCount);
    FreePart(0);
  } else if (part == 1) {
    FreePart(1);
  } else if (part == 2) {
    if (set_->bulk.IsNull()) return;
    // If the records are already gone there are no slots to clear, and the part is just freed.
    if (!set_->main.IsNull()) AnimSetUnloadBulk(set_->main.Get(), animCount, nameCount);
    FreePart(2);
  }
}

void omAnimSetHolder::FreePart(uint32_t part) {
  ResourceArena* arena = ResourceArena::Get();
  if (set_ == nullptr || arena == nullptr) return;
  if (part == 0) {
    if (!set_->main.IsNull()) arena->Free(set_->main.Get());
    set_->main = nullptr;
  } else if (part == 1) {
    if (names_ == nullptr) return;
    {
      std::lock_guard<std::mutex> hold(gNamesLock);
      const auto found = gNames.find(set_);
      // The entry is erased only if it is this holder's buffer; another holder may have registered
      // its own for the same set.
      if (found != gNames.end() && found->second == names_) gNames.erase(found);
    }
    arena->Free(names_);
    names_ = nullptr;
  } else if (part == 2) {
    if (!set_->bulk.IsNull()) arena->Free(set_->bulk.Get());
    set_->bulk = nullptr;
  }
  if (part <= 2) sizes_[part] = 0;
}

void omAnimSetHolder::Refuse(const std::string& reason) {
  AnimLog("AnimationSet '%s': %s", name_.c_str(), reason.c_str());
}

void AnimSetReleaseRegistry() {
  std::lock_guard<std::mutex> hold(gNamesLock);
  // Swapping with an empty map also gives up the bucket storage, which clear() may keep.
  std::unordered_map<const void*, const uint8_t*>().swap(gNames);
}

uint64_t omAnimSetHolder::NamesBytes(const void* set) {
  const uint8_t* names = nullptr;
  {
    std::lock_guard<std::mutex> hold(gNamesLock);
    const auto found = gNames.find(set);
    if (found != gNames.end()) names = found->second;
  }
  ResourceArena* arena = ResourceArena::Get();
  // Zero when no names part is held for the set, as before loading and after its names are
  // finalised.
  if (names == nullptr || arena == nullptr || arena->Heap() == nullptr) return 0;
  return arena->Heap()->BlockSize(names);
}

omAnimSetResourceType::omAnimSetResourceType() : ResourceTypeInfo("OMNIX", "AnimationSet", 257, "manis") {}

ResourceHandler* omAnimSetResourceType::Create(const char* itemName, void* itemData) {
  return new (std::nothrow) omAnimSetHolder(static_cast<omAnimSetData*>(itemData), itemName);
}

bool omAnimSetResourceType::GetItemSize(uint32_t out[2], void* itemData) {
  const uint64_t bytes = 12 + omAnimSetHolder::NamesBytes(itemData);
  out[0] = 0;
  // The sum is made in 64 bits and capped, so a large part cannot wrap to a small size.
  out[1] = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
  return true;
}
