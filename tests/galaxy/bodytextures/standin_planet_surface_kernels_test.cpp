// The stand-in planet surface kernels as the recording device calls them:
// the vertex kernel places the sphere by the renderer's per-draw transform
// (registers 4-7 in constant buffer 1) and hands on the planet-frame
// position; the pixel kernel shows the diffuse texel where the generation
// put the surface point, opaque.
#include "galaxy/bodytextures/kernels/standin_planet_surface_kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "galaxy/bodytextures/noise_maths.h"
#include "platform/d3d11/sd3d_kernels.h"
#include "platform/d3d11/sd3d_resource.h"
#include "platform/d3d11/sd3d_view.h"
#include "tests/platform/d3d11/standin_fixture.h"

namespace {

class StandInPlanetSurfaceKernelsTest : public sd3d_test::StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    MakeDevice();
    noise_kernels::RegisterStandInPlanetSurfaceKernels();
  }
  void TearDown() override {
    noise_kernels::UnregisterStandInPlanetSurfaceKernels();
    for (sd3d::Object* o : kept_) o->Release();
    kept_.clear();
    ReleaseDevice();
    StandInTest::TearDown();
  }
  sd3d::Buffer* Constants(const std::vector<float>& values) {
    const uint32_t bytes = static_cast<uint32_t>(values.size() * sizeof(float));
    const sd3d::BufferDesc desc{bytes, sd3d::kUsageDefault, sd3d::kBindConstantBuffer, 0, 0, 0};
    const sd3d::SubresourceData initial{values.data(), bytes, 0};
    sd3d::Buffer* buffer = nullptr;
    EXPECT_EQ(device->CreateBuffer(&desc, &initial, &buffer), sd3d::kOk);
    kept_.push_back(buffer);
    return buffer;
  }
  // A 2 x 2 float texture, texels row by row from the top.
  sd3d::ShaderResourceView* Texture(const float (&texels)[4][4]) {
    sd3d::Texture2DDesc t{};
    t.width = 2, t.height = 2, t.mipLevels = 1, t.arraySize = 1, t.format = sd3d::kFormatR32G32B32A32Float;
    t.sampleDesc.count = 1, t.usage = sd3d::kUsageDefault, t.bindFlags = sd3d::kBindShaderResource;
    const sd3d::SubresourceData initial{texels, 32, 64};
    sd3d::Texture2D* texture = nullptr;
    EXPECT_EQ(device->CreateTexture2D(&t, &initial, &texture), sd3d::kOk);
    kept_.push_back(texture);
    sd3d::ShaderResourceView* view = nullptr;
    EXPECT_EQ(device->CreateShaderResourceView(texture, nullptr, &view), sd3d::kOk);
    kept_.push_back(view);
    return view;
  }

 private:
  std::vector<sd3d::Object*> kept_;
};

TEST_F(StandInPlanetSurfaceKernelsTest, TheVertexIsPlacedByTheRenderersPerDrawTransform) {
  const sd3d::VertexKernel vertex = sd3d::FindTriangleKernel("planet_surface_vs");
  ASSERT_TRUE(vertex);
  // Registers 0-3 and the own constants hold values that must not be read;
  // registers 4-7 are the columns of world x view-projection.
  std::vector<float> shared(48, 9.0f);
  const float columns[16] = {2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 0.5f, 0.25f, 0, 0, 1, 0};
  std::memcpy(shared.data() + 16, columns, sizeof(columns));
  sd3d::Buffer* buffers[2] = {Constants(std::vector<float>(16, 7.0f)), Constants(shared)};
  const sd3d::KernelInputs inputs(buffers, nullptr, nullptr);
  float in[16][4] = {{1.0f, 2.0f, 3.0f, 1.0f}};
  float out[16][4] = {};
  vertex(inputs, in, out);
  const float clip[4] = {3.0f, 6.0f, 1.75f, 3.0f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[0][i], clip[i]) << i;
  const float position[4] = {1.0f, 2.0f, 3.0f, 1.0f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[1][i], position[i]) << i;
}

// Each quarter of the generated image goes back onto the part of the
// sphere the generation drew there: the texel under the image point (u, v),
// v from the bottom edge, comes out opaque. Without a view to invert the
// image's centre (here the mean of the four) is read.
TEST_F(StandInPlanetSurfaceKernelsTest, EachPointShowsTheTexelItsGenerationDrewThere) {
  const sd3d::PixelKernel pixel = sd3d::FindPixelKernel("planet_surface_ps");
  ASSERT_TRUE(pixel);
  const float texels[4][4] = {
      {1.0f, 0.0f, 0.0f, 0.5f}, {0.0f, 1.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 1.0f, 0.5f}, {1.0f, 1.0f, 1.0f, 0.5f}};
  sd3d::ShaderResourceView* views[1] = {Texture(texels)};
  sd3d::SamplerState* samplers[1] = {nullptr};
  struct Case {
    float cam[4];
    float u, v;  // where on the image the point lies (0, 0 when it has no image)
    float colour[3];
  };
  const Case cases[] = {
      {{0.0f, 0.0f, 1.0f, 1.0f}, 0.25f, 0.75f, {1.0f, 0.0f, 0.0f}},  // top left
      {{0.0f, 0.0f, 1.0f, 1.0f}, 0.75f, 0.75f, {0.0f, 1.0f, 0.0f}},  // top right
      {{0.6f, 0.0f, 0.8f, 0.5f}, 0.25f, 0.25f, {0.0f, 0.0f, 1.0f}},  // bottom left
      {{0.6f, 0.0f, 0.8f, 0.5f}, 0.75f, 0.25f, {1.0f, 1.0f, 1.0f}},  // bottom right
      {{0.0f, 0.0f, 1.0f, 0.0f}, 0.0f, 0.0f, {0.5f, 0.5f, 0.5f}},    // on the surface
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "altitude " << c.cam[3] << " at " << c.u << ", " << c.v);
    const std::vector<float> own = {c.cam[0], c.cam[1], c.cam[2], c.cam[3]};
    sd3d::Buffer* buffers[2] = {Constants(own), nullptr};
    const sd3d::KernelInputs inputs(buffers, views, samplers);
    const noise::Float3 p = c.cam[3] > 0.0f ? noise::SpherePoint(c.u, c.v, c.cam) : noise::Float3{0.3f, 0.4f, 0.5f};
    // The interpolated planet-frame position: any length.
    float in[16][4] = {{p.x * 3.0f, p.y * 3.0f, p.z * 3.0f, 1.0f}};
    float out[8][4] = {};
    ASSERT_TRUE(pixel(inputs, in, out));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[0][i], c.colour[i], 1e-3f) << i;
    EXPECT_EQ(out[0][3], 1.0f);
  }
}

}  // namespace
