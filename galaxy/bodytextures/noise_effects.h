// The noise passes: the seven built-in noise effects (NoiseEffects) and the
// passes that draw one noise module output each (NoisePass). Every pass
// draws one quad over its whole output texture with one technique of one
// effect, reading the outputs of earlier modules as textures and the
// module's settings as effect constants, and then rebinds every texture it
// bound to the default texture, so that no module output stays bound as an
// input when a later pass renders into it.
//
// The effects are compiled into the program (images of the stand-in
// descriptions under data/standin/effects/noise) and loaded on first use;
// they stay until NoiseEffects::Release (graphics shutdown) or until passes
// run with another effect system. The techniques' pixel stages name CPU
// kernels (galaxy/bodytextures/kernels), which the recording device runs.
//
// Threads: the device thread only; the handles and the effects' constant
// storage are shared without a lock, and two passes never run at once.
// Bad input: a missing effect, an unusable pass device, a missing output
// or a technique outside its effect draws nothing and answers false; curve
// passes write at most 32 points; counts that would make a kernel loop too
// long are capped by the kernel and reported once per pass.
#pragma once

#include <cstdint>

#include "engine/renderer/quad_renderer.h"

class IGraphicsManager;
class o3dDevice;
class o3dSurface;
class o3dTexture;
class o3dxEffect;
class o3dxEffectSystem;

// What a pass draws with: the device, its effect system, the quad renderer
// and the default texture that stands in for missing inputs.
struct NoisePassDevice {
  o3dDevice* device = nullptr;
  o3dxEffectSystem* effects = nullptr;
  QuadRenderer* quads = nullptr;
  o3dTexture* defaultTexture = nullptr;

  bool IsUsable() const { return device != nullptr && effects != nullptr && quads != nullptr; }
  // From the graphics manager: its render device and the fragment render
  // manager's effect system, quad renderer and default (black) texture.
  static NoisePassDevice From(IGraphicsManager* graphicsManager);
};

class NoiseEffects {
 public:
  enum Effect : uint32_t {
    kBasicNormalGen = 0,
    kNoiseBlending,
    kNoiseConstants,
    kNoiseModulators,
    kNoiseGenerators,
    kPointOperations,
    kSwitch,
    kCount
  };
  // The effects' names, in the order they are loaded.
  static const char* const kNames[kCount];

  // Loads the seven effects from their built-in images through the effect
  // system, in order, gives every texture parameter the default texture and
  // sets the loaded flag (effects missing from the program stay null).
  static void Load(o3dxEffectSystem* effects, o3dTexture* defaultTexture);
  // Releases every loaded effect and clears the flag.
  static void Release();
  static bool IsLoaded();
  static o3dxEffect* Get(Effect effect);
  // How many times Load ran (tests).
  static uint32_t LoadCount();
};

// The generator pass's settings (NoiseGenerators constants).
struct NoiseGeneratorSettings {
  int32_t octaves = 0;
  int32_t iterations = 0;
  int32_t seed = 0;
  float time = 0.0f;
  float angle = 0.0f;  // degrees, into "c_rotation"
  uint8_t mask = 0;
  uint8_t invert = 0;
  const uint32_t* collisions = nullptr;  // 64 values, or none (kept as the last pass left it)
};

class NoisePass {
 public:
  static constexpr uint32_t kGeneratorInputs = 12;
  static constexpr uint32_t kCurvePoints = 32;
  static constexpr uint32_t kCraterCandidates = 100;
  static constexpr uint32_t kCollisionEntries = 64;

  // The quad of a target rectangle (x, y, w, h in target units): clip space
  // from (2x − 1, 2y − 1) to (2(x + w) − 1, 2(y + h) − 1), texture coordinates
  // following clip space (V grows upwards).
  static void TargetQuad(const float rect[4], QuadRenderer::Vertex out[4]);
  static void DrawTargetQuad(const float rect[4], QuadRenderer* quads);

  // --- NoiseGenerators ---------------------------------------------------------------
  // Binds the present inputs (absent slots keep what they hold), "c_texturesize"
  // from input 0 when present, the settings and "c_cam", and draws `technique`.
  static bool Generator(const float camera[4], const NoisePassDevice& device, o3dTexture* output,
                        o3dTexture* const inputs[kGeneratorInputs], o3dTexture* const warp[3],
                        const NoiseGeneratorSettings& settings, int32_t technique);
  // The curl-flow technique (13) with explicit frequency and lacunarity and no inputs.
  static bool CurlFlow(const NoisePassDevice& device, o3dTexture* output, float frequency, float lacunarity,
                       int32_t octaves, int32_t seed, bool invert);
  // The indices (ascending) of the crater candidates 0-99 whose direction lies
  // within the cosine 0.939 of an earlier kept candidate's, at most `capacity`;
  // returns how many it wrote.
  static uint32_t FindCraterCollisions(uint32_t seed, uint32_t capacity, uint32_t* list);
  // The warped variant of a technique is chosen when any warp texture is present.
  static bool IsWarped(o3dTexture* const warp[3]);

  // --- BasicNormalGen ----------------------------------------------------------------
  // The normals of `height` into the pixel rectangle (x, y, width, height) of
  // `target` (y from the top row) with "VerticalPerspectiveObjectSpaceNormals",
  // one pixel of the target apart, scaled by `scale`; the effect is then
  // left on technique 0 with "c_inputTexture" on the default texture.
  // Answers the final apply; false for an unusable device, no target or an
  // empty target.
  static bool NormalMap(const float camera[4], const NoisePassDevice& device, o3dSurface* target, o3dTexture* height,
                        float scale, uint32_t x, uint32_t y, uint32_t width, uint32_t rows);
  // A new "B8G8R8A8un_In32" render target of width × rows, one level,
  // filled whole by NormalMap; the caller owns it (null when it cannot be made).
  static o3dTexture* NormalMapToNewTexture(const float camera[4], const NoisePassDevice& device, o3dTexture* height,
                                           float scale, uint32_t width, uint32_t rows);

  // --- NoiseBlending -----------------------------------------------------------------
  // c_Texture0-5 from the present inputs (absent ones keep their slot).
  static bool Blend(const NoisePassDevice& device, o3dTexture* output, o3dTexture* const inputs[6], int32_t technique,
                    bool invert);
  static bool AutoScale(const NoisePassDevice& device, o3dTexture* output, o3dTexture* in0, float r0, float r1,
                        o3dTexture* in1, o3dTexture* in2, bool invert);
  static bool ScaleBiasConst(const NoisePassDevice& device, o3dTexture* output, o3dTexture* in0, float scale,
                             float bias, bool invert);
  // Absent inputs read the default texture; "c_Invert" is not written.
  static bool ChannelPack(const NoisePassDevice& device, o3dTexture* output, o3dTexture* const inputs[4],
                          uint32_t channels);

  // --- NoiseModulators ---------------------------------------------------------------
  static bool ColourCurve(const NoisePassDevice& device, o3dTexture* output, o3dTexture* in0, const float* inputs,
                          const float* colours, uint32_t count, bool invert);
  static bool Curve(const NoisePassDevice& device, o3dTexture* output, o3dTexture* in0, const float* inputs,
                    const float* outputs, uint32_t count, bool invert);
  static bool Terrace(const NoisePassDevice& device, o3dTexture* output, o3dTexture* in0, const float* points,
                      uint32_t count, bool inverse, bool invert);
  // SmoothStep (3), BellCurve (4, three inputs) and LinearScale (5).
  static bool Modulate(const NoisePassDevice& device, o3dTexture* output, o3dTexture* const inputs[5],
                       int32_t technique, bool invert);

  // --- NoiseConstants ----------------------------------------------------------------
  static bool Constant(const float value[4], const float camera[4], const NoisePassDevice& device, o3dTexture* output,
                       o3dTexture* input, int32_t technique, bool invert);
  static bool ConstantValue(const NoisePassDevice& device, o3dTexture* output, float x, bool invert);
  static bool ConstantColour(const NoisePassDevice& device, o3dTexture* output, const float colour[4], bool invert);
  static bool Equator(const float camera[4], const NoisePassDevice& device, o3dTexture* output, bool invert);

  // --- PointOperations and Switch -----------------------------------------------------
  static bool ScalePoint(const float camera[4], const NoisePassDevice& device, o3dTexture* output, o3dTexture* in0,
                         uint32_t axis, bool invert);
  static bool RotatePoint(const float camera[4], const NoisePassDevice& device, o3dTexture* output,
                          o3dTexture* const inputs[3], uint32_t axis, bool invert);
  static bool Switch(const NoisePassDevice& device, o3dTexture* output, o3dTexture* const inputs[16], bool invert);
};

// NoiseGenerators technique indices.
namespace noise_technique {
enum : int32_t {
  kPerlin = 0,
  kRidgedMultiFractal = 2,
  kBillow = 4,
  kVoronoiFlat = 6,
  kVoronoiDistance = 8,
  kCurlX = 10,
  kCurlFlow = 13,
  kStripe = 14,
  kStripes2 = 16,
  kSwirlX = 18,
  kSwirlXWarped = 21,
  kSwirlBandsX = 24,
  kSwirlBandsXWarped = 27,
  kSwirlBandsMask = 30,
  kLargeCraters = 32,
  kLargeCratersWarped = 35,
  kGasGiant = 38,
  kClouds = 39,
  kVoronoiDiscrete = 40,
  kVoronoiEdges = 41,
  kDots = 42,
  kEuropaLineae = 43,
  kSimpleCraters = 44,
  kComplexCraters = 46,
  kRandomNumber = 48,
  kRtoFloat = 49,
  kGeneratorCount = 52,
};
// NoiseBlending.
enum : int32_t {
  kColourBlendDarken = 9,
  kColourBlendMultiply = 10,
  kColourBlendColourBurn = 11,
  kColourBlendLinearBurn = 12,
  kColourBlendLighten = 13,
  kColourBlendScreen = 14,
  kColourBlendColourDodge = 15,
  kColourBlendLinearDodge = 16,
  kColourBlendOverlay = 17,
  kLerp = 18,
  kMin = 19,
  kMax = 20,
  kScaleBias = 21,
  kScaleBiasConst = 22,
  kAutoScale = 23,
  kClamp = 24,
  kSelect = 25,
  kSelectFalloff = 26,
  kAdd = 27,
  kSubtract = 28,
  kMultiply = 29,
  kDivide = 30,
  kMix = 31,
  kChannelPack = 32,
  kPow = 33,
  kBlendCount = 34,
};
// NoiseModulators, NoiseConstants, PointOperations.
enum : int32_t { kColourCurve = 0, kCurve = 1, kTerrace = 2, kSmoothStep = 3, kBellCurve = 4, kLinearScale = 5 };
enum : int32_t { kConstantValue = 0, kConstantColour = 1, kEquator = 2, kHeightRemap = 3 };
enum : int32_t { kScalePointX = 0, kRotatePointX = 3 };
}  // namespace noise_technique
