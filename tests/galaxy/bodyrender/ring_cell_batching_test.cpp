// Cells' rock instances gathered into an owner's two batch sets and emitted
// as instanced batches: merged when fully faded in, apart while fading,
// levels of detail by distance and the packed orientations.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/models/instanced_model_batch.h"
#include "engine/renderer/frustum_planes.h"
#include "galaxy/bodyrender/ring_cell_objects.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"

namespace ring_cell_batching_test {

// Three levels switching at 100, 200 and 300 m.
struct ThreeLevelModel final : omModelLods {
  uint32_t LodCount() const override { return count; }
  // The distance does not depend on count, so a test can shorten the model to two levels and keep
  // the same switch points.
  float LodSwitchDistance(uint32_t lod) const override { return 100.0f * static_cast<float>(lod + 1); }
  bool HasRenderData() const override { return loaded; }
  // The table is the model's own address, so a recorded run can be matched to its model by
  // comparing pointers.
  const void* LodTable() const override { return this; }
  uint32_t count = 3;
  bool loaded = true;
};

// What a batch was told, in order.
struct RecordingBatch final : omInstancedModelBatch {
  // One entry per Begin. The records are byte copies, so a test can read them after the emitter's
  // own buffers are gone.
  struct Run {
    const void* table;
    uint32_t lod;
    std::vector<std::vector<uint8_t>> records;
  };
  // Only the last view and index are kept; earlier calls show up in the count alone.
  void Bind(const void* view, int32_t index) override {
    ++binds;
    boundView = view;
    boundIndex = index;
  }
  void Begin(const void* table, uint32_t lod) override { runs.push_back({table, lod, {}}); }
  // A Begin must come first, because the record goes to the newest run and back() has no meaning
  // on an empty vector.
  void AddInstance(const void* record, uint32_t bytes) override {
    const auto* b = static_cast<const uint8_t*>(record);
    runs.back().records.emplace_back(b, b + bytes);
  }
  void End() override { ++ends; }
  std::vector<Run> runs;
  int binds = 0, ends = 0;
  const void* boundView = nullptr;
  int32_t boundIndex = 0;
};

// Holds a star system with one ring, plus the batch sets and the recorder. The tests build cells
// on the ring, batch them into the sets, then emit the sets into the recorder or inspect them
// directly.
class RingCellBatchingTest : public ::testing::Test {
 protected:
  // The star and ring are both built against the system before Link is called on it.
  void SetUp() override {
    system_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    star_ = body_factory::MakeStar(nullptr, nullptr, system_.get());
    ring_ = body_factory::MakeRing(kBodyRing, nullptr, star_, system_.get(), 1.0e7, 2.0e7, 1000.0, Orbit());
    system_->Link();
  }
  // A cell at x with one model entry of two rocks.
  std::unique_ptr<RingCellRenderObject> Cell(double x, bool visibleNow, const omModelLods* model) {
    const double half[3] = {2500.0, 2500.0, 2500.0};
    const double centre[3] = {x, 0.0, 0.0};
    // Each record sits behind its own pointer, so the address handed to the render object stays
    // valid when the vector grows. The half extents give a box from x - 2500 to x + 2500, so cells
    // 5000 m apart touch.
    records_.push_back(std::make_unique<CellRecord>(ring_, CellKey{static_cast<int64_t>(x), 0, 0}, half, centre));
    auto cell = std::make_unique<RingCellRenderObject>(nullptr, nullptr, ring_, records_.back().get(), visibleNow);
    std::vector<CellModelEntry> entries(1);
    entries[0].model = model;
    // The model index goes into the batch key: with index 2, level 1 lands under 2 * 5 + 1 = 11.
    entries[0].modelIndex = 2;
    cell->Rocks().SetModelEntries(std::move(entries));
    for (float offset : {10.0f, 20.0f}) {
      cell->Rocks().Rocks().emplace_back();
      cell->Rocks().Rocks().back().SetModelEntryIndex(0);
      cell->Rocks().Rocks().back().Transform().translation = oVector4(static_cast<float>(x) + offset, 0.0f, 0.0f, 1.0f);
    }
    return cell;
  }
  // The camera `offset` metres along x from the cell's render place.
  RingCellBatchView ViewNear(const RingCellRenderObject& cell, float offset) const {
    // Row 3 of the render frame is the cell's place, so the offset is measured in the same space
    // as the distance that picks the level.
    const oMatrix44d frame = cell.Record()->BuildRenderFrame();
    RingCellBatchView view;
    view.cameraPosition = oVector4(static_cast<float>(frame.rows[3][0]) + offset, static_cast<float>(frame.rows[3][1]),
                                   static_cast<float>(frame.rows[3][2]), 1.0f);
    // The fixture's address only serves as an identity that Bind should receive unchanged.
    view.view = this;
    return view;
  }
  // Takes x as given, without going through a cell's render frame; use ViewNear where the exact
  // distance to a cell matters.
  RingCellBatchView ViewAt(float x) const {
    RingCellBatchView view;
    view.cameraPosition = oVector4(x, 0.0f, 0.0f, 1.0f);
    view.view = this;
    return view;
  }

  std::unique_ptr<StarSystem> system_;
  StarBody* star_;
  RingBody* ring_;
  ThreeLevelModel model_;
  std::vector<std::unique_ptr<CellRecord>> records_;
  // The sets map a key to a pointer to a model entry. Whatever owns the entry has to outlive the
  // emission or the clearing of the set.
  InstanceBatchSet opaque_, fading_;
  RecordingBatch batch_;
};

// Shows that a fully faded-in cell shares a batch with others of its model and level, while each
// fading cell needs its own batch because alpha belongs to the entry.
TEST_F(RingCellBatchingTest, FadedInCellsOfOneModelMergeAndFadingCellsStayApart) {
  auto a = Cell(1.5e7, true, &model_);
  auto b = Cell(1.5e7 + 5000.0, true, &model_);
  for (auto* cell : {a.get(), b.get()}) cell->AdvanceRocks(0.0f);
  const RingCellBatchView view = ViewAt(1.5e7f + 2500.0f);
  a->Batch(view, opaque_, fading_);
  b->Batch(view, opaque_, fading_);
  EXPECT_EQ(opaque_.size(), 1u);
  EXPECT_TRUE(fading_.empty());
  EmitBatchSets(opaque_, fading_, batch_, view.view);
  // Two binds for a single run: binding is not done per batch, and it happens even though the
  // fading set is empty.
  EXPECT_EQ(batch_.binds, 2);
  EXPECT_EQ(batch_.boundIndex, -1);
  EXPECT_EQ(batch_.boundView, view.view);
  ASSERT_EQ(batch_.runs.size(), 1u);
  // Two cells of two rocks each give four records in the one merged run.
  EXPECT_EQ(batch_.runs[0].records.size(), 4u);
  EXPECT_EQ(batch_.runs[0].records[0].size(), sizeof(RockInstanceOpaque));
  EXPECT_EQ(batch_.ends, 1);
  // Emission empties the set, which lets the same sets be filled again below.
  EXPECT_TRUE(opaque_.empty());

  // Two cells half-way through their fade: one batch each, with alpha.
  auto c = Cell(1.5e7, false, &model_);
  auto d = Cell(1.5e7 + 5000.0, false, &model_);
  for (auto* cell : {c.get(), d.get()}) {
    cell->AdvanceRocks(2.5f);  // the fog is in; the rocks start
    cell->AdvanceRocks(2.5f);
  }
  // The step that completes the fog also counts in full for the rocks, at 0.1 per second: (2.5 +
  // 2.5) * 0.1 = 0.5.
  ASSERT_FLOAT_EQ(c->Rocks().Fade(), 0.5f);
  c->Batch(view, opaque_, fading_);
  d->Batch(view, opaque_, fading_);
  EXPECT_TRUE(opaque_.empty());
  EXPECT_EQ(fading_.size(), 2u);
  // The recorder keeps adding runs, so the opaque run from the first half has to go before
  // counting again.
  batch_.runs.clear();
  EmitBatchSets(opaque_, fading_, batch_, view.view);
  ASSERT_EQ(batch_.runs.size(), 2u);
  for (const auto& run : batch_.runs) {
    ASSERT_EQ(run.records.size(), 2u);
    RockInstanceFading record;
    ASSERT_EQ(run.records[0].size(), sizeof(record));
    // The bytes are copied into a real record because a byte vector promises no alignment for the
    // struct. The size is asserted first so the copy cannot read past the end.
    std::memcpy(&record, run.records[0].data(), sizeof(record));
    EXPECT_FLOAT_EQ(record.alpha, 0.5f);
  }
}

TEST_F(RingCellBatchingTest, FadeValuesAtTheEdgesOfTheFadingSet) {
  struct Case {
    float steps[2];
    bool drawn;
    float alpha;
  };
  // The rocks gain 0.1 per second from the step in which the fog completes at 2.5 s. In the first
  // case both steps count: (2.5 + 7.45) * 0.1 = 0.995. In the second, 2.4999 s leaves the fog
  // unfinished, so only the last step counts: 0.0006 * 0.1 = 0.00006.
  const Case cases[] = {
      // Rock ratio 0.995: fading, but the entry already draws opaque.
      {{2.5f, 7.45f}, true, 1.0f},
      // Ratio 0.00006: alpha at or below 0.0001 is not drawn.
      {{2.4999f, 0.0006f}, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps[1]);
    auto cell = Cell(1.5e7, false, &model_);
    for (float dt : c.steps) cell->AdvanceRocks(dt);
    EXPECT_LT(cell->Rocks().Fade(), 1.0f);
    cell->Batch(ViewAt(1.5e7f), opaque_, fading_);
    // The set follows from the fade ratio being below 1, not from the alpha: the first case has
    // alpha 1 and still lands in the fading set.
    EXPECT_TRUE(opaque_.empty());
    ASSERT_EQ(fading_.size(), c.drawn ? 1u : 0u);
    if (c.drawn) {
      EXPECT_EQ(fading_.begin()->second->alpha, c.alpha);
    }
    // The entry belongs to this pass's cell, so the pointer is dropped before the cell is
    // destroyed and the next case counts from zero.
    fading_.clear();
  }
}

TEST_F(RingCellBatchingTest, TheLevelOfDetailFollowsTheSwitchDistances) {
  struct Case {
    float cameraOffset;
    uint32_t lod;
  };
  // The cell's place is its centre; three levels switch at 100, 200, 300.
  for (const Case& c : {Case{50.0f, 0}, Case{150.0f, 1}, Case{250.0f, 2}, Case{5000.0f, 2}}) {
    // An offset of 150 is past the 100 m switch but short of 200, giving level 1. At 5000 every
    // switch distance is passed and the last level, 2, is kept.
    SCOPED_TRACE(c.cameraOffset);
    auto cell = Cell(1.5e7, true, &model_);
    cell->AdvanceRocks(0.0f);
    cell->Batch(ViewNear(*cell, c.cameraOffset), opaque_, fading_);
    EXPECT_TRUE(cell->LodChosen());
    EXPECT_EQ(cell->Lod(), c.lod);
    ASSERT_EQ(opaque_.size(), 1u);
    // The key is the model index times five plus the level, so each level of a model gets a
    // separate batch: offset 150 gives 2 * 5 + 1 = 11.
    EXPECT_EQ(opaque_.begin()->first, 2u * 5u + c.lod);
    opaque_.clear();
  }
  // Without a model: level 0. The level is chosen once.
  auto bare = Cell(1.5e7, true, nullptr);
  bare->Batch(ViewAt(1.5e7f + 5000.0f), opaque_, fading_);
  EXPECT_EQ(bare->Lod(), 0u);
  auto once = Cell(1.5e7, true, &model_);
  once->Batch(ViewNear(*once, 0.0f), opaque_, fading_);
  // A fresh cell at this distance gets level 2, as in the table above; this one keeps the level
  // from its first batching.
  once->Batch(ViewNear(*once, 5000.0f), opaque_, fading_);
  EXPECT_EQ(once->Lod(), 0u);
}

TEST_F(RingCellBatchingTest, ACellWhoseBoxIsOutsideTheViewAddsNothing) {
  auto cell = Cell(1.5e7, true, &model_);
  cell->AdvanceRocks(0.0f);
  RingCellBatchView view = ViewNear(*cell, 0.0f);
  const float x = view.cameraPosition.x();
  // One plane, x <= w: 5000 m short of the cell's centre (its box is 2500
  // m about it), then 5000 m past it.
  for (const float w : {x - 5000.0f, x + 5000.0f}) {
    SCOPED_TRACE(w - x);
    FrustumPlanes planes;
    planes.SetCounts(1, 0);
    planes.planes[0] = oVector4(1.0f, 0.0f, 0.0f, w);
    // The planes live only for this pass of the loop, so the view must be pointed at the new ones
    // before each use.
    view.planes = &planes;
    cell->Batch(view, opaque_, fading_);
    // The box reaches 2500 m either side of the centre. A plane at x - 5000 leaves all of it
    // outside and one at x + 5000 all of it inside, so no case has the plane cutting the box.
    EXPECT_EQ(cell->IsVisible(view), w > x);
    EXPECT_EQ(opaque_.size(), w > x ? 1u : 0u);
    opaque_.clear();
  }
}

TEST_F(RingCellBatchingTest, EmissionClampsTheLevelAndSkipsModelsWithoutDrawingData) {
  ThreeLevelModel twoLevels;
  twoLevels.count = 2;
  ThreeLevelModel unloaded;
  unloaded.loaded = false;
  CellModelEntry far, missing;
  far.model = &twoLevels;
  // Level 2 does not exist in a model with two levels; emission has to lower it to 1, the last
  // one.
  far.lod = 2;
  far.transforms.push_back(oMatrix44::Identity());
  missing.model = &unloaded;
  missing.transforms.push_back(oMatrix44::Identity());
  // The sets are filled by hand here, bypassing the cells, and the two keys differ so that neither
  // entry replaces the other.
  opaque_[12] = &far;
  opaque_[20] = &missing;
  EmitBatchSets(opaque_, fading_, batch_, nullptr);
  ASSERT_EQ(batch_.runs.size(), 1u);
  EXPECT_EQ(batch_.runs[0].table, &twoLevels);
  EXPECT_EQ(batch_.runs[0].lod, 1u);
  // The skipped entry leaves the set too, rather than waiting for its model to load.
  EXPECT_TRUE(opaque_.empty());
}

TEST(RockOrientation, QuaternionsPackToSignedSixteenBitValues) {
  struct Case {
    oMatrix44 transform;
    int16_t packed[4];
  };
  oMatrix44 halfTurnX = oMatrix44::Identity();
  halfTurnX.rows[1] = oVector4(0.0f, -1.0f, 0.0f, 0.0f);
  halfTurnX.rows[2] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  // A quarter turn has the half angle 45 degrees, so z and w are both 0.70710678, and 0.70710678 *
  // 32767 = 23169.8 packs as 23170.
  oMatrix44 quarterTurnZ = oMatrix44::Identity();
  quarterTurnZ.rows[0] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  quarterTurnZ.rows[1] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
  const Case cases[] = {
      {oMatrix44::Identity(), {0, 0, 0, 32767}},
      {halfTurnX, {32767, 0, 0, 0}},
      {quarterTurnZ, {0, 0, 23170, 23170}},
  };
  for (const Case& c : cases) {
    int16_t packed[4];
    PackRockOrientation(c.transform, packed);
    // Signs are ignored because a quaternion and its negation describe the same rotation.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(std::abs(packed[i]), std::abs(c.packed[i])) << i;
  }
  // 1 packs as 32767 and -1 as -32767; values past [-1, 1] are clamped first.
  struct Lanes {
    oQuaternion q;
    int16_t packed[4];
  };
  // 0.5 * 32767 = 16383.5 lies half-way and goes away from zero, to 16384 or -16384. Signs are
  // compared here, since the quaternion is given directly.
  const Lanes lanes[] = {
      {oQuaternion(1.0f, -1.0f, 0.5f, -0.5f), {32767, -32767, 16384, -16384}},
      {oQuaternion(1.25f, -3.0f, 0.0f, 0.0f), {32767, -32767, 0, 0}},
  };
  for (const Lanes& l : lanes) {
    int16_t packed[4];
    PackRockQuaternion(l.q, packed);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(packed[i], l.packed[i]) << i;
  }
}

// Rotations of every kind FromMatrix tells apart (the trace, or the
// largest diagonal element in x, y or z), a frame that is not
// orthonormal, and frames that cannot give a quaternion.
std::vector<oMatrix44> VariedFrames() {
  // Five axes by six angles make 30 frames, and the three odd ones at the end make 33. The caller
  // relies on this leaving one over after groups of four.
  std::vector<oMatrix44> frames;
  const oVector4 axes[] = {oVector4(1, 0, 0), oVector4(0, 1, 0), oVector4(0, 0, 1), Normalise3(oVector4(1, 2, -2)),
                           Normalise3(oVector4(-3, 0.5f, 4))};
  for (const oVector4& axis : axes) {
    // The trace of a rotation is 1 + 2 cos(angle): about 0.74 at 1.7 but -0.18 at -2.2, and close
    // to -1 near a half turn. The angles therefore cover both signs of it.
    for (float angle : {0.0f, 0.3f, 1.7f, 3.1f, 3.14159265f, -2.2f}) {
      oMatrix44 m = oMatrix44::Identity();
      m.RotateAboutAxis(axis, angle);
      m.translation = oVector4(angle, -angle, 2.0f * angle, 1.0f);
      frames.push_back(m);
    }
  }
  // Index 8 is the second axis (six frames per axis) at its third angle: a turn of 1.7 about y,
  // whose first row is then made three times too long.
  oMatrix44 stretched = frames[8];
  stretched.rows[0] = stretched.rows[0] * 3.0f;
  frames.push_back(stretched);
  oMatrix44 zero = oMatrix44::Identity();
  zero.rows[0] = zero.rows[1] = zero.rows[2] = oVector4::Zero();
  frames.push_back(zero);
  oMatrix44 broken = oMatrix44::Identity();
  broken.rows[1] = oVector4(std::nanf(""), 0.0f, 1.0f, 0.0f);
  frames.push_back(broken);
  return frames;
}

TEST(RockOrientation, FramesPackedTogetherMatchEachFramePackedAlone) {
  const std::vector<oMatrix44> frames = VariedFrames();
  ASSERT_EQ(frames.size() % 4, 1u);  // the last pass is not full
  // One element more than there are frames, filled with 7s, acts as a guard behind the output.
  std::vector<std::array<int16_t, 4>> together(frames.size() + 1, {7, 7, 7, 7});
  PackRockOrientations(frames.data(), frames.size(), reinterpret_cast<int16_t(*)[4]>(together.data()));
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    int16_t alone[4];
    PackRockOrientation(frames[i], alone);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(together[i][k], alone[k]) << k;
  }
  // Nothing is written past the count.
  EXPECT_EQ(together.back(), (std::array<int16_t, 4>{7, 7, 7, 7}));
}

TEST(RockOrientation, QuaternionsPackedTogetherRoundAsEachAlone) {
  // Values whose scaled form lies half-way between two whole numbers round
  // away from zero, whichever of the two is even.
  std::vector<float> ties;
  // Dividing and multiplying back in float does not have to return the exact half, so only values
  // that do are kept as true ties.
  for (int n = 0; ties.size() < 4 && n < 32767; ++n) {
    const float v = (static_cast<float>(n) + 0.5f) / 32767.0f;
    if (v * 32767.0f == static_cast<float>(n) + 0.5f) ties.push_back(v);
  }
  ASSERT_EQ(ties.size(), 4u);
  const float nan = std::nanf("");
  // Six quaternions fill one group of four and leave two over. Besides ties they hold out-of-range
  // values, a negative zero, NaNs, and 0.00001526, which scales to just over 0.5.
  const std::vector<oQuaternion> quaternions = {
      oQuaternion(ties[0], -ties[1], ties[2], -ties[3]),
      oQuaternion(1.0f, -1.0f, 0.5f, -0.5f),
      oQuaternion(1.25f, -3.0f, 0.0f, -0.0f),
      oQuaternion(nan, 0.25f, -nan, 1.0e-6f),
      oQuaternion(0.70710678f, 0.0f, -0.70710678f, 0.00001526f),
      oQuaternion(-0.9999f, 0.0137f, 0.3f, 0.4f),
  };
  std::vector<std::array<int16_t, 4>> together(quaternions.size());
  PackRockQuaternions(quaternions.data(), quaternions.size(), reinterpret_cast<int16_t(*)[4]>(together.data()));
  for (size_t i = 0; i < quaternions.size(); ++i) {
    SCOPED_TRACE(i);
    int16_t alone[4];
    PackRockQuaternion(quaternions[i], alone);
    // For the NaN lanes this asks only that both ways agree; it does not fix which value they
    // give.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(together[i][k], alone[k]) << k;
  }
}

TEST_F(RingCellBatchingTest, EveryTransformIsEmittedWithItsPlaceAndOrientationAcrossRunsOfRecords) {
  // More transforms than one run of records holds, in both sets.
  std::vector<oMatrix44> transforms;
  // Each round adds 33 frames, so five rounds give 165, which are then cut to 150.
  while (transforms.size() < 150) {
    for (const oMatrix44& m : VariedFrames()) transforms.push_back(m);
  }
  transforms.resize(150);
  // The index becomes the x position, so a record that is lost, repeated or out of order shows up
  // at once. Such small whole numbers are exact in a float.
  for (size_t i = 0; i < transforms.size(); ++i) transforms[i].translation = oVector4(static_cast<float>(i), 1, 2, 1);
  for (bool fading : {false, true}) {
    SCOPED_TRACE(fading);
    // The entry is local to the pass; emission empties the set before it goes out of scope.
    CellModelEntry entry;
    entry.model = &model_;
    entry.transforms = transforms;
    entry.alpha = 0.25f;
    batch_.runs.clear();
    (fading ? fading_ : opaque_)[3] = &entry;
    EmitBatchSets(opaque_, fading_, batch_, nullptr);
    // However many chunks the records are sent in, they stay within one Begin and End.
    ASSERT_EQ(batch_.runs.size(), 1u);
    const auto& records = batch_.runs[0].records;
    ASSERT_EQ(records.size(), transforms.size());
    for (size_t i = 0; i < transforms.size(); ++i) {
      SCOPED_TRACE(i);
      int16_t alone[4];
      PackRockOrientation(transforms[i], alone);
      float position[3];
      int16_t orientation[4];
      // The two layouts are read into the same locals, so the checks on place and orientation
      // below serve both; only the fading record carries alpha.
      if (fading) {
        RockInstanceFading record;
        ASSERT_EQ(records[i].size(), sizeof(record));
        std::memcpy(&record, records[i].data(), sizeof(record));
        EXPECT_EQ(record.alpha, 0.25f);
        std::memcpy(position, record.position, sizeof position);
        std::memcpy(orientation, record.orientation, sizeof orientation);
      } else {
        RockInstanceOpaque record;
        ASSERT_EQ(records[i].size(), sizeof(record));
        std::memcpy(&record, records[i].data(), sizeof(record));
        std::memcpy(position, record.position, sizeof position);
        std::memcpy(orientation, record.orientation, sizeof orientation);
      }
      EXPECT_EQ(position[0], static_cast<float>(i));
      EXPECT_EQ(position[1], 1.0f);
      EXPECT_EQ(position[2], 2.0f);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(orientation[k], alone[k]) << k;
    }
  }
}

}  // namespace ring_cell_batching_test
