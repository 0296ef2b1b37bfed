// The resource kinds of the first model format: "model-set" (tag "mdls")
// and "model" (tag "mdl"), both of the group "OMNIX" with type number 518.
// ModelSetLoader loads a set by blocks (the step's argument): block 0 the
// name block, block 1 the main data block (buffer descriptors, model
// records and their arrays), block 2 + i buffer i, whose CPU bytes go to
// the resource arena and whose index and vertex bytes go to GPU buffers.
// A "model" has no loader of its own: its data is its record in the set,
// published when block 1 is fixed up; its meshes and draw items name their
// buffer only while that buffer is loaded.
//
// Threads: registration with the second format's kinds (RegisterModelTypes)
// while no load runs; loading on the resource system's queue.
// Bad input: the name block, every count, index, range and offset of the
// main block (in 64-bit sums) and the relocations of skeletons, physics
// descriptions and collision meshes are checked before anything is
// published; a set that fails publishes no model and logs
// "modelSet '<name>': <reason>".
#pragma once

#include <cstdint>

#include "engine/models/model2_resource.h"
#include "src/core/resource/resource_type_info.h"

struct ModelSetHeader;
class oStringA;

class ModelSetResourceType : public ResourceTypeInfo {
 public:
  ModelSetResourceType();
  using ResourceTypeInfo::Create;
  ResourceHandler* Create(const char* itemName, void* itemData) override;
  bool GetItemSize(uint32_t out[2], void* itemData) override;
  // CPU: the main block + 24 + every CPU block; GPU: every index and vertex
  // buffer's bytes rounded up to 128.
  static Model2MemoryUse MemoryUse(const ModelSetHeader* header);
};

class ModelResourceType : public ResourceTypeInfo {
 public:
  ModelResourceType();
  using ResourceTypeInfo::Create;
  ResourceHandler* Create(const char*, void*) override { return nullptr; }
  bool GetItemSize(uint32_t out[2], void*) override {
    out[0] = out[1] = 0;
    return true;
  }
};

namespace model_set_fixup {

// Lays the main block out behind its name handles (the stored part, bytes
// long, at main + the handle area), relocates every model's arrays,
// skeleton, physics description and collision meshes and checks the set.
// False with a reason leaves every pointer it set cleared and releases the
// physics hulls it made.
bool LayOutMain(ModelSetHeader* header, uint8_t* body, uint64_t bytes, oStringA* reason);
void UndoLayout(ModelSetHeader* header);
// The name-handle area in front of the stored main block: 2N rounded up
// to 16.
uint32_t HandleBytes(uint32_t nameCount);

}  // namespace model_set_fixup

// Made and destroyed with the second format's kinds.
void RegisterFirstFormatModelTypes();
void UnregisterFirstFormatModelTypes();
