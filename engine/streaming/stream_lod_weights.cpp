/*
 * Reads tables of weights and factors from a loaded block and turns one input into a priority per
 * detail level. FromRecord checks the block, then lets ReadArray check and copy each array into a
 * local object, which replaces the caller's only after both have succeeded. LevelValue works on
 * such a finished object.
 */
#include "engine/streaming/stream_lod_weights.h"

#include "src/core/memory/resource_arena.h"

StreamLODWeights::StreamLODWeights(const float* weights, uint32_t count) {
  weights_.CopyBytes(weights, count);
  factors_.Resize(count, 1.0f);
}

namespace {

bool ReadArray(const StreamLODWeightsArrayRecord& record, const char* what, uintptr_t blockStart, uintptr_t blockEnd,
               oArray<float>& out, oStringA* error) {
  if (record.count > record.capacity) {
    if (error != nullptr)
      *error = oStringA::FromFormat("%s: count %u beyond capacity %u", what, record.count, record.capacity);
    return false;
  }
  if (record.count == 0) return true;
  const float* data = record.data.Get();
  const uintptr_t start = reinterpret_cast<uintptr_t>(data);
  const uint64_t bytes = uint64_t{record.count} * sizeof(float);
  // Subtracting from blockEnd, after start is known not to exceed it, keeps a huge count from
  // wrapping the sum. With data at offset 32 of a 64-byte block, eight floats fit and nine are
  // refused.
  if (data == nullptr || start < blockStart || start > blockEnd || bytes > blockEnd - start) {
    if (error != nullptr) *error = oStringA::FromFormat("%s: data of %u entries outside its block", what, record.count);
    return false;
  }
  return out.CopyBytes(data, record.count);
}

}  // namespace

bool StreamLODWeights::FromRecord(const void* block, size_t blockBytes, StreamLODWeights* out, oStringA* error) {
  const ResourceArena* arena = ResourceArena::Get();
  if (block == nullptr || arena == nullptr || blockBytes < sizeof(StreamLODWeightsRecord) ||
      !arena->Contains(block, blockBytes)) {
    if (error != nullptr) *error = oStringA("StreamLODWeights: block outside the resource arena or too small");
    return false;
  }
  const auto* record = static_cast<const StreamLODWeightsRecord*>(block);
  const uintptr_t blockStart = reinterpret_cast<uintptr_t>(block);
  const uintptr_t blockEnd = blockStart + blockBytes;
  StreamLODWeights read;
  if (!ReadArray(record->weights, "StreamLODWeights weights", blockStart, blockEnd, read.weights_, error)) return false;
  if (!ReadArray(record->factors, "StreamLODWeights factors", blockStart, blockEnd, read.factors_, error)) return false;
  *out = read;
  return true;
}

float StreamLODWeights::LevelValue(const StreamLODWeights* table, uint32_t k, float s) {
  if (table == nullptr || k >= table->Count()) return s;
  const float w = table->Weight(k);
  const float f = table->Factor(k);
  // For w = 0.5, f = 1 and s = 0.5 this is (0.25 + 0.5) * 0.5 = 0.375; w = 1 leaves f * s.
  return ((1.0f - w) * s + w) * (f * s);
}
