// ScriptOpcodes: the interpreter's 32-bit instruction word (opcode in bits
// 0-6, A 7-14, C 15-22, B 23-30, Bx 15-30, sBx = Bx - 32767), the 91 opcode
// names and the operand-mode table the debug interface reads. Pure
// constants and bit arithmetic, callable from any thread; opcode numbers
// 91 to 127 have no name and no mode (they execute as no-ops).
#pragma once

#include <cstdint>

using ScriptInstruction = uint32_t;

enum ScriptOpcode : int {
  kOpMove,
  kOpLoadK,
  kOpLoadBool,
  kOpLoadNil,
  kOpGetUpval,
  kOpGetGlobal,
  kOpGetTable,
  kOpSetGlobal,
  kOpSetUpval,
  kOpSetTable,
  kOpNewTable,
  kOpSelf,
  kOpAdd,
  kOpSub,
  kOpMul,
  kOpDiv,
  kOpMod,
  kOpPow,
  kOpUnm,
  kOpNot,
  kOpLen,
  kOpConcat,
  kOpJmp,
  kOpEq,
  kOpLt,
  kOpLe,
  kOpTest,
  kOpTestSet,
  kOpCall,
  kOpTailCall,
  kOpReturn,
  kOpForLoop,
  kOpForPrep,
  kOpTForLoop,
  kOpSetList,
  kOpClose,
  kOpClosure,
  kOpVararg,
  kOpV2Set,  // 38
  kOpV2SetIndex,
  kOpV2SetLength,
  kOpV2Index,
  kOpV2Mag,
  kOpV2MagSquared,
  kOpV2Normalise,
  kOpV2ScalarProd,
  kOpV2RotateAroundOrigin,
  kOpV2CrossProductSignedMag,
  kOpV2GetClockwiseAngleTo,
  kOpV2ToVector3,
  kOpV2GetRightVector,
  kOpV2IsVector2,
  kOpV2ToString,
  kOpV2ToSimpleString,
  kOpV2IsZero,
  kOpV2Rotate,
  kOpV2Resize,
  kOpV2SetNormalise,
  kOpV2SetRotateAroundOrigin,
  kOpV2SetRightVector,
  kOpV2SetRotate,
  kOpV2SetFromVector3,  // 61
  kOpV3Dot,             // 62
  kOpV3Cross,
  kOpV3RotateAround,
  kOpV3Rot90CwAboutX,
  kOpV3Rot90CwAboutY,
  kOpV3Rot90CwAboutZ,
  kOpV3Rot90AcwAboutX,
  kOpV3Rot90AcwAboutY,
  kOpV3Rot90AcwAboutZ,
  kOpV3Mag,
  kOpV3MagSquared,
  kOpV3Normalise,
  kOpV3Index,
  kOpV3IsVector3,
  kOpV3ToVector2,
  kOpV3Resize,
  kOpV3SetLength,
  kOpV3SetNormalise,
  kOpV3SetCross,
  kOpV3SetRotateAround,
  kOpV3SetRot90CwAboutX,
  kOpV3SetRot90CwAboutY,
  kOpV3SetRot90CwAboutZ,
  kOpV3SetRot90AcwAboutX,
  kOpV3SetRot90AcwAboutY,
  kOpV3SetRot90AcwAboutZ,
  kOpV3SetFromVector2,
  kOpV3Set,       // 89
  kOpV3SetIndex,  // 90
  kScriptOpcodeCount,
};
static_assert(kOpV2Set == 38 && kOpV2SetFromVector3 == 61 && kOpV3Dot == 62 && kOpV3Set == 89);
static_assert(kScriptOpcodeCount == 91);

// Operand modes and formats.
enum : uint8_t { kArgN = 0, kArgU = 1, kArgR = 2, kArgK = 3 };
enum : uint8_t { kFormatABC = 0, kFormatABx = 1, kFormatAsBx = 2 };

// One byte per opcode: bit 7 test, bit 6 sets A, bits 4-5 B mode, bits 2-3
// C mode, bits 0-1 format.
extern const uint8_t kScriptOpModes[kScriptOpcodeCount];
extern const char* const kScriptOpNames[kScriptOpcodeCount];

constexpr int kScriptMaxArgA = 255;
constexpr int kScriptMaxArgB = 255;
constexpr int kScriptMaxArgC = 255;
constexpr int kScriptMaxArgBx = 65535;
constexpr int kScriptMaxArgSBx = 32767;
// Bit 7 of a B or C operand marks a constant (index 0 to 127).
constexpr int kScriptBitRK = 1 << 7;
constexpr int kScriptMaxIndexRK = kScriptBitRK - 1;
// An empty jump (no target yet).
constexpr int kScriptNoJump = -1;

inline int ScriptGetOpcode(ScriptInstruction i) { return static_cast<int>(i & 0x7Fu); }
inline int ScriptGetA(ScriptInstruction i) { return static_cast<int>((i >> 7) & 0xFFu); }
inline int ScriptGetC(ScriptInstruction i) { return static_cast<int>((i >> 15) & 0xFFu); }
inline int ScriptGetB(ScriptInstruction i) { return static_cast<int>((i >> 23) & 0xFFu); }
inline int ScriptGetBx(ScriptInstruction i) { return static_cast<int>((i >> 15) & 0xFFFFu); }
inline int ScriptGetSBx(ScriptInstruction i) { return ScriptGetBx(i) - kScriptMaxArgSBx; }

inline ScriptInstruction ScriptCreateABC(int op, int a, int b, int c) {
  return static_cast<ScriptInstruction>(op) | (static_cast<ScriptInstruction>(a) << 7) |
         (static_cast<ScriptInstruction>(c) << 15) | (static_cast<ScriptInstruction>(b) << 23);
}
inline ScriptInstruction ScriptCreateABx(int op, int a, int bx) {
  return static_cast<ScriptInstruction>(op) | (static_cast<ScriptInstruction>(a) << 7) |
         (static_cast<ScriptInstruction>(bx) << 15);
}
inline void ScriptSetA(ScriptInstruction* i, int a) {
  *i = (*i & ~(0xFFu << 7)) | (static_cast<ScriptInstruction>(a) << 7);
}
inline void ScriptSetB(ScriptInstruction* i, int b) {
  *i = (*i & ~(0xFFu << 23)) | (static_cast<ScriptInstruction>(b) << 23);
}
inline void ScriptSetC(ScriptInstruction* i, int c) {
  *i = (*i & ~(0xFFu << 15)) | (static_cast<ScriptInstruction>(c) << 15);
}
inline void ScriptSetBx(ScriptInstruction* i, int bx) {
  *i = (*i & ~(0xFFFFu << 15)) | (static_cast<ScriptInstruction>(bx) << 15);
}
inline void ScriptSetSBx(ScriptInstruction* i, int sbx) { ScriptSetBx(i, sbx + kScriptMaxArgSBx); }

inline bool ScriptIsConstant(int operand) { return (operand & kScriptBitRK) != 0; }
inline int ScriptConstantIndex(int operand) { return operand & kScriptMaxIndexRK; }
inline int ScriptConstantOperand(int index) { return index | kScriptBitRK; }

inline int ScriptOpFormat(int op) { return kScriptOpModes[op] & 3; }
inline int ScriptOpBMode(int op) { return (kScriptOpModes[op] >> 4) & 3; }
inline int ScriptOpCMode(int op) { return (kScriptOpModes[op] >> 2) & 3; }
inline bool ScriptOpSetsA(int op) { return (kScriptOpModes[op] & (1 << 6)) != 0; }
inline bool ScriptOpIsTest(int op) { return (kScriptOpModes[op] & (1 << 7)) != 0; }
