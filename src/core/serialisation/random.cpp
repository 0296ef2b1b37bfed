#include "src/core/serialisation/random.h"

#include <cmath>
#include <new>

namespace {

// Each seeded word is the seed plus its constant; a sum of 0 takes the
// constant alone.
uint32_t SeedWord(uint32_t seed, uint32_t constant) {
  const uint32_t sum = seed + constant;
  return sum != 0 ? sum : constant;
}

constexpr uint32_t kMtMatrix = 0x9908B0DFu;
constexpr uint32_t kMtUpper = 0x80000000u;
constexpr uint32_t kMtLower = 0x7FFFFFFFu;
constexpr int kMtOffset = 397;
constexpr uint32_t kMtMultiplier = 1812433253u;
constexpr uint32_t kMtDefaultSeed = 5489u;

// Zero values of a seed pair are replaced by these; equal values are
// separated by subtracting the third from the first.
constexpr uint32_t kPairZeroA = 0x53ABCDEFu;
constexpr uint32_t kPairZeroB = 0xBAADC0DEu;
constexpr uint32_t kPairSeparation = 0x550056u;

uint32_t Temper(uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

KissRandom gGlobalRandom;

}  // namespace

void KissRandom::Seed(uint32_t seed) {
  z_ = SeedWord(seed, 12345);
  w_ = SeedWord(seed, 65435);
  jcong_ = SeedWord(seed, 12345);
  jsr_ = SeedWord(seed, 34221);
}

long double KissRandom::NextUnit() { return static_cast<long double>(Next()) * (1.0L / 4294967296.0L); }

uint32_t KissRandom::NextRange(uint32_t a, uint32_t b) {
  const uint32_t span = b - a + 1;
  const uint32_t value = Next();
  return span == 0 ? a + value : a + value % span;
}

bool KissRandom::Chance(double p) {
  if (p == 1.0) return true;
  if (p == 0.0) return false;
  const uint32_t value = Next();
  const double scaled = p * 4294967296.0;
  // p is meant to lie in [0, 1]; values outside it answer as the nearest end.
  if (!(scaled > 0.0)) return false;
  if (scaled >= 4294967296.0) return true;
  return value < static_cast<uint32_t>(scaled);
}

KissRandom& GlobalRandom() { return gGlobalRandom; }

void SeedGlobalRandom(int32_t seed) { gGlobalRandom.Seed(static_cast<uint32_t>(seed)); }

uint32_t RandomUInt32() { return gGlobalRandom.Next(); }

uint32_t RandomUpTo(uint32_t n) {
  const uint32_t value = gGlobalRandom.Next();
  return n + 1 == 0 ? value : value % (n + 1);
}

uint32_t RandomBetween(uint32_t a, uint32_t b) { return gGlobalRandom.NextRange(a, b); }

int32_t RandomInt(int32_t n) { return static_cast<int32_t>(gGlobalRandom.NextRange(0, static_cast<uint32_t>(n))); }

int32_t RandomIntRange(int32_t a, int32_t b) {
  return static_cast<int32_t>(gGlobalRandom.NextRange(static_cast<uint32_t>(a), static_cast<uint32_t>(b)));
}

float RandomUnit() { return gGlobalRandom.NextFloat(); }

float RandomFloat(float max) { return max * gGlobalRandom.NextFloat(); }

float RandomFloatRange(float min, float max) {
  const float r = gGlobalRandom.NextFloat();
  return min + r * (max - min);
}

bool RandomChance(double p) { return gGlobalRandom.Chance(p); }

bool RandomCoinFlip() { return gGlobalRandom.Chance(0.5); }

void MersenneTwister::Seed(uint32_t seed) {
  if (seed == 0) seed = kMtDefaultSeed;
  uint32_t x = seed;
  state_[kStateWords - 1] = x;
  for (int i = 1; i < kStateWords; ++i) {
    x = kMtMultiplier * (x ^ (x >> 30)) + static_cast<uint32_t>(i);
    state_[kStateWords - 1 - i] = x;
  }
  Twist();
  left_ = kStateWords;
}

namespace {
// SeedPair's two starting values.
void PairStart(uint32_t* a, uint32_t* b) {
  if (*a == 0) *a = kPairZeroA;
  if (*b == 0) *b = kPairZeroB;
  if (*a == *b) *a -= kPairSeparation;
}
}  // namespace

void MersenneTwister::SeedPair(uint32_t a, uint32_t b) {
  PairStart(&a, &b);
  uint32_t xa = a;
  uint32_t xb = b;
  state_[kStateWords - 1] = xa ^ xb;
  for (int i = 1; i < kStateWords; ++i) {
    xa = kMtMultiplier * (xa ^ (xa >> 30)) + static_cast<uint32_t>(i);
    xb = kMtMultiplier * (xb ^ (xb >> 30)) + static_cast<uint32_t>(i);
    state_[kStateWords - 1 - i] = xa ^ xb;
  }
  Twist();
  left_ = kStateWords;
}

void MersenneTwister::Twist() {
  // Word k of the generator lives at index 623 - k. In three runs, so that
  // no index wraps: words 0-226 read word k + 397, 227-622 word k - 227
  // (already twisted), and 623 reads words 0 and 396.
  auto word = [this](int k) -> uint32_t& { return state_[kStateWords - 1 - k]; };
  const auto mixed = [](uint32_t upper, uint32_t lower) {
    const uint32_t y = (upper & kMtUpper) | (lower & kMtLower);
    return (y >> 1) ^ ((y & 1u) != 0 ? kMtMatrix : 0u);
  };
  constexpr int kWrap = kStateWords - kMtOffset;
  for (int k = 0; k < kWrap; ++k) word(k) = word(k + kMtOffset) ^ mixed(word(k), word(k + 1));
  for (int k = kWrap; k < kStateWords - 1; ++k) word(k) = word(k - kWrap) ^ mixed(word(k), word(k + 1));
  word(kStateWords - 1) = word(kMtOffset - 1) ^ mixed(word(kStateWords - 1), word(0));
}

void PairSeededTwister::Seed(uint32_t a, uint32_t b) {
  if (whole_ != nullptr) whole_->~MersenneTwister();
  whole_ = nullptr;
  a_ = a;
  b_ = b;
  PairStart(&a, &b);
  xa_ = a;
  xb_ = b;
  word_[0] = a ^ b;
  words_ = 1;
  drawn_ = 0;
}

PairSeededTwister::~PairSeededTwister() {
  if (whole_ != nullptr) whole_->~MersenneTwister();
}

uint32_t PairSeededTwister::Next() {
  if (drawn_ < kHeadOutputs) {
    const int k = drawn_++;
    // Output k is the twisted word k: it reads words k, k + 1 and k + 397.
    for (; words_ <= k + kMtOffset; ++words_) {
      xa_ = kMtMultiplier * (xa_ ^ (xa_ >> 30)) + static_cast<uint32_t>(words_);
      xb_ = kMtMultiplier * (xb_ ^ (xb_ >> 30)) + static_cast<uint32_t>(words_);
      word_[words_] = xa_ ^ xb_;
    }
    const uint32_t y = (word_[k] & kMtUpper) | (word_[k + 1] & kMtLower);
    return Temper(word_[k + kMtOffset] ^ (y >> 1) ^ ((y & 1u) != 0 ? kMtMatrix : 0u));
  }
  if (whole_ == nullptr) {
    whole_ = ::new (static_cast<void*>(wholeStorage_)) MersenneTwister();
    whole_->SeedPair(a_, b_);
    for (int i = 0; i < kHeadOutputs; ++i) whole_->Next();
  }
  return whole_->Next();
}

uint32_t MersenneTwister::Next() {
  if (left_ < 1) {
    Twist();
    left_ = kStateWords;
  }
  --left_;
  return Temper(state_[left_]);
}

float MersenneTwister::NextFloat() {
  const double r = static_cast<double>(Next()) * 0x1p-32;
  return r > 0.99999994039535522 ? 0.99999994f : static_cast<float>(r);
}

double MersenneTwister::NextUnitDouble() {
  const int32_t a = static_cast<int32_t>(Next());
  const uint32_t b = Next();
  return static_cast<double>(a) * 0x1p-32 + 0.5 + static_cast<double>(b & 0xFFFFFu) * 0x1p-52;
}

double MersenneTwister::NextNormal(double mean, double sigma) {
  double u, v, s;
  do {
    v = 2.0 * NextUnitDouble() - 1.0;
    u = 2.0 * NextUnitDouble() - 1.0;
    s = u * u + v * v;
  } while (!(s > 0.0 && s <= 1.0));
  return mean + std::sqrt(-2.0 * std::log(s) / s) * (sigma * v);
}

uint32_t MinStd::Next(uint32_t* state) {
  // Schrage's decomposition in unsigned arithmetic: both products stay below
  // 2^31, and a difference that would be negative wraps back by the modulus.
  const uint32_t x = *state;
  const uint32_t h = (x / 44488u) * 3399u;
  const uint32_t l = (x % 44488u) * 48271u;
  *state = h < l ? l - h : l - h + 2147483647u;
  return *state;
}

float MinStd::NextInRange(uint32_t* state, float lo, float hi) {
  const float x = static_cast<float>(Next(state));
  return lo + (hi - lo) * x * 0x1p-31f;
}
