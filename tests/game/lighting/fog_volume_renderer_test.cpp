// The fog volume renderer on the recording device: its unit meshes and
// records, preparation (a missing parameter), culling, batches of one shape
// and variant, the enclosing volumes' screen-quad pass, depth-sorted
// fragments, and the fog component finding it through the graphics manager.
#include "game/lighting/fog_volume_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/frame_view_list.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/shader_globals.h"
#include "src/core/file/memory_stream.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/engine/renderer/material_test_support.h"

namespace fog_volume_renderer_test {
namespace {

// --- Meshes and records -------------------------------------------------------------------------

TEST(FogUnitMeshTest, EachMeshHasItsCountsCornersAndIndicesInRange) {
  // The angles rebuild two mesh vertices by hand. The sphere is a 16 by 16 grid with 15 steps
  // around (a full turn / 15 = 0.41887903) and 15 from pole to pole (half a turn / 15 =
  // 0.20943952), so vertex 18 = 16 * 1 + 2 has i = 1, j = 2. The cylinder spreads 12 ring vertices
  // over 11 steps of 0.5711987, so its first and last ring vertices fall on the same spot, and
  // vertex 17 = 14 + 3 is three steps round.
  const float theta1 = 0.41887903f, phi2 = 2.0f * 0.20943952f, alpha3 = 3.0f * 0.5711987f;
  struct Case {
    const char* name;
    FogMeshKind kind;
    size_t vertices, indices;
    uint32_t sampleVertex;
    float sample[3];
    uint16_t firstTriangle[3];
  } cases[] = {
      {"sphere: vertex 16i + j",
       kFogMeshSphere,
       256,
       1440,
       18,
       {std::cos(theta1) * std::sin(phi2), std::cos(phi2), std::sin(theta1) * std::sin(phi2)},
       {0, 1, 17}},
      {"cylinder: bottom ring vertex 14 + k",
       kFogMeshCylinder,
       26,
       144,
       17,
       {std::cos(alpha3), std::sin(alpha3), 0.0f},
       {0, 1, 2}},
      {"box", kFogMeshBox, 8, 36, 6, {1.0f, -1.0f, 1.0f}, {0, 1, 2}},
      {"screen quad", kFogMeshQuad, 4, 6, 3, {-1.0f, -1.0f, 0.0f}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FogMeshData mesh = BuildFogUnitMesh(c.kind);
    ASSERT_EQ(mesh.positions.size(), 3 * c.vertices);
    ASSERT_EQ(mesh.indices.size(), c.indices);
    // Positions are packed as three floats per vertex, so vertex 18 starts at float 54. The
    // tolerance absorbs the rounding of the sines and cosines, while the indices below must match
    // exactly.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(mesh.positions[c.sampleVertex * 3 + i], c.sample[i], 1e-6f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(mesh.indices[i], c.firstTriangle[i]);
    // ASSERT rather than EXPECT: one bad generator formula would put hundreds of indices out of
    // range, and the first is enough to find it.
    for (uint16_t index : mesh.indices) ASSERT_LT(index, c.vertices);
  }
  // The sphere's last column wraps j = 15 back to 0; the cylinder's last
  // side closes on vertex 1 and its bottom centre is vertex 13.
  const FogMeshData sphere = BuildFogUnitMesh(kFogMeshSphere);
  // A column j owns 15 quads of 6 indices, so column 15 starts at 15 * 15 * 6 = 1350 and its 90
  // indices end the 1440. Its second corner would be vertex 16 without the wrap of j and has to be
  // 0; the third is 16, which is i = 1, j = 0.
  const size_t wrap = 15 * 15 * 6;  // j = 15, i = 0
  EXPECT_EQ(sphere.indices[wrap + 1], 0u);
  EXPECT_EQ(sphere.indices[wrap + 2], 16u);
  const FogMeshData cylinder = BuildFogUnitMesh(kFogMeshCylinder);
  // A side takes 12 indices, so the twelfth starts at 11 * 12 = 132. They form four triangles: the
  // top cap (0, 12, 1), the bottom cap (13, 14, 25) with its ring taken the other way round, and
  // the two halves of the side wall between ring vertices 12 and 1 above and 25 and 14 below.
  const uint16_t last[12] = {0, 12, 1, 13, 14, 25, 1, 12, 25, 25, 14, 1};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(cylinder.indices[132 + i], last[i]) << i;
  // The unit cylinder stands on z = 0 and reaches z = 1 instead of being centred on the origin.
  // Code that bounds it has to go half its length up the axis, as the frustum test further down
  // does.
  EXPECT_EQ(cylinder.positions[13 * 3 + 2], 0.0f);
  EXPECT_EQ(cylinder.positions[0 * 3 + 2], 1.0f);
}

// Builds a block whose fields differ from one another, so a value that lands in the wrong slot
// shows up: a, b and c are 0.25, 0.5 and 0.75, and the colour channels rise by 0.1. The inside
// flag is set by hand here, whereas FogVolumes works it out from the camera.
FogVolumeRenderBlock Block(uint32_t shape, uint32_t variant, oVector4 centre, bool inside = false) {
  FogVolumeRenderBlock block;
  block.shape = shape;
  block.variant = variant;
  block.centre = centre;
  // How the size is read depends on the shape: a sphere takes radius 2 from x, a cylinder radius 2
  // and length 3, a box half extents 2, 3 and 4. The culling cases rely on these numbers.
  block.size = oVector4(2.0f, 3.0f, 4.0f, 0.0f);
  block.falloff = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  block.a = oVector4::Splat(0.25f);
  block.b = oVector4::Splat(0.5f);
  block.c = oVector4::Splat(0.75f);
  block.colour = oVector4(0.1f, 0.2f, 0.3f, 0.4f);
  block.orientation[0] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  block.orientation[1] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  block.orientation[2] = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  block.inside = inside ? 1 : 0;
  return block;
}

// Both layouts are compared float by float because the effect reads them by position. The
// orientation is a cyclic shift and not the identity, so that a change in the order of its rows
// cannot go unnoticed.
TEST(FogRecordTest, TheInstanceRecordAndTheParameterEntryCarryTheBlockInTheirOrder) {
  FogVolumeRenderBlock block = Block(kFogBox, 1, oVector4(5.0f, 6.0f, 7.0f, 1.0f));
  // With these rows the record's last nine floats come out as an identity matrix, which is what
  // the rows give in the order 2, 0, 1. Written in the order 0, 1, 2 they would begin with 0, 1, 0
  // and fail at float 16.
  block.orientation[0] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  block.orientation[1] = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  block.orientation[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  FogInstanceRecord record;
  FillFogInstance(block, &record);
  const float expected[25] = {5, 6,    7,     0, 1, 0, 0.25f, 0.1f, 0.2f, 0.3f, 0.4f, 2, 3,
                              4, 0.5f, 0.75f, 1, 0, 0, 0,     1,    0,    0,    0,    1};
  // Viewing the record as a flat array also checks its packing: padding between two members would
  // shift the floats behind it. The 25 floats cover bytes 0 to 99.
  const auto* floats = reinterpret_cast<const float*>(&record);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(floats[i], expected[i]) << "float " << i << " (byte " << 4 * i << ")";

  FogParamEntry entry;
  FillFogParams(block, &entry);
  // The enclosing volumes' entry is four rows of four floats. A parameter fills the fourth slot of
  // the first three rows, a beside the centre, b beside the size and c beside the falloff, and the
  // colour has the last row to itself. The orientation has no place in it.
  const float rows[4][4] = {{5, 6, 7, 0.25f}, {2, 3, 4, 0.5f}, {0, 1, 0, 0.75f}, {0.1f, 0.2f, 0.3f, 0.4f}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(entry.rows[r][c], rows[r][c]) << r << "," << c;
  }
}

// --- The renderer -------------------------------------------------------------------------------

class TestNode final : public IFogRenderNode {
 public:
  // The effect stays null until a test sets it, and a node without one keeps Prepare at kNotYet,
  // like an effect that lacks a parameter.
  o3dxEffect* FogEffect() const override { return effect; }
  bool RendersIn(const FragmentScene*) const override { return renders; }
  o3dxEffect* effect = nullptr;
  bool renders = true;
};

// Fog materials by name; names not in the map give no material.
struct FogMaterials {
  std::map<std::string, FragmentMaterial*> byName;
  // Static, so that it can be passed as a plain function pointer; the map travels as the untyped
  // context, which therefore has to be the address of a FogMaterials. An unknown name answers with
  // an empty handle, and that is how a test takes a variant's technique away.
  static FragmentMaterialHandle Find(const char* name, void* context) {
    const auto& map = static_cast<FogMaterials*>(context)->byName;
    const auto found = map.find(name);
    return found != map.end() ? FragmentMaterialHandle(found->second) : FragmentMaterialHandle();
  }
};

// Adds the renderer's four parameters except the one named. A name that matches none of them
// leaves the effect complete.
o3dx_test::EffectDescription FogEffectWithout(const std::string& missing) {
  o3dx_test::EffectDescription e = o3dx_test::SimpleEffect("StandInFogNode");
  if (missing != "gFogParamCount") e.params.push_back(o3dx_test::Param("gFogParamCount", 4));
  // Room for four enclosing volumes: 4 entries of 4 rows make the 16 rows given here, so entry i
  // begins at float 16 * i.
  if (missing != "gFogParams") e.params.push_back(o3dx_test::Param("gFogParams", 8, 1, 4, 16));
  if (missing != "gCSToWSMatrix") e.params.push_back(o3dx_test::Param("gCSToWSMatrix", 9, 4, 4));
  if (missing != "gVolumeGeometryScale") e.params.push_back(o3dx_test::Param("gVolumeGeometryScale", 8));
  return e;
}

class FogVolumeRendererTest : public material_test::MaterialTest {
 protected:
  // The base goes first because Material and LoadOne work on what it sets up. The renderer is not
  // made here, so that a test can still change the material map or the node before it calls Make.
  void SetUp() override {
    MaterialTest::SetUp();
    material_test::MaterialDescription plain;
    plain.effect = "StandInPlain";
    plain.values = {{"c_fixed", 0, material_test::Raw<float>({1})},
                    {"c_tint", 3, material_test::Raw<float>({1, 1, 1, 1})}};
    FragmentMaterial* material = Material(plain);
    // Puts one plain material behind all the names. Draws therefore differ by shape and variant
    // alone, and a batch that splits or joins does so for that reason and not because the
    // materials differ.
    for (const auto& shape : FogVolumeRenderer::kMaterialNames) {
      for (const auto& side : shape) {
        for (const char* name : side) fogMaterials.byName[name] = material;
      }
    }
    node.effect = LoadOne(FogEffectWithout(""));
    ASSERT_NE(node.effect, nullptr);
    scene = std::make_unique<FragmentScene>(manager.get(), nullptr, &camera);
    // Bit 0 lets the scene render. With flags at 0 nothing is gathered, as the case "no render
    // flag" shows.
    scene->flags = 1;
  }
  // The renderer and the scene were both built on the manager's pointer, so they go before the
  // base class takes its part down.
  void TearDown() override {
    renderer.reset();
    scene.reset();
    MaterialTest::TearDown();
  }
  // BuildMaterials comes after Prepare has answered kReady, and looks the names up at that moment;
  // changes to fogMaterials have to be made before this call. The check is an EXPECT because a
  // gtest ASSERT cannot be used in a function that returns a value. The reference holds until the
  // next Make or TearDown.
  FogVolumeRenderer& Make() {
    renderer = std::make_unique<FogVolumeRenderer>(manager.get(), &node, &FogMaterials::Find, &fogMaterials);
    EXPECT_EQ(renderer->Prepare(), FogVolumeRenderer::kReady);
    renderer->BuildMaterials();
    return *renderer;
  }
  // Null when the sphere's first material slot is empty or its material has no lit variant, so
  // callers assert on the result before they use the layer.
  RenderLayer* LitLayer() const {
    MaterialInstance* material = renderer->BindingAt(0, kFogSphere).materials[0];
    return material != nullptr && material->Variant(kLit) != nullptr ? material->Variant(kLit)->layer : nullptr;
  }
  // Gathers and draws the scene's lit pass; answers the gathered mask.
  uint32_t GatherAndDraw(RenderContext& draw) {
    // PrepareItems has to run before the draws, since it sorts the accepted volumes into the
    // batches or fragments that belong to this scene and pass. The lit layers are then walked
    // whatever the mask says, so a volume drawn without its bit in the mask would still be
    // recorded.
    const uint32_t mask = renderer->PrepareItems(scene.get(), lit.get());
    for (const auto& layer : litLayers) renderer->DrawLayer(scene.get(), lit.get(), layer.get(), 0, &draw);
    return mask;
  }

  TestNode node;
  FogMaterials fogMaterials;
  RenderCamera camera;
  std::unique_ptr<FragmentScene> scene;
  std::unique_ptr<FogVolumeRenderer> renderer;
};

// Leaves out one parameter per round and calls Prepare three times: the answer stays kNotYet and
// the state stays at 1, so a failed call neither moves preparation on nor counts as done. A node
// with no effect at all gives the same answer, and the complete effect then brings the renderer to
// kReady.
TEST_F(FogVolumeRendererTest, AMissingParameterKeepsTheRendererUnreadyOnEveryCall) {
  // An effect system of its own: the shared effect of the renderer's
  // system holds all four as globals.
  o3dxEffectSystem* isolated = o3dxEffectSystem::Create(device, 65536);
  ASSERT_NE(isolated, nullptr);
  for (const char* missing : FogVolumeRenderer::kParameterNames) {
    SCOPED_TRACE(missing);
    // The stream reads from this buffer, so the image has to stay alive until LoadEffects has
    // returned.
    std::vector<uint8_t> image = Build(FogEffectWithout(missing)).Image();
    oMemoryStream stream(image.data(), image.size(), image.size());
    std::vector<o3dxEffect*> out;
    isolated->LoadEffects(stream, &out, true);
    ASSERT_EQ(out.size(), 1u);
    TestNode partial;
    partial.effect = out[0];
    {
      // The inner scope destroys the renderer before the effect it was pointed at is released
      // below.
      FogVolumeRenderer fog(manager.get(), &partial);
      for (int call = 0; call < 3; ++call) EXPECT_EQ(fog.Prepare(), FogVolumeRenderer::kNotYet);
      EXPECT_EQ(fog.PreparationState(), 1u);
      EXPECT_FALSE(fog.GeometryAt(kFogSphere).Complete()) << "no mesh is made before the parameters are found";
    }
    out[0]->Release();
  }
  isolated->Release();
  TestNode none;
  FogVolumeRenderer without(manager.get(), &none);
  EXPECT_EQ(without.Prepare(), FogVolumeRenderer::kNotYet);

  FogVolumeRenderer& fog = Make();
  EXPECT_EQ(fog.Prepare(), FogVolumeRenderer::kReady) << "stays ready";
  // Rows follow the geometry index. Index 3 repeats the sphere's counts for the ring sphere, and
  // index 4 is the screen quad, the one entry with screenQuad set.
  const uint32_t counts[5][2] = {{256, 1440}, {26, 144}, {8, 36}, {256, 1440}, {4, 6}};
  for (uint32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(fog.GeometryAt(i).Complete());
    EXPECT_EQ(fog.GeometryAt(i).vertexCount, counts[i][0]);
    EXPECT_EQ(fog.GeometryAt(i).indexCount, counts[i][1]);
    EXPECT_EQ(fog.GeometryAt(i).screenQuad, i == 4 ? 1 : 0);
  }
  ASSERT_NE(fog.InstanceDeclaration(), nullptr);
  EXPECT_TRUE(fog.MaterialsBuilt());
}

// Accepted as variant 0, variant 2, variant 0 and a box, the volumes must come out as three draws:
// 1440 indices with 2 instances, 1440 with 1, and 36 with 1. Without sorting by shape and variant
// the second variant-0 sphere would cost a fourth draw.
TEST_F(FogVolumeRendererTest, SpheresOfOneVariantFormOneBatchWhateverTheirOrder) {
  FogVolumeRenderer& fog = Make();
  RenderContext draw(manager.get(), device, true, 0);
  // Two variant-0 spheres around a variant-2 sphere, then a box.
  FogVolumeRenderBlock blocks[] = {Block(kFogSphere, 0, oVector4(1, 0, 0, 1)),
                                   Block(kFogSphere, 2, oVector4(2, 0, 0, 1)),
                                   Block(kFogSphere, 0, oVector4(3, 0, 0, 1)), Block(kFogBox, 0, oVector4(4, 0, 0, 1))};
  // Iterates by reference because the view keeps the block's address. A loop copy would be gone by
  // the time the batches are drawn.
  for (FogVolumeRenderBlock& block : blocks) fog.AcceptVolume(&block, scene.get(), 1);
  ASSERT_NE(LitLayer(), nullptr);
  const uint64_t mark = recorder.Mark();
  EXPECT_EQ(GatherAndDraw(draw), LitLayer()->mask);
  const std::vector<std::string> draws =
      recorder.Texts(mark, {sd3d::Call::DrawIndexedInstanced, sd3d::Call::DrawIndexed});
  ASSERT_EQ(draws.size(), 3u);
  // A search with rfind from position 0 can match just at the start, so this is a prefix test: it
  // fixes the index and instance counts and leaves the other arguments open.
  EXPECT_EQ(draws[0].rfind("DrawIndexedInstanced(1440, 2,", 0), 0u) << draws[0];
  EXPECT_EQ(draws[1].rfind("DrawIndexedInstanced(1440, 1,", 0), 0u) << draws[1];
  EXPECT_EQ(draws[2].rfind("DrawIndexedInstanced(36, 1,", 0), 0u) << draws[2];
  EXPECT_EQ(FloatAt(node.effect, "gVolumeGeometryScale"), 1.0f);

  // The next frame starts empty; the geometry scale reaches the effect.
  fog.ReleaseFrameItems();
  fog.SetGeometryScale(2.5f);
  // A single sphere after ReleaseFrameItems must give a single instance. Volumes left from the
  // frame before would show as further draws.
  fog.AcceptVolume(&blocks[1], scene.get(), 1);
  const uint64_t second = recorder.Mark();
  GatherAndDraw(draw);
  const std::vector<std::string> again = recorder.Texts(second, {sd3d::Call::DrawIndexedInstanced});
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].rfind("DrawIndexedInstanced(1440, 1,", 0), 0u) << again[0];
  EXPECT_EQ(FloatAt(node.effect, "gVolumeGeometryScale"), 2.5f);
}

// The parameter array holds four entries, so the fifth enclosing volume is dropped and the count
// stops at 4. The volumes kept are the first accepted, with centres at x = 10, 20, 30 and 40, and
// not a choice by distance or size.
TEST_F(FogVolumeRendererTest, FiveEnclosingVolumesDrawTheFirstFourInOneScreenQuadPass) {
  FogVolumeRenderer& fog = Make();
  RenderContext draw(manager.get(), device, true, 0);
  std::vector<FogVolumeRenderBlock> blocks;
  // The vector is filled before a block is handed over in the next loop. A push_back after that
  // could move the storage and leave the view with stale addresses.
  for (int i = 0; i < 5; ++i) blocks.push_back(Block(kFogSphere, 0, oVector4(10.0f * (i + 1), 0, 0, 1), true));
  for (FogVolumeRenderBlock& block : blocks) fog.AcceptVolume(&block, scene.get(), 1);
  const uint64_t mark = recorder.Mark();
  GatherAndDraw(draw);
  const std::vector<std::string> draws =
      recorder.Texts(mark, {sd3d::Call::DrawIndexedInstanced, sd3d::Call::DrawIndexed});
  ASSERT_EQ(draws.size(), 1u);
  // Six indices are the screen quad's two triangles, and the draw is not instanced: the volumes
  // reach the effect through gFogParams instead of an instance buffer.
  EXPECT_EQ(draws[0].rfind("DrawIndexed(6,", 0), 0u) << draws[0];
  const o3dxEffectParam* count = node.effect->FindParameter("gFogParamCount", false);
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(node.effect->ReadInt(count->handle), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Offsets count floats. For i = 2 the entry starts at 32 and its centre x is 30; float 35
    // holds parameter a, and float 44 the red of the colour, the first float of the entry's fourth
    // row.
    EXPECT_EQ(FloatAt(node.effect, "gFogParams", 16 * i), 10.0f * (i + 1)) << "entry centre x";
    EXPECT_EQ(FloatAt(node.effect, "gFogParams", 16 * i + 3), 0.25f) << "parameter A";
    EXPECT_EQ(FloatAt(node.effect, "gFogParams", 16 * i + 12), 0.1f) << "colour";
  }
}

TEST_F(FogVolumeRendererTest, AVolumeWithoutATechniqueForThePassIsNeitherBatchedNorInTheMask) {
  // Has to come before Make, which looks the materials up by name. Variant 1 then has no material,
  // while variant 3 below lies past the end of the variants; both must be passed over quietly.
  fogMaterials.byName.erase("FogSphereExteriorDirectional");  // variant 1
  FogVolumeRenderer& fog = Make();
  RenderContext draw(manager.get(), device, true, 0);
  FogVolumeRenderBlock lone = Block(kFogSphere, 1, oVector4(0, 0, 0, 1));
  FogVolumeRenderBlock outOfRange = Block(kFogSphere, 3, oVector4(0, 0, 0, 1));
  fog.AcceptVolume(&lone, scene.get(), 1);
  fog.AcceptVolume(&outOfRange, scene.get(), 1);
  uint64_t mark = recorder.Mark();
  EXPECT_EQ(GatherAndDraw(draw), 0u);
  EXPECT_TRUE(recorder.Texts(mark, {sd3d::Call::DrawIndexedInstanced, sd3d::Call::DrawIndexed}).empty());

  // A scene without its render flag, or one the node does not render in,
  // gathers nothing.
  FogVolumeRenderBlock drawn = Block(kFogSphere, 0, oVector4(0, 0, 0, 1));
  struct Case {
    const char* name;
    uint32_t sceneFlags;
    bool renders;
    bool expectDraw;
  } cases[] = {
      {"flag and node", 1, true, true}, {"no render flag", 0, true, false}, {"node elsewhere", 1, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the volume of the previous round, which would otherwise be counted again. The flags
    // and the node's answer are set before both AcceptVolume and PrepareItems, so the test holds
    // whichever of the two turns the scene down.
    fog.ReleaseFrameItems();
    scene->flags = c.sceneFlags;
    node.renders = c.renders;
    fog.AcceptVolume(&drawn, scene.get(), 1);
    mark = recorder.Mark();
    EXPECT_EQ(GatherAndDraw(draw) != 0, c.expectDraw);
    EXPECT_EQ(recorder.Texts(mark, {sd3d::Call::DrawIndexedInstanced}).size(), c.expectDraw ? 1u : 0u);
  }
}

// Culling happens when a volume is accepted: the visible list is read straight after AcceptVolume,
// with no PrepareItems in between.
TEST_F(FogVolumeRendererTest, VolumesOutsideTheViewsFrustumAreNotKept) {
  FogVolumeRenderer& fog = Make();
  // One plane: inside where x <= 10.
  scene->cullingVolume.SetCounts(1, 0);
  // The normal points out along +x and w holds the distance, so a volume is kept while its
  // centre's x - 10 does not exceed its reach. The sphere at 11.5 is 1.5 beyond the plane and
  // within its radius of 2; at 12.5 it is not. The cylinder at 12.4 is kept by its bounding sphere
  // of 2.5 although its wall, 2 from the axis, ends at 10.4.
  scene->cullingVolume.planes[0] = oVector4(1.0f, 0.0f, 0.0f, 10.0f);
  struct Case {
    const char* name;
    uint32_t shape;
    float x;
    bool kept;
  } cases[] = {
      {"sphere reaching the plane (radius 2)", kFogSphere, 11.5f, true},
      {"sphere beyond it", kFogSphere, 12.5f, false},
      {"ring sphere beyond it", kFogPlanetRingSphere, 12.5f, false},
      // Its sphere: centre 1.5 up the z axis, radius sqrt(1.5² + 2²) = 2.5.
      {"cylinder within 2.5", kFogCylinder, 12.4f, true},
      {"cylinder beyond 2.5", kFogCylinder, 12.6f, false},
      {"box half 2 along x", kFogBox, 11.9f, true},
      {"box beyond", kFogBox, 12.1f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fog.ReleaseFrameItems();
    FogVolumeRenderBlock block = Block(c.shape, 0, oVector4(c.x, 0, 0, 1));
    fog.AcceptVolume(&block, scene.get(), 1);
    EXPECT_EQ(fog.ViewOf(scene.get())->visible.size(), c.kept ? 1u : 0u);
  }
}

// The component reuses one block for its views and rewrites the inside flag between them. The
// renderer must therefore take the flag down when it accepts the volume, even though it refers to
// the block itself by address.
TEST_F(FogVolumeRendererTest, OneVolumeAcceptedIntoTwoViewsKeepsEachViewsInsideFlag) {
  FogVolumeRenderer& fog = Make();
  RenderCamera otherCamera;
  FragmentScene other(manager.get(), nullptr, &otherCamera);
  other.flags = 1;
  FogVolumeRenderBlock block = Block(kFogSphere, 0, oVector4(0, 0, 0, 1), true);
  fog.AcceptVolume(&block, scene.get(), 1);
  block.inside = 0;  // the fog component's next view sees it from outside
  fog.AcceptVolume(&block, &other, 1);
  RenderContext draw(manager.get(), device, true, 0);
  // Nothing is drawn until both views have accepted the block. If drawing read block.inside, the
  // first view would now see 0 as well and draw a batch instead of the screen quad.
  uint64_t mark = recorder.Mark();
  GatherAndDraw(draw);
  EXPECT_EQ(recorder.Texts(mark, {sd3d::Call::DrawIndexed}).size(), 1u) << "the first view draws it as enclosing";
  EXPECT_TRUE(recorder.Texts(mark, {sd3d::Call::DrawIndexedInstanced}).empty());
  mark = recorder.Mark();
  fog.PrepareItems(&other, lit.get());
  for (const auto& layer : litLayers) fog.DrawLayer(&other, lit.get(), layer.get(), 0, &draw);
  EXPECT_EQ(recorder.Texts(mark, {sd3d::Call::DrawIndexedInstanced}).size(), 1u) << "the second as a batch";
  EXPECT_TRUE(recorder.Texts(mark, {sd3d::Call::DrawIndexed}).empty());
}

// In a layer with depthSorted set, PrepareItems turns the volumes into fragments in the layer's
// list and leaves the batches empty. DrawSortedFragments then joins neighbours of one shape and
// variant into a single instanced draw.
TEST_F(FogVolumeRendererTest, VolumesOfADepthSortedLayerBecomeFragmentsDrawnInRuns) {
  FogVolumeRenderer& fog = Make();
  RenderLayer* layer = LitLayer();
  ASSERT_NE(layer, nullptr);
  layer->depthSorted = 1;
  FogVolumeRenderBlock blocks[] = {Block(kFogSphere, 0, oVector4(0, 0, -5, 1)),
                                   Block(kFogSphere, 0, oVector4(0, 0, -9, 1)),
                                   Block(kFogBox, 0, oVector4(0, 0, -7, 1))};
  for (FogVolumeRenderBlock& block : blocks) fog.AcceptVolume(&block, scene.get(), 1);
  // Empties the layer's lists first, so that after Merge the head leads to this test's three
  // fragments and nothing else.
  layer->ResetLists();
  EXPECT_EQ(fog.PrepareItems(scene.get(), lit.get()), layer->mask);
  EXPECT_EQ(fog.ViewOf(scene.get())->fragmentCount, 3u);
  EXPECT_EQ(fog.ViewOf(scene.get())->sorted, nullptr) << "nothing left for the batches";
  layer->Merge();
  ASSERT_NE(layer->mergedHead, nullptr);
  RenderContext draw(manager.get(), device, true, 0);
  const uint64_t mark = recorder.Mark();
  // In list order: sphere, sphere, box: two runs.
  Fragment* rest = FogVolumeRenderer::DrawSortedFragments(&fog, layer->mergedHead, &draw);
  // Null says that the whole list was consumed. The z values would put the box (-7) between the
  // spheres (-5 and -9) and so give three runs; two draws show that runs follow the list as it
  // stands, without sorting it again.
  EXPECT_EQ(rest, nullptr);
  const std::vector<std::string> draws = recorder.Texts(mark, {sd3d::Call::DrawIndexedInstanced});
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].rfind("DrawIndexedInstanced(1440, 2,", 0), 0u) << draws[0];
  EXPECT_EQ(draws[1].rfind("DrawIndexedInstanced(36, 1,", 0), 0u) << draws[1];
  // The layer belongs to a material of the fixture, so the flag and the lists are put back before
  // teardown.
  layer->depthSorted = 0;
  layer->ResetLists();
}

// Without an effect of its own the entry uses the manager's shared global effect, so that effect
// must hold the four fog parameters for Initialise to go on. Status moves from 0 to 1 with that
// call, and the materials are a separate step after it.
TEST_F(FogVolumeRendererTest, TheRosterEntryIsReadyOnTheSharedEffectOfTheStandInArchive) {
  ASSERT_NE(manager->shaderGlobals, nullptr);
  ASSERT_NE(manager->shaderGlobals->globalEffect, nullptr);
  FogVolumeRosterEntry entry(manager.get(), nullptr);
  EXPECT_EQ(entry.FogEffect(), manager->shaderGlobals->globalEffect);
  EXPECT_EQ(entry.Status(), 0u);
  EXPECT_EQ(entry.Initialise(), RosterRenderer::kGoOn);
  EXPECT_EQ(entry.Status(), 1u);
  EXPECT_EQ(entry.Renderer(), entry.Fog());
  entry.BuildMaterials();
  EXPECT_TRUE(entry.Fog()->MaterialsBuilt());
}

// --- The fog component's renderer ---------------------------------------------------------------

class FogGraphics final : public graphics_test::NullGraphicsManager {
 public:
  // Null stands for a pipeline that is not built. The test switches this pointer while the fog
  // component keeps running.
  FragmentRenderer* GetFogVolumeRenderer() const override { return renderer; }
  FragmentRenderer* renderer = nullptr;
};

TEST_F(FogVolumeRendererTest, TheFogComponentHandsItsVolumesToTheGraphicsManagersRenderer) {
  FogVolumeRenderer& fog = Make();
  FogGraphics graphics;
  const float scale = 1.0f;
  FogVolumes volumes(nullptr, &scale);
  FogVolumes::Services services;
  // The graphics manager is the one service given, without a direct renderer. Since the pointer
  // behind it changes between RenderViews calls, the component has to ask for the renderer anew in
  // each pass and must not keep it.
  services.graphics = &graphics;
  volumes.UseServices(services);
  FogVolumeHandle handle =
      volumes.CreateSphere(oVector4(3.0f, 0.0f, 0.0f, 0.0f), oVector4::Splat(1.0f), oVector4::Splat(1.0f),
                           oVector4(0.0f, 0.0f, -20.0f, 0.0f), oVector4::Splat(0.0f), oVector4::Splat(0.0f),
                           oVector4::Splat(1.0f), oVector4::Splat(0.5f), 0);
  FrameViewList views;
  ViewRegistration registration;
  registration.scene = scene.get();
  registration.camera = &camera;
  ASSERT_TRUE(views.Append(registration));
  // No renderer yet (the pipeline is not built): nothing is handed over.
  volumes.RenderViews(&views);
  EXPECT_TRUE(fog.ViewOf(scene.get())->visible.empty());
  graphics.renderer = &fog;
  volumes.RenderViews(&views);
  ASSERT_EQ(fog.ViewOf(scene.get())->visible.size(), 1u);
  // Compares addresses: the view refers to the block inside the volume and not to a copy, so the
  // volume has to outlive the frame in which it is drawn.
  EXPECT_EQ(fog.ViewOf(scene.get())->visible[0].block, &handle.Get()->block);
  // The pipeline goes: the renderer is forgotten.
  graphics.renderer = nullptr;
  fog.ReleaseFrameItems();
  volumes.RenderViews(&views);
  EXPECT_TRUE(fog.ViewOf(scene.get())->visible.empty());
  // The handle gives the volume up before Cleanup, since a volume that a handle still refers to
  // stays in the list.
  handle.Destroy();
  volumes.Cleanup(0.0f);
}

}  // namespace
}  // namespace fog_volume_renderer_test
