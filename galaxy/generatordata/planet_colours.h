// PlanetColours: the planet colour queries over a bound colour swatch
// collection and the built-in gradients: swatch colours by the caller's
// MINSTD state or by a 64-bit seed, the settlement lights level, the band
// colour of a body, the render values of a completed planet (giant bands and
// shape parameters, or surface and atmosphere tones), and the developer dump
// of the gradients.
//
// The bound collection must outlive the object. The queries are read-only
// and may run on any job thread with the caller's own state; DumpGradients
// writes files and belongs to the developer tools' thread.
#pragma once

#include <cstdint>

#include "galaxy/generatordata/colour_swatch_collection.h"
#include "galaxy/generatordata/planet_colour_gradients.h"
#include "galaxy/generatordata/planet_colours_interface.h"
#include "galaxy/generatordata/planet_render_values.h"
#include "src/core/text/string.h"

class PlanetColours : public IPlanetColours {
 public:
  PlanetColours() = default;
  explicit PlanetColours(const ColourSwatchCollection* colours) : colours_(colours) {}

  void Bind(const ColourSwatchCollection* colours) { colours_ = colours; }
  const ColourSwatchCollection* Bound() const { return colours_; }
  PlanetColourGradients& Gradients() { return gradients_; }
  const PlanetColourGradients& Gradients() const { return gradients_; }

  // Opaque green (the missing-swatch marker) while nothing is bound.
  Colour4 Colour(float x, int32_t kind, uint32_t* state) const override;
  Colour4 ColourSeeded(float x, int32_t kind, uint64_t seed) const override;
  void Colours(const std::vector<float>& values, int32_t kind, uint32_t* state,
               std::vector<Colour4>* out) const override;
  void ColoursSeeded(const std::vector<float>& values, int32_t kind, uint64_t seed,
                     std::vector<Colour4>* out) const override;

  // f = sqrt(population x 1.6666667e-10) / radius^2 limited to [0, 1]; the
  // vector is {2f - 1, 2, 2, 2}.
  static void LightsLevel(uint64_t population, float radius, float out[4]);
  void SettlementLights(uint64_t population, float radius, float out[4]) const override {
    LightsLevel(population, radius, out);
  }

  // The mean swatch colour (alpha 255) and mean band value of the bands
  // whose range for the class holds t (lowest <= t < highest); with none, the
  // band after the gap t lies in (the last band above every range).
  void BandColourAt(int32_t classCode, int32_t group, uint64_t seed, float t, uint32_t* colour, float* bandValue) const;

  // Giants (classes 8 to 18) get the giant block from their surface
  // temperature raised to the class's drawn floor; any other class gets the
  // terrestrial tones. Every draw comes from generators seeded by `seed`
  // alone, so equal inputs give equal values.
  void ComputeRenderValues(PlanetRenderValues* out, double surfaceTemperature, const PlanetClassRecord& classRecord,
                           double density, uint64_t seed, bool authored,
                           const IAtmosphereColours* atmosphereColours) const override;
  // Seven bands from the base temperature B in steps set by the density and
  // the cap, their colours (jittered unless authored), the mean colour, the
  // base chroma and the ten shape parameters of the temperature regime.
  void FillGiantBlock(GiantRenderBlock* block, int32_t planetClass, double baseTemperature, double density, double cap,
                      uint64_t seed, bool authored) const;

  // Writes, for the planet classes 11, 12 and 16 and the eight gradients of
  // each, "<class key>_<cloud type>_range.txtCol" and
  // "<class key>_<cloud type>_colours.ColourGradiant" into `folder`. Needs
  // the class tables; false when a file cannot be written.
  bool DumpGradients(const char* folder) const override;

 private:
  const ColourSwatchCollection* colours_ = nullptr;
  PlanetColourGradients gradients_;
};
