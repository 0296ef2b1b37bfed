/*
 * Walks a program without running it, adding up what each instruction reads and writes, so that
 * RunEffectProgram needs no bounds checks.
 */
#include "src/core/o3dx/o3dx_program.h"

uint32_t CheckEffectProgram(const o3dxInstruction* program, uint32_t available, const o3dxProgramLimits& limits) {
  uint64_t position = 0;
  for (uint32_t i = 0; i < available; ++i) {
    const o3dxInstruction& ins = program[i];
    const uint32_t b = ins.operand;
    uint32_t reads = 0;
    uint32_t writes = 0;
    switch (ins.opcode) {
      case 0:
        return i + 1;
      case 1:
        // A skip writes nothing, so its distance is tested only at the next opcode that reaches
        // the check below.
        position += b;
        continue;
      case 2:
      case 7:
      case 8:
        reads = writes = b & ~3u;
        break;
      case 3:
        reads = writes = 16;
        break;
      case 4:
      case 5:
        reads = writes = 4;
        break;
      case 6:
        reads = b & ~3u;
        writes = b / 4;
        break;
      default:
        return i + 1;
    }
    if (reads > 0) {
      const uint32_t bank = HandleBank(ins.source);
      // Bank 3 is tested first because bankBytes has no entry for it.
      if (bank == 3 || uint64_t{HandleOffset(ins.source)} + reads > limits.bankBytes[bank]) return 0;
    }
    position += writes;
    if (position > limits.destinationBytes) return 0;
  }
  return 0;
}
