/*
 * Packs orientations into 16-bit integers and copies finished records into a mapped instance
 * buffer, whose element size must equal the record's.
 */
#include "engine/graphics/instance_quad_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "src/core/o3d/o3d_stream_buffer.h"

int16_t PackUnitComponent(float c) {
  const float scaled = std::nearbyint(std::max(c, -1.0f) * 32767.0f);
  // The negated test also catches NaN, which std::max passes through here, so the cast below stays
  // in range. A component of 1 gives 32767.
  if (!(scaled < 32767.0f)) return 32767;
  if (scaled < -32768.0f) return -32768;
  return static_cast<int16_t>(scaled);
}

void PackQuaternion(const oQuaternion& q, int16_t out[4]) {
  float v[4];
  q.Store(v);
  for (int i = 0; i < 4; ++i) out[i] = PackUnitComponent(v[i]);
}

bool InstanceBuffer::Upload(const InstanceQuadRecord* records, uint32_t count) {
  // Reset first, so an early return leaves nothing to draw.
  hasData_ = false;
  drawCount_ = 0;
  if (buffer_ == nullptr || buffer_->ElementSize() != sizeof(InstanceQuadRecord) || buffer_->Count() == 0) {
    return false;
  }
  const uint32_t capacity = buffer_->Count();
  void* out = buffer_->Lock(0, capacity, 3);
  if (out == nullptr) return false;
  const uint32_t copied = records != nullptr ? std::min(count, capacity) : 0;
  if (copied != 0) std::memcpy(out, records, size_t{copied} * sizeof(InstanceQuadRecord));
  o3dStreamBuffer::Unlock(buffer_, copied);
  hasData_ = true;
  drawCount_ = copied;
  return true;
}
