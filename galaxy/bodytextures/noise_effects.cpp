/*
 * Draws the noise passes: each one picks a built-in shader effect, binds textures and constants,
 * and renders a quad into an output texture. The effects sit in one static state, filled by the
 * first pass that needs them and filled again after a release or when a pass arrives with another
 * effect system. The pass methods turn their arguments into a slot list and a constant writer and
 * hand both to RunPass, which also puts the default texture back afterwards. NormalMap has its own
 * sequence because it draws a pixel rectangle into a surface the caller holds. Generator and
 * CurlFlow also report loop counts that were capped during the pass. FindCraterCollisions works on
 * the CPU alone and touches no effect.
 */
#include "galaxy/bodytextures/noise_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/graphics/graphics_manager.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/shader_globals.h"
#include "galaxy/bodytextures/noise_maths.h"
#include "galaxy/bodytextures/noise_report.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_builtin_images.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_definition.h"
#include "src/core/o3dx/o3dx_effect_system.h"

// The order must match the Effect enum: Load stores the effect found for name i in slot i, and Get
// reads the slot by enum value.
const char* const NoiseEffects::kNames[NoiseEffects::kCount] = {"BasicNormalGen",  "NoiseBlending",   "NoiseConstants",
                                                                "NoiseModulators", "NoiseGenerators", "PointOperations",
                                                                "Switch"};

namespace {

// The flag is kept apart from the pointers because a load may leave some slots null and still
// count as done.
struct EffectState {
  o3dxEffect* effects[NoiseEffects::kCount] = {};
  o3dxEffectSystem* system = nullptr;
  bool loaded = false;
  // Counts calls of Load over the life of the program; Release leaves it alone.
  uint32_t loads = 0;
};

// Built on first use. The state has no lock, so callers must keep loads, releases and passes from
// overlapping. It has no destructor either: the effect references are given back only through
// NoiseEffects::Release.
EffectState& State() {
  static EffectState state;
  return state;
}

// As x, y, width, height in 0..1; DrawTargetQuad turns this into clip corners (-1,-1) and (1,1).
constexpr float kFullTarget[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// Effects come from one effect system, so a pass with a different system drops the old set before
// loading. A change of default texture alone does not reload. After a load that missed an effect
// nothing is retried here, because the loaded flag is set all the same.
void EnsureLoaded(const NoisePassDevice& device) {
  EffectState& s = State();
  if (s.loaded && s.system != device.effects) NoiseEffects::Release();
  if (!s.loaded) NoiseEffects::Load(device.effects, device.defaultTexture);
}

// How a pass treats a missing input texture.
enum class BindRule {
  kSkipAbsent,     // the slot keeps what it holds (and is not restored)
  kUnconditional,  // the slot reads the default texture, as an unbound slot reads nothing
  kDefaultAbsent,  // the default texture in its place
};

// One shader slot and what to put in it. Both pointers are borrowed for the length of the pass; a
// null texture is resolved by the BindRule.
struct TextureArg {
  const char* param;
  o3dTexture* texture;
};

// The setters pass over a name the effect does not declare, so a pass can write its whole constant
// list whichever parameters the effect has.
void SetInt(o3dxEffect* effect, const char* name, int32_t value) {
  if (const o3dxEffectParam* p = effect->FindParameter(name, false)) effect->SetInt(p, value);
}
void SetFloat(o3dxEffect* effect, const char* name, float value) {
  if (const o3dxEffectParam* p = effect->FindParameter(name, false)) effect->SetFloat(p, value);
}
// The count is in bytes: 16 for a vector of four floats, 48 for the three-row rotation.
void SetBytes(o3dxEffect* effect, const char* name, const void* bytes, uint32_t count) {
  if (const o3dxEffectParam* p = effect->FindParameter(name, false)) effect->SetBytes(p, bytes, count);
}

// The pass skeleton: bind, write the constants, apply and draw one quad over
// the output, rebind what was bound to the default texture and apply again.
template <typename WriteConstants>
bool RunPass(const NoisePassDevice& device, NoiseEffects::Effect which, o3dTexture* output, const TextureArg* textures,
             uint32_t textureCount, BindRule rule, int32_t technique, WriteConstants&& write) {
  // The checks down to the context come before any binding, so a false return from them leaves the
  // effect's parameters and the render target as they were. The effects may still have been
  // loaded.
  if (!device.IsUsable() || output == nullptr) return false;
  EnsureLoaded(device);
  o3dxEffect* effect = NoiseEffects::Get(which);
  // Null when the load did not find this effect; that was reported at load time, so the pass only
  // declines.
  if (effect == nullptr) return false;
  // The technique number comes from the caller, in some passes as a base plus an axis, so it is
  // checked against the effect's own list.
  if (technique < 0 || static_cast<size_t>(technique) >= effect->Definition()->Techniques().size()) return false;
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (context == nullptr) return false;

  // Remembers just the slots this pass fills, so the clean-up leaves skipped ones alone. Sixteen
  // is enough for Switch, the pass with the most textures.
  const o3dxEffectParam* bound[16] = {};
  uint32_t boundCount = 0;
  for (uint32_t i = 0; i < textureCount && i < 16; ++i) {
    const o3dxEffectParam* param = effect->FindParameter(textures[i].param, false);
    if (param == nullptr) continue;
    o3dTexture* texture = textures[i].texture;
    // Only kSkipAbsent needs a test. The two other rules both end in the default texture on the
    // next line.
    if (texture == nullptr && rule == BindRule::kSkipAbsent) continue;
    effect->SetTexture(param, texture != nullptr ? texture : device.defaultTexture);
    bound[boundCount++] = param;
  }
  // Constants and technique have to be set before Apply, which comes before the draw that uses
  // them.
  write(effect);
  device.effects->SetCurrentTechnique(technique);
  effect->Apply();

  // GetSurface hands over a reference that is released after the draw. The target is unbound
  // first, so the output is free to serve as an input of a later pass.
  if (o3dSurface* surface = output->GetSurface(0, 0)) {
    context->SetRenderTarget(0, surface);
    NoisePass::DrawTargetQuad(kFullTarget, device.quads);
    context->SetRenderTarget(0, nullptr);
    surface->Release();
  }

  // Without this the effect would keep pointing at the pass's inputs, which the caller may release
  // or render into next. The second Apply carries the change through, and its result is what the
  // pass returns.
  for (uint32_t i = 0; i < boundCount; ++i) effect->SetTexture(bound[i], device.defaultTexture);
  device.effects->SetCurrentTechnique(technique);
  return effect->Apply();
}

// For report lines only. An unknown effect, number or name gives an empty string and never null,
// so the result can go straight into a %s.
const char* TechniqueName(NoiseEffects::Effect which, int32_t technique) {
  o3dxEffect* effect = NoiseEffects::Get(which);
  if (effect == nullptr || technique < 0) return "";
  const auto& techniques = effect->Definition()->Techniques();
  return static_cast<size_t>(technique) < techniques.size() && techniques[technique].name != nullptr
             ? techniques[technique].name
             : "";
}

}  // namespace

// Whatever the manager lacks stays at the struct's defaults, and passes test the result with
// IsUsable before drawing. The black texture becomes the default, so an input that is not supplied
// reads as black.
NoisePassDevice NoisePassDevice::From(IGraphicsManager* graphicsManager) {
  NoisePassDevice d;
  if (graphicsManager == nullptr) return d;
  d.device = graphicsManager->GetRenderDevice();
  if (oFragmentRenderManager* manager = graphicsManager->GetFragmentRenderManager()) {
    d.effects = manager->effectSystem;
    d.quads = manager->quads;
    if (manager->shaderGlobals != nullptr) d.defaultTexture = manager->shaderGlobals->blackTexture;
  }
  return d;
}

// --- NoiseEffects ------------------------------------------------------------------------------

void NoiseEffects::Load(o3dxEffectSystem* effects, o3dTexture* defaultTexture) {
  EffectState& s = State();
  // Gives back the references of an earlier load before the slots are overwritten.
  Release();
  s.system = effects;
  for (uint32_t i = 0; i < kCount; ++i) {
    const o3dxBuiltinImage* image = o3dxFindBuiltinImage(kNames[i]);
    o3dxEffect* effect =
        image != nullptr && effects != nullptr ? effects->GetEffect(image->bytes, image->size) : nullptr;
    // A missing effect costs only the passes that use it: its slot stays null, Get returns null
    // and RunPass returns false. The loop goes on with the other names.
    if (effect == nullptr) {
      NoiseReport("noise effects: \"%s\" is not in the program", kNames[i]);
    } else if (defaultTexture != nullptr) {
      // Every texture starts on the default texture: a slot that a pass
      // leaves alone reads it until some pass binds the slot.
      auto& parameters = effect->Definition()->Parameters();
      for (auto* node = parameters.First(); node != nullptr; node = parameters.Next(node)) {
        const o3dxEffectParam* param = node->value;
        if (param->Kind() == kO3dxKindTexture) effect->SetTexture(param, defaultTexture);
      }
    }
    s.effects[i] = effect;
  }
  // Set even when some effects were not found; otherwise each pass would repeat the lookups and
  // their reports.
  s.loaded = true;
  ++s.loads;
}

// Can be called repeatedly, as the slots are nulled after their reference is given back. Clearing
// the flag makes the next pass load the effects again.
void NoiseEffects::Release() {
  EffectState& s = State();
  for (o3dxEffect*& effect : s.effects) {
    if (effect != nullptr) effect->Release();
    effect = nullptr;
  }
  s.system = nullptr;
  s.loaded = false;
}

// True says that Load has run, not that each effect was found; test Get for that.
bool NoiseEffects::IsLoaded() { return State().loaded; }
// Does not load, so it returns null before the first load as well as for a missing effect. The
// pointer is borrowed and ends with Release.
o3dxEffect* NoiseEffects::Get(Effect effect) { return effect < kCount ? State().effects[effect] : nullptr; }
uint32_t NoiseEffects::LoadCount() { return State().loads; }

// --- NoisePass: quads ---------------------------------------------------------------------------

void NoisePass::TargetQuad(const float rect[4], QuadRenderer::Vertex out[4]) {
  // The rect is x, y, width, height in 0..1 with y upwards; clip coordinates are 2v - 1. {0.5, 0,
  // 0.5, 1} gives corners (0,-1) and (1,1). V runs the other way, so the lower corner gets y + h
  // and the upper one y: here texture coordinates (0.5,1) and (1,0).
  const float x = rect[0], y = rect[1], w = rect[2], h = rect[3];
  QuadRenderer::Quad(oVector4(2.0f * x - 1.0f, 2.0f * y - 1.0f, 0.0f, 0.0f),
                     oVector4(2.0f * (x + w) - 1.0f, 2.0f * (y + h) - 1.0f, 0.0f, 0.0f), oVector4(x, y + h, 0.0f, 0.0f),
                     oVector4(x + w, y, 0.0f, 0.0f), out);
}

// Same corner and texture arithmetic as TargetQuad, drawn at once instead of written out; a change
// to one belongs in both. Without a quad renderer nothing is drawn.
void NoisePass::DrawTargetQuad(const float rect[4], QuadRenderer* quads) {
  if (quads == nullptr) return;
  const float x = rect[0], y = rect[1], w = rect[2], h = rect[3];
  quads->DrawQuad(oVector4(2.0f * x - 1.0f, 2.0f * y - 1.0f, 0.0f, 0.0f),
                  oVector4(2.0f * (x + w) - 1.0f, 2.0f * (y + h) - 1.0f, 0.0f, 0.0f), oVector4(x, y + h, 0.0f, 0.0f),
                  oVector4(x + w, y, 0.0f, 0.0f));
}

// --- NoisePass: generators ---------------------------------------------------------------------

bool NoisePass::IsWarped(o3dTexture* const warp[3]) {
  // One warp texture is enough, and a null array counts as no warp.
  return warp != nullptr && (warp[0] != nullptr || warp[1] != nullptr || warp[2] != nullptr);
}

// Runs one technique of the generator effect. Both arrays may be null, as may their entries; such
// slots are skipped and keep the default texture that loading or the previous pass left in them.
bool NoisePass::Generator(const float camera[4], const NoisePassDevice& device, o3dTexture* output,
                          o3dTexture* const inputs[kGeneratorInputs], o3dTexture* const warp[3],
                          const NoiseGeneratorSettings& settings, int32_t technique) {
  // The first twelve slots are inputs and the last three the warp textures. The split relies on
  // kGeneratorInputs being 12: slot 12, c_xtexture, then reads warp[0] and slot 14 reads warp[2].
  static const char* const kSlots[15] = {"c_Texture0",  "c_Texture1",  "c_Texture2", "c_Texture3", "c_Texture4",
                                         "c_Texture5",  "c_Texture6",  "c_Texture7", "c_Texture8", "c_Texture9",
                                         "c_Texture10", "c_Texture11", "c_xtexture", "c_ytexture", "c_ztexture"};
  TextureArg textures[15];
  for (uint32_t i = 0; i < 15; ++i) {
    textures[i].param = kSlots[i];
    textures[i].texture = i < kGeneratorInputs ? (inputs != nullptr ? inputs[i] : nullptr)
                                               : (warp != nullptr ? warp[i - kGeneratorInputs] : nullptr);
  }
  // Throws away caps recorded earlier, so that the ones taken after RunPass belong to this pass.
  noise::TakeLoopCaps();
  const bool result =
      RunPass(device, NoiseEffects::kNoiseGenerators, output, textures, 15, BindRule::kSkipAbsent, technique,
              [&](o3dxEffect* effect) {
                // The size comes from input 0 alone; without that input the constant keeps its
                // previous value.
                if (o3dTexture* first = textures[0].texture) {
                  const float size[2] = {static_cast<float>(first->Width()), static_cast<float>(first->Height())};
                  SetBytes(effect, "c_texturesize", size, sizeof(size));
                }
                const float a = settings.angle * noise::kDegreesToRadians;
                const float s = std::sin(a), c = std::cos(a);
                // A rotation about z as three rows of four floats, the fourth being padding. An
                // angle of 90 degrees gives s = 1 and c near 0, so the rows are about (0,1,0,0),
                // (-1,0,0,0) and (0,0,1,0).
                const float rotation[12] = {c, s, 0.0f, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
                SetBytes(effect, "c_rotation", rotation, sizeof(rotation));
                SetInt(effect, "c_octaves", settings.octaves);
                SetInt(effect, "c_iterations", settings.iterations);
                SetInt(effect, "c_seed", settings.seed);
                SetFloat(effect, "c_time", settings.time);
                SetInt(effect, "c_mask1", settings.mask);
                SetInt(effect, "c_Invert", settings.invert != 0 ? 1 : 0);
                SetBytes(effect, "c_cam", camera, 16);
                // With no list the shader constant keeps what an earlier pass wrote.
                if (settings.collisions != nullptr) {
                  // Elements of a constant array each start on a 16-byte register, so index i goes
                  // to integer 4 * i and the three lanes after it stay zero. Entry 3 lands in
                  // registers[12].
                  int32_t registers[4 * kCollisionEntries] = {};
                  for (uint32_t i = 0; i < kCollisionEntries; ++i)
                    registers[4 * i] = static_cast<int32_t>(settings.collisions[i]);
                  SetBytes(effect, "c_collisionIndices", registers, sizeof(registers));
                }
              });
  // Several bits may be set, and each gets its own line. A cap is only reported; it does not alter
  // the return value.
  const uint32_t caps = noise::TakeLoopCaps();
  if (caps != 0) {
    const char* name = TechniqueName(NoiseEffects::kNoiseGenerators, technique);
    if ((caps & noise::kCapOctaves) != 0)
      NoiseReport("noise pass '%s': octaves capped at %d", name, noise::kMaxOctaves);
    if ((caps & noise::kCapIterations) != 0) {
      NoiseReport("noise pass '%s': iterations capped at %d", name, noise::kMaxIterations);
    }
    if ((caps & noise::kCapCandidates) != 0) {
      NoiseReport("noise pass '%s': counts capped at %u", name, noise::kMaxCandidates);
    }
  }
  return result;
}

bool NoisePass::CurlFlow(const NoisePassDevice& device, o3dTexture* output, float frequency, float lacunarity,
                         int32_t octaves, int32_t seed, bool invert) {
  // Cleared for the same reason as in Generator. This pass binds no textures and passes on the
  // octave cap alone.
  noise::TakeLoopCaps();
  const bool result = RunPass(device, NoiseEffects::kNoiseGenerators, output, nullptr, 0, BindRule::kSkipAbsent,
                              noise_technique::kCurlFlow, [&](o3dxEffect* effect) {
                                SetFloat(effect, "c_frequency", frequency);
                                SetFloat(effect, "c_lacunarity", lacunarity);
                                SetInt(effect, "c_octaves", octaves);
                                SetInt(effect, "c_seed", seed);
                                SetInt(effect, "c_Invert", invert ? 1 : 0);
                              });
  if ((noise::TakeLoopCaps() & noise::kCapOctaves) != 0) {
    NoiseReport("noise pass 'CurlFlow_Composite_Composite': octaves capped at %d", noise::kMaxOctaves);
  }
  return result;
}

// Tests kCraterCandidates directions derived from the seed and lists the indices of those too
// close to an earlier kept one. The list needs room for capacity entries; only the returned number
// is written, in rising order. The search ends once the list is full, so later candidates are then
// not tested.
uint32_t NoisePass::FindCraterCollisions(uint32_t seed, uint32_t capacity, uint32_t* list) {
  noise::Float3 kept[kCraterCandidates];
  uint32_t n = 0;
  for (uint32_t k = 0; k < kCraterCandidates && n < capacity; ++k) {
    float v[4];
    // Candidate k hashes seed + 7k, so the same seed gives the same list. The sum is unsigned and
    // wraps for large seeds.
    noise::LatticeHashVector(0, 1, 2, static_cast<int32_t>(seed + 7u * k), v);
    noise::Float3 d = noise::Normalize(noise::Float3{v[0], v[1], v[2]});
    // A NaN direction would compare false with everything and could never count as a collision, so
    // +z stands in for it.
    if (std::isnan(d.x) || std::isnan(d.y) || std::isnan(d.z)) d = noise::Float3{0.0f, 0.0f, 1.0f};
    bool rejected = false;
    // For unit vectors the dot product is the cosine of the angle between them, and 0.939 is about
    // 20 degrees. A candidate 10 degrees from a kept one has 0.985 and is rejected; at 45 degrees
    // it has 0.707 and stays.
    for (uint32_t j = 0; j < k && !rejected; ++j) rejected = noise::Dot(d, kept[j]) >= 0.939f;
    if (rejected) {
      list[n++] = k;
      // A zero vector has dot product 0 with any direction, so a rejected candidate cannot cause
      // later ones to be rejected.
      kept[k] = noise::Float3{0.0f, 0.0f, 0.0f};
    } else {
      kept[k] = d;
    }
  }
  return n;
}

// --- NoisePass: normal maps ------------------------------------------------------------------

bool NoisePass::NormalMap(const float camera[4], const NoisePassDevice& device, o3dSurface* target, o3dTexture* height,
                          float scale, uint32_t x, uint32_t y, uint32_t width, uint32_t rows) {
  // The size test also protects the divisions by W and H below.
  if (!device.IsUsable() || target == nullptr || target->Width() == 0 || target->Height() == 0) return false;
  EnsureLoaded(device);
  o3dxEffect* effect = NoiseEffects::Get(NoiseEffects::kBasicNormalGen);
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (effect == nullptr || context == nullptr) return false;
  const o3dxEffectParam* input = effect->FindParameter("c_inputTexture", false);
  o3dTexture* source = height != nullptr ? height : device.defaultTexture;
  if (input != nullptr && source != nullptr) effect->SetTexture(input, source);
  const float W = static_cast<float>(target->Width()), H = static_cast<float>(target->Height());
  // The size of one target pixel in 0..1 coordinates, for example 1/256 on a target 256 wide.
  SetFloat(effect, "c_XPixelSizeOffset", 1.0f / W);
  SetFloat(effect, "c_YPixelSizeOffset", 1.0f / H);
  SetFloat(effect, "c_scale", scale);
  SetBytes(effect, "c_cam", camera, 16);
  device.effects->SetCurrentTechnique(1);
  effect->Apply();
  // The surface is the caller's, so unlike in RunPass it is not released here.
  context->SetRenderTarget(0, target);
  // Pixel positions are divided by the whole target's size, not the rectangle's. A 64 x 32
  // rectangle at (0,0) on a 128 x 64 target covers clip x from -1 to 0 and y from 0 to 1.
  const float fx = static_cast<float>(x), fy = static_cast<float>(y), fw = static_cast<float>(width),
              fh = static_cast<float>(rows);
  // Pixel rows from the top: V grows downwards.
  device.quads->DrawQuad(oVector4(2.0f * fx / W - 1.0f, 1.0f - 2.0f * (fy + fh) / H, 0.5f, 0.0f),
                         oVector4(2.0f * (fx + fw) / W - 1.0f, 1.0f - 2.0f * fy / H, 0.5f, 0.0f),
                         oVector4(fx / W, fy / H, 0.0f, 0.0f), oVector4((fx + fw) / W, (fy + fh) / H, 0.0f, 0.0f));
  context->SetRenderTarget(0, nullptr);
  // Lets go of the height map, so the effect does not hold it after the call.
  if (input != nullptr && device.defaultTexture != nullptr) effect->SetTexture(input, device.defaultTexture);
  device.effects->SetCurrentTechnique(0);
  return effect->Apply();
}

// The caller owns the returned texture. Null means no device or a failed creation; the result of
// the draw itself is not passed on.
o3dTexture* NoisePass::NormalMapToNewTexture(const float camera[4], const NoisePassDevice& device, o3dTexture* height,
                                             float scale, uint32_t width, uint32_t rows) {
  if (device.device == nullptr) return nullptr;
  o3dTexture* texture = device.device->CreateTexture(o3dFormat_B8G8R8A8un_In32, width, rows, 1, 0x42, "");
  if (texture == nullptr) return nullptr;
  if (o3dSurface* surface = texture->GetSurface(0, 0)) {
    NormalMap(camera, device, surface, height, scale, 0, 0, width, rows);
    surface->Release();
  }
  return texture;
}

// --- NoisePass: blending -------------------------------------------------------------------------

bool NoisePass::Blend(const NoisePassDevice& device, o3dTexture* output, o3dTexture* const inputs[6], int32_t technique,
                      bool invert) {
  static const char* const kSlots[6] = {"c_Texture0", "c_Texture1", "c_Texture2",
                                        "c_Texture3", "c_Texture4", "c_Texture5"};
  TextureArg textures[6];
  // Single entries may be null and are then skipped, but the array itself must exist, unlike in
  // Generator.
  for (uint32_t i = 0; i < 6; ++i) textures[i] = TextureArg{kSlots[i], inputs[i]};
  return RunPass(device, NoiseEffects::kNoiseBlending, output, textures, 6, BindRule::kSkipAbsent, technique,
                 [&](o3dxEffect* effect) { SetInt(effect, "c_Invert", invert ? 1 : 0); });
}

bool NoisePass::AutoScale(const NoisePassDevice& device, o3dTexture* output, o3dTexture* in0, float r0, float r1,
                          o3dTexture* in1, o3dTexture* in2, bool invert) {
  const TextureArg textures[3] = {{"c_Texture0", in0}, {"c_Texture1", in1}, {"c_Texture2", in2}};
  return RunPass(device, NoiseEffects::kNoiseBlending, output, textures, 3, BindRule::kUnconditional,
                 noise_technique::kAutoScale, [&](o3dxEffect* effect) {
                   // Both ends travel together as one eight-byte constant, r0 first.
                   const float range[2] = {r0, r1};
                   SetBytes(effect, "c_inputRange", range, sizeof(range));
                   SetInt(effect, "c_Invert", invert ? 1 : 0);
                 });
}

bool NoisePass::ScaleBiasConst(const NoisePassDevice& device, o3dTexture* output, o3dTexture* in0, float scale,
                               float bias, bool invert) {
  // A null input reads the default texture, so scale and bias then work on that.
  const TextureArg textures[1] = {{"c_Texture0", in0}};
  return RunPass(device, NoiseEffects::kNoiseBlending, output, textures, 1, BindRule::kUnconditional,
                 noise_technique::kScaleBiasConst, [&](o3dxEffect* effect) {
                   SetFloat(effect, "c_scale", scale);
                   SetFloat(effect, "c_bias", bias);
                   SetInt(effect, "c_Invert", invert ? 1 : 0);
                 });
}

bool NoisePass::ChannelPack(const NoisePassDevice& device, o3dTexture* output, o3dTexture* const inputs[4],
                            uint32_t channels) {
  // Absent channels read the default texture. The channels word reaches the shader unchanged.
  const TextureArg textures[4] = {
      {"c_Texture0", inputs[0]}, {"c_Texture1", inputs[1]}, {"c_Texture2", inputs[2]}, {"c_Texture3", inputs[3]}};
  return RunPass(device, NoiseEffects::kNoiseBlending, output, textures, 4, BindRule::kDefaultAbsent,
                 noise_technique::kChannelPack,
                 [&](o3dxEffect* effect) { SetInt(effect, "c_TextureChannels", static_cast<int32_t>(channels)); });
}

// --- NoisePass: modulators -----------------------------------------------------------------------

namespace {

// Curve points into 16-byte registers: the value in every lane (or four
// colour floats per register), at most 32.
void WriteCurveArray(o3dxEffect* effect, const char* name, const float* values, uint32_t count, bool colours) {
  // The whole array is uploaded each time, with zeros after the last point, so nothing of a longer
  // earlier curve remains. For point 1, a plain value fills floats 4 to 7, while a colour copies
  // values[4] to values[7] there. The count must not exceed kCurvePoints; CurvePass sees to that.
  float registers[4 * NoisePass::kCurvePoints] = {};
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t lane = 0; lane < 4; ++lane) registers[4 * i + lane] = colours ? values[4 * i + lane] : values[i];
  }
  SetBytes(effect, name, registers, sizeof(registers));
}

// Common body of the three curve passes. The inputs need count floats; the outputs need count, or
// four times count for colours. Null outputs, as Terrace passes, leave the output array constant
// as it was.
bool CurvePass(const NoisePassDevice& device, o3dTexture* output, o3dTexture* in0, const float* inputs,
               const float* outputs, uint32_t count, bool colours, bool inverse, bool invert, int32_t technique) {
  // Done before both arrays and the count constant are written, so the three agree. Surplus points
  // are dropped from the end: of 40, the first 32 remain.
  count = std::min(count, NoisePass::kCurvePoints);
  const TextureArg textures[1] = {{"c_tex0", in0}};
  return RunPass(device, NoiseEffects::kNoiseModulators, output, textures, 1, BindRule::kUnconditional, technique,
                 [&](o3dxEffect* effect) {
                   SetInt(effect, "c_Invert", invert ? 1 : 0);
                   SetInt(effect, "c_TerraceInverse", inverse ? 1 : 0);
                   SetInt(effect, "c_InputValueCount", static_cast<int32_t>(count));
                   WriteCurveArray(effect, "c_CurveInputValues", inputs, count, false);
                   if (outputs != nullptr) WriteCurveArray(effect, "c_CurveOutputValues", outputs, count, colours);
                 });
}

}  // namespace

// The colours hold four floats per point, in the order of the input values.
bool NoisePass::ColourCurve(const NoisePassDevice& device, o3dTexture* output, o3dTexture* in0, const float* inputs,
                            const float* colours, uint32_t count, bool invert) {
  return CurvePass(device, output, in0, inputs, colours, count, true, false, invert, noise_technique::kColourCurve);
}

bool NoisePass::Curve(const NoisePassDevice& device, o3dTexture* output, o3dTexture* in0, const float* inputs,
                      const float* outputs, uint32_t count, bool invert) {
  return CurvePass(device, output, in0, inputs, outputs, count, false, false, invert, noise_technique::kCurve);
}

// Terrace points go in as the curve's input values. It is the one curve pass where the inverse
// flag can be set.
bool NoisePass::Terrace(const NoisePassDevice& device, o3dTexture* output, o3dTexture* in0, const float* points,
                        uint32_t count, bool inverse, bool invert) {
  return CurvePass(device, output, in0, points, nullptr, count, false, inverse, invert, noise_technique::kTerrace);
}

bool NoisePass::Modulate(const NoisePassDevice& device, o3dTexture* output, o3dTexture* const inputs[5],
                         int32_t technique, bool invert) {
  // The bell curve reads three inputs, so its caller's array may stop there. The remaining entries
  // of the local array stay unset, and the count keeps RunPass away from them.
  const uint32_t count = technique == noise_technique::kBellCurve ? 3 : 5;
  static const char* const kSlots[5] = {"c_tex0", "c_tex1", "c_tex2", "c_tex3", "c_tex4"};
  TextureArg textures[5];
  for (uint32_t i = 0; i < count; ++i) textures[i] = TextureArg{kSlots[i], inputs[i]};
  return RunPass(device, NoiseEffects::kNoiseModulators, output, textures, count, BindRule::kUnconditional, technique,
                 [&](o3dxEffect* effect) { SetInt(effect, "c_Invert", invert ? 1 : 0); });
}

// --- NoisePass: constants ------------------------------------------------------------------------

bool NoisePass::Constant(const float value[4], const float camera[4], const NoisePassDevice& device, o3dTexture* output,
                         o3dTexture* input, int32_t technique, bool invert) {
  const TextureArg textures[1] = {{"c_inputTex", input}};
  return RunPass(device, NoiseEffects::kNoiseConstants, output, textures, 1, BindRule::kSkipAbsent, technique,
                 [&](o3dxEffect* effect) {
                   // The value and the camera must each point to four floats. A caller that needs
                   // only one of them passes zeros for the other, so no value from an earlier pass
                   // lingers.
                   SetBytes(effect, "c_value", value, 16);
                   SetInt(effect, "c_Invert", invert ? 1 : 0);
                   SetBytes(effect, "c_cam", camera, 16);
                 });
}

bool NoisePass::ConstantValue(const NoisePassDevice& device, o3dTexture* output, float x, bool invert) {
  // The scalar goes into all four lanes.
  const float value[4] = {x, x, x, x};
  const float zero[4] = {};
  return Constant(value, zero, device, output, nullptr, noise_technique::kConstantValue, invert);
}

bool NoisePass::ConstantColour(const NoisePassDevice& device, o3dTexture* output, const float colour[4], bool invert) {
  const float zero[4] = {};
  return Constant(colour, zero, device, output, nullptr, noise_technique::kConstantColour, invert);
}

// Depends on the camera vector alone; the value constant is written as zero.
bool NoisePass::Equator(const float camera[4], const NoisePassDevice& device, o3dTexture* output, bool invert) {
  const float zero[4] = {};
  return Constant(zero, camera, device, output, nullptr, noise_technique::kEquator, invert);
}

// --- NoisePass: points and switch ----------------------------------------------------------------

bool NoisePass::ScalePoint(const float camera[4], const NoisePassDevice& device, o3dTexture* output, o3dTexture* in0,
                           uint32_t axis, bool invert) {
  // The axis is added to kScalePointX, so the techniques for the axes must follow one another in
  // the effect: axis 1 runs the one right after kScalePointX.
  const TextureArg textures[1] = {{"c_tex0", in0}};
  return RunPass(device, NoiseEffects::kPointOperations, output, textures, 1, BindRule::kUnconditional,
                 noise_technique::kScalePointX + static_cast<int32_t>(axis), [&](o3dxEffect* effect) {
                   SetInt(effect, "c_Invert", invert ? 1 : 0);
                   SetBytes(effect, "c_cam", camera, 16);
                 });
}

bool NoisePass::RotatePoint(const float camera[4], const NoisePassDevice& device, o3dTexture* output,
                            o3dTexture* const inputs[3], uint32_t axis, bool invert) {
  // The technique is chosen by axis as in ScalePoint, counted from kRotatePointX. All three
  // entries are read, and a null one becomes the default texture.
  const TextureArg textures[3] = {{"c_tex0", inputs[0]}, {"c_tex1", inputs[1]}, {"c_tex2", inputs[2]}};
  return RunPass(device, NoiseEffects::kPointOperations, output, textures, 3, BindRule::kUnconditional,
                 noise_technique::kRotatePointX + static_cast<int32_t>(axis), [&](o3dxEffect* effect) {
                   SetInt(effect, "c_Invert", invert ? 1 : 0);
                   SetBytes(effect, "c_cam", camera, 16);
                 });
}

bool NoisePass::Switch(const NoisePassDevice& device, o3dTexture* output, o3dTexture* const inputs[16], bool invert) {
  static const char* const kSlots[16] = {"c_tex0",  "c_tex1",  "c_tex2",  "c_tex3", "c_tex4",  "c_tex5",
                                         "c_tex6",  "c_tex7",  "c_tex8",  "c_tex9", "c_tex10", "c_tex11",
                                         "c_tex12", "c_tex13", "c_tex14", "c_tex15"};
  // Fills all sixteen places RunPass can track; a seventeenth input would need that limit raised
  // as well. Null entries read the default texture.
  TextureArg textures[16];
  for (uint32_t i = 0; i < 16; ++i) textures[i] = TextureArg{kSlots[i], inputs[i]};
  return RunPass(device, NoiseEffects::kSwitch, output, textures, 16, BindRule::kUnconditional, 0,
                 [&](o3dxEffect* effect) { SetInt(effect, "c_Invert", invert ? 1 : 0); });
}
