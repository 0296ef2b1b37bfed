/*
 * Renders body textures by drawing with the effect of a body class, fed from one generator's
 * parameters, seed and colour curves. Prepare gathers what a draw needs in stages and may have to
 * be called several times; the draws reach it through SetConstants and return false until it has
 * finished. The effect and its parameter handles sit in one record per class, shared by the
 * generators of that class, and each bound generator holds a reference. Because the effect is
 * shared, the constants are written again before each draw.
 */
#include "galaxy/bodytextures/body_class_generator.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "engine/renderer/quad_renderer.h"
#include "galaxy/bodytextures/astro_effect_cache.h"
#include "galaxy/bodytextures/body_texture_services.h"
#include "galaxy/bodytextures/colour_curve_sets.h"
#include "galaxy/bodytextures/noise_report.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_system.h"

namespace body_class_constant {
// The order is part of the contract: name i is looked up into handles[i], and the writes pick
// handles by the body_class_constant indices. A name moved here without its index would send
// values to the wrong parameter.
const char* const kNames[kCount] = {"c_sphetexture",
                                    "c_colourcurvestexture",
                                    "c_seed",
                                    "c_cam",
                                    "c_sphereScale",
                                    "c_freqlimit",
                                    "c_sphetexturesize",
                                    "c_avgWindFactor",
                                    "c_bandFreq",
                                    "c_bandCoherancy",
                                    "c_minStormSize",
                                    "c_maxStormSize",
                                    "c_biasStormSize",
                                    "c_stormStrength",
                                    "c_turbulenceStrength",
                                    "c_bandDepthScale",
                                    "c_bandDepthPoleBias",
                                    "c_avgColour",
                                    "c_liquidMaterial",
                                    "c_liquidCoverage",
                                    "c_iceCoverage",
                                    "c_cloudCoverage",
                                    "c_atmosphereThickness",
                                    "c_collisionIndices"};
}  // namespace body_class_constant

namespace {

namespace bc = body_class_constant;

// Shared by the generators of a class. A record's handles belong to its effect, so the two are
// filled together and cleared together.
GeneratorClassEffect gRecords[kBodyClassCount];

// The band curve's fixed key positions (colour indices 0-6 select
// parameter entries 2-8).
constexpr float kBandPositions[7] = {-1.0f, -0.67282319f, -0.31662267f, 0.0f, 0.36939314f, 0.68601584f, 1.0f};
constexpr uint32_t kBandIndices[7] = {0, 1, 2, 3, 4, 5, 6};
constexpr uint32_t kFirstBandEntry = 2;

// The float constants written from parameter entries (x lane).
struct EntryConstant {
  uint32_t constant;
  uint32_t entry;
};
// Each row sends the first component of one parameter entry as a 4-byte float, so {kBandFreq, 35}
// writes entries[35][0].
constexpr EntryConstant kBandConstants[] = {
    {bc::kAvgWindFactor, 34},  {bc::kBandFreq, 35},         {bc::kBandCoherancy, 36}, {bc::kMinStormSize, 37},
    {bc::kMaxStormSize, 38},   {bc::kBiasStormSize, 39},    {bc::kStormStrength, 40}, {bc::kTurbulenceStrength, 41},
    {bc::kBandDepthScale, 42}, {bc::kBandDepthPoleBias, 43}};
constexpr EntryConstant kSurfaceConstants[] = {{bc::kLiquidMaterial, 48},
                                               {bc::kLiquidCoverage, 45},
                                               {bc::kIceCoverage, 46},
                                               {bc::kCloudCoverage, 47},
                                               {bc::kAtmosphereThickness, 51}};
constexpr uint32_t kAvgColourEntry = 44;

// A null handle means that the class's effect has no such parameter. Skipping it lets one
// SetConstants serve classes whose effects use different subsets of the constants.
void WriteBytes(o3dxEffect* effect, const o3dxEffectParam* handle, const void* bytes, uint32_t count) {
  if (handle != nullptr) effect->SetBytes(handle, bytes, count);
}

uint8_t ToByte(float v) {
  // Clamped to [0, 1] (NaN as 0), × 255 and truncated.
  const float c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
  // Truncation, not rounding: 0.5 gives 127.5 and so 127, and 255 is reached only at 1 or just
  // below it.
  return static_cast<uint8_t>(c * 255.0f);
}

}  // namespace

// An index out of range gives record 0, so the returned reference is valid for any argument.
GeneratorClassEffect& ClassEffectRecord(uint32_t index) { return gRecords[index < kBodyClassCount ? index : 0]; }

// Clears the records of an effect whose last reference is about to go, so that a later binding
// fetches it again and does not add a reference to a dead object. With more than one reference
// left the records stay, since a generator may still draw through them. The reference itself is
// not released here.
void ForgetUnheldClassEffect(o3dxEffect* effect) {
  if (effect == nullptr || effect->RefCount() != 1) return;
  for (GeneratorClassEffect& record : gRecords) {
    if (record.effect != effect) continue;
    record.effect = nullptr;
    std::fill(std::begin(record.handles), std::end(record.handles), nullptr);
  }
}

// Fills `count` RGBA texels from the keys start to last, both included; positions must ascend, and
// each colour is four floats. Texel j samples x = -1 + j * 2 / count, so 256 texels step by 1/128
// and the last one sits at 127/128, not at 1.
void SampleColourCurveRow(const float* positions, const float* colours, int32_t start, int32_t last, uint32_t count,
                          uint8_t* destination) {
  // A zero count would divide by zero below, and an empty key range has no colour to sample. Both
  // leave the destination unwritten.
  if (count == 0 || last < start) return;
  const float step = 2.0f / static_cast<float>(count);
  // Neighbours beyond either end of the range repeat the end key, which also keeps a curve from
  // reading the keys of the curve stored next to it.
  auto clampKey = [start, last](int32_t i) { return std::min(std::max(i, start), last); };
  // The zero must stay the second operand of the max below: the SSE max returns its second operand
  // when either one is NaN.
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(255.0f);
  // The cubic's coefficients per channel, made once per segment: the
  // texels evaluate p·t·t·t + q·t·t + r·t + y1 in the same order of
  // operations as noise::CubicBlend.
  __m128 p = zero, q = zero, r = zero, y1 = zero;
  float low = 0.0f, span = 1.0f;
  bool single = true;
  // A value that k never takes, so the first texel always loads its segment.
  int32_t segment = start - 1;
  float x = -1.0f;
  int32_t k = start;
  for (uint32_t j = 0; j < count; ++j) {
    while (k < last && positions[k] <= x) ++k;
    // x only grows, so k never moves back and the coefficients are made once per segment. For k
    // between start and last, positions[k - 1] <= x < positions[k], which puts t in [0, 1).
    if (k != segment) {
      segment = k;
      const int32_t i1 = clampKey(k - 1), i2 = clampKey(k);
      // True exactly while k is still start: x lies before the first key, or there is just one
      // key. The texel then takes that key's colour unblended.
      single = i1 == i2;
      y1 = _mm_loadu_ps(colours + 4 * i1);
      if (!single) {
        const int32_t i0 = clampKey(k - 2), i3 = clampKey(k + 1);
        const __m128 y0 = _mm_loadu_ps(colours + 4 * i0), y2 = _mm_loadu_ps(colours + 4 * i2),
                     y3 = _mm_loadu_ps(colours + 4 * i3);
        // The cubic passes through the keys: t = 0 gives y1, and at t = 1 the terms p + q + r + y1
        // add up to y2. Between keys it can leave their range: for y0..y3 = 0, 1, 1, 0 the
        // coefficients are p = 0, q = -1, r = 1, and t = 0.5 gives 1.25. The texels are clamped
        // for this reason.
        p = _mm_sub_ps(_mm_sub_ps(y3, y2), _mm_sub_ps(y0, y1));
        q = _mm_sub_ps(_mm_sub_ps(y0, y1), p);
        r = _mm_sub_ps(y2, y0);
        low = positions[i1];
        span = positions[i2] - positions[i1];
      }
    }
    __m128 v = y1;
    if (!single) {
      const __m128 t = _mm_set1_ps((x - low) / span);
      const __m128 cubic = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(p, t), t), t);
      const __m128 square = _mm_mul_ps(_mm_mul_ps(q, t), t);
      v = _mm_add_ps(_mm_add_ps(_mm_add_ps(cubic, square), _mm_mul_ps(r, t)), y1);
    }
    // Clamped to [0, 1] (NaN as 0), × 255 and truncated.
    const __m128i bytes = _mm_cvttps_epi32(_mm_mul_ps(_mm_min_ps(_mm_max_ps(v, zero), one), scale));
    // Narrows the four 32-bit values to 16 and then 8 bits. They already lie in 0 to 255, so the
    // saturating packs change nothing, and the low 32 bits hold the texel in channel order.
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(bytes, bytes), _mm_setzero_si128());
    const int32_t word = _mm_cvtsi128_si32(packed);
    // memcpy puts no alignment demand on the destination row.
    std::memcpy(destination + 4 * j, &word, 4);
    x += step;
  }
}

// --- Factory ------------------------------------------------------------------------------------

AstroTextureGenerator* AstroTextureGenerator::Create(const char* className, const BodyTextureParams* params,
                                                     uint32_t seed) {
  // Tested before hashing, so a null name is never read.
  if (className == nullptr || className[0] == '\0') return nullptr;
  const int32_t index = FindBodyClassByHash(BodyClassHash(className));
  if (index < 0) return nullptr;
  // A local is enough for the missing parameters, as the generator keeps its own copy.
  const BodyTextureParams zeros{};
  const BodyTextureParams& p = params != nullptr ? *params : zeros;
  const uint32_t i = static_cast<uint32_t>(index);
  if (BodyClassTable()[i].layout == BodyClassLayout::kReference) {
    return new (std::nothrow) ReferenceBodyGenerator(i, p, seed);
  }
  return new (std::nothrow) BodyClassGenerator(i, p, seed);
}

AstroTextureGenerator* AstroTextureGenerator::GetOrFallback(const char* className, const BodyTextureParams* params,
                                                            uint32_t seed) {
  AstroTextureGenerator* generator = Create(className, params, seed);
  // Create also gives null when memory runs out, so the fallback can be null too and callers still
  // have to test the result.
  return generator != nullptr ? generator : Create("MissedNoise", params, seed);
}

// --- Construction and destruction --------------------------------------------------------------------

BodyClassGenerator::BodyClassGenerator(uint32_t classIndex, const BodyTextureParams& params, uint32_t seed)
    : classIndex_(classIndex < kBodyClassCount ? classIndex : 0), params_(params), seed_(seed) {
  // The presence of bandCurve_ later tells LoadColourCurves to evaluate it and not look up a
  // stored curve set. It is given the colours of the generator's own params_, so it does not
  // depend on the caller's copy living on.
  if (Info().layout == BodyClassLayout::kJovian) {
    bandCurve_ = std::make_unique<noise::ColourCurve>();
    bandCurve_->SetIndexed(kBandPositions, kBandIndices, 7, &params_.entries[kFirstBandEntry][0], 7);
  }
  GeneratorClassEffect& record = ClassEffectRecord(classIndex_);
  // Another generator of the class may already have filled the record. Joining it here takes the
  // reference at once and spares this generator the effect cache; otherwise Prepare binds later.
  if (record.effect != nullptr) {
    record.effect->AddRef();
    bound_ = true;
  }
}

BodyClassGenerator::~BodyClassGenerator() {
  if (bound_) {
    GeneratorClassEffect& record = ClassEffectRecord(classIndex_);
    if (record.effect != nullptr) {
      if (record.effect->RefCount() == 1) {
        // The last holder: the next binding fetches the effect again.
        o3dxEffect* effect = record.effect;
        // The record is emptied before the release, because that release ends the effect's life
        // and the handles die with it.
        record.effect = nullptr;
        std::fill(std::begin(record.handles), std::end(record.handles), nullptr);
        effect->Release();
      } else {
        // Others still hold the effect, so the record stays usable for them and for new
        // generators.
        record.effect->Release();
      }
    }
    bound_ = false;
  }
  // Pairs with the reference from CreateTexture, or with the AddRef on the default texture for a
  // black hole.
  if (colourCurves_ != nullptr) colourCurves_->Release();
  colourCurves_ = nullptr;
  charge_.Set(0);
  charge_.Clear();
}

// Without a device of its own the generator builds this from graphics_ on each call, so a graphics
// manager set later is picked up by the next step or draw.
NoisePassDevice BodyClassGenerator::Device() const { return ownDevice_ ? device_ : NoisePassDevice::From(graphics_); }

// --- Preparation ----------------------------------------------------------------------------------

void BodyClassGenerator::Prepare() {
  // Each stage leaves its own mark (colourCurves_, referenceReady_, bound_), so a call that stops
  // early is resumed by the next one without repeating finished stages. ready_ is set last and
  // ends the work for good.
  if (ready_) return;
  if (colourCurves_ == nullptr) {
    // Black holes have no curves of their own. The default texture stands in, with a reference
    // taken so that the destructor can release colourCurves_ the same way for all families.
    if (Info().family == BodyClassFamily::kBlackHole) {
      colourCurves_ = Device().defaultTexture;
      if (colourCurves_ == nullptr) return;
      colourCurves_->AddRef();
    } else if (!LoadColourCurves()) {
      return;
    }
  }
  if (!referenceReady_) {
    if (!PrepareReferenceData()) return;
    referenceReady_ = true;
  }
  // False while the cache still has the effect queued; the next Prepare asks again.
  if (!BindClassEffect()) return;
  ComputeCollisionIndices();
  ready_ = true;
}

// Makes the texture the effect reads colours from: one row for a band curve, otherwise one row per
// curve of the class's stored set. A missing or empty set returns false before anything is
// created, and the generator does not become ready.
bool BodyClassGenerator::LoadColourCurves() {
  const NoisePassDevice device = Device();
  if (device.device == nullptr) return false;
  const ColourCurveSet* set = nullptr;
  uint32_t rows = 1;
  if (bandCurve_ == nullptr) {
    set = FindColourCurveSet(Info().key);
    if (set == nullptr || set->curves == 0) return false;
    rows = set->curves;
  }
  const std::string name = std::string(Info().key) + "Generator:ColourCurves";
  o3dTexture* texture = device.device->CreateTexture(o3dFormat_R8G8B8A8un_In8, kCurveWidth, rows, 1, 0, name.c_str());
  if (texture == nullptr) return false;
  if (colourCurves_ != nullptr) colourCurves_->Release();
  colourCurves_ = texture;
  // Accounts the texture at its actual GPU size; the destructor sets this back to zero.
  charge_.Set(texture->GetGpuSize());

  o3dSurface* surface = texture->GetSurface(0, 0);
  if (surface == nullptr) return false;
  const o3dLockedRect locked = surface->Lock(nullptr, 3);
  if (locked.bits == nullptr) {
    // GetSurface handed out a reference, which has to go back on the failure path as well.
    surface->Release();
    return false;
  }
  uint8_t* data = static_cast<uint8_t*>(locked.bits);
  if (bandCurve_ != nullptr) {
    for (uint32_t i = 0; i < kCurveWidth; ++i) {
      float colour[4];
      // Maps texel to curve position: 0 gives -1, 128 gives 0 and 255 gives 0.9921875, the same
      // spacing as in SampleColourCurveRow.
      bandCurve_->Evaluate(static_cast<float>(i) / 128.0f - 1.0f, colour);
      for (int c = 0; c < 4; ++c) data[4 * i + c] = ToByte(colour[c]);
    }
  } else {
    // Rows at the lock's pitch, which may exceed 256 texels of 4 bytes.
    for (uint32_t c = 0; c < rows; ++c) {
      // Curve c owns the keys from starts[c] up to, but not including, starts[c + 1], so starts
      // needs rows + 1 entries. With starts 0, 4, 9, curve 0 uses keys 0 to 3 and curve 1 keys 4
      // to 8.
      SampleColourCurveRow(set->positions, set->colours, set->starts[c], set->starts[c + 1] - 1, kCurveWidth,
                           data + static_cast<size_t>(locked.pitch) * c);
    }
  }
  surface->Unlock();
  surface->Release();
  return true;
}

// Takes this generator's one reference to the class effect. The first generator to get here
// fetches the effect and looks up its handles; later ones only add a reference to the filled
// record.
bool BodyClassGenerator::BindClassEffect() {
  if (bound_) return true;
  GeneratorClassEffect& record = ClassEffectRecord(classIndex_);
  if (record.effect != nullptr) {
    record.effect->AddRef();
    bound_ = true;
    return true;
  }
  if (cache_ == nullptr) return false;
  o3dxEffect* effect = cache_->GetEffect(Info().key);
  if (effect == nullptr) return false;
  record.effect = effect;
  // GetEffect gives no reference to its caller, so this one is the generator's own, matched by the
  // destructor's Release.
  effect->AddRef();
  std::string missing;
  for (uint32_t i = 0; i < bc::kCount; ++i) {
    record.handles[i] = effect->FindParameter(bc::kNames[i], true);
    // A missing parameter is no failure: its handle stays null and its writes are skipped.
    if (record.handles[i] == nullptr) missing += std::string(missing.empty() ? "" : ", ") + bc::kNames[i];
  }
  // The flag outlives the effect, since forgetting a record clears only the effect and handles. A
  // class that is bound again later does not repeat the report.
  if (!missing.empty() && !record.missingReported) {
    record.missingReported = true;
    NoiseReport("body class '%s': its effect lacks %s", Info().key, missing.c_str());
  }
  bound_ = true;
  return true;
}

void BodyClassGenerator::ComputeCollisionIndices() {
  // Takes only the seed as input, so Prepare runs it once and the result serves all draws.
  const uint32_t n = NoisePass::FindCraterCollisions(seed_, kCollisionEntries, collisions_);
  // The entries after the selected ones read as "no index".
  for (uint32_t i = n; i < kCollisionEntries; ++i) collisions_[i] = 0xFFFFFFFFu;
}

// --- Constants ---------------------------------------------------------------------------------------

void BodyClassGenerator::SetConstants(const float camera[4], const float sphereScale[4], uint32_t targetWidth,
                                      uint32_t targetHeight, float frequencyLimit) {
  (void)targetWidth;
  (void)targetHeight;
  // Draws therefore need no Prepare call beforehand; they test ready_ after this returns.
  Prepare();
  if (!ready_) return;
  GeneratorClassEffect& record = ClassEffectRecord(classIndex_);
  o3dxEffect* effect = record.effect;
  if (effect == nullptr) return;
  const o3dxEffectParam* const* h = record.handles;
  // Runs on each draw, so a reference body binds its item texture as it is at that moment.
  WriteReferenceConstants(effect, record);
  if (h[bc::kColourCurvesTexture] != nullptr && colourCurves_ != nullptr) {
    effect->SetTexture(h[bc::kColourCurvesTexture], colourCurves_);
  }
  const int32_t seed = static_cast<int32_t>(seed_);
  WriteBytes(effect, h[bc::kSeed], &seed, 4);
  for (const EntryConstant& c : kBandConstants) WriteBytes(effect, h[c.constant], &params_.entries[c.entry][0], 4);
  WriteBytes(effect, h[bc::kAvgColour], params_.entries[kAvgColourEntry], 16);
  for (const EntryConstant& c : kSurfaceConstants) WriteBytes(effect, h[c.constant], &params_.entries[c.entry][0], 4);
  // An element of an int array in a constant buffer takes a whole 16-byte register, so index i
  // goes to registers[4 * i], index 2 to registers[8], with zeros between. An unused entry,
  // 0xFFFFFFFF, arrives as -1.
  int32_t registers[4 * kCollisionEntries] = {};
  for (uint32_t i = 0; i < kCollisionEntries; ++i) registers[4 * i] = static_cast<int32_t>(collisions_[i]);
  WriteBytes(effect, h[bc::kCollisionIndices], registers, sizeof(registers));
  WriteBytes(effect, h[bc::kCam], camera, 16);
  // Only the first three components are sent, unlike the camera's four.
  WriteBytes(effect, h[bc::kSphereScale], sphereScale, 12);
  WriteBytes(effect, h[bc::kFreqLimit], &frequencyLimit, 4);
}

// --- Draws -------------------------------------------------------------------------------------------

bool BodyClassGenerator::DrawTile(const float camera[4], const float sphereScale[4], o3dSurface* const targets[3],
                                  uint32_t targetCount, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                                  uint32_t fullWidth, uint32_t fullHeight, float frequencyLimit, uint32_t technique) {
  // Rejected before any state is touched. The constants come next, and targets are bound only once
  // the effect is known to be there, so a false return leaves no target bound.
  if (technique >= static_cast<uint32_t>(kTechniques)) return false;
  const NoisePassDevice device = Device();
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (!device.IsUsable() || context == nullptr) return false;
  SetConstants(camera, sphereScale, fullWidth, fullHeight, frequencyLimit);
  if (!ready_) return false;
  o3dxEffect* effect = ClassEffectRecord(classIndex_).effect;
  if (effect == nullptr || fullWidth == 0 || fullHeight == 0) return false;

  const float W = static_cast<float>(fullWidth), H = static_cast<float>(fullHeight);
  // The two corners are fractions of the full image. For a 1024 x 512 image and a 256 x 256 tile
  // at (256, 0), first is (0.25, 0.5) and second is (0.5, 0).
  const oVector4 first(static_cast<float>(x) / W, static_cast<float>(y + h) / H, 0.0f, 0.0f);
  const oVector4 second(static_cast<float>(x + w) / W, static_cast<float>(y) / H, 0.0f, 0.0f);
  // y counts from the bottom row of the target.
  const o3dViewport viewport{x, fullHeight - y - h, w, h, 0.0f, 1.0f};
  for (uint32_t i = 0; i < targetCount; ++i) {
    // A null target is skipped, so a caller can fill fewer than three slots.
    if (targets[i] != nullptr) context->SetRenderTarget(i, targets[i]);
  }
  context->SetViewport(&viewport);
  device.effects->SetCurrentTechnique(static_cast<int32_t>(technique));
  // Apply follows SetCurrentTechnique so that it picks up the chosen technique; the constants were
  // written before it for the same reason.
  effect->Apply();
  device.quads->DrawRectTriangle(first, second, false, false);
  // Unbinds every slot, so that the tile's texture can be read as an input afterwards.
  for (uint32_t i = 0; i < targetCount; ++i) context->SetRenderTarget(i, nullptr);
  device.effects->SetCurrentTechnique(0);
  effect->Apply();
  return true;
}

bool BodyClassGenerator::RenderTile(const float camera[4], const float sphereScale[4], const float*, o3dSurface* target,
                                    int32_t x, int32_t y, int32_t width, int32_t height, int32_t fullWidth,
                                    int32_t fullHeight, float frequencyLimit, uint32_t technique, uint32_t) {
  o3dSurface* const targets[3] = {target, nullptr, nullptr};
  return DrawTile(camera, sphereScale, targets, 1, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                  static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<uint32_t>(fullWidth),
                  static_cast<uint32_t>(fullHeight), frequencyLimit, technique);
}

bool BodyClassGenerator::RenderTileMultiTarget(const float camera[4], const float sphereScale[4], const float*,
                                               o3dSurface* target0, o3dSurface* target1, o3dSurface* target2, int32_t x,
                                               int32_t y, int32_t width, int32_t height, int32_t fullWidth,
                                               int32_t fullHeight, float frequencyLimit, uint32_t technique, uint32_t) {
  o3dSurface* const targets[3] = {target0, target1, target2};
  return DrawTile(camera, sphereScale, targets, 3, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                  static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<uint32_t>(fullWidth),
                  static_cast<uint32_t>(fullHeight), frequencyLimit, technique);
}

bool BodyClassGenerator::DrawWhole(const float camera[4], const float sphereScale[4], o3dTexture* texture,
                                   uint32_t technique, float frequencyLimit, bool defaultVectors) {
  if (technique >= static_cast<uint32_t>(kTechniques) || texture == nullptr) return false;
  const NoisePassDevice device = Device();
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (!device.IsUsable() || context == nullptr) return false;
  const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f}, one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // With defaultVectors the camera is zero, the scale is one and the frequency limit is the
  // texture's width, 512.0 for a width of 512. RenderTexture passes null vectors and depends on
  // this flag, as they would otherwise be read.
  SetConstants(defaultVectors ? zero : camera, defaultVectors ? one : sphereScale, texture->Width(), texture->Height(),
               defaultVectors ? static_cast<float>(texture->Width()) : frequencyLimit);
  if (!ready_) return false;
  o3dxEffect* effect = ClassEffectRecord(classIndex_).effect;
  if (effect == nullptr) return false;
  o3dSurface* surface = texture->GetSurface(0, 0);
  if (surface == nullptr) return false;
  context->SetRenderTarget(0, surface);
  device.effects->SetCurrentTechnique(static_cast<int32_t>(technique));
  effect->Apply();
  // The corners -1 to 1 cover the whole target, with coordinates running from 0 to 1 across it.
  device.quads->DrawQuad(oVector4(-1.0f, -1.0f, 0.0f, 0.0f), oVector4(1.0f, 1.0f, 0.0f, 0.0f),
                         oVector4(0.0f, 0.0f, 0.0f, 0.0f), oVector4(1.0f, 1.0f, 0.0f, 0.0f));
  context->SetRenderTarget(0, nullptr);
  // Returns the reference from GetSurface, once the slot no longer uses the surface.
  surface->Release();
  return true;
}

bool BodyClassGenerator::RenderTexture(o3dTexture* texture, uint32_t kind) {
  // Kinds 0-4 name the spherical techniques 5-9.
  if (kind > kHotspots) return false;
  // kEmissive, 2, draws with technique 7.
  return DrawWhole(nullptr, nullptr, texture, kind + 5, 0.0f, true);
}

bool BodyClassGenerator::RenderTextureWithCamera(const float camera[4], const float sphereScale[4], const float*,
                                                 o3dTexture* texture, uint32_t technique, float frequencyLimit) {
  // Takes a technique number as it is, without the shift by 5 that RenderTexture applies to a
  // kind.
  return DrawWhole(camera, sphereScale, texture, technique, frequencyLimit, false);
}

// --- Reference bodies --------------------------------------------------------------------------------

ReferenceBodyGenerator::~ReferenceBodyGenerator() = default;

// The limits are strict: 1024 gives weights 1, 0, 0, while 2048 gives 1, 1, 0 and 4096 gives 1, 1,
// 1.
void ReferenceBodyGenerator::LevelWeights(uint32_t wanted, float weights[3]) {
  weights[0] = 1.0f;
  weights[1] = wanted > 1024 ? 1.0f : 0.0f;
  weights[2] = wanted > 2048 ? 1.0f : 0.0f;
}

void ReferenceBodyGenerator::ApplyLevels() {
  // Before the item is loaded nothing is sent and levelsDirty_ stays set, so PrepareReferenceData
  // can send the request later.
  if (!loaded_ || items_ == nullptr) return;
  float weights[3];
  LevelWeights(wanted_, weights);
  items_->RequestItemTextureLevels(Info().referenceItem, weights);
  levelsDirty_ = false;
}

void ReferenceBodyGenerator::SetOutputSize(uint32_t size) {
  // An unchanged size makes no new request to the item database.
  if (size == wanted_) return;
  wanted_ = size;
  levelsDirty_ = true;
  ApplyLevels();
}

uint32_t ReferenceBodyGenerator::GetOutputSize() {
  if (!loaded_ || items_ == nullptr) return 0;
  o3dTexture* texture = items_->AcquireItemTexture(Info().referenceItem);
  if (texture == nullptr) return 0;
  // The width the item's texture has now, which need not be the size asked for.
  const uint32_t width = texture->Width();
  texture->Release();
  return width;
}

bool ReferenceBodyGenerator::PrepareReferenceData() {
  if (items_ == nullptr) return false;
  if (!fetched_) {
    // The first step asks for the item; its texture is looked for from the next.
    fetched_ = true;
    return false;
  }
  o3dTexture* texture = items_->AcquireItemTexture(Info().referenceItem);
  if (texture == nullptr) return false;
  // This only tests that the texture is there; each draw acquires it again, so no reference is
  // kept between steps.
  texture->Release();
  loaded_ = true;
  // Sends a size that was set before the item was loaded.
  if (levelsDirty_) ApplyLevels();
  return true;
}

void ReferenceBodyGenerator::WriteReferenceConstants(o3dxEffect* effect, const GeneratorClassEffect& record) {
  if (items_ == nullptr) return;
  o3dTexture* texture = items_->AcquireItemTexture(Info().referenceItem);
  if (texture == nullptr) return;
  if (record.handles[bc::kSpheTexture] != nullptr) effect->SetTexture(record.handles[bc::kSpheTexture], texture);
  // The size is read from the texture just acquired, so it matches what the effect samples even
  // when another level has been loaded since the last draw.
  const float size[2] = {static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
  WriteBytes(effect, record.handles[bc::kSpheTextureSize], size, sizeof(size));
  texture->Release();
}
