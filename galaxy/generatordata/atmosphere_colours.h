// AtmosphereColours: the atmosphere colour data of the generator: one RGBA
// colour per atmosphere class (from a colour list {word, word, RGB byte
// triples, count}, each byte x 1/255 with alpha 1), two 13-entry material
// tables, one 8-entry table and the default colour.
//
// Built once on the loading thread; read-only afterwards from any thread.
// An index outside its table answers the default colour or 0.
#pragma once

#include <cstdint>
#include <vector>

#include "galaxy/generatordata/atmosphere_colours_interface.h"
#include "galaxy/generatordata/colour_swatch_collection.h"
#include "src/core/resource/loaded_packed_file.h"
#include "src/core/text/string.h"

class AtmosphereColours : public IAtmosphereColours {
 public:
  static constexpr const char* kTag = "atmcol";
  static constexpr uint32_t kListSize = 16;

  AtmosphereColours();

  // Fills the colours from RGB byte triples.
  void SetColours(const uint8_t* triples, uint32_t count);
  // Reads a colour list record; false with a message when it does not fit.
  bool Read(const RecordView& contents, uint32_t offset, uint32_t size, oStringA* error);
  bool ReadFrom(const LoadedPackedFile& file, const char* name, oStringA* error);
  // Empties the colour list (the teardown hook).
  void ClearColours() { colours_.clear(); }

  Colour4 DefaultColour() const override { return {19.0f / 255.0f, 45.0f / 255.0f, 91.0f / 255.0f, 1.0f}; }
  Colour4 ClassColour(uint32_t atmosphereClass) const override;
  float FirstMaterialValue(uint32_t material) const override { return material < 13 ? first_[material] : 0.0f; }
  float SecondMaterialValue(uint32_t material) const override { return material < 13 ? second_[material] : 0.0f; }
  float CloudValue(uint32_t index) const override { return index < 8 ? cloud_[index] : 0.0f; }
  uint32_t ColourCount() const { return static_cast<uint32_t>(colours_.size()); }

 private:
  std::vector<Colour4> colours_;
  float first_[13];
  float second_[13];
  float cloud_[8];
};
