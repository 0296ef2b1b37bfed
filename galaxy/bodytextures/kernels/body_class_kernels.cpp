// The CPU kernels of the stand-in body-class generator effects
// ("bodyclass.<class index>.<technique>"), and the family shading they share with
// plain loops (body_class_shading.h).
//
// Families, in brief: terrestrial classes take a ridged height (five
// octaves) over a point warped by curl noise, the nearest large crater of
// up to 24 seed-derived candidates that the collision indices do not skip,
// liquid below the level 1.3·"c_liquidCoverage" − 1, ice where |y| exceeds
// 1 − "c_iceCoverage" and, for magma classes, emissive where the height lies
// below −0.45, coloured from a curve row that wanders with low-frequency
// noise; Jovian classes bands along y at "c_bandFreq" disturbed by
// "c_turbulenceStrength", storms of "c_minStormSize"-"c_maxStormSize" with
// "c_stormStrength" and a depth from "c_bandDepthScale" and
// "c_bandDepthPoleBias"; cloud classes a billow field covering
// "c_cloudCoverage"; stars billow granulation, emissive; Earth, Mars and
// Moon their surface texture with ridged detail; MissedNoise Perlin noise;
// BlackHole height 0, colour (0, 0, 0, 0.5), emissive 0. Colours come from
// the colour-curve texture (texel by value; row by latitude, or by noise for
// the terrestrial classes).
#include <algorithm>
#include <cmath>
#include <string>

#include "galaxy/bodytextures/kernels/body_class_shading.h"
#include "galaxy/bodytextures/kernels/kernel_support.h"

namespace body_class_shading {
namespace {

using noise::Float3;
constexpr float kPi = noise::kPi;

// Sums octaves, each at twice the frequency, half the weight and its own seed s + i, so octaves do
// not repeat one pattern. The weights of three octaves add up to 1.75, so the result can leave
// [-1, 1].
float Perlin(Float3 p, uint32_t s, int octaves) {
  float v = 0.0f, a = 1.0f;
  for (int i = 0; i < octaves; ++i) {
    v += 32.0f * noise::Simplex(p, s + static_cast<uint32_t>(i)) * a;
    p = p * 2.0f;
    a *= 0.5f;
  }
  return v;
}

// Folding the noise with fabs puts sharp creases where it crosses zero. One octave at zero noise
// gives 0.5 + (0 - 1) = -0.5.
float Billow(Float3 p, uint32_t s, int octaves) {
  float v = 0.5f, a = 1.0f;
  for (int i = 0; i < octaves; ++i) {
    v += (2.0f * std::fabs(32.0f * noise::Simplex(p, s + static_cast<uint32_t>(i))) - 1.0f) * a;
    p = p * 2.0f;
    a *= 0.5f;
  }
  return v;
}

// Ridges form where the noise crosses zero, and each octave is weighted by the signal of the one
// before, so detail gathers on ridges. Zero noise in all five octaves gives 1.9375 - 1 = 0.9375;
// noise of 1 or -1 in the first octave makes signal and weight 0, which silences the later octaves
// and gives -1.
float Ridged(Float3 p, uint32_t s, int octaves) {
  float sum = 0.0f, weight = 1.0f, a = 1.0f;
  for (int i = 0; i < octaves; ++i) {
    const float n = 1.0f - std::fabs(32.0f * noise::Simplex(p, s + static_cast<uint32_t>(i)));
    const float signal = n * n * weight;
    weight = std::min(2.0f * signal, 1.0f);
    sum += signal * a;
    p = p * 2.0f;
    a *= 0.5f;
  }
  return sum - 1.0f;
}

// Takes the curl of a vector field whose three components are noises with seeds s to s + 2. Such a
// field has no divergence, so warping by it swirls points rather than bunching them.
Float3 Curl(Float3 p, uint32_t s) {
  const Float3 g0 = noise::SimplexGradient(p, s), g1 = noise::SimplexGradient(p, s + 1),
               g2 = noise::SimplexGradient(p, s + 2);
  return Float3{g2.y - g1.z, g0.z - g2.x, g1.x - g0.y};
}

// The nearest of `count` seed-derived centres that the collision list does
// not skip (the list is ascending; −1 ends it): its candidate index and the
// squared distance.
struct Nearest {
  // Stays -1 when every candidate is skipped; callers test it before using the other fields.
  int32_t index = -1;
  float distance2 = 2147483648.0f;
  Float3 centre{0.0f, 0.0f, 1.0f};
  uint32_t seed = 0;
};
Nearest NearestCandidate(Float3 P, const ClassConstants& k, int32_t count) {
  Nearest best;
  int32_t position = 0;
  for (int32_t c = 0; c < count; ++c) {
    // Walks the skip list alongside the candidates, advancing only on a match. With {2, 5, -1},
    // candidates 2 and 5 are passed over and -1 then matches nothing. In an unsorted {5, 2},
    // candidate 2 would not be skipped.
    if (position < 64 && k.collisions[position] == c) {
      ++position;
      continue;
    }
    // Seeds lie 7 apart; UnitRandom adds 6, so a candidate's size draw does not reuse the seed of
    // the next candidate's centre.
    const uint32_t s = k.seed + 7u * static_cast<uint32_t>(c);
    float v[4];
    noise::LatticeHashVector(0, 1, 2, static_cast<int32_t>(s), v);
    const Float3 centre = noise::Normalize(Float3{v[0], v[1], v[2]});
    const Float3 d = P - centre;
    const float d2 = noise::Dot(d, d);
    if (d2 < best.distance2) {
      best.index = c;
      best.distance2 = d2;
      best.centre = centre;
      best.seed = s;
    }
  }
  return best;
}

float UnitRandom(uint32_t s) {
  float v[4];
  noise::LatticeHashVector(0, 1, 2, static_cast<int32_t>(s + 6u), v);
  return 0.5f + 0.5f * v[0];
}

// Maps a value in [-1, 1] to u in [0, 1], matching the key positions of the curves: value 0 reads
// u = 0.5, the texel for x = 0. Without a sampler the colour is opaque black.
void Curve(const Samplers& samplers, float value, float row, float out[4]) {
  out[0] = out[1] = out[2] = 0.0f;
  out[3] = 1.0f;
  if (samplers.curves) samplers.curves(0.5f + 0.5f * value, row, out);
}

void Set4(float out[4], float r, float g, float b, float a) {
  out[0] = r;
  out[1] = g;
  out[2] = b;
  out[3] = a;
}

// The steps overwrite one another in order: curve colour, then liquid, then ice, so ice covers
// liquid. Height is stored before them, so a sea changes the colour but not the relief.
void Terrestrial(const BodyClassInfo& info, const ClassConstants& k, const Samplers& samplers, Float3 P,
                 TexelValues* o) {
  const Float3 curl = Curl(P * 1.5f, k.seed + 11u);
  const Float3 q = P + curl * 0.04f;
  float h = 0.7f * Ridged(q * 2.5f, k.seed, 5);
  // Uses the unwarped P, which keeps craters round while the ridges around them are bent.
  const Nearest crater = NearestCandidate(P, k, 24);
  if (crater.index >= 0) {
    const float radius = 0.08f + 0.14f * UnitRandom(crater.seed);
    const float d = std::sqrt(crater.distance2) / radius;
    // At the centre the bowl lowers h by 0.5, and at d = 1 the rim raises it by 0.175. By d = 1.6
    // the rim has faded to about 0.002, so the cut leaves no visible step.
    if (d < 1.6f) {
      const float bowl = d < 1.0f ? d * d - 1.0f : 0.0f;
      const float rim = 0.35f * std::exp(-12.0f * (d - 1.0f) * (d - 1.0f));
      h += 0.5f * bowl + rim * 0.5f;
    }
  }
  o->height = h;
  // The curve row wanders slowly over the surface (regions, not bands).
  const float row = noise::Saturate(0.5f + 0.6f * Perlin(P * 0.9f, k.seed + 29u, 2));
  Curve(samplers, h, row, o->colour);
  // Coverage 0.5 puts the level at -0.35 and coverage 1 at 0.3.
  const float sea = 1.3f * k.liquidCoverage - 1.0f;
  // At zero coverage the level is still -1, and a crater floor can reach about -1.2; the first
  // test keeps such floors dry.
  if (k.liquidCoverage > 0.0f && h < sea) {
    const float depth = noise::Saturate((sea - h) * 2.0f);
    Set4(o->colour, noise::Lerp(0.1f, 0.02f, depth), noise::Lerp(0.3f, 0.08f, depth), noise::Lerp(0.45f, 0.25f, depth),
         1.0f);
  }
  if (k.iceCoverage > 0.0f && std::fabs(P.y) > 1.0f - k.iceCoverage) Set4(o->colour, 0.92f, 0.94f, 0.97f, 1.0f);
  // The glow grows from 0 at h = -0.45 to full at -0.7.
  if (info.magma && h < -0.45f) {
    const float glow = noise::Saturate((-0.45f - h) * 4.0f);
    Set4(o->emissive, glow, 0.35f * glow, 0.05f * glow, 1.0f);
  }
  Set4(o->flow, 0.5f + 0.5f * curl.x, 0.5f + 0.5f * curl.y, 0.5f + 0.5f * curl.z, 1.0f);
  o->hotspot = o->emissive[0];
}

void Jovian(const ClassConstants& k, const Samplers& samplers, Float3 P, TexelValues* o) {
  const float lat = P.y;
  const float turbulence = k.turbulenceStrength * Perlin(P * 4.0f, k.seed + 3u, 3);
  // With no disturbance, a frequency of 4 gives four full light and dark cycles from pole to pole,
  // as y runs from -1 to 1.
  float band = std::sin(lat * k.bandFreq * kPi + turbulence + k.bandCoherancy * Perlin(P * 1.5f, k.seed, 2));
  const Nearest storm = NearestCandidate(P, k, 16);
  if (storm.index >= 0) {
    const float size = k.minStormSize + (k.maxStormSize - k.minStormSize) * UnitRandom(storm.seed);
    // The floor on size prevents a division by zero when both storm sizes are 0.
    const float d = std::sqrt(storm.distance2) / std::max(size, 1e-4f);
    // The blend weight falls to 0 at the storm's edge, so the storm joins the bands without a
    // seam. At d = 0.5 the band moves towards 0 by half the strength.
    if (d < 1.0f) band = noise::Lerp(band, 1.0f - 2.0f * d, k.stormStrength * (1.0f - d));
  }
  o->height = band * k.bandDepthScale * (1.0f - k.bandDepthPoleBias * std::fabs(lat));
  Curve(samplers, band, 0.5f, o->colour);
  const Float3 curl = Curl(P * 2.0f, k.seed + 5u);
  Set4(o->flow, 0.5f + 0.5f * curl.x, 0.5f + 0.5f * curl.y, 0.5f + 0.5f * curl.z, 1.0f);
}

void Clouds(const ClassConstants& k, const Samplers& samplers, Float3 P, TexelValues* o) {
  const float n = Billow(P * 3.0f, k.seed + 17u, 5);
  // Coverage shifts the threshold: at 0.5 cloud starts at n = 0 and is full at n = 0.5, while at 0
  // it starts only above n = 1.
  const float cover = noise::Saturate((n + 2.0f * k.cloudCoverage - 1.0f) * 2.0f);
  o->height = cover;
  Curve(samplers, n, std::fabs(P.y), o->colour);
  o->colour[3] = cover;
}

void Star(const ClassConstants& k, const Samplers& samplers, Float3 P, TexelValues* o) {
  const float g = Billow(P * 8.0f, k.seed, 4);
  o->height = g;
  Curve(samplers, g, 0.5f, o->colour);
  std::copy(o->colour, o->colour + 4, o->emissive);
  o->emissive[3] = 1.0f;
  o->hotspot = noise::Saturate(g);
  const Float3 curl = Curl(P * 3.0f, k.seed + 5u);
  Set4(o->flow, 0.5f + 0.5f * curl.x, 0.5f + 0.5f * curl.y, 0.5f + 0.5f * curl.z, 1.0f);
}

// Derives height from the brightness of the surface texture, black giving -1 and white 1, plus a
// little ridged detail. The texture coordinates invert MapPoint: the point (0, 0, 1) gives u =
// 0.75, v = 0.5.
void Reference(const ClassConstants& k, const Samplers& samplers, Float3 P, TexelValues* o) {
  const Float3 n = noise::Normalize(P);
  const float u = std::atan2(n.z, n.x) / (2.0f * kPi) + 0.5f;
  // The clamp keeps rounding in the normalised vector from pushing acos outside its domain, which
  // would yield NaN.
  const float v = std::acos(std::clamp(n.y, -1.0f, 1.0f)) / kPi;
  float texel[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  if (samplers.surface) samplers.surface(u, v, texel);
  const float luminance = 0.299f * texel[0] + 0.587f * texel[1] + 0.114f * texel[2];
  o->height = 2.0f * luminance - 1.0f + 0.1f * Ridged(P * 16.0f, k.seed, 3);
  std::copy(texel, texel + 4, o->colour);
  o->colour[3] = 1.0f;
}

void Missed(const ClassConstants& k, const Samplers& samplers, Float3 P, TexelValues* o) {
  const float n = Perlin(P * 2.0f, k.seed, 4);
  o->height = n;
  Curve(samplers, n, 0.5f, o->colour);
}

}  // namespace

// Spans the whole sphere over the unit square: v = 0 is the +y pole, v = 1 the -y pole, and u =
// 0.5 on the equator is +x.
Float3 MapPoint(float u, float v) {
  const float lambda = (u - 0.5f) * 2.0f * kPi, theta = v * kPi;
  return Float3{std::sin(theta) * std::cos(lambda), std::cos(theta), std::sin(theta) * std::sin(lambda)};
}

// Resets the output first, since families fill only some fields; BlackHole leaves its height to
// that reset.
void Shade(const BodyClassInfo& info, const ClassConstants& k, const Samplers& samplers, Float3 P, TexelValues* out) {
  *out = TexelValues{};
  switch (info.family) {
    case BodyClassFamily::kTerrestrial:
      Terrestrial(info, k, samplers, P, out);
      break;
    case BodyClassFamily::kJovian:
      Jovian(k, samplers, P, out);
      break;
    case BodyClassFamily::kClouds:
      Clouds(k, samplers, P, out);
      break;
    case BodyClassFamily::kStar:
      Star(k, samplers, P, out);
      break;
    case BodyClassFamily::kReference:
      Reference(k, samplers, P, out);
      break;
    case BodyClassFamily::kMissedNoise:
      Missed(k, samplers, P, out);
      break;
    case BodyClassFamily::kBlackHole:
      Set4(out->colour, 0.0f, 0.0f, 0.0f, 0.5f);
      Set4(out->emissive, 0.0f, 0.0f, 0.0f, 0.0f);
      break;
  }
}

}  // namespace body_class_shading

namespace noise_kernels {
namespace {

namespace bs = body_class_shading;
namespace off = body_class_shading::offsets;

// Shades one texel: unpacks the constants, turns the input coordinates into a point, runs the
// family's shading and copies out what the technique asks for.
bool BodyClassKernel(const BodyClassInfo& info, int32_t technique, const sd3d::KernelInputs& inputs,
                     const float (*in)[4], float (*out)[4]) {
  const Constants c(inputs);
  bs::ClassConstants k;
  k.seed = static_cast<uint32_t>(c.Int(off::kSeed));
  k.bandFreq = c.Float(off::kBandFreq);
  k.bandCoherancy = c.Float(off::kBandCoherancy);
  k.minStormSize = c.Float(off::kMinStormSize);
  k.maxStormSize = c.Float(off::kMaxStormSize);
  k.stormStrength = c.Float(off::kStormStrength);
  k.turbulenceStrength = c.Float(off::kTurbulenceStrength);
  k.bandDepthScale = c.Float(off::kBandDepthScale);
  k.bandDepthPoleBias = c.Float(off::kBandDepthPoleBias);
  k.liquidCoverage = c.Float(off::kLiquidCoverage);
  k.iceCoverage = c.Float(off::kIceCoverage);
  k.cloudCoverage = c.Float(off::kCloudCoverage);
  // Each array element occupies a whole 16-byte constant register, hence the stride.
  for (uint32_t i = 0; i < 64; ++i) k.collisions[i] = c.Int(off::kCollisionIndices + 16 * i);
  bs::Samplers samplers;
  samplers.curves = [&inputs](float u, float v, float o[4]) {
    inputs.Sample(off::kCurveSlot, off::kCurveSlot, u, v, o);
  };
  samplers.surface = [&inputs](float u, float v, float o[4]) {
    inputs.Sample(off::kSurfaceSlot, off::kSurfaceSlot, u, v, o);
  };
  const float u = in[0][0], v = in[0][1];
  noise::Float3 P;
  // Techniques 5 to 9 cover the whole body through MapPoint; the others place the point with
  // "c_cam".
  if (technique >= 5 && technique <= 9) {
    P = bs::MapPoint(u, v);
  } else {
    float cam[4];
    c.Floats(off::kCam, 4, cam);
    P = noise::SpherePoint(u, v, cam);
  }
  bs::TexelValues t;
  bs::Shade(info, k, samplers, P, &t);
  // Technique 7 gives kind 2, emissive, just as technique 2 does. The composite technique 10 needs
  // its own value, because 10 % 5 would select height alone.
  const int32_t kind = technique == 10 ? -1 : technique % 5;
  switch (kind) {
    case -1:
      out[0][0] = out[0][1] = out[0][2] = out[0][3] = t.height;
      std::copy(t.colour, t.colour + 4, out[1]);
      std::copy(t.emissive, t.emissive + 4, out[2]);
      return true;
    case 0:
      out[0][0] = out[0][1] = out[0][2] = out[0][3] = t.height;
      return true;
    case 1:
      std::copy(t.colour, t.colour + 4, out[0]);
      return true;
    case 2:
      std::copy(t.emissive, t.emissive + 4, out[0]);
      return true;
    case 3:
      std::copy(t.flow, t.flow + 4, out[0]);
      return true;
    default:
      out[0][0] = out[0][1] = out[0][2] = out[0][3] = t.hotspot;
      return true;
  }
}

// "bodyclass.<class index>.<technique>" (kernel names are short).
std::string KernelName(uint32_t classIndex, int32_t technique) {
  return "bodyclass." + std::to_string(classIndex) + "." + std::to_string(technique);
}

}  // namespace

// Registers 39 * 11 = 429 kernels. The lambda keeps a pointer into the class table, which is
// static and so outlives it, and its own copy of the technique.
void RegisterBodyClassKernels() {
  const BodyClassInfo* table = BodyClassTable();
  for (uint32_t i = 0; i < kBodyClassCount; ++i) {
    const BodyClassInfo* info = &table[i];
    for (int32_t t = 0; t < 11; ++t) {
      sd3d::RegisterPixelKernel(KernelName(i, t),
                                [info, t](const sd3d::KernelInputs& inputs, const float(*in)[4], float(*out)[4]) {
                                  return BodyClassKernel(*info, t, inputs, in, out);
                                });
    }
  }
}

// Passes null under the same names, so its loop bounds must stay equal to those of
// RegisterBodyClassKernels.
void UnregisterBodyClassKernels() {
  for (uint32_t i = 0; i < kBodyClassCount; ++i) {
    for (int32_t t = 0; t < 11; ++t) sd3d::RegisterPixelKernel(KernelName(i, t), nullptr);
  }
}

}  // namespace noise_kernels
