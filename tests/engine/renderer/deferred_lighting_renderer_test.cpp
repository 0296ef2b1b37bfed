/*
 * Checks that the renderer finds its effect parameters, builds its unit meshes and writes the
 * right shader values for views, directional and spot lights, image based lighting and envmap
 * volumes. The tests share one pattern: build a renderer from the fixture's manager, call one of
 * its Set, Apply or Draw methods, then read the value back from the effect with Floats, Int or
 * Object. Matrices come back as sixteen floats, four to a row, with the translation in elements 12
 * to 14. Draws are counted by taking DrawMark before a call and DrawsSince after it.
 * SetViewConstants has to run before the tests that compare with the lighting transform or draw a
 * volume with the camera.
 */
#include "engine/renderer/deferred_lighting_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/renderer/deferred_lighting_settings.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_state_objects.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "tests/engine/renderer/deferred_lighting_fixture.h"

namespace {

using lighting_test::DeferredLightingTest;
using R = DeferredLightingRenderer;

// The tolerance is absolute and applies to each component on its own, so the default of 1e-4 suits
// values near 1, such as the spot angle data.
void ExpectNear4(oVector4 v, float x, float y, float z, float w, float eps = 1e-4f) {
  EXPECT_NEAR(v.x(), x, eps);
  EXPECT_NEAR(v.y(), y, eps);
  EXPECT_NEAR(v.z(), z, eps);
  EXPECT_NEAR(v.w(), w, eps);
}

TEST_F(DeferredLightingTest, TheRendererFindsEveryParameterAndTechniqueOfTheBuiltInEffect) {
  R renderer(manager.get(), nullptr);
  ASSERT_NE(renderer.Effect(), nullptr);
  // The enum values serve as plain indices from 0 up to the count, so the same number picks the
  // handle and the name printed on failure. A new parameter must keep the enum and the name table
  // in step.
  for (uint32_t i = 0; i < R::kParameterCount; ++i) {
    EXPECT_NE(renderer.Param(static_cast<R::Parameter>(i)), nullptr) << R::kParameterNames[i];
  }
  // A technique is found when its index is 0 or more; a negative index means the effect has no
  // technique of that name.
  for (uint32_t i = 0; i < R::kTechniqueCount; ++i) {
    EXPECT_GE(renderer.TechniqueIndex(static_cast<R::Technique>(i)), 0) << R::kTechniqueNames[i];
  }
  // Declarations: the corner positions on stream value 1, the instances on 2
  // with the record sizes the passes copy.
  struct Decl {
    o3dVertexDeclaration* declaration;
    uint32_t stride;
    uint8_t stream;
  };
  // The strides are in bytes: 12 is three floats for a corner position. The instance strides of
  // 32, 60 and 76 have to equal the sizes of the records copied into the stream, or the second
  // instance onwards would be read from the wrong offset.
  for (const Decl& d : {Decl{renderer.CornerDeclaration(), 12, 1}, Decl{renderer.PointDeclaration(), 32, 2},
                        Decl{renderer.SpotDeclaration(), 60, 2}, Decl{renderer.TubeDeclaration(), 76, 2}}) {
    // Stops the test here on null, because the next two lines read through the pointer.
    ASSERT_NE(d.declaration, nullptr);
    EXPECT_EQ(d.declaration->Stride(), d.stride);
    EXPECT_EQ(d.declaration->Stream(), d.stream);
  }
  // Light volumes cull the faces towards the viewer, envmap fronts the others;
  // neither clips depth.
  ASSERT_NE(renderer.BackFacesState(), nullptr);
  ASSERT_NE(renderer.FrontFacesState(), nullptr);
  for (uint32_t cull : {1u, 2u}) {
    // Value initialisation leaves the remaining fields at zero, depth clipping among them, so the
    // descriptor has to match the renderer's own in every field for the cache to return the same
    // object.
    o3dRasterizerDesc desc{};
    desc.fillMode = 2;
    desc.cullMode = cull;
    // The comparison is by pointer: an equal descriptor yields the one cached state. The call
    // hands back a reference, which the Release below gives up.
    o3dRasterizerState* cached = device->GetRasterizerState(desc);
    EXPECT_EQ(cached, cull == 1 ? renderer.BackFacesState() : renderer.FrontFacesState());
    cached->Release();
  }
  // The byte total counts the meshes and the jitter texture it made; a given
  // texture is only referenced.
  ASSERT_NE(renderer.AngleJitterTexture(), nullptr);
  o3dTexture* jitter = Texture(16, 16);
  R shared(manager.get(), jitter);
  EXPECT_EQ(shared.AngleJitterTexture(), jitter);
  // Both renderers count the same meshes, so these cancel in the subtraction. What remains is the
  // size of the jitter texture that only the first one made.
  EXPECT_EQ(renderer.GpuBytes() - shared.GpuBytes(), renderer.AngleJitterTexture()->GetGpuSize());
}

TEST_F(DeferredLightingTest, TheUnitMeshesHoldTheirVerticesAndTriangleLists) {
  // Vertices 0 to 15 form the side band, and vertex 16 is the point that the odd-numbered ones are
  // joined to.
  float cone[17][3];
  R::ConeVertices(cone);
  EXPECT_EQ(cone[2][0], 0.7071f);
  EXPECT_EQ(cone[3][2], 0.5f);
  EXPECT_EQ(cone[16][2], 1.0f);
  uint16_t coneIndices[90];
  R::ConeIndices(coneIndices);
  // Thirty triangles in three runs: 16 for the side band, which closes with 0, 15, 1; then 8
  // joining neighbouring odd vertices to vertex 16; then 6 that close the polygon of even
  // vertices. That is 48 + 24 + 18 = 90 indices.
  const std::vector<uint16_t> expectedCone = {
      0,  1,  2,  2,  1,  3,  2,  3,  4,  4,  3,  5,  4,  5,  6,  6, 5,  7,  6, 7, 8,  8, 7,  9,  8, 9, 10, 10, 9, 11,
      10, 11, 12, 12, 11, 13, 12, 13, 14, 14, 13, 15, 14, 15, 0,  0, 15, 1,  3, 1, 16, 5, 3,  16, 7, 5, 16, 9,  7, 16,
      11, 9,  16, 13, 11, 16, 15, 13, 16, 1,  15, 16, 0,  2,  14, 2, 12, 14, 2, 4, 12, 4, 10, 12, 4, 6, 10, 6,  8, 10};
  EXPECT_EQ(std::vector<uint16_t>(coneIndices, coneIndices + 90), expectedCone);
  // The cylinder takes the cone's 48 side indices and adds two caps. Each cap is an eight-sided
  // polygon, which needs 8 - 2 = 6 triangles or 18 indices, so 48 + 18 + 18 = 84.
  uint16_t cylinderIndices[84];
  R::CylinderIndices(cylinderIndices);
  EXPECT_EQ(std::vector<uint16_t>(cylinderIndices, cylinderIndices + 48),
            std::vector<uint16_t>(expectedCone.begin(), expectedCone.begin() + 48));
  // The first cap uses the even vertices and starts right after the side band.
  EXPECT_EQ(std::vector<uint16_t>(cylinderIndices + 48, cylinderIndices + 54),
            (std::vector<uint16_t>{0, 2, 14, 14, 2, 4}));
  // The second cap uses the odd vertices; these are the last two triangles of the list.
  EXPECT_EQ(std::vector<uint16_t>(cylinderIndices + 78, cylinderIndices + 84),
            (std::vector<uint16_t>{5, 11, 7, 7, 11, 9}));
  float cylinder[16][3];
  R::CylinderVertices(cylinder);
  EXPECT_EQ(cylinder[0][2], -1.0f);
  EXPECT_EQ(cylinder[1][2], 1.0f);
  EXPECT_EQ(cylinder[13][0], -1.0f);
  // Every triangle of every mesh names three different vertices inside it,
  // and the buffers hold the lists as made.
  R renderer(manager.get(), nullptr);
  struct Mesh {
    const LightVolumeMesh* mesh;
    uint32_t triangles, indices, vertices;
    const uint16_t* list;
  };
  // Each row pairs a mesh with the list it should hold, and its index count is three times its
  // triangle count: 12 and 36, 30 and 90, 28 and 84.
  for (const Mesh& m :
       {Mesh{&renderer.CubeMesh(), 12, 36, 8, R::kCubeIndices}, Mesh{&renderer.ConeMesh(), 30, 90, 17, coneIndices},
        Mesh{&renderer.CylinderMesh(), 28, 84, 16, cylinderIndices}}) {
    EXPECT_EQ(m.mesh->triangles, m.triangles);
    EXPECT_EQ(m.mesh->indices, m.indices);
    EXPECT_EQ(m.mesh->vertices, m.vertices);
    for (uint32_t t = 0; t < m.triangles; ++t) {
      const uint16_t a = m.list[3 * t], b = m.list[3 * t + 1], c = m.list[3 * t + 2];
      // An index equal to the vertex count would already read past the vertex buffer, and a
      // repeated index would give a triangle without area.
      EXPECT_TRUE(a < m.vertices && b < m.vertices && c < m.vertices && a != b && b != c && a != c) << t;
    }
    ASSERT_NE(m.mesh->indexBuffer, nullptr);
    // The locked memory can be read only until Unlock, so the comparison copies it into a vector
    // while the lock is held.
    const uint16_t* stored = static_cast<const uint16_t*>(m.mesh->indexBuffer->Lock(0, m.indices, 0));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(stored, stored + m.indices), std::vector<uint16_t>(m.list, m.list + m.indices));
    o3dStreamBuffer::Unlock(m.mesh->indexBuffer, 0);
  }
  // The volume type picks the mesh: 0 the cube, 1 the cylinder, and an unknown type gives null, on
  // which DrawEnvmapVolume draws nothing.
  EXPECT_EQ(renderer.EnvmapMesh(0), &renderer.CubeMesh());
  EXPECT_EQ(renderer.EnvmapMesh(1), &renderer.CylinderMesh());
  EXPECT_EQ(renderer.EnvmapMesh(2), nullptr);
}

TEST_F(DeferredLightingTest, ViewConstantsBindTheGivenTexturesAndMapScreenUvToCameraRelativePositions) {
  R renderer(manager.get(), nullptr);
  o3dxEffect* e = renderer.Effect();
  // The size matters here: half a texel of a 200 by 100 texture is 0.5 / 200 = 0.0025 and 0.5 /
  // 100 = 0.005, the offsets expected below.
  o3dTexture* depth = Texture(200, 100);
  o3dTexture* normals = Texture();
  // The two nulls are the SSAO and collected shadow textures. The last three numbers differ from
  // one another, so values that landed in each other's parameters would show.
  renderer.SetViewConstants(&camera, depth, normals, Texture(), Texture(), nullptr, nullptr, 2, 3, 1);
  EXPECT_EQ(Object(e, renderer.Param(R::kDepthTexture)), depth);
  EXPECT_EQ(Object(e, renderer.Param(R::kNormalGlossTexture)), normals);
  EXPECT_NE(Object(e, renderer.Param(R::kSpecColourAOTexture)), nullptr);
  EXPECT_EQ(Object(e, renderer.Param(R::kSsaoTexture)), nullptr);
  EXPECT_EQ(Object(e, renderer.Param(R::kShadowCollectTexture)), nullptr);
  EXPECT_EQ(Object(e, renderer.Param(R::kAngleJitterTexture)), renderer.AngleJitterTexture());
  EXPECT_EQ(Floats(e, renderer.Param(R::kDepthTexelOffset)), (std::vector<float>{0.0025f, 0.005f}));
  EXPECT_EQ(Floats(e, renderer.Param(R::kCameraPosition)), (std::vector<float>{10, 20, 30, 0}));
  EXPECT_EQ(Floats(e, renderer.Param(R::kCameraForward)), (std::vector<float>{0, 0, 1, 0}));
  EXPECT_EQ(Int(e, renderer.Param(R::kIblModel)), 2);
  EXPECT_EQ(Int(e, renderer.Param(R::kSpecularModel)), 3);
  EXPECT_EQ(Int(e, renderer.Param(R::kNormalsEncoding)), 1);
  EXPECT_EQ(Floats(e, renderer.Param(R::kNearZ))[0], 1.0f);
  EXPECT_EQ(Floats(e, renderer.Param(R::kFarZ))[0], 500.0f);
  // A known point seen by the camera (near 1, as the matrix assumes): its
  // pixel and depth map back to its offset from the camera.
  const oMatrix44& m = renderer.LastUvToLighting();
  // Element 12 opens the fourth row, so it has to equal the x of the translation.
  EXPECT_EQ(Floats(e, renderer.Param(R::kUvToLightingTransform))[12], m.translation.x());
  // The points lie 50, 1.5 and 370 units in front of the camera, which covers the range from just
  // behind the near plane at 1 to well towards the far plane at 500. The first has the offset (3,
  // -2, 50).
  for (oVector4 p : {oVector4(13.0f, 18.0f, 80.0f, 1.0f), oVector4(10.0f, 20.0f, 31.5f, 1.0f),
                     oVector4(-40.0f, 60.0f, 400.0f, 1.0f)}) {
    const oVector4 clip = camera.GetViewProjection().TransformVector4(p);
    // Dividing by w gives coordinates from -1 to 1. Since y points up while v runs down, y is
    // negated: y = 1, the top of the screen, becomes v = 0.
    const float u = (clip.x() / clip.w() + 1.0f) * 0.5f, v = (1.0f - clip.y() / clip.w()) * 0.5f;
    // The matrix undoes a projection, so its result is homogeneous and means nothing until divided
    // by its own w.
    const oVector4 h = m.TransformVector4(oVector4(u, v, clip.z() / clip.w(), 1.0f));
    const oVector4 offset = p - camera.transform.translation;
    // The tolerance grows with depth, since the depth value gets coarser with distance: 0.05 at 50
    // units and 0.37 at 370.
    EXPECT_NEAR(h.x() / h.w(), offset.x(), 1e-3f * std::fabs(offset.z()));
    EXPECT_NEAR(h.y() / h.w(), offset.y(), 1e-3f * std::fabs(offset.z()));
    EXPECT_NEAR(h.z() / h.w(), offset.z(), 1e-3f * std::fabs(offset.z()));
  }
}

TEST_F(DeferredLightingTest, DirectionalLightsGetTheMaskOfTheirCollectedShadow) {
  R renderer(manager.get(), nullptr);
  o3dxEffect* e = renderer.Effect();
  LightParamObject light;
  light.colour = oVector4(0.5f, 0.25f, 2.0f, 1.0f);
  light.direction = oVector4(0.0f, -1.0f, 0.0f, 0.0f);
  struct Case {
    int32_t index;
    bool allowed;
    std::vector<float> mask;
    int32_t active;
  };
  // Indices 0 to 2 pick one mask component each. An index of 3 or -1 leaves the mask empty and the
  // shadow off. In the last case shadows are not allowed, which clears the active flag but still
  // writes the mask.
  for (const Case& c :
       {Case{0, true, {1, 0, 0, 0}, 1}, Case{1, true, {0, 1, 0, 0}, 1}, Case{2, true, {0, 0, 1, 0}, 1},
        Case{3, true, {0, 0, 0, 0}, 0}, Case{-1, true, {0, 0, 0, 0}, 0}, Case{1, false, {0, 1, 0, 0}, 0}}) {
    renderer.SetDirectionalLight(&light, c.index, c.allowed);
    std::vector<float> mask = Floats(e, renderer.Param(R::kDirectionalLightShadowCollectMask));
    // The parameter is an array with one mask for each light of a batch; a single light fills the
    // first, so only four floats are compared.
    EXPECT_EQ(std::vector<float>(mask.begin(), mask.begin() + 4), c.mask) << c.index;
    EXPECT_EQ(Int(e, renderer.Param(R::kDirectionalShadowActive)), c.active) << c.index;
  }
  // A batch: arrays of eight, the first light's index decides the flag.
  LightParamObject other;
  LightParamObject* lights[2] = {&light, &other};
  // Only the second light has a collected shadow. The flag still reads 0 because it follows the
  // first entry, while the second light's mask is written as (1, 0, 0, 0).
  const int32_t indices[2] = {-1, 0};
  renderer.ApplyDirectionalLights(2, lights, indices, true);
  EXPECT_EQ(Int(e, renderer.Param(R::kNumDirectionalLights)), 2);
  EXPECT_EQ(Int(e, renderer.Param(R::kDirectionalShadowActive)), 0);
  const std::vector<float> colours = Floats(e, renderer.Param(R::kDirectionalLightColour));
  // Eight lights of four floats each. The size is asserted before the slice below, which would
  // otherwise run past a shorter vector.
  ASSERT_EQ(colours.size(), 32u);
  // The light's colour has 1 in w, yet 0 arrives in the shader. The second light keeps its default
  // colour of (1, 1, 1).
  EXPECT_EQ(std::vector<float>(colours.begin(), colours.begin() + 8),
            (std::vector<float>{0.5f, 0.25f, 2, 0, 1, 1, 1, 0}));
  const std::vector<float> masks = Floats(e, renderer.Param(R::kDirectionalLightShadowCollectMask));
  EXPECT_EQ(std::vector<float>(masks.begin(), masks.begin() + 8), (std::vector<float>{0, 0, 0, 0, 1, 0, 0, 0}));
}

TEST_F(DeferredLightingTest, AShadowedSpotLightWritesItsConeItsShadowRowsAndAClampedFilterMode) {
  R renderer(manager.get(), nullptr);
  o3dxEffect* e = renderer.Effect();
  SpotLightParamObject spot;
  spot.position = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
  spot.farRange = 40.0f;
  spot.shadowMatrix.translation = oVector4(0.5f, 0.25f, 0.0f, 1.0f);
  ExpectNear4(R::SpotAngleData(1.5707964f), 0.7655f, 0.7071f, 1.0824f, 0.0f);
  // The view's inverse and the light's matrix are plain translations here, so the combined offset
  // can be checked by simple addition.
  oMatrix44 inverseView = oMatrix44::Identity();
  inverseView.translation = oVector4(7.0f, 0.0f, 0.0f, 1.0f);
  struct Case {
    int32_t mode, written;
  };
  // Modes 0 and 1 pass unchanged and 5 is brought down to 1, the highest value written.
  for (const Case& c : {Case{5, 1}, Case{0, 0}, Case{1, 1}}) {
    // Clearing the state first shows that the call itself sets it, and that it isn't left over
    // from the previous case.
    context->SetRasterizerState(nullptr);
    renderer.ApplyShadowedSpotLight(context, &spot, inverseView, c.mode);
    EXPECT_EQ(Int(e, renderer.Param(R::kSpotShadowFilterMode)), c.written) << c.mode;
    EXPECT_EQ(context->GetRasterizerState(), renderer.BackFacesState());
  }
  const std::vector<float> angle = Floats(e, renderer.Param(R::kSpotLightAngleData));
  // The spot keeps its default angle, which gives the same first value as the pi / 2 passed to
  // SpotAngleData above.
  EXPECT_NEAR(angle[0], 0.7655f, 1e-4f);
  EXPECT_EQ(Floats(e, renderer.Param(R::kSpotLightFarRange))[0], 40.0f);
  // View space to shadow map: the view's inverse, then the light's matrix.
  const std::vector<float> rows = Floats(e, renderer.Param(R::kSpotLightShadowTransform));
  // The last row is the sum of both translations: 7 + 0.5 = 7.5 in x and 0 + 0.25 in y.
  EXPECT_EQ(std::vector<float>(rows.begin() + 12, rows.end()), (std::vector<float>{7.5f, 0.25f, 0, 1}));
}

TEST_F(DeferredLightingTest, ImageBasedLightingBindsTheFresnelTableOnlyWhenTheSetHasOne) {
  R renderer(manager.get(), nullptr);
  o3dxEffect* e = renderer.Effect();
  // Writes the lighting transform that ApplyIBL's envmap transform is compared with. The textures
  // play no part, so they stay null.
  renderer.SetViewConstants(&camera, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  EnvmapTextureSet* withTable = new EnvmapTextureSet(Texture(), Texture(), Texture());
  EnvmapTextureSet* without = new EnvmapTextureSet(Texture(), Texture(), nullptr);
  // A quarter turn about z, one axis to a row: (x, y, z) becomes (-y, x, z), so (2, 3, 0) goes to
  // (-3, 2, 0).
  const oVector4 rotation[3] = {oVector4(0.0f, 1.0f, 0.0f, 0.0f), oVector4(-1.0f, 0.0f, 0.0f, 0.0f),
                                oVector4(0.0f, 0.0f, 1.0f, 0.0f)};
  // The flag before the rotation is false, so the rotation is ignored and the envmap transform has
  // to equal the lighting transform.
  renderer.ApplyIBL(oVector4::Zero(), oVector4(1, 1, 1, 0), oVector4::Zero(), withTable, 0.5f, 2.0f, false, rotation,
                    &camera);
  EXPECT_EQ(Object(e, renderer.Param(R::kEnvmapTextureFresnelLUT)), withTable->fresnel);
  EXPECT_EQ(Int(e, renderer.Param(R::kEnvmapUseFresnelLUT)), 1);
  EXPECT_EQ(Floats(e, renderer.Param(R::kUvToEnvmapTransform)), Floats(e, renderer.Param(R::kUvToLightingTransform)));
  // This runs on the same renderer on purpose: the table bound by the first call must be replaced
  // by null, not left in place.
  renderer.ApplyIBL(oVector4::Zero(), oVector4(1, 1, 1, 0), oVector4::Zero(), without, 0.5f, 2.0f, true, rotation,
                    &camera);
  EXPECT_EQ(Object(e, renderer.Param(R::kEnvmapTextureFresnelLUT)), nullptr);
  EXPECT_EQ(Int(e, renderer.Param(R::kEnvmapUseFresnelLUT)), 0);
  EXPECT_EQ(Int(e, renderer.Param(R::kUseRotatedEnvmap)), 1);
  // Rotated: the lighting matrix's x column moves into y.
  const std::vector<float> uvToEnvmap = Floats(e, renderer.Param(R::kUvToEnvmapTransform));
  const std::vector<float> uvToLighting = Floats(e, renderer.Param(R::kUvToLightingTransform));
  // The rotation acts on the output of the matrix, so it exchanges columns, and the same relation
  // holds in each of the four rows.
  for (int row = 0; row < 4; ++row) {
    EXPECT_FLOAT_EQ(uvToEnvmap[4 * row + 1], uvToLighting[4 * row + 0]);
    EXPECT_FLOAT_EQ(uvToEnvmap[4 * row + 0], -uvToLighting[4 * row + 1]);
  }
  // The test created both sets and gives up its own references here.
  withTable->Release();
  without->Release();
}

TEST_F(DeferredLightingTest, AnEnvmapVolumeIsDrawnFrontBackAndStencilClearWithItsBoxMatrices) {
  R renderer(manager.get(), nullptr);
  o3dxEffect* e = renderer.Effect();
  renderer.SetViewConstants(&camera, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  EnvmapVolume volume;
  volume.axes[0] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  volume.axes[1] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  volume.axes[2] = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  volume.centre = oVector4(5.0f, 6.0f, 7.0f, 0.0f);
  // The size is the full edge length while the unit mesh runs from -1 to 1, so the matrix scales
  // by half of it: 2, 4, 8 become 1, 2, 4.
  volume.size = oVector4(2.0f, 4.0f, 8.0f, 0.0f);
  struct Case {
    int32_t type;
    uint32_t indices;
  };
  for (const Case& c : {Case{0, 36}, Case{1, 84}, Case{2, 0}}) {
    volume.volumeType = c.type;
    // Taken anew for each type, so that draws of the previous type aren't counted again.
    const size_t mark = DrawMark();
    renderer.DrawEnvmapVolume(context, volume, &camera, 0x81);
    const auto draws = DrawsSince(mark, e);
    if (c.indices == 0) {
      // Type 2 has no mesh, so the checks on techniques and state below don't apply to it.
      EXPECT_TRUE(draws.empty());
      continue;
    }
    ASSERT_EQ(draws.size(), 3u) << c.type;
    EXPECT_EQ(Techniques(draws),
              (std::vector<std::string>{"RenderEnvmapFront", "RenderEnvmapBack", "RenderEnvmapStencilClear"}));
    for (const auto& d : draws) EXPECT_EQ(d.count, c.indices);
    EXPECT_EQ(Int(e, renderer.Param(R::kEnvmapVolumeType)), c.type);
    // What remains after the third draw is 0x40, not the 0x81 passed in.
    EXPECT_EQ(Int(e, renderer.Param(R::kStencilRef)), 0x40);
    EXPECT_EQ(context->GetRasterizerState(), renderer.BackFacesState());
  }
  // The three scaled axes fill the first rows and the centre the last. The box is the same for
  // each type, so it can be checked once after the loop.
  EXPECT_EQ(Floats(e, renderer.Param(R::kEnvmapToWorldTransform)),
            (std::vector<float>{1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1}));
  const std::vector<float> back = Floats(e, renderer.Param(R::kWorldToEnvmapTransform));
  // The inverse scales y by 1 / 2 and moves z by -7 / 4, the centre divided by the half size.
  EXPECT_FLOAT_EQ(back[5], 0.5f);
  EXPECT_FLOAT_EQ(back[14], -7.0f / 4.0f);
}

}  // namespace
