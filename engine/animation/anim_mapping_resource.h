// The HierarchyMapping resource ("amxml"): what the nodes of a blend graph
// hold on one model. Its data is a 52-byte header of tables read in place;
// two stream parts fill it: part 0 the NUL-terminated strings, part 1 the
// records. When part 1 is loaded the records' string offsets become
// interned symbols, the tables' pointers are set from the stored counts and
// mapFlags bit 1 (kStructureReady) opens the window in which mapping
// documents may be built from it. Every count and every string offset is
// checked against the parts before anything is changed: a mapping whose
// parts do not agree stays unready and holds no buffer.
//
// Threads: the holder runs on the resource system's thread; interning takes
// the symbol table's lock. Readers test kStructureReady first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/animation/anim_resource_parts.h"

#include "src/core/memory/ptr32.h"
#include "src/core/resource/resource_handler.h"
#include "src/core/resource/resource_type_info.h"

struct omAnimMappingBinding {
  uint32_t nodeNameOffset;
  uint16_t nodeName;
  uint16_t pad6;
  uint32_t bindingNameOffset;
  uint16_t bindingName;
  uint16_t pad14;
};

struct omAnimMappingLeaf {
  uint32_t nodeNameOffset;
  uint16_t nodeName;
  uint16_t pad6;
  uint32_t animNameOffset;
  uint16_t animName;
  uint16_t pad14;
  uint32_t flags;
  float phase;
  float rate;
  uint32_t word28;
  float value32;
  float value36;
  uint16_t word40;
  uint16_t word42;
  uint32_t syncGroupOffset;  // 0: no synchronisation group
  uint16_t syncGroup;
  uint16_t pad50;
};

struct omAnimMappingHint {
  float vector[3];
  float value;
};

struct omAnimMappingChain {
  uint16_t bone;
  uint16_t rootBone;
  uint32_t boneOffset;
  uint32_t rootBoneOffset;
  uint32_t referenceBoneOffset;
  uint16_t referenceBone;
  uint16_t pad18;
  float boneVector[3];
  float rootVector[3];
  float target[3];  // the offset from the reference bone when there is one
  // Stored: non-zero when a hint record follows; loaded: that record.
  Ptr32<omAnimMappingHint> hint;
};

struct omAnimMappingIK {
  uint32_t nodeNameOffset;
  uint16_t nodeName;
  uint16_t chainCount;
  Ptr32<omAnimMappingChain> chains;
};

struct omAnimMappingInput {
  uint32_t childNameOffset;
  uint16_t childName;
  uint16_t priority;
  float w0;
  float w1;
  float w2;
};

struct omAnimMappingBlend {
  uint32_t nodeNameOffset;
  uint16_t nodeName;
  uint16_t inputCount;
  Ptr32<omAnimMappingInput> inputs;
};

struct omAnimMappingSwitch {
  uint32_t nodeNameOffset;
  uint16_t nodeName;
  uint16_t pad6;
  uint32_t mask[5];
  float blend;
  uint32_t secondNameOffset;
  uint16_t secondName;
  uint16_t hasSecondName;
};

struct omAnimMappingData {
  enum : uint32_t {
    kStringsLoaded = 0x1,   // part 0 read and not yet consumed
    kStructureReady = 0x2,  // part 1 fixed up: documents may be built
  };
  uint32_t mapFlags;
  uint16_t name;
  uint16_t pad6;
  Ptr32<uint8_t> structure;
  uint32_t bindingCount;
  Ptr32<omAnimMappingBinding> bindings;
  uint32_t leafCount;
  Ptr32<omAnimMappingLeaf> leaves;
  uint32_t ikCount;
  Ptr32<omAnimMappingIK> iks;
  uint32_t blendCount;
  Ptr32<omAnimMappingBlend> blends;
  uint32_t switchCount;
  Ptr32<omAnimMappingSwitch> switches;
};

static_assert(sizeof(omAnimMappingBinding) == 16);
static_assert(sizeof(omAnimMappingLeaf) == 52 && offsetof(omAnimMappingLeaf, syncGroupOffset) == 44 &&
              offsetof(omAnimMappingLeaf, syncGroup) == 48);
static_assert(sizeof(omAnimMappingHint) == 16);
static_assert(sizeof(omAnimMappingChain) == 60 && offsetof(omAnimMappingChain, referenceBone) == 16 &&
              offsetof(omAnimMappingChain, target) == 44 && offsetof(omAnimMappingChain, hint) == 56);
static_assert(sizeof(omAnimMappingIK) == 12 && offsetof(omAnimMappingIK, chains) == 8);
static_assert(sizeof(omAnimMappingInput) == 20 && offsetof(omAnimMappingInput, w0) == 8);
static_assert(sizeof(omAnimMappingBlend) == 12 && offsetof(omAnimMappingBlend, inputs) == 8);
static_assert(sizeof(omAnimMappingSwitch) == 40 && offsetof(omAnimMappingSwitch, blend) == 28 &&
              offsetof(omAnimMappingSwitch, secondName) == 36 && offsetof(omAnimMappingSwitch, hasSecondName) == 38);
static_assert(sizeof(omAnimMappingData) == 52 && offsetof(omAnimMappingData, structure) == 8 &&
              offsetof(omAnimMappingData, switches) == 48);

// Fixes up a structure part of bytes bytes (in the resource arena) against
// the strings part: points the tables into it, interns every name and marks
// the structure ready. The structure goes to the header (offset 8); the
// strings stay the caller's. False with reason, and nothing changed, when a
// table or a string offset lies outside its part.
bool AnimMappingFixUp(omAnimMappingData* data, uint8_t* structure, uint32_t bytes, const char* strings,
                      uint32_t stringBytes, std::string* reason);
// True once the structure part of this very header was fixed up, until its
// unload (a ready bit the file stored does not count).
bool AnimMappingIsReady(const omAnimMappingData* data);
// Releases every symbol of a fixed-up mapping, frees its structure part and
// clears its ready bit; a mapping that is not ready is left as it is.
void AnimMappingUnload(omAnimMappingData* data);

// The HierarchyMapping's loader: one per load or unload of an item. Part 0
// (strings) and part 1 (structure) are allocated from the resource arena;
// any other part is refused. A strings part the structure's post-load did
// not consume goes back with the part-0 unload or with the holder.
class omAnimMappingHolder final : public ResourceHandler {
 public:
  omAnimMappingHolder(omAnimMappingData* data, const char* name);
  ~omAnimMappingHolder() override;

  bool AllocateStep(uint32_t byteCount, uint32_t part) override;
  bool ReadStep(ResourceBlockReader& reader, uint32_t byteCount, uint32_t part) override;
  ExternalLoadRecord* ExternalLoad() override { return nullptr; }
  void OnLoaded() override {}
  void FinaliseStepWithSymbols(uint32_t part, SymbolRecord*, uint32_t) override { FinaliseStep(part); }
  void FinaliseStep(uint32_t part) override;
  void UnloadStep(uint32_t part) override;
  uint32_t SymbolPass() override { return 0; }

  // The heap block bytes of an item's unconsumed strings part (0 when none).
  static uint64_t StringsBytes(const void* data);

 private:
  // Clears the item's strings flag and forgets its held strings first.
  void FreeStrings();

  omAnimMappingData* data_;
  std::string name_;
  anim_parts::HeldParts parts_;
};

// The registration: group "OMNIX", "HierarchyMapping", version 11, tag
// "amxml". Its memory report is 52 plus the strings part while it is held.
class omAnimMappingResourceType final : public ResourceTypeInfo {
 public:
  omAnimMappingResourceType();
  using ResourceTypeInfo::Create;
  ResourceHandler* Create(const char* itemName, void* itemData) override;
  bool GetItemSize(uint32_t out[2], void* itemData) override;
};
