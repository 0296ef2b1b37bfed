// Writes particle effect descriptions: the 124-byte header and the data
// block, laid out in the order the particle system's fix-up walks them
// (emitters, their keys, batches, start speed curves, materials, frames,
// colour keys, events, planes, affectors, outlines and their pools), with
// the names in a string area at the end of the block. Every pointer slot is
// written as 0xA5A5A5A5 so that a reader shows it rewrote each one; stored
// offsets are block offsets minus the header's relocation adjustment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/particles/particle_effect.h"

struct ParticleBatchSource {
  std::vector<SpeedKey> speedKeys;
  uint32_t material = 0;
  float shareWeight = 1.0f;
};

struct ParticleEmitterSource {
  std::string name;
  // The record's plain fields; its slots and counts are written from the
  // lists below.
  EmitterDesc desc{};
  std::vector<EmitterKey> keys;
  std::vector<ParticleBatchSource> batches;
  struct Event {
    std::string name;
    float time;
  };
  std::vector<Event> events;
};

struct ParticleMaterialSource {
  ParticleMaterialDesc desc{};
  std::string modelName;
  std::string eventChild;
  std::string impactChild;
  std::string attachedChild;
  std::vector<ParticleFrame> frames;
  std::vector<ColourKey> colourKeys;
};

struct ParticlePlaneSource {
  PlaneDesc desc{};
  std::vector<PlaneKey> keys;
};

struct ParticleAffectorSource {
  AffectorDesc desc{};
  std::vector<AffectorKey> keys;
};

struct ParticleOutlineSource {
  std::vector<OutlineVertex> vertices;
  std::vector<OutlineTriangle> triangles;
  std::vector<OutlineEdge> edges;
};

struct ParticleEffectSource {
  // The header's plain fields (sort mode, space, pre-warm, texture words).
  ParticleEffectHeader header{};
  std::string firstMaterial;
  std::string secondMaterial;
  std::string thirdMaterial;
  std::vector<ParticleEmitterSource> emitters;
  std::vector<ParticleMaterialSource> materials;
  std::vector<ParticlePlaneSource> planes;
  std::vector<ParticleAffectorSource> affectors;
  // Taken by the polygon emitters in emitter order.
  std::vector<ParticleOutlineSource> outlines;
};

struct ParticleEffectImage {
  std::vector<uint8_t> header;  // 124 bytes
  std::vector<uint8_t> block;
};

// A written effect copied into the resource arena and fixed up as a loaded
// one is: header and block are the arena's, for the caller to free; false
// with the fix-up's reason when it refuses the image.
struct PlacedParticleEffect {
  ParticleEffectHeader* header = nullptr;
  uint8_t* block = nullptr;
};
bool PlaceParticleEffect(const ParticleEffectImage& image, const char* name, PlacedParticleEffect* placed,
                         oStringA* message);

// One emitter "Main" with one material of white square particles living
// `life` seconds: continuous at `rate` a second, or a single burst of
// `rate` particles.
ParticleEffectSource OneEmitterEffectSource(float rate, float life, bool burst = false);

// The header and block of source; false with a message when a count does
// not fit its field or the block would pass 65,535 bytes of table offsets.
bool WriteParticleEffect(const ParticleEffectSource& source, ParticleEffectImage* image, std::string* message);
