// ModelSet2Writer: writes second-format model sets as packed resource files
// for tests, fuzz seeds and the stand-in data. The set header, its part
// stream table and one placement per model lie in the main stream; the item
// load of the set reads block 0 (names and declarations), block 1 (part
// records, model records and every model's arrays, laid out with the
// loader's alignments) and each part kept in the set file; a part marked
// `ownStream` becomes a "model2stream" item of a stream of its own, whose
// record points at the set header.
//
// Test and tool code only; single-threaded. Failures answer false with a
// text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/models/model2_records.h"
#include "tools/packwriter/pack_writer.h"

namespace modelblocks {

struct Model2Element {
  std::string name;  // a name of the set (added to the table when missing)
  uint8_t usage = 0;
  uint8_t format = 0;  // the device's format code
};

struct Model2PartParams {
  std::vector<uint8_t> cpu;
  std::vector<uint8_t> indices;
  std::vector<uint8_t> vertices;
  bool ownStream = false;  // a "model2stream" item named "<set>.part<k>"
};

// One model: the record's counts come from the arrays; the words the file
// holds as indices (a stream's part and declaration) are written as given.
struct Model2ModelParams {
  std::string name;
  float sphere[4] = {0, 0, 0, 1};
  std::vector<omModel2MaterialSlot> materialSlots;  // name = a name index
  std::vector<uint8_t> variantBytes;
  std::vector<omModel2Level> levels;
  std::vector<omModel2Link> links;
  std::vector<omModel2Stream> streams;
  std::vector<omModel2SimPiece> simPieces;
  std::vector<omModel2Capsule> capsules;
  std::vector<omModel2SphereShape> spheres;
  uint16_t paletteBoneCount = 0;
  uint16_t blendCounts[3] = {0, 0, 0};
  std::vector<omModel2BlendEntry> blendEntries;
  std::vector<uint8_t> skeleton;  // BuildSkeletonBlock bytes; empty: none
  std::vector<uint8_t> physics;   // BuildPhysicsDescription bytes; empty: none
};

struct ModelSet2Params {
  std::string name = "set";
  std::vector<std::string> names;
  // Stored hashes by name index; missing entries take the symbol table's
  // own hashing (HashStringNoCase).
  std::vector<uint32_t> hashes;
  std::vector<std::vector<Model2Element>> declarations;
  std::vector<Model2PartParams> parts;
  std::vector<Model2ModelParams> models;
};

// The index of a name, added when missing.
uint16_t Model2Name(ModelSet2Params* params, const std::string& name);

// Block 0 and block 1 as the loader reads them.
std::vector<uint8_t> BuildModel2NameBlock(const ModelSet2Params& params);
std::vector<uint8_t> BuildModel2Body(const ModelSet2Params& params);
// The name of the stream holding an own-stream part.
std::string Model2PartStreamName(const std::string& set, uint32_t part);

// A packed file with the set ("<name>:ms2"), its models ("<model>:mdl2") and
// its own-stream parts ("<set>.part<k>:model2stream").
bool WriteModelSet2(const ModelSet2Params& params, PackWriterOutput& out, std::string* error);
}  // namespace modelblocks
