// The effect data's records as they lie in the two relocatable blocks of an
// "o3dxfx" chunk (the effect definition and its load info), used in place
// after relocation: every pointer word is a resource-arena offset read
// through Ptr32. All integers little-endian; the sizes are the file's.
//
// Plain data; nothing here checks anything. The loader
// (o3dxEffectDefinition::Load) checks every pointer, count and handle
// against its block before any of these records is read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/core/memory/ptr32.h"

// Parameter handle: bits 0-1 the bank, bits 2-15 the byte offset in it.
constexpr uint16_t kO3dxNoHandle = 3;
constexpr uint32_t HandleBank(uint16_t handle) { return handle & 3u; }
constexpr uint32_t HandleOffset(uint16_t handle) { return handle & ~3u; }

// Parameter flags.
enum : uint16_t {
  kO3dxKindMask = 0x000F,
  kO3dxArray = 0x0100,
  kO3dxGlobal = 0x0200,
  kO3dxReferenced = 0x0400,
  kO3dxFeedsState = 0x0800,
  kO3dxFeedsBinding = 0x1000,
  kO3dxAlwaysSet = 0x2000,
};

// Parameter kinds (flags bits 0-3).
enum : uint32_t {
  kO3dxKindBool = 1,
  kO3dxKindBoolVector = 2,
  kO3dxKindBoolMatrix = 3,
  kO3dxKindInt = 4,
  kO3dxKindIntVector = 5,
  kO3dxKindIntMatrix = 6,
  kO3dxKindFloat = 7,
  kO3dxKindFloatVector = 8,
  kO3dxKindFloatMatrix = 9,
  kO3dxKindTexture = 10,
  kO3dxKindSampler = 11,
};

// Resource kinds of the resource slot list and state kinds of the state
// bindings.
enum : uint16_t {
  kO3dxResourceBlend = 5,
  kO3dxResourceDepthStencil = 6,
  kO3dxResourceRasterizer = 7,
  kO3dxResourceSampler = 8,
  kO3dxResourceBinding = 9,
  kO3dxResourceTexture = 10,
};

// Object-valued bank elements hold one native pointer.
constexpr uint32_t kO3dxObjectBytes = sizeof(void*);

struct o3dxInstruction {
  uint8_t opcode;
  uint8_t operand;
  uint16_t source;
};
static_assert(sizeof(o3dxInstruction) == 4);

struct o3dxResourceSlotRecord {
  uint16_t handle;
  uint16_t kind;
};
static_assert(sizeof(o3dxResourceSlotRecord) == 4);

struct o3dxStateBindingRecord {
  Ptr32<const o3dxInstruction> program;
  uint16_t target;
  uint16_t kind;
};
static_assert(sizeof(o3dxStateBindingRecord) == 8);

struct o3dxBindingRuleRecord {
  uint16_t binding;
  uint16_t texture;
  uint16_t sampler;
};
static_assert(sizeof(o3dxBindingRuleRecord) == 6);

struct o3dxSelectorRecord {
  Ptr32<const char> name;
  uint16_t handle;
  int8_t minimum;
  int8_t maximum;
};
static_assert(sizeof(o3dxSelectorRecord) == 8);

struct o3dxSlotBindingRecord {
  Ptr32<const char> name;
  uint16_t handle;
  uint16_t slot;
};
static_assert(sizeof(o3dxSlotBindingRecord) == 8);

struct o3dxStagePartRecord {
  int32_t shaderSlot;
  Ptr32<const o3dxInstruction> program;
  uint16_t firstConstantByte;
  uint16_t constantBytes;
  uint8_t zero[16];
  Ptr32<const o3dxSlotBindingRecord> slotBindings;
  uint32_t slotBindingCount;
};
static_assert(sizeof(o3dxStagePartRecord) == 36);

struct o3dxVariantRecord {
  o3dxStagePartRecord stage[2];
};
static_assert(sizeof(o3dxVariantRecord) == 72);

struct o3dxTechniqueRecord {
  Ptr32<const char> name;
  uint32_t stageFlags;
  uint16_t enable;
  uint16_t auxiliary;
  uint16_t stencilReference;
  uint16_t unused;
  uint16_t blendFactor;
  uint16_t blendState;
  uint16_t depthStencilState;
  uint16_t rasterizerState;
  Ptr32<const o3dxSelectorRecord> selectors;
  uint32_t selectorCount;
  Ptr32<const Ptr32<const o3dxVariantRecord>> variants;
  uint32_t variantCount;
};
static_assert(sizeof(o3dxTechniqueRecord) == 40);
static_assert(offsetof(o3dxTechniqueRecord, blendFactor) == 16 && offsetof(o3dxTechniqueRecord, selectors) == 24);

struct o3dxDefinitionRecord {
  Ptr32<const char> name;
  Ptr32<const char> sourcePath;
  Ptr32<const o3dxTechniqueRecord> techniques;
  uint32_t techniqueCount;
  Ptr32<const Ptr32<uint16_t>> fixups;
  uint32_t fixupCount;
  Ptr32<const o3dxResourceSlotRecord> resourceSlots;
  uint32_t resourceSlotCount;
  Ptr32<const o3dxStateBindingRecord> stateBindings;
  uint32_t stateBindingCount;
  Ptr32<const o3dxBindingRuleRecord> bindingRules;
  uint32_t bindingRuleCount;
  Ptr32<uint32_t> shaderSlots;
  uint32_t shaderCount;
  Ptr32<o3dxInstruction> programPool;
  uint32_t instructionCount;
  uint32_t bank0Bytes;
  uint32_t bank1Bytes;
  uint32_t referenceCount;
  uint16_t constantA;  // 8 in every file
  uint16_t constantB;  // 1 in every file
  // Words the loader of a 32-bit process fills; here they stay as read and
  // the values live in the definition's native record.
  uint32_t loaderWords[6];
};
static_assert(sizeof(o3dxDefinitionRecord) == 104);
static_assert(offsetof(o3dxDefinitionRecord, shaderSlots) == 48 && offsetof(o3dxDefinitionRecord, bank0Bytes) == 64 &&
              offsetof(o3dxDefinitionRecord, loaderWords) == 80);

struct o3dxParamRecord {
  Ptr32<const char> name;
  uint16_t symbol;
  uint16_t handle;
  uint8_t elementCount;
  uint8_t elementSize;
  uint16_t flags;
};
static_assert(sizeof(o3dxParamRecord) == 12);

struct o3dxLoadInfoRecord {
  Ptr32<const o3dxParamRecord> params;
  uint32_t paramCount;
  Ptr32<const uint8_t> bank0;
  uint32_t bank0Bytes;
  Ptr32<const uint8_t> bank1;
  uint32_t bank1Bytes;
  Ptr32<const uint8_t> globalDefaults;
  uint32_t globalDefaultBytes;
  Ptr32<const uint32_t> shaderKeys;
  uint32_t shaderKeyCount;
};
static_assert(sizeof(o3dxLoadInfoRecord) == 40);

// Description records that state programs fill (sizes of the device layer's
// own descriptions).
constexpr uint32_t kO3dxBlendDescBytes = 48;
constexpr uint32_t kO3dxDepthStencilDescBytes = 52;
constexpr uint32_t kO3dxRasterizerDescBytes = 20;
constexpr uint32_t kO3dxSamplerDescBytes = 44;
