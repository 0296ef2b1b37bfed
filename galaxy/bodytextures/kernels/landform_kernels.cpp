// The CPU kernels of the crater and cloud techniques of "NoiseGenerators"
// ("noisegen.N"): LargeCraters (32-37) from the seeded crater list with its
// skip list, SimpleCraters and ComplexCraters (44-47) on Voronoi cells, and
// Clouds (39) with their thirty storms.
#include <algorithm>
#include <cmath>
#include <string>

#include "galaxy/bodytextures/kernels/kernel_support.h"
#include "galaxy/bodytextures/noise_maths.h"

namespace noise_kernels {
namespace {

using noise::Float3;
namespace g = generators;

// Raw noise; callers multiply it by 32 before using it as an octave. Where the raw value is used
// directly, the factor is already folded into the constant, as in 1.984 = 32·0.062 or 9.12 =
// 32·0.285, so a change of noise scale must reach those constants too.
inline float S(Float3 p, uint32_t s) { return noise::Simplex(p, s); }
// Smoothstep: 0, 0.5 and 1 map to themselves with flat ends. Keep t within 0 to 1, since the cubic
// turns back outside it: t = 1.5 gives 0.
inline float SmoothT(float t) { return t * t * (3.0f - 2.0f * t); }
inline float Pow4(float x) { return (x * x) * (x * x); }
inline Float3 Add(Float3 p, float v) { return Float3{p.x + v, p.y + v, p.z + v}; }

// Σ i < n of 32·S(p·m^i, seed + i)·gain^i, from `start`; `billow` adds (2·|n| − 1).
float Sum(Float3 p, uint32_t seed, int n, float gain, float m, float start, bool billow) {
  float v = start, a = 1.0f;
  for (int i = 0; i < n; ++i) {
    const float x = 32.0f * S(p, seed + static_cast<uint32_t>(i));
    v += (billow ? 2.0f * std::fabs(x) - 1.0f : x) * a;
    p = p * m;
    a *= gain;
  }
  return v;
}

// Two ridged octaves: signal = (1 − |32·S|)²·weight, weight = min(2·signal, 1).
float Ridged2(Float3 p, uint32_t seed, float pointStep, float amplitudeStep) {
  float sum = 0.0f, weight = 1.0f, a = 1.0f;
  for (uint32_t i = 0; i < 2; ++i) {
    const float n = 1.0f - std::fabs(32.0f * S(p, seed + i));
    const float signal = n * n * weight;
    // The first octave gates the second, so fine detail shows mainly along the ridges. Noise of
    // 0.5 gives signal 0.25 and weight 0.5, halving the next octave.
    weight = std::min(2.0f * signal, 1.0f);
    sum += signal * a;
    p = p * pointStep;
    a *= amplitudeStep;
  }
  return sum;
}

// The first four arguments are fixed, so the value depends on b alone. Any code that knows a
// crater's b can derive its properties again without storing them.
inline uint32_t LatticeHash(uint32_t b) { return noise::Hash(0, 1, 2, 0, b); }

Float3 CraterCentre(uint32_t b) {
  return noise::Normalize(
      Float3{noise::R11(LatticeHash(b)), noise::R11(LatticeHash(b + 1)), noise::R11(LatticeHash(b + 2))});
}

// The crater shape shared by the three families.
struct CraterShape {
  Float3 centre;       // the centre direction Ĉ
  Float3 shapeCentre;  // the centre the distances are measured from
  Float3 point;        // the point shaded (P, or f·P′)
  Float3 tiltVector;   // the raw tilt (three r11 values)
  float rho;           // the shape radius
  float k;             // 1 + 1.984·N1
  float depthFactor;   // N2
  float peakNoise;     // N3
  float size;          // D
  bool simple;         // the simple size laws, squared bowl, no peak
  Float3 rimBase;      // the rim noise is taken at 2·(rimBase + dir)
  uint32_t rimSeed;    // seeds rimSeed + i
  Float3 finePoint;    // the peak's fine noise at finePoint·2^i
  uint32_t fineSeed;
};

// Height (mode 0) or mask (mode 1) of one crater.
float ShadeCrater(const CraterShape& c, uint32_t mode) {
  // For tilt components within ±1, 0.57 times the vector is shorter than 1 (0.57·√3 ≈ 0.987).
  // Subtracting the unit centre therefore cannot give zero, and tau below stays negative.
  const Float3 T = noise::Normalize(c.tiltVector * 0.57f - c.centre);
  const float tau = noise::Dot(T, c.centre);
  const Float3 Tp = T - c.centre * tau;
  // The outline is measured from a centre pushed away from the tilt direction by up to 0.35·rho.
  // The central peak further down still uses the unshifted shapeCentre.
  const Float3 shifted = c.shapeCentre - Tp * (0.35f * c.rho);
  const Float3 offset = c.point - shifted;
  const float dist = noise::Length(offset);
  const Float3 dir = offset * (1.0f / dist);
  const Float3 dirp = dir - c.centre * noise::Dot(dir, c.centre);
  const float a = noise::Dot(dirp, T);
  // Scales the radius by direction, so the outline reaches further towards T than away from it.
  // With a = 0 and tau = −0.9, g = 0.6·(−0.875) + 0.4 + 0.54 = 0.415.
  const float g = 0.6f * (2.0f * Pow4((a + 1.0f) / 2.0f) - 1.0f) + 0.4f - 0.6f * tau;
  const float nu = std::min(1.0f, dist / (c.rho * g));
  const float hr = c.simple ? 0.236f * std::pow(c.size, 0.399f) : 0.066f * std::pow(c.size, 0.26f);
  const float depth0 = c.simple ? 0.276f * std::pow(c.size, 0.68f) - hr : 0.357f * std::pow(c.size, 0.52f) - hr;
  // Noise varies the depth of equally sized craters: a depthFactor of 0 keeps 0.6 of depth0, 1/32
  // keeps all of it and −1/32 keeps 0.2.
  const float depth = (0.2f + 0.8f * (16.0f * c.depthFactor + 0.5f)) * depth0;
  // Both the height and the mask are divided by this sum of depth and rim height, so craters of
  // different sizes come out on a comparable scale.
  const float norm = depth + hr;
  float rim = 0.0f, amp = 1.0f;
  Float3 rp = (c.rimBase + dir) * 2.0f;
  for (uint32_t i = 0; i < 3; ++i) {
    rim += 32.0f * S(rp, c.rimSeed + i) * amp;
    rp = rp * 2.0f;
    amp *= 0.5f;
  }
  rim *= hr;
  // Splits the profile at the rim crest: the bowl lies below K, the outer slope between K and 1.
  // With k = 1 the crest is at nu = 0.736.
  const float K = 0.736f * c.k;
  float h, shape;
  if (nu < K) {
    const float r = nu / K;
    const float x = std::min(1.0f, c.simple ? r * r : Pow4(r));
    const float sx = SmoothT(x);
    const float td = (0.5f + 0.5f * r * noise::Dot(noise::Normalize(Tp), dirp)) * depth;
    // At the centre sx is 0 and h is −0.5·depth; at the crest sx is 1, td cancels and h is
    // 0.57·rim. The outer branch starts from that same value, so a change to one branch must keep
    // the two equal at nu = K or a step appears.
    h = sx * (0.57f * rim + td) - td;
    shape = sx;
  } else {
    // Falls from 1 at the crest to 0 at nu = 1. Because nu is capped at 1, points further out get
    // height 0 and need no separate test.
    const float y = noise::Saturate(1.0f - (nu - K) / (1.0f - K));
    shape = SmoothT(y);
    h = 0.57f * rim * shape;
  }
  float peak = 0.0f;
  if (!c.simple) {
    const float hp = 0.035f * std::pow(c.size, 0.9f) * (16.0f * c.peakNoise + 0.5f);
    // The peak fades out where cc reaches 1. 0.4048 is 0.55·0.736, so with k = 1 it ends at 0.55
    // of the crest position K.
    const float cc =
        std::min(1.0f, noise::Length(c.point - c.shapeCentre) / (c.rho * (0.75f + 0.25f * tau))) / (0.4048f * c.k);
    const float zb = std::max(0.0f, 1.0f - cc);
    const float z = std::min(1.0f, zb * zb);
    const float sp = SmoothT(z);
    float fine = 0.0f, fa = 1.0f;
    Float3 fp = c.finePoint;
    for (uint32_t i = 0; i < 3; ++i) {
      fine += 32.0f * S(fp, c.fineSeed + i) * fa;
      fp = fp * 2.0f;
      fa *= 0.5f;
    }
    peak = sp * (0.25f * fine + 0.5f);
    if (mode == 0) return (h + hp * peak) / norm;
  } else if (mode == 0) {
    return h / norm;
  }
  float m = 2.0f * (0.57f * rim + depth) * shape / norm - 1.0f;
  m += peak;
  // A mask above 1 is not clamped but becomes −1, the value also returned where there is no
  // crater.
  return m > 1.0f ? -1.0f : m;
}

struct Crater {
  // A reference, so a Crater must not outlive the kernel call that built it.
  const sd3d::KernelInputs& inputs;
  Constants k;
  float u, v;
  uint32_t seed;
  float In(uint32_t slot) const { return SampleRed(inputs, slot, u, v); }
};

// The crater indices not skipped: calls visit(i, b) in order.
template <typename Visit>
void ForEachCrater(const Crater& t, uint32_t count, Visit visit) {
  uint32_t j = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // The list holds one integer per 16 bytes, at most 64, and must ascend, because j moves on
    // only after a match. Entries 2, 5 drop both craters; 5, 2 drop only crater 5. A first entry
    // of 0, which is also what a missing constant reads as, drops crater 0.
    if (j < 64 && t.k.Int(g::kCollisions + 16 * j) == static_cast<int32_t>(i)) {
      ++j;
      continue;
    }
    // Each crater owns seven hash seeds: b to b + 2 for the centre, b + 3 to b + 5 for the tilt, b
    // + 6 for the radius. With seed 10, crater 2 uses 24 to 30 and crater 3 starts at 31.
    visit(i, t.seed + 7u * i);
  }
}

float LargeCraters(const Crater& t, Float3 P, uint32_t mode) {
  const float radiusMin = t.In(0), radiusMax = t.In(1), coherency = t.In(2);
  const uint32_t count = noise::CappedCount(t.In(3));
  // Mode 2 adds up the rays of all craters kept, whereas modes 0 and 1 shade only the nearest one.
  if (mode == 2) {
    const float nPrime = 0.5f + 9.12f * S(P * 20.0f, t.seed + 2);
    const float r30 = 0.2f + 0.8f * Ridged2(P * 30.0f, t.seed + 2, 1.5f, 2.0f / 3.0f);
    // At coherency 1 this is 0 and the per-crater variation vanishes: a1, a2 and a3 become 0.2,
    // 0.4 and 1 for every crater.
    const float c = 1.0f - coherency;
    float sum = 0.0f;
    ForEachCrater(t, count, [&](uint32_t, uint32_t b) {
      const Float3 C = CraterCentre(b);
      const Float3 Tv{noise::R11(LatticeHash(b + 3)), noise::R11(LatticeHash(b + 4)), noise::R11(LatticeHash(b + 5))};
      const Float3 T = noise::Normalize(Tv * 0.57f - C);
      const float radius = noise::Lerp(radiusMin, radiusMax, noise::R01(LatticeHash(b + 6)));
      const Float3 dir = noise::Normalize(P - C);
      const Float3 dirp = dir - C * noise::Dot(dir, C);
      const float gp = 0.4f + 0.6f * noise::Dot(dirp, T) - 0.6f * noise::Dot(C, T);
      const float eps = noise::Length(P - C) / gp;
      const float a1 = 0.2f + 0.1f * c * noise::R11(noise::HashAt(C, b + 10));
      const float a2 = 0.4f + 0.3f * c * noise::R11(noise::HashAt(C, b + 11));
      const float a3 = 1.0f - 0.8f * c * noise::R01(noise::HashAt(C, b + 12));
      const float inner = noise::Saturate(1.0f - eps * eps / (nPrime * radius * a1 * a1));
      const float outer = noise::Saturate(1.0f - eps * eps / (nPrime * radius * a2 * a2));
      // Sampled by direction around the crater, not by distance, so the value hardly changes on
      // the way outwards and forms radial streaks. The small nPrime offset roughens them.
      const float rn = Ridged2(Add(noise::Normalize(dirp) + C, 0.01f * nPrime) * 15.0f, b + 3, 2.0f, 0.5f);
      // Ray length, strongly contrasted by the fourth power: with a3 = 1, rn = 0 gives about
      // 0.0008 and rn = 1 about 0.5.
      const float L = noise::Saturate(4.0f * a3 * Pow4(0.3575f + 0.2375f * (2.0f * rn - 1.0f)));
      const float ray = std::max(0.0f, 1.0f - eps / L);
      sum += (1.0f - inner) * (1.2f * ray + 0.8f * r30 * outer);
    });
    return sum;
  }
  float best = INFINITY;
  uint32_t bestBase = 0;
  bool found = false;
  ForEachCrater(t, count, [&](uint32_t, uint32_t b) {
    const Float3 d = P - CraterCentre(b);
    const float d2 = noise::Dot(d, d);
    // Squared distances are enough for a comparison. The strict test lets the lower index win a
    // tie.
    if (d2 < best) {
      best = d2;
      bestBase = b;
      found = true;
    }
  });
  // Reached when the count is 0 or every crater is skipped: flat height, or the empty mask.
  if (!found) return mode == 0 ? 0.0f : -1.0f;
  const uint32_t b = bestBase;
  const float radius = noise::Lerp(radiusMin, radiusMax, noise::R01(LatticeHash(b + 6)));
  CraterShape c;
  c.centre = CraterCentre(b);
  c.shapeCentre = c.centre;
  c.point = P;
  c.tiltVector = Float3{noise::R11(LatticeHash(b + 3)), noise::R11(LatticeHash(b + 4)), noise::R11(LatticeHash(b + 5))};
  c.rho = 0.05f * radius;
  c.k = 1.0f + 1.984f * S(c.centre, b + 127);
  c.depthFactor = S(c.centre, b + 132);
  c.peakNoise = S(c.centre, b + 128);
  c.size = 0.736f * c.k * radius * 1068.14148f;
  c.simple = false;
  c.rimBase = c.centre;
  c.rimSeed = b + 2;
  c.finePoint = P * 50.0f;
  c.fineSeed = b + 1;
  return ShadeCrater(c, mode);
}

float CellCraters(const Crater& t, Float3 P, uint32_t mode, bool simple) {
  const float f = t.In(0), probability = t.In(1), planetRadius = t.In(2);
  float w = 0.0f, a = 1.0f;
  Float3 wp = P * (5.0f * f);
  for (uint32_t i = 0; i < 3; ++i) {
    w += 32.0f * S(wp, t.seed + 1 + i) * a;
    wp = wp * 2.5f;
    a *= 0.5f;
  }
  // Dividing by f keeps the wobble the same size relative to a cell at any frequency; normalising
  // puts the point back on the sphere.
  const Float3 Pp = noise::Normalize(Add(P, (0.008f / f) * w));
  const Float3 fP = Pp * f;
  const Float3 F = noise::NearestFeatures(fP, t.seed).nearest;
  const float none = mode == 0 ? 0.0f : -1.0f;
  // The hash depends on the feature point, so all texels nearest to the same point agree on
  // whether its crater exists.
  if (probability < noise::R01(noise::HashAt(F * 10.0f, t.seed))) return none;
  const float m = noise::NeighbourFeatureDistance2(F, t.seed);
  const float q2 = noise::Dot(F, F);
  const float inner = q2 - 0.25f * m + f * f;
  // A sphere around F, reaching halfway to its nearest neighbour, cuts the sphere of radius f in a
  // circle; rho is half that circle's radius. With |F| = 4, f = 4 and m = 4, inner is 31 and rho2
  // is 0.25·(16 − 961/64) ≈ 0.246, so rho ≈ 0.496.
  const float rho2 = std::max(0.0f, 0.25f * (f * f - inner * inner / (4.0f * q2)));
  // No intersection means no crater, and returning here also keeps ShadeCrater from dividing by a
  // zero rho.
  if (!(rho2 > 0.0f)) return none;
  const float rho = std::sqrt(rho2);
  CraterShape c;
  c.centre = noise::Normalize(F);
  c.shapeCentre = c.centre * f;
  c.point = fP;
  c.tiltVector = Float3{noise::R11(noise::HashAt(F, t.seed + 3)), noise::R11(noise::HashAt(F, t.seed + 4)),
                        noise::R11(noise::HashAt(F, t.seed + 5))};
  c.rho = rho;
  c.k = 1.0f + 1.984f * S(F, t.seed + 127);
  c.depthFactor = S(F, t.seed + 132);
  c.peakNoise = S(F, t.seed + 128);
  c.size = 0.736f * c.k * (planetRadius * rho / f) * 12.566371f;
  c.simple = simple;
  c.rimBase = c.shapeCentre;
  c.rimSeed = t.seed + 2;
  c.finePoint = fP * 50.0f;
  c.fineSeed = t.seed + 1;
  return ShadeCrater(c, mode);
}

// Triangle wave over 0 to 1: 0 and 1 give 0, 0.25 and 0.75 give 0.5, and 0.5 gives 1.
inline float Tri(float x) { return noise::Saturate(2.0f * x - 2.0f * std::max(0.0f, 2.0f * x - 1.0f)); }
inline float Frac(float x) { return x - std::floor(x); }

float Clouds(const Crater& t, Float3 P) {
  const float coverage = t.In(0);
  const uint32_t s = t.seed;
  Float3 p = P, disp{0.0f, 0.0f, 0.0f};
  float fmax = 0.0f, eye = 0.0f;
  for (uint32_t j = 0; j < 30; ++j) {
    const uint32_t c = s + 3 * j;
    const Float3 A = noise::Normalize(Float3{noise::R11(noise::Hash(100, 23, 31, 2300, c)),
                                             noise::R11(noise::Hash(100, 23, 31, 2300, c + 1)),
                                             noise::R11(noise::Hash(100, 23, 31, 2300, c + 2))});
    const float sigma = 0.5f + 0.5f * noise::R01(noise::Hash(23, 565, 31173, 12995, c));
    const float f = std::max(0.0f, 1.0f - noise::Length(A - p) / sigma);
    const float f5 = Pow4(f) * f;
    // The twist grows towards the axis, then unwinds in the core: f5 = 0.9 gives 2.7, f5 = 1 gives
    // 0.
    const float omega = 3.0f * (f5 - 10.0f * std::max(0.0f, f5 - 0.9f));
    const Float3 pp = noise::Rotate(p, A, omega);
    disp = disp + (pp - p);
    // Each storm turns the point already moved by the ones before it, so the loop order affects
    // the result.
    p = pp;
    fmax = std::max(fmax, f);
    eye = std::max(eye, 33.333f * std::max(f, 0.97f) - 32.3333f);
  }
  const float e = fmax * fmax * fmax;
  const float a = Sum(P * (10.0f * e + 1.0f), s, 5, 0.5f, 3.0f, 0.0f, false);
  p = Add(p, 0.01f * a);
  p = Add(p, 0.5f * SmoothT(Tri(Frac(std::fabs(P.y)))));
  // Bands by height on the sphere: 1 at |P.y| = 0, 0.5 and 1, and 0 at 0.25 and 0.75.
  const float B2 = 1.0f - SmoothT(Tri(Frac(std::fabs(2.0f * P.y))));
  const float B = Sum(p * 2.0f, s, 10, 0.57f, 2.0f, 0.5f, true);
  const float C = Sum(p * 1.7f, s + 2, 10, 0.56f, 2.0f, 0.5f, true);
  const float D = Sum(p * 1.56f, s + 3, 10, 0.57f, 2.0f, 0.0f, false);
  // disp is the whole swirl displacement, collected before p receives its other offsets; the
  // detail layers follow 70% of it.
  const Float3 Pd = P + disp * 0.7f;
  const float E = Sum(Pd * 15.0f, s + 1, 10, 0.57f, 2.0f, 0.5f, true);
  const float F = Sum(Pd * 30.0f, s + 2, 10, 0.5f, 2.0f, 0.0f, false);
  const float G1 = noise::Saturate(Sum(P * 5.0f, s + 2, 3, 0.5f, 3.0f, 0.0f, false));
  const float G2 = noise::Saturate(Sum(P * 5.0f, s + 3, 3, 0.5f, 3.0f, 0.0f, false));
  const float I = Sum(P * 9.0f, s + 3, 5, 0.5f, 3.0f, 0.0f, false);
  const float J = Sum(p * 3.0f, s + 5, 10, 0.5f, 2.0f, 0.5f, true);
  const float d = std::max(G1 * E, 0.7f * F * G2);
  const float detail = 0.9f * d + std::min(std::max(3.0f * d, 0.0f), 0.1f);
  const float m = 0.5f * std::max(std::max(B, C), D) - 0.25f;
  const float w = noise::Saturate(0.6f * I + B2 + 0.3f);
  const float cover = 1.0f - coverage;
  // Lower coverage raises the exponent and thins the cloud: coverage 1 leaves 0.5 as it is,
  // coverage 0 squares it to 0.25.
  const float density =
      std::pow(noise::Saturate(0.4f * detail * std::min(std::fabs(1.0f - m * w), 1.0f) + std::fabs(m * w)),
               1.0f + cover * cover);
  const float e3 = e * e * e;
  const float sp = 0.8f * SmoothT(e3) * std::min(1.0f, 0.25f * J + 1.0f - 0.6f * eye);
  // e is the cube of the strongest storm's f, so away from storms the plain density remains. The
  // last step maps 0 to 1 onto −1 to 1.
  return 2.0f * noise::Lerp(density, 0.2f * density + sp, e * e) - 1.0f;
}

bool LandformKernel(int32_t technique, const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  Crater t{inputs, Constants(inputs), in[0][0], in[0][1], 0};
  // The seed starts as 0 in the initialiser and must be set before any family function runs, since
  // they all derive their hashes from it.
  t.seed = static_cast<uint32_t>(t.k.Int(g::kSeed));
  const bool invert = t.k.Int(g::kInvert) != 0;
  float cam[4];
  t.k.Floats(g::kCam, 4, cam);
  Float3 P = noise::SpherePoint(t.u, t.v, cam);
  // 35 to 37 are the same three modes as 32 to 34, with the point first displaced by the red
  // channels of slots 12 to 14.
  if (technique >= 35 && technique <= 37) {
    P = P + Float3{t.In(g::kWarpSlot), t.In(g::kWarpSlot + 1), t.In(g::kWarpSlot + 2)};
  }
  switch (technique) {
    case 32:
    case 33:
    case 34:
      return WriteFloat(LargeCraters(t, P, static_cast<uint32_t>(technique - 32)), invert, out);
    case 35:
    case 36:
    case 37:
      return WriteFloat(LargeCraters(t, P, static_cast<uint32_t>(technique - 35)), invert, out);
    case 39:
      return WriteFloat(Clouds(t, P), invert, out);
    case 44:
    case 45:
      return WriteFloat(CellCraters(t, P, static_cast<uint32_t>(technique - 44), true), invert, out);
    case 46:
    case 47:
      return WriteFloat(CellCraters(t, P, static_cast<uint32_t>(technique - 46), false), invert, out);
    default:
      // Reports failure without touching out.
      return false;
  }
}

// Drives both registration and removal. A new case in the switch is reached only if its number is
// listed here as well.
constexpr int32_t kTechniques[] = {32, 33, 34, 35, 36, 37, 39, 44, 45, 46, 47};

}  // namespace

void RegisterLandformKernels() {
  for (int32_t i : kTechniques) {
    sd3d::RegisterPixelKernel("noisegen." + std::to_string(i),
                              [i](const sd3d::KernelInputs& inputs, const float(*in)[4], float(*out)[4]) {
                                return LandformKernel(i, inputs, in, out);
                              });
  }
}

void UnregisterLandformKernels() {
  for (int32_t i : kTechniques) sd3d::RegisterPixelKernel("noisegen." + std::to_string(i), nullptr);
}

}  // namespace noise_kernels
