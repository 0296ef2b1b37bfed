// RingColourPalettes: the colour palettes of the four ring class families
// 0 to 3, each a non-empty array of three-byte (RGB) entries, read from a
// record of four {entries, count} pairs.
//
// Read once on the loading thread (an empty palette or one outside its file
// refuses the record); read-only afterwards from any thread. The palette
// bytes are read in place, so the file must outlive the object.
#pragma once

#include <cstdint>

#include "src/core/resource/loaded_packed_file.h"
#include "src/core/text/string.h"

class RingColourPalettes {
 public:
  static constexpr const char* kTag = "ringpal";
  static constexpr uint32_t kFamilies = 4;
  static constexpr uint32_t kRecordSize = kFamilies * 8;

  bool Read(const RecordView& contents, uint32_t offset, uint32_t size, oStringA* error);
  bool ReadFrom(const LoadedPackedFile& file, const char* name, oStringA* error);

  // The palette of a family (0 to 3) and its entry count; null with 0 for any
  // other family or before a successful read.
  const uint8_t* Palette(uint32_t family, uint32_t* count) const;

 private:
  const uint8_t* palettes_[kFamilies] = {};
  uint32_t counts_[kFamilies] = {};
};
