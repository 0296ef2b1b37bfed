// omModel2_Simulation: cloth and rope pieces of second-format models. A
// state per {model, pose source} (or per instance) keeps two particle
// buffers per piece; once a frame the renderer steps it with a fixed step:
// pinned particles follow their bones, free particles are integrated with
// gravity and retained velocity, pulled toward their skinned pose, pushed
// by wind, kept out of bone-attached spheres and capsules and held by
// distance links; the pieces' vertices {position, tension, normal,
// tangent} are written into the renderer's ring vertex buffer.
//
// Threads: the update runs on the renderer's update thread; listing under
// the renderer's lock during submission.
// Bad input: particle, link and vertex indices were checked against the
// piece when its part loaded (model2_set_fixup.h).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/models/model2_records.h"

class omAnimPoseSource;
class omModel2Instance;

// The simulation parameters of one state's update.
struct Model2SimParams {
  float world[16];
  float gravity[4];
  float windA[4];
  float windB[4];
  float scale;
  float tension;
  float step;
  uint32_t steps;
  uint32_t frame;
  uint32_t previousFrame;
  uint16_t levelMask;
  uint32_t flags;
  const float* pose;         // front bone matrices, or null
  const float* inverseBind;  // or null
};

class omModel2_Simulation {
 public:
  enum : uint32_t {
    kContinue = 0x1,
    kTension = 0x2,
    kWorldSpace = 0x4,
  };
  static constexpr uint32_t kOutputStride = 24;

  struct Piece {
    std::vector<float> buffers[2];  // 4 floats a particle
    uint32_t current = 0;
    uint32_t stamp = 0;
    uint32_t outputOffset = 0;
  };

  omModel2_Simulation(const omModel2Model* model, omAnimPoseSource* source, omModel2Instance* owner, uint32_t flags);

  // Simulates the pieces at the parameter record's levels and writes their
  // vertices at output + (outputOffset x 24).
  void Simulate(const Model2SimParams& params, uint8_t* output);
  // The current positions (and tension lanes) of a piece's particles.
  const float* Particles(uint32_t piece) const { return pieces[piece].buffers[pieces[piece].current].data(); }

  const omModel2Model* model;
  omAnimPoseSource* source;
  omModel2Instance* owner;
  std::vector<Piece> pieces;
  uint16_t levelMask = 0;
  uint32_t frameStamp = 0;
  int32_t refCount = 1;
  uint32_t flags;
  float tensionFactor = 1.0f;
  omModel2_Simulation* nextInFrame = nullptr;
};

// Counts the fixed steps in the accumulator: at most maxSteps, and at the
// last the accumulator is emptied. The sums run in double precision, so
// that three steps of 1/60 s fit 0.05 s.
uint32_t Model2SimulationSteps(float* accumulator, double step, uint32_t maxSteps);
