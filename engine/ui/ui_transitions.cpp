/*
 * Easing equations that map a time t in 0..d to a value moving from b towards b + c, picked by
 * index through UITransitionAt. They keep no state, and d must not be 0 because they divide by it.
 * Many InOut forms scale t to 0..2, so the halves split at 1. OutIn derives a family's fourth
 * variant from its Out and In equations, and the order of kTransitions fixes the index of each.
 */
#include "engine/ui/ui_transitions.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBack = 1.70158;
constexpr double kBackInOut = 2.5949094;

double Linear(double t, double b, double c, double d) { return c * t / d + b; }

// Dips below the start first: at t = d/2 the factor is 0.25 * (2.70158 * 0.5 - 1.70158), about
// -0.088, so results can leave the range b..b + c.
double BackIn(double t, double b, double c, double d) {
  t /= d;
  return c * t * t * ((kBack + 1) * t - kBack) + b;
}
double BackOut(double t, double b, double c, double d) {
  t = t / d - 1;
  return c * (t * t * ((kBack + 1) * t + kBack) + 1) + b;
}
double BackInOut(double t, double b, double c, double d) {
  t /= d / 2;
  if (t < 1) return c / 2 * (t * t * ((kBackInOut + 1) * t - kBackInOut)) + b;
  t -= 2;
  return c / 2 * (t * t * ((kBackInOut + 1) * t + kBackInOut) + 2) + b;
}

// Four parabolas that meet at full height. 7.5625 is 2.75 squared, so the first reaches 1 at t =
// 1/2.75; the second bottoms out at 0.75 and is back at 0.25 + 0.75 = 1 at 2/2.75.
double BounceOut(double t, double b, double c, double d) {
  t /= d;
  if (t < 1 / 2.75) return c * (7.5625 * t * t) + b;
  if (t < 2 / 2.75) {
    t -= 1.5 / 2.75;
    return c * (7.5625 * t * t + 0.75) + b;
  }
  if (t < 2.5 / 2.75) {
    t -= 2.25 / 2.75;
    return c * (7.5625 * t * t + 0.9375) + b;
  }
  t -= 2.625 / 2.75;
  return c * (7.5625 * t * t + 0.984375) + b;
}
// BounceOut run backwards in time and flipped; it gets 0 as start so that b is added only once.
double BounceIn(double t, double b, double c, double d) { return c - BounceOut(d - t, 0, c, d) + b; }
double BounceInOut(double t, double b, double c, double d) {
  if (t < d / 2) return BounceIn(t * 2, 0, c, d) * 0.5 + b;
  return BounceOut(t * 2 - d, 0, c, d) * 0.5 + c * 0.5 + b;
}

double CircIn(double t, double b, double c, double d) {
  t /= d;
  // Needs t within 0..d: beyond d the root's argument is negative and the result is NaN.
  return -c * (std::sqrt(1 - t * t) - 1) + b;
}
double CircOut(double t, double b, double c, double d) {
  t = t / d - 1;
  return c * std::sqrt(1 - t * t) + b;
}
double CircInOut(double t, double b, double c, double d) {
  t /= d / 2;
  if (t < 1) return -c / 2 * (std::sqrt(1 - t * t) - 1) + b;
  t -= 2;
  return c / 2 * (std::sqrt(1 - t * t) + 1) + b;
}

double CubicIn(double t, double b, double c, double d) {
  t /= d;
  return c * t * t * t + b;
}
double CubicOut(double t, double b, double c, double d) {
  t = t / d - 1;
  return c * (t * t * t + 1) + b;
}
double CubicInOut(double t, double b, double c, double d) {
  t /= d / 2;
  if (t < 1) return c / 2 * t * t * t + b;
  t -= 2;
  return c / 2 * (t * t * t + 2) + b;
}

double ElasticIn(double t, double b, double c, double d) {
  // The exact tests pin both ends; the formula alone would start about 0.0005c off, as the sine is
  // still scaled by 2^-10 there.
  if (t == 0) return b;
  t /= d;
  if (t == 1) return b + c;
  // s is a quarter period, which puts the sine at -1 when the shifted t is 0, so the curve arrives
  // at b + c.
  const double p = d * 0.3, s = p / 4;
  t -= 1;
  return -(c * std::pow(2.0, 10 * t) * std::sin((t * d - s) * (2 * kPi) / p)) + b;
}
double ElasticOut(double t, double b, double c, double d) {
  if (t == 0) return b;
  t /= d;
  if (t == 1) return b + c;
  const double p = d * 0.3, s = p / 4;
  return c * std::pow(2.0, -10 * t) * std::sin((t * d - s) * (2 * kPi) / p) + c + b;
}
double ElasticInOut(double t, double b, double c, double d) {
  if (t == 0) return b;
  t /= d / 2;
  // t now runs over 0..2, so the end is 2, not 1.
  if (t == 2) return b + c;
  const double p = d * 0.45, s = p / 4;
  t -= 1;
  if (t < 0) return -0.5 * (c * std::pow(2.0, 10 * t) * std::sin((t * d - s) * (2 * kPi) / p)) + b;
  return c * std::pow(2.0, -10 * t) * std::sin((t * d - s) * (2 * kPi) / p) * 0.5 + c + b;
}

double ExpoIn(double t, double b, double c, double d) {
  return t == 0 ? b : c * std::pow(2.0, 10 * (t / d - 1)) + b - c * 0.001;
}
double ExpoOut(double t, double b, double c, double d) {
  // 1.001 * (1 - 2^-10) is slightly above 1, so the end is returned exactly instead.
  return t == d ? b + c : c * 1.001 * (1 - std::pow(2.0, -10 * t / d)) + b;
}
double ExpoInOut(double t, double b, double c, double d) {
  if (t == 0) return b;
  if (t == d) return b + c;
  t /= d / 2;
  if (t < 1) return c / 2 * std::pow(2.0, 10 * (t - 1)) + b - c * 0.0005;
  return c / 2 * 1.0005 * (2 - std::pow(2.0, -10 * (t - 1))) + b;
}

double QuadIn(double t, double b, double c, double d) {
  t /= d;
  return c * t * t + b;
}
double QuadOut(double t, double b, double c, double d) {
  t /= d;
  return -c * t * (t - 2) + b;
}
double QuadInOut(double t, double b, double c, double d) {
  t /= d / 2;
  if (t < 1) return c / 2 * t * t + b;
  // Shifted by 1, not 2 as in the cubic form, because t * (t - 2) already holds the other offset:
  // t = 2 becomes 1 and gives -c/2 * -2 = c.
  t -= 1;
  return -c / 2 * (t * (t - 2) - 1) + b;
}

double QuartIn(double t, double b, double c, double d) {
  t /= d;
  return c * t * t * t * t + b;
}
double QuartOut(double t, double b, double c, double d) {
  t = t / d - 1;
  // An even power loses the sign of t - 1, hence the negated form: at t = d/2 it gives -c *
  // (0.0625 - 1) = 0.9375c.
  return -c * (t * t * t * t - 1) + b;
}
double QuartInOut(double t, double b, double c, double d) {
  t /= d / 2;
  if (t < 1) return c / 2 * t * t * t * t + b;
  t -= 2;
  return -c / 2 * (t * t * t * t - 2) + b;
}

double QuintIn(double t, double b, double c, double d) {
  t /= d;
  return c * t * t * t * t * t + b;
}
double QuintOut(double t, double b, double c, double d) {
  t = t / d - 1;
  return c * (t * t * t * t * t + 1) + b;
}
double QuintInOut(double t, double b, double c, double d) {
  t /= d / 2;
  if (t < 1) return c / 2 * t * t * t * t * t + b;
  t -= 2;
  return c / 2 * (t * t * t * t * t + 2) + b;
}

double SineIn(double t, double b, double c, double d) { return -c * std::cos(t / d * (kPi / 2)) + c + b; }
double SineOut(double t, double b, double c, double d) { return c * std::sin(t / d * (kPi / 2)) + b; }
double SineInOut(double t, double b, double c, double d) { return -c / 2 * (std::cos(kPi * t / d) - 1) + b; }

// The out equation over the first half, the in equation over the second.
template <UITransition In, UITransition Out>
double OutIn(double t, double b, double c, double d) {
  // Each half runs a whole equation over d with half the change, and they meet at b + c/2. With
  // the Quad pair, b = 0, c = 100 and d = 10, t = 2.5 gives QuadOut(5, 0, 50, 10) = 37.5 and t =
  // 7.5 gives QuadIn(5, 50, 50, 10) = 62.5.
  if (t < d / 2) return Out(t * 2, b, c / 2, d);
  return In(t * 2 - d, b + c / 2, c / 2, d);
}

#define UI_FAMILY(In, Out, InOut) In, Out, InOut, OutIn<In, Out>

// Linear is index 0, then each family takes four places: in, out, in-out, out-in. CubicIn, in the
// fourth family, is 1 + 3 * 4 = 13. Inserting or moving a family renumbers those after it.
const UITransition kTransitions[kUITransitionCount] = {
    Linear,
    UI_FAMILY(BackIn, BackOut, BackInOut),
    UI_FAMILY(BounceIn, BounceOut, BounceInOut),
    UI_FAMILY(CircIn, CircOut, CircInOut),
    UI_FAMILY(CubicIn, CubicOut, CubicInOut),
    UI_FAMILY(ElasticIn, ElasticOut, ElasticInOut),
    UI_FAMILY(ExpoIn, ExpoOut, ExpoInOut),
    UI_FAMILY(QuadIn, QuadOut, QuadInOut),
    UI_FAMILY(QuartIn, QuartOut, QuartInOut),
    UI_FAMILY(QuintIn, QuintOut, QuintInOut),
    UI_FAMILY(SineIn, SineOut, SineInOut),
};

#undef UI_FAMILY

}  // namespace

// An index past the table gives null, so test the result before calling it.
UITransition UITransitionAt(uint32_t index) { return index < kUITransitionCount ? kTransitions[index] : nullptr; }
