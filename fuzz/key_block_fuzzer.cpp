// Random block streams and shapes through the key-block decoder: every
// stream ends (past its end the reader gives zeros), and the decoder writes
// only inside the arrays its shape sizes. The arrays are allocated to their
// exact size so the address sanitizer sees any write beyond them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/animation/anim_key_block.h"
#include "engine/animation/anim_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  omAnimBlockShape shape;
  shape.frames = 1 + data[0] % 32;
  shape.vectorCount = data[1] % 9;
  shape.rotationCount = data[2] % 9;
  shape.scalarCount = data[3] % 9;
  shape.scaleCount = data[4] % 3;
  shape.rotationStepScale = static_cast<uint16_t>(data[5] * 97);
  std::vector<int16_t> rotations(4 * shape.frames * shape.rotationCount);
  std::vector<int16_t> vectors(4 * shape.frames * shape.vectorCount);
  std::vector<int16_t> scaleVectors(4 * shape.frames * shape.scaleCount);
  std::vector<int16_t> scaleRotations(4 * shape.frames * shape.scaleCount);
  std::vector<int16_t> scalars(shape.frames * shape.scalarCount);
  const omAnimKeyArrays keys{rotations.data(), vectors.data(), scaleVectors.data(), scaleRotations.data(),
                             scalars.data()};
  const std::vector<uint8_t> stream(data + 6, data + size);
  omAnimDecodeBlock(shape, stream.data(), static_cast<uint32_t>(stream.size()), keys);
  // Vector entries always end in 32767.
  for (size_t i = 3; i < vectors.size(); i += 4) {
    if (vectors[i] != 32767) __builtin_trap();
  }
  TakeAnimLogLines();
  return 0;
}
