// The system map's line object: each connector segment becomes one line
// record of the connector's colour in the batch's first list, the batch is
// refilled (not appended to) every drawing, and it is made once, after the
// "Line" effect has loaded.
#include "game/galaxymap/map_line_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace map_line_object_test {
namespace {

using system_map::MapConnector;
using system_map::MapLineObject;
using system_map::MapLineSources;
using system_map::MapSegment;

// A connector with fixed segments.
struct FixedConnector final : MapConnector {
  std::vector<MapSegment> segments;
  void UpdateEnds() override {}
  void Segments(std::vector<MapSegment>& out) const override {
    out.insert(out.end(), segments.begin(), segments.end());
  }
};

MapSegment Segment(float x0, float x1) { return {oVector4(x0, 0.5f, -1.0f, 1.0f), oVector4(x1, 0.0f, 2.0f, 1.0f)}; }

void Add(MapLineSources& sources, std::vector<MapSegment> segments, float alpha) {
  auto connector = std::make_unique<FixedConnector>();
  connector->segments = std::move(segments);
  connector->colour[3] = alpha;
  sources.Add(std::move(connector));
}

// Hands out the batch once the effect "loads"; counts what it made.
struct BatchSource final : system_map::IMapLineBatchSource {
  bool loaded = false;
  int made = 0;
  BillboardListItem* last = nullptr;
  BillboardListItem* MakeLineBatch() override {
    if (!loaded) return nullptr;
    ++made;
    last = new BillboardListItem(nullptr, FragmentMaterialHandle(), nullptr, nullptr);
    return last;
  }
};

TEST(MapLineObjectTest, ASegmentIsOneLineRecordOfItsEndsWidthAndColour) {
  const float colour[4] = {1.0f, 0.25f, 0.5f, 0.5f};
  const BillboardInstance r = system_map::MakeConnectorLine(Segment(3.0f, 4.0f), colour, 0.0075f);
  const float ends[2][3] = {{3.0f, 0.5f, -1.0f}, {4.0f, 0.0f, 2.0f}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.position0[i], ends[0][i]) << i;
    EXPECT_EQ(r.position1[i], ends[1][i]) << i;
    EXPECT_EQ(r.position2[i], 0.0f) << i;
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.position4[i], colour[i]) << i;
  const float texcoord5[4] = {0.0f, 8.0f, 0.0075f, 0.0f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.texcoord5[i], texcoord5[i]) << i;
  EXPECT_EQ(r.texcoord6[0], 0.0075f);
  EXPECT_EQ(r.texcoord6[1], 10.0f);
}

TEST(MapLineObjectTest, EveryDrawingRefillsTheFirstListWithEachConnectorsSegmentsInOrder) {
  MapLineSources sources;
  Add(sources, {Segment(1, 2)}, 0.5f);
  Add(sources, {}, 0.75f);  // a connector with nothing to draw
  Add(sources, {Segment(3, 4), Segment(5, 6), Segment(7, 8)}, 0.25f);
  MapLineObject lines(&sources);
  BatchSource source;
  source.loaded = true;
  ASSERT_TRUE(lines.Load(source));
  // What an earlier frame left in either list is gone after a drawing.
  source.last->Add(BillboardInstance{}, true);
  for (int frame = 0; frame < 2; ++frame) {
    lines.Render(nullptr);
    const std::vector<BillboardInstance>& drawn = lines.Batch()->List(false);
    ASSERT_EQ(drawn.size(), 4u) << "frame " << frame;
    EXPECT_TRUE(lines.Batch()->List(true).empty());
    const float starts[4] = {1, 3, 5, 7};
    const float alphas[4] = {0.5f, 0.25f, 0.25f, 0.25f};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(drawn[i].position0[0], starts[i]) << i;
      EXPECT_EQ(drawn[i].position4[3], alphas[i]) << i;
      EXPECT_EQ(drawn[i].texcoord5[2], system_map::kConnectorWidth) << i;
    }
  }
}

TEST(MapLineObjectTest, TheBatchIsMadeOnceAfterTheEffectHasLoadedAndReleasedWithTheObject) {
  MapLineSources sources;
  Add(sources, {Segment(1, 2)}, 0.5f);
  BatchSource source;
  auto lines = std::make_unique<MapLineObject>(&sources);
  EXPECT_FALSE(lines->Load(source));
  lines->Render(nullptr);  // nothing to draw into yet
  EXPECT_EQ(lines->Batch(), nullptr);
  source.loaded = true;
  EXPECT_TRUE(lines->Load(source));
  EXPECT_TRUE(lines->Load(source));
  EXPECT_EQ(source.made, 1);
  BillboardListItem* batch = source.last;
  batch->AddRef();
  lines.reset();
  EXPECT_EQ(batch->RefCount(), 1) << "the object let its reference go";
  batch->Release();
}

}  // namespace
}  // namespace map_line_object_test
