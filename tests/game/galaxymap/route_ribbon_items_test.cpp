// Route ribbons on the recording device: the arc's and the segment's
// geometry, the 44-byte leg record and its "midOffset" bytes, the decode
// constants Prepare sets and Finish restores, the instanced draw, the
// submission rules and a geometry the device refuses once.
#include "game/galaxymap/route_ribbon_items.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "tests/engine/renderer/material_test_support.h"

namespace route_ribbon_items_test {
namespace {

// Decodes a half float: one sign bit, five exponent bits biased by 15, ten mantissa bits. 0x3800
// has exponent 14 and mantissa 0, giving 1.0 * 2^-1 = 0.5. Exponent 0 has no implied leading one
// and counts in steps of 2^-24. Exponent 31, the format's infinities and NaNs, is not told apart,
// so pass finite values only.
float HalfToFloat(uint16_t h) {
  const int exponent = (h >> 10) & 0x1F;
  const float mantissa = static_cast<float>(h & 0x3FF);
  const float magnitude =
      exponent == 0 ? mantissa * std::ldexp(1.0f, -24) : std::ldexp(1.0f + mantissa / 1024.0f, exponent - 15);
  return (h & 0x8000) != 0 ? -magnitude : magnitude;
}

// The w lane of a vertex register as the context's shadow holds it.
float RegisterW(const RenderContext& drawing, uint32_t reg) {
  float w;
  // A register is four floats, 16 bytes, with w in the last four: register 15's w lies at byte 15
  // * 16 + 12 = 252.
  std::memcpy(&w, drawing.DeviceContext()->Constants(0) + reg * 16 + 12, 4);
  return w;
}

// The indices are copied out before the unlock, because the locked pointer is not to be used after
// it.
std::vector<uint16_t> ReadIndices(o3dIndexBuffer* buffer, uint32_t count) {
  const auto* p = static_cast<const uint16_t*>(buffer->Lock(0, count, 0));
  std::vector<uint16_t> out(p, p + count);
  o3dStreamBuffer::Unlock(buffer, 0);
  return out;
}

// The count is in vertices of four halves each, so lane k of vertex i is at 4 * i + k in the
// result.
std::vector<uint16_t> ReadVertices(o3dVertexBuffer* buffer, uint32_t count) {
  const auto* p = static_cast<const uint16_t*>(buffer->Lock(0, count, 0));
  std::vector<uint16_t> out(p, p + 4 * count);
  o3dStreamBuffer::Unlock(buffer, 0);
  return out;
}

// A leg of length one along x, bent by 0.5 in y, of width 0.3 and time offset 0; differing x
// values keep the legs of one upload apart.
RouteRibbonInstance Leg(float x) {
  return MakeRouteRibbonInstance(oVector4(x, 0, 0, 1), oVector4(x + 1, 0, 0, 1), oVector4(0, 0.5f, 0, 0), 0.3f, 0.0f,
                                 oVector4(1, 1, 0, 0), oVector4(1, 1, 1, 1));
}

class RouteRibbonTest : public material_test::MaterialTest {};

// An arc of n steps has 3n + 2 vertices: two edges and a centre per step, then a closing pair of
// edges. Each step fans four triangles round its centre, 12 indices, and the next step repeats
// them with 3 added: 0, 1, 2 becomes 3, 4, 5.
TEST_F(RouteRibbonTest, TheArcAndTheSegmentHoldTheirVerticesAndIndices) {
  struct Case {
    const char* what;
    bool arc;
    uint32_t segments;
    uint32_t vertices;
    // Only the beginning of the list has to be given: the arc of three steps has 36 indices, of
    // which 24 are spelled out.
    std::vector<uint16_t> firstIndices;
  };
  const Case cases[] = {
      {"an arc of one step", true, 1, 5, {0, 1, 2, 0, 2, 3, 3, 2, 4, 4, 2, 1}},
      {"an arc of three steps", true, 3, 11, {0, 1, 2, 0, 2, 3, 3, 2, 4, 4, 2, 1, 3, 4, 5, 3, 5, 6, 6, 5, 7, 7, 5, 4}},
      {"an arc asked for no steps gets one", true, 0, 5, {0, 1, 2, 0, 2, 3, 3, 2, 4, 4, 2, 1}},
      {"a segment", false, 5, 4, {0, 1, 2, 2, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<RouteRibbonItem> item;
    if (c.arc) {
      item = std::make_unique<RouteArcItem>(nullptr, FragmentMaterialHandle(), device, c.segments, 4);
    } else {
      // The segment stays a single quad of four vertices although five segments are asked for; the
      // counts show in Scale instead.
      item = std::make_unique<RouteSegmentItem>(nullptr, FragmentMaterialHandle(), device, c.segments, 4);
    }
    ASSERT_NE(item->Geometry(), nullptr);
    ASSERT_NE(item->Indices(), nullptr);
    EXPECT_EQ(item->Geometry()->Count(), c.vertices);
    EXPECT_EQ(item->Geometry()->ElementSize(), 8u) << "one \"stuv\" of four half floats";
    const uint32_t indexCount = item->Indices()->Count();
    // Zero steps are raised to one, so that arc still has 12 indices.
    EXPECT_EQ(indexCount, c.arc ? 12 * std::max(c.segments, 1u) : 6u);
    const std::vector<uint16_t> indices = ReadIndices(item->Indices(), indexCount);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + c.firstIndices.size()), c.firstIndices);
    // Covers the indices beyond the ones listed in the case as well.
    for (uint16_t i : indices) EXPECT_LT(i, c.vertices);
    ASSERT_NE(item->InstanceDeclaration(), nullptr);
    // The sizes add up as 12 + 12 for the two ends, 4 for the offset, 4 for width and time, 8 for
    // the texture scale and offset, and 4 for the colour.
    EXPECT_EQ(item->InstanceDeclaration()->Stride(), 44u);
    EXPECT_EQ(item->InstanceDeclaration()->ElementCount(), 6u);
  }
}

TEST_F(RouteRibbonTest, TheArcsEdgesLieAtTheStepStartsAndItsCentresHalfwayAndTheSegmentSpansTheUnitQuad) {
  RouteArcItem arc(nullptr, FragmentMaterialHandle(), device, 4, 2);
  // Four steps make 3 * 4 + 2 = 14 vertices. Step 1, for example, has its edges at vertices 3 and
  // 4 with 0.25 in the first lane, and its centre at vertex 5 with 0.375.
  const std::vector<uint16_t> v = ReadVertices(arc.Geometry(), 14);
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(HalfToFloat(v[(3 * i) * 4]), i / 4.0f);
    EXPECT_FLOAT_EQ(HalfToFloat(v[(3 * i + 1) * 4]), i / 4.0f);
    EXPECT_FLOAT_EQ(HalfToFloat(v[(3 * i + 2) * 4]), (i + 0.5f) / 4.0f);
    EXPECT_NE(v[(3 * i) * 4 + 1], v[(3 * i + 1) * 4 + 1]) << "the two edges lie on either side";
  }
  // The closing pair, vertices 12 and 13, ends the arc at exactly 1.
  EXPECT_FLOAT_EQ(HalfToFloat(v[12 * 4]), 1.0f);
  EXPECT_FLOAT_EQ(HalfToFloat(v[13 * 4]), 1.0f);
  EXPECT_FLOAT_EQ(arc.Scale().x(), 0.5f) << "1 / width steps";

  RouteSegmentItem segment(nullptr, FragmentMaterialHandle(), device, 8, 2);
  const std::vector<uint16_t> q = ReadVertices(segment.Geometry(), 4);
  // Each row of four is x, y, u, v, with u = x + 0.5 and v = y + 0.5. Halves hold these values
  // exactly, so they are compared without a tolerance.
  const float expected[16] = {-0.5f, -0.5f, 0, 0, -0.5f, 0.5f, 0, 1, 0.5f, -0.5f, 1, 0, 0.5f, 0.5f, 1, 1};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(HalfToFloat(q[k]), expected[k]) << k;
  EXPECT_FLOAT_EQ(segment.Scale().x(), 0.125f) << "1 / segments";
  EXPECT_FLOAT_EQ(segment.Scale().y(), 0.5f) << "1 / width steps";
}

TEST_F(RouteRibbonTest, TheLegRecordKeepsItsFieldsInOrderAndStoresTheOffsetAsRoundedBytes) {
  EXPECT_EQ(offsetof(RouteRibbonInstance, end), 12u);
  EXPECT_EQ(offsetof(RouteRibbonInstance, midOffset), 24u);
  EXPECT_EQ(offsetof(RouteRibbonInstance, widthTimeOffset), 28u);
  EXPECT_EQ(offsetof(RouteRibbonInstance, uvScaleOffset), 32u);
  EXPECT_EQ(offsetof(RouteRibbonInstance, colour), 40u);
  struct Case {
    float x;
    uint8_t byte;
  };
  // The bytes follow x * 127 + 127, rounded and clamped: 0.5 gives 190.5 and so 191, 3 gives 508
  // and so 255. Zero thereby has a byte of its own, 127, and 1 lands on 254; 255 appears here only
  // for a value out of range. NaN is stored like zero.
  for (const Case& c : {Case{0.0f, 127}, Case{1.0f, 254}, Case{-1.0f, 0}, Case{0.5f, 191}, Case{3.0f, 255},
                        Case{-3.0f, 0}, Case{NAN, 127}}) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(PackRouteOffset(c.x), c.byte);
  }
  const RouteRibbonInstance r =
      MakeRouteRibbonInstance(oVector4(1, 2, 3, 1), oVector4(4, 5, 6, 1), oVector4(1, 0, -1, 0), 2.0f, 0.25f,
                              oVector4(0.5f, 2, 0, 1), oVector4(1, 0.5f, 0, 1));
  EXPECT_EQ(r.start[2], 3.0f);
  EXPECT_EQ(r.end[0], 4.0f);
  // B8G8R8A8: the bytes run z, y, x, w.
  EXPECT_EQ(r.midOffset[0], 0) << "z = -1";
  EXPECT_EQ(r.midOffset[1], 127) << "y = 0";
  EXPECT_EQ(r.midOffset[2], 254) << "x = 1";
  EXPECT_EQ(HalfToFloat(r.widthTimeOffset[0]), 2.0f);
  EXPECT_EQ(HalfToFloat(r.widthTimeOffset[1]), 0.25f);
  EXPECT_EQ(HalfToFloat(r.uvScaleOffset[1]), 2.0f);
  EXPECT_EQ(r.colour[0], 0) << "blue";
  // Colours use the full byte range, unlike the offset: 0.5 * 255 = 127.5 rounds to 128.
  EXPECT_EQ(r.colour[1], 128) << "green 0.5";
  EXPECT_EQ(r.colour[2], 255) << "red";
  EXPECT_EQ(r.colour[3], 255);
}

TEST_F(RouteRibbonTest, PrepareSetsTheOffsetDecodeAndFinishRestoresItLeavingTheOtherLanes) {
  RouteArcItem arc(nullptr, FragmentMaterialHandle(), device, 1, 1);
  RenderContext drawing(manager.get(), device, true, 0);
  // Fills registers 15 and 16 with a different number in every x, y and z lane, so a write that
  // strays from w shows up. The w lanes start at 1 and 0, the values expected back after EndDraw.
  const float others[8] = {7, 8, 9, 1, 10, 11, 12, 0};
  ASSERT_TRUE(drawing.DeviceContext()->WriteConstants(0, 15 * 16, others, sizeof(others)));
  arc.BeginDraw(&drawing);
  const float scale = RegisterW(drawing, 15), bias = RegisterW(drawing, 16);
  // The scale is 255 / 127, which undoes the shader's division by 255 and the packing's factor of
  // 127. Byte 254 then decodes to 254 / 127 - 1 = 1.
  EXPECT_FLOAT_EQ(scale, 2.007874f);
  EXPECT_EQ(bias, -1.0f);
  // The shader reads an unsigned normalised byte b as b / 255.
  struct Case {
    uint8_t byte;
    float decoded;
  };
  for (const Case& c : {Case{127, 0.0f}, Case{254, 1.0f}, Case{0, -1.0f}}) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_NEAR(static_cast<float>(c.byte) / 255.0f * scale + bias, c.decoded, 1e-6f);
  }
  float x;
  std::memcpy(&x, drawing.DeviceContext()->Constants(0) + 15 * 16, 4);
  EXPECT_EQ(x, 7.0f) << "only the w lane is written";
  arc.EndDraw(&drawing);
  // Scale 1 and bias 0 leave a normalised byte as it is, so a later draw that reads these lanes is
  // not given the ribbon's decode.
  EXPECT_EQ(RegisterW(drawing, 15), 1.0f);
  EXPECT_EQ(RegisterW(drawing, 16), 0.0f);
  std::memcpy(&x, drawing.DeviceContext()->Constants(0) + 16 * 16 + 8, 4);
  EXPECT_EQ(x, 12.0f);
}

TEST_F(RouteRibbonTest, EachItemDrawsItsTrianglesOncePerLegInOneInstancedDraw) {
  struct Case {
    const char* what;
    bool arc;
    uint32_t segments;
    // Only the beginning of the recorded text: the index count, 12 per arc step or 6 for a
    // segment, and then the three legs as the instance count.
    const char* draw;
  };
  const Case cases[] = {
      {"an arc of one step: 4 triangles", true, 1, "DrawIndexedInstanced(12, 3, "},
      {"an arc of five steps: 20 triangles", true, 5, "DrawIndexedInstanced(60, 3, "},
      {"a segment: 2 triangles", false, 5, "DrawIndexedInstanced(6, 3, "},
  };
  RenderContext drawing(manager.get(), device, true, 0);
  const RouteRibbonInstance legs[3] = {Leg(0), Leg(1), Leg(2)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<RouteRibbonItem> item;
    if (c.arc) {
      item = std::make_unique<RouteArcItem>(nullptr, FragmentMaterialHandle(), device, c.segments, 2);
    } else {
      item = std::make_unique<RouteSegmentItem>(nullptr, FragmentMaterialHandle(), device, c.segments, 2);
    }
    ASSERT_TRUE(item->UploadInstances(legs, 3));
    EXPECT_EQ(item->InstanceCount(), 3u);
    ASSERT_NE(item->Instances(), nullptr);
    EXPECT_EQ(item->Instances()->ElementSize(), 44u);
    // Marked after the upload, so that only calls made between BeginDraw and EndDraw are searched.
    const uint64_t mark = recorder.Mark();
    item->BeginDraw(&drawing);
    item->Draw(&drawing);
    item->EndDraw(&drawing);
    const std::vector<std::string> draws = recorder.Texts(mark, {sd3d::Call::DrawIndexedInstanced});
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].rfind(c.draw, 0), 0u) << draws[0];
  }
}

// The instance buffer's Count is its capacity, while InstanceCount is the number of legs to draw.
// Going from two legs to five needs a larger buffer; uploading none succeeds and sets the number
// to draw to zero.
TEST_F(RouteRibbonTest, MoreLegsThanTheBufferHoldsMakeItAgainAndNoLegsDrawNothing) {
  RouteArcItem arc(nullptr, FragmentMaterialHandle(), device, 2, 1);
  const RouteRibbonInstance legs[5] = {Leg(0), Leg(1), Leg(2), Leg(3), Leg(4)};
  ASSERT_TRUE(arc.UploadInstances(legs, 2));
  EXPECT_EQ(arc.Instances()->Count(), 2u);
  ASSERT_TRUE(arc.UploadInstances(legs, 5));
  EXPECT_EQ(arc.Instances()->Count(), 5u);
  ASSERT_TRUE(arc.UploadInstances(legs, 0));
  EXPECT_EQ(arc.InstanceCount(), 0u);
  RenderContext drawing(manager.get(), device, true, 0);
  const uint64_t mark = recorder.Mark();
  // The whole sequence is run with no legs: callers need not test for an empty item, as Draw
  // itself issues nothing.
  arc.BeginDraw(&drawing);
  arc.Draw(&drawing);
  arc.EndDraw(&drawing);
  EXPECT_TRUE(recorder.Texts(mark, {sd3d::Call::DrawIndexedInstanced}).empty());
}

TEST_F(RouteRibbonTest, AGeometryTheDeviceRefusesSkipsTheFrameAndIsMadeAtTheNextPrepare) {
  // A lock makes the device buffer: refusing it fails the geometry.
  recorder.FailNext(sd3d::Call::CreateBuffer, 1, sd3d::kErrorInvalidCall);
  // The refusal is armed before this construction, so the geometry cannot be made here; the item
  // must still be usable and accept its legs.
  RouteSegmentItem segment(nullptr, FragmentMaterialHandle(), device, 1, 1);
  const RouteRibbonInstance legs[1] = {Leg(0)};
  ASSERT_TRUE(segment.UploadInstances(legs, 1));
  RenderContext drawing(manager.get(), device, true, 0);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    // Armed again for frame 0, so the attempt during that frame fails too and nothing is drawn.
    // Frame 1 meets no refusal, makes the geometry and draws once.
    if (frame == 0) recorder.FailNext(sd3d::Call::CreateBuffer, 1, sd3d::kErrorInvalidCall);
    const uint64_t mark = recorder.Mark();
    segment.BeginDraw(&drawing);
    segment.Draw(&drawing);
    segment.EndDraw(&drawing);
    EXPECT_EQ(recorder.Texts(mark, {sd3d::Call::DrawIndexedInstanced}).size(), frame == 0 ? 0u : 1u);
  }
  EXPECT_TRUE(segment.EnsureGeometry());
}

TEST_F(RouteRibbonTest, AnItemGoesToAViewWithFlagBitZeroOnceItHasLegs) {
  ItemFragmentRenderer renderer(manager.get(), device);
  manager->AttachRendererToViews(&renderer);
  RenderCamera camera;
  FragmentScene scene(manager.get(), nullptr, &camera);
  // Unlike the items above, this one needs a real renderer, because Submit queues it under that
  // renderer in the scene.
  RouteArcItem arc(&renderer, FragmentMaterialHandle(), device, 1, 1);
  auto submitted = [&] {
    auto* node = static_cast<ItemFragmentRenderer::SceneNode*>(scene.RendererNode(renderer.slot));
    // No step expects 99, so a scene without a node for this renderer fails the check instead of
    // passing for an empty queue.
    return node != nullptr ? node->items.Count() : 99u;
  };
  const RouteRibbonInstance legs[1] = {Leg(0)};
  struct Step {
    const char* what;
    uint32_t flags;
    uint32_t legs;
    uint32_t submitted;
  };
  // The steps share one arc and one scene whose queue is not emptied between them, so the step
  // that submits comes last. Flags 2 has bit 0 clear; flags 3 has it set.
  const Step steps[] = {
      {"flag bit 0 without legs", 1, 0, 0},
      {"legs in a view without flag bit 0", 2, 1, 0},
      {"legs in a view with flag bit 0", 3, 1, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    scene.flags = s.flags;
    ASSERT_TRUE(arc.UploadInstances(legs, s.legs));
    arc.Submit(&scene);
    EXPECT_EQ(submitted(), s.submitted);
  }
  EXPECT_EQ(arc.sortKey, 0xFFFFFFFFu);
  // The manager belongs to the fixture and outlives this local renderer, so it has to let go of it
  // before the test returns.
  manager->DetachRendererFromViews(&renderer);
}

}  // namespace
}  // namespace route_ribbon_items_test
