// The fix-up of a second-format model set, as the set loader runs it: the
// name block's layout, the body's layout with every model's arrays, the
// relocation of skeleton definitions and physics descriptions, and the
// checks of everything the file says before anything is published; then,
// per part, the checks of the records inside its CPU block once it is read.
//
// Runs on the loader's thread on a set that nobody else sees yet (the body)
// or on a part that is not drawn yet. Bad input: any count, index, offset
// or size that does not fit its block fails with a reason in 64-bit sums;
// nothing has then been left half done (relocated physics hulls are
// released and every pointer the layout set is cleared).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/models/model2_records.h"

class oStringA;

namespace model2_fixup {

// Block 0: N hashes, N terminated names, then (at a 2-byte boundary) D
// declaration descriptions {u16 n, n elements {u16 name, u8 usage, u8
// format}}.
struct NameBlock {
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
  std::vector<uint32_t> nameOffsets;
  std::vector<uint32_t> declarationOffsets;  // of each description's count word
  std::vector<uint32_t> declarationStrides;  // sum of the element sizes

  uint32_t Hash(uint32_t name) const;
  const char* Name(uint32_t name) const { return reinterpret_cast<const char*>(bytes + nameOffsets[name]); }
  uint32_t ElementCount(uint32_t declaration) const;
  // Element e of a declaration: {name index, usage index, format code}.
  void Element(uint32_t declaration, uint32_t e, uint16_t* name, uint8_t* usage, uint8_t* format) const;
};

bool ReadNameBlock(const uint8_t* bytes, uint32_t size, uint32_t nameCount, uint32_t declarationCount, NameBlock* out,
                   oStringA* reason);

// The body's table bytes in front of the stored body: (N + 2D) x 2 rounded
// up to 16.
uint32_t TableBytes(uint32_t nameCount, uint32_t declarationCount);

// Sets the header's part and model pointers and every model's arrays over
// the body (which starts at body, bodyBytes long, behind the tables),
// relocates skeletons and physics descriptions and checks the whole set.
bool LayOutBody(omModel2SetHeader* header, const NameBlock& names, uint8_t* body, uint64_t bodyBytes, oStringA* reason);
// Releases what the layout made (physics hulls) and clears its pointers.
void UndoLayout(omModel2SetHeader* header);

// Checks the records of every stream and simulation piece of the set that
// lie in this part's CPU block (draw groups, vertex ranges, morph tables
// and delta streams, palette remaps, simulation vertices, particles and
// links), once the part's bytes are read.
bool CheckPart(const omModel2SetHeader* header, uint32_t part, oStringA* reason);

}  // namespace model2_fixup
