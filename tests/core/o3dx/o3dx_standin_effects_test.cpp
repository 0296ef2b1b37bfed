// The stand-in effects as the build makes them: the archive read through
// the file system at its engine path, and the images compiled into the
// program.
#include <filesystem>

#include "o3dx_fixture.h"
#include "src/core/file/file_system.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_builtin_images.h"

namespace o3dx_test {
namespace {

class StandInEffects : public EffectTest {
 protected:
  // An unknown name gives null before the effect system is asked. Each successful call adds one
  // reference to the list for TearDown, so asking for the same name twice is fine.
  o3dxEffect* Builtin(const char* name) {
    const o3dxBuiltinImage* image = o3dxFindBuiltinImage(name);
    if (image == nullptr) return nullptr;
    o3dxEffect* effect = effects->GetEffect(image->bytes, image->size);
    if (effect != nullptr) loaded.push_back(effect);
    return effect;
  }
};

// The working directory and the file system are shared by the whole process. The test therefore
// puts both back before its first assert on the results, as an assert that fails would leave the
// function early.
TEST_F(StandInEffects, TheArchiveLoadsThroughTheFileSystemAtItsEnginePath) {
  ASSERT_TRUE(oFileSystem::StartUp(true));
  const oStringA previous = oFileSystem::GetCurrentDirectory();
  // Removes the file name and the two folders above it, which leaves the directory the engine's
  // relative path starts from: root/a/b/file becomes root.
  const std::string data = std::filesystem::path(STANDIN_EFFECTS_ARCHIVE).parent_path().parent_path().parent_path();
  oFileSystem::SetCurrentDirectory(oStringA(data.c_str()));
  std::vector<o3dxEffect*> out;
  // The result is kept and checked later, once the directory is restored and the file system is
  // shut down.
  const bool opened = effects->LoadEffectFile(o3dxEffectSystem::kArchivePath, &out);
  oFileSystem::SetCurrentDirectory(previous);
  // A missing file must be reported by the return value alone; the note count checked at the end
  // has to stay zero even after this call.
  EXPECT_FALSE(effects->LoadEffectFile("Win32\\EffectsBinary\\Missing.arc", &out));
  oFileSystem::ShutDown();
  // Added before the asserts, so the effects are released even when one of them fails.
  loaded.insert(loaded.end(), out.begin(), out.end());
  ASSERT_TRUE(opened);

  uint32_t count = 0;
  const o3dxBuiltinImage* images = o3dxBuiltinImages(&count);
  // The archive and the compiled-in images must agree in number, order and name. The count has to
  // be checked first because the loop indexes both with the same i.
  ASSERT_EQ(out.size(), count);
  for (uint32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(images[i].name);
    ASSERT_NE(out[i], nullptr) << effects->LastNote();
    EXPECT_STREQ(out[i]->Definition()->Name(), images[i].name);
  }
  EXPECT_EQ(effects->NoteCount(), 0u) << effects->LastNote();
}

TEST_F(StandInEffects, DebugDrawAndGlobalIncludeHaveTheirParameterNames) {
  struct Case {
    const char* effect;
    std::vector<const char*> names;
  } cases[] = {
      {"DebugPrimitive",
       {"c_transform", "c_enableZClamping", "c_enableZScaling", "c_forceToBackPlane", "c_cameraPos", "c_zFar",
        "c_maxDiscernable", "c_zbuffered"}},
      {"DebugFont", {"c_transform", "t_font", "c_zbuffered"}},
      {"DebugTextured", {"c_transform", "t_texture", "c_zbuffered"}},
      {"GlobalInclude",
       {"gEnableHardSkinning",
        "gCameraPos",
        "gLightingToClipMatrixT",
        "gDirectionalLightDir",
        "gDirectionalShadowMapTexture",
        "gSpotLightPos",
        "gSpotShadowTransform",
        "gGlobalShadowMapTexture",
        "gShadowBoxMapTexture",
        "gDistanceFogColour",
        "gGroundFogData0",
        "gLidlLightIndexTexture",
        "gLIDLScale",
        "gNoiseTexture",
        "gDeferredShadowTextureInv",
        "gShadowTintAdd",
        "gLODFade",
        "gEnvmapToLightingRotation",
        "gHighResScreenCapScale",
        "gFurShellData",
        "gIrradianceMapTexture",
        "gParticleRelativeSpeed",
        "gParticleRelativeDirection"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    o3dxEffect* effect = Builtin(c.effect);
    ASSERT_NE(effect, nullptr) << effects->LastNote();
    // An expectation rather than an assert, so one run lists each missing name instead of stopping
    // at the first.
    for (const char* name : c.names) EXPECT_NE(effect->FindParameter(name), nullptr) << name;
  }
  // Binder capacities come from array lengths.
  const o3dxEffectParam* spots = Builtin("GlobalInclude")->FindParameter("gSpotLightPos");
  // A parameter shorter than 8 elements would lower the number of spot lights that can be bound,
  // so the exact length is pinned along with the array and global flags.
  EXPECT_EQ(spots->elementCount, 8u);
  EXPECT_NE(spots->flags & kO3dxArray, 0);
  EXPECT_NE(spots->flags & kO3dxGlobal, 0);
}

// The cruise trail's four values, its section arrays as long as the trail
// component takes them (48), and its technique applies.
TEST_F(StandInEffects, TheCruiseTrailHasItsFourValuesAndApplies) {
  o3dxEffect* effect = Builtin("CruiseTrail");
  ASSERT_NE(effect, nullptr) << effects->LastNote();
  // An element count of 0 marks a parameter that must not be an array; the other rows must match
  // both the length and the array flag.
  const struct {
    const char* name;
    uint32_t elements;
  } cases[] = {{"gCruiseTrailData", 48},
               {"gCruiseTrailData2", 48},
               {"gCruiseTrailColourBlendWidthRcp", 0},
               {"gCruiseTrailObjectToWorldTransform", 0}};
  for (const auto& c : cases) {
    const o3dxEffectParam* param = effect->FindParameter(c.name);
    ASSERT_NE(param, nullptr) << c.name;
    if (c.elements != 0) {
      EXPECT_EQ(param->elementCount, c.elements) << c.name;
      EXPECT_NE(param->flags & kO3dxArray, 0) << c.name;
    } else {
      EXPECT_EQ(param->flags & kO3dxArray, 0) << c.name;
    }
  }
  effect->SetTechnique(0);
  // No texture or parameter is set beforehand, so the effect has to apply with its default values.
  EXPECT_TRUE(effect->Apply());
}

// The weapon visual and trail effects carry the parameters their renderers
// look up by name, the techniques they select, and apply.
TEST_F(StandInEffects, WeaponAndTrailEffectsHaveTheirParametersAndTechniques) {
  // The textures column lists the parameters that must be filled before Apply can work. An empty
  // list means the effect has to apply straight away.
  struct Case {
    const char* effect;
    std::vector<const char*> techniques;
    std::vector<const char*> names;
    std::vector<const char*> textures;
  } cases[] = {
      {"ProjectileEffect",
       {"SolidPass"},
       {"c_viewProjectionMatrix", "c_colour", "c_cameraPosition", "c_cameraForward", "c_cameraUp", "c_cameraRight",
        "c_projectileTextureFirst", "c_projectileTextureSecond"},
       {"c_projectileTextureFirst", "c_projectileTextureSecond"}},
      {"MuzzleEffect",
       {"SolidPass"},
       {"c_viewProjectionMatrix", "c_colour", "c_cameraPosition", "c_cameraForward", "c_cameraUp", "c_cameraRight"},
       {}},
      {"BeamEffect",
       {"SolidPass", "WireframePass"},
       {"c_viewProjectionMatrix", "c_cameraPosition", "c_particleCloudDiffuseTexture", "c_beamsDiffuseTexture",
        "c_beamCloudUVStretchOffset", "c_beamCoreUVStretchOffset", "c_beamEdgeUVStretchOffset", "c_beamUVScrollSpeeds",
        "c_beamColourScales", "c_mainQuadFeatherRadius", "c_mainQuadFeatherSize", "c_scrollingOffset"},
       {"c_particleCloudDiffuseTexture", "c_beamsDiffuseTexture"}},
      {"CloudTrailNew",
       {"Main"},
       {"gCloudTrailColourBegin", "gCloudTrailColourEnd", "gCloudTrailBrokenDensityScale",
        "gCloudTrailNonBrokenDensityScale", "gCloudTrailDensityBegin", "gCloudTrailDensityEnd", "gCloudRayMarchSteps"},
       {}},
      {"StarTrail",
       {"Main"},
       {"gStarTrailColour", "gStarGlowTrailMainColourScale", "gStarGlowTrailScrollingBackgroundColourScale",
        "gStarGlowTrailScrollingBackgroundUVSpeed", "gStarGlowTrailScrollingBackgroundUVWidth",
        "gStarGlowTrailDistortion", "gStarGlowTrailDistortionSpeed", "gStarGlowTrailDistortionTileRate",
        "gStarGlowTrailDistortionCoefficients", "gStarInnerTrailBaseColourScale", "gStarInnerTrailIntensity",
        "gStarInnerTrailColourEdgeFadeOff", "gStellarBodySoftClipScale"},
       {}},
      {"PolyTrail", {"Main"}, {"t_diffuse"}, {"t_diffuse"}},
  };
  // One small texture serves all the cases, since what matters is whether something is bound and
  // not what it contains.
  o3dTexture* texture = Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 4, 4, 1, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    o3dxEffect* effect = Builtin(c.effect);
    ASSERT_NE(effect, nullptr) << effects->LastNote();
    for (const char* name : c.names) EXPECT_NE(effect->FindParameter(name, false), nullptr) << name;
    // Nothing draws before its textures are bound.
    if (!c.textures.empty()) {
      // Technique 0 is chosen first so that the unbound textures are the cause of the failure, not
      // a leftover technique number.
      effect->SetTechnique(0);
      EXPECT_FALSE(effect->Apply());
    }
    // Each listed texture has to be set before the techniques are tried, because one that is still
    // unbound keeps Apply from succeeding.
    for (const char* name : c.textures) effect->SetTexture(effect->FindParameter(name, false), texture);
    for (const char* technique : c.techniques) {
      const int32_t index = effect->FindTechnique(technique);
      // FindTechnique gives -1 for an unknown name. The assert stops there, before that number
      // could reach SetTechnique and show up as a puzzling Apply failure.
      ASSERT_GE(index, 0) << technique;
      effect->SetTechnique(index);
      EXPECT_TRUE(effect->Apply()) << technique;
    }
    effect->SetTechnique(0);
  }
  // The ray-march step count is an integer the trail writes as one.
  const o3dxEffectParam* steps = Builtin("CloudTrailNew")->FindParameter("gCloudRayMarchSteps");
  ASSERT_NE(steps, nullptr);
  EXPECT_EQ(steps->flags & kO3dxArray, 0);
}

// Needs both kinds of texture input: t_diffuse takes a plain texture, while s_ready takes a pair
// already joined with its sampler. They are set first, so that the table below tests just the
// selectors and techniques.
TEST_F(StandInEffects, TheTestEffectAppliesItsTechniques) {
  o3dxEffect* effect = Builtin("StandInTest");
  ASSERT_NE(effect, nullptr) << effects->LastNote();
  o3dTexture* texture = Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 4, 4, 1, 0));
  effect->SetTexture(effect->FindParameter("t_diffuse"), texture);
  o3dSamplerDesc desc{};
  desc.maxAnisotropy = 1;
  o3dSamplerState* sampler = device->GetSamplerState(desc);
  o3dTextureBindingObject* ready = device->GetTextureBinding(texture, sampler);
  effect->SetTexture(effect->FindParameter("s_ready"), ready);
  // The effect keeps the pair usable from here on; the test gives up its own references and still
  // expects the later Apply calls to succeed.
  ready->Release();
  sampler->Release();
  const o3dxEffectParam* mode = effect->FindParameter("c_mode");
  const o3dxEffectParam* quality = effect->FindParameter("c_quality");
  struct Case {
    int32_t technique, mode, quality;
    bool applies;
  } cases[] = {{0, 0, 0, true}, {0, 1, 0, true}, {0, 1, 1, true}, {0, 1, 2, false}, {1, 0, 0, true}, {2, 0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.technique << " " << c.mode << " " << c.quality);
    effect->SetInt(mode, c.mode);
    effect->SetInt(quality, c.quality);
    effect->SetTechnique(c.technique);
    EXPECT_EQ(effect->Apply(), c.applies);
  }
  // The fields technique: auxiliary byte, stencil reference, blend factor.
  effect->SetTechnique(1);
  ASSERT_TRUE(effect->Apply());
  EXPECT_EQ(context->SpareStateA(), 7);
  EXPECT_EQ(context->StencilReference(), 3);
  EXPECT_FLOAT_EQ(context->BlendFactor()[0], 1.0f);
  // The blend factor comes from byte-sized channels divided by 255: 255 becomes 1.0 and 128
  // becomes about 0.502.
  EXPECT_FLOAT_EQ(context->BlendFactor()[3], 128.0f / 255.0f);
  // Turns off technique 1 and is not set back. Technique 2 still applies below, so this parameter
  // does not govern it.
  effect->SetInt(effect->FindParameter("c_enable"), 0);
  EXPECT_FALSE(effect->Apply());
  // The vertex-only technique clears the pixel shader.
  effect->SetTechnique(2);
  ASSERT_TRUE(effect->Apply());
  // The applies before this one left a pixel shader pending, so a technique without a pixel stage
  // has to clear the slot actively; leaving it alone would let the next draw use the old shader.
  EXPECT_EQ(context->GetShader(1), nullptr);
  EXPECT_NE(context->GetShader(0), nullptr);
  effect->SetTechnique(0);
}

}  // namespace
}  // namespace o3dx_test
