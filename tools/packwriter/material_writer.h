// Material packs: "FragmentMaterial" items (group "OMNIX", tag "fgm",
// version 3) for tests, fuzz corpora and tools. The client never writes
// these files.
//
// Layout per material, in the main stream: block R holds the 36-byte record
// {textureParamCount, valueParamCount, textureParams, valueParams, textures,
// values, passEffects, effectName, techniqueName} followed by the texture
// parameter records {name, kind, value} and the value parameter records
// {name, type, value offset} (12 bytes each, names as offsets into the
// names block); block T holds the texture slots, each an import of the
// texture resource "<name>:tex" (an empty name leaves the slot 0); block V
// holds the values. The record's four array slots are local relocations
// (0 when the array is empty); passEffects and both name words are written
// 0. The item's one load step (argument 0) carries the names block: the
// effect name, NUL, the technique name, NUL, then each parameter name and
// its NUL.
//
// Single-threaded; failures are answered as false with an error text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/packwriter/pack_writer.h"

struct MaterialWriterTexture {
  std::string name;
  uint32_t kind = 8;  // 8: texture number `value`; else the colour `value`
  uint32_t value = 0;
};

struct MaterialWriterValue {
  std::string name;
  uint32_t type = 0;  // 0-3: 4-16 bytes, 4: 64 bytes, 5: int, 6: 32-bit value
  std::vector<uint8_t> bytes;
};

struct MaterialWriterDesc {
  std::string name;  // the item name (the resource "<name>:fgm")
  std::string effect;
  std::string technique;
  std::vector<MaterialWriterTexture> textureParams;
  std::vector<MaterialWriterValue> valueParams;
  std::vector<std::string> textures;  // texture resource names; "" for an empty slot
};

constexpr uint32_t kMaterialRecordBytes = 36;
constexpr uint32_t kMaterialTypeVersion = 3;

// The type's key as the reader computes it.
uint32_t MaterialTypeKey();
// The names block of a material and the name offsets of its texture and
// value parameters (in record order).
std::string MaterialNamesBlock(const MaterialWriterDesc& desc, std::vector<uint32_t>* textureNames,
                               std::vector<uint32_t>* valueNames);
// Adds the materials' type, items, blocks, relocations, imports and load
// steps to the writer's main stream description; the caller adds the
// stream. False for a value whose byte count does not match its type.
bool AddMaterials(PackWriter& writer, PackWriterStream& main, const std::vector<MaterialWriterDesc>& materials,
                  std::string* error);
// A pack of the materials alone.
bool WriteMaterialPack(const std::vector<MaterialWriterDesc>& materials, PackWriterOutput& out, std::string* error);
