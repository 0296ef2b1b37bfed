// omModelRecord: what the code that places models in the world reads of a
// model's loaded record beyond its drawing data: the light word (its low
// 13 bits are the model's light type) and the light description the model
// carries. The model loaders implement it over their records.
//
// Read-only once the model is loaded; any thread that holds the model.
#pragma once

#include <cstdint>

// A model's light description; the lighting code reads it.
struct omModelLightDescription;

class omModelRecord {
 public:
  static constexpr uint16_t kLightTypeMask = 0x1FFF;

  // The 16-bit light word as the record holds it.
  virtual uint16_t LightWord() const = 0;
  // Null when the model carries no light.
  virtual const omModelLightDescription* LightDescription() const = 0;

  uint16_t LightTypeBits() const { return static_cast<uint16_t>(LightWord() & kLightTypeMask); }

 protected:
  ~omModelRecord() = default;
};
