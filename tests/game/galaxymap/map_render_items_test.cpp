// The map's instanced render items on the recording device: their vertex
// and instance layouts, the static geometry, which records a view draws,
// when an item is submitted, the batch items' persistent buffer, the record
// helpers' packing and a geometry the device refuses once.
#include "game/galaxymap/map_render_items.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "tests/engine/renderer/material_test_support.h"

namespace map_render_items_test {
namespace {

// Drives the map's instanced render items against a device that records its calls, then reads back
// layouts, buffers, draw texts and packed records. An item collects instance records, BeginDraw
// prepares those the view wants, Draw issues the instanced call and EndDraw finishes; DrawOnce
// runs the three in that order. Draw checks match the start of the recorded text, whose first
// number is the vertices or indices of one instance and whose second is the instance count. Items
// drawn directly take a null renderer, while the submission test puts them into a scene.
// HalfToFloat decodes 16-bit floats so that packed fields can be compared by value.
float HalfToFloat(uint16_t h) {
  const int exponent = (h >> 10) & 0x1F;
  const float mantissa = static_cast<float>(h & 0x3FF);
  // Exponent 0 means zero or a subnormal, worth mantissa × 2^-24; otherwise there is an implied
  // leading 1 and a bias of 15, so 0x3C00 gives 1.0. Exponent 31, which IEEE keeps for infinity
  // and NaN, is decoded like any other: 0x7FFF gives (1 + 1023/1024) × 2^16 = 131008, the value
  // the packing test expects for inputs that are too large.
  const float magnitude =
      exponent == 0 ? mantissa * std::ldexp(1.0f, -24) : std::ldexp(1.0f + mantissa / 1024.0f, exponent - 15);
  return (h & 0x8000) != 0 ? -magnitude : magnitude;
}

// The tag ends up in position0[0], which lets a test tell by value which stars were drawn and in
// what order.
StarInstance Star(float tag) { return MakeStarInstance(oVector4(tag, 0, 0, 1), oVector4::Zero(), oVector4::Zero()); }

SpriteInstance Sprite(float tag) {
  return MakeSpriteInstance(oVector4(tag, 0, 0, 1), oVector4(1, 1, 1, 1), oVector4::Zero(), oVector4::Zero());
}

// Releases an item made with one reference.
struct ReleaseItem {
  // unique_ptr calls its deleter only for a non-null pointer, so no check is needed here.
  void operator()(MapRenderItem* item) const { item->Release(); }
};
using ItemPtr = std::unique_ptr<MapRenderItem, ReleaseItem>;

class MapRenderItemTest : public material_test::MaterialTest {
 protected:
  // Prepare, Draw and Finish in a view with the given flags; the draw calls
  // the device recorded.
  std::vector<std::string> DrawOnce(MapRenderItem& item, uint32_t viewFlags = 1) {
    // Each call gets its own context, so flags do not leak from one view to the next. They must be
    // set before BeginDraw, which prepares the instances for that view.
    RenderContext drawing(manager.get(), device, true, 0);
    drawing.viewFlags = viewFlags;
    // Taken before BeginDraw so that whatever the item records from here on is covered. Texts then
    // keeps only the two kinds of instanced draw, so buffer work does not count and an empty
    // result means that nothing was drawn.
    const uint64_t mark = recorder.Mark();
    item.BeginDraw(&drawing);
    item.Draw(&drawing);
    item.EndDraw(&drawing);
    return recorder.Texts(mark, {sd3d::Call::DrawInstanced, sd3d::Call::DrawIndexedInstanced});
  }
};

TEST_F(MapRenderItemTest, EachItemDeclaresItsVertexAndInstanceLayouts) {
  struct Case {
    const char* what;
    std::function<MapRenderItem*()> make;
    uint32_t vertexStride, vertexElements, vertices, instanceStride, instanceElements;
  };
  const FragmentMaterialHandle none;
  // Strides are in bytes. The sphere has rings × (longitudes + 1) quads of 4 corners, 4 × 8 × 4 =
  // 128 vertices; the box has 6 faces of 4 corners, 24. The sprite and billboard items hold 6
  // vertices because they draw two triangles without indices. Each batch record is 8 bytes and one
  // element larger than its list counterpart, 64 against 56 and 92 against 84.
  const Case cases[] = {
      {"sphere of 7 longitudes and 4 rings",
       [&] { return new InstancedSphereItem(nullptr, none, nullptr, device, 7, 4); }, 20, 2, 4 * 8 * 4, 88, 7},
      {"density map quad", [&] { return new DensityMapQuadItem(nullptr, none, nullptr, device); }, 24, 2, 4, 8, 1},
      {"sprite list", [&] { return new SpriteListItem(nullptr, none, nullptr, device); }, 12, 2, 6, 56, 4},
      {"star sprites", [&] { return new StarSpriteItem(nullptr, none, nullptr, device, 3); }, 16, 3, 12, 48, 3},
      {"box", [&] { return new BoxItem(nullptr, none, nullptr, device); }, 16, 1, 24, 96, 6},
      {"billboard list", [&] { return new BillboardListItem(nullptr, none, nullptr, device); }, 12, 2, 6, 84, 7},
      {"sprite batch", [&] { return new SpriteBatchItem(nullptr, none, nullptr, device); }, 12, 2, 6, 64, 5},
      {"billboard batch", [&] { return new BillboardBatchItem(nullptr, none, nullptr, device); }, 12, 2, 6, 92, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ItemPtr item(c.make());
    ASSERT_NE(item->VertexDeclaration(), nullptr);
    ASSERT_NE(item->InstanceDeclaration(), nullptr);
    EXPECT_EQ(item->VertexDeclaration()->Stride(), c.vertexStride);
    EXPECT_EQ(item->VertexDeclaration()->ElementCount(), c.vertexElements);
    EXPECT_EQ(item->VertexDeclaration()->Stream(), 1u);  // per vertex
    EXPECT_EQ(item->InstanceDeclaration()->Stride(), c.instanceStride);
    EXPECT_EQ(item->InstanceDeclaration()->ElementCount(), c.instanceElements);
    EXPECT_EQ(item->InstanceDeclaration()->Stream(), 2u);  // per instance
    ASSERT_NE(item->Geometry(), nullptr);
    EXPECT_EQ(item->Geometry()->Count(), c.vertices);
  }
  ItemPtr screen(new ScreenPassItem(nullptr, none, nullptr, device));
  EXPECT_EQ(screen->Geometry(), nullptr) << "the screen pass owns no geometry";
}

TEST_F(MapRenderItemTest, TheSphereHasRadiusHalfAndItsVerticesAtTheGivenAngles) {
  InstancedSphereItem sphere(nullptr, FragmentMaterialHandle(), nullptr, device, 7, 4);
  struct Case {
    uint32_t i, j;
    double phi, theta;
  };
  // With 7 longitudes a full turn takes 7 + 1 = 8 steps, so i = 2 gives phi = π/2; ring 1 of 4
  // gives theta = π/4 and y = 0.5 × cos(π/4), about 0.354. The last case is the closing seam,
  // where u must reach 1 and not wrap back to 0, or the last column would run the texture
  // backwards.
  for (const Case& c : {Case{0, 0, 0, 0}, Case{2, 1, 2 * 2 * std::numbers::pi / 8, std::numbers::pi / 4},
                        Case{8, 4, 2 * std::numbers::pi, std::numbers::pi}}) {
    SCOPED_TRACE(testing::Message() << c.i << "," << c.j);
    // Five floats make the 20-byte vertex: position in 0 to 2, texture coordinates in 3 and 4.
    float v[5];
    sphere.VertexAt(c.i, c.j, v);
    EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 0.5f, 1e-6f);
    EXPECT_NEAR(v[1], 0.5 * std::cos(c.theta), 1e-6);
    EXPECT_NEAR(v[3], c.phi / (2 * std::numbers::pi), 1e-6) << "u = phi / 2 pi";
    EXPECT_NEAR(v[4], c.j / 4.0, 1e-6) << "v = ring / rings";
  }
  // The buffer holds the quads' corners: the first quad starts at (0, 0).
  const auto* p = static_cast<const float*>(sphere.Geometry()->Lock(0, 4, 0));
  float first[5], second[5];
  sphere.VertexAt(0, 0, first);
  sphere.VertexAt(1, 0, second);
  // Compared byte for byte, so the buffer must hold exactly what VertexAt computes. p counts
  // floats, which puts the second vertex at p + 5.
  EXPECT_EQ(std::memcmp(p, first, 20), 0);
  EXPECT_EQ(std::memcmp(p + 5, second, 20), 0);
  o3dStreamBuffer::Unlock(sphere.Geometry(), 0);
}

TEST_F(MapRenderItemTest, ASphereDrawsItsQuadsPerInstanceAndForgetsItsInstancesAtFinish) {
  // 3 longitudes make 3 + 1 = 4 quads in each of the 2 rings.
  InstancedSphereItem sphere(nullptr, FragmentMaterialHandle(), nullptr, device, 3, 2);
  EXPECT_TRUE(DrawOnce(sphere).empty()) << "no instances, no draw";
  sphere.Add(SphereInstance{});
  sphere.Add(SphereInstance{});
  const std::vector<std::string> draws = DrawOnce(sphere);
  ASSERT_EQ(draws.size(), 1u);
  // 2 rings × 4 quads, six indices a quad, two instances.
  EXPECT_EQ(draws[0].rfind("DrawIndexedInstanced(48, 2, ", 0), 0u) << draws[0];
  EXPECT_TRUE(sphere.Instances().empty()) << "the owner adds them again each frame";
  EXPECT_FALSE(sphere.HasWork());
}

TEST_F(MapRenderItemTest, TheDensityQuadTakesTheCellCentreAndItsOwnWorldMatrix) {
  DensityMapQuadItem quad(nullptr, FragmentMaterialHandle(), nullptr, device);
  EXPECT_EQ(quad.Values()[0], 0.0f);
  EXPECT_EQ(quad.Values()[1], 0.0f);
  struct Case {
    uint32_t x, z, level;
    float u, v;
  };
  // x, z are level-0 cells of 10 LY; the centre adds 5 × 2^level.
  for (const Case& c : {Case{0, 0, 0, 5 * 0.00001f, 1.0f - 5 * 0.00001f},
                        Case{4096, 2048, 3, 41000 * 0.00001f, 1.0f - 20520 * 0.00001f},
                        Case{2560, 2432, 7, 26240 * 0.00001f, 1.0f - 24960 * 0.00001f}}) {
    SCOPED_TRACE(c.level);
    // For the second case x gives 4096 × 10 + 5 × 8 = 41000 and u = 0.41; z gives 2048 × 10 + 40 =
    // 20520 and v = 1 - 0.2052 = 0.7948, because v runs against z.
    quad.SetCell(SystemAddress::Pack(c.x, 0, c.z, c.level));
    EXPECT_FLOAT_EQ(quad.Values()[0], c.u);
    EXPECT_FLOAT_EQ(quad.Values()[1], c.v);
  }
  oMatrix44 world = oMatrix44::Identity();
  world.translation = oVector4(3, 4, 5, 1);
  quad.SetMatrix(world);
  // The steps are written out here because the prepared state has to be read between BeginDraw and
  // Draw. No record is added first: unlike the list items, the quad brings its own single
  // instance.
  RenderContext drawing(manager.get(), device, true, 0);
  quad.BeginDraw(&drawing);
  EXPECT_TRUE(quad.Prepared());
  EXPECT_EQ(quad.PreparedInstances(), 1u) << "always one instance";
  quad.Draw(&drawing);
  quad.EndDraw(&drawing);
  const auto* p = static_cast<const float*>(quad.Geometry()->Lock(0, 4, 0));
  // Each row is four floats of position and two of texture coordinate, 24 bytes, clockwise from
  // the top left. Comparing the whole block pins the order of the corners as well as their values.
  const float corners[4][6] = {{-1, 1, 0, 1, 0, 0}, {1, 1, 0, 1, 1, 0}, {1, -1, 0, 1, 1, 1}, {-1, -1, 0, 1, 0, 1}};
  EXPECT_EQ(std::memcmp(p, corners, sizeof(corners)), 0);
  o3dStreamBuffer::Unlock(quad.Geometry(), 0);
}

TEST_F(MapRenderItemTest, StarListsAreDrawnVisibleOnesInOrderAndSubmittedOnlyWhenNoneIsEmpty) {
  StarSpriteItem stars(nullptr, FragmentMaterialHandle(), nullptr, device, 3);
  stars.Add(0, Star(1));
  stars.Add(2, Star(3));
  // HasWork asks for a record in each of the three lists, so the empty list 1 holds the item back
  // although lists 0 and 2 are filled.
  EXPECT_FALSE(stars.HasWork()) << "list 1 is empty";
  stars.Add(1, Star(2));
  // Added after list 1's star, yet drawn before it: the output goes list by list, and within a
  // list in the order of adding.
  stars.Add(0, Star(1.5f));
  EXPECT_TRUE(stars.HasWork());
  stars.Add(7, Star(9));  // no such list: ignored

  struct Case {
    const char* what;
    bool visible[3];
    std::vector<float> drawn;
  };
  const Case cases[] = {
      {"every list", {true, true, true}, {1, 1.5f, 2, 3}},
      {"list 1 hidden", {true, false, true}, {1, 1.5f, 3}},
      {"none visible", {false, false, false}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The flags stay with the item between draws, so each case sets all three. The records stay
    // too, unlike the sphere's instances, and a list hidden in one case can be drawn in another
    // without adding its stars again.
    for (uint32_t l = 0; l < 3; ++l) stars.SetVisible(l, c.visible[l]);
    const std::vector<std::string> draws = DrawOnce(stars);
    std::vector<float> drawn;
    // Drawn still holds the last draw's selection after EndDraw.
    for (const StarInstance& s : stars.Drawn()) drawn.push_back(s.position0[0]);
    EXPECT_EQ(drawn, c.drawn);
    if (c.drawn.empty()) {
      EXPECT_TRUE(draws.empty());
    } else {
      ASSERT_EQ(draws.size(), 1u);
      // Four triangles (12 vertices) per star.
      EXPECT_EQ(draws[0].rfind("DrawInstanced(12, " + std::to_string(c.drawn.size()) + ", ", 0), 0u) << draws[0];
    }
  }

  StarSpriteItem copy(nullptr, FragmentMaterialHandle(), nullptr, device, 1);
  // copy was made for one list; taking over the lists replaces that number as well, so it ends up
  // with three. The last case above left the flags false, which is what copy then shows.
  copy.SetLists(stars);
  ASSERT_EQ(copy.Lists().size(), 3u);
  EXPECT_EQ(copy.Lists()[0].records.size(), 2u);
  EXPECT_FALSE(copy.Lists()[2].visible) << "the visible flags come along";
  // Clear also undoes hiding: no list keeps the false flag that the last case gave it.
  stars.Clear();
  EXPECT_FALSE(stars.HasWork());
  for (const StarSpriteItem::List& l : stars.Lists()) EXPECT_TRUE(l.visible);
  EXPECT_EQ(copy.Lists()[0].records.size(), 2u) << "a copy, not a share";
}

TEST_F(MapRenderItemTest, StarBrightnessComesFromTheViewUnderFlagEightElseFromTheItem) {
  const float exposure = 0.25f;
  struct Case {
    uint32_t flags;
    const float* exposure;
    float expected;
  };
  // Bit 8 alone picks the source. Without it the item's 3.0 is used even when an exposure is
  // given; with it the exposure is used, or 1.0 when the pointer is null. Flags 9 is 8 + 1, so the
  // other bit makes no difference.
  for (const Case& c :
       {Case{0, nullptr, 3.0f}, Case{1, &exposure, 3.0f}, Case{8, nullptr, 1.0f}, Case{9, &exposure, 0.25f}}) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(StarSpriteItem::DrawBrightness(c.flags, c.exposure, 3.0f), c.expected);
  }
  StarSpriteItem stars(nullptr, FragmentMaterialHandle(), nullptr, device, 1);
  EXPECT_EQ(stars.Brightness(), 1.0f);
  RenderContext drawing(manager.get(), device, true, 0);
  EXPECT_FALSE(stars.PreDraw(&drawing)) << "no effect bound: nothing to write";

  // On an effect that reads it, each draw writes the value of its view.
  o3dx_test::EffectDescription starEffect = o3dx_test::SimpleEffect("StarSpriteTest");
  // The name is declared as a parameter and also listed as a constant of a stage, so that the
  // effect really reads it.
  starEffect.params.push_back(o3dx_test::Param("gBackgroundStarBrightness", 8, 1, 1));
  starEffect.techniques[0].variants[0].stage[1].constants.push_back({"gBackgroundStarBrightness"});
  o3dxEffect* effect = LoadOne(starEffect);
  ASSERT_NE(effect, nullptr) << effects->LastNote();
  const o3dxEffectParam* param = effect->FindParameter("gBackgroundStarBrightness");
  ASSERT_NE(param, nullptr);
  stars.SetBrightness(0.375f);
  struct Draw {
    uint32_t viewFlags;
    float written;
  };
  // No exposure is passed here, so the view with bit 8 writes 1.0 and not the item's 0.375. The
  // third draw returns to a plain view to show that the value written for one view does not stick
  // for the next.
  for (const Draw& d : {Draw{1, 0.375f}, Draw{9, 1.0f}, Draw{0, 0.375f}}) {
    SCOPED_TRACE(d.viewFlags);
    EXPECT_TRUE(stars.WriteBrightness(effect, d.viewFlags));
    // ReadInt hands back the raw 32 bits; bit_cast reads them as a float without converting the
    // number.
    EXPECT_EQ(std::bit_cast<float>(effect->ReadInt(param->handle)), d.written);
  }
  EXPECT_FALSE(stars.WriteBrightness(LoadOne(o3dx_test::SimpleEffect("PlainStarTest")), 1))
      << "an effect without the value";
}

TEST_F(MapRenderItemTest, ListItemsDrawTheSecondArrayInViewsWithFlagEight) {
  SpriteListItem sprites(nullptr, FragmentMaterialHandle(), nullptr, device);
  BillboardListItem billboards(nullptr, FragmentMaterialHandle(), nullptr, device);
  EXPECT_FALSE(sprites.HasWork());
  // The second argument picks the array, false the first and true the second. With 1 and 2 sprites
  // the drawn count tells which array was used, and the arrays are not merged: a flag 8 view draws
  // 2, not 3.
  sprites.Add(Sprite(1), false);
  sprites.Add(Sprite(2), true);
  sprites.Add(Sprite(3), true);
  billboards.Add(BillboardInstance{}, true);
  struct Case {
    const char* what;
    MapRenderItem* item;
    uint32_t flags;
    uint32_t drawn;
  };
  const Case cases[] = {
      {"sprites, plain view", &sprites, 1, 1},
      {"sprites, flag 8", &sprites, 9, 2},
      {"billboards, plain view: the first array is empty", &billboards, 1, 0},
      {"billboards, flag 8", &billboards, 8, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> draws = DrawOnce(*c.item, c.flags);
    if (c.drawn == 0) {
      EXPECT_TRUE(draws.empty());
      continue;
    }
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].rfind("DrawInstanced(6, " + std::to_string(c.drawn) + ", ", 0), 0u) << draws[0];
  }
  // HasWork is asked without a view, so an item can have work and still draw nothing in a view
  // whose array is empty, as the third case does.
  EXPECT_TRUE(billboards.HasWork()) << "either array counts";
  sprites.Clear();
  EXPECT_FALSE(sprites.HasWork());
}

TEST_F(MapRenderItemTest, ABatchGrowsItsBufferBeforeCopyingAndKeepsItOtherwise) {
  SpriteBatchItem batch(nullptr, FragmentMaterialHandle(), nullptr, device);
  // The batch record is the 56-byte sprite plus a normal packed into four 16-bit values, 64 bytes
  // in all.
  const SpriteBatchInstance record = MakeSpriteBatchInstance(Sprite(1), oVector4(0, 1, 0, 0));
  batch.Add(record);
  batch.Add(record);
  ASSERT_EQ(DrawOnce(batch).size(), 1u);
  // The pointer is kept to tell below whether the buffer was reused or replaced.
  o3dVertexBuffer* first = batch.InstanceBuffer();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Count(), 2u);
  batch.Clear();
  batch.Add(record);
  ASSERT_EQ(DrawOnce(batch).size(), 1u);
  EXPECT_EQ(batch.InstanceBuffer(), first) << "room enough: the buffer stays";
  // A batch keeps its records after EndDraw, so 1 + 4 = 5 are drawn. That is more than the 2 the
  // buffer has room for, so it must grow before the records are copied, and it grows to exactly 5,
  // not to a doubled size.
  for (int i = 0; i < 4; ++i) batch.Add(record);
  const std::vector<std::string> draws = DrawOnce(batch);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].rfind("DrawInstanced(6, 5, ", 0), 0u) << draws[0];
  ASSERT_NE(batch.InstanceBuffer(), nullptr);
  EXPECT_EQ(batch.InstanceBuffer()->Count(), 5u);
  EXPECT_EQ(batch.InstanceBuffer()->ElementSize(), 64u);
}

TEST_F(MapRenderItemTest, AGeometryTheDeviceRefusesSkipsTheFrameAndIsMadeAtTheNextPrepare) {
  // A lock makes the device buffer: refusing it fails the geometry.
  recorder.FailNext(sd3d::Call::CreateBuffer, 1, sd3d::kErrorInvalidCall);
  BoxItem box(nullptr, FragmentMaterialHandle(), nullptr, device);
  box.Add(BoxInstance{});
  // The constructor has used up the first refusal, so this one meets the retry inside BeginDraw.
  // The box added above outlasts the skipped frame: the next DrawOnce draws it without another
  // Add.
  recorder.FailNext(sd3d::Call::CreateBuffer, 1, sd3d::kErrorInvalidCall);
  EXPECT_TRUE(DrawOnce(box).empty()) << "refused again at Prepare";
  const std::vector<std::string> draws = DrawOnce(box);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].rfind("DrawIndexedInstanced(36, 1, ", 0), 0u) << "six quads: " << draws[0];
  // Every box corner is (±1, ±1, ±1, 1).
  const auto* p = static_cast<const float*>(box.Geometry()->Lock(0, 24, 0));
  // Steps by four floats, the 16-byte vertex. fabs drops the signs, so this pins the size of the
  // box but not the order of its corners.
  for (int v = 0; v < 24; ++v) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(std::fabs(p[4 * v + k]), 1.0f) << v;
    EXPECT_EQ(p[4 * v + 3], 1.0f);
  }
  o3dStreamBuffer::Unlock(box.Geometry(), 0);
}

TEST_F(MapRenderItemTest, ItemsGoToViewsWithFlagBitZeroOnceTheyHaveSomethingToDraw) {
  ItemFragmentRenderer renderer(manager.get(), device);
  // Attached before the scene is built and detached at the end, while the renderer still exists.
  manager->AttachRendererToViews(&renderer);
  RenderCamera camera;
  FragmentScene scene(manager.get(), nullptr, &camera);
  // The scene may have no node for this renderer yet; 99 marks that case, and the checks below
  // read it as 0.
  auto submitted = [&] {
    auto* node = static_cast<ItemFragmentRenderer::SceneNode*>(scene.RendererNode(renderer.slot));
    return node != nullptr ? node->items.Count() : 99u;
  };
  ItemPtr sphere(new InstancedSphereItem(&renderer, FragmentMaterialHandle(), nullptr, device, 4, 4));
  ItemPtr quad(new DensityMapQuadItem(&renderer, FragmentMaterialHandle(), nullptr, device));
  struct Step {
    const char* what;
    uint32_t flags;
    bool addSphere;
    uint32_t submitted;
  };
  // Items stay in the scene from step to step, so each step compares growth and not totals: 0,
  // then 1, then 3 - 1 = 2. In the first step both items have something to draw and only the
  // view's flags keep them out.
  const Step steps[] = {
      {"a view without flag bit 0", 2, true, 0},
      {"the empty sphere stays out, the quad goes", 1, false, 1},
      {"both", 1, true, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    scene.flags = s.flags;
    if (s.addSphere) static_cast<InstancedSphereItem*>(sphere.get())->Add(SphereInstance{});
    const uint32_t before = submitted() == 99u ? 0 : submitted();
    sphere->Submit(&scene);
    quad->Submit(&scene);
    EXPECT_EQ((submitted() == 99u ? 0 : submitted()) - before, s.submitted);
    // Empties the sphere, so that addSphere alone decides whether it has work in the next step.
    // Without this the instance from the first step would send it into the second.
    static_cast<InstancedSphereItem*>(sphere.get())->EndDraw(nullptr);
  }
  EXPECT_EQ(quad->sortKey, 0xFFFFFFFFu);
  manager->DetachRendererFromViews(&renderer);
}

TEST_F(MapRenderItemTest, TheRecordHelpersPackHalvesAndSignedNormalsAsTheRulesSay) {
  struct HalfCase {
    float in, out;
  };
  // Large values stop at ±131008 instead of becoming infinity. 5e-5 lies below the smallest normal
  // half, 2^-14 or about 6.1e-5, and becomes 0, not a subnormal. 0.1 is 1.6 × 2^-4 and keeps 614
  // of 1024 mantissa steps, 1638 / 16384 = 0.0999755859375.
  for (const HalfCase& c : {HalfCase{1.0f, 1.0f}, HalfCase{200000.0f, 131008.0f}, HalfCase{-1e6f, -131008.0f},
                            HalfCase{5e-5f, 0.0f}, HalfCase{0.1f, 0.0999755859375f}}) {
    SCOPED_TRACE(c.in);
    const SpriteInstance s =
        MakeSpriteInstance(oVector4::Zero(), oVector4(c.in, 0, 0, 0), oVector4(7, 0, 0, 0), oVector4(8, 0, 0, 0));
    EXPECT_EQ(HalfToFloat(s.position1[0]), c.out);
    EXPECT_EQ(s.texcoord3[0], 7.0f) << "c goes to texcoord3";
    EXPECT_EQ(s.position2[0], 8.0f) << "d goes to position2";
  }
  const BillboardInstance b =
      MakeBillboardInstance(oVector4(1, 2, 3, 0), oVector4(10, 20, 30, 0), oVector4(4, 5, 6, 0), oVector4(7, 8, 9, 0),
                            2.5f, oVector4(1, 1, 1, 1), 3, 4, 0.5f, 0.75f);
  EXPECT_EQ(b.position0[2], 33.0f) << "centre + offset";
  EXPECT_EQ(HalfToFloat(b.texcoord3[0]), 1.0f);
  // 0.1 has no exact half, hence the tolerance; 1.0 and 12.5 do, so their checks are exact.
  EXPECT_NEAR(HalfToFloat(b.texcoord3[1]), 0.1f, 1e-4f);
  EXPECT_EQ(HalfToFloat(b.texcoord3[2]), 12.5f) << "size + 10";
  EXPECT_EQ(b.position4[3], 1.0f) << "white by default";
  EXPECT_EQ(b.texcoord5[1], 4.0f);
  EXPECT_EQ(b.texcoord6[0], 0.0f);
  // Positions are summed here too, 1 + 1 = 2, but the size of 3.0 is stored as given, without the
  // 10 that the other helper adds.
  const BillboardInstance sized =
      MakeSizedBillboardInstance(oVector4(1, 0, 0, 0), oVector4(1, 0, 0, 0), oVector4::Zero(), oVector4::Zero(),
                                 oVector4(0.5f, 0, 0, 1), 3.0f, 0x40490FDBu);
  EXPECT_EQ(sized.position0[0], 2.0f);
  EXPECT_EQ(HalfToFloat(sized.texcoord3[0]), 3.0f);
  // The float field only carries these bits, so they are copied out with memcpy; a cast would
  // convert the number instead.
  uint32_t bits;
  std::memcpy(&bits, &sized.texcoord5[0], 4);
  EXPECT_EQ(bits, 0x40490FDBu) << "the value's bits, unchanged";
  int16_t n[4];
  // The scale is 32767: 0.5 gives 16383.5, which rounds to 16384, and -2 is clamped before
  // scaling, so it gives -32767 and not -32768. NaN has no integer value and must come out as 0.
  PackSignedNormals(oVector4(0.5f, -2.0f, 1.0f, NAN), n);
  EXPECT_EQ(n[0], 16384);
  EXPECT_EQ(n[1], -32767) << "clamped to -1";
  EXPECT_EQ(n[2], 32767);
  EXPECT_EQ(n[3], 0);
  // The billboard is embedded byte for byte, and the normal packed beside it brings the 84 bytes
  // to 92.
  const BillboardBatchInstance bb = MakeBillboardBatchInstance(b, oVector4(0, 0, -1, 0));
  EXPECT_EQ(std::memcmp(&bb.billboard, &b, sizeof(b)), 0);
  EXPECT_EQ(bb.texcoord9[2], -32767);
}

}  // namespace
}  // namespace map_render_items_test
