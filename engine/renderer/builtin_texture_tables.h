// BuiltinTextureTables: the fixed data compiled into the program for the
// built-in lighting textures: the normal-encoding lookup triangles, the
// rotation angles, the high-energy noise tile and the noise-coefficient
// table. Built once on first use; afterwards read-only from any thread.
#pragma once

#include <cstdint>

class BuiltinTextureTables {
 public:
  static constexpr uint32_t kNormalEncodingLevels = 7;  // 512 down to 8
  static constexpr uint32_t kAngleCount = 256;
  static constexpr uint32_t kNoiseBytes = 256;
  static constexpr uint32_t kCoefficientBytes = 512;

  // The upper triangle of level `level`'s lookup (size n = 512 >> level),
  // row by row: n (n + 1) / 2 bytes. Null for a level beyond the last.
  static const uint8_t* NormalEncoding(uint32_t level, uint32_t* byteCount);
  // Radians in [0, 2π).
  static const float* Angles();
  static const uint8_t* HighEnergyNoise();
  static const uint8_t* NoiseCoefficients();
};
