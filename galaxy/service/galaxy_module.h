// GalaxyModule: the galaxy module's start-up and shutdown. Register builds
// the body class tables, the ring class table and the earthlike rules, then
// registers the resource types of the colour swatches ("Colour Swatch
// Collection", "csc"; "griddata", "grid"), the density map ("Galaxy density
// map", "gdm", version 3) and the catalogue ("StarData", "sdbx") with the
// galaxy's own files' types ("GalaxyRegions", "OverrideData", "StarSystem"),
// builds the per-level generation tables, registers the component
// factories (GalaxySystem, SystemOverridesComponent, TimeLapseComponent,
// StarSystemManager, the star-system generator and, for tests, the one-star
// stand-in generator) and
// builds the percentile, composition and age tables and the star class
// ranges. Unregister mirrors it. One module object lives from the
// application's registration phase to its shutdown (that thread only).
#pragma once

#include <memory>

class GenericResourceType;

class GalaxyModule {
 public:
  GalaxyModule();
  ~GalaxyModule();
  GalaxyModule(const GalaxyModule&) = delete;
  GalaxyModule& operator=(const GalaxyModule&) = delete;

  // Idempotent; false when a table could not be built.
  bool Register();
  void Unregister();
  bool IsRegistered() const { return registered_; }

  const GenericResourceType* DensityMapType() const;
  const GenericResourceType* StarDataType() const;
  const GenericResourceType* RegionsType() const;
  const GenericResourceType* OverridesType() const;
  const GenericResourceType* StarSystemType() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool registered_ = false;
};
