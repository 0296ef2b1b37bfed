#include "src/core/cinematic/cinematic_desc.h"

#include <strings.h>

#include <cstring>

namespace {
const char kDefaultText[] = "Default";
const char kAnyText[] = "Any";

// Bounds of one block, in offsets from base.
struct BlockCheck {
  const uint8_t* base;
  uint64_t start;
  uint64_t end;
  oStringA* error;

  bool Fail(const char* what) const {
    if (error != nullptr) *error = oStringA(what);
    return false;
  }
  // count records of size bytes at offset (a null slot holds no records).
  bool Array(uint32_t offset, uint64_t count, uint64_t size, const char* what) const {
    if (count == 0) return true;
    if (offset == 0 || offset < start || offset + count * size > end) return Fail(what);
    return true;
  }
  // A null text is allowed; a text must end inside the block.
  bool Text(uint32_t offset, const char* what) const {
    if (offset == 0) return true;
    if (offset < start || offset >= end) return Fail(what);
    const void* nul = std::memchr(base + offset, 0, static_cast<size_t>(end - offset));
    return nul != nullptr || Fail(what);
  }
  template <typename T>
  const T* At(uint32_t offset) const {
    return reinterpret_cast<const T*>(base + offset);
  }
};
}  // namespace

const char* const kCinematicDefault = kDefaultText;
const char* const kCinematicAny = kAnyText;

float CinematicKeyList::End() const {
  if (keyCount == 0) return 0.0f;
  const CinematicKey& last = keys.Get()[keyCount - 1];
  return last.start + last.duration;
}

const char* CinematicItem::ActorName() const {
  const char* name = actorName.Get();
  return name != nullptr ? name : "";
}

const CinematicVariant* CinematicDesc::FindVariant(const char* name) const {
  const CinematicVariant* list = variants.Get();
  if (variantCount == 0 || list == nullptr) return nullptr;
  if (name == kCinematicDefault || name == kCinematicAny) return &list[0];
  const char* wanted = name != nullptr ? name : "";
  for (uint32_t i = 0; i < variantCount; ++i) {
    const char* own = list[i].name.Get();
    if (strcasecmp(own != nullptr ? own : "", wanted) == 0) return &list[i];
  }
  return nullptr;
}

bool ValidateCinematicDesc(const uint8_t* base, uint32_t blockStart, uint32_t blockSize, uint32_t descOffset,
                           oStringA* error) {
  const BlockCheck b{base, blockStart, uint64_t{blockStart} + blockSize, error};
  if (!b.Array(descOffset, 1, sizeof(CinematicDesc), "the description does not lie inside its block")) return false;
  const CinematicDesc* desc = b.At<CinematicDesc>(descOffset);
  if (!b.Array(desc->dependencies.Offset(), desc->dependencyCount, 4, "the dependency entries leave the block")) {
    return false;
  }
  if (!b.Array(desc->variants.Offset(), desc->variantCount, sizeof(CinematicVariant), "the variants leave the block")) {
    return false;
  }
  for (uint32_t v = 0; v < desc->variantCount; ++v) {
    const CinematicVariant* variant = b.At<CinematicVariant>(desc->variants.Offset()) + v;
    if (!b.Text(variant->name.Offset(), "a variant name leaves the block")) return false;
    if (!b.Array(variant->items.Offset(), variant->itemCount, sizeof(CinematicItem), "the items leave the block")) {
      return false;
    }
    for (uint32_t i = 0; i < variant->itemCount; ++i) {
      const CinematicItem* item = b.At<CinematicItem>(variant->items.Offset()) + i;
      if (!b.Text(item->actorName.Offset(), "an actor name leaves the block")) return false;
      if (!b.Array(item->keyLists.Offset(), item->keyListCount, sizeof(CinematicKeyList),
                   "the key lists leave the block")) {
        return false;
      }
      for (uint32_t l = 0; l < item->keyListCount; ++l) {
        const CinematicKeyList* list = b.At<CinematicKeyList>(item->keyLists.Offset()) + l;
        if (!b.Array(list->keys.Offset(), list->keyCount, sizeof(CinematicKey), "the keys leave the block")) {
          return false;
        }
        for (uint32_t k = 0; k < list->keyCount; ++k) {
          const CinematicKey* key = b.At<CinematicKey>(list->keys.Offset()) + k;
          if (!b.Text(key->actionName.Offset(), "an action name leaves the block")) return false;
        }
      }
    }
  }
  return true;
}
