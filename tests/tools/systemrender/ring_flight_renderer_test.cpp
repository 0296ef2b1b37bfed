#include "tools/systemrender/ring_flight_renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "galaxy/bodyrender/atmosphere_ring_instances.h"
#include "galaxy/bodyrender/ring_cell_objects.h"
#include "galaxy/bodyrender/ring_cell_provider.h"
#include "galaxy/bodyrender/ring_rock_model.h"

namespace ring_flight_renderer_test {

using systemrender::RingFlightRenderer;

// The client's rock renderers as the flight's entries hand them on: what
// each batch is told.
struct InnerBatch final : omInstancedModelBatch {
  void Bind(const void* view, int32_t) override { views.push_back(view); }
  void Begin(const void*, uint32_t lod) override { lods.push_back(lod); }
  void AddInstance(const void*, uint32_t bytes) override { bytesSeen.push_back(bytes); }
  void End() override { ++ends; }
  std::vector<const void*> views;
  std::vector<uint32_t> lods;
  std::vector<uint32_t> bytesSeen;
  int ends = 0;
};
struct InnerRenderer final : IRockEntryRenderer {
  explicit InnerRenderer(InnerBatch* b) : batch(b) {}
  uint32_t LodCount() const override { return 3; }
  omInstancedModelBatch* Batch() override { return batch; }
  InnerBatch* batch;
};
struct InnerFactory final : IRockRendererFactory {
  std::unique_ptr<IRockEntryRenderer> CreateRockRenderer(const RingRockModel&, const BandMaterialSet*) override {
    if (!makes) return nullptr;
    return std::make_unique<InnerRenderer>(&batch);
  }
  bool makes = true;
  InnerBatch batch;
};

// Two views: the main view draws the ring 100 m away (radii 10 and 20),
// a fading batch of three rocks at level 2 through the shared batch and
// an opaque one of two at level 0 through an entry's renderer; the second
// view draws only a pocket. Each pass says what it drew, and the frame is
// forgotten once described.
TEST(RingFlightRendererTest, EachViewsPassCountsItsBatchesByRecordAndDrawsTheFarHalfFirst) {
  RingFlightRenderer flight(nullptr);
  InnerFactory inner;
  IRockRendererFactory* rocks = flight.Rocks(&inner);
  const RingRockModel model;
  std::unique_ptr<IRockEntryRenderer> entry = rocks->CreateRockRenderer(model, nullptr);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->LodCount(), 3u);

  std::unique_ptr<RingInstance> ring(flight.CreateRingInstance(10.0f, 20.0f, 5.0f));
  const double at[3] = {100.0, 0.0, 0.0};
  ring->SetFrameFromTransform(oMatrix44::Identity(), at);
  static const char kMain[] = "main", kOther[] = "other";
  flight.SubmitRing(kMain, ring.get());
  const RockInstanceFading fading[3] = {};
  flight.RockBatch()->Begin(nullptr, 2);
  flight.RockBatch()->AddInstances(fading, sizeof(RockInstanceFading), 3);
  flight.RockBatch()->End();
  const RockInstanceOpaque opaque[2] = {};
  entry->Batch()->Bind(kMain, -1);
  entry->Batch()->Begin(nullptr, 0);
  entry->Batch()->AddInstances(opaque, sizeof(RockInstanceOpaque), 2);
  entry->Batch()->End();
  flight.SubmitPocket(kOther, RingPocketSubmission());

  // The entry's batch was handed on whole.
  EXPECT_EQ(inner.batch.views, std::vector<const void*>{kMain});
  EXPECT_EQ(inner.batch.lods, std::vector<uint32_t>{0});
  EXPECT_EQ(inner.batch.bytesSeen, (std::vector<uint32_t>{20, 20}));
  EXPECT_EQ(inner.batch.ends, 1);

  RingCellProvider cells(RingCellProvider::OwnerKind::kRing, nullptr, nullptr, nullptr);
  std::string out;
  flight.DescribeFrame(cells, oVector4(0.0f, 0.0f, 0.0f, 1.0f), &out);
  EXPECT_EQ(out,
            "  cell levels: no populated cell\n"
            "  pass 1: batches 1 opaque (2 instances), 1 fading (3 instances): fading 3 at lod 2, opaque 2 at lod 0\n"
            "  pass 1: dust motes 0 (not drawn), pockets 0\n"
            "  pass 1: halves' sort distances far 110 m, near 80 m\n"
            "  pass 1: draw order far fog below, far plane, far fog above, near fog below, near plane, near fog "
            "above, rocks\n"
            "  pass 2: batches 0 opaque (0 instances), 0 fading (0 instances)\n"
            "  pass 2: dust motes 0 (not drawn), pockets 1\n"
            "  pass 2: draw order nothing\n");
  out.clear();
  flight.DescribeFrame(cells, oVector4(0.0f, 0.0f, 0.0f, 1.0f), &out);
  EXPECT_EQ(out, "  cell levels: no populated cell\n");

  // Without a renderer of the client's, the entry has none either.
  inner.makes = false;
  EXPECT_EQ(rocks->CreateRockRenderer(model, nullptr), nullptr);
}

}  // namespace ring_flight_renderer_test
