/*
 * Turns the kept line records into vertex pairs in the renderer's buffer. An upload leaves the
 * records in the list, so the same lines go up again until Clear or SetEnabled(false) empties it.
 */
#include "engine/graphics/instance_record_list.h"

#include <algorithm>
#include <cstring>

#include "engine/graphics/graphics_log.h"
#include "src/core/o3d/o3d_stream_buffer.h"

InstanceRecordList::InstanceRecordList(o3dVertexBuffer* buffer) : buffer_(buffer) {
  records_.Reserve(kReservedRecords);
}

InstanceRecordList::~InstanceRecordList() { charge_.Clear(); }

uint32_t InstanceRecordList::Capacity() const {
  if (buffer_ == nullptr || buffer_->ElementSize() != kVertexBytes) return 0;
  return buffer_->Count() / 2;
}

void InstanceRecordList::SetEnabled(bool on) {
  enabled_ = on;
  if (!on) records_.Clear();
  // After switching off, the list is empty, so this upload just sets the draw count to 0.
  Upload();
}

void InstanceRecordList::Upload() {
  const uint32_t n = records_.Count();
  const uint32_t lines = std::min(n, Capacity());
  if (lines < n) {
    GraphicsLogLine(oStringA::FromFormat("Motion indicator lines: %u lines, the buffer takes %u; %u left out", n, lines,
                                         n - lines));
  }
  // Zero until the vertices are written, so a failed lock draws no lines.
  drawCount_ = 0;
  if (lines == 0) return;
  auto* out = static_cast<float*>(buffer_->Lock(0, 2 * lines, 3));
  if (out == nullptr) return;
  charge_.Set(buffer_->GetGpuSize());
  for (uint32_t i = 0; i < lines; ++i) {
    const LineRecord& r = records_[i];
    float* v = out + i * 16;
    std::memcpy(v, r.start, 12);
    v[3] = 1.0f;
    std::memcpy(v + 4, r.colour, 16);
    std::memcpy(v + 8, r.end, 12);
    v[11] = 1.0f;
    std::memcpy(v + 12, r.colour, 16);
  }
  o3dStreamBuffer::Unlock(buffer_, 0xFFFFFFFFu);
  drawCount_ = lines;
}
