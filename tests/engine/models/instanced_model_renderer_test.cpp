// Instanced drawing of first-format models over a small model built in the
// resource arena: runs per link and stream, batch indices kept through the
// frame, keys and groups, depth-sorted splits with instance spheres,
// camera-relative uploads and the instanced draws of each group.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/models/instanced_model_renderer.h"
#include "engine/models/model_set_records.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "tests/core/o3d/o3d_device_fixture.h"

namespace instanced_model_test {

void* ArenaBlock(size_t bytes) {
  void* p = ResourceArena::Get()->Allocate(bytes, 16);
  std::memset(p, 0, bytes);
  return p;
}

class Recorder : public Model2DrawTarget {
 public:
  void SetPaletteSkinning(uint32_t) override {}
  void ApplyEffect(const Model2MaterialPass* m) override { Log("apply %u", m->index); }
  void SetIndexBuffer(o3dIndexBuffer* b, uint32_t first) override {
    if (b != nullptr || first != 0) Log("index %u", first);
  }
  void SetDrawVectors(const float*, const float*) override {}
  void SetNormalDecode(float scale, float bias) override { Log("decode %.3f %g", scale, bias); }
  void SetStream(uint32_t slot, o3dVertexBuffer* b, uint32_t offset, o3dVertexDeclaration* d) override {
    if (b != nullptr || d != nullptr) Log("stream %u %u", slot, offset);
  }
  void SetWorld(const float w[16]) override { Log("world %g %g %g", w[12], w[13], w[14]); }
  uint32_t PaletteCapacity() const override { return 17; }
  void SetSkinWindow(const float*, const float*, const float*, const float*, const uint32_t*, uint32_t,
                     uint32_t) override {}
  void SetLayerParameters(const float*) override {}
  void Draw(bool, uint32_t, uint32_t) override {}
  void SetInstancing(uint32_t mode, uint32_t power) override { Log("instancing %u %u", mode, power); }
  void DrawInstanced(bool strip, uint32_t first, uint32_t primitives, uint32_t instances, uint32_t vertices) override {
    Log("instanced %s %u %u x%u v%u", strip ? "strip" : "list", first, primitives, instances, vertices);
  }
  std::vector<std::string> Only(const char* prefix) const {
    std::vector<std::string> out;
    for (const std::string& l : lines) {
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
  }
  std::vector<std::string> lines;

 private:
  template <typename... A>
  void Log(const char* format, A... args) {
    char text[128];
    std::snprintf(text, sizeof text, format, args...);
    lines.emplace_back(text);
  }
};

// A 24-byte stream 2 record: position, scale, identity quaternion.
std::vector<uint8_t> Record24(float x, float y, float z, float scale) {
  std::vector<uint8_t> r(24, 0);
  const float p[4] = {x, y, z, scale};
  std::memcpy(r.data(), p, 16);
  const int16_t q[4] = {0, 0, 0, 32767};
  std::memcpy(r.data() + 16, q, 8);
  return r;
}

std::vector<uint8_t> Record20(float x, float y, float z) {
  std::vector<uint8_t> r(20, 0);
  const float p[3] = {x, y, z};
  std::memcpy(r.data(), p, 12);
  const int16_t q[4] = {0, 0, 0, 32767};
  std::memcpy(r.data() + 12, q, 8);
  return r;
}

// One buffer, one model: mesh 0 links draw items 0, 1, 2 (parameter slots
// 0, 1, 0), mesh 1 links draw item 1 only and a link past the items.
class InstancedModelTest : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    ASSERT_TRUE(MakeDevice());
    renderer_ = new omInstancedModelRenderer(device);
    ASSERT_TRUE(renderer_->CreateResources());
    buffer_ = static_cast<ModelSetBuffer*>(ArenaBlock(sizeof(ModelSetBuffer)));
    model_ = static_cast<ModelRecord*>(ArenaBlock(sizeof(ModelRecord)));
    auto* meshes = static_cast<ModelMesh*>(ArenaBlock(2 * sizeof(ModelMesh)));
    auto* links = static_cast<ModelMeshLink*>(ArenaBlock(5 * sizeof(ModelMeshLink)));
    items_ = static_cast<ModelDrawItem*>(ArenaBlock(3 * sizeof(ModelDrawItem)));
    meshes[0] = {};
    meshes[0].endLink = 3;
    meshes[1] = {};
    meshes[1].firstLink = 3;
    meshes[1].endLink = 5;
    links[0] = {0, 0};
    links[1] = {1, 1};
    links[2] = {0, 2};
    links[3] = {0, 1};
    links[4] = {0, 9};
    for (uint32_t i = 0; i < 3; ++i) {
      items_[i].buffer = buffer_;
      items_[i].indexCount = 30 * (i + 1);
      items_[i].vertexCount = 8;
      items_[i].firstIndexOffset = 20;
      items_[i].vertexFormat = 9;
      items_[i].frameStamp = 0xFFFFFFFFu;
    }
    model_->meshCount = 2;
    model_->meshes = meshes;
    model_->linkCount = 5;
    model_->links = links;
    model_->drawItemCount = 3;
    model_->drawItems = items_;
    model_->sphere[3] = 1.0f;
    for (uint32_t m = 0; m < 2; ++m) {
      passes_[m].index = static_cast<uint16_t>(m);
      materials_[m].passes[0] = &passes_[m];
    }
    parameters_.bindings = {&materials_[0], &materials_[1]};
  }
  void TearDown() override {
    delete renderer_;
    ResourceArena::Stop();
    DeviceTest::TearDown();
  }
  void Batch(uint32_t mesh, const std::vector<std::vector<uint8_t>>& records) {
    renderer_->Begin(model_, mesh, &parameters_, &object_);
    for (const std::vector<uint8_t>& r : records) {
      if (r.size() == 24) {
        renderer_->AddInstance(r.data());
      } else {
        renderer_->AddInstances20(r.data(), 1);
      }
    }
    renderer_->End();
  }

  omInstancedModelRenderer* renderer_ = nullptr;
  ModelSetBuffer* buffer_ = nullptr;
  ModelRecord* model_ = nullptr;
  ModelDrawItem* items_ = nullptr;
  Model2MaterialPass passes_[2];
  Model2Material materials_[2];
  InstancedParameters parameters_;
  InstancedRenderObject object_;
  InstanceSet set_;
};

TEST_F(InstancedModelTest, BatchesEmitOneRunPerLinkAndStreamTouched) {
  renderer_->BeginFrame();
  renderer_->Bind(&set_, 0xFFFFFFFFu);
  Batch(0, {});  // nothing added: nothing emitted
  EXPECT_TRUE(set_.fragments.empty());
  Batch(0, {Record24(1, 2, 3, 1), Record20(4, 5, 6), Record24(7, 8, 9, 1)});
  ASSERT_EQ(set_.fragments.size(), 6u);
  // Stream 1 first, then 2; each over the mesh's three links.
  for (uint32_t k = 0; k < 6; ++k) {
    const InstanceFragment& f = set_.fragments[k];
    EXPECT_EQ(f.stream, k < 3 ? 1u : 2u) << k;
    EXPECT_EQ(f.drawItem, &items_[k % 3]) << k;
    EXPECT_EQ(f.binding, &materials_[k % 3 == 1 ? 1 : 0]) << k;
    EXPECT_EQ(f.end - f.first, k < 3 ? 1u : 2u) << k;
  }
  // Stream 0 has no append operation: records written into the set count
  // as a change of its count within the batch.
  renderer_->Begin(model_, 1, &parameters_, &object_);
  const uint8_t zero[16] = {};
  set_.streams[0].insert(set_.streams[0].end(), zero, zero + 16);
  renderer_->End();
  ASSERT_EQ(set_.fragments.size(), 7u);  // mesh 1's second link names no draw item
  EXPECT_EQ(set_.fragments[6].stream, 0u);
  // Draw item 1 keeps the batch index it got in the first batch.
  EXPECT_EQ(set_.fragments[6].itemIndex, set_.fragments[1].itemIndex);
  EXPECT_EQ(renderer_->DistinctItems(), 3u);
  // A new frame numbers again.
  InstanceSet* sets[] = {&set_};
  renderer_->EndFrame(sets, 1);
  renderer_->BeginFrame();
  renderer_->Bind(&set_, 1);
  Batch(1, {Record20(0, 0, 0)});
  ASSERT_EQ(set_.fragments.size(), 1u);
  EXPECT_EQ(set_.fragments[0].itemIndex, 0u);
  EXPECT_EQ(set_.fragments[0].passMask, 1u);
}

TEST_F(InstancedModelTest, InstanceSpheresTurnTheCentreAndScaleTheRadius) {
  const float sphere[4] = {1, 0, 0, 0.5f};
  struct Case {
    uint32_t stream;
    std::vector<uint8_t> record;
    float want[4];
  };
  std::vector<uint8_t> turned0(16, 0);  // c = 0, s = 1: x goes to -z
  const float p0[3] = {10, 0, 0};
  std::memcpy(turned0.data(), p0, 12);
  const int16_t cs[2] = {0, 32767};
  std::memcpy(turned0.data() + 12, cs, 4);
  std::vector<uint8_t> quarter = Record20(0, 5, 0);  // a quarter turn about z: x goes to y
  const int16_t q[4] = {0, 0, 23170, 23170};
  std::memcpy(quarter.data() + 12, q, 8);
  const Case cases[] = {
      {0, turned0, {10, 0, -1, 0.5f}},
      {1, quarter, {0, 6, 0, 0.5f}},
      {2, Record24(0, 0, 3, 2.0f), {1, 0, 3, 1.0f}},
  };
  for (const Case& c : cases) {
    float out[4];
    InstanceBoundingSphere(c.stream, c.record.data(), sphere, out);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[k], c.want[k], 1e-4f) << "stream " << c.stream << " lane " << k;
  }
}

TEST_F(InstancedModelTest, GroupsOfOneKeyDrawOnceWithTheirInstancesCameraRelative) {
  renderer_->BeginFrame();
  renderer_->Bind(&set_, 0xFFFFFFFFu);
  Batch(1, {Record24(100, 0, 0, 1)});
  Batch(1, {Record24(101, 0, 0, 1), Record24(102, 0, 0, 1)});
  Batch(0, {Record20(5, 5, 5)});
  items_[2].vertexFormat = 8;  // no declaration: not drawn
  Model2PassDescription pass;
  pass.materialCount = 2;
  EXPECT_EQ(renderer_->GeometryDeclaration(8), nullptr);
  EXPECT_NE(renderer_->GeometryDeclaration(17), nullptr);
  renderer_->Collect(&set_, pass);
  // Keys sort by material index, then stream, then item.
  ASSERT_EQ(set_.sorted.size(), 5u);
  EXPECT_EQ(renderer_->BatchedCount(2), 3u);
  EXPECT_EQ(renderer_->BatchedCount(1), 3u);
  const float camera[3] = {100, 0, 0};
  renderer_->Upload(&set_, camera);
  o3dVertexBuffer* instances = renderer_->InstanceBuffer(2);
  ASSERT_NE(instances, nullptr);
  const uint8_t* bytes = instances->Holder()->buffer->Bytes();
  for (uint32_t i = 0; i < 3; ++i) {
    float x;
    std::memcpy(&x, bytes + 24 * i, 4);
    EXPECT_EQ(x, static_cast<float>(i)) << i;
  }
  Recorder target;
  renderer_->Draw(&set_, 0, camera, &target);
  EXPECT_EQ(target.Only("world"), (std::vector<std::string>{"world 100 0 0"}));
  // Item 0; item 2 (no declaration) skipped; item 1's two stream 2 runs
  // as one group; item 1 in stream 1 with material 1 last.
  EXPECT_EQ(target.Only("instanced"),
            (std::vector<std::string>{"instanced list 0 10 x1 v8", "instanced list 0 20 x3 v8",
                                      "instanced list 0 20 x1 v8"}));
  // Stream 1's last group starts after the two records before it.
  EXPECT_EQ(target.Only("stream 1"), (std::vector<std::string>{"stream 1 0", "stream 1 0", "stream 1 40"}));
  EXPECT_EQ(target.Only("instancing"),
            (std::vector<std::string>{"instancing 2 16", "instancing 3 16", "instancing 2 16", "instancing 0 0"}));
  EXPECT_EQ(target.lines.back(), "decode 1.000 0");
}

TEST_F(InstancedModelTest, DepthSortedRunsSplitIntoInstances) {
  passes_[0].depthSorted = true;
  renderer_->BeginFrame();
  renderer_->Bind(&set_, 0xFFFFFFFFu);
  Batch(1, {Record24(1, 0, 0, 1), Record24(2, 0, 0, 2)});
  Model2PassDescription pass;
  pass.materialCount = 2;
  renderer_->Collect(&set_, pass);
  EXPECT_TRUE(set_.sorted.empty());
  ASSERT_EQ(set_.depthSorted.size(), 2u);
  EXPECT_EQ(renderer_->BatchedCount(2), 0u);
  const float camera[3] = {0, 0, 0};
  renderer_->Upload(&set_, camera);
  ASSERT_NE(renderer_->DynamicBuffer(), nullptr);
  Recorder target;
  renderer_->DrawDepthSorted(&set_, camera, &target);
  EXPECT_EQ(target.Only("instanced"), (std::vector<std::string>{"instanced list 0 20 x2 v8"}));
  // A pass the material has nothing for drops the run.
  pass.pass = 3;
  renderer_->Collect(&set_, pass);
  EXPECT_TRUE(set_.depthSorted.empty() && set_.sorted.empty());
}

TEST(InstancedRecords, OnlyThePositionIsMadeCameraRelative) {
  // The words after the position are copied bit for bit, also when they
  // read as a signalling NaN (rotation 0x7F81 0x0001 would be quietened by
  // float arithmetic).
  const float camera[3] = {1.0f, 2.0f, 4.0f};
  for (uint32_t stride : {16u, 20u, 24u}) {
    std::vector<uint8_t> in(2ull * stride), out(2ull * stride, 0xEE);
    for (uint32_t r = 0; r < 2; ++r) {
      const float position[3] = {10.0f * static_cast<float>(r + 1), 20.0f, 40.0f};
      std::memcpy(in.data() + stride * r, position, 12);
      for (uint32_t b = 12; b < stride; ++b) in[stride * r + b] = static_cast<uint8_t>(b);
      const uint32_t signalling = 0x7F810001u;
      std::memcpy(in.data() + stride * r + 12, &signalling, 4);
    }
    instanced_detail::WriteRelativeRun(out.data(), in.data(), 2, stride, camera);
    for (uint32_t r = 0; r < 2; ++r) {
      float position[3];
      std::memcpy(position, out.data() + stride * r, 12);
      EXPECT_EQ(position[0], 10.0f * static_cast<float>(r + 1) - 1.0f) << stride;
      EXPECT_EQ(position[1], 18.0f) << stride;
      EXPECT_EQ(position[2], 36.0f) << stride;
      EXPECT_EQ(std::vector<uint8_t>(out.begin() + stride * r + 12, out.begin() + stride * (r + 1)),
                std::vector<uint8_t>(in.begin() + stride * r + 12, in.begin() + stride * (r + 1)))
          << stride;
    }
  }
}

}  // namespace instanced_model_test
