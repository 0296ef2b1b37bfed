// BodyClassGenerator: the compiled generator of one of the 39 body classes
// (body_class_table.h). It owns no noise graph: its class effect
// "<key>Generator" holds the whole shading, and generating means writing the
// effect's 24 constants from the body's parameters and drawing one
// screen-space primitive per tile or texture with one of the effect's
// eleven techniques. Preparation, one step per Prepare: the colour-curve
// texture (256 texels per row, one row per curve of the class's set; the
// Jovian band row from parameter entries 2-8; BlackHole takes the default
// texture), the reference body's texture (Earth, Mars, Moon), the class
// effect from the effect cache (bound once per class, shared by its
// instances), then the 64 collision indices from the seed.
//
// ReferenceBodyGenerator adds the reference body's item texture: it waits
// for the item, binds the texture as "c_sphetexture", reports its width as
// the output size and asks for the item's texture levels by the wanted
// size.
//
// Threads: the device thread; generators of one class are never prepared,
// drawn or destroyed on two threads at once (the class record is shared
// without a lock). Bad input: an unknown class name gives no generator
// (GetOrFallback then gives "MissedNoise"); parameter values are written
// raw; a constant the effect lacks is skipped and reported once per class;
// a kind above 4 or a technique above 10 draws nothing and answers false.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/streaming/memory_charge.h"
#include "galaxy/bodytextures/astro_texture_generator.h"
#include "galaxy/bodytextures/body_class_table.h"
#include "galaxy/bodytextures/body_texture_params.h"
#include "galaxy/bodytextures/noise_curves.h"
#include "galaxy/bodytextures/noise_effects.h"

class o3dxEffect;
struct o3dxEffectParam;

// The constants of a class effect, in the order they are looked up.
namespace body_class_constant {
enum : uint32_t {
  kSpheTexture = 0,
  kColourCurvesTexture,
  kSeed,
  kCam,
  kSphereScale,
  kFreqLimit,
  kSpheTextureSize,
  kAvgWindFactor,
  kBandFreq,
  kBandCoherancy,
  kMinStormSize,
  kMaxStormSize,
  kBiasStormSize,
  kStormStrength,
  kTurbulenceStrength,
  kBandDepthScale,
  kBandDepthPoleBias,
  kAvgColour,
  kLiquidMaterial,
  kLiquidCoverage,
  kIceCoverage,
  kCloudCoverage,
  kAtmosphereThickness,
  kCollisionIndices,
  kCount
};
extern const char* const kNames[kCount];
}  // namespace body_class_constant

// The record of one class, shared by its instances for the whole run: the
// class effect (its reference count counts the cache's reference and one per
// bound instance) and the handles of its 24 constants.
struct GeneratorClassEffect {
  o3dxEffect* effect = nullptr;
  const o3dxEffectParam* handles[body_class_constant::kCount] = {};
  bool missingReported = false;
};
// The record of class `index` (0-38).
GeneratorClassEffect& ClassEffectRecord(uint32_t index);
// Called by an effect cache before it lets `effect` go: a record that
// holds it while no instance does (the cache's reference is the last) is
// cleared, so that it never keeps a destroyed effect.
void ForgetUnheldClassEffect(o3dxEffect* effect);

// Writes `count` RGBA bytes of the curve whose keys run from `start` to
// `last` (both included): texel j at x = −1 + j·2/count, the cubic through
// the four keys around x, clamped to [0, 1] and truncated to bytes.
void SampleColourCurveRow(const float* positions, const float* colours, int32_t start, int32_t last, uint32_t count,
                          uint8_t* destination);

class BodyClassGenerator : public AstroTextureGenerator {
 public:
  static constexpr uint32_t kCollisionEntries = 64;
  static constexpr uint32_t kCurveWidth = 256;
  static constexpr int32_t kTechniques = 11;
  static constexpr int32_t kCompositeTechnique = 10;

  // Class `classIndex` of the table; bound at once when its class effect is
  // already held by the class record.
  BodyClassGenerator(uint32_t classIndex, const BodyTextureParams& params, uint32_t seed);
  ~BodyClassGenerator() override;
  BodyClassGenerator(const BodyClassGenerator&) = delete;
  BodyClassGenerator& operator=(const BodyClassGenerator&) = delete;

  bool IsReady() override { return ready_; }
  void Prepare() override;
  bool RenderTile(const float camera[4], const float sphereScale[4], const float third[4], o3dSurface* target,
                  int32_t x, int32_t y, int32_t width, int32_t height, int32_t fullWidth, int32_t fullHeight,
                  float frequencyLimit, uint32_t technique, uint32_t last) override;
  bool RenderTileMultiTarget(const float camera[4], const float sphereScale[4], const float third[4],
                             o3dSurface* target0, o3dSurface* target1, o3dSurface* target2, int32_t x, int32_t y,
                             int32_t width, int32_t height, int32_t fullWidth, int32_t fullHeight, float frequencyLimit,
                             uint32_t technique, uint32_t last) override;
  void SetGraphicsManager(IGraphicsManager* graphicsManager) override { graphics_ = graphicsManager; }
  void SetItemDatabase(IBodyTextureItems* items) override { items_ = items; }
  void SetEffectCache(IGeneratorEffectCache* cache) override { cache_ = cache; }
  void SetOutputSize(uint32_t size) override { outputSize_ = size; }
  uint32_t GetOutputSize() override { return outputSize_; }
  bool RenderTexture(o3dTexture* texture, uint32_t kind) override;
  bool RenderTextureWithCamera(const float camera[4], const float sphereScale[4], const float third[4],
                               o3dTexture* texture, uint32_t technique, float frequencyLimit) override;
  void Generate(const float*, const float*, const float*, uint32_t, uint32_t) override {}
  bool HasOutput(uint32_t kind) override { return kind < 8 && ((Info().outputs >> kind) & 1u) != 0; }
  o3dTexture* GetHeightTarget() override { return nullptr; }
  o3dTexture* GetColourTarget() override { return nullptr; }
  o3dTexture* GetEmissiveTarget() override { return nullptr; }
  void ReleaseGpuResources() override {}
  int32_t GetKind() override { return 0; }

  // The preparation steps, each also run by Prepare.
  bool LoadColourCurves();
  bool BindClassEffect();
  void ComputeCollisionIndices();
  // Prepares one step and, once ready, writes every constant of the class
  // effect (nothing while not ready).
  void SetConstants(const float camera[4], const float sphereScale[4], uint32_t targetWidth, uint32_t targetHeight,
                    float frequencyLimit);

  // The device the generator draws with, in place of the graphics manager's
  // (tools and tests).
  void SetPassDevice(const NoisePassDevice& device) {
    device_ = device;
    ownDevice_ = true;
  }
  // Inspection.
  uint32_t ClassIndex() const { return classIndex_; }
  const BodyClassInfo& Info() const { return BodyClassTable()[classIndex_]; }
  uint32_t Seed() const { return seed_; }
  bool IsBound() const { return bound_; }
  o3dTexture* ColourCurves() const { return colourCurves_; }
  uint64_t ColourCurvesCharge() const { return charge_.Amount(); }
  const uint32_t* CollisionIndices() const { return collisions_; }
  const BodyTextureParams& Params() const { return params_; }

 protected:
  // The reference body's step (true once its data is there).
  virtual bool PrepareReferenceData() { return true; }
  // Binds the reference texture before the colour curves.
  virtual void WriteReferenceConstants(o3dxEffect* effect, const GeneratorClassEffect& record) {
    (void)effect;
    (void)record;
  }
  NoisePassDevice Device() const;
  IBodyTextureItems* items_ = nullptr;

 private:
  bool DrawTile(const float camera[4], const float sphereScale[4], o3dSurface* const targets[3], uint32_t targetCount,
                uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t fullWidth, uint32_t fullHeight,
                float frequencyLimit, uint32_t technique);
  bool DrawWhole(const float camera[4], const float sphereScale[4], o3dTexture* texture, uint32_t technique,
                 float frequencyLimit, bool defaultVectors);
  bool LoadBandRow();

  uint32_t classIndex_;
  BodyTextureParams params_;
  uint32_t seed_;
  std::unique_ptr<noise::ColourCurve> bandCurve_;  // Jovian_Master
  IGraphicsManager* graphics_ = nullptr;
  IGeneratorEffectCache* cache_ = nullptr;
  bool ready_ = false;
  bool bound_ = false;
  bool referenceReady_ = false;
  uint32_t outputSize_ = 1024;
  o3dTexture* colourCurves_ = nullptr;
  MemoryCharge charge_;
  uint32_t collisions_[kCollisionEntries] = {};
  NoisePassDevice device_;
  bool ownDevice_ = false;
};

class ReferenceBodyGenerator final : public BodyClassGenerator {
 public:
  ReferenceBodyGenerator(uint32_t classIndex, const BodyTextureParams& params, uint32_t seed)
      : BodyClassGenerator(classIndex, params, seed) {}
  ~ReferenceBodyGenerator() override;

  // The wanted size: its texture levels are asked for at once (from the
  // item once its texture is there).
  void SetOutputSize(uint32_t size) override;
  // The width of the item's texture as it stands; 0 until it is there.
  uint32_t GetOutputSize() override;

  // The level weights ("off", "Textures_L1", "Textures_L2") of a wanted size.
  static void LevelWeights(uint32_t wanted, float weights[3]);
  bool LevelsDirty() const { return levelsDirty_; }

 protected:
  bool PrepareReferenceData() override;
  void WriteReferenceConstants(o3dxEffect* effect, const GeneratorClassEffect& record) override;

 private:
  void ApplyLevels();

  bool fetched_ = false;
  bool loaded_ = false;
  bool levelsDirty_ = false;
  uint32_t wanted_ = 1024;
};
