// Instanced drawing of second-format models: the level a batch draws,
// distinct streams counted once in sorted order, strips and lists, and a
// frame without batches uploading nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/models/instanced_model2_renderer.h"
#include "engine/models/model2_records.h"
#include "engine/models/model2_vertex_format.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "tests/core/o3d/o3d_device_fixture.h"

namespace instanced_model2_test {

// Builds a small model by hand in the resource arena and drives the instanced renderer directly,
// without a view or render manager. A frame goes through BeginFrame, Bind, batches, Collect,
// Upload and Draw in that order, all working on the fixture's set_. The stream table behind the
// set header decides which levels count as present, and tests rewrite its words through table_ to
// change that. ArenaBlock needs a started arena and returns zeroed memory, so record fields that
// SetUp doesn't assign are 0.
void* ArenaBlock(size_t bytes) {
  void* p = ResourceArena::Get()->Allocate(bytes, 16);
  std::memset(p, 0, bytes);
  return p;
}

class DrawLog : public Model2DrawTarget {
 public:
  void SetPaletteSkinning(uint32_t) override {}
  void ApplyEffect(const Model2MaterialPass*) override {}
  void SetIndexBuffer(o3dIndexBuffer*, uint32_t) override {}
  void SetDrawVectors(const float*, const float*) override {}
  void SetNormalDecode(float, float) override {}
  void SetStream(uint32_t, o3dVertexBuffer*, uint32_t, o3dVertexDeclaration*) override {}
  void SetWorld(const float*) override {}
  uint32_t PaletteCapacity() const override { return 17; }
  void SetSkinWindow(const float*, const float*, const float*, const float*, const uint32_t*, uint32_t,
                     uint32_t) override {}
  void SetLayerParameters(const float*) override {}
  void Draw(bool, uint32_t, uint32_t) override {}
  void SetInstancing(uint32_t, uint32_t) override {}
  // Keeps the topology, primitive count and instance count, such as "list 10 x3" for ten triangles
  // drawn three times. The first index and vertex count are left out of the comparison.
  void DrawInstanced(bool strip, uint32_t, uint32_t primitives, uint32_t instances, uint32_t) override {
    char text[64];
    std::snprintf(text, sizeof text, "%s %u x%u", strip ? "strip" : "list", primitives, instances);
    draws.emplace_back(text);
  }
  std::vector<std::string> draws;
};

// The position comes first in a record, so its x fills bytes 0 to 3. Everything else stays zero,
// which is enough here because the tests compare counts and not uploaded values.
std::vector<uint8_t> Record20(float x) {
  std::vector<uint8_t> r(20, 0);
  std::memcpy(r.data(), &x, 4);
  return r;
}

// Three levels over parts 0, 1, 2 (part 1 absent); level 1 links stream 0
// (a strip of 10 indices) and stream 1 (a list of 30); levels 0 and 2 link
// stream 1.
class InstancedModel2Test : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // The arena must run before the first ArenaBlock call further down.
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    ASSERT_TRUE(MakeDevice());
    const o3dVertexElement uv = {o3dFormat_R32G32f_In32, "uv", 0};
    declaration_ = device->GetVertexDeclaration(&uv, 1, 0, 8);
    renderer_ = new omInstancedModel2Renderer(device);
    ASSERT_TRUE(renderer_->CreateResources());
    auto* part = static_cast<omModel2Part*>(ArenaBlock(sizeof(omModel2Part)));
    auto* streams = static_cast<omModel2Stream*>(ArenaBlock(2 * sizeof(omModel2Stream)));
    omModel2_VertexFormat* format = model2_formats::GetVertexFormat(device, declaration_, 0);
    ASSERT_NE(format, nullptr);
    for (uint32_t s = 0; s < 2; ++s) {
      // Stream records refer to their part by a 32-bit arena offset and not by a pointer, which is
      // why the part is allocated in the arena as well.
      streams[s].partWord = Ptr32<omModel2Part>(part).Offset();
      streams[s].formatWord = format->cell;
      streams[s].vertexCount = 4;
      streams[s].remapOffset = -1;
    }
    streams[0].indexCount = 10;
    streams[0].flags = kModel2Strip;
    streams[1].indexCount = 30;
    // The second number of a link is the stream index. Levels own half-open ranges of this array:
    // level 0 has [0, 1), level 1 has [1, 3) and level 2 has [3, 4). Stream 1 is therefore linked
    // three times and stream 0 once.
    auto* links = static_cast<omModel2Link*>(ArenaBlock(4 * sizeof(omModel2Link)));
    links[0] = {0, 1};
    links[1] = {0, 0};
    links[2] = {0, 1};
    links[3] = {0, 1};
    levels_ = static_cast<omModel2Level*>(ArenaBlock(3 * sizeof(omModel2Level)));
    // Level and part numbers agree, so table_[l] is the word that decides whether level l is
    // present.
    for (uint16_t l = 0; l < 3; ++l) levels_[l].part = l;
    levels_[0].firstStreamLink = 0;
    levels_[0].endStreamLink = 1;
    levels_[1].firstStreamLink = 1;
    levels_[1].endStreamLink = 3;
    levels_[2].firstStreamLink = 3;
    levels_[2].endStreamLink = 4;
    // The extra 12 bytes hold three 32-bit table words, one per part, directly behind the header.
    auto* set = static_cast<omModel2SetHeader*>(ArenaBlock(sizeof(omModel2SetHeader) + 12));
    table_ = reinterpret_cast<uint32_t*>(set + 1);
    table_[0] = omModel2SetHeader::kInFile;
    table_[1] = 0;
    table_[2] = omModel2SetHeader::kInFile;
    set->partCount = 3;
    set->partStreams = table_;
    model_ = static_cast<omModel2Model*>(ArenaBlock(sizeof(omModel2Model)));
    model_->set = set;
    model_->levelCount = 3;
    model_->levels = levels_;
    model_->linkCount = 4;
    model_->links = links;
    model_->streamCount = 2;
    model_->streams = streams;
    material_.passes[0] = &pass_;
    parameters_.bindings = {&material_};
  }
  // Undoes SetUp from the dependent objects down: the renderer, the vertex formats made from
  // declaration_, the fixture's reference to that declaration, the arena, and finally the base
  // fixture with its device.
  void TearDown() override {
    delete renderer_;
    model2_formats::Clear();
    declaration_->Release();
    ResourceArena::Stop();
    DeviceTest::TearDown();
  }
  // Adds count instances one at a time, at x = 0, 1, 2 and so on. The temporary record lives until
  // the end of its AddInstances20 statement, so its pointer is good just for that call. BeginFrame
  // and Bind must have run before.
  void Batch(uint32_t level, uint32_t count) {
    renderer_->Begin(model_, level, &parameters_, &object_);
    for (uint32_t i = 0; i < count; ++i) renderer_->AddInstances20(Record20(static_cast<float>(i)).data(), 1);
    renderer_->End();
  }

  o3dVertexDeclaration* declaration_ = nullptr;
  omInstancedModel2Renderer* renderer_ = nullptr;
  omModel2Level* levels_ = nullptr;
  uint32_t* table_ = nullptr;
  omModel2Model* model_ = nullptr;
  Model2MaterialPass pass_;
  Model2Material material_;
  InstancedParameters parameters_;
  InstancedRenderObject object_;
  InstanceSet set_;
};

TEST_F(InstancedModel2Test, BatchesDrawThePresentLevelAtOrAfterTheirs) {
  struct Case {
    uint32_t level;
    uint32_t part1, part2;  // stream table words of parts 1 and 2
    uint32_t want;
  };
  const Case cases[] = {
      {0, 0, 1, 0},  // present
      {1, 0, 1, 2},  // part 1 absent: the next present level
      {1, 0, 0, 2},  // none later: the last level
      {1, 5, 0, 1},  // a stream record makes it present
      {7, 5, 1, 2},  // past the levels: the last
  };
  // Both words are set again for every case, so no case depends on the one before it. Part 0 keeps
  // the kInFile word from SetUp. In the second case level 1 finds word 0 and moves on to level 2,
  // whose word is 1.
  for (const Case& c : cases) {
    table_[1] = c.part1;
    table_[2] = c.part2;
    EXPECT_EQ(omInstancedModel2Renderer::PresentLevel(model_, c.level), c.want) << c.level << " " << c.part1;
  }
}

TEST_F(InstancedModel2Test, StreamsCountOnceAndStripsDrawIndexCountLessTwo) {
  const float camera[3] = {0, 0, 0};
  renderer_->BeginFrame();
  renderer_->Bind(&set_, 0xFFFFFFFFu);
  // A frame without batches uploads nothing.
  renderer_->Collect(&set_, {});
  renderer_->Upload(&set_, camera);
  // The buffer for 20-byte records doesn't exist until an upload has records to put in it; the
  // same query after the second Upload must give one.
  EXPECT_EQ(renderer_->InstanceBuffer(1), nullptr);
  // SetUp leaves part 1 absent. Without this word the batch for level 1 would move on to level 2,
  // which links stream 1 alone, and the strip would never be drawn.
  table_[1] = omModel2SetHeader::kInFile;
  Batch(1, 2);
  Batch(0, 1);
  // Level 1 gives a run for each of its two links and level 0 gives one, three in all. They cover
  // two distinct streams, as both batches use stream 1.
  ASSERT_EQ(set_.fragments.size(), 3u);
  EXPECT_EQ(renderer_->DistinctItems(), 2u);
  renderer_->Collect(&set_, {});
  renderer_->Upload(&set_, camera);
  ASSERT_NE(renderer_->InstanceBuffer(1), nullptr);
  DrawLog target;
  renderer_->Draw(&set_, 0, camera, &target);
  // Stream 0 (the strip) and stream 1 in address order; stream 1's two
  // runs share a key and draw as one group.
  EXPECT_EQ(target.draws, (std::vector<std::string>{"strip 8 x2", "list 10 x3"}));
}

}  // namespace instanced_model2_test
