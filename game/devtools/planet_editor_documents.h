// The planet editor's documents: PlanetEditorParams, the values it reads
// from its surface, cloud, atmosphere and project texts, and
// NoiseGeneratorLibrary, its noise-graph texture generators by name.
//
// Read takes four XML texts (Expat). An empty cloud or atmosphere text
// switches clouds or the atmosphere off; a text that is not empty switches
// them on, and one that fails to parse then leaves their values as they
// were. The project text's atmosphere-like elements (MieK, RayleighK,
// SunPower, L, Gravity, Height) are not read. Numbers read through
// XmlValue::AsFloat (a text that is not wholly a number is 0), a missing
// element as "" or 0. Only the Colour's x, y and z are matched without
// regard to case.
//
// The editor's built-in texts: the "DefaultSurface" and "DefaultClouds"
// NoiseGenerator documents (a Perlin or billow source auto-scaled into
// the height, a constant colour and a constant emissive mask of -1), the
// surface document and the project document.
//
// The thread that runs the editor.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "src/core/containers/hash_map.h"
#include "src/core/text/string.h"
#include "src/core/text/string_keys.h"

class IGraphicsManager;
class NoiseGraphTextureGenerator;
struct NoiseBodyDescription;

struct PlanetEditorParams {
  oStringA surfaceNoise;
  oStringA surfaceMaterial;
  float liquidCoverage = 0.0f;
  float liquidMaterial = 0.0f;
  float iceCoverage = 0.0f;
  bool atmosphereEnabled = false;
  float atmosphereClass = 0.0f;
  oStringA atmosphereMaterial;
  float rayleigh = 0.0f, mie = 0.0f, sunPower = 0.0f, l = 0.0f, gravity = 0.0f;
  float colour[3] = {0.0f, 0.0f, 0.0f};
  float cloudMaterial = 0.0f;
  float cloudCoverage = 0.0f;
  bool cloudsEnabled = false;
  oStringA cloudNoise;
  oStringA cloudMaterialName;
  float cloudHeight = 0.0f;
  float cloudSpecularPower = 0.0f;
  float cloudNormalScale = 0.0f;
  float radius = 0.0f;
  float heightScale = 0.0f;
  float scaleFactors[4] = {0.0f, 0.0f, 0.0f, 0.0f};

  // Texts may be null (read as empty).
  static void Read(const char* surface, const char* cloud, const char* atmosphere, const char* project,
                   PlanetEditorParams* params);
  // What the noise graph's body-input module offers of these values.
  NoiseBodyDescription BodyDescription() const;
};

namespace planet_editor_documents {
extern const char* const kDefaultSurfaceNoise;  // "DefaultSurface"
extern const char* const kDefaultCloudsNoise;   // "DefaultClouds"
extern const char* const kSurfaceNoiseDocument;
extern const char* const kCloudsNoiseDocument;
extern const char* const kSurfaceDocument;
extern const char* const kProjectDocument;
}  // namespace planet_editor_documents

class NoiseGeneratorLibrary {
 public:
  NoiseGeneratorLibrary();
  ~NoiseGeneratorLibrary();
  NoiseGeneratorLibrary(const NoiseGeneratorLibrary&) = delete;
  NoiseGeneratorLibrary& operator=(const NoiseGeneratorLibrary&) = delete;

  // The generator of that name with the document read into its graph (a
  // present one keeps its object, its graph replaced) and the context
  // given; null only when no generator can be made.
  NoiseGraphTextureGenerator* Load(const oStringA& name, const char* document, IGraphicsManager* context,
                                   const PlanetEditorParams& params);
  NoiseGraphTextureGenerator* Find(const oStringA& name) const;
  uint32_t Count() const { return static_cast<uint32_t>(owned_.size()); }
  // Every generator's targets and tables go (the generators stay).
  void ReleaseGpuResources();

 private:
  oHashMap<oStringA, NoiseGraphTextureGenerator*> generators_;
  std::vector<std::unique_ptr<NoiseGraphTextureGenerator>> owned_;
};
