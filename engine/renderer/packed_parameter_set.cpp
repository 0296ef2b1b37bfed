/*
 * Packs a descriptor's parameter lists, one per kind, into a single 16-byte-aligned block, and
 * later undoes that. Six-byte records of name, kind and value offset come first, padded to 16
 * bytes, and the values follow in the same order. Pack measures in a first pass and writes in a
 * second, so both must take their sizes from ValueBytes. The references it takes on symbols and
 * textures while writing are given back by the destructor, which walks the records.
 */
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/renderer/material_param_block.h"
#include "engine/renderer/material_param_descriptor.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/text/symbol.h"

namespace {

constexpr uint32_t kPackedPointerBytes = sizeof(void*);

void HoldPackedTexture(o3dTexture* texture) {
  if (texture != nullptr) texture->AddRef();
}

}  // namespace

PackedParameterSet* MaterialParameterSet::Pack(const MaterialParamDescriptor& d) {
  uint64_t n = 0, values = 0;
  for (uint32_t kind = 0; kind < MaterialParamDescriptor::kLists; ++kind) {
    n += d.counts[kind];
    for (uint32_t i = 0; i < d.counts[kind]; ++i) {
      // A texture array's count is its count byte.
      if (kind == MaterialParamBlock::kTextureArray && d.lists[kind][i].count > 255) return nullptr;
      values += MaterialParamBlock::ValueBytes(kind, d.lists[kind][i].count);
    }
  }
  if (n == 0) return nullptr;
  // The records are rounded up to 16 bytes: three take 18, so the values start at 32.
  const uint64_t header = (6 * n + 15) / 16 * 16;
  // Value offsets are 16-bit: a larger set is refused.
  if (header + values > 0x10000 || n > 0xFFFF) return nullptr;
  const size_t size = static_cast<size_t>(header + values);
  // aligned_alloc wants a size that is a multiple of the alignment: 40 bytes are allocated as 48,
  // while the set is still told 40.
  auto* block = static_cast<uint8_t*>(std::aligned_alloc(16, (size + 15) / 16 * 16));
  if (block == nullptr) return nullptr;
  // The zeros are what a parameter without a value keeps, since nothing is copied for it below.
  std::memset(block, 0, (size + 15) / 16 * 16);
  oSymbolTable* symbols = oSymbolTable::Global();
  uint32_t record = 0;
  uint64_t at = header;
  for (uint16_t kind = 0; kind < MaterialParamDescriptor::kLists; ++kind) {
    for (uint32_t i = 0; i < d.counts[kind]; ++i) {
      const MaterialParamDescriptor::Entry& e = d.lists[kind][i];
      const uint16_t words[3] = {e.name, kind, static_cast<uint16_t>(at)};
      std::memcpy(block + 6 * record++, words, sizeof words);
      if (symbols != nullptr && e.name != 0) symbols->AddRef(e.name, false);
      uint8_t* value = block + at;
      if (kind == MaterialParamBlock::kTexture) {
        // The entry's value points at a texture pointer, not at the texture; without a value a
        // null pointer is packed.
        o3dTexture* texture = e.value != nullptr ? *static_cast<o3dTexture* const*>(e.value) : nullptr;
        HoldPackedTexture(texture);
        std::memcpy(value, &texture, kPackedPointerBytes);
      } else if (kind == MaterialParamBlock::kTextureArray) {
        value[0] = static_cast<uint8_t>(e.count);
        for (uint32_t k = 0; k < e.count; ++k) {
          o3dTexture* texture = e.value != nullptr ? static_cast<o3dTexture* const*>(e.value)[k] : nullptr;
          HoldPackedTexture(texture);
          // The count byte shifts the pointers off their alignment, hence memcpy: with 8-byte
          // pointers, texture 2 lies at offset 17.
          std::memcpy(value + 1 + k * kPackedPointerBytes, &texture, kPackedPointerBytes);
        }
      } else if (e.value != nullptr) {
        std::memcpy(value, e.value, MaterialParamBlock::ValueBytes(kind, e.count));
      }
      at += MaterialParamBlock::ValueBytes(kind, e.count);
    }
  }
  return new (std::nothrow) PackedParameterSet(block, static_cast<uint32_t>(n), size, static_cast<uint32_t>(header));
}

PackedParameterSet::~PackedParameterSet() {
  oSymbolTable* symbols = oSymbolTable::Global();
  for (uint32_t i = 0; i < RecordCount(); ++i) {
    const MaterialParamBlock::Record r = GetRecord(i);
    if (symbols != nullptr && r.name != 0) symbols->Release(r.name);
    uint8_t* value = block_ + r.offset;
    // The number of references held is read from the block: one for a texture, the count byte for
    // an array, none for other kinds.
    const uint32_t textures = r.kind == MaterialParamBlock::kTexture        ? 1
                              : r.kind == MaterialParamBlock::kTextureArray ? value[0]
                                                                            : 0;
    const uint32_t first = r.kind == MaterialParamBlock::kTextureArray ? 1 : 0;
    for (uint32_t k = 0; k < textures; ++k) {
      o3dTexture* texture = nullptr;
      std::memcpy(&texture, value + first + k * kPackedPointerBytes, kPackedPointerBytes);
      if (texture != nullptr) texture->Release();
    }
  }
  std::free(block_);
}
