// Model particles: every live particle of a batch whose material draws a
// model becomes one 24-byte instance record of that model, written into the
// instanced-model batch writer of the model renderer (which lies above the
// particle layer and implements this interface).
//
// Threads: records are written in the owners' view submission passes, one
// view per writer at a time.
#pragma once

#include <cstdint>

class FragmentScene;

// One instance: world position, size, orientation as four signed 16-bit
// values (each component clamped below at -1, times 32,767, truncated).
struct ParticleModelRecord {
  float position[3];
  float size;
  int16_t orientation[4];
};
static_assert(sizeof(ParticleModelRecord) == 24);

class ParticleModelWriter {
 public:
  virtual ~ParticleModelWriter() = default;
  // The view and pass mask the records that follow are for.
  virtual void SetView(FragmentScene* view, uint32_t passMask) = 0;
  virtual void StartModel(const void* model, const void* renderState, const void* renderObject) = 0;
  virtual void Append(const ParticleModelRecord& record) = 0;
  virtual void CloseModel() = 0;
};

// The record of a particle at position (world space) with size, turned by
// rotation radians about axis.
ParticleModelRecord MakeParticleModelRecord(const float position[3], float size, const float axis[3], float rotation);
