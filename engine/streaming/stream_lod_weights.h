// StreamLODWeights: the weights and factors that turn an object's level of
// detail input into one priority per detail level of a streamed asset. Also
// the data of the "StreamLODWeights" resource type, read from its block
// through the two array records below.
//
// Immutable once made; any thread may read it. FromRecord checks the block
// before it reads: the block must lie inside the resource arena and hold
// the record, each count must be within its capacity and each data span
// inside the block; a bad block is refused with an error text (the caller
// then uses no weights).
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

// The file's mirror of one float array: {capacity, allocator word, count,
// data}.
struct StreamLODWeightsArrayRecord {
  uint32_t capacity;
  uint32_t allocator;
  uint32_t count;
  Ptr32<const float> data;
};
static_assert(sizeof(StreamLODWeightsArrayRecord) == 16, "file record of an array");

struct StreamLODWeightsRecord {
  StreamLODWeightsArrayRecord weights;
  StreamLODWeightsArrayRecord factors;
};
static_assert(sizeof(StreamLODWeightsRecord) == 32, "file record of the weights");

class StreamLODWeights {
 public:
  StreamLODWeights() = default;
  // Weights w0..w(n-1), each factor 1.0.
  StreamLODWeights(const float* weights, uint32_t count);

  // Reads a loaded block of the resource type (a StreamLODWeightsRecord at
  // its start, blockBytes long); false with the reason in error when it
  // does not check out (out is then unchanged).
  static bool FromRecord(const void* block, size_t blockBytes, StreamLODWeights* out, oStringA* error);

  // Entries with both a weight and a factor.
  uint32_t Count() const { return weights_.Count() < factors_.Count() ? weights_.Count() : factors_.Count(); }
  float Weight(uint32_t k) const { return weights_[k]; }
  float Factor(uint32_t k) const { return factors_[k]; }

  // ((1 - w) s + w)(f s) for level k when the table has it, s otherwise.
  static float LevelValue(const StreamLODWeights* table, uint32_t k, float s);

 private:
  oArray<float> weights_;
  oArray<float> factors_;
};
