// ModelSetWriter: writes first-format model sets as packed resource files
// for tests, fuzz seeds and the stand-in data. The 24-byte set header and
// one placement per model lie in the main stream; the item load of the set
// reads block 0 (hashes and names), block 1 (buffer descriptors, model
// records and every model's arrays, laid out with the loader's alignments)
// and block 2 + i per buffer (CPU bytes, index bytes, vertex bytes).
// Collision meshes are packed triangle meshes (meshblob) placed in their
// 112-byte entries with their trailing data behind the entries.
//
// Test and tool code only; single-threaded. Failures answer false with a
// text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/models/model_set_records.h"
#include "tools/packwriter/pack_writer.h"

namespace modelblocks {

struct ModelBufferParams {
  std::vector<uint8_t> cpu;
  std::vector<uint8_t> indices;
  std::vector<uint8_t> vertices;
  uint16_t flags = 0;
};

// One model; the record's counts come from the arrays.
struct ModelParams {
  std::string name;
  float sphere[4] = {0, 0, 0, 1};
  std::vector<uint16_t> names;  // indices into the set's names
  bool nameBytesPresent = false;
  std::vector<uint8_t> nameBytes;  // one per name when present
  std::vector<ModelMesh> meshes;
  std::vector<ModelMeshLink> links;
  std::vector<ModelDrawItem> drawItems;
  std::vector<uint8_t> skeleton;  // BuildSkeletonBlock bytes; empty: none
  std::vector<uint8_t> physics;   // BuildPhysicsDescription bytes; empty: none
  bool collisionPresent = false;
  std::vector<std::vector<uint8_t>> collisionMeshes;  // meshblob::WriteMeshBlob bytes
};

struct ModelSetParams {
  std::string name = "set";
  std::vector<std::string> names;
  std::vector<uint32_t> hashes;  // by name index; missing ones hashed (HashStringNoCase)
  std::vector<ModelBufferParams> buffers;
  std::vector<ModelParams> models;
};

// The index of a name, added when missing.
uint16_t ModelName(ModelSetParams* params, const std::string& name);

// Block 0 and block 1 as the loader reads them.
std::vector<uint8_t> BuildModelNameBlock(const ModelSetParams& params);
std::vector<uint8_t> BuildModelMainBlock(const ModelSetParams& params);

// A packed file with the set ("<name>:mdls") and its models ("<model>:mdl").
bool WriteModelSet(const ModelSetParams& params, PackWriterOutput& out, std::string* error);

}  // namespace modelblocks
