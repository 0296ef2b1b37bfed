// The encoder of quantised key blocks: one block of at most 32 frames of
// normalised values into the bit stream the animation layer's decoder
// reads. The encoder runs the decoder's own predictors on the values it
// reconstructs, so both agree frame by frame; a frame becomes a key frame
// of a channel only when the held value has moved more than half a step
// from its target, and each code list takes the Exp-Golomb parameter with
// the fewest bits.
//
// Values are normalised: scalars and vector components in [-1, 1] (a
// vector channel's range maps them to real units), rotations unit
// quaternions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace modelblocks {

// One block's values, frame-major (entry (f, c) at f x count + c).
struct AnimBlockValues {
  uint32_t frames = 0;  // 1 to 32
  uint32_t vectorCount = 0;
  uint32_t rotationCount = 0;
  uint32_t scalarCount = 0;
  uint32_t scaleCount = 0;
  uint16_t rotationStepScale = 0;  // K of the rotation decoder's adaptive step
  std::vector<std::array<float, 3>> vectors;
  std::vector<std::array<float, 4>> rotations;  // x, y, z, w
  std::vector<float> scalars;
  std::vector<std::array<float, 3>> scaleVectors;
  std::vector<std::array<float, 4>> scaleRotations;
};

// The block's compressed data, padded to 4 bytes; empty with error set
// when the frame count or an array's size does not fit or the stream
// passes the 16-bit mask offset.
std::vector<uint8_t> EncodeAnimBlock(const AnimBlockValues& values, std::string* error);

}  // namespace modelblocks
