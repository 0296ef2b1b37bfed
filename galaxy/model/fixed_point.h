// The galaxy's integer fixed-point maths.
//
// Star masses, ages, lifetimes, densities and magnitudes of the galaxy model
// and the generator's 8.24 kernels are computed in integer fixed point only,
// so that every machine produces the same stars bit for bit. A value with F
// fraction bits stores v x 2^F; "one" is 2^F. Divisions truncate toward
// zero; products are formed in 64 bits and keep their low bits where a
// result is stored narrower. All members of a kind (exponential, logarithm,
// power, square root) share one algorithm and differ only in F, width and
// signedness.
//
// Also here: the MINSTD generator step and its range draw, Thomas Wang's
// 64-to-32-bit hash and Bob Jenkins' 32-bit mix, and small fixed-point
// helpers.
//
// Pure functions: safe on any thread.
#pragma once

#include <cstdint>

// --- Constants ---------------------------------------------------------------
// ln 2 x 2^F, truncated.
inline constexpr uint64_t kFixedLn2F8 = 177;
inline constexpr uint64_t kFixedLn2F12 = 2839;
inline constexpr uint64_t kFixedLn2F15 = 22713;
inline constexpr uint64_t kFixedLn2F18 = 181704;
inline constexpr uint64_t kFixedLn2F24 = 11629079;
// e x 2^F, truncated (one above for F = 32): the logarithm's reduction
// threshold.
inline constexpr uint64_t kFixedEF8 = 695;
inline constexpr uint64_t kFixedEF12 = 11134;
inline constexpr uint64_t kFixedEF15 = 89072;
inline constexpr uint64_t kFixedEF18 = 712581;
inline constexpr uint64_t kFixedEF24 = 45605201;
inline constexpr uint64_t kFixedEF32 = 0x2B7E15163ull;
// e in 2.30: multiplying by e is (x x e) >> 30, dividing is (x << 30) / e.
inline constexpr uint64_t kFixedE2_30 = 0xADF85459u;

// --- 20.12 exponential ---------------------------------------------------------
// e^x for an unsigned 20.12 argument. The result is 20.12; from x = 56780 the
// exact value no longer fits 32 bits and its low 32 bits are returned;
// 0xFFFFFFFF marks an overflow (bits lost in 64 bits, or x / ln 2 >= 64).
void FixedExp(uint32_t x, uint32_t& result);

// --- Exponentials (argument and result of the same format) ------------------
// A result too large for 64 bits saturates to 0x7FFFFFFFFFFFFFFF, stored in
// the member's width (0xFFFFFFFF in 32-bit members, 0xFFFF in the 16-bit
// one); the same negative argument gives 0.
int16_t FixedExp8x16(int16_t x);
int32_t FixedExp8(int32_t x);
int32_t FixedExp12s(int32_t x);
int32_t FixedExp15(int32_t x);
int32_t FixedExp18(int32_t x);
int64_t FixedExp12x64(int64_t x);
int64_t FixedExp18x64(int64_t x);
int64_t FixedExp24x64(int64_t x);
uint64_t FixedExp24(uint64_t x);

// --- Logarithms (signed results) ----------------------------------------------
// The logarithm of 0 (or of a negative value, for the signed members) answers
// the most negative value of the result's width.
int16_t FixedLog8(uint16_t x);
int32_t FixedLog12(uint32_t x);
int32_t FixedLog15(uint32_t x);
int32_t FixedLog18(uint32_t x);
int64_t FixedLog12x64(uint64_t x);
int64_t FixedLog18x64(uint64_t x);
int64_t FixedLog24x64(uint64_t x);
int64_t FixedLog18x64s(int64_t x);
int64_t FixedLog24x64s(int64_t x);
int64_t FixedLog32x64s(int64_t x);

// --- Powers x^y (operands and result in one format) ---------------------------
// x = one gives one; else y = 0 gives one; else x = 0 gives 0; else
// exp((y x log x) >> F) with the member's logarithm and exponential.
int16_t FixedPow8x16(int16_t x, int16_t y);
int32_t FixedPow12(int32_t x, int32_t y);
int32_t FixedPow15(int32_t x, int32_t y);
int32_t FixedPow18(int32_t x, int32_t y);
int64_t FixedPow12x64(int64_t x, int64_t y);
int64_t FixedPow18x64(int64_t x, int64_t y);
int64_t FixedPow24x64(int64_t x, int64_t y);
int64_t FixedPow24x64s(int64_t x, int64_t y);

// --- Square roots: floor(sqrt(x << F)), same format as the argument ---------
uint32_t FixedSqrt12(uint32_t x);
uint32_t FixedSqrt15(uint32_t x);

// --- Signed 8.24 kernels of the generator -------------------------------------
// Taylor cosine to the sixth power after folding into (-pi, pi] from above
// only; accurate near 0, drifting toward +-pi.
int32_t Fixed24Cos(int32_t x);
// e^x: the low 32 bits of FixedExp24x64(x) (meaningful below 128).
int32_t Fixed24Exp(int32_t x);
// ln x: the low 32 bits of FixedLog24x64s(x); x <= 0 gives INT32_MIN.
int32_t Fixed24Ln(int32_t x);
// x^y: x = 1.0 or y = 0 gives 1.0; x = 0 gives 0; else
// Fixed24Exp(floor(y x Fixed24Ln(x))) with the product's low 32 bits.
int32_t Fixed24Pow(int32_t x, int32_t y);
// Fixed24Pow(x, y) with lnX = Fixed24Ln(x) formed by the caller once (a base
// raised to many powers); any other lnX gives a meaningless result.
int32_t Fixed24PowGivenLn(int32_t x, int32_t lnX, int32_t y);
// floor(sqrt(x x 2^24)); a negative x gives 0.
int32_t Fixed24Sqrt(int32_t x);
// The same root bit by bit: the reference the fast form above is checked
// against (FixedExp24x64 and FixedLog24x64s are Fixed24Exp's and Fixed24Ln's).
int32_t Fixed24SqrtBitwise(int32_t x);

// Fixed64: signed 40.24 numbers.
namespace Fixed64 {
// (num << 24) / den in signed 64 bits (the shift keeps the low 64 bits); a
// zero denominator gives 0.
int64_t FromRatio(int64_t num, int64_t den);
// The low 64 bits of a x b, shifted right by 24 with sign extension.
int64_t Multiply(int64_t a, int64_t b);
}  // namespace Fixed64

// --- Helpers ------------------------------------------------------------------
// Unsigned 27.5.
uint32_t Fixed27_5Multiply(uint32_t a, uint32_t b);  // (a x b) >> 5, low 32 bits
uint32_t Fixed27_5Subtract(uint32_t a, uint32_t b);  // a - b, wrapping
bool Fixed27_5Less(uint32_t a, uint32_t b);          // a < b
uint32_t Fixed27_5Divide(uint32_t a, uint32_t b);    // (a << 5) / b in 64 bits; b = 0 gives 0
uint32_t Fixed27_5FromInt(uint32_t a);               // a << 5
// (a x b) >> 18, low 64 bits of the product.
uint64_t Fixed46_18Multiply(uint64_t a, uint64_t b);
// (a x b) >> 32 with sign extension.
int64_t Fixed32_32Multiply(int64_t a, int64_t b);
// (a << 24) / b and (a << 20) / b, unsigned 64-bit; b = 0 gives 0.
uint64_t Fixed40_24Divide(uint64_t a, uint64_t b);
uint64_t Fixed44_20Divide(uint64_t a, uint64_t b);
// 64-bit shifts by 4 (the right shift logical).
uint64_t FixedShiftLeft4(uint64_t a);
uint64_t FixedShiftRight4(uint64_t a);
// a << 24 as a 64-bit value.
uint64_t Fixed40_24FromInt(uint32_t a);
uint64_t Fixed40_24FromInt64(uint64_t a);
// 8.8 from a byte: a << 8.
uint16_t Fixed8_8FromByte(uint8_t a);
// 8.8 from a byte and a fraction b / c: (a << 8) + (b x 256) / c, 16 bits; a
// zero c gives a fraction of 0.
uint16_t Fixed8_8FromParts(uint8_t a, uint32_t b, uint32_t c);
// a - (b << 16).
uint64_t Fixed16_16Minus(uint64_t a, uint16_t b);
// (a >> 16) < b; false when a >= 2^48.
bool Fixed16_16Below(uint64_t a, uint16_t b);
uint64_t FixedAdd64(uint64_t a, uint64_t b);
// A decimal number {8.24 mantissa m, power of ten p} in 40.24: m as a 64-bit
// value, then p times (x x 10 x 2^24) >> 24 for p > 0, or -p times
// (x << 24) / (10 x 2^24) for p < 0 (64-bit, wrapping).
int64_t DecimalToFixed40_24(int32_t mantissa, int32_t power);

// Unsigned 64-bit comparisons and clamp.
bool UInt64Less(uint64_t a, uint64_t b);
bool UInt64Greater(uint64_t a, uint64_t b);
// lo when v < lo; else hi when v > hi; else v.
uint64_t ClampUInt64(uint64_t v, uint64_t lo, uint64_t hi);

// --- MINSTD -------------------------------------------------------------------
// One step of the minimal standard generator, state = 48271 x state mod
// (2^31 - 1) by Schrage's method (44488, 3399), in place; returns the new
// state. A zero result becomes 2147483647.
uint32_t MinstdNext(uint32_t& state);
// Steps the state, then answers lo + state mod (hi - lo), or lo + state when
// lo = hi (the caller keeps the width it needs).
uint32_t MinstdDrawInRange(uint32_t& state, uint16_t lo, uint16_t hi);

// --- Hashes -------------------------------------------------------------------
// Thomas Wang's 64-bit-to-32-bit integer hash.
uint32_t WangHash64To32(uint64_t key);
// The same hash as a generator seed: 0 becomes 1.
uint32_t WangHashSeed(uint64_t key);
// Bob Jenkins' 32-bit integer mix (the engine's integer-key hash).
uint32_t JenkinsHash32(uint32_t key);
