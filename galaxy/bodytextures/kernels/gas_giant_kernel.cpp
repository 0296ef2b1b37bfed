// The CPU kernel of the gas-giant technique of "NoiseGenerators"
// ("noisegen.38"): turbulence, storm layers over vortex grids, wide
// vortices, bands with their drift and the two cloud fields.
#include <algorithm>
#include <cmath>

#include "galaxy/bodytextures/kernels/kernel_support.h"
#include "galaxy/bodytextures/noise_maths.h"

namespace noise_kernels {
namespace {

using noise::Float3;
namespace g = generators;

constexpr float kGasPi = noise::kPi;
constexpr float kTwoPi = 2.0f * noise::kPi;

// The y axis is the polar axis: theta is measured from +y and lambda turns from x towards z.
// LambdaOf and ThetaOf invert this for unit vectors.
inline Float3 Dir(float lambda, float theta) {
  return Float3{std::sin(theta) * std::cos(lambda), std::cos(theta), std::sin(theta) * std::sin(lambda)};
}
inline float LambdaOf(Float3 q) { return std::atan2(q.z, q.x); }
// The clamp keeps acos from giving NaN when rounding leaves y slightly beyond ±1.
inline float ThetaOf(Float3 q) { return std::acos(std::clamp(q.y, -1.0f, 1.0f)); }
inline float Wrap(float x) { return x - kTwoPi * std::floor(x / kTwoPi); }
// Takes the short way round for longitude differences: 4 becomes 4 − 2π, about −2.28.
inline float WrapPi(float x) { return Wrap(x + kGasPi) - kGasPi; }
inline float Sign(float x) { return x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f; }
inline float SmoothG(float t) { return t * t * (3.0f - 2.0f * t); }
inline float FracG(float x) { return x - std::floor(x); }
// Adds one scalar to all three axes, so a warp made with it moves the point along the (1, 1, 1)
// diagonal only.
inline Float3 Plus(Float3 p, float v) { return Float3{p.x + v, p.y + v, p.z + v}; }

// Σ i < n of 32·S(q·2^i, s + i)·gain^i.
float Fbm(Float3 q, int n, uint32_t s, float gain) {
  float v = 0.0f, a = 1.0f;
  for (int i = 0; i < n; ++i) {
    v += 32.0f * noise::Simplex(q, s + static_cast<uint32_t>(i)) * a;
    q = q * 2.0f;
    a *= gain;
  }
  return v;
}

// The vortex grid twist of q.
void Twist(Float3& q, float n1, float dLambda, float dPhi, uint32_t s, float ra, float rb, float k) {
  // The grid is a spiral whose longitude advances n2 times as fast as its latitude. The offsets
  // dLambda and dPhi are added here and taken off again in d0 and d1, so calls with different
  // offsets use shifted grids.
  const float n2 = 2.0f * n1;
  const float rows = static_cast<float>(noise::VortexGridRows(n1));
  const float lambda = LambdaOf(q) + dLambda;
  const float phi = ThetaOf(q) - kGasPi / 2.0f + dPhi;
  const float n = std::floor((n2 * kGasPi / 2.0f - lambda - n2 * phi) / kTwoPi);
  const float x = lambda / n2 + n * kGasPi / n1 + kGasPi / n2;
  const float cosHalf = std::cos(kGasPi / n2);
  // Solves (1 − 2j/rows)·cosHalf = cos x for j, so c0 and c1 below come from two successive rows
  // around the point.
  const float j = std::floor(rows * (cosHalf - std::cos(x)) / (2.0f * cosHalf));
  const float c0 = std::acos(std::clamp((1.0f - 2.0f * j / rows) * cosHalf, -1.0f, 1.0f)) - kGasPi / 2.0f - kGasPi / n2;
  const float c1 =
      std::acos(std::clamp((1.0f - 2.0f * (j + 1.0f) / rows) * cosHalf, -1.0f, 1.0f)) - kGasPi / 2.0f + kGasPi / n2;
  const Float3 d0 = Dir(Wrap(n2 * c0 + n2 * kGasPi / 2.0f) - dLambda, kGasPi / 2.0f - c0 - dPhi);
  const Float3 d1 = Dir(Wrap(n2 * c1 + n2 * kGasPi / 2.0f) - dLambda, kGasPi / 2.0f - c1 - dPhi);
  // The vortex centre is the normalised midpoint of the two row points. Radius and turn are hashed
  // from it alone, so texels that find the same centre agree on the vortex; the scales 30 and 20
  // give the two hashes different inputs.
  const Float3 A = noise::Normalize(noise::Normalize(d0) + noise::Normalize(d1));
  const float rho = (kGasPi / n2) * (ra + rb * noise::R01(noise::HashAt(A * 30.0f, s)));
  const float d = noise::Length(A - q);
  if (d < rho) {
    // The turn falls with the fifth power of the distance from the rim: 1 at the centre, 1/32
    // halfway, 0 at the rim, where it meets the untouched points without a step.
    const float f = (rho - d) / rho;
    q = noise::Rotate(q, A, k * noise::R11(noise::HashAt(A * 20.0f, s)) * (f * f) * (f * f) * f);
  }
}

float GasGiant(const sd3d::KernelInputs& inputs, const Constants& k, float u, float v) {
  auto in = [&](uint32_t slot) { return SampleRed(inputs, slot, u, v); };
  const float frequency = in(0), coherence = in(1), windSpeed = in(2), stormSizeMin = in(3), stormSizeMax = in(4),
              stormSizeBias = in(5), stormStrength = in(6), turbulence = in(7), bandDepthScale = in(8),
              bandDepthPoleBias = in(9);
  const float time = k.Float(g::kTime);
  const uint32_t s = static_cast<uint32_t>(k.Int(g::kSeed));
  float cam[4];
  k.Floats(g::kCam, 4, cam);
  const Float3 P = noise::SpherePoint(u, v, cam);
  // 1, 2: turbulence and the band count.
  const float tau = 0.5f + 0.5f * turbulence;
  const Float3 P1 = noise::Normalize(Plus(P, 0.003f * tau * Fbm(P * 10.0f, 5, s, 0.5f)));
  // A frequency of −1 would give no bands; the floor of 0.01 keeps the division by nb in the drift
  // finite. A frequency of 0 gives 15, and 1 gives 30.
  const float nb = std::max(0.01f, 30.0f * (0.5f + 0.5f * frequency));
  // 4: storms.
  float sv = 0.0f, M = 0.0f, E = 0.0f;
  Float3 p = P1;
  // At a maximum size of −1 the storms are left out: p stays at P1 and M at 0, so the final mix
  // shows bands and clouds alone.
  if (stormSizeMax > -1.0f) {
    const float strength = 0.5f + 0.5f * stormStrength;
    const float a = 0.07f * (1.0f + stormSizeMin), bmax = 0.07f * (1.0f + stormSizeMax);
    const float beta = stormSizeBias;
    // The bias bends the spread of sizes over the layers: 1 gives an exponent of 10, 0 gives 1 and
    // −1 gives 0.1.
    const float kappa = beta >= 0.0f ? 1.0f + 9.0f * beta : 1.0f / (1.0f - 9.0f * beta);
    const float bmaxPrime = noise::Lerp(std::max(0.2f * bmax, a), bmax, 0.5f + 0.5f * beta);
    auto sigmaOf = [&](int layer) {
      // Layer 0 has the size bmaxPrime and layer 10 the size a; with an exponent of 1, layer 5
      // lies halfway. Layer 10 is never drawn but is asked for as the lower size of layer 9.
      return a + (bmaxPrime - a) * (1.0f - std::pow(0.1f * static_cast<float>(layer), kappa));
    };
    // Each layer starts from the point as the layer before it bent it (p = q1), so the order of
    // the layers affects the picture.
    for (int layer = 0; layer < 10; ++layer) {
      const float sigma = sigmaOf(layer);
      if (!(sigma > 0.0f)) continue;  // a layer without size is skipped
      const uint32_t sl = s + static_cast<uint32_t>(layer);
      const float theta = ThetaOf(p), lambda = LambdaOf(p);
      // The layer cuts the sphere into latitude bands sigma·π high, 15 of them at sigma 0.07. The
      // hashes take only the band index and the layer's seed, so each band holds one storm, on
      // which all its texels agree.
      const float kb = std::floor(theta / (sigma * kGasPi));
      const int32_t ki = noise::TruncToInt(kb), kk = noise::TruncToInt(kb * kb);
      const float u0 = noise::R01(noise::Hash(ki, ki, ki, kk, sl));
      const float u1 = noise::R01(noise::Hash(ki, ki, ki, kk, sl + 1));
      const float thetaC = (kb + 0.5f) * sigma * kGasPi;
      // Going through acos(cos) folds a centre beyond the south pole back: a thetaC of 3.3 counts
      // as about 2.98.
      const float ell = (kGasPi / 2.0f - std::acos(std::clamp(std::cos(thetaC), -1.0f, 1.0f))) / (kGasPi / 2.0f);
      const float ellP = (thetaC - kGasPi / 2.0f) / (kGasPi / 2.0f);
      const float lc = ell * std::clamp(std::fabs(ell), 0.3f, 1.0f);
      const float bandV = nb * (lc + 1.6f * noise::Simplex(Float3{0.0f, 5.0f * lc, 0.0f}, sl));
      const float f = FracG(bandV / 2.0f);
      // Together with the next line this makes the spin depend on the parity of the band: bandV
      // 2.3 and 2.7 both give −1, 3.2 and 3.8 both give +1. tauB itself changes sign at the middle
      // of a band and steers the drift and the longer side of the wake.
      const float tauB = Sign(2.0f * std::fabs(2.0f * f - 1.0f) - 1.0f);
      const float spin = FracG(bandV) >= 0.5f ? tauB : -tauB;
      const float lambdaC = kTwoPi * u1 - 0.1f * u0 * tauB * time;
      const Float3 C = Dir(lambdaC, thetaC);
      const float size = kGasPi * noise::Lerp(sigmaOf(layer + 1), sigma, u0) * (0.3f + 0.7f * (1.0f - ellP * ellP)) *
                         (0.75f + 0.2f * Fbm(C * 3.0f, 2, sl, 0.5f));
      const float sstr = strength * spin;
      const Float3 pc = p - C;
      // Offsets along x and z count half, so the storm reaches twice as far along them as along y.
      const float d = noise::Length(Float3{pc.x * 0.5f, pc.y, pc.z * 0.5f});
      const float quarter = 0.25f * size;
      const float dn = std::min(d, quarter) / quarter;
      const float dl = WrapPi(lambda - lambdaC);
      const float dTheta = theta - thetaC;
      // The wake spans at most π of longitude, and only half of its reach on the side where dl has
      // the sign of tauB.
      float Al = kGasPi * std::min(1.0f, 1.1140846f * size);
      if (-tauB * dl < 0.0f) Al *= 0.5f;
      const float e1 = std::min(1.0f, 3.0f * std::min(std::max(0.0f, 1.0f - std::fabs(dTheta) / quarter),
                                                      std::max(0.0f, 1.0f - (dl / Al) * (dl / Al))));
      const float alpha = noise::Saturate(std::fabs(dl) / Al);
      // Cuts the wake along a slanting edge. Within the wake dTheta/(0.5·size) runs from −0.5 to
      // 0.5: at the storm's longitude (alpha 0) nothing is cut, while at the far end (alpha 1) the
      // cut starts at −0.5 and so covers the whole height.
      const float e2 = std::max(
          0.0f, e1 - 3.0f * std::max(0.0f, Sign(dl) * dTheta / (0.5f * size) + 0.5f - (1.0f - SmoothG(alpha))));
      Float3 q = p;
      // Zero at the storm's centre and outside the wake, so the five twists below leave those
      // points as they are.
      const float twist = dn * e2;
      Twist(q, 100.0f, 0.0f, 0.0f, sl + 12, 0.5f, 0.5f, 7.0f * twist);
      Twist(q, 90.0f, 0.4f, 0.2f, sl + 13, 0.5f, 0.5f, 7.0f * twist);
      Twist(q, 110.0f, -0.2f, -0.1f, sl + 14, 0.5f, 0.5f, 7.0f * twist);
      Twist(q, 60.0f, -0.2f, -0.1f, sl + 15, 0.5f, 0.5f, 4.0f * twist);
      Twist(q, 30.0f, -0.2f, -0.1f, sl + 15, 0.5f, 0.5f, 10.0f * twist);
      q = noise::Normalize(q);
      Float3 q1 = q, np = p;
      if (d < quarter) {
        const float r = 1.0f - dn;
        // The turn is strongest at the centre and zero at a quarter of the size, where it joins
        // the point outside the spot.
        q1 = noise::Rotate(q, C, 10.0f * sstr * r * r);
        const Float3 q2 = noise::Rotate(q, C, -5.0f * sstr * (dn * dn) * (dn * dn) + 0.1f * Sign(sstr) * time);
        const Float3 off = q2 - C;
        np = Float3{C.x + 2.0f * off.x, C.y + off.y, C.z + 2.0f * off.z};
      }
      const float dThetaP = ThetaOf(q1) - thetaC;
      if (std::fabs(dThetaP) < 0.5f * size) {
        const float t = dThetaP / (0.5f * size);
        const float w = SmoothG(1.0f - noise::Saturate(std::fabs(WrapPi(lambdaC - lambda)) / size));
        // Replaces t by its signed square, so 0.5 becomes 0.25 and latitudes crowd towards the
        // storm's own, while t = ±1 stays put. The weight w fades this out once the longitude gap
        // reaches the storm's size.
        q1 = Dir(LambdaOf(q1), thetaC + dThetaP + w * (Sign(t) * t * t * 0.5f * size - dThetaP));
      }
      np = Plus(np, 0.05f * Fbm(np * 10.0f, 5, sl, 0.5f)) * (1.0f + std::sqrt(d / quarter));
      np = Float3{np.x * 2.5f, np.y * 5.0f, np.z * 2.5f};
      const float V = (0.5f * Fbm(np, 10, sl + 1, 0.6f) + 1.2f * Sign(sstr)) * strength * (1.0f - ellP * ellP);
      const float m = noise::Saturate(10.0f * (0.175f * size - d));
      // Removes the wake from the spot itself: nothing is left up to 0.208 of the size, and all of
      // e2 counts from 0.417 on.
      const float e = std::max(0.0f, e2 - noise::Saturate(2.0f - 4.8f * d / size));
      p = q1;
      // The factor 100 makes the overlay nearly hard: a mask of 0.01 already replaces the value of
      // earlier layers.
      sv = noise::Lerp(sv, V, std::min(1.0f, 100.0f * m));
      M = std::max(M, m);
      E = std::max(E, e);
    }
  }
  // 5: wide vortices.
  const float wp = 0.5f + 0.5f * windSpeed, cp = 0.5f + 0.5f * coherence;
  // Strong, coherent wind makes the vortices finer: G runs from 1 in calm to 1/0.15, about 6.7,
  // and the vortex radius shrinks as the grid number grows.
  const float G = 1.0f / (0.15f + 0.85f * (1.0f - wp * wp * cp));
  Twist(p, 12.0f * G, 0.0f, 0.0f, s, 0.2f, 0.8f, 2.5f * tau);
  Twist(p, 22.0f * G, 0.1f, 0.2f, s + 1, 0.2f, 0.8f, 5.0f * tau);
  Twist(p, 9.0f * G, -0.3f, 0.1f, s + 2, 0.2f, 0.8f, 3.0f * tau);
  Twist(p, 9.0f * G, -0.2f, 0.15f, s + 3, 0.2f, 0.8f, 2.0f * tau);
  Twist(p, 8.0f * G, 0.15f, 0.2f, s + 1, 0.2f, 0.8f, 5.0f * tau);
  const Float3 P2 = noise::Normalize(p);
  // 6: bands.
  const float ell2 = (kGasPi / 2.0f - ThetaOf(P2)) / (kGasPi / 2.0f);
  const float lc2 = ell2 * std::clamp(std::fabs(ell2), 0.3f, 1.0f);
  // The hash inputs are the same for every texel, so the waviness of the bands is one constant per
  // seed.
  const float ab = 0.1f + 0.18f * noise::R01(noise::Hash(21, 32, 12, 672, s + 11));
  const float B = nb * (lc2 + 32.0f * ab * noise::Simplex(Float3{0.0f, 5.0f * lc2, 0.0f}, s));
  const float f = FracG(B / 2.0f);
  // A triangle wave of period 2 in B: 1 at even values, −1 at odd ones, 0 halfway.
  const float tri = 2.0f * std::fabs(2.0f * f - 1.0f) - 1.0f;
  const float pole = 1.0f - std::fabs(ell2);
  const float depth = bandDepthScale * std::pow(pole, 1.3f) * std::clamp(4.0f * pole * tri, -1.0f, 1.0f) +
                      bandDepthPoleBias * std::pow(std::min(std::fabs(ell2), 1.0f), 1.3f);
  // 7: band drift.
  Float3 A = P2, Bd = P2;
  if (time != 0.0f) {
    const float uu = std::fabs(B) + 0.5f;
    const float sb = 0.5f * Sign(FracG(uu) - 0.5f);
    float b0, b1;
    // Picks the two bands nearest to the point so that b0 is the even and b1 the odd one: B = 2.8
    // gives uu = 3.3, b0 = 2 and b1 = 3. Even bands drift one way and odd bands the other.
    if (uu - 2.0f * std::floor(uu / 2.0f) <= 1.0f) {
      b0 = std::floor(uu);
      b1 = std::floor(uu + sb);
    } else {
      b0 = std::floor(uu + sb);
      b1 = std::floor(uu);
    }
    auto gamma = [&](float b) {
      // The drift is fastest at band 0, with a factor of 1.25, and stops at band nb.
      const float r = 1.0f - b / nb;
      return r * r * (r + 0.25f * r * r);
    };
    A = Dir(LambdaOf(P2) + 0.05f * time * gamma(b0), ThetaOf(P2));
    Bd = Dir(LambdaOf(P2) - 0.05f * time * gamma(b1), ThetaOf(P2));
  }
  // 8: cloud fields.
  const float cw = 0.001f / (0.5f * windSpeed + 0.525f);
  // Wind stretches the clouds around the axis: x and z are scaled by 0.5 at wind −1 but by only
  // 0.01 at wind 1.
  const float h = 0.255f - 0.245f * windSpeed;
  const float gain = 0.6f + 0.12f * E;
  auto field = [&](Float3 base, uint32_t seed) {
    const Float3 warped = Plus(base, cw * Fbm(Float3{base.x * 2.5f, base.y * 5.0f, base.z * 2.5f}, 5, seed, 0.5f));
    const Float3 x = Float3{warped.x * h, warped.y, warped.z * h} + P2 * (0.1f * tri);
    return Fbm(x * 5.0f, 10, seed + 1, gain);
  };
  const float nA = field(A, s), nB = field(Bd, s + 2);
  // 9: mix.
  const float k1 = (0.15f + 0.85f * std::pow(pole, 1.3f)) * (0.5f + 0.5f * E);
  // Field A shows at even B and field B at odd B. Each field changes its drift band just where its
  // weight is 0, b0 at odd B and b1 at even B, so the jump in longitude stays unseen.
  const float wb = noise::Saturate(4.0f * std::fabs(2.0f * f - 1.0f) - 1.5f);
  const float kc = 0.45f - 0.15f * coherence;
  const float x = (1.0f - kc) * depth + kc * k1 * noise::Lerp(nB, nA, wb);
  // A storm mask of 0.1 or more fully replaces the band and cloud mix with the storm value and
  // half the band depth.
  return std::clamp(noise::Lerp(x, 0.5f * sv + 0.5f * depth, std::min(1.0f, 10.0f * M)), -1.0f, 1.0f);
}

}  // namespace

void RegisterGasGiantKernel() {
  sd3d::RegisterPixelKernel("noisegen.38", [](const sd3d::KernelInputs& inputs, const float(*in)[4], float(*out)[4]) {
    const Constants k(inputs);
    return WriteFloat(GasGiant(inputs, k, in[0][0], in[0][1]), k.Int(generators::kInvert) != 0, out);
  });
}

// Registers a null kernel under the same name, so the name must match the one above.
void UnregisterGasGiantKernel() { sd3d::RegisterPixelKernel("noisegen.38", nullptr); }

}  // namespace noise_kernels
