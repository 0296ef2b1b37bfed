// The resource kinds of the second model format: "modelSet2" (a set of
// models with its parts), "model2stream" (one part of a set stored as its
// own resource), "model2" (one model of a loaded set, published by the set)
// and "Visibility" (plain data with a memory report). Model2SetLoader runs a
// set's loading by blocks, one load step per block (the step's argument is
// the block index): block 0 the name block, block 1 the body, block k >= 2
// part k - 2, whose CPU bytes go to the resource arena and whose index and
// vertex bytes go to GPU buffers.
//
// Threads: registration and unregistration at graphics start-up and
// shutdown while no load runs; the loader runs on the resource system's
// queue (the device thread here). Memory reports on any thread while the
// data is loaded.
// Bad input: everything the file says is checked before anything is
// published (model2_set_fixup.h); a set that fails publishes no model, logs
// "modelSet2 '<name>': <reason>" and fails the load of its parts.
#pragma once

#include <cstdint>

#include "src/core/resource/resource_type_info.h"

class o3dDevice;
struct omModel2SetHeader;

struct Model2MemoryUse {
  uint64_t gpuBytes;
  uint64_t cpuBytes;
};

class Model2SetResourceType : public ResourceTypeInfo {
 public:
  Model2SetResourceType();
  using ResourceTypeInfo::Create;
  ResourceHandler* Create(const char* itemName, void* itemData) override;
  bool GetItemSize(uint32_t out[2], void* itemData) override;
  // The body block + 28, and every part stored in the set file itself.
  static Model2MemoryUse MemoryUse(const omModel2SetHeader* header);
};

class Model2StreamResourceType : public ResourceTypeInfo {
 public:
  Model2StreamResourceType();
  using ResourceTypeInfo::Create;
  ResourceHandler* Create(const char* itemName, void* itemData) override;
  bool GetItemSize(uint32_t out[2], void* itemData) override;
  // The part whose stream table word names this record; zeros when none.
  static Model2MemoryUse MemoryUse(const void* streamRecord);
};

class Model2ResourceType : public ResourceTypeInfo {
 public:
  Model2ResourceType();
  using ResourceTypeInfo::Create;
  ResourceHandler* Create(const char*, void*) override { return nullptr; }
  bool GetItemSize(uint32_t out[2], void*) override {
    out[0] = out[1] = 0;
    return true;
  }
};

class VisibilityResourceType : public GenericResourceType {
 public:
  VisibilityResourceType();
  bool GetItemSize(uint32_t out[2], void* itemData) override;
  // 16 x (A + B + 1) + the items of both tables; false for a record that
  // does not fit the arena.
  static bool MemoryUse(const void* record, Model2MemoryUse* out);
};

// Registers the four kinds once (after the graphics device exists), keeping
// the device for buffers and declarations and taking a job system and a
// symbol table reference. Unregistration drops them, empties the two
// declaration caches and destroys the kinds; it does nothing when
// registration did not happen.
bool RegisterModelTypes(o3dDevice* device);
// The same kinds without a device (a headless run): sets load their names,
// skeletons, collision data and the parts' CPU blocks; they make no vertex
// declarations, formats or buffers, so their models cannot be drawn. True
// when the kinds are registered (by either form); RegisterModelTypes
// answers false while they are headless.
bool RegisterHeadlessModelTypes();
bool ModelTypesAreHeadless();
void UnregisterModelTypes();
// The device the loaders make buffers on (null when not registered).
o3dDevice* ModelTypesDevice();
