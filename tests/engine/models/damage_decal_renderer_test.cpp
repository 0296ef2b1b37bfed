// Damage decals: box index lists, ring-buffered box sets (lock modes, the
// drawn entry following the commits), the unit cube, decal instances with
// their camera-relative inverse, writers that emit only with decals, and
// the grouped instanced draws with a second material.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/models/damage_decal_renderer.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "tests/core/o3d/o3d_device_fixture.h"

namespace decal_test {

// Runs the decal renderer on the fixture's device and checks what it writes and in which order it
// draws. This target turns the calls of interest into text lines and lends out its own vector as
// transient vertex memory, so a test can compare the call sequence and then read the instances.
// The fixture owns the renderer, two materials and the decal set. A frame goes through BeginFrame,
// BeginDecals, AddDecal, EndDecals, Collect, Draw and EndFrame, in that order. The box tests read
// the buffer bytes directly as half floats.
class Draws : public Model2DrawTarget {
 public:
  void SetPaletteSkinning(uint32_t) override {}
  void ApplyEffect(const Model2MaterialPass* m) override { lines.push_back("apply " + std::to_string(m->index)); }
  void SetIndexBuffer(o3dIndexBuffer*, uint32_t) override {}
  void SetDrawVectors(const float*, const float*) override {}
  void SetNormalDecode(float, float) override {}
  // Only the unbinding of slot 1 is noted, so ordinary stream binds never show up in the expected
  // lines.
  void SetStream(uint32_t slot, o3dVertexBuffer* b, uint32_t offset, o3dVertexDeclaration*) override {
    if (b == nullptr && slot == 1) lines.push_back("unbind 1");
    (void)offset;
  }
  // Element 12 is the x translation, cut to a whole number. A camera at x = 5 shows as "world 5".
  void SetWorld(const float* w) override { lines.push_back("world " + std::to_string(static_cast<int>(w[12]))); }
  uint32_t PaletteCapacity() const override { return 17; }
  void SetSkinWindow(const float*, const float*, const float*, const float*, const uint32_t*, uint32_t,
                     uint32_t) override {}
  void SetLayerParameters(const float*) override {}
  void Draw(bool, uint32_t, uint32_t) override {}
  // Mode 0 leaves no line, so switching instancing off is not part of the expected sequence.
  void SetInstancing(uint32_t mode, uint32_t power) override {
    if (mode != 0) lines.push_back("instancing " + std::to_string(power));
  }
  void DrawInstanced(bool, uint32_t, uint32_t primitives, uint32_t instances, uint32_t vertices) override {
    char text[64];
    std::snprintf(text, sizeof text, "draw %u x%u v%u", primitives, instances, vertices);
    lines.emplace_back(text);
  }
  // Transient space for the instances (none when told to fail).
  void* LockTransientVertices(uint32_t slot, o3dVertexDeclaration*, uint32_t count) override {
    // Returns before anything is noted, so a refused lock leaves no "transient" line.
    if (failLocks) return nullptr;
    lines.push_back("transient " + std::to_string(slot) + " " + std::to_string(count));
    // The renderer writes through this pointer after the call returns. The next lock replaces the
    // contents, so only the last group's instances can be read afterwards.
    written.assign(count, DecalInstance{});
    return written.data();
  }
  bool failLocks = false;
  std::vector<DecalInstance> written;
  std::vector<std::string> lines;
};

// A uniform scale with a translation along x. The 7 is a marker that shows whether the parameters
// reach the instance.
DecalRecord Decal(float x, float scale) {
  DecalRecord d{};
  d.world[0] = scale;
  d.world[5] = scale;
  d.world[10] = scale;
  d.world[12] = x;
  d.world[15] = 1.0f;
  d.parameters[1][2] = 7.0f;
  return d;
}

class DecalTest : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeDevice());
    renderer_ = new DamageDecalRenderer(device);
    ASSERT_EQ(renderer_->CreateResources(), 1u);
    // Each pass carries its material's number, so "apply 0" and "apply 1" tell which material was
    // drawn.
    for (uint32_t m = 0; m < 2; ++m) {
      passes_[m].index = static_cast<uint16_t>(m);
      materials_[m].passes[0] = &passes_[m];
    }
  }
  void TearDown() override {
    // The renderer was made from the fixture's device and has to go before the base class tears
    // that down.
    delete renderer_;
    DeviceTest::TearDown();
  }
  DamageDecalRenderer* renderer_ = nullptr;
  Model2MaterialPass passes_[2];
  Model2Material materials_[2];
  InstancedRenderObject object_;
  DecalSet set_;
};

TEST_F(DecalTest, BoxIndicesOffsetEachBoxByEightCorners) {
  uint16_t indices[36];
  // Box 2 starts at corner 2 * 8 = 16, so its first triangle 0, 2, 1 becomes 16, 18, 17 and the
  // last index, 6, becomes 22.
  WriteBoxIndices(2, indices);
  EXPECT_EQ(indices[0], 16);
  EXPECT_EQ(indices[1], 18);
  EXPECT_EQ(indices[2], 17);
  EXPECT_EQ(indices[35], 22);
}

TEST_F(DecalTest, RingsLockByTheirSizeAndDrawTheLastCommit) {
  const o3dVertexElement element = {o3dFormat_R16G16B16A16f_In16, "position", 0};
  o3dVertexDeclaration* declaration = device->GetVertexDeclaration(&element, 1, 0, 8);
  const float sphere[4] = {0, 0, 0, 1};
  struct Case {
    uint32_t ring;
    uint32_t mode;
    std::vector<int32_t> drawn;  // after each of three commits
  };
  // A ring of one entry locks with mode 2, longer rings with mode 3. The drawn entry is the commit
  // number modulo the ring size: a ring of 2 gives 0, 1, 0.
  const Case cases[] = {{1, 2, {0, 0, 0}}, {2, 3, {0, 1, 0}}, {3, 3, {0, 1, 2}}};
  for (const Case& c : cases) {
    DecalBoxSet set(device, declaration, 4, 0, c.ring, sphere);
    ASSERT_TRUE(set.Built());
    // Before the first commit there is no entry to draw, which reads as -1.
    EXPECT_EQ(set.DrawPosition(), -1);
    for (uint32_t k = 0; k < 3; ++k) {
      ASSERT_NE(set.LockForWrite(), nullptr);
      EXPECT_EQ(set.LastLockMode(), c.mode);
      set.WriteBoxCorners(0, kDecalUnitCube);
      // The box count given here belongs to the entry just written and comes back through
      // DrawnEntry.
      set.Commit(k + 1);
      EXPECT_EQ(set.DrawPosition(), c.drawn[k]) << "ring " << c.ring << " commit " << k;
      EXPECT_EQ(set.DrawnEntry().boxes, k + 1);
    }
  }
  // Released only after the loop, when the box sets built with it are gone.
  declaration->Release();
}

TEST_F(DecalTest, TrailBoxesPairTheCornersAcrossTheirFaceWithTheExtraValues) {
  ASSERT_NE(renderer_->TrailDeclaration(), nullptr);
  const float sphere[4] = {0, 0, 0, 1};
  DecalBoxSet set(device, renderer_->TrailDeclaration(), 2, 0, 1, sphere);
  ASSERT_TRUE(set.Built());
  float corners[8][3];
  // All corners are the same point but each axis has its own value, so a swapped or wrong
  // coordinate shows in the bytes.
  for (int c = 0; c < 8; ++c) {
    corners[c][0] = 1.0f;  // half 0x3C00
    corners[c][1] = 2.0f;  // 0x4000
    corners[c][2] = 0.5f;  // 0x3800
  }
  // Vertex c has face kind c (6 and 7 are out of range and count as 0).
  const uint8_t kinds[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  const float extra[4][2] = {{4, 5}, {6, 7}, {0, 0}, {-3, 0}};
  ASSERT_NE(set.LockForWrite(), nullptr);
  // Box 1 is the last of the two that fit. It starts at byte 8 * 44 = 352.
  set.WriteTrailBox(1, corners, kinds, extra, 0xDEADBEEFu);
  set.WriteTrailBox(2, corners, kinds, extra, 0xDEADBEEFu);  // past the capacity: nothing
  set.Commit(2);
  const uint8_t* box = set.DrawnEntry().buffer->Holder()->buffer->Bytes() + 352;
  struct Case {
    uint32_t vertex;
    uint16_t kind;
    uint16_t u, v;  // the coordinates across the face
  };
  // Kinds 0 and 1 pair y with z, 2 and 3 pair x with z, 4 and 5 pair x with y. The kind itself is
  // stored as a half float, so 5 reads 0x4500. Vertex 6 has kind 6, which falls back to 0 and so
  // takes y and z.
  const Case cases[] = {{0, 0x0000, 0x4000, 0x3800}, {1, 0x3C00, 0x4000, 0x3800}, {2, 0x4000, 0x3C00, 0x3800},
                        {3, 0x4200, 0x3C00, 0x3800}, {4, 0x4400, 0x3C00, 0x4000}, {5, 0x4500, 0x3C00, 0x4000},
                        {6, 0x0000, 0x4000, 0x3800}};
  for (const Case& c : cases) {
    // A vertex is 20 half floats followed by a 32-bit word, 44 bytes in all. The first four halves
    // are the position and the face kind; after them come groups of four, each with the face pair
    // and one row of extra.
    uint16_t h[20];
    uint32_t word;
    std::memcpy(h, box + 44 * c.vertex, 40);
    std::memcpy(&word, box + 44 * c.vertex + 40, 4);
    EXPECT_EQ((std::vector<uint16_t>{h[0], h[1], h[2], h[3]}), (std::vector<uint16_t>{0x3C00, 0x4000, 0x3800, c.kind}))
        << c.vertex;
    EXPECT_EQ((std::vector<uint16_t>{h[4], h[5], h[6], h[7]}), (std::vector<uint16_t>{c.u, c.v, 0x4400, 0x4500}))
        << c.vertex;
    // The group at 16 carries the last row of extra, where -3 is 0xC200.
    EXPECT_EQ((std::vector<uint16_t>{h[16], h[17], h[18], h[19]}), (std::vector<uint16_t>{c.u, c.v, 0xC200, 0}))
        << c.vertex;
    EXPECT_EQ(word, 0xDEADBEEFu);
  }
  // Box 0 was left alone.
  const uint8_t* first = set.DrawnEntry().buffer->Holder()->buffer->Bytes();
  EXPECT_EQ(std::vector<uint8_t>(first, first + 352), std::vector<uint8_t>(352, 0));
}

TEST_F(DecalTest, TheUnitCubeHoldsItsCornersAsHalfFloats) {
  // CreateResources in SetUp has already built the cube, before any frame has begun.
  ASSERT_EQ(renderer_->OwnBoxSets().size(), 1u);
  const DecalBoxSet* cube = renderer_->OwnBoxSets()[0];
  ASSERT_TRUE(cube->Built());
  EXPECT_EQ(cube->DrawnEntry().boxes, 1u);
  const uint8_t* bytes = cube->DrawnEntry().buffer->Holder()->buffer->Bytes();
  uint16_t first[4], last[4];
  std::memcpy(first, bytes, 8);
  // Byte 56 is the eighth and last corner, at 8 bytes a vertex.
  std::memcpy(last, bytes + 56, 8);
  EXPECT_EQ(first[0], 0xBC00);  // -1
  EXPECT_EQ(first[1], 0x3C00);  // 1
  EXPECT_EQ(first[3], 0x3C00);  // w
  EXPECT_EQ(last[1], 0xBC00);
  EXPECT_EQ(last[2], 0x3C00);
}

TEST_F(DecalTest, InstancesAreCameraRelativeWithTheirInverse) {
  const float camera[3] = {4, 0, 0};
  // The x translation is 10 - 4 = 6 and sits in the fourth element of the first column. The
  // inverse of scaling by 2 and moving by 6 scales by 0.5 and moves by -6 / 2 = -3.
  const DecalInstance i = MakeDecalInstance(Decal(10, 2), camera);
  EXPECT_EQ(i.columns[0][0], 2.0f);
  EXPECT_EQ(i.columns[0][3], 6.0f);
  EXPECT_EQ(i.columns[1][1], 2.0f);
  EXPECT_EQ(i.inverseColumns[0][0], 0.5f);
  EXPECT_EQ(i.inverseColumns[0][3], -3.0f);
  EXPECT_EQ(i.parameters[1][2], 7.0f);
}

TEST_F(DecalTest, RunsEmitOnlyWithDecalsAndDrawTwiceWithASecondMaterial) {
  renderer_->BeginFrame();
  DecalWriter* empty = renderer_->BeginDecals(&set_, 0, &materials_[0], nullptr, &object_, ~0u, nullptr);
  EXPECT_EQ(renderer_->OpenWriters(), 1u);
  // Closing a writer without decals must leave neither a fragment nor a box set behind.
  renderer_->EndDecals(empty);
  EXPECT_EQ(renderer_->OpenWriters(), 0u);
  EXPECT_TRUE(set_.fragments.empty());
  EXPECT_EQ(renderer_->BoxSetsThisFrame(), 0u);

  DecalWriter* w = renderer_->BeginDecals(&set_, 0, &materials_[0], &materials_[1], &object_, ~0u, nullptr);
  renderer_->AddDecal(w, Decal(1, 1));
  renderer_->AddDecal(w, Decal(2, 1));
  renderer_->EndDecals(w);
  w = renderer_->BeginDecals(&set_, 0, &materials_[0], &materials_[1], &object_, ~0u, nullptr);
  renderer_->AddDecal(w, Decal(3, 1));
  renderer_->EndDecals(w);
  ASSERT_EQ(set_.fragments.size(), 2u);
  // Two writers with the same object and materials give two fragments but count as one box set for
  // the frame.
  EXPECT_EQ(renderer_->BoxSetsThisFrame(), 1u);
  Model2PassDescription pass;
  pass.materialCount = 2;
  renderer_->Collect(&set_, pass);
  ASSERT_EQ(set_.sorted.size(), 2u);
  // Equal keys let Draw join both fragments into one group, 2 + 1 = 3 instances.
  EXPECT_EQ(set_.sorted[0].key, set_.sorted[1].key);
  Draws target;
  const float camera[3] = {5, 0, 0};
  renderer_->Draw(&set_, 0, camera, &target);
  // One group of three decals in transient vertices: the unit cube's 12
  // triangles, with A then B.
  EXPECT_EQ(target.lines,
            (std::vector<std::string>{"world 5", "transient 1 3", "apply 0", "instancing 16", "draw 12 x3 v8",
                                      "apply 1", "instancing 16", "draw 12 x3 v8", "unbind 1"}));
  ASSERT_EQ(target.written.size(), 3u);
  // The third decal lies at x = 3 with the camera at 5, so it is written at -2. That it comes last
  // shows the order is kept across the two fragments.
  EXPECT_EQ(target.written[2].columns[0][3], -2.0f);
  // Without transient space the group is skipped with slot 1 unbound.
  Draws failing;
  failing.failLocks = true;
  renderer_->Collect(&set_, pass);
  renderer_->Draw(&set_, 0, camera, &failing);
  // The first unbind belongs to the skipped group and the second to the end of the draw. No effect
  // is applied, because the lock comes first.
  EXPECT_EQ(failing.lines, (std::vector<std::string>{"world 5", "unbind 1", "unbind 1"}));
  DecalSet* sets[] = {&set_};
  // The decals have to last until here, as the second Collect and Draw still used them; ending the
  // frame empties each set passed in.
  renderer_->EndFrame(sets, 1);
  EXPECT_TRUE(set_.decals.empty());
}

}  // namespace decal_test
