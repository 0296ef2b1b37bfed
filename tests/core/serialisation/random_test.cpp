#include "src/core/serialisation/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

namespace {

struct KissState {
  uint32_t z, w, jcong, jsr;
};

KissState StateOf(const KissRandom& r) { return {r.z(), r.w(), r.jcong(), r.jsr()}; }

bool operator==(const KissState& a, const KissState& b) {
  return a.z == b.z && a.w == b.w && a.jcong == b.jcong && a.jsr == b.jsr;
}

// The KISS step written out independently of the class.
uint32_t ReferenceKiss(KissState& s) {
  s.z = 36969u * (s.z & 65535u) + (s.z >> 16);
  s.w = 18000u * (s.w & 65535u) + (s.w >> 16);
  s.jcong = 69069u * s.jcong + 1234567u;
  s.jsr ^= s.jsr << 17;
  s.jsr ^= s.jsr >> 13;
  s.jsr ^= s.jsr << 5;
  return (((s.z << 16) + s.w) ^ s.jcong) + s.jsr;
}

TEST(KissRandomTest, SeedingTable) {
  struct Case {
    int32_t seed;
    KissState expected;
  } cases[] = {
      {1, {12346, 65436, 12346, 34222}},
      {0, {12345, 65435, 12345, 34221}},
      // z and jcong would be 0: they take the constant alone.
      {-12345, {12345, 65435 - 12345, 12345, 34221 - 12345}},
      {-65435, {12345u - 65435u, 65435, 12345u - 65435u, 34221u - 65435u}},
      {-34221, {12345u - 34221u, 65435u - 34221u, 12345u - 34221u, 34221}},
  };
  for (const Case& c : cases) {
    SeedGlobalRandom(c.seed);
    EXPECT_TRUE(StateOf(GlobalRandom()) == c.expected) << "seed " << c.seed;
  }
}

TEST(KissRandomTest, DefaultStateEqualsSeedOne) {
  KissRandom fresh;
  KissRandom seeded;
  seeded.Seed(1);
  EXPECT_TRUE(StateOf(fresh) == StateOf(seeded));
  EXPECT_TRUE((StateOf(fresh) == KissState{12346, 65436, 12346, 34222}));
}

TEST(KissRandomTest, MatchesReferenceSequence) {
  KissRandom r;
  KissState ref{12346, 65436, 12346, 34222};
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(r.Next(), ReferenceKiss(ref)) << "draw " << i;
}

TEST(KissRandomTest, RangeRules) {
  KissRandom r;
  for (int i = 0; i < 1000; ++i) {
    const KissState before = StateOf(r);
    EXPECT_EQ(r.NextRange(5, 5), 5u);
    EXPECT_FALSE(StateOf(r) == before) << "equal bounds still step";
  }
  // The full 32-bit range gives a + value.
  KissRandom a;
  KissRandom b;
  EXPECT_EQ(a.NextRange(7, 6), 7u + b.Next());
  // Bounds are inclusive and nothing falls outside them.
  bool sawLow = false, sawHigh = false;
  for (int i = 0; i < 2000; ++i) {
    const uint32_t v = r.NextRange(10, 13);
    ASSERT_GE(v, 10u);
    ASSERT_LE(v, 13u);
    sawLow |= v == 10;
    sawHigh |= v == 13;
  }
  EXPECT_TRUE(sawLow && sawHigh);
}

TEST(KissRandomTest, ChanceStepsOnlyBetweenTheEnds) {
  KissRandom r;
  const KissState start = StateOf(r);
  EXPECT_TRUE(r.Chance(1.0));
  EXPECT_FALSE(r.Chance(0.0));
  EXPECT_TRUE(StateOf(r) == start);
  KissRandom copy = r;
  const uint32_t value = copy.Next();
  EXPECT_EQ(r.Chance(0.5), value < 0x80000000u);
  EXPECT_TRUE(StateOf(r) == StateOf(copy));
}

TEST(KissRandomTest, FloatIsNeverOne) {
  // A generator whose next value is 0xFFFFFFFF: value x 2^-32 would round to
  // 1.0f without the limit. With z, w and jsr at 0 the value is the next
  // congruential word, so pick jcong with 69069 x jcong + 1234567 = 2^32 - 1.
  uint32_t inverse = 1;  // 69069^-1 mod 2^32 by Newton's iteration
  for (int i = 0; i < 5; ++i) inverse *= 2u - 69069u * inverse;
  ASSERT_EQ(69069u * inverse, 1u);
  KissRandom probe(0, 0, (0xFFFFFFFFu - 1234567u) * inverse, 0);
  KissRandom peek = probe;
  ASSERT_EQ(peek.Next(), 0xFFFFFFFFu);
  const float f = probe.NextFloat();
  EXPECT_LT(f, 1.0f);
  EXPECT_EQ(f, 0.99999994f);

  SeedGlobalRandom(42);
  for (int i = 0; i < 100000; ++i) {
    const float u = RandomUnit();
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
  }
}

TEST(KissRandomTest, FloatDrawsAreTheValueOver2To32RoundedOnceAndLimited) {
  // The float nearest value x 2^-32 (ties to even), worked out in extended
  // precision and limited there to the largest float below 1.
  const auto expected = [](uint32_t value) {
    long double r = static_cast<long double>(value) / 4294967296.0L;
    if (r > 0.999999940395355224609375L) r = 0.999999940395355224609375L;
    return static_cast<float>(r);
  };
  // A generator whose next value is `value`: z, w and jsr at 0 leave the
  // congruential word, 69069 x jcong + 1234567.
  uint32_t inverse = 1;
  for (int i = 0; i < 5; ++i) inverse *= 2u - 69069u * inverse;
  const auto drawing = [inverse](uint32_t value) { return KissRandom(0, 0, (value - 1234567u) * inverse, 0); };
  // Ties and their neighbours where a float's step is 1, 2^8 and 2^7 values
  // (below 2^24, in [2^31, 2^32) and in [2^30, 2^31)), and the top, where
  // the rounding would give 1.
  const uint32_t values[] = {0u,          1u,          0x00FFFFFFu, 0x01000001u, 0x01000003u, 0x40000040u,
                             0x400000C0u, 0x7FFFFFC0u, 0x80000080u, 0x80000081u, 0x80000180u, 0xC000007Fu,
                             0xFFFFFE80u, 0xFFFFFF7Fu, 0xFFFFFF80u, 0xFFFFFF81u, 0xFFFFFFFFu};
  for (uint32_t value : values) {
    KissRandom random = drawing(value);
    KissRandom peek = random;
    ASSERT_EQ(peek.Next(), value);
    const float f = random.NextFloat();
    EXPECT_EQ(f, expected(value)) << std::hex << value;
    EXPECT_LT(f, 1.0f) << std::hex << value;
  }
  KissRandom random;
  random.Seed(2027);
  KissState reference = StateOf(random);
  for (int i = 0; i < 100000; ++i) ASSERT_EQ(random.NextFloat(), expected(ReferenceKiss(reference))) << i;
}

TEST(KissRandomTest, UnitDrawsAreTheValueOver2To32WithoutTheFloatLimit) {
  KissRandom random;
  random.Seed(777);
  KissState reference = StateOf(random);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(random.NextUnit(), static_cast<long double>(ReferenceKiss(reference)) / 4294967296.0L) << i;
  }
  // The largest value stays below 1 and above NextFloat's limit.
  uint32_t inverse = 1;
  for (int i = 0; i < 5; ++i) inverse *= 2u - 69069u * inverse;
  KissRandom top(0, 0, (0xFFFFFFFFu - 1234567u) * inverse, 0);
  const long double u = top.NextUnit();
  EXPECT_EQ(u, 4294967295.0L / 4294967296.0L);
  EXPECT_LT(u, 1.0L);
  EXPECT_GT(u, 0.99999994L);
}

TEST(KissRandomTest, GlobalHelpers) {
  SeedGlobalRandom(99);
  KissRandom ref;
  ref.Seed(99);
  EXPECT_EQ(RandomUInt32(), ref.Next());
  EXPECT_EQ(RandomUpTo(9), ref.Next() % 10);
  EXPECT_EQ(RandomUpTo(0xFFFFFFFFu), ref.Next());
  EXPECT_EQ(RandomBetween(100, 200), 100 + ref.Next() % 101);
  EXPECT_EQ(RandomInt(6), static_cast<int32_t>(ref.Next() % 7));
  EXPECT_EQ(RandomIntRange(-3, 3), static_cast<int32_t>(static_cast<uint32_t>(-3) + ref.Next() % 7));
  EXPECT_EQ(RandomFloat(4.0f), 4.0f * ref.NextFloat());
  const float r = ref.NextFloat();
  EXPECT_EQ(RandomFloatRange(2.0f, 6.0f), 2.0f + r * 4.0f);
  EXPECT_EQ(RandomCoinFlip(), ref.Next() < 0x80000000u);
}

TEST(MersenneTwisterTest, PublishedOutputsForSeed5489) {
  MersenneTwister mt;
  mt.Seed(5489);
  // First outputs of the published generator, and the 10000th.
  EXPECT_EQ(mt.Next(), 3499211612u);
  EXPECT_EQ(mt.Next(), 581869302u);
  EXPECT_EQ(mt.Next(), 3890346734u);
  EXPECT_EQ(mt.Next(), 3586334585u);
  EXPECT_EQ(mt.Next(), 545404204u);
  for (int i = 5; i < 9999; ++i) mt.Next();
  EXPECT_EQ(mt.Next(), 4123659995u);
}

TEST(MersenneTwisterTest, SeedZeroMeans5489) {
  MersenneTwister a;
  MersenneTwister b;
  a.Seed(0);
  b.Seed(5489);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(a.Next(), b.Next());
}

TEST(MersenneTwisterTest, MatchesStandardEngineAcrossSeedsAndTwists) {
  for (uint32_t seed : {1u, 42u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
    MersenneTwister mt;
    mt.Seed(seed);
    std::mt19937 ref(seed);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(mt.Next(), ref()) << "seed " << seed << " draw " << i;
  }
}

// A standard engine started from the state x[i] = xa[i] ^ xb[i] of the two
// initialisation sequences.
std::mt19937 ReferencePair(uint32_t a, uint32_t b) {
  std::ostringstream text;
  uint32_t xa = a, xb = b;
  for (int i = 0; i < 624; ++i) {
    if (i > 0) {
      xa = 1812433253u * (xa ^ (xa >> 30)) + static_cast<uint32_t>(i);
      xb = 1812433253u * (xb ^ (xb >> 30)) + static_cast<uint32_t>(i);
    }
    text << (xa ^ xb) << ' ';
  }
  std::mt19937 engine;
  std::istringstream in(text.str());
  in >> engine;
  return engine;
}

TEST(MersenneTwisterTest, SeedPairTable) {
  struct Case {
    uint32_t a, b;    // arguments
    uint32_t ra, rb;  // values the state is built from
  } cases[] = {
      {1, 2, 1, 2},
      {0x12345678u, 0x9ABCDEF0u, 0x12345678u, 0x9ABCDEF0u},
      {0, 7, 0x53ABCDEFu, 7},
      {7, 0, 7, 0xBAADC0DEu},
      {0, 0, 0x53ABCDEFu, 0xBAADC0DEu},
      {5, 5, 5u - 0x550056u, 5},
      {0x53ABCDEFu, 0, 0x53ABCDEFu, 0xBAADC0DEu},
      {0, 0x53ABCDEFu, 0x53ABCDEFu - 0x550056u, 0x53ABCDEFu},
  };
  for (const Case& c : cases) {
    MersenneTwister mt;
    mt.SeedPair(c.a, c.b);
    std::mt19937 ref = ReferencePair(c.ra, c.rb);
    for (int i = 0; i < 1300; ++i) ASSERT_EQ(mt.Next(), ref()) << c.a << "," << c.b << " draw " << i;
  }
}

// Drawn a few at a time or far past the head, the pair-seeded outputs are
// SeedPair's, for the table's starting values (zero and equal ones among
// them); a second seeding starts over.
TEST(MersenneTwisterTest, APairSeededTwisterDrawsSeedPairsOutputs) {
  const uint32_t pairs[][2] = {{1, 2}, {0, 0}, {5, 5}, {0, 0x53ABCDEFu}, {0x9ABCDEF0u, 0x12345678u}};
  for (const auto& pair : pairs) {
    for (int drawn : {1, 7, 226, 227, 228, 1300}) {
      SCOPED_TRACE(testing::Message() << pair[0] << "," << pair[1] << " drawn " << drawn);
      MersenneTwister whole;
      whole.SeedPair(pair[0], pair[1]);
      PairSeededTwister head;
      head.Seed(7, 9);
      for (int i = 0; i < drawn; ++i) head.Next();
      head.Seed(pair[0], pair[1]);
      for (int i = 0; i < drawn; ++i) ASSERT_EQ(head.Next(), whole.Next()) << "draw " << i;
    }
  }
}

TEST(MersenneTwisterTest, StateKeptInReverseOrder) {
  MersenneTwister mt;
  mt.Seed(5489);
  EXPECT_EQ(mt.WordsLeft(), 624);
  // After the first twist the next output is the tempered word 0.
  uint32_t y = mt.StateWord(0);
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  EXPECT_EQ(mt.Next(), y);
  EXPECT_EQ(mt.WordsLeft(), 623);
}

}  // namespace

// The unit doubles and normal deviates of the generator seeded with 5489
// (worked by hand from its first outputs 3499211612, 581869302, ...).
TEST(MersenneTwisterTest, UnitDoublesFromTwoOutputs) {
  MersenneTwister mt;
  mt.Seed(5489);
  const double expected[] = {0.3147236921158174, 0.4057919341593943, 0.6269868119811617, 0.41337585573909785};
  for (double e : expected) EXPECT_EQ(mt.NextUnitDouble(), e);
}

TEST(MersenneTwisterTest, NormalDeviatesByThePolarMethod) {
  MersenneTwister mt;
  mt.Seed(5489);
  // The fourth attempt (outputs 12 to 15) has s = 1.13 and is drawn again:
  // the fourth deviate takes eight outputs.
  const double expected[] = {-1.670278295448944, 1.7943555505636473, -1.0109483124263867, -2.2894435104035353};
  for (double e : expected) EXPECT_DOUBLE_EQ(mt.NextNormal(0.0, 1.0), e);
  EXPECT_EQ(mt.Next(), 676943009u) << "output 20 follows the rejected attempt";

  // Mean and deviation scale the same draw.
  MersenneTwister scaled;
  scaled.Seed(5489);
  EXPECT_DOUBLE_EQ(scaled.NextNormal(3.0, 2.0), 3.0 + 2.0 * expected[0]);

  // Over many draws the deviates have the asked mean and deviation.
  MersenneTwister many;
  many.SeedPair(17, 99);
  double sum = 0, squares = 0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const double x = many.NextNormal(0.3, 0.5);
    sum += x;
    squares += x * x;
  }
  const double mean = sum / n;
  EXPECT_NEAR(mean, 0.3, 0.02);
  EXPECT_NEAR(std::sqrt(squares / n - mean * mean), 0.5, 0.02);
}

TEST(MinStdTest, StepsAndRanges) {
  // Park and Miller's sequence from 1 with multiplier 48271.
  uint32_t state = 1;
  EXPECT_EQ(MinStd::Next(&state), 48271u);
  EXPECT_EQ(MinStd::Next(&state), 182605794u);
  EXPECT_EQ(MinStd::Next(&state), 1291394886u);

  struct Case {
    uint32_t state;  // before the step
    uint32_t next;
  } steps[] = {
      {2147483646u, 2147435376u},  // the largest proper state: -48271 mod m
      {0, 2147483647u},            // the unsigned rule's answer for 0
      {3000000000u, 1735231849u},  // a hash seed above 2^31 steps unsigned
  };
  for (const Case& c : steps) {
    uint32_t s = c.state;
    EXPECT_EQ(MinStd::Next(&s), c.next) << c.state;
  }

  // lo + (hi - lo) x state x 2^-31 in float, from the stepped state.
  uint32_t a = 1;
  EXPECT_EQ(MinStd::NextInRange(&a, 0.0f, 1.0f), 48271.0f * 0x1p-31f);
  EXPECT_EQ(a, 48271u);
  EXPECT_EQ(MinStd::NextInRange(&a, -3.0f, 5.0f), -3.0f + 8.0f * static_cast<float>(182605794u) * 0x1p-31f);
  // Equal bounds answer the bound and still step.
  EXPECT_EQ(MinStd::NextInRange(&a, 2.5f, 2.5f), 2.5f);
  EXPECT_EQ(a, 1291394886u);
  // Reversed bounds run from lo towards hi.
  uint32_t b = 1;
  EXPECT_EQ(MinStd::NextInRange(&b, 1.0f, 0.0f), 1.0f - 48271.0f * 0x1p-31f);
}
