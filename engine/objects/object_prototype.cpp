/*
 * Builds the contents of a prototype and looks them up. Each Add method copies its data through
 * CopyToArena, which notes the block in ownedBlocks_, and appends an entry only when the copy
 * worked. The destructor frees just the noted blocks, so blocks that came with a loader's entries
 * are left to the loader.
 */
#include "engine/objects/object_prototype.h"

#include <cstring>

#include "engine/replication/object_log.h"
#include "src/core/app/factory_registry.h"
#include "src/core/memory/resource_arena.h"

ObjectPrototype::~ObjectPrototype() {
  ResourceArena* arena = ResourceArena::Get();
  // Without an arena there is nothing to hand the blocks back to.
  if (arena == nullptr) return;
  for (const Ptr32<uint8_t>& block : ownedBlocks_) arena->Free(block.Get());
}

Ptr32<uint8_t> ObjectPrototype::CopyToArena(const void* data, uint32_t bytes) {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr) {
    ObjectLogFormat(0, "Prototype %s: no resource arena for a data block of %u bytes", name_.Text(), bytes);
    return Ptr32<uint8_t>();
  }
  // Even an empty block gets a slot of its own, so every entry has data.
  auto* block = static_cast<uint8_t*>(arena->Allocate(bytes == 0 ? 1 : bytes));
  if (block == nullptr) {
    ObjectLogFormat(0, "Prototype %s: failed to allocate %u bytes for a data block", name_.Text(), bytes);
    return Ptr32<uint8_t>();
  }
  // data may be null when bytes is 0, and memcpy must not be given a null pointer even for no
  // bytes.
  if (bytes != 0) std::memcpy(block, data, bytes);
  Ptr32<uint8_t> slot(block);
  ownedBlocks_.push_back(slot);
  return slot;
}

bool ObjectPrototype::AddComponent(const oStringA& className, const void* data, uint32_t bytes) {
  Ptr32<uint8_t> block = CopyToArena(data, bytes);
  if (block.IsNull()) return false;
  // The 0 makes KeyOf derive the key from className.
  components_.push_back({0, className, block, bytes});
  return true;
}

bool ObjectPrototype::AddComponentByKey(uint32_t classKey, const void* data, uint32_t bytes) {
  Ptr32<uint8_t> block = CopyToArena(data, bytes);
  if (block.IsNull()) return false;
  components_.push_back({classKey, oStringA(), block, bytes});
  return true;
}

bool ObjectPrototype::AddSetupRecord(uint32_t typeKey, const void* record, uint32_t bytes) {
  Ptr32<uint8_t> block = CopyToArena(record, bytes);
  if (block.IsNull()) return false;
  setupRecords_.push_back({typeKey, block, bytes});
  return true;
}

uint32_t ObjectPrototype::KeyOf(const ComponentEntry& entry) {
  return entry.classKey != 0 ? entry.classKey : ClassKeyOf(entry.className.Text());
}

// The pointer is into components_, so adding another component may invalidate it.
const ObjectPrototype::ComponentEntry* ObjectPrototype::FindComponent(uint32_t key) const {
  for (const ComponentEntry& entry : components_) {
    if (KeyOf(entry) == key) return &entry;
  }
  return nullptr;
}
