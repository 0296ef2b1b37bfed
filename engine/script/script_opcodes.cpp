/*
 * Two parallel tables describe the interpreter's instruction set: one byte of operand properties
 * and one printable name per opcode. Both are indexed by opcode number and hold constant data, so
 * lookups need no setup call and share no mutable state. Mode packs the properties of a row, and a
 * reader has to unpack them with the same shifts. Row order is the contract: the opcode numbering,
 * the property rows and the names must agree, so adding or moving an opcode means changing each of
 * them at the same position.
 */
#include "engine/script/script_opcodes.h"

namespace {

// The fields share one byte, so test and setsA must be 0 or 1, and b, c and format must lie in 0
// to 3. A larger value would spill into the field above: a b of 4 would set the setsA bit, and a c
// of 4 the low bit of b. Being constexpr, the function can be evaluated at compile time when its
// arguments are constants.
constexpr uint8_t Mode(int test, int setsA, int b, int c, int format) {
  // Bit 7 holds test, bit 6 setsA, bits 5 and 4 b, bits 3 and 2 c, and bits 1 and 0 format.
  // Arguments (0, 1, 2, 3, 0) give 64 + 32 + 12 = 108, or 0x6C; shifting that right by 4 and
  // masking with 3 returns the 2. The shifts work in int, and with fields in range the result is
  // at most 255, so the cast loses nothing.
  return static_cast<uint8_t>((test << 7) | (setsA << 6) | (b << 4) | (c << 2) | format);
}

}  // namespace

// Rows are positional and the trailing names are only comments, so swapping two rows still
// compiles but gives each opcode the other's properties. Counting from 0, ADD is entry 12 and
// V2_SET entry 38. Too few rows would leave zero bytes at the end, while too many fail to compile.
// EQ, LT, LE, TEST, TESTSET and TFORLOOP carry the test flag. The ABx and AsBx rows pass kArgN for
// c because one wide operand takes the place of both b and c.
const uint8_t kScriptOpModes[kScriptOpcodeCount] = {
    Mode(0, 1, kArgR, kArgN, kFormatABC),   // MOVE
    Mode(0, 1, kArgK, kArgN, kFormatABx),   // LOADK
    Mode(0, 1, kArgU, kArgU, kFormatABC),   // LOADBOOL
    Mode(0, 1, kArgR, kArgN, kFormatABC),   // LOADNIL
    Mode(0, 1, kArgU, kArgN, kFormatABC),   // GETUPVAL
    Mode(0, 1, kArgK, kArgN, kFormatABx),   // GETGLOBAL
    Mode(0, 1, kArgR, kArgK, kFormatABC),   // GETTABLE
    Mode(0, 0, kArgK, kArgN, kFormatABx),   // SETGLOBAL
    Mode(0, 0, kArgU, kArgN, kFormatABC),   // SETUPVAL
    Mode(0, 0, kArgK, kArgK, kFormatABC),   // SETTABLE
    Mode(0, 1, kArgU, kArgU, kFormatABC),   // NEWTABLE
    Mode(0, 1, kArgR, kArgK, kFormatABC),   // SELF
    Mode(0, 1, kArgK, kArgK, kFormatABC),   // ADD
    Mode(0, 1, kArgK, kArgK, kFormatABC),   // SUB
    Mode(0, 1, kArgK, kArgK, kFormatABC),   // MUL
    Mode(0, 1, kArgK, kArgK, kFormatABC),   // DIV
    Mode(0, 1, kArgK, kArgK, kFormatABC),   // MOD
    Mode(0, 1, kArgK, kArgK, kFormatABC),   // POW
    Mode(0, 1, kArgR, kArgN, kFormatABC),   // UNM
    Mode(0, 1, kArgR, kArgN, kFormatABC),   // NOT
    Mode(0, 1, kArgR, kArgN, kFormatABC),   // LEN
    Mode(0, 1, kArgR, kArgR, kFormatABC),   // CONCAT
    Mode(0, 0, kArgR, kArgN, kFormatAsBx),  // JMP
    Mode(1, 0, kArgK, kArgK, kFormatABC),   // EQ
    Mode(1, 0, kArgK, kArgK, kFormatABC),   // LT
    Mode(1, 0, kArgK, kArgK, kFormatABC),   // LE
    Mode(1, 1, kArgR, kArgU, kFormatABC),   // TEST
    Mode(1, 1, kArgR, kArgU, kFormatABC),   // TESTSET
    Mode(0, 1, kArgU, kArgU, kFormatABC),   // CALL
    Mode(0, 1, kArgU, kArgU, kFormatABC),   // TAILCALL
    Mode(0, 0, kArgU, kArgN, kFormatABC),   // RETURN
    Mode(0, 1, kArgR, kArgN, kFormatAsBx),  // FORLOOP
    Mode(0, 1, kArgR, kArgN, kFormatAsBx),  // FORPREP
    Mode(1, 0, kArgN, kArgU, kFormatABC),   // TFORLOOP
    Mode(0, 0, kArgU, kArgU, kFormatABC),   // SETLIST
    Mode(0, 0, kArgN, kArgN, kFormatABC),   // CLOSE
    Mode(0, 1, kArgU, kArgN, kFormatABx),   // CLOSURE
    Mode(0, 1, kArgU, kArgN, kFormatABC),   // VARARG
    // Vector opcodes: all ABC, none a test, all marked as setting A.
    Mode(0, 1, kArgR, kArgR, kFormatABC),  // V2_SET
    Mode(0, 1, kArgR, kArgU, kFormatABC),  // V2_SET_INDEX
    Mode(0, 1, kArgR, kArgN, kFormatABC),  // V2_SETLENGTH
    Mode(0, 1, kArgU, kArgR, kFormatABC),  // V2_INDEX
    Mode(0, 1, kArgN, kArgR, kFormatABC),  // V2_MAG
    Mode(0, 1, kArgN, kArgR, kFormatABC),  // V2_MAGSQUARED
    Mode(0, 1, kArgN, kArgR, kFormatABC),  // V2_NORMALISE
    Mode(0, 1, kArgR, kArgR, kFormatABC),  // V2_SCALARPROD
    Mode(0, 1, kArgR, kArgR, kFormatABC),  // V2_ROTATEAROUNDORIGIN
    Mode(0, 1, kArgR, kArgR, kFormatABC),  // V2_CROSSPRODUCTSIGNEDMAG
    Mode(0, 1, kArgR, kArgR, kFormatABC),  // V2_GETCLOCKWISEANGLETO
    Mode(0, 1, kArgR, kArgR, kFormatABC),  // V2_TOVECTOR3
    Mode(0, 1, kArgN, kArgR, kFormatABC),  // V2_GETRIGHTVECTOR
    Mode(0, 1, kArgN, kArgR, kFormatABC),  // V2_ISVECTOR2
    Mode(0, 1, kArgN, kArgR, kFormatABC),  // V2_TOSTRING
    Mode(0, 1, kArgN, kArgR, kFormatABC),  // V2_TOSIMPLESTRING
    Mode(0, 1, kArgN, kArgR, kFormatABC),  // V2_ISZERO
    Mode(0, 1, kArgR, kArgR, kFormatABC),  // V2_ROTATE
    Mode(0, 1, kArgR, kArgR, kFormatABC),  // V2_RESIZE
    Mode(0, 1, kArgN, kArgN, kFormatABC),  // V2_SET_NORMALISE
    Mode(0, 1, kArgR, kArgN, kFormatABC),  // V2_SET_ROTATEAROUNDORIGIN
    Mode(0, 1, kArgN, kArgN, kFormatABC),  // V2_SET_RIGHTVECTOR
    Mode(0, 1, kArgR, kArgN, kFormatABC),  // V2_SET_ROTATE
    Mode(0, 1, kArgR, kArgN, kFormatABC),  // V2_SET_FROMVECTOR3
    Mode(0, 1, kArgR, kArgR, kFormatABC),  // V3_DOT
    Mode(0, 1, kArgR, kArgR, kFormatABC),  // V3_CROSS
    Mode(0, 1, kArgR, kArgR, kFormatABC),  // V3_ROTATEAROUND
    Mode(0, 1, kArgN, kArgR, kFormatABC),  // V3_ROT90CWABOUTX
    Mode(0, 1, kArgN, kArgR, kFormatABC),  // V3_ROT90CWABOUTY
    Mode(0, 1, kArgN, kArgR, kFormatABC),  // V3_ROT90CWABOUTZ
    Mode(0, 1, kArgN, kArgR, kFormatABC),  // V3_ROT90ACWABOUTX
    Mode(0, 1, kArgN, kArgR, kFormatABC),  // V3_ROT90ACWABOUTY
    Mode(0, 1, kArgN, kArgR, kFormatABC),  // V3_ROT90ACWABOUTZ
    Mode(0, 1, kArgN, kArgR, kFormatABC),  // V3_MAG
    Mode(0, 1, kArgN, kArgR, kFormatABC),  // V3_MAGSQUARED
    Mode(0, 1, kArgN, kArgR, kFormatABC),  // V3_NORMALISE
    Mode(0, 1, kArgU, kArgR, kFormatABC),  // V3_INDEX
    Mode(0, 1, kArgN, kArgR, kFormatABC),  // V3_ISVECTOR3
    Mode(0, 1, kArgN, kArgR, kFormatABC),  // V3_TOVECTOR2
    Mode(0, 1, kArgR, kArgR, kFormatABC),  // V3_RESIZE
    Mode(0, 1, kArgR, kArgN, kFormatABC),  // V3_SETLENGTH
    Mode(0, 1, kArgN, kArgN, kFormatABC),  // V3_SET_NORMALISE
    Mode(0, 1, kArgR, kArgN, kFormatABC),  // V3_SET_CROSS
    Mode(0, 1, kArgR, kArgR, kFormatABC),  // V3_SET_ROTATEAROUND
    Mode(0, 1, kArgN, kArgN, kFormatABC),  // V3_SET_ROT90CWABOUTX
    Mode(0, 1, kArgN, kArgN, kFormatABC),  // V3_SET_ROT90CWABOUTY
    Mode(0, 1, kArgN, kArgN, kFormatABC),  // V3_SET_ROT90CWABOUTZ
    Mode(0, 1, kArgN, kArgN, kFormatABC),  // V3_SET_ROT90ACWABOUTX
    Mode(0, 1, kArgN, kArgN, kFormatABC),  // V3_SET_ROT90ACWABOUTY
    Mode(0, 1, kArgN, kArgN, kFormatABC),  // V3_SET_ROT90ACWABOUTZ
    Mode(0, 1, kArgR, kArgR, kFormatABC),  // V3_SET_FROMVECTOR2
    Mode(0, 1, kArgR, kArgR, kFormatABC),  // V3_SET
    Mode(0, 1, kArgR, kArgU, kFormatABC),  // V3_SET_INDEX
};

// Names follow the row order of kScriptOpModes, so one opcode number selects both: entry 22 is JMP
// in each. Leaving a name out would move the later ones down by one and put a null pointer in the
// last entry. The list has no terminator row, so a loop over it takes its bound from
// kScriptOpcodeCount. The strings are literals with static lifetime; callers may keep the pointers
// and must not free them.
const char* const kScriptOpNames[kScriptOpcodeCount] = {
    "MOVE",
    "LOADK",
    "LOADBOOL",
    "LOADNIL",
    "GETUPVAL",
    "GETGLOBAL",
    "GETTABLE",
    "SETGLOBAL",
    "SETUPVAL",
    "SETTABLE",
    "NEWTABLE",
    "SELF",
    "ADD",
    "SUB",
    "MUL",
    "DIV",
    "MOD",
    "POW",
    "UNM",
    "NOT",
    "LEN",
    "CONCAT",
    "JMP",
    "EQ",
    "LT",
    "LE",
    "TEST",
    "TESTSET",
    "CALL",
    "TAILCALL",
    "RETURN",
    "FORLOOP",
    "FORPREP",
    "TFORLOOP",
    "SETLIST",
    "CLOSE",
    "CLOSURE",
    "VARARG",
    "V2_SET",
    "V2_SET_INDEX",
    "V2_SETLENGTH",
    "V2_INDEX",
    "V2_MAG",
    "V2_MAGSQUARED",
    "V2_NORMALISE",
    "V2_SCALARPROD",
    "V2_ROTATEAROUNDORIGIN",
    "V2_CROSSPRODUCTSIGNEDMAG",
    "V2_GETCLOCKWISEANGLETO",
    "V2_TOVECTOR3",
    "V2_GETRIGHTVECTOR",
    "V2_ISVECTOR2",
    "V2_TOSTRING",
    "V2_TOSIMPLESTRING",
    "V2_ISZERO",
    "V2_ROTATE",
    "V2_RESIZE",
    "V2_SET_NORMALISE",
    "V2_SET_ROTATEAROUNDORIGIN",
    "V2_SET_RIGHTVECTOR",
    "V2_SET_ROTATE",
    "V2_SET_FROMVECTOR3",
    "V3_DOT",
    "V3_CROSS",
    "V3_ROTATEAROUND",
    "V3_ROT90CWABOUTX",
    "V3_ROT90CWABOUTY",
    "V3_ROT90CWABOUTZ",
    "V3_ROT90ACWABOUTX",
    "V3_ROT90ACWABOUTY",
    "V3_ROT90ACWABOUTZ",
    "V3_MAG",
    "V3_MAGSQUARED",
    "V3_NORMALISE",
    "V3_INDEX",
    "V3_ISVECTOR3",
    "V3_TOVECTOR2",
    "V3_RESIZE",
    "V3_SETLENGTH",
    "V3_SET_NORMALISE",
    "V3_SET_CROSS",
    "V3_SET_ROTATEAROUND",
    "V3_SET_ROT90CWABOUTX",
    "V3_SET_ROT90CWABOUTY",
    "V3_SET_ROT90CWABOUTZ",
    "V3_SET_ROT90ACWABOUTX",
    "V3_SET_ROT90ACWABOUTY",
    "V3_SET_ROT90ACWABOUTZ",
    "V3_SET_FROMVECTOR2",
    "V3_SET",
    "V3_SET_INDEX",
};
