/*
 * Validates a ring palette record and keeps pointers to its colour bytes without copying them.
 * ReadFrom finds the record by name and tag and passes it to Read; Palette then serves the stored
 * pointers.
 */
#include "galaxy/generatordata/ring_colour_palettes.h"

bool RingColourPalettes::Read(const RecordView& contents, uint32_t offset, uint32_t size, oStringA* error) {
  if (size < kRecordSize || !contents.Holds(offset, kRecordSize)) {
    if (error != nullptr) error->Format("Ring palettes outside their file");
    return false;
  }
  // Collected in locals first, so a record refused at a later family leaves the members as they
  // were.
  const uint8_t* palettes[kFamilies];
  uint32_t counts[kFamilies];
  for (uint32_t f = 0; f < kFamilies; ++f) {
    // The pair of family 2, for example, lies at offset + 16 and offset + 20. The entries position
    // counts from the start of the view's bytes, not from the record.
    const uint32_t entries = contents.U32(offset + 8 * f);
    counts[f] = contents.U32(offset + 8 * f + 4);
    if (counts[f] == 0 || !contents.HoldsArray(entries, counts[f], 3)) {
      if (error != nullptr) error->Format("Ring palette %u is empty or outside its file", f);
      return false;
    }
    palettes[f] = contents.Bytes() + entries;
  }
  for (uint32_t f = 0; f < kFamilies; ++f) {
    palettes_[f] = palettes[f];
    counts_[f] = counts[f];
  }
  return true;
}

bool RingColourPalettes::ReadFrom(const LoadedPackedFile& file, const char* name, oStringA* error) {
  const LoadedPackedFile::Item* item = file.FindItem(name, kTag);
  if (item == nullptr) {
    if (error != nullptr) error->Format("No ring palettes \"%s\"", name);
    return false;
  }
  return Read(file.View(*item), item->dataOffset, item->dataSize, error);
}

const uint8_t* RingColourPalettes::Palette(uint32_t family, uint32_t* count) const {
  if (family >= kFamilies) {
    *count = 0;
    return nullptr;
  }
  *count = counts_[family];
  return palettes_[family];
}
