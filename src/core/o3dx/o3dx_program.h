// The effects' flat programs: 4-byte instructions {opcode, operand b,
// source handle} that copy and convert parameter values from an instance's
// banks into a destination (a stage's constant range or a state
// description). CheckEffectProgram walks a program before it is ever run;
// RunEffectProgram trusts a program that passed.
//
// Opcodes: 0 skip b then end; 1 skip b; 2 copy b/4 words; 3 copy 16 bytes;
// 4 int (source > b); 5 float (source > b); 6 low bytes of b/4 words; 7
// ints to floats; 8 floats to ints (toward zero); 9-255 end.
//
// Any thread; no allocation.
#pragma once

#include <cstdint>
#include <cstring>

#include "src/core/o3dx/o3dx_records.h"

struct o3dxProgramLimits {
  uint32_t bankBytes[3];  // readable bytes of banks 0, 1 and 2
  uint32_t destinationBytes;
};

// The instruction count up to and including the end, or 0 when the program
// runs past `available` instructions, reads outside a bank (or from bank 3)
// or writes past the destination.
uint32_t CheckEffectProgram(const o3dxInstruction* program, uint32_t available, const o3dxProgramLimits& limits);

inline void RunEffectProgram(const o3dxInstruction* ip, uint8_t* const banks[4], uint8_t* out) {
  for (;; ++ip) {
    const uint32_t b = ip->operand;
    // Opcodes 0 and 1 read nothing (their handle may be none).
    const uint8_t* source =
        ip->opcode >= 2 && ip->opcode <= 8 ? banks[HandleBank(ip->source)] + HandleOffset(ip->source) : nullptr;
    switch (ip->opcode) {
      case 0:
        return;
      case 1:
        out += b;
        break;
      case 2:
        std::memcpy(out, source, b & ~3u);
        out += b & ~3u;
        break;
      case 3:
        std::memcpy(out, source, 16);
        out += 16;
        break;
      case 4: {
        int32_t v;
        std::memcpy(&v, source, 4);
        const int32_t r = v > static_cast<int32_t>(b) ? 1 : 0;
        std::memcpy(out, &r, 4);
        out += 4;
        break;
      }
      case 5: {
        int32_t v;
        std::memcpy(&v, source, 4);
        const float r = v > static_cast<int32_t>(b) ? 1.0f : 0.0f;
        std::memcpy(out, &r, 4);
        out += 4;
        break;
      }
      case 6:
        for (uint32_t i = 0; i < b / 4; ++i) out[i] = source[4 * i];
        out += b / 4;
        break;
      case 7:
        for (uint32_t i = 0; i < b / 4; ++i) {
          int32_t v;
          std::memcpy(&v, source + 4 * i, 4);
          const float f = static_cast<float>(v);
          std::memcpy(out + 4 * i, &f, 4);
        }
        out += b & ~3u;
        break;
      case 8:
        for (uint32_t i = 0; i < b / 4; ++i) {
          float f;
          std::memcpy(&f, source + 4 * i, 4);
          // Out-of-range floats saturate instead of being undefined.
          const int32_t v = f != f                ? 0
                            : f >= 2147483647.0f  ? INT32_MAX
                            : f <= -2147483648.0f ? INT32_MIN
                                                  : static_cast<int32_t>(f);
          std::memcpy(out + 4 * i, &v, 4);
        }
        out += b & ~3u;
        break;
      default:
        return;
    }
  }
}
