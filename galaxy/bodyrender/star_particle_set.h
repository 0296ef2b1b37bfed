// The CPU simulation of one named group of a star's surface sprites: each
// particle crawls over the unit sphere along a flow map, fades in while
// young, and fades out and respawns once it has stalled; the per-instance
// vertices (52 bytes each) are what the star texture pass draws.
//
// A particle whose place stops being finite respawns at once.
//
// The frame runs in two sweeps: the fades and respawns one particle at a
// time in order, then the moving particles' flow and step four at a time
// (SSE2; the few left over one at a time). The four-wide sweep finds the
// flow map cell with its own arc tangent and arc cosine (within 2e-7 rad of
// the library's), so a particle on a cell's border may read its neighbour.
//
// Threads: the star texture generator's (one caller).
#pragma once

#include <cstdint>
#include <vector>

#include "galaxy/bodyrender/star_particle_seeding.h"

// Words 1-18 of a set's settings record (word 0 is its name).
struct StarParticleSettings {
  uint32_t count = 0;
  float colour[3] = {1.0f, 1.0f, 1.0f};
  float sizeMinimum = 1.0f;
  float sizeMaximum = 1.0f;
  float word7 = 0.0f;
  float speedMinimum = 0.0f;
  float speedMaximum = 0.0f;
  float stallTime = 1.0f;
  float word11 = 0.0f;
  float word12 = 0.0f;
  float alphaScale = 1.0f;
  float directionBlend = 1.0f;
  float speedBlend = 1.0f;
  float stallDistance = 0.0f;
  float fadeInTime = 1.0f;
  float fadeOutTime = 1.0f;

  // From the 18 words after the name (floats as their bit patterns).
  static StarParticleSettings FromWords(const uint32_t words[18]);
};

struct StarParticleVertex {
  float position[3];
  float rotation[2];
  float cell[2];
  float colour[4];
  float size[2];
};
static_assert(sizeof(StarParticleVertex) == 52, "the instance vertex is 52 bytes");

struct StarParticleState {
  float position[4];
  float previous[4];
  float direction[4];
  float speed;
  float stillTime;
  float age;
  float fade;
  bool respawn;
  bool firstStep;
};

class StarParticleSim {
 public:
  explicit StarParticleSim(const StarParticleSettings& settings) : settings_(settings) {}

  void SetFlowMap(const FlowMap* map) { flowMap_ = map; }
  // One frame: nothing without a flow map with columns; the first such
  // frame spawns the particles.
  void Update(float dt);
  void SpawnParticle(uint32_t index);

  bool Drawable() const { return drawable_; }
  uint32_t InstanceCount() const { return instanceCount_; }
  const std::vector<StarParticleState>& States() const { return states_; }
  const std::vector<StarParticleVertex>& Vertices() const { return vertices_; }
  std::vector<StarParticleState>& MutableStates() { return states_; }
  std::vector<StarParticleVertex>& MutableVertices() { return vertices_; }

 private:
  StarParticleSettings settings_;
  const FlowMap* flowMap_ = nullptr;
  std::vector<StarParticleState> states_;
  std::vector<StarParticleVertex> vertices_;
  bool spawned_ = false;
  bool drawable_ = false;
  uint32_t instanceCount_ = 0;
  std::vector<uint32_t> moving_;  // this frame's moving particles

  // One moving particle's flow and step, and four at once.
  void StepParticle(uint32_t index, float dt);
  void StepFour(const uint32_t* indices, float dt);
};
