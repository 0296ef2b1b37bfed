/*
 * Feeds hand-made light records and a scripted light list to TiledLightBuffers, then reads the raw
 * buffer contents back as floats to check where each value landed. The first test covers point,
 * spot and tube records, each split over two vertex buffers, and how those buffers are reused or
 * grown. The second covers directional lights, which are pulled from a provider and written in a
 * particular order with a three-float mask. In both, the input numbers identify their own source,
 * so a misplaced value shows where it came from.
 */
#include "engine/renderer/tiled_light_buffers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/renderer/light_param_object.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "tests/core/o3d/o3d_device_fixture.h"

namespace tiled_light_buffers_test {
namespace {

// Copies without a bounds check, so count must not exceed the floats the buffer holds.
std::vector<float> Floats(const o3dVertexBuffer* buffer, uint32_t count) {
  std::vector<float> out(count);
  std::memcpy(out.data(), buffer->Holder()->buffer->Bytes(), count * sizeof(float));
  return out;
}

// Scripts directional lights only; the other light kinds add nothing. The array handed out is the
// vector's own storage, so the list must not change while a caller still reads it.
class ScriptedProvider : public LightProvider {
 public:
  void AddPointLights(LightSink*, void*) override {}
  void AddSpotLights(LightSink*, void*) override {}
  void AddShadowedSpotLights(LightSink*, void*) override {}
  void AddTubeLights(LightSink*, void*) override {}
  uint32_t GetDirectionalLights(void*, LightParamObject* const** out) override {
    *out = lights.data();
    return static_cast<uint32_t>(lights.size());
  }
  std::vector<LightParamObject*> lights;
};

class TiledLightBuffersTest : public o3d_test::DeviceTest {};

TEST_F(TiledLightBuffersTest, RecordsAreSplitIntoTheShaderLayouts) {
  ASSERT_TRUE(MakeDevice());
  {
    TiledLightBuffers buffers(device);
    // Every float of a record is its index in the record plus 100 x light.
    auto records = [](uint32_t floats, uint32_t lights) {
      std::vector<float> r(floats * lights);
      for (uint32_t l = 0; l < lights; ++l) {
        // For example, float 7 of the second light is 107.
        for (uint32_t i = 0; i < floats; ++i) r[l * floats + i] = static_cast<float>(100 * l + i);
      }
      return r;
    };
    const auto points = records(8, 2), spots = records(15, 2), tubes = records(19, 2);
    buffers.AddPointLights(points.data(), 2);
    buffers.AddSpotLights(spots.data(), 2);
    buffers.AddTubeLights(tubes.data(), 2);

    struct Case {
      const char* what;
      const o3dVertexBuffer* buffer;
      uint32_t stride;
      std::vector<float> firstLight;
    };
    // Each list gives, in buffer order, the record indices expected for one light. The order is
    // not ascending: spot culling takes 9 to 12 before 7 and 8. Spot float 14 and tube floats 9 to
    // 11 and 14 to 18 are expected in neither buffer.
    const Case cases[] = {
        {"point centre and radius", buffers.Points().a, 4, {0, 1, 2, 7}},
        {"point colour and inner range", buffers.Points().b, 4, {3, 4, 5, 6}},
        {"spot culling", buffers.Spots().a, 9, {0, 1, 2, 9, 10, 11, 12, 7, 8}},
        {"spot extra", buffers.Spots().b, 5, {3, 4, 5, 6, 13}},
        {"tube culling", buffers.Tubes().a, 7, {0, 1, 2, 3, 4, 5, 13}},
        {"tube extra", buffers.Tubes().b, 4, {6, 7, 8, 12}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ASSERT_NE(c.buffer, nullptr);
      const std::vector<float> got = Floats(c.buffer, c.stride * 2);
      for (uint32_t i = 0; i < c.stride; ++i) {
        EXPECT_EQ(got[i], c.firstLight[i]) << i;
        EXPECT_EQ(got[c.stride + i], c.firstLight[i] + 100.0f) << i;
      }
      if (c.buffer->Declaration() != nullptr) {
        // The declaration counts bytes, the table floats: 9 floats make a stride of 36.
        EXPECT_EQ(c.buffer->Declaration()->Stride(), c.stride * 4);
        EXPECT_EQ(c.buffer->Declaration()->Stream(), 2);
      }
    }
    EXPECT_EQ(buffers.Spots().count, 2u);

    // Fewer lights reuse the buffers; more grow them.
    const o3dVertexBuffer* spotBuffer = buffers.Spots().a;
    buffers.AddSpotLights(spots.data(), 1);
    EXPECT_EQ(buffers.Spots().a, spotBuffer);
    EXPECT_EQ(buffers.Spots().count, 1u);
    const auto more = records(15, 5);
    buffers.AddSpotLights(more.data(), 5);
    // Capacity grows from 2 to exactly the 5 lights asked for.
    EXPECT_EQ(buffers.Spots().capacity, 5u);
    EXPECT_EQ(buffers.Spots().count, 5u);
    // The fifth light starts at float 36, and its first value is 100 x 4 + 0.
    EXPECT_EQ(Floats(buffers.Spots().a, 9 * 5)[9 * 4], 400.0f);
    // No lights: one-light buffers, count 0.
    TiledLightBuffers empty(device);
    empty.AddPointLights(nullptr, 0);
    EXPECT_EQ(empty.Points().capacity, 1u);
    EXPECT_EQ(empty.Points().count, 0u);
  }
}

TEST_F(TiledLightBuffersTest, DirectionalEntriesAndShadowMasks) {
  ASSERT_TRUE(MakeDevice());
  {
    LightParamObject a, b, c, d;
    LightParamObject* all[4] = {&a, &b, &c, &d};
    // Red runs from 1 to 4, so 0 can only mean the black filler entry.
    for (int i = 0; i < 4; ++i) all[i]->colour = oVector4(static_cast<float>(i + 1), 0.0f, 0.0f, 1.0f);
    struct Case {
      const char* what;
      std::vector<LightParamObject*> lights;
      int shadowed;  // index into the list of the caster, -1 none
      // Per entry: the colour's red (light number) and the mask.
      std::vector<std::vector<float>> entries;
    };
    // The caster leads the list, or the last light when none casts, and the rest keep their order.
    // The mask follows the entry's place, not the light: 1 moves along its three floats and the
    // fourth entry gets none. An empty list still yields one black entry.
    const Case cases[] = {
        {"no lights", {}, -1, {{0, 0, 0, 0}}},
        {"A-D without shadows: D first",
         {&a, &b, &c, &d},
         -1,
         {{4, 1, 0, 0}, {1, 0, 1, 0}, {2, 0, 0, 1}, {3, 0, 0, 0}}},
        {"B casts shadows", {&a, &b, &c}, 1, {{2, 1, 0, 0}, {1, 0, 1, 0}, {3, 0, 0, 1}}},
    };
    for (const Case& cs : cases) {
      SCOPED_TRACE(cs.what);
      // The lights are shared by all cases, so a caster set by an earlier one must be reset.
      for (LightParamObject* l : all) l->castsShadows = 0;
      if (cs.shadowed >= 0) cs.lights[cs.shadowed]->castsShadows = 1;
      ScriptedProvider provider;
      provider.lights = cs.lights;
      TiledLightBuffers buffers(device);
      buffers.UploadDirectionalLights(&provider, nullptr);
      ASSERT_EQ(buffers.Directional().count, cs.entries.size());
      // An entry is nine floats: colour starts at 0, direction at 3 and the mask at 6.
      const std::vector<float> got = Floats(buffers.Directional().a, 9 * static_cast<uint32_t>(cs.entries.size()));
      for (size_t e = 0; e < cs.entries.size(); ++e) {
        EXPECT_EQ(got[e * 9], cs.entries[e][0]) << e;
        EXPECT_EQ(got[e * 9 + 6], cs.entries[e][1]) << e;
        EXPECT_EQ(got[e * 9 + 7], cs.entries[e][2]) << e;
        EXPECT_EQ(got[e * 9 + 8], cs.entries[e][3]) << e;
      }
      if (cs.lights.empty()) {
        EXPECT_EQ(got[3], 1.0f) << "the black entry points along x";
      }
    }
  }
}

}  // namespace
}  // namespace tiled_light_buffers_test
