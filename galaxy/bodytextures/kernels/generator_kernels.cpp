// The CPU kernels of the "NoiseGenerators" techniques that sample noise,
// Voronoi cells, curl and curl flow, stripes, swirls, dots, lineae, random numbers and texture
// channels ("noisegen.N"). Each texel maps to its point on the sphere, adds
// the warp offsets where the technique warps, and evaluates the shared
// maths. Counts taken from constants and texels are capped.
#include <algorithm>
#include <cmath>
#include <string>

#include "galaxy/bodytextures/kernels/kernel_support.h"
#include "galaxy/bodytextures/noise_maths.h"

namespace noise_kernels {
namespace {

using noise::Float3;
namespace g = generators;

// What one texel's evaluation shares: the inputs, the constants and the quad coordinate. It holds
// the inputs by reference, so it must not outlive the kernel call.
struct GenTexel {
  const sd3d::KernelInputs& inputs;
  Constants k;
  float u, v;
  uint32_t seed;
  bool invert;

  // Parameters come from input textures read at the texel's own coordinate, so they can vary
  // across the map.
  float In(uint32_t slot) const { return SampleRed(inputs, slot, u, v); }
  Float3 Point() const {
    float cam[4];
    k.Floats(g::kCam, 4, cam);
    return noise::SpherePoint(u, v, cam);
  }
  Float3 Warp() const { return Float3{In(g::kWarpSlot), In(g::kWarpSlot + 1), In(g::kWarpSlot + 2)}; }
  // The count drives loops that run for each texel, hence the cap.
  int32_t Octaves() const { return noise::CappedOctaves(k.Int(g::kOctaves)); }
  int32_t Iterations() const { return noise::CappedIterations(k.Int(g::kIterations)); }
};

constexpr float kPi = noise::kPi;

// Sums octaves of simplex noise, each with its own seed so that the octaves do not repeat one
// pattern. Lacunarity scales the point and persistence the amplitude from one octave to the next.
float Perlin(const GenTexel& t, Float3 q, bool billow) {
  const float lacunarity = t.In(1), persistence = t.In(2);
  float v = billow ? 0.5f : 0.0f, a = 1.0f;
  Float3 p = q;
  const int32_t octaves = t.Octaves();
  for (int32_t i = 0; i < octaves; ++i) {
    const float n = 32.0f * noise::Simplex(p, t.seed + static_cast<uint32_t>(i));
    // Billow folds the noise at zero: 0 becomes −1, and both 1 and −1 become 1. The start value of
    // 0.5 above lifts the sum to offset the fold.
    v += (billow ? 2.0f * std::fabs(n) - 1.0f : n) * a;
    p = p * lacunarity;
    a *= persistence;
  }
  return v;
}

float Ridged(const GenTexel& t, Float3 q) {
  const float lacunarity = t.In(1);
  float sum = 0.0f, weight = 1.0f, a = 1.0f;
  Float3 p = q;
  const int32_t octaves = t.Octaves();
  for (int32_t i = 0; i < octaves; ++i) {
    // Ridges lie where the noise crosses zero, as 1 − |noise| peaks there.
    const float n = 1.0f - std::fabs(32.0f * noise::Simplex(p, t.seed + static_cast<uint32_t>(i)));
    const float signal = n * n * weight;
    // The signal of one octave limits the next, so fine detail gathers on the ridges: a noise of
    // 0.6 gives n = 0.4, a signal of 0.16 and a weight of only 0.32 for the following octave.
    weight = std::min(2.0f * signal, 1.0f);
    sum += signal * a;
    p = p * lacunarity;
    // The amplitude falls by the lacunarity itself; this technique reads no persistence.
    a /= lacunarity;
  }
  // Maps a sum of 0 to −1, which is also the result when there is no octave.
  return 2.0f * sum - 1.0f;
}

// Draws one round spot per Voronoi cell. The point q comes in already multiplied by the frequency,
// so n·frequency is the cell's feature projected onto the scaled sphere.
float VoronoiDiscrete(const GenTexel& t, Float3 q, float frequency) {
  const float probability = t.In(1);
  const Float3 f = noise::NearestFeatures(q, t.seed).nearest;
  const Float3 n = noise::Normalize(f);
  const float m = noise::NeighbourFeatureDistance2(f, t.seed);
  // Half the distance to the neighbouring feature, less the shift caused by the projection, keeps
  // the spot inside its own cell. A shift larger than that leaves a radius of 0.
  const float radius = std::max(0.0f, std::sqrt(m * 0.25f) - noise::Length(n * frequency - f));
  // With a radius of 0 the quotient is infinite, or NaN at the very centre; std::min with 1 as its
  // first argument gives 1 for both, so the spot vanishes.
  const float shape = 1.0f - std::min(1.0f, noise::Length(n * frequency - q) / radius);
  // The draw depends on the feature alone, so a spot is present or missing as a whole.
  const float present = probability >= noise::R01(noise::HashAt(f, t.seed)) ? 1.0f : 0.0f;
  return 2.0f * shape * present - 1.0f;
}

// Carries the point along a curl field for some iterations and returns the total displacement, not
// the end point. All octaves of an iteration read the same p, which moves only after they are
// summed.
Float3 Curl(const GenTexel& t, Float3 p0) {
  const float lacunarity = t.In(1), speed = t.In(2);
  Float3 p = p0;
  Float3 total{0.0f, 0.0f, 0.0f};
  const int32_t iterations = t.Iterations(), octaves = t.Octaves();
  for (int32_t r = 0; r < iterations; ++r) {
    Float3 velocity{0.0f, 0.0f, 0.0f};
    float f = 1.0f;
    for (int32_t o = 0; o < octaves; ++o) {
      Float3 grad[3];
      for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t s = t.seed + k;
        // These gradients are taken at scaled points without multiplying by the scale, which
        // equals the gradient of a potential whose parts at 1, 2 and 4 times the frequency have
        // amplitudes 1, 1/2 and 1/4.
        grad[k] = (noise::SimplexGradient(p * f, s) + noise::SimplexGradient(p * (2.0f * f), s) +
                   noise::SimplexGradient(p * (4.0f * f), s)) *
                  32.0f;
      }
      // The curl of the vector potential whose x, y and z parts use the seeds seed, seed + 1 and
      // seed + 2.
      const Float3 curl{grad[2].y - grad[1].z, grad[0].z - grad[2].x, grad[1].x - grad[0].y};
      // Finer octaves move the point less: with a lacunarity of 2 the weights are 1, 0.63 and
      // 0.40.
      velocity = velocity + curl * (speed * std::pow(f, -2.0f / 3.0f));
      f *= lacunarity;
    }
    p = p + velocity;
    total = total + velocity;
  }
  return total;
}

// The curl flow of a planet's clouds: the curl of three potentials summed
// over octaves at the point of the quad coordinate itself (no camera),
// weighted f^(-2/3) and normalised by the weights; packed 0.5 + 0.5 x into
// red, green and blue. With no octave the flow is zero (grey), not 0 / 0.
bool CurlFlow(const GenTexel& t, float (*out)[4]) {
  const float lambda = 2.0f * kPi * t.u, theta = kPi * t.v;
  const Float3 P = Float3{std::sin(theta) * std::cos(lambda), std::cos(theta), std::sin(theta) * std::sin(lambda)} *
                   t.k.Float(g::kFrequency);
  // Frequency and lacunarity are constants here, whereas Curl takes them from input slots.
  const float lacunarity = t.k.Float(g::kLacunarity);
  Float3 c{0.0f, 0.0f, 0.0f};
  float f = 1.0f, total = 0.0f;
  const int32_t octaves = t.Octaves();
  for (int32_t o = 0; o < octaves; ++o) {
    const float a = std::pow(f, -2.0f / 3.0f);
    Float3 grad[3];
    for (uint32_t k = 0; k < 3; ++k) {
      const uint32_t s = t.seed + k;
      const Float3 q = P * f;
      grad[k] =
          (noise::SimplexGradient(q, s) + noise::SimplexGradient(q * 2.0f, s) + noise::SimplexGradient(q * 4.0f, s)) *
          32.0f;
    }
    c = c + Float3{grad[2].y - grad[1].z, grad[0].z - grad[2].x, grad[1].x - grad[0].y} * a;
    // Dividing by the sum of the weights keeps the strength of the flow comparable whatever the
    // number of octaves.
    total += a;
    f *= lacunarity;
  }
  const Float3 n = total != 0.0f ? c * (0.0942857116f / total) : Float3{0.0f, 0.0f, 0.0f};
  // Inversion negates the packed values and alpha, not the flow before packing: 0.75 becomes
  // −0.75.
  const float sign = t.invert ? -1.0f : 1.0f;
  out[0][0] = sign * (0.5f + 0.5f * n.x);
  out[0][1] = sign * (0.5f + 0.5f * n.y);
  out[0][2] = sign * (0.5f + 0.5f * n.z);
  out[0][3] = sign;
  return true;
}

// Turns the angle between the point and a rotated axis into a stripe number from 0 to frequency,
// then shifts it by the input and the displacement. Only the x and y parts of the point enter the
// axis product.
float StripeCoordinate(const GenTexel& t, Float3 p, float frequency, float in, float displacement) {
  const Float3 n = noise::Normalize(p);
  const float y = t.k.Float(g::kRotation + 16) * n.x + t.k.Float(g::kRotation + 20) * n.y;
  return std::acos(std::clamp(y, -1.0f, 1.0f)) * frequency / kPi + in + displacement;
}

float Stripe(const GenTexel& t, Float3 p) {
  const float spacing = t.In(2);
  const float v = StripeCoordinate(t, p, t.In(1), t.In(0), t.In(3));
  float f = std::fabs(v) - std::floor(std::fabs(v));
  // The fraction keeps the sign of v. A coordinate of −0.3 gives tri = −0.6, so with a spacing
  // from 0 to below 1 the saturate yields 0 and negative coordinates carry no stripe.
  if (v < 0.0f) f = -f;
  const float tri = 1.0f - 2.0f * std::fabs(f - 0.5f);
  // Cuts away the spacing and stretches the rest back to 0 to 1: with a spacing of 0.5, a tri of
  // 0.75 gives 0.5.
  return noise::Saturate((tri - spacing) / (1.0f - spacing));
}

// Hashes the stripe's whole number only, so the texels of a stripe, and those of its neighbours
// blending towards it, get the same height.
float StripeHeight(float k, uint32_t s) {
  const int32_t i = noise::TruncToInt(k);
  return noise::R01(noise::Hash(i, i, i, noise::TruncToInt(k * k), s));
}

float Stripes2(const GenTexel& t, Float3 p) {
  const float spacing = t.In(2), coverage = t.In(3), heightRange = t.In(5);
  const float v = StripeCoordinate(t, p, t.In(1), t.In(0), t.In(4));
  const float k = std::floor(v);
  const float f = v - k - 0.5f;
  // The neighbour on the nearer side: v = 3.2 lies in stripe 3 with f = −0.3, so it blends with
  // stripe 2.
  const float k2 = f < 0.0f ? k - 1.0f : k + 1.0f;
  const float a = noise::Saturate((1.0f - 2.0f * std::fabs(f) - spacing) / (1.0f - spacing));
  // Coverage widens the flat top of the stripe: at 0.5, every a from 0.5 up gives 1, and a = 0.25
  // gives 0.5.
  const float b = (noise::Saturate(a + coverage) - coverage) / (1.0f - coverage);
  // At a stripe's edge b is 0 and the result is the mean of both heights. The neighbour reaches
  // the same mean from its side, so the edge has no step.
  return heightRange * noise::Lerp(StripeHeight(k2, t.seed), StripeHeight(k, t.seed), 0.5f + 0.5f * b);
}

// Puts one swirl into each cube of a grid and returns how far it moves the point, zero outside the
// swirl.
Float3 Swirl(const GenTexel& t, Float3 P) {
  const float frequency = t.In(0), size = t.In(1), speed = t.In(2);
  const Float3 p = P * frequency;
  const Float3 cell = noise::Floor(p);
  // Limits the jitter so that the swirl fits its cube and no neighbouring cube needs a search. At
  // size 0.6 the spread is 0.2 and the radius 0.3: with R11 within ±1 the centre stays between 0.3
  // and 0.7, and the swirl between 0 and 1.
  const float spread = (1.0f - size) / 2.0f;
  const Float3 centre{cell.x + 0.5f + spread * noise::R11(noise::HashAt(cell, t.seed)),
                      cell.y + 0.5f + spread * noise::R11(noise::HashAt(cell, t.seed + 1)),
                      cell.z + 0.5f + spread * noise::R11(noise::HashAt(cell, t.seed + 2))};
  const float d = noise::Length(centre - p);
  const float r = size / 2.0f;
  // Written as a negation so that NaN also leaves here; a size of 0 leaves too, before the
  // division by r.
  if (!(d < r)) return Float3{0.0f, 0.0f, 0.0f};
  const Float3 n = noise::Normalize(centre);
  const float w = (r - d) / r;
  const float omega = speed * (w * w * w);
  // Turns the unscaled point about the axis from the origin through the swirl's centre, so its
  // distance from the origin is kept. The cubic falloff makes the turn vanish at the rim.
  return noise::Rotate(P, n, omega) - P;
}

// One latitude band's swirl as seen from a texel: the centre (thetaC, lambdaC), the half extents A
// and w·π, and the texel's offsets from the centre. E is the ellipse value, below 1 inside the
// swirl.
struct Band {
  float theta, lambda, dTheta, dLambda, A, w, piPrime, E, thetaC, lambdaC, u3, power;
  Float3 n;
};

// The band quantities of the swirl-band techniques; inputs from slot `first`:
// widthMin, widthMax, heightMin, heightMax (frequency in slot 0, power in `powerSlot`).
Band BandAt(const GenTexel& t, Float3 P, uint32_t first, uint32_t powerSlot) {
  Band b;
  const float frequency = t.In(0);
  b.power = t.In(powerSlot);
  b.n = noise::Normalize(P);
  b.lambda = std::atan2(b.n.z, b.n.x);
  b.theta = std::acos(std::clamp(b.n.y, -1.0f, 1.0f));
  // The band index, with each band π/frequency high. The hashes use it without the longitude, so
  // every texel of a band sees the same single swirl.
  const int32_t k = noise::TruncToInt(std::floor(b.theta * frequency / kPi));
  const float u0 = noise::R01(noise::Hash(0, k, 0, 0, t.seed));
  const float u1 = noise::R01(noise::Hash(0, k, 0, 0, t.seed + 1));
  b.u3 = noise::R01(noise::Hash(0, k, 0, 0, t.seed + 3));
  const float h = noise::Lerp(t.In(first + 2), t.In(first + 3), u1);
  // Width and height are mixed by the same draw u1, so a band near its greatest height is also
  // near its greatest width.
  b.w = noise::Lerp(t.In(first), t.In(first + 1), u1) / frequency;
  const float half = kPi / (2.0f * frequency);
  // The swirl moves off the band's middle by part of the free space, and A shrinks to match. With
  // h = 0.5 and u3 = 1 the shift is half/2 and A is half/4, which reaches 3/4 of half and stays in
  // the band.
  b.thetaC = (static_cast<float>(k) + 0.5f) * kPi / frequency + half * b.u3 * (1.0f - h);
  b.A = half * (1.0f - (1.0f - h) * b.u3) * h;
  b.lambdaC = 2.0f * kPi * u0;
  b.dTheta = b.theta - b.thetaC;
  // atan2 gives −π to π but lambdaC runs from 0 to 2π, so the second term finds the short way
  // across the seam: −3 and 3 are about 0.28 apart, not 6.
  b.dLambda = std::min(std::fabs(b.lambda - b.lambdaC), std::fabs(b.lambda - b.lambdaC + 2.0f * kPi));
  // A higher power widens the affected area: the factor is 7 at power 0 and 2 at power 1.
  b.piPrime = 5.0f * (1.0f - b.power) + 2.0f;
  const float wp = b.w * kPi;
  b.E = b.dTheta * b.dTheta / (b.A * b.A) + b.dLambda * b.dLambda / (wp * wp);
  return b;
}

// Adds two displacements, both measured from the normalised point: a pull towards the swirl's
// latitude and a turn about its centre.
Float3 SwirlBands(const GenTexel& t, Float3 P) {
  const Band b = BandAt(t, P, 3, 7);
  const float wp = b.w * kPi;
  const float sigma = noise::Saturate(b.piPrime * b.dTheta * b.dTheta / (b.A * b.A) +
                                      std::pow(b.piPrime * b.dLambda * b.dLambda / (4.0f * wp * wp), 0.8f));
  // At the centre sigma is 0 and the latitude becomes thetaC; from sigma = 1 outwards the latitude
  // is unchanged and the pull is zero.
  const float thetaPrime = b.thetaC + b.dTheta * sigma * sigma * (3.0f - 2.0f * sigma);
  const Float3 q = noise::Normalize(Float3{std::sin(thetaPrime) * std::cos(b.lambda), std::cos(thetaPrime),
                                           std::sin(thetaPrime) * std::sin(b.lambda)});
  Float3 result = q - b.n;
  if (b.E < 1.0f) {
    const float speed = noise::Lerp(t.In(1), t.In(2), b.u3);
    // E is below 1 here, so pow gets a positive base. The exponent runs from 56 at power 0 to 6 at
    // power 1, which spreads the turn out from the centre.
    const float omega = speed * std::pow(1.0f - b.E, 50.0f * (1.0f - b.power) + 6.0f);
    const Float3 axis{std::sin(b.thetaC) * std::cos(b.lambdaC), std::cos(b.thetaC),
                      std::sin(b.thetaC) * std::sin(b.lambdaC)};
    result = result + (noise::Rotate(b.n, axis, omega) - b.n);
  }
  return result;
}

// Grows from 0 at the swirl's centre to 1 away from it. It shares BandAt with SwirlBands, but its
// band inputs start at slot 1 and its power is in slot 5, since no speeds are read.
float SwirlBandsMask(const GenTexel& t, Float3 P) {
  const Band b = BandAt(t, P, 1, 5);
  const float wp = b.w * kPi;
  float r = std::min(1.0f, b.piPrime * b.dTheta * b.dTheta / (b.A * b.A) +
                               std::pow(0.5f * b.piPrime * b.dLambda * b.dLambda / (wp * wp), 0.8f));
  if (t.k.Int(g::kMask) == 0 && b.E < 1.0f) {
    // With the mask constant at 0 the eye is added back: at the very centre E is 0 and the value
    // rises to 1 instead of 0.
    r = std::max(r, std::pow(1.0f - b.E, 50.0f * (1.0f - b.power) + 6.0f));
  }
  return r;
}

float Dots(const GenTexel& t, Float3 P) {
  const float minRadius = t.In(1), maxRadius = t.In(2);
  const Float3 n = noise::Normalize(P);
  float best = noise::kTwoPow31;
  // Every texel visits every dot, so the cost grows with the count; the cap bounds it.
  const uint32_t count = noise::CappedCount(t.In(0));
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t z = static_cast<int32_t>(i);
    // The hash depends on the dot's index and the seed, not on the texel, so all texels see the
    // same dots.
    const float radius = minRadius + (maxRadius - minRadius) * noise::R01(noise::Hash(131, 24, z, 3144, t.seed));
    const Float3 centre = noise::Normalize(Float3{noise::R11(noise::Hash(131, 24, z, 3144, t.seed + 1)),
                                                  noise::R11(noise::Hash(131, 24, z, 3144, t.seed + 2)),
                                                  noise::R11(noise::Hash(131, 24, z, 3144, t.seed + 3))});
    const Float3 d = n - centre;
    // A squared distance is divided by the radius, so the value reaches −1 at a distance of the
    // radius's square root: a radius of 0.04 gives a dot reaching 0.2.
    best = std::min(best, noise::Dot(d, d) / radius);
  }
  // With no dots best keeps its huge start value, and the lower bound turns the result into −1.
  return std::max(1.0f - 2.0f * best, -1.0f);
}

float EuropaLineae(const GenTexel& t, Float3 P) {
  const float divisions = t.In(0), thinness = t.In(1), thinnessVar = t.In(2), size = t.In(3), sizeVar = t.In(4),
              probability = t.In(5);
  // The divisions bound nothing here, but a width of 2π/divisions past the
  // cap is reported like the other counts.
  noise::CappedCount(divisions);
  const float lambda = std::atan2(P.z, P.x), theta = std::acos(std::clamp(P.y, -1.0f, 1.0f));
  const float W = 2.0f * kPi / divisions;
  // Each longitude sector of width W holds one line, identified by its middle: with 8 divisions,
  // longitude 1.0 falls into the sector centred at 1.178. The hashes below use only this middle
  // and the seed.
  const float lk = (std::floor(lambda / W) + 0.5f) * W;
  const int32_t hx = noise::TruncToInt(167.0f * lk), hy = noise::TruncToInt(195223.0f * lk);
  auto value = [&](uint32_t j) { return noise::Value(noise::Hash(hx, hy, 835, 1169, t.seed + j)); };
  const float a = 1.0f - static_cast<float>(value(0)) * noise::kInvTwoPow31;
  const float b = 1.0f - static_cast<float>(value(1)) * noise::kInvTwoPow31;
  const float c = 0.5f - static_cast<float>(value(3)) * noise::kInvTwoPow31;
  const float d = 0.5f - static_cast<float>(value(2)) * noise::kInvTwoPow31;
  const float L = size + sizeVar * c;
  // L is the share of pole-to-pole length the line covers. Its start is placed within the
  // remaining share, so for a and L from 0 to 1 the end does not pass π.
  const float theta0 = kPi * (1.0f - L) * a, theta1 = theta0 + kPi * L;
  float l0 = lk - W / 2.0f, l1 = lk + W / 2.0f;
  const float frac = 165.32f * b - std::floor(165.32f * b);
  // The line runs from one edge of the sector to the other; the swap chooses which way it slants.
  if (frac >= 0.5f) std::swap(l0, l1);
  auto onSphere = [](float th, float la) {
    return Float3{std::sin(th) * std::cos(la), std::cos(th), std::sin(th) * std::sin(la)};
  };
  // The normal of the great circle through both ends, so |P·N| is 0 on the line and grows with the
  // distance from it.
  const Float3 N = noise::Normalize(noise::Cross(onSphere(theta0, l0), onSphere(theta1, l1)));
  // A line dropped by the probability starts at distance 1, as if it were far away.
  float dist = b >= probability ? 1.0f : std::fabs(noise::Dot(P, N));
  const float along = (theta - theta0) / (theta1 - theta0) - 0.5f;
  dist += std::min(1.0f, 0.002f * (2.0f * along) * (2.0f * along)) * (1.0f - dist);
  // Narrows the line towards its ends by enlarging the distance, twofold at along = ±0.25. The
  // lower bound avoids a zero or negative divisor at and past the ends, where the distance becomes
  // very large.
  dist /= std::max(1.0f - 2.0f * std::fabs(along), 0.0001f);
  return noise::Saturate(dist * (thinness + thinnessVar * d));
}

// A channel of slot 0 by the cubic B-spline of four bilinear fetches at the
// equirectangular coordinate of P.
float TextureChannel(const GenTexel& t, Float3 P, uint32_t channel) {
  const float w = t.k.Float(g::kTextureSize), h = t.k.Float(g::kTextureSize + 4);
  const float coord[2] = {std::atan2(P.z, P.x) / (2.0f * kPi) + 0.5f, std::acos(std::clamp(P.y, -1.0f, 1.0f)) / kPi};
  const float size[2] = {w, h};
  float at[2][2], weight[2][2];
  for (int axis = 0; axis < 2; ++axis) {
    const float x = coord[axis] * size[axis];
    const float i = std::floor(x), f = x - i;
    const float f2 = f * f, f3 = f2 * f;
    const float w0 = (-f3 + 3.0f * f2 - 3.0f * f + 1.0f) / 6.0f, w1 = (3.0f * f3 - 6.0f * f2 + 4.0f) / 6.0f;
    const float w2 = (-3.0f * f3 + 3.0f * f2 + 3.0f * f + 1.0f) / 6.0f, w3 = f3 / 6.0f;
    // Pairs the four spline weights so that one bilinear fetch covers two texels. At f = 0 the
    // weights are 1/6, 4/6, 1/6 and 0, so g0 is 5/6 and the first fetch lies 0.8 of the way from
    // texel i − 1 to texel i. This works only if Sample filters linearly.
    const float g0 = w0 + w1, g1 = w2 + w3;
    at[axis][0] = (i + (w1 / g0 - 1.0f) + 0.5f) / size[axis];
    at[axis][1] = (i + (w3 / g1 + 1.0f) + 0.5f) / size[axis];
    weight[axis][0] = g0;
    weight[axis][1] = g1;
  }
  float sum = 0.0f;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      float c[4];
      t.inputs.Sample(0, 0, at[0][x], at[1][y], c);
      sum += weight[0][x] * weight[1][y] * c[channel];
    }
  }
  return 2.0f * sum - 1.0f;
}

// Evaluates one texel for the given technique and returns false for a number it does not handle.
// Seed and inversion are filled in after construction because they are read through t.k.
bool GeneratorKernel(int32_t technique, const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  GenTexel t{inputs, Constants(inputs), in[0][0], in[0][1], 0, false};
  t.seed = static_cast<uint32_t>(t.k.Int(g::kSeed));
  t.invert = t.k.Int(g::kInvert) != 0;
  // Warped techniques: the odd member of each plain/warped pair below 10,
  // 15, 17, 21-23, 27-29, 31, and the always-warped 40-43.
  const bool warped = (technique < 10 && (technique & 1) != 0) || technique == 15 || technique == 17 ||
                      (technique >= 21 && technique <= 23) || (technique >= 27 && technique <= 29) || technique == 31 ||
                      (technique >= 40 && technique <= 43);
  Float3 P = t.Point();
  // The warped point is not normalised again and may lie off the unit sphere. Techniques that need
  // a direction normalise it themselves or clamp y before acos.
  if (warped) P = P + t.Warp();
  switch (technique) {
    case 0:
    case 1:
      return WriteFloat(Perlin(t, P * t.In(0), false), t.invert, out);
    case 4:
    case 5:
      return WriteFloat(Perlin(t, P * t.In(0), true), t.invert, out);
    case 2:
    case 3:
      return WriteFloat(Ridged(t, P * t.In(0)), t.invert, out);
    case 6:
    case 7: {
      const Float3 f = noise::NearestFeatures(P * t.In(0), t.seed).nearest;
      // The noise is taken at the cell's feature instead of the texel's point, so each cell has
      // one flat value.
      return WriteFloat(32.0f * noise::Simplex(f, t.seed) * t.In(1), t.invert, out);
    }
    case 8:
    case 9: {
      const Float3 q = P * t.In(0);
      const Float3 f = noise::NearestFeatures(q, t.seed).nearest;
      return WriteFloat(1.73205078f * noise::Length(f - q) - 1.0f, t.invert, out);
    }
    case 10:
    case 11:
    case 12: {
      const Float3 v = Curl(t, P * t.In(0));
      const float c[3] = {v.x, v.y, v.z};
      // Each of the three techniques writes one axis and computes the whole vector again for it.
      return WriteFloat(c[technique - 10], t.invert, out);
    }
    case 13:
      return CurlFlow(t, out);
    case 14:
    case 15:
      return WriteFloat(Stripe(t, P), t.invert, out);
    case 16:
    case 17:
      return WriteFloat(Stripes2(t, P), t.invert, out);
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23: {
      const Float3 v = Swirl(t, P);
      const float c[3] = {v.x, v.y, v.z};
      return WriteFloat(c[(technique - 18) % 3], t.invert, out);
    }
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29: {
      const Float3 v = SwirlBands(t, P);
      const float c[3] = {v.x, v.y, v.z};
      return WriteFloat(c[(technique - 24) % 3], t.invert, out);
    }
    case 30:
    case 31:
      return WriteFloat(SwirlBandsMask(t, P), t.invert, out);
    case 40: {
      const float frequency = t.In(0);
      return WriteFloat(VoronoiDiscrete(t, P * frequency, frequency), t.invert, out);
    }
    case 41: {
      const noise::FeatureSearch s = noise::NearestFeatures(P * t.In(0), t.seed);
      // The two squared distances are equal on a cell border, which gives −1; the value rises
      // towards the feature.
      return WriteFloat(s.secondDistance2 - s.nearestDistance2 - 1.0f, t.invert, out);
    }
    case 42:
      return WriteFloat(Dots(t, P), t.invert, out);
    case 43:
      return WriteFloat(EuropaLineae(t, P), t.invert, out);
    case 48:
      // Hashes the three input values themselves; the sphere point plays no part.
      return WriteFloat(noise::R11(noise::HashAt(t.In(0), t.In(1), t.In(2), t.seed)), t.invert, out);
    case 49:
    case 50:
    case 51:
      // The inversion constant is ignored here, as false is passed in its place.
      return WriteFloat(TextureChannel(t, P, static_cast<uint32_t>(technique - 49)), false, out);
    default:
      return false;
  }
}

// The techniques these kernels compute.
bool Computed(int32_t technique) {
  // The last range has no upper end; the loops below stop it at 51. Number 38 is left out, so this
  // loop never touches the gas-giant kernel registered under that name.
  return (technique >= 0 && technique <= 31) || (technique >= 40 && technique <= 43) || technique >= 48;
}

}  // namespace

void RegisterGeneratorKernels() {
  for (int32_t i = 0; i < 52; ++i) {
    if (!Computed(i)) continue;
    sd3d::RegisterPixelKernel("noisegen." + std::to_string(i),
                              [i](const sd3d::KernelInputs& inputs, const float(*in)[4], float(*out)[4]) {
                                // The number is captured by value, since the kernel runs after the
                                // loop has ended.
                                return GeneratorKernel(i, inputs, in, out);
                              });
  }
}

void UnregisterGeneratorKernels() {
  for (int32_t i = 0; i < 52; ++i) {
    // Uses the same test as the registration, so only names set there are cleared.
    if (Computed(i)) sd3d::RegisterPixelKernel("noisegen." + std::to_string(i), nullptr);
  }
}

}  // namespace noise_kernels
