/*
 * Turns a relocated definition block and its load-info block into checked native records, and
 * tears them down again. CheckLayout proves that arrays and strings lie inside their blocks,
 * RemapGlobalHandles then rewrites bank-2 handles in place, and CheckAndDecode validates the
 * placed handles and fills the vectors that drawing reads. CreateBank1 must follow CheckAndDecode,
 * because it clears the object slots listed in resourceSlots_. The decoded records keep pointers
 * into the block, which therefore lives as long as the definition. Release gives back bank-1
 * objects before the destructor frees their storage.
 */
#include "src/core/o3dx/o3dx_effect_definition.h"

#include <cstring>

#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_shader.h"
#include "src/core/o3d/o3d_state_objects.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/o3dx/o3dx_program.h"
#include "src/core/text/symbol.h"

namespace {

// Ceiling for the product of one technique's selector ranges, tested after each factor so that the
// running product stays small.
constexpr uint32_t kMaxVariants = 65536;
constexpr uint32_t kTextureSlots = 16;

// Checks of pointers into one relocated block (arena offsets).
class BlockView {
 public:
  // Both values are in arena offsets, the unit Ptr32 slots use, so bounds are tested before a slot
  // is turned into an address.
  BlockView(uint32_t base, uint32_t bytes) : base_(base), bytes_(bytes) {}

  // True when count records of `size` bytes start at the slot's target
  // inside the block, aligned; a null slot is only allowed for count 0.
  template <class T>
  bool Array(Ptr32<T> slot, uint64_t count, uint32_t alignment = alignof(T)) const {
    // With count 0 the slot passes whatever it holds, so a caller must not read through it.
    if (count == 0) return true;
    const uint64_t at = slot.Offset();
    // Testing the start first keeps the subtraction in the final comparison from wrapping. With
    // base 1000 and 64 bytes, a slot at 1048 leaves 16 bytes: two 8-byte records fit, three do
    // not. A start exactly at the end passes here but leaves 0 bytes and fails below.
    if (at < base_ || at - base_ > bytes_) return false;
    if (at % alignment != 0) return false;
    return count * sizeof(T) <= bytes_ - (at - base_);
  }
  // True when the slot names a NUL-terminated text inside the block.
  bool String(Ptr32<const char> slot) const {
    const uint64_t at = slot.Offset();
    // Unlike in Array, a start at the very end is refused, since even an empty text needs one byte
    // for its terminator.
    if (at < base_ || at - base_ >= bytes_) return false;
    const char* text = slot.Get();
    if (text == nullptr) return false;
    // The search is limited to the bytes left in the block, so a text without terminator cannot
    // lead the scan past it.
    return std::memchr(text, 0, bytes_ - (at - base_)) != nullptr;
  }
  // Converts an instruction slot to its index in the pool. The pool itself must already have
  // passed CheckLayout; with an empty pool every slot is refused.
  bool Inside(Ptr32<const o3dxInstruction> slot, const o3dxInstruction* pool, uint32_t count, uint32_t* index) const {
    const o3dxInstruction* p = slot.Get();
    if (p == nullptr || p < pool || p >= pool + count) return false;
    const uintptr_t delta = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(pool);
    // A pointer into the middle of an instruction is refused, because decoding from there would
    // mix the fields of two neighbours.
    if (delta % sizeof(o3dxInstruction) != 0) return false;
    *index = static_cast<uint32_t>(delta / sizeof(o3dxInstruction));
    return true;
  }

 private:
  uint32_t base_;
  uint32_t bytes_;
};

// Returns false in every case, so a check can store its message and leave in one statement; a null
// message drops the text.
bool Fail(std::string* message, const std::string& text) {
  if (message != nullptr) *message = text;
  return false;
}

}  // namespace

o3dxParamDesc DescribeEffectParam(const o3dxEffectParam& param) {
  // Both tables are indexed by parameter kind. Kind 5, for example, gives class 1 and type 2,
  // while the object kinds 10 and 11 share class 3 and differ in type. A kind of 12 or more reads
  // neither table and reports 0 for both.
  static const uint8_t kClass[12] = {0, 0, 1, 2, 0, 1, 2, 0, 1, 2, 3, 3};
  static const uint8_t kType[12] = {0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 5, 4};
  const uint32_t kind = param.Kind();
  o3dxParamDesc desc{};
  desc.name = param.name;
  desc.descClass = kind < 12 ? kClass[kind] : 0;
  desc.type = kind < 12 ? kType[kind] : 0;
  desc.rows = param.Rows();
  desc.columns = param.Columns();
  desc.elements = param.elementCount;
  desc.reserved = 0;
  desc.bytes = param.TotalBytes();
  return desc;
}

o3dxEffectDefinition::o3dxEffectDefinition(o3dxEffectSystem* system, uint8_t* block, uint32_t blockBytes)
    : system_(system), block_(block), blockBytes_(blockBytes) {
  // The offset is kept because BlockView compares arena offsets, not addresses.
  blockOffset_ = ResourceArena::Get() != nullptr ? ResourceArena::Get()->OffsetOf(block) : 0;
}

// Bank-1 storage is freed here without looking at the objects in it; Release has to empty its
// slots first, or their references would be lost. shaders_ stays empty until CheckAndDecode
// succeeds, so a refused definition gives back no shader reference it did not take.
o3dxEffectDefinition::~o3dxEffectDefinition() {
  for (o3dShader* shader : shaders_) {
    if (shader != nullptr) shader->Release();
  }
  oSymbolTable* symbols = oSymbolTable::Global();
  for (auto* node = parameters_.First(); node != nullptr; node = parameters_.Next(node)) {
    // Gives back the symbol reference that BuildParameterTable took for this record.
    if (symbols != nullptr) symbols->Release(node->value->symbol);
    delete node->value;
  }
  parameters_.ClearReleasingKeys();
  ::operator delete[](shared_.bank1, std::align_val_t{16});
  // Names and program pointers in the decoded records point into this block, so nothing may use
  // them from here on.
  if (ResourceArena::Get() != nullptr) ResourceArena::Get()->Free(block_);
}

bool o3dxEffectDefinition::CheckLayout(const o3dxLoadInfoRecord& info, uint32_t infoBytes, std::string* message) const {
  // Both header sizes are tested before any header field is read, since even the counts used below
  // come from those headers.
  if (blockBytes_ < sizeof(o3dxDefinitionRecord)) return Fail(message, "definition block shorter than its header");
  if (infoBytes < sizeof(o3dxLoadInfoRecord)) return Fail(message, "load-info block shorter than its header");
  const o3dxDefinitionRecord& d = Record();
  const BlockView block(blockOffset_, blockBytes_);
  if (!block.String(d.name)) return Fail(message, "effect name outside its block");
  if (!d.sourcePath.IsNull() && !block.String(d.sourcePath)) return Fail(message, "source path outside its block");
  if (!block.Array(d.techniques, d.techniqueCount) || !block.Array(d.fixups, d.fixupCount) ||
      !block.Array(d.resourceSlots, d.resourceSlotCount) || !block.Array(d.stateBindings, d.stateBindingCount) ||
      !block.Array(d.bindingRules, d.bindingRuleCount) || !block.Array(d.shaderSlots, d.shaderCount) ||
      !block.Array(d.programPool, d.instructionCount)) {
    return Fail(message, "an array of the definition lies outside its block");
  }
  if (d.techniqueCount == 0) return Fail(message, "effect without techniques");
  // A handle packs its bank number and byte offset into 16 bits, so storage from offset 65536 on
  // could not be named.
  if (d.bank0Bytes > 65536 || d.bank1Bytes > 65536) return Fail(message, "bank larger than a handle reaches");
  for (uint32_t i = 0; i < d.fixupCount; ++i) {
    // The list was checked above, but each entry is itself a pointer. RemapGlobalHandles writes
    // through these entries without a test of its own, so their targets are proven here.
    if (!block.Array(d.fixups.Get()[i], 1)) return Fail(message, "handle fix-up outside the block");
  }

  const ResourceArena* arena = ResourceArena::Get();
  // Load-info slots are measured against their own block, whose base comes from the address of
  // info; the record must therefore lie in the arena itself.
  const uint32_t infoBase = arena->OffsetOf(&info);
  const BlockView load(infoBase, infoBytes);
  if (!load.Array(info.params, info.paramCount) || !load.Array(info.bank0, info.bank0Bytes) ||
      !load.Array(info.bank1, info.bank1Bytes) || !load.Array(info.globalDefaults, info.globalDefaultBytes) ||
      !load.Array(info.shaderKeys, uint64_t{info.shaderKeyCount} * 5)) {
    return Fail(message, "an array of the load info lies outside its block");
  }
  // Initial contents may be shorter than the bank, but not longer: CreateBank1 copies them whole
  // into storage of the bank's size.
  if (info.bank0Bytes > d.bank0Bytes || info.bank1Bytes > d.bank1Bytes) {
    return Fail(message, "initial bank contents larger than the bank");
  }
  if (info.shaderKeyCount != d.shaderCount) return Fail(message, "shader key count differs from the shader count");
  for (uint32_t i = 0; i < info.paramCount; ++i) {
    const o3dxParamRecord& p = info.params.Get()[i];
    if (!load.String(p.name)) return Fail(message, "parameter name outside the load info");
    const uint32_t kind = p.flags & kO3dxKindMask;
    if (kind < 1 || kind > 11) return Fail(message, std::string("parameter of unknown kind: ") + p.name.Get());
    const bool object = kind >= kO3dxKindTexture;
    if (object && p.elementSize != kO3dxObjectBytes) {
      return Fail(message, std::string("object parameter of another element size: ") + p.name.Get());
    }
    // Values: whole words, and room for the rows and columns the flags give.
    const uint32_t rows = ((p.flags >> 4) & 3u) + 1, columns = ((p.flags >> 6) & 3u) + 1;
    // Rows of three columns are spaced 16 bytes apart, others are packed. The last row needs no
    // padding: 3 rows of 3 columns take 2 * 16 + 12 = 44 bytes, and 2 rows of 2 columns take 8 + 8
    // = 16.
    const uint32_t rowBytes = columns == 3 ? 16 : 4 * columns;
    // An element count of 0 is refused for objects too; the shape test applies to values alone.
    if (p.elementCount == 0 ||
        (!object && (p.elementSize % 4 != 0 || (rows - 1) * rowBytes + 4 * columns > p.elementSize))) {
      return Fail(message, std::string("parameter shape does not fit its element size: ") + p.name.Get());
    }
    const uint32_t bank = HandleBank(p.handle);
    // Computed in 64 bits, so a large count times a large element size cannot wrap round to a
    // small end that would pass. Bank-2 handles still refer to the file's default bytes at this
    // point, hence the limit globalDefaultBytes below.
    const uint64_t end = uint64_t{HandleOffset(p.handle)} + uint64_t{p.elementCount} * p.elementSize;
    const uint64_t limit = bank == 0   ? d.bank0Bytes
                           : bank == 1 ? d.bank1Bytes
                           : bank == 2 ? info.globalDefaultBytes
                                       : 0;
    if (bank == 3 || end > limit || (object && HandleOffset(p.handle) % kO3dxObjectBytes != 0)) {
      return Fail(message, std::string("parameter storage outside its bank: ") + p.name.Get());
    }
  }
  return true;
}

// Must run once, between the two checks. A second run would look up already placed handles as if
// they were the file's and change them again. The map is keyed by the whole handle, bank bits
// included.
void o3dxEffectDefinition::RemapGlobalHandles(const std::map<uint32_t, uint16_t>& remap) {
  auto rewrite = [&remap](uint16_t* handle) {
    if (HandleBank(*handle) != 2) return;
    auto it = remap.find(*handle);
    *handle = it == remap.end() ? kO3dxNoHandle : it->second;
  };
  const o3dxDefinitionRecord& d = Record();
  o3dxInstruction* pool = d.programPool.Get();
  for (uint32_t i = 0; i < d.instructionCount; ++i) rewrite(&pool[i].source);
  for (uint32_t i = 0; i < d.fixupCount; ++i) rewrite(d.fixups.Get()[i].Get());
}

// Fills the member vectors as it goes, so after a false return they may hold part of the effect
// and the definition must be discarded. globalBytes is the size of the global bank after
// placement, against which the rewritten bank-2 handles are measured.
bool o3dxEffectDefinition::CheckAndDecode(const o3dxLoadInfoRecord& info, const std::vector<o3dShader*>& shaders,
                                          uint32_t globalBytes, std::string* message) {
  const o3dxDefinitionRecord& d = Record();
  const BlockView block(blockOffset_, blockBytes_);
  const o3dxInstruction* pool = d.programPool.Get();
  const uint32_t bankBytes[3] = {d.bank0Bytes, d.bank1Bytes, globalBytes};
  // A value of `bytes` (4-byte aligned) or an object at the handle.
  auto valueAt = [&bankBytes](uint16_t handle, uint32_t bytes) {
    const uint32_t bank = HandleBank(handle);
    // Bank 3 has no storage and fails here, which also keeps it from indexing past the three
    // sizes.
    return bank < 3 && uint64_t{HandleOffset(handle)} + bytes <= bankBytes[bank];
  };
  auto objectAt = [&valueAt](uint16_t handle) {
    return valueAt(handle, kO3dxObjectBytes) && HandleOffset(handle) % kO3dxObjectBytes == 0;
  };
  // Object slots by handle, with the kind that releases them.
  std::map<uint16_t, uint16_t> objectKinds;
  auto objectOf = [&](uint16_t handle, uint16_t kind) {
    if (!objectAt(handle)) return false;
    // Global object slots are not in this definition's resource list, so their kind is asked of
    // the system.
    if (HandleBank(handle) == 2) return system_->GlobalObjectKind(handle) == kind;
    auto it = objectKinds.find(handle);
    return it != objectKinds.end() && it->second == kind;
  };
  // A handle in bank 3 stands for an absent setting and passes unchecked; any other must satisfy
  // the given check.
  auto optional = [](uint16_t handle, auto check) { return HandleBank(handle) == 3 || check(handle); };
  auto intAt = [&valueAt](uint16_t handle) { return valueAt(handle, 4); };
  auto program = [&](Ptr32<const o3dxInstruction> slot, uint32_t destination, const o3dxInstruction** out) {
    uint32_t index = 0;
    if (!block.Inside(slot, pool, d.instructionCount, &index)) return false;
    const o3dxProgramLimits limits{{bankBytes[0], bankBytes[1], bankBytes[2]}, destination};
    // The checker gets just the instructions from this index to the pool's end, so a program
    // cannot run past the pool; a result of 0 means refused. destination limits the bytes it may
    // write.
    if (CheckEffectProgram(pool + index, d.instructionCount - index, limits) == 0) return false;
    *out = pool + index;
    return true;
  };

  if (shaders.size() != d.shaderCount) return Fail(message, "shader count differs");
  for (uint32_t i = 0; i < d.shaderCount; ++i) {
    if (shaders[i] == nullptr) return Fail(message, "a shader key names no shader of the load");
  }

  // Resource slots come first because objectOf, used by all later steps, looks up the kinds
  // collected here. The emplace is last in the condition, so a handle is recorded after its other
  // tests pass, and a handle listed twice is refused.
  for (uint32_t i = 0; i < d.resourceSlotCount; ++i) {
    const o3dxResourceSlotRecord& r = d.resourceSlots.Get()[i];
    if (r.kind < kO3dxResourceBlend || r.kind > kO3dxResourceTexture || !objectAt(r.handle) ||
        HandleBank(r.handle) == 2 || !objectKinds.emplace(r.handle, r.kind).second) {
      return Fail(message, "bad resource slot");
    }
    resourceSlots_.push_back(r);
  }
  for (uint32_t i = 0; i < info.paramCount; ++i) {
    const o3dxParamRecord& p = info.params.Get()[i];
    const uint32_t bank = HandleBank(p.handle);
    if (bank == 2) continue;
    const uint32_t kind = p.flags & kO3dxKindMask;
    const uint32_t begin = HandleOffset(p.handle), end = begin + uint32_t{p.elementCount} * p.elementSize;
    if (kind >= kO3dxKindTexture) {
      // Each element of an object array needs its own resource slot, since teardown walks the slot
      // list and would miss an unlisted element. CheckLayout has kept the end within the bank, so
      // the cast to 16 bits loses nothing.
      for (uint32_t at = begin; at < end; at += kO3dxObjectBytes) {
        const uint16_t wanted = kind == kO3dxKindTexture ? kO3dxResourceTexture : kO3dxResourceBinding;
        if (!objectOf(static_cast<uint16_t>(at | bank), wanted)) {
          return Fail(message, std::string("object parameter without its resource slot: ") + p.name.Get());
        }
      }
      continue;
    }
    // Overlap would let a value write replace the bytes of an object pointer. Ranges are
    // half-open: a value in bytes 16 to 31 does not clash with a slot starting at 32.
    for (const auto& [handle, slotKind] : objectKinds) {
      if (HandleBank(handle) == bank && HandleOffset(handle) < end && begin < HandleOffset(handle) + kO3dxObjectBytes) {
        return Fail(message, std::string("value parameter over an object slot: ") + p.name.Get());
      }
    }
  }
  // Indexed by kind minus kO3dxResourceBlend, so the order must match the order of the kind
  // constants. The size chosen is the room the state's program may write.
  static const uint32_t kDescBytes[4] = {kO3dxBlendDescBytes, kO3dxDepthStencilDescBytes, kO3dxRasterizerDescBytes,
                                         kO3dxSamplerDescBytes};
  for (uint32_t i = 0; i < d.stateBindingCount; ++i) {
    const o3dxStateBindingRecord& s = d.stateBindings.Get()[i];
    StateBinding binding{nullptr, s.target, s.kind};
    // The kind range is tested first because the same condition later uses the kind as an index
    // into kDescBytes.
    if (s.kind < kO3dxResourceBlend || s.kind > kO3dxResourceSampler || !objectOf(s.target, s.kind) ||
        !program(s.program, kDescBytes[s.kind - kO3dxResourceBlend], &binding.program)) {
      return Fail(message, "bad state binding");
    }
    stateBindings_.push_back(binding);
  }
  for (uint32_t i = 0; i < d.bindingRuleCount; ++i) {
    const o3dxBindingRuleRecord& r = d.bindingRules.Get()[i];
    if (!objectOf(r.binding, kO3dxResourceBinding) || !objectOf(r.texture, kO3dxResourceTexture) ||
        !objectOf(r.sampler, kO3dxResourceSampler)) {
      return Fail(message, "bad binding rule");
    }
    bindingRules_.push_back(r);
  }

  // Techniques; variants are decoded into one array first, pointers after.
  std::vector<std::vector<int32_t>> variantIndices(d.techniqueCount);
  techniques_.resize(d.techniqueCount);
  for (uint32_t t = 0; t < d.techniqueCount; ++t) {
    const o3dxTechniqueRecord& r = d.techniques.Get()[t];
    Technique& out = techniques_[t];
    if (!block.String(r.name)) return Fail(message, "technique name outside the block");
    out.name = r.name.Get();
    out.stageFlags = r.stageFlags;
    out.enable = r.enable;
    out.auxiliary = r.auxiliary;
    out.stencilReference = r.stencilReference;
    out.blendFactor = r.blendFactor;
    out.blendState = r.blendState;
    out.depthStencilState = r.depthStencilState;
    out.rasterizerState = r.rasterizerState;
    if (!optional(r.enable, intAt) || !optional(r.auxiliary, intAt) || !optional(r.stencilReference, intAt) ||
        !optional(r.blendFactor, intAt) ||
        !optional(r.blendState, [&](uint16_t h) { return objectOf(h, kO3dxResourceBlend); }) ||
        !optional(r.depthStencilState, [&](uint16_t h) { return objectOf(h, kO3dxResourceDepthStencil); }) ||
        !optional(r.rasterizerState, [&](uint16_t h) { return objectOf(h, kO3dxResourceRasterizer); })) {
      return Fail(message, std::string("technique handle outside its bank: ") + out.name);
    }
    if (!block.Array(r.selectors, r.selectorCount) || r.selectorCount > 16) {
      return Fail(message, "selectors outside the block");
    }
    uint64_t product = 1;
    // Two selectors with ranges 0 to 1 and 0 to 3 require 2 * 4 = 8 variants; no selectors require
    // exactly one. An int8_t range spans at most 256 values, so testing the product after each
    // factor keeps it far from overflow.
    for (uint32_t s = 0; s < r.selectorCount; ++s) {
      const o3dxSelectorRecord& sel = r.selectors.Get()[s];
      if (!intAt(sel.handle) || sel.minimum > sel.maximum) return Fail(message, "bad selector");
      out.selectors.push_back(Selector{sel.handle, sel.minimum, sel.maximum});
      product *= static_cast<uint64_t>(sel.maximum - sel.minimum + 1);
      if (product > kMaxVariants) return Fail(message, "too many variants");
    }
    if (r.variantCount != product) return Fail(message, "variant count is not the product of the selector ranges");
    if (!block.Array(r.variants, r.variantCount)) return Fail(message, "variants outside the block");
    for (uint32_t v = 0; v < r.variantCount; ++v) {
      const Ptr32<const o3dxVariantRecord> slot = r.variants.Get()[v];
      // An empty variant keeps its place as -1, so the positions of those after it still match
      // their selector combination.
      if (slot.IsNull()) {
        variantIndices[t].push_back(-1);
        continue;
      }
      if (!block.Array(slot, 1)) return Fail(message, "variant outside the block");
      const o3dxVariantRecord& vr = *slot.Get();
      Variant variant;
      // Stage 0 is the vertex stage and stage 1 the pixel stage.
      for (int stage = 0; stage < 2; ++stage) {
        const o3dxStagePartRecord& p = vr.stage[stage];
        StagePart& part = variant.stage[stage];
        // With slot -1 the part has no shader, yet its constants and slot bindings are still
        // checked and decoded below.
        if (p.shaderSlot != -1) {
          if (p.shaderSlot < 0 || static_cast<uint32_t>(p.shaderSlot) >= d.shaderCount) {
            return Fail(message, "shader slot beyond the shader count");
          }
          part.used = true;
          part.shader = shaders[p.shaderSlot];
          if (part.shader->IsVertexShader() != (stage == 0)) return Fail(message, "shader of the wrong stage");
        }
        part.firstConstantByte = p.firstConstantByte;
        part.constantBytes = p.constantBytes;
        // A start of 2040 with 16 bytes ends at 2056 and is refused. Passing this test also keeps
        // the subtraction in the next check from going below zero.
        if (uint32_t{p.firstConstantByte} + p.constantBytes > 2048) return Fail(message, "constant range past 2048");
        // The write limit is the room up to 2048, not constantBytes: a start of 256 leaves 1792.
        // With no constant bytes the program slot is ignored and stays null.
        if (p.constantBytes > 0 && !program(p.program, 2048u - p.firstConstantByte, &part.program)) {
          return Fail(message, "bad constant program");
        }
        if (!block.Array(p.slotBindings, p.slotBindingCount)) return Fail(message, "slot bindings outside the block");
        for (uint32_t b = 0; b < p.slotBindingCount; ++b) {
          const o3dxSlotBindingRecord& sb = p.slotBindings.Get()[b];
          if (!objectOf(sb.handle, kO3dxResourceBinding) || sb.slot >= kTextureSlots) {
            return Fail(message, "bad slot binding");
          }
          part.slots.push_back(SlotBinding{sb.handle, sb.slot});
        }
      }
      variantIndices[t].push_back(static_cast<int32_t>(variants_.size()));
      variants_.push_back(std::move(variant));
    }
  }
  // Pointers are taken after the last push_back, since growing variants_ moves its elements. For
  // the same reason nothing may be added to variants_ afterwards.
  for (uint32_t t = 0; t < d.techniqueCount; ++t) {
    for (int32_t index : variantIndices[t]) techniques_[t].variants.push_back(index < 0 ? nullptr : &variants_[index]);
  }
  name_ = d.name.Get();
  // References are taken after the last check that can fail. A shader named by two slots gets two
  // references, matching the one release per entry in the destructor.
  for (o3dShader* shader : shaders) {
    shader->AddRef();
    shaders_.push_back(shader);
  }
  return true;
}

// On a false return, records already inserted stay in the table and are freed by the destructor.
bool o3dxEffectDefinition::BuildParameterTable(const o3dxLoadInfoRecord& info) {
  oSymbolTable* symbols = oSymbolTable::Global();
  if (symbols == nullptr || !parameters_.InitBuckets()) return false;
  for (uint32_t i = 0; i < info.paramCount; ++i) {
    const o3dxParamRecord& p = info.params.Get()[i];
    if (HandleBank(p.handle) == 2) continue;
    const char* text = p.name.Get();
    const uint16_t symbol = symbols->Intern(text, symbols->Hash(text), false);
    if (symbol == 0 || symbol == oSymbolTable::kInvalidSymbol) return false;
    // The name points at the symbol table's text rather than the load info, and the record keeps
    // the symbol reference until the definition is destroyed.
    auto* record =
        new o3dxEffectParam{symbols->GetText(symbol), symbol, p.handle, p.elementCount, p.elementSize, p.flags};
    if (!parameters_.Insert(symbol, record).inserted) {
      // A name declared twice keeps its first record.
      symbols->Release(symbol);
      delete record;
    }
  }
  return true;
}

bool o3dxEffectDefinition::CreateBank1(const o3dxLoadInfoRecord& info) {
  const uint32_t bytes = Record().bank1Bytes;
  // An effect without shared storage succeeds with bank1 left null, which Release tests for.
  if (bytes == 0) return true;
  // The size is rounded up to whole 16-byte units, 20 becoming 32; the destructor must free with
  // the same alignment. CheckLayout's bank limit keeps the addition from wrapping.
  shared_.bank1 = static_cast<uint8_t*>(::operator new[]((bytes + 15) & ~15u, std::align_val_t{16}, std::nothrow));
  if (shared_.bank1 == nullptr) return false;
  // Bytes beyond the file's initial contents must read as zero, so the bank is cleared before the
  // copy.
  std::memset(shared_.bank1, 0, bytes);
  if (info.bank1Bytes > 0) std::memcpy(shared_.bank1, info.bank1.Get(), info.bank1Bytes);
  // Object slots start empty whatever the file's initial bytes.
  for (const o3dxResourceSlotRecord& r : resourceSlots_) {
    // Leftover file bytes here would later be taken for an object pointer and released.
    if (HandleBank(r.handle) == 1) std::memset(shared_.bank1 + HandleOffset(r.handle), 0, kO3dxObjectBytes);
  }
  return true;
}

void o3dxReleaseHeldObject(o3dDevice* device, uint8_t* slot, uint16_t kind) {
  o3dDeviceObject* object = nullptr;
  std::memcpy(&object, slot, sizeof(object));
  if (object == nullptr) return;
  o3dDeviceContext* context = o3dDeviceContext::Current();
  // The context holds a reference to its pending state: the slot and the
  // context holding it alone means nothing else needs it.
  if (context != nullptr && device != nullptr && object->RefCount() <= 2) {
    switch (kind) {
      case kO3dxResourceBlend:
        // Switching to the default makes the context drop its reference, so the release below can
        // be the last one.
        if (context->GetBlendState() == object) context->SetBlendState(device->GetDefaultBlendState());
        break;
      case kO3dxResourceDepthStencil:
        if (context->GetDepthStencilState() == object) {
          context->SetDepthStencilState(device->GetDefaultDepthStencilState());
        }
        break;
      case kO3dxResourceRasterizer:
        if (context->GetRasterizerState() == object) context->SetRasterizerState(device->GetDefaultRasterizerState());
        break;
      default:
        break;
    }
  }
  // Bindings are unbound whatever their reference count, unlike the state objects above.
  if (context != nullptr && kind == kO3dxResourceBinding) {
    context->UnbindTextureBinding(static_cast<o3dTextureBindingObject*>(object));
  }
  object->Release();
  // With the slot cleared, another call for it finds null and returns, so the reference is not
  // given back twice.
  std::memset(slot, 0, sizeof(object));
}

void o3dxEffectDefinition::Release() {
  // fetch_sub returns the count before the decrement, so 1 marks the last holder; the others leave
  // here.
  if (references_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (o3dDeviceContext* context = o3dDeviceContext::Current(); context != nullptr) {
    for (o3dShader* shader : shaders_) {
      // A count of 1 is this definition's own reference. The destructor is about to drop it, so a
      // context still naming the shader has to let go first; a shader with further holders stays
      // pending.
      if (shader == nullptr || shader->RefCount() != 1) continue;
      if (context->GetShader(0) == shader) context->SetVertexShader(nullptr);
      if (context->GetShader(1) == shader) context->SetPixelShader(nullptr);
    }
  }
  if (shared_.bank1 != nullptr) {
    // Bank-0 slots are skipped because that storage belongs to the instances.
    for (const o3dxResourceSlotRecord& r : resourceSlots_) {
      if (HandleBank(r.handle) == 1)
        o3dxReleaseHeldObject(system_->Device(), shared_.bank1 + HandleOffset(r.handle), r.kind);
    }
  }
  delete this;
}
