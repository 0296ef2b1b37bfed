/*
 * Multiplies each source's own transform by its parent's and stores the product in the table cell
 * that its packed code names, skipping pairs without a source.
 */
#include "engine/graphics/attachment_matrices.h"

#include "engine/graphics/text_mesh_bounds.h"

bool AttachmentMatrices::WriteSlot(uint32_t code, const oMatrix44& matrix) {
  const uint32_t table = code & 0xFF;
  if (table >= kTables) return false;
  const Table& t = tables[table];
  const uint32_t entry = (code >> 8) & 0xFF;
  const uint32_t index = table == kOwnTable ? 0 : code >> 16;
  if (t.matrices == nullptr || entry >= t.entries || index >= t.perEntry) return false;
  // Entries lie back to back: with perEntry 4, code 0x00020301 means table 1, entry 3, matrix 2,
  // so element 3 * 4 + 2 = 14.
  t.matrices[size_t{entry} * t.perEntry + index] = matrix;
  return true;
}

uint32_t AttachmentMatrices::Update(const Pair* pairs, uint32_t count) {
  uint32_t written = 0;
  for (uint32_t i = 0; pairs != nullptr && i < count; ++i) {
    if (pairs[i].source == nullptr) continue;
    const oMatrix44 world = RowProduct(pairs[i].source->OwnTransform(), pairs[i].source->ParentTransform());
    if (WriteSlot(pairs[i].code, world)) ++written;
  }
  return written;
}
