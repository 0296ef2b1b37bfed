// CPU skinning of second-format streams: the "Model2Skinning" job record
// and its dispatcher, which decodes, morphs and skins packed skinned
// vertices (skin mode 2) by a bone palette into the vertex bytes the
// renderer draws. The kernels are one templated four-lane body per vertex
// layout (half or three-float positions, tangent count, colour) and motion
// position, gathered in tables indexed as the layouts are numbered.
//
// Threads: jobs of one pass run on any job thread at once; each writes only
// its destination range and its own morph cursors and reads shared source
// bytes and palettes.
// Bad input: a vertex's palette index past the palette takes the last
// matrix (a branch-free minimum); a morph control group that reaches past
// the 256-vertex block is clamped to it, its target stops and the first
// such stream is logged once.
#pragma once

#include <cstdint>

struct omModel2_VertexFormat;

struct Model2MorphEntry {
  const uint8_t* cursor;  // the target's delta stream; null once it stopped
  float weight;
};

struct Model2SkinningJob {
  static constexpr uint32_t kMaxMorphs = 64;
  static constexpr uint32_t kBlockVertices = 256;

  uint8_t* destination;
  const uint8_t* source;
  const float* currentPalette;   // 4 x 4 f32 matrices in rows
  const float* previousPalette;  // null: no motion position
  const omModel2_VertexFormat* format;
  uint32_t vertexCount;
  uint32_t boneCount;  // carried for the kernels; none reads it
  uint32_t morphCount;
  float deltaScale;
  uint32_t paletteCount;  // matrices in each palette (at least 1)
  Model2MorphEntry morphs[kMaxMorphs];

  // The bytes a record with m morph entries takes in a job queue.
  static constexpr uint32_t BytesFor(uint32_t m) {
    return static_cast<uint32_t>(sizeof(Model2SkinningJob) - sizeof(Model2MorphEntry) * (kMaxMorphs - m));
  }
};

namespace model2_skinning {

// Skins the job's vertices.
void Run(Model2SkinningJob* job);

// The kernel tables. Layout numbers: c colour (0/1), t tangents (0-2), h
// half positions (0/1), m motion (0/1).
using DecodeKernel = void (*)(uint8_t* temporary, const uint8_t* source, uint32_t count);
using MorphKernel = const uint8_t* (*)(uint8_t* temporary, uint32_t count, const uint8_t* cursor, float weight,
                                       float scale);
using SkinTemporaryKernel = void (*)(uint8_t* destination, const uint8_t* temporary, uint32_t count,
                                     const float* current, const float* previous, uint32_t paletteCount);
using SkinPackedKernel = void (*)(uint8_t* destination, const uint8_t* source, uint32_t count, const float* current,
                                  const float* previous, uint32_t paletteCount);

DecodeKernel Decode(uint32_t index);                // c + 2t + 6h
MorphKernel Morph(uint32_t index);                  // c + 2t
SkinTemporaryKernel SkinTemporary(uint32_t index);  // c + 2t + 6m
SkinPackedKernel SkinPacked(uint32_t index);        // c + 2t + 6m + 12h

// Packed normal and tangent bytes (byte 2 x, 1 y, 0 z, 3 w) and back.
void DecodeDirection(uint32_t packed, float out[4]);
uint32_t EncodeDirection(const float value[4]);
// A half float as a float: zero exponents give a signed zero, every other
// value is rebiased (no infinity or NaN handling).
float HalfToFloat(uint16_t half);

}  // namespace model2_skinning
