// InstanceRecordList: the line list of the motion indicator lines: 40-byte
// line records {start, end, colour} that game code appends, uploaded into
// the renderer's vertex buffer as two 32-byte vertices a line ((start, 1)
// then the colour, (end, 1) then the colour); the number of lines uploaded
// is the draw count of the renderer's line-list draw.
//
// Threads: the RunLoop thread. Bad input: the buffer holds a fixed number
// of vertices (800 in the renderer), so at most half as many lines go up;
// the lines beyond are left out of the draw and reported by that upload.
#pragma once

#include <cstdint>

#include "engine/streaming/memory_charge.h"
#include "src/core/containers/array.h"

class o3dVertexBuffer;

struct LineRecord {
  float start[3];
  float end[3];
  float colour[4];
};
static_assert(sizeof(LineRecord) == 40, "the 40-byte line record");

class InstanceRecordList {
 public:
  static constexpr uint32_t kReservedRecords = 150;
  static constexpr uint32_t kVertexBytes = 32;

  // `buffer` (not owned) takes two vertices of kVertexBytes a line.
  explicit InstanceRecordList(o3dVertexBuffer* buffer);
  ~InstanceRecordList();
  InstanceRecordList(const InstanceRecordList&) = delete;
  InstanceRecordList& operator=(const InstanceRecordList&) = delete;

  void Append(const LineRecord& record) { records_.Append(record); }
  // Empties the list; the flag stays.
  void Clear() { records_.Clear(); }
  const LineRecord& At(uint32_t index) const { return records_[index]; }
  // Stores the flag; off empties the list; then uploads.
  void SetEnabled(bool on);
  // The draw count becomes the number of lines written; with none the
  // buffer is not touched.
  void Upload();

  bool Enabled() const { return enabled_; }
  uint32_t RecordCount() const { return records_.Count(); }
  uint32_t DrawCount() const { return drawCount_; }
  // The most lines the buffer takes.
  uint32_t Capacity() const;
  uint64_t ChargedBytes() const { return charge_.Amount(); }

 private:
  oArray<LineRecord> records_;
  bool enabled_ = false;
  o3dVertexBuffer* buffer_;
  MemoryCharge charge_;
  uint32_t drawCount_ = 0;
};
