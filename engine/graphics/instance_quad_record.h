// The 40-byte record of one instanced quad (the instanced-quad layout:
// position and size, the orientation packed into four signed 16-bit
// values, the atlas scale and offset), and InstanceBuffer, the holder of a
// render item's instance buffer that uploads such records each frame.
//
// Threads: the owner's update. Bad input: more records than the buffer
// holds are cut to its capacity; a buffer that cannot be mapped draws
// nothing that frame.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

class o3dVertexBuffer;

struct InstanceQuadRecord {
  float position[3];
  float size;
  int16_t orientation[4];
  float uvScale[2];
  float uvOffset[2];
};
static_assert(sizeof(InstanceQuadRecord) == 40, "the 40-byte instanced-quad record");

// The nearest integer to max(c, -1) x 32767, saturated to 16 bits.
int16_t PackUnitComponent(float c);
void PackQuaternion(const oQuaternion& q, int16_t out[4]);

class InstanceBuffer {
 public:
  explicit InstanceBuffer(o3dVertexBuffer* buffer) : buffer_(buffer) {}

  // Maps the whole buffer for writing, copies at most its capacity of
  // records and sets the draw count; false (draw count 0) when the buffer
  // cannot be mapped.
  bool Upload(const InstanceQuadRecord* records, uint32_t count);

  bool HasData() const { return hasData_; }
  uint32_t DrawCount() const { return drawCount_; }

 private:
  o3dVertexBuffer* buffer_;
  bool hasData_ = false;
  uint32_t drawCount_ = 0;
};
