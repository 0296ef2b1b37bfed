/*
 * Fills the colour tables and answers lookups by atmosphere class. The constructor copies the
 * fixed tables, while the colour list stays empty until ReadFrom finds a record by name and tag,
 * Read checks its bounds and SetColours converts its bytes. Until then ClassColour answers the
 * default colour for every class.
 */
#include "galaxy/generatordata/atmosphere_colours.h"

#include <strings.h>

namespace {
const float kMaterialValues[13] = {0.5f, 0.3f, 0.5f, 0.5f, 0.4f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.5f, 0.5f};
const float kCloudValues[8] = {0.1f, 0.1f, 0.2f, 0.3f, 0.3f, 0.2f, 0.4f, 0.35f};
}  // namespace

AtmosphereColours::AtmosphereColours() {
  for (int k = 0; k < 13; ++k) first_[k] = second_[k] = kMaterialValues[k];
  for (int k = 0; k < 8; ++k) cloud_[k] = kCloudValues[k];
}

void AtmosphereColours::SetColours(const uint8_t* triples, uint32_t count) {
  const float scale = 0.003921569f;
  colours_.clear();
  colours_.reserve(count);
  for (uint32_t k = 0; k < count; ++k) {
    colours_.push_back({triples[3 * k] * scale, triples[3 * k + 1] * scale, triples[3 * k + 2] * scale, 1.0f});
  }
}

bool AtmosphereColours::Read(const RecordView& contents, uint32_t offset, uint32_t size, oStringA* error) {
  // Both the stated size and the file must cover the 16-byte header before its words at 8 and 12
  // are read. A failure leaves the earlier colours in place.
  if (size < kListSize || !contents.Holds(offset, kListSize)) {
    if (error != nullptr) error->Format("Atmosphere colour list outside its file");
    return false;
  }
  // This offset counts from the start of contents, not from the record.
  const uint32_t triples = contents.U32(offset + 8);
  const uint32_t count = contents.U32(offset + 12);
  if (count != 0 && !contents.HoldsArray(triples, count, 3)) {
    if (error != nullptr) error->Format("Atmosphere colours outside their file");
    return false;
  }
  SetColours(count != 0 ? contents.Bytes() + triples : nullptr, count);
  return true;
}

bool AtmosphereColours::ReadFrom(const LoadedPackedFile& file, const char* name, oStringA* error) {
  const LoadedPackedFile::Item* item = file.FindItem(name, kTag);
  if (item == nullptr) {
    if (error != nullptr) error->Format("No atmosphere colour list \"%s\"", name);
    return false;
  }
  return Read(file.View(*item), item->dataOffset, item->dataSize, error);
}

Colour4 AtmosphereColours::ClassColour(uint32_t atmosphereClass) const {
  return atmosphereClass < colours_.size() ? colours_[atmosphereClass] : DefaultColour();
}
