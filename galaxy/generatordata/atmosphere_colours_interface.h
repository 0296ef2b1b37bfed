// IAtmosphereColours: the atmosphere colour queries. Implemented by
// AtmosphereColours; read-only, any thread.
#pragma once

#include <cstdint>

// Lets callers query atmosphere colours through virtual calls without knowing the class behind
// them. Colour4 is only declared here, so code that calls or overrides the colour getters needs
// its full definition.
struct Colour4;

class IAtmosphereColours {
 public:
  static constexpr const char* kInterfaceName = "IAtmosphereColours";
  virtual ~IAtmosphereColours() = default;
  virtual Colour4 DefaultColour() const = 0;                        // 3
  virtual Colour4 ClassColour(uint32_t atmosphereClass) const = 0;  // 4
  virtual float FirstMaterialValue(uint32_t material) const = 0;    // 5
  virtual float SecondMaterialValue(uint32_t material) const = 0;   // 6
  virtual float CloudValue(uint32_t index) const = 0;               // 7
};
