/*
 * Fills lighting frames with lights, shadows, fog and environment data, binds them through the
 * render context and reads the resulting shader globals back. The fixture owns one slot with a
 * frame whose light groups point at a member, so a test changes the groups or the frame's
 * parameters and then calls Bind. Globals keep their values from one bind to the next, and several
 * tests bind twice to see that old values are replaced. The camera is at (10, 20, 30) throughout,
 * and positions and shadow rows are expected relative to it.
 */
#include "engine/renderer/object_lighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/renderer/light_param_object.h"
#include "engine/renderer/lighting_frame.h"
#include "engine/renderer/lighting_record.h"
#include "engine/renderer/pass_lighting_slot.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/shader_global_binder.h"
#include "engine/renderer/shader_globals.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/engine/renderer/view_fixture.h"

namespace {

// Holds plain pointers into the manager, the context and the slot. Of these the slot is the one
// created here, and it is released before the base fixture goes.
class ObjectLightingTest : public view_test::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    kind = Kind(1, 1);
    slot = new FramedLightingSlot(kind);
    frame = slot->frame;
    // The frame stores the address of groups, so later changes to the member are seen at the next
    // bind without setting the parameter again.
    frame->parameters[LightingFrame::kLightGroups] = &groups;
    context = manager->GetRenderContext(true);
    ASSERT_NE(context->globalEffect, nullptr);
    // The camera at (10, 20, 30).
    const float c[3] = {10.0f, 20.0f, 30.0f};
    // The rows carry the negated camera position in w. Their other components are 0, so they hold
    // an offset and no rotation.
    for (int i = 0; i < 3; ++i) context->cameraOffsetRows[i] = oVector4(0, 0, 0, -c[i]);
    white = manager->shaderGlobals->whiteTexture;
    black = manager->shaderGlobals->blackTexture;
  }
  void Teardown() override {
    slot->Release();
    ViewTest::Teardown();
  }
  const o3dxEffectParam* Param(const char* name) const {
    const o3dxEffectParam* p = context->globalEffect->FindParameter(name);
    EXPECT_NE(p, nullptr) << name;
    return p;
  }
  // Element `i` of a global as floats.
  std::vector<float> F(const char* name, uint32_t i = 0, uint32_t count = 4) const {
    // Steps between elements by the parameter's own elementSize, while count says how many floats
    // to read from there. A matrix is read whole with a count of 16.
    const o3dxEffectParam* p = Param(name);
    std::vector<float> out(count);
    std::memcpy(out.data(), effects->GlobalStorage() + HandleOffset(p->handle) + i * p->elementSize, 4 * count);
    return out;
  }
  int32_t I(const char* name) const {
    int32_t v;
    std::memcpy(&v, effects->GlobalStorage() + HandleOffset(Param(name)->handle), 4);
    return v;
  }
  o3dDeviceObject* Object(const char* name, uint32_t i = 0) const {
    const o3dxEffectParam* p = Param(name);
    // Object elements are kO3dxObjectBytes apart in the handle's offset, unlike the float elements
    // above, which use elementSize.
    return context->globalEffect->ReadObject(static_cast<uint16_t>(p->handle + i * kO3dxObjectBytes));
  }
  // Binds the lighting and the light index data, which are separate calls on the context. Tests
  // that need one of them alone call it directly.
  void Bind() {
    context->BindObjectLighting(slot);
    context->BindLightIndexData(slot);
  }

  PassKind* kind = nullptr;
  FramedLightingSlot* slot = nullptr;
  LightingFrame* frame = nullptr;
  ObjectLightGroups groups;
  RenderContext* context = nullptr;
  o3dTexture* white = nullptr;
  o3dTexture* black = nullptr;
};

using Floats = std::vector<float>;

TEST_F(ObjectLightingTest, ShadowedDirectionalLightsComeFirstAndTheirRowsAreRebasedToTheCamera) {
  DirectionalLightRecord lights[3];
  for (int i = 0; i < 3; ++i) {
    // The x of the direction is the light's index, which lets the checks tell where each light
    // ended up.
    lights[i].direction = oVector4(static_cast<float>(i), 0, 1, 0);
    // The w of the colour is a specular factor: the diffuse colour stays (1, 0.5, 0.25), and the
    // specular one is that times 2, so (2, 1, 0.5).
    lights[i].colour = oVector4(1, 0.5f, 0.25f, 2.0f);
  }
  LightParamObject shadow;
  shadow.atlasTexture = black;
  for (int k = 0; k < 4; ++k) {
    // The w differs in each cascade, so a row taken from the wrong one would show.
    shadow.rowsU[k] = oVector4(1, 0, 0, static_cast<float>(k));
    shadow.rowsV[k] = oVector4(0, 1, 0, 0);
    shadow.rowsDepth[k] = oVector4(0, 0, 1, 0);
    shadow.usedEndDistances[k] = 100.0f * static_cast<float>(k + 1);
  }
  // This picks the distance reported for the last frustum: usedEndDistances[2] is 300, although a
  // fourth distance of 400 is set.
  shadow.lastCascade = 2;
  // The two 7s must not come through; the check below expects zeros in z and w.
  shadow.fadeData = oVector4(0.5f, 1, 7, 7);
  shadow.atlasSize = oVector4(2048, 1024, 1.0f / 2048, 1.0f / 1024);
  shadow.lastCascadeSelector = oVector4(0, 0, 1, 0);
  // The shadowed light is put last in the list, so the binder has to move it to the front. The
  // other two keep their order behind it.
  lights[2].shadowed = 1;
  lights[2].shadow = &shadow;
  groups.directional[0] = &lights[0];
  groups.directional[1] = &lights[1];
  groups.directional[2] = &lights[2];
  groups.directionalCount = 3;
  Bind();
  EXPECT_EQ(I("gHasDirectionalLights"), 1);
  EXPECT_EQ(I("gNumDirectionalLights"), 3);
  EXPECT_EQ(F("gDirectionalLightDir", 0), (Floats{2, 0, 1, 0}));  // the shadowed third light
  EXPECT_EQ(F("gDirectionalLightDir", 1), (Floats{0, 0, 1, 0}));
  EXPECT_EQ(F("gDirectionalLightDir", 2), (Floats{1, 0, 1, 0}));
  EXPECT_EQ(F("gDirectionalLightDiffuse", 1), (Floats{1, 0.5f, 0.25f, 0}));
  EXPECT_EQ(F("gDirectionalLightSpecular", 1), (Floats{2, 1, 0.5f, 0}));
  EXPECT_EQ(I("gNumDirectionalShadows"), 1);
  EXPECT_EQ(Object("gDirectionalShadowMapTexture", 0), black);
  EXPECT_EQ(Object("gDirectionalShadowMapTexture", 1), nullptr);
  // Rows dotted with (c, 1): U = (1, 0, 0, k) → k + 10.
  EXPECT_EQ(F("gDirectionalShadowUs", 3), (Floats{1, 0, 0, 13}));
  EXPECT_EQ(F("gDirectionalShadowVs", 0), (Floats{0, 1, 0, 20}));
  EXPECT_EQ(F("gDirectionalShadowDepths", 0), (Floats{0, 0, 1, 30}));
  EXPECT_EQ(F("gDirectionalShadowEndDistances"), (Floats{100, 200, 300, 400}));
  EXPECT_EQ(F("gDirectionalShadowFadeData"), (Floats{0.5f, 1, 0, 0}));
  EXPECT_EQ(F("gDirectionalShadowMapSizes")[0], 2048.0f);
  EXPECT_EQ(F("gDirectionalShadowFrustumSelect"), (Floats{0, 0, 1, 0}));
  EXPECT_EQ(F("gDirectionalShadowLastFrustumDist", 0, 1), (Floats{300}));
  // Without a shadowed light no shadow count is left from the last object;
  // the fallback binds one white map.
  lights[2].shadowed = 0;
  Bind();
  EXPECT_EQ(I("gNumDirectionalShadows"), 0);
  // The fallback reports one shadow although no light has one, with the white texture in place of
  // a shadow map.
  context->unshadowedDirectionalFallback = 1;
  Bind();
  EXPECT_EQ(I("gNumDirectionalShadows"), 1);
  EXPECT_EQ(Object("gDirectionalShadowMapTexture", 0), white);
  context->unshadowedDirectionalFallback = 0;
}

TEST_F(ObjectLightingTest, MinimumDirectionalLightsAreFilledWithZeros) {
  DirectionalLightRecord lights[3];
  for (int i = 0; i < 3; ++i) {
    lights[i].direction = oVector4(1, 1, 1, 0);
    lights[i].colour = oVector4(1, 1, 1, 1);
    groups.directional[i] = &lights[i];
  }
  groups.directionalCount = 3;
  // Fills the entries first. Without this the zeros expected below could be mere leftovers of a
  // fresh storage.
  Bind();  // entries 1 and 2 hold lights now
  groups.directionalCount = 1;
  // With one light and a minimum of three, the binder reports three lights and has to overwrite
  // entries 1 and 2 with zeros.
  context->minDirectionalLights = 3;
  Bind();
  EXPECT_EQ(I("gNumDirectionalLights"), 3);
  EXPECT_EQ(I("gHasDirectionalLights"), 1);
  EXPECT_EQ(F("gDirectionalLightDir", 0), (Floats{1, 1, 1, 0}));
  for (uint32_t i : {1u, 2u}) {
    EXPECT_EQ(F("gDirectionalLightDir", i), (Floats{0, 0, 0, 0})) << i;
    EXPECT_EQ(F("gDirectionalLightSpecular", i), (Floats{0, 0, 0, 0})) << i;
  }
}

// Checks the numbers derived from cones and falloffs. P is cos(inner / 2) - cos(outer / 2), about
// 0.0913 for angles 0.5 and 1, and is held at 0.0001 when the angles are equal. U is 1 / (1 / r -
// 1), where r is falloff / range held between 0.0001 and 0.9999: 5 / 10 gives 1, while 10 / 10 and
// 40 / 10 both give about 9999. The limits keep the divisions finite.
TEST_F(ObjectLightingTest, SpotAndPointLightDataFollowTheirConesAndFalloffs) {
  struct Case {
    const char* name;
    float range, falloff, outer, inner;
    float p, u;  // expected P and U
  };
  const float s = 0.0001f;
  const Case cases[] = {
      {"equal cone angles", 10, 5, 1.0f, 1.0f, 0.0001f, 1.0f},
      {"no falloff distance", 10, 0, 1.0f, 0.5f, std::cos(0.25f) - std::cos(0.5f), 1.0f / (1.0f / s - 1.0f)},
      {"falloff at the range", 10, 10, 1.0f, 0.5f, std::cos(0.25f) - std::cos(0.5f), 1.0f / (1.0f / 0.9999f - 1.0f)},
      {"falloff beyond the range", 10, 40, 1.0f, 0.5f, std::cos(0.25f) - std::cos(0.5f),
       1.0f / (1.0f / 0.9999f - 1.0f)},
  };
  for (const Case& c : cases) {
    // The records live for one round and groups holds their addresses, so both are set anew before
    // each Bind.
    SpotLightRecord spot;
    spot.position = oVector4(11, 22, 33, 1);
    spot.direction = oVector4(0, -1, 0, 0);
    spot.colour = oVector4(1, 1, 0, 3);
    spot.range = c.range;
    spot.falloff = c.falloff;
    spot.outerAngle = c.outer;
    spot.innerAngle = c.inner;
    PointLightRecord point;
    point.position = oVector4(10, 20, 31, 1);
    point.colour = oVector4(0, 1, 0, 1);
    point.range = c.range;
    point.falloff = c.falloff;
    groups.spot[0] = &spot;
    groups.spotCount = 1;
    groups.point[0] = &point;
    groups.pointCount = 1;
    Bind();
    EXPECT_EQ(I("gHasSpotLights"), 1) << c.name;
    // The point light is counted with the spot lights and takes the entry after them, so one of
    // each gives 2.
    EXPECT_EQ(I("gNumSpotLights"), 2) << c.name;
    // (11, 22, 33) less the camera's (10, 20, 30) is (1, 2, 3). The point light below comes out at
    // (0, 0, 1) in the same way.
    EXPECT_EQ(F("gSpotLightPos", 0), (Floats{1, 2, 3, 1})) << c.name;
    EXPECT_EQ(F("gSpotLightPos", 1), (Floats{0, 0, 1, 1})) << c.name;
    EXPECT_EQ(F("gSpotLightSpecular", 0), (Floats{3, 3, 0, 0})) << c.name;
    const Floats data = F("gSpotLightData", 0);
    const float cosOuter = std::cos(c.outer * 0.5f);
    // Taken as a line, data[0] * x + data[1] is 0 at x = -cos(outer / 2) and, while P isn't held
    // at its minimum, 1 at x = -cos(inner / 2).
    EXPECT_FLOAT_EQ(data[0], -1.0f / c.p) << c.name;
    EXPECT_FLOAT_EQ(data[1], -cosOuter / c.p) << c.name;
    EXPECT_TRUE(std::isfinite(data[2]) && std::isfinite(data[3])) << c.name;
    // The tolerance is relative because 1 / 0.9999 - 1 subtracts two nearly equal floats, and the
    // few digits left make U inexact.
    EXPECT_NEAR(data[3], -c.u, std::fabs(c.u) * 1e-3f) << c.name;
    // Together the two numbers give (range - d) * U for a distance d, which reaches 0 at the
    // range.
    EXPECT_NEAR(data[2], c.range * c.u, std::fabs(c.range * c.u) * 1e-3f) << c.name;
    const Floats pointData = F("gSpotLightData", 1);
    // A slope of 0 and an offset of 1 give 1 at any angle, so a point light has no cone.
    EXPECT_EQ(pointData[0], 0.0f) << c.name;
    EXPECT_EQ(pointData[1], 1.0f) << c.name;
    EXPECT_NEAR(pointData[3], -c.u, std::fabs(c.u) * 1e-3f) << c.name;
    EXPECT_EQ(I("gNumSpotShadows"), 0) << c.name;
  }
}

TEST_F(ObjectLightingTest, AShadowedSpotLightComesFirstWithItsRebasedShadowTransform) {
  SpotLightRecord plain, shadowed;
  plain.direction = oVector4(1, 0, 0, 0);
  shadowed.direction = oVector4(0, 0, 1, 0);
  // The angles and falloff stay at the record's defaults, since this test looks at order and
  // shadow data.
  plain.range = shadowed.range = 5;
  SpotShadowData shadow;
  shadow.transform = oMatrix44::Identity();
  shadow.viewport = 0.25f;
  shadow.data = oVector4(1, 2, 3, 4);
  shadow.map = black;
  // The spot record gets no flag beside this pointer; having a shadow is what puts the light
  // first.
  shadowed.shadow = &shadow;
  groups.spot[0] = &plain;
  groups.spot[1] = &shadowed;
  groups.spotCount = 2;
  Bind();
  EXPECT_EQ(F("gSpotLightDir", 0), (Floats{0, 0, 1, 0}));
  EXPECT_EQ(I("gNumSpotShadows"), 1);
  // The identity moved to camera-relative positions, transposed: the
  // translation (c) lands in the fourth column.
  EXPECT_EQ(F("gSpotShadowTransform", 0, 16), (Floats{1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1}));
  // The single viewport number goes into x, and the other three components are expected to be 0.
  EXPECT_EQ(F("gSpotShadowViewport"), (Floats{0.25f, 0, 0, 0}));
  EXPECT_EQ(F("gSpotShadowData"), (Floats{1, 2, 3, 4}));
  EXPECT_EQ(Object("gSpotShadowMapTexture"), black);
}

// Keeps a count and the last arguments, so a test can tell both that the call came and what it was
// given.
class CountingCallback : public ObjectLightingCallback {
 public:
  void OnLightingBound(oFragmentRenderManager* m, const LightingFrame* f) override {
    ++calls;
    manager = m;
    frame = f;
  }
  int calls = 0;
  oFragmentRenderManager* manager = nullptr;
  const LightingFrame* frame = nullptr;
};

TEST_F(ObjectLightingTest, AFrameBindsAmbientEnvironmentShadowBoxFogAndItsCallback) {
  const float ambient[3] = {0.1f, 0.2f, 0.3f};
  frame->parameters[LightingFrame::kAmbientColour] = ambient;
  // Texture A ends up as the diffuse environment map and B as the environment map. Two different
  // textures are used so that a swap would show.
  frame->record->SetTextureA(white, 0);
  frame->record->SetTextureB(black, 0);
  // The rest of the first row is expected as 1, 0, 0, so this one entry shows that the frame's
  // transform is carried over with its fourth column.
  frame->transform[0][3] = 5.0f;
  ShadowBoxRecord box;
  box.transform = oMatrix44::Identity();
  box.range = 10.0f;
  box.mapSize = oVector4(512, 512, 0, 0);
  box.map = white;
  frame->parameters[LightingFrame::kShadowParameters] = &box;
  GroundFogRecord ground;
  ground.colour[0] = 0.5f;
  ground.height = 25.0f;
  ground.values[0] = 2.0f;
  ground.values[1] = 3.0f;
  DistanceFogRecord distance;
  distance.colour[2] = 1.0f;
  distance.data[0] = 4.0f;
  distance.enabled = 1;
  // The frame gets the address of this pair, so clearing fog.distance further down takes effect at
  // the next bind.
  ObjectFogRecords fog{&ground, &distance};
  frame->parameters[LightingFrame::kEnvironmentData] = &fog;
  CountingCallback callback;
  frame->parameters[LightingFrame::kObjectCallback] = &callback;
  Bind();
  EXPECT_EQ(F("gAmbientColour", 0, 3), (Floats{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(Object("gEnvmapTexture"), black);
  EXPECT_EQ(Object("gDiffuseEnvmapTexture"), white);
  EXPECT_EQ(Object("gEnvmapSplitSumLUTTexture"), context->binder->DefaultEnvironmentCube());
  EXPECT_EQ(I("gEnvmapUseSplitSumLUT"), 0);
  EXPECT_EQ(F("gEnvmapToLightingRotation", 0, 4), (Floats{1, 0, 0, 5}));
  // The expected scale is 1 / (0.9 * 10 * 0.1), about 1.11, and the offset is -9 times that, so
  // -10. As a line over distance this is 0 at 9, which is 0.9 of the range, and 1 at 9.9.
  const float u = 1.0f / (0.9f * 10.0f * 0.1f);
  const Floats boxData = F("gShadowBoxData");
  EXPECT_FLOAT_EQ(boxData[0], u);
  EXPECT_FLOAT_EQ(boxData[1], -u * 9.0f);
  EXPECT_EQ(boxData[2], 1.0f);
  // The box transform is the identity moved to camera-relative positions, so the camera's x of 10
  // appears in the fourth column.
  EXPECT_EQ(F("gShadowBoxTransform", 0, 4), (Floats{1, 0, 0, 10}));
  EXPECT_EQ(I("gShadowBoxEnabled"), 1);
  EXPECT_EQ(Object("gShadowBoxMapTexture"), white);
  EXPECT_EQ(F("gGroundFogData0", 0, 3), (Floats{5, 2, 3}));  // height − c.y
  EXPECT_EQ(F("gGroundFogColour", 0, 3), (Floats{0.5f, 0, 0}));
  EXPECT_EQ(I("gFogEnabled"), 1);
  EXPECT_EQ(F("gDistanceFogData0", 0, 3), (Floats{4, 0, 0}));
  EXPECT_EQ(F("gDistanceFogColour", 0, 3), (Floats{0, 0, 1}));
  // Bind makes two calls on the context, yet the callback has to run once.
  EXPECT_EQ(callback.calls, 1);
  EXPECT_EQ(callback.manager, manager.get());
  EXPECT_EQ(callback.frame, frame);
  // Without the box and the distance fog.
  frame->parameters[LightingFrame::kShadowParameters] = nullptr;
  fog.distance = nullptr;
  Bind();
  EXPECT_EQ(I("gShadowBoxEnabled"), 0);
  EXPECT_EQ(I("gFogEnabled"), 0);
  frame->record->SetTextureA(nullptr, 0);
  frame->record->SetTextureB(nullptr, 0);
}

// Binds a frame with lights, ambient colour and ground fog first, so the neutral values checked at
// the end must have been written over them.
TEST_F(ObjectLightingTest, WithoutAFrameTheNeutralLightingIsBound) {
  const float ambient[3] = {1, 1, 1};
  frame->parameters[LightingFrame::kAmbientColour] = ambient;
  DirectionalLightRecord light;
  groups.directional[0] = &light;
  groups.directionalCount = 1;
  SpotLightRecord spot;
  groups.spot[0] = &spot;
  groups.spotCount = 1;
  GroundFogRecord ground;
  ground.colour[1] = 1.0f;
  ObjectFogRecords fog{&ground, nullptr};
  frame->parameters[LightingFrame::kEnvironmentData] = &fog;
  frame->record->SetTextureB(black, 0);
  Bind();
  frame->record->SetTextureB(nullptr, 0);
  // A null slot and a slot with a null frame take the same path. The checks come after both calls,
  // and light index data isn't bound here.
  context->BindObjectLighting(nullptr);
  PassLightingSlot bare(kind, nullptr);  // a slot without a frame: the same
  context->BindObjectLighting(&bare);
  EXPECT_EQ(F("gAmbientColour", 0, 3), (Floats{0, 0, 0}));
  EXPECT_EQ(Object("gEnvmapTexture"), context->binder->DefaultEnvironmentCube());
  EXPECT_EQ(Object("gDiffuseEnvmapTexture"), context->binder->DefaultEnvironmentCube());
  // Here the split-sum texture is null, whereas a bound frame gets the default environment cube
  // for it.
  EXPECT_EQ(Object("gEnvmapSplitSumLUTTexture"), nullptr);
  EXPECT_EQ(I("gHasDirectionalLights"), 0);
  EXPECT_EQ(I("gNumDirectionalLights"), 0);
  EXPECT_EQ(I("gHasSpotLights"), 0);
  EXPECT_EQ(I("gNumSpotLights"), 0);
  EXPECT_EQ(I("gShadowBoxEnabled"), 0);
  EXPECT_EQ(F("gGroundFogColour", 0, 3), (Floats{0, 0, 0}));
}

TEST_F(ObjectLightingTest, LightIndexDataTakesTheFramesTextureAndSetNumber) {
  ASSERT_NE(context->defaultLightIndexTexture, nullptr);
  o3dTextureBindingObject* own = manager->shaderGlobals->whiteView;
  frame->parameters[LightingFrame::kLightIndexData] = own;
  frame->index = 5;
  context->BindLightIndexData(slot);
  EXPECT_EQ(Object("gLidlLightIndexTexture"), own->Texture());
  // The offset is (index + 0.5) / 33. For set 5 that is 5.5 / 33, the middle of the sixth of 33
  // equal parts.
  EXPECT_FLOAT_EQ(F("gLidlSetOffset", 0, 1)[0], 5.5f / 33.0f);
  // Set number -1 leaves the offset; no texture gives the default.
  frame->index = -1;
  frame->parameters[LightingFrame::kLightIndexData] = nullptr;
  context->BindLightIndexData(slot);
  EXPECT_FLOAT_EQ(F("gLidlSetOffset", 0, 1)[0], 5.5f / 33.0f);
  EXPECT_EQ(Object("gLidlLightIndexTexture"), context->defaultLightIndexTexture->Texture());
  // A null slot is allowed and gives the default texture, just as a frame without a texture does.
  context->BindLightIndexData(nullptr);
  EXPECT_EQ(Object("gLidlLightIndexTexture"), context->defaultLightIndexTexture->Texture());
}

}  // namespace
