/*
 * Bends a driven value with a fixed set of small distortions, so that a motion is not perfectly
 * even. The constructor derives the quirks from a seed made of the driven name; Start subscribes
 * the pass and resolves the input, and each Step runs the current input through Pull and writes it
 * back.
 */
#include "game/kinematics/motion_quirk.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/generic_param_table.h"
#include "engine/objects/random_service.h"
#include "game/interfaces/kinematic_rig.h"

struct MotionQuirkPasses {
  using Step =
      UpdatePass<KinematicMotionQuirk, &KinematicMotionQuirk::slot_, const float&, &KinematicMotionQuirk::Step>;
};

namespace {

const MotionQuirkPasses::Step kMotionQuirkPass;

constexpr double kQuirkTwoPi = 6.283185307179586;

// x mod m for m > 0 (x - m * floor(x / m)); 0 for an empty modulus.
double QuirkMod(double x, double m) { return m > 0.0 ? x - m * std::floor(x / m) : 0.0; }

// The numbered draws of one seed.
class QuirkDraws {
 public:
  explicit QuirkDraws(uint32_t seed) : seed_(seed) {}
  uint32_t Raw() { return RandomService::Draw(seed_ + next_++); }
  // Gives steps of a millionth from 0 up to 0.999999, never 1.
  double Unit() { return static_cast<double>(Raw() % 1000000u) * 0.000001; }

 private:
  uint32_t seed_;
  uint32_t next_ = 0;
};

}  // namespace

uint32_t KinematicMotionQuirk::SeedOf(const char* name) {
  uint32_t seed = 0;
  for (const char* c = name; c != nullptr && *c != '\0'; ++c) {
    // Wraps modulo 2^32. "ab" gives 97 * 33 + 98 = 3299. The signed char cast makes bytes above
    // 127 count as negative on every platform, which keeps the seed the same.
    seed = seed * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
  }
  return seed;
}

KinematicMotionQuirk::KinematicMotionQuirk(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : KinematicActivity(owner, block, words) {
  const char* multiplierName = ParamName(1);
  float multiplier = 1.0f;
  if (multiplierName != nullptr && Params() != nullptr) {
    if (const float* value = Params()->GetOrInsertFloat(multiplierName, 1.0f)) multiplier = *value;
  }
  QuirkDraws draws(SeedOf(ParamName(0)));
  const double first = static_cast<double>(draws.Raw()) * 0.001;
  // The count comes from the thousandths of the first draw: 1234 gives 0.234, and with a
  // multiplier of 10 and a density of 1 that is 2.34, so two quirks of strength 1 and one of about
  // 0.34.
  double n = (first - std::floor(first)) * multiplier * ParamFloat(2);
  // A count that is not a number gives no quirks; an absurd density no
  // more than kMaxQuirks.
  while (n > 0.0 && quirks_.size() < kMaxQuirks) {
    const double strength = std::min(n, 1.0);
    n -= strength;
    const double u0 = draws.Unit();
    // The width is the draw modulo 0.5: 0.7 gives 0.2. A start draw of 0.9 modulo 0.8 then gives
    // the window 0.1 to 0.3, or -0.9 to -0.7 after an even sign draw. The order of draws is part
    // of the result; swapping two changes the quirks.
    const double w = u0 - 0.5 * std::floor(2.0 * u0);
    double s = QuirkMod(draws.Unit(), 1.0 - w);
    if ((draws.Raw() & 1u) == 0) s -= 1.0;
    Quirk q;
    q.windowStart = static_cast<float>(s);
    q.windowEnd = static_cast<float>(s + w);
    q.rampInEnd = static_cast<float>(s + 0.1 * w);
    q.rampOutStart = static_cast<float>(s + w - 0.1 * w);
    q.strength = static_cast<float>(strength);
    q.target = static_cast<float>(s + QuirkMod(draws.Unit(), w));
    q.amplitude = static_cast<float>(QuirkMod(draws.Unit(), w));
    const uint32_t r = draws.Raw();
    const double span = static_cast<double>(q.rampOutStart) - q.rampInEnd;
    // An empty window is never entered; its frequency is left at 0.
    q.frequency = span > 0.0 ? static_cast<float>(static_cast<double>(r % 3u) * kQuirkTwoPi / span) : 0.0f;
    quirks_.push_back(q);
  }
  SubscriberSlot::MoveToList(slot_, DriveHub(), kMotionQuirkPass, static_cast<int32_t>(Param(3)));
}

// Repeats what Stop does, so an activity destroyed while started does not leave its slot
// subscribed.
KinematicMotionQuirk::~KinematicMotionQuirk() { SubscriberSlot::Unsubscribe(slot_, DriveHub(), kMotionQuirkPass); }

void KinematicMotionQuirk::Start() {
  SubscriberSlot::Subscribe(slot_, DriveHub(), kMotionQuirkPass);
  ResolveDriven(ParamName(0), nullptr);
}

void KinematicMotionQuirk::Stop() { SubscriberSlot::Unsubscribe(slot_, DriveHub(), kMotionQuirkPass); }

float KinematicMotionQuirk::Pull(const std::vector<Quirk>& quirks, float value) {
  float v = value;
  // Each quirk sees the value the one before it left, so their order matters.
  for (const Quirk& q : quirks) {
    if (!(q.windowStart < v && v < q.windowEnd)) continue;
    float g = 1.0f;
    if (v < q.rampInEnd) {
      // Rises from 0 to 1 over the first tenth of the window: with the window 0.1 to 0.3, 0.11
      // gives 0.5. The other branch falls back to 0 at the end, so the pull has no jump at either
      // edge.
      g = (v - q.windowStart) / (q.rampInEnd - q.windowStart);
    } else if (v > q.rampOutStart) {
      g = (v - q.windowEnd) / (q.rampOutStart - q.windowEnd);
    }
    v += g * (std::sin((v - q.rampInEnd) * q.frequency) * q.amplitude + q.target - v) * q.strength;
  }
  return v;
}

bool KinematicMotionQuirk::Step(const float&) {
  if (input_ != nullptr) *input_ = Pull(quirks_, *input_);
  return false;
}
