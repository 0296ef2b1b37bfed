/*
 * Turns material descriptions into packed items, either inside a pack the caller is building or as
 * a pack of their own. AddMaterials checks the whole list, then gives each material a record block
 * with its parameter tables, blocks for texture slots and values where it has them, and a names
 * text that the tables point into by offset. Blocks refer to each other by their index in the main
 * stream, so the order in which they are pushed matters.
 */
#include "tools/packwriter/material_writer.h"

#include <cstring>

namespace {

// Bytes a value takes, by type; a type has to be checked to be at most 6 before it is used as an
// index.
constexpr uint32_t kMaterialValueBytes[7] = {4, 8, 12, 16, 64, 4, 4};

void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

bool RefuseMaterial(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

}  // namespace

uint32_t MaterialTypeKey() {
  return PackedNameHash(("OMNIX:FragmentMaterial:fgm:" + std::to_string(kMaterialTypeVersion)).c_str());
}

// Each text ends in a zero byte, and repeated names are stored again. With effect "Fx" and
// technique "T" the first parameter name is at 5. The offset lists are appended to, not cleared,
// and may be null.
std::string MaterialNamesBlock(const MaterialWriterDesc& d, std::vector<uint32_t>* textureNames,
                               std::vector<uint32_t>* valueNames) {
  std::string names = d.effect + std::string(1, '\0') + d.technique + std::string(1, '\0');
  auto add = [&names](const std::string& name) {
    const uint32_t at = static_cast<uint32_t>(names.size());
    names += name;
    names += '\0';
    return at;
  };
  for (const MaterialWriterTexture& t : d.textureParams) {
    const uint32_t at = add(t.name);
    if (textureNames != nullptr) textureNames->push_back(at);
  }
  for (const MaterialWriterValue& v : d.valueParams) {
    const uint32_t at = add(v.name);
    if (valueNames != nullptr) valueNames->push_back(at);
  }
  return names;
}

// Nothing is added before the whole list has passed, so a refusal leaves w and main as they were.
// Imports are made for stream 0, so w must have no stream yet, and main is to be added after this
// call.
bool AddMaterials(PackWriter& w, PackWriterStream& main, const std::vector<MaterialWriterDesc>& materials,
                  std::string* error) {
  for (const MaterialWriterDesc& d : materials) {
    for (const MaterialWriterValue& v : d.valueParams) {
      if (v.type > 6 || v.bytes.size() != kMaterialValueBytes[v.type]) {
        return RefuseMaterial(error, "material " + d.name + ": value " + v.name + " does not match its type");
      }
    }
  }
  const uint32_t type = w.AddType("OMNIX:FragmentMaterial:fgm", MaterialTypeKey(), kMaterialTypeVersion);
  // The main stream is the one the caller adds next.
  const uint32_t stream = 0;
  for (const MaterialWriterDesc& d : materials) {
    const uint32_t item = w.AddItem(d.name, type);
    std::vector<uint32_t> textureNames, valueNames;
    const std::string names = MaterialNamesBlock(d, &textureNames, &valueNames);
    const uint32_t tp = static_cast<uint32_t>(d.textureParams.size());
    const uint32_t vp = static_cast<uint32_t>(d.valueParams.size());
    PackWriterBlock record;
    record.bytes.assign(kMaterialRecordBytes + 12u * (tp + vp), 0);
    PutWord(record.bytes, 0, tp);
    PutWord(record.bytes, 4, vp);
    for (uint32_t i = 0; i < tp; ++i) {
      const size_t at = kMaterialRecordBytes + 12u * i;
      PutWord(record.bytes, at, textureNames[i]);
      PutWord(record.bytes, at + 4, d.textureParams[i].kind);
      PutWord(record.bytes, at + 8, d.textureParams[i].value);
    }
    // Offsets count from the start of the value block: values of types 3, 4 and 0 in turn start at
    // 0, 16 and 80.
    uint32_t valueAt = 0;
    std::vector<uint8_t> values;
    for (uint32_t i = 0; i < vp; ++i) {
      const size_t at = kMaterialRecordBytes + 12u * (tp + i);
      PutWord(record.bytes, at, valueNames[i]);
      PutWord(record.bytes, at + 4, d.valueParams[i].type);
      PutWord(record.bytes, at + 8, valueAt);
      values.insert(values.end(), d.valueParams[i].bytes.begin(), d.valueParams[i].bytes.end());
      valueAt += static_cast<uint32_t>(d.valueParams[i].bytes.size());
    }
    const uint32_t r = static_cast<uint32_t>(main.blocks.size());
    main.blocks.push_back(record);
    main.blockDefs.push_back({item, r, 0});
    // This reference holds only until the next push_back on main.blocks, which may move the
    // blocks; after that the code goes back to main.blocks[r].
    PackWriterBlock& placed = main.blocks[r];
    // The pointer slot and its local go in together; with no texture parameters the word at 8
    // stays zero.
    if (tp != 0) {
      placed.pointerSlots.push_back(8);
      main.locals.push_back({r, 8, r, kMaterialRecordBytes});
    }
    if (vp != 0) {
      placed.pointerSlots.push_back(12);
      main.locals.push_back({r, 12, r, kMaterialRecordBytes + 12u * tp});
    }
    if (!d.textures.empty()) {
      PackWriterBlock slots;
      slots.bytes.assign(4u * d.textures.size(), 0);
      const uint32_t t = static_cast<uint32_t>(main.blocks.size());
      for (uint32_t i = 0; i < d.textures.size(); ++i) {
        // An empty name keeps its zero word, without pointer slot or import, so that later
        // textures keep their index.
        if (d.textures[i].empty()) continue;
        slots.pointerSlots.push_back(4u * i);
        w.AddImport(d.textures[i] + ":tex", stream, t, 4u * i);
      }
      main.blocks.push_back(slots);
      main.blocks[r].pointerSlots.push_back(16);
      main.locals.push_back({r, 16, t, 0});
    }
    if (!values.empty()) {
      PackWriterBlock valueBlock;
      valueBlock.bytes = values;
      valueBlock.alignment = 16;
      const uint32_t v = static_cast<uint32_t>(main.blocks.size());
      main.blocks.push_back(valueBlock);
      main.blocks[r].pointerSlots.push_back(20);
      main.locals.push_back({r, 20, v, 0});
    }
    main.itemLoads.push_back({item, 0, 0, 0, {{0, std::vector<uint8_t>(names.begin(), names.end())}}});
  }
  return true;
}

bool WriteMaterialPack(const std::vector<MaterialWriterDesc>& materials, PackWriterOutput& out, std::string* error) {
  PackWriter w;
  PackWriterStream main;
  main.name = "STATIC";
  if (!AddMaterials(w, main, materials, error)) return false;
  w.AddStream(main);
  return w.Build(out, error);
}
