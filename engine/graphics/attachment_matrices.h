// AttachmentMatrices: the world matrices of the things a text or icon mesh
// component hangs its items on, written each frame into the component's
// matrix tables. A slot code names where a matrix goes: byte 0 the table
// (0 the component's own table, 1 the first item table, 2 the second),
// byte 1 the entry, bytes 2 and 3 the matrix within the entry (the own
// table holds one matrix an entry and reads no matrix index).
//
// Threads: the component's update. Bad input: slot codes come with item
// data; a table, entry or matrix index outside the tables writes nothing
// (reported by the answer).
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

class TextMeshAnchor;

class AttachmentMatrices {
 public:
  enum : uint32_t { kOwnTable = 0, kFirstItemTable = 1, kSecondItemTable = 2, kTables = 3 };

  // `entries` entries of `perEntry` matrices each, entry by entry.
  struct Table {
    oMatrix44* matrices = nullptr;
    uint32_t entries = 0;
    uint32_t perEntry = 1;
  };

  struct Pair {
    const TextMeshAnchor* source;
    uint32_t code;
  };

  static uint32_t Code(uint32_t table, uint32_t entry, uint32_t matrix) {
    return (table & 0xFF) | (entry & 0xFF) << 8 | (matrix & 0xFFFF) << 16;
  }

  // False (nothing written) for a code outside the tables.
  bool WriteSlot(uint32_t code, const oMatrix44& matrix);
  // For each pair: the source's rows carried by its parent's, to its slot.
  // Answers the number written.
  uint32_t Update(const Pair* pairs, uint32_t count);

  Table tables[kTables];
};
