// Deterministic random number generators: the KISS generator behind the
// process-wide random functions, and MT19937 for procedural content.
#pragma once

#include <cstdint>

// Marsaglia's KISS generator: four 32-bit words, one step per draw.
class KissRandom {
 public:
  // The state of a generator seeded with 1.
  static constexpr uint32_t kDefaultZ = 12346;
  static constexpr uint32_t kDefaultW = 65436;
  static constexpr uint32_t kDefaultJcong = 12346;
  static constexpr uint32_t kDefaultJsr = 34222;

  KissRandom() = default;
  KissRandom(uint32_t z, uint32_t w, uint32_t jcong, uint32_t jsr) : z_(z), w_(w), jcong_(jcong), jsr_(jsr) {}

  // Seeds from one value: each word is the value plus its constant, or the
  // constant alone where the sum would be 0, so that no word starts at 0.
  void Seed(uint32_t seed);

  // One step: the next 32-bit value.
  uint32_t Next() {
    z_ = 36969u * (z_ & 0xFFFFu) + (z_ >> 16);
    w_ = 18000u * (w_ & 0xFFFFu) + (w_ >> 16);
    jcong_ = 69069u * jcong_ + 1234567u;
    jsr_ ^= jsr_ << 17;
    jsr_ ^= jsr_ >> 13;
    jsr_ ^= jsr_ << 5;
    return (((z_ << 16) + w_) ^ jcong_) + jsr_;
  }
  // value x 2^-32, limited to the largest float below 1 (1 - 2^-24), so
  // that the float is never 1. The value rounds once, to the float nearest
  // it; scaling by 2^-32 is exact, and the limit is a float, so taking the
  // smaller of the two is the same as limiting before the rounding.
  float NextFloat() {
    const float r = static_cast<float>(Next()) * 0x1p-32f;
    return r < 0x1.fffffep-1f ? r : 0x1.fffffep-1f;
  }
  // value x 2^-32 in extended precision: [0, 1), without NextFloat's limit.
  long double NextUnit();
  // a + value mod (b - a + 1); a full 32-bit range gives a + value.
  uint32_t NextRange(uint32_t a, uint32_t b);
  // p = 1 and p = 0 answer without a step; otherwise value < p x 2^32.
  bool Chance(double p);

  uint32_t z() const { return z_; }
  uint32_t w() const { return w_; }
  uint32_t jcong() const { return jcong_; }
  uint32_t jsr() const { return jsr_; }

 private:
  uint32_t z_ = kDefaultZ;
  uint32_t w_ = kDefaultW;
  uint32_t jcong_ = kDefaultJcong;
  uint32_t jsr_ = kDefaultJsr;
};

// The process-wide generator (meant for the RunLoop thread; job code keeps
// its own generator).
KissRandom& GlobalRandom();
void SeedGlobalRandom(int32_t seed);
uint32_t RandomUInt32();
uint32_t RandomUpTo(uint32_t n);
uint32_t RandomBetween(uint32_t a, uint32_t b);
int32_t RandomInt(int32_t n);
int32_t RandomIntRange(int32_t a, int32_t b);
float RandomUnit();
float RandomFloat(float max);
float RandomFloatRange(float min, float max);
bool RandomChance(double p);
bool RandomCoinFlip();

// The minimal standard generator (multiplier 48271, modulus 2^31 - 1, by
// Schrage's decomposition in unsigned 32-bit arithmetic) over a caller-owned
// 32-bit state. Any state is accepted (a state at or above 2^31 steps by the
// same unsigned rule); 0 steps to 2147483647, which then repeats.
class MinStd {
 public:
  // Steps the state in place and answers it.
  static uint32_t Next(uint32_t* state);
  // Steps the state, then lo + (hi - lo) x state x 2^-31 in float
  // arithmetic: a value in [lo, hi), exactly lo when lo = hi.
  static float NextInRange(uint32_t* state, float lo, float hi);
};

// MT19937 with its state kept in reverse order: the word at index 623 - k is
// the generator's state word k, and outputs are taken from the top of the
// array downwards. The output sequence is the standard one for the same
// seeding.
class MersenneTwister {
 public:
  static constexpr int kStateWords = 624;

  MersenneTwister() { Seed(5489); }

  // Standard initialisation (multiplier 1812433253; seed 0 means 5489).
  void Seed(uint32_t seed);
  // Seeds from two values: a zero value is replaced by a constant, equal
  // values are separated, and the two initialisation sequences are combined
  // word by word.
  void SeedPair(uint32_t a, uint32_t b);
  // The next tempered output.
  uint32_t Next();
  // One output x 2^-32 as a float in [0, 1) (limited to the largest float
  // below 1).
  float NextFloat();
  // A double in [0, 1) from two outputs a then b:
  // (a as a signed integer) x 2^-32 + 0.5 + (b AND 0xFFFFF) x 2^-52.
  double NextUnitDouble();
  // A normal deviate by the polar method: each attempt takes v = 2w - 1 and
  // u = 2w' - 1 from two unit doubles (v first, four outputs) until
  // 0 < u^2 + v^2 <= 1; the result is mean + sqrt(-2 ln s / s) x (sigma x v).
  double NextNormal(double mean, double sigma);

  // Published state word k (0..623) as it stands now.
  uint32_t StateWord(int k) const { return state_[kStateWords - 1 - k]; }
  int WordsLeft() const { return left_; }

 private:
  void Twist();

  uint32_t state_[kStateWords];
  int32_t left_ = 0;
};

// The outputs of a MersenneTwister seeded by SeedPair, worked out only as
// far as they are drawn: each of the first 227 outputs reads three words of
// the seeding (its own, the next and the one 397 on), so a few draws need
// the seeding's first 400 words and no twist. From output 227 on it seeds a
// whole generator and steps it past the outputs already taken. The values
// are those of SeedPair then Next, bit for bit.
class PairSeededTwister {
 public:
  PairSeededTwister() = default;
  ~PairSeededTwister();
  PairSeededTwister(const PairSeededTwister&) = delete;
  PairSeededTwister& operator=(const PairSeededTwister&) = delete;

  // Cheap: only the two values are kept.
  void Seed(uint32_t a, uint32_t b);
  uint32_t Next();

 private:
  static constexpr int kHeadOutputs = 227;  // 624 - 397
  uint32_t a_ = 0, b_ = 0;                  // as given
  uint32_t xa_ = 0, xb_ = 0;                // the two seeding sequences at word words_ - 1
  int words_ = 0;                           // seeding words made
  int drawn_ = 0;
  uint32_t word_[MersenneTwister::kStateWords];
  MersenneTwister* whole_ = nullptr;  // past the head, in wholeStorage_
  alignas(MersenneTwister) unsigned char wholeStorage_[sizeof(MersenneTwister)];
};
