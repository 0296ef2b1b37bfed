/*
 * Checks how per-level weights turn one input into stream priorities, and how sets of stream
 * requests carry those priorities. The first two tests cover the weight table alone: its formula,
 * then its reading from a record in the resource arena. The rest build requests for the "Hull"
 * parts of a fake provider, add them to a set and apply an input, then read the result back from
 * the requests or the shared streams. Several requests can sit on one stream, so request counts
 * show which arrays, sets, copies and children still hold it.
 */
#include "engine/streaming/stream_request_set.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/streaming/resource_streaming_component.h"
#include "engine/streaming/stream_lod_weights.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/streaming/streaming_fixture.h"

namespace {

using streaming_test::FakeProvider;
using streaming_test::SymbolScope;

TEST(StreamLODWeightsTest, LevelValues) {
  const float small[] = {0.05f};
  const StreamLODWeights textures(small, 1);
  const float zero[] = {0.0f, 1.0f};
  const StreamLODWeights squared(zero, 2);
  struct Case {
    const StreamLODWeights* table;
    uint32_t level;
    float s;
    float value;
  };
  // With weight w and input s a level gets ((1 - w) * s + w) * s. For w = 0.05 and s = 0.5 that is
  // (0.475 + 0.05) * 0.5 = 0.2625. Weight 1 gives s itself and weight 0 gives s squared. A level
  // past the table's end, or a null table, also gives s.
  const Case cases[] = {
      {&textures, 0, 0.5f, 0.2625f}, {&textures, 1, 0.5f, 0.5f}, {&textures, 3, 0.5f, 0.5f}, {nullptr, 0, 0.3f, 0.3f},
      {&squared, 0, 0.5f, 0.25f},    {&squared, 1, 0.5f, 0.5f},  {&squared, 0, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_FLOAT_EQ(StreamLODWeights::LevelValue(c.table, c.level, c.s), c.value);
  }
}

TEST(StreamLODWeightsTest, RecordsAreCheckedBeforeReading) {
  ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
  {
    ResourceArena* arena = ResourceArena::Get();
    // One block: the record, then four floats.
    constexpr size_t kBlock = sizeof(StreamLODWeightsRecord) + 4 * sizeof(float);
    void* block = arena->Allocate(kBlock);
    ASSERT_NE(block, nullptr);
    auto* record = static_cast<StreamLODWeightsRecord*>(block);
    auto* data = reinterpret_cast<float*>(record + 1);
    data[0] = 0.05f;
    data[1] = 0.5f;
    data[2] = 2.0f;
    data[3] = 3.0f;
    // Restores both arrays to two entries with a capacity of four. The factors start at the third
    // float, so their two entries end exactly at the block's end; the read accepts this because
    // the bounds check goes by count, not capacity.
    const auto good = [&] {
      record->weights = {4, 0, 2, Ptr32<const float>(data)};
      record->factors = {4, 0, 2, Ptr32<const float>(data + 2)};
    };
    good();
    StreamLODWeights read;
    oStringA error;
    ASSERT_TRUE(StreamLODWeights::FromRecord(block, kBlock, &read, &error)) << error.Text();
    ASSERT_EQ(read.Count(), 2u);
    EXPECT_EQ(read.Weight(1), 0.5f);
    EXPECT_EQ(read.Factor(0), 2.0f);

    // Reserved but never handed out: reading there would fault.
    const uint32_t lastOffset = static_cast<uint32_t>(arena->CapacityBytes() - 4);
    struct Case {
      const char* what;
      void (*spoil)(StreamLODWeightsRecord*, uint32_t);
      const char* message;
    };
    const Case cases[] = {
        {"count beyond capacity", [](StreamLODWeightsRecord* r, uint32_t) { r->weights.count = 5; },
         "StreamLODWeights weights: count 5 beyond capacity 4"},
        {"data outside the arena",
         [](StreamLODWeightsRecord* r, uint32_t) { r->factors.data = Ptr32<const float>::FromOffset(0xFFFFFFF0u); },
         "StreamLODWeights factors: data of 2 entries outside its block"},
        {"data in the arena but not in the block",
         [](StreamLODWeightsRecord* r, uint32_t last) {
           r->weights.data = Ptr32<const float>::FromOffset(last);
           r->weights.capacity = r->weights.count = 4;
         },
         "StreamLODWeights weights: data of 4 entries outside its block"},
        {"data running past the block's end",
         [](StreamLODWeightsRecord* r, uint32_t) {
           // Starts at the last of the four floats, so the first entry fits and the second would
           // lie just past the block.
           r->factors.data = Ptr32<const float>(reinterpret_cast<float*>(r + 1) + 3);
         },
         "StreamLODWeights factors: data of 2 entries outside its block"},
        {"null data with a count", [](StreamLODWeightsRecord* r, uint32_t) { r->weights.data = nullptr; },
         "StreamLODWeights weights: data of 2 entries outside its block"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // Each case spoils the record in place, so it has to be made valid again first, or the
      // previous case's damage could produce the error.
      good();
      c.spoil(record, lastOffset);
      // One entry, where a good read gives two: a failed read that wrote to its output would show
      // in the count.
      StreamLODWeights untouched(data, 1);
      EXPECT_FALSE(StreamLODWeights::FromRecord(block, kBlock, &untouched, &error));
      EXPECT_STREQ(error.Text(), c.message);
      EXPECT_EQ(untouched.Count(), 1u);
    }
    good();
    // The copy's data pointers still lead into the block, but the copy itself is on the stack, so
    // the block address is what gets refused.
    StreamLODWeightsRecord outside = *record;
    EXPECT_FALSE(StreamLODWeights::FromRecord(&outside, sizeof(outside), &read, &error));
    EXPECT_STREQ(error.Text(), "StreamLODWeights: block outside the resource arena or too small");
    EXPECT_FALSE(StreamLODWeights::FromRecord(block, sizeof(StreamLODWeightsRecord) - 1, &read, &error));
    EXPECT_EQ(read.Count(), 2u);  // still what the good read gave
    // The block goes back before the arena stops, and the scope keeps the arena pointer from being
    // used after that.
    arena->Free(block);
  }
  ResourceArena::Stop();
}

// Sets over a fake provider with "Hull_L0".."Hull_L2" through the
// streaming component's service.
class RequestSetTest : public testing::Test {
 protected:
  void SetUp() override {
    provider_ = new FakeProvider("Ships", group_);
    provider_->AddRef();
    for (const char* name : {"Hull_L0", "Hull_L1", "Hull_L2"}) provider_->AddPart(name, {10, 10});
  }
  void TearDown() override {
    // Sets and requests are locals of the test bodies and are already gone here. The component
    // goes next, while the fixture's reference still keeps the provider alive.
    component_.reset();
    provider_->Release();
  }
  // The caller owns the returned array. The result is null when `require` is set and no level of
  // `base` exists.
  std::unique_ptr<StreamLODRequests> Build(const char* base, uint32_t levels, bool require) {
    return std::unique_ptr<StreamLODRequests>(
        StreamRequestSet::BuildLODRequests(component_.get(), group_, provider_, base, levels, require));
  }
  // Finds the component's stream for a part through a short-lived request. That request ends on
  // return, so it does not add to the counts the tests read.
  ResourceStream* Bound(const char* part) {
    StreamRequest probe;
    component_->GetStreamRequest(probe, group_, provider_, oStringA(part));
    return probe.Stream();
  }

  // Declared first so that it is constructed before `group_` makes its symbol and destroyed after
  // it.
  SymbolScope symbols_;
  oSymbol group_{oStringA("Models")};
  FakeProvider* provider_ = nullptr;
  std::unique_ptr<ResourceStreamingComponent> component_ =
      std::make_unique<ResourceStreamingComponent>(nullptr, nullptr);
};

TEST_F(RequestSetTest, BuildLevelsAndRequireFlag) {
  EXPECT_EQ(Build("Engine", 3, true), nullptr);
  EXPECT_FALSE(StreamRequestSet::HasAnyLevel(provider_, "Engine", 3));
  EXPECT_TRUE(StreamRequestSet::HasAnyLevel(provider_, "Hull", 1));
  EXPECT_FALSE(StreamRequestSet::HasAnyLevel(provider_, "Hull", 0));

  // Without the require flag, missing parts still give one record per level, with dummy streams in
  // place of null pointers.
  std::unique_ptr<StreamLODRequests> missing = Build("Engine", 2, false);
  ASSERT_NE(missing, nullptr);
  ASSERT_EQ(missing->Count(), 2u);
  EXPECT_TRUE((*missing)[0].request.Stream()->IsDummy());
  EXPECT_TRUE((*missing)[1].probe->IsDummy());

  std::unique_ptr<StreamLODRequests> hull = Build("Hull", 3, true);
  ASSERT_NE(hull, nullptr);
  for (uint32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const StreamLODRequest& record = (*hull)[k];
    EXPECT_STREQ(record.request.Stream()->Name().Text(), oStringA::FromFormat("Hull_L%u", k).Text());
    EXPECT_EQ(record.request.Stream(), Bound(record.request.Stream()->Name().Text()));
    EXPECT_STREQ(record.probe->Name().Text(), record.request.Stream()->Name().Text());
    EXPECT_NE(record.probe.Get(), record.request.Stream());  // the provider's own stream
  }
}

TEST_F(RequestSetTest, CopiesDoubleRequestsAndChildrenFollowTheirParent) {
  std::unique_ptr<StreamLODRequests> hull = Build("Hull", 3, true);
  const float weights[] = {0.05f, 1.0f, 1.0f};
  // The set keeps a pointer to this table, as the GroupWeights checks show, so the table has to
  // outlive the set and its copies.
  const StreamLODWeights table(weights, 3);
  ResourceStream* l0 = (*hull)[0].request.Stream();
  {
    StreamRequestSet set;
    EXPECT_TRUE(set.InHub());
    set.AddGroup(*hull, &table);
    EXPECT_EQ(l0->RequestCount(), 2u);  // the built array and the set
    // The set holds requests of its own, so the built array can go at once; only its own request
    // leaves the count.
    hull.reset();
    EXPECT_EQ(l0->RequestCount(), 1u);
    set.ApplyLODWeights(0.5f);
    EXPECT_FLOAT_EQ(l0->Priority(), 0.2625f);
    {
      StreamRequestSet copy(set);
      EXPECT_TRUE(copy.InHub());
      EXPECT_EQ(l0->RequestCount(), 2u);
      EXPECT_EQ(copy.Input(), 0.5f);
      EXPECT_EQ(copy.GroupWeights(0), &table);
      copy.ApplyLODWeights(1.0f);
      // Two requests are now on the stream, at 0.2625 and 1.0. It reports the higher one, not
      // their sum.
      EXPECT_FLOAT_EQ(l0->Priority(), 1.0f);
    }
    EXPECT_EQ(l0->RequestCount(), 1u);
    EXPECT_FLOAT_EQ(l0->Priority(), 0.2625f);  // the copy's request went with it

    // A child: not in the hub, driven by its parent with its weights.
    StreamRequestSet detail;
    std::unique_ptr<StreamLODRequests> again = Build("Hull", 3, true);
    detail.AddGroup(*again, nullptr);
    again.reset();
    // The set stores a copy of `detail` and returns a pointer to that copy. The group was added
    // without weights, so the child takes the parent's table.
    StreamRequestSet* child = set.AddChild(detail);
    EXPECT_FALSE(child->InHub());
    EXPECT_EQ(child->GroupWeights(0), &table);
    EXPECT_EQ(l0->RequestCount(), 3u);  // set, detail and the child
    set.ApplyLODWeights(0.25f);
    EXPECT_EQ(child->Input(), 0.25f);
    // Level 0 worked out by hand: (0.2375 + 0.05) * 0.25 = 0.071875. Level 2 has weight 1 and so
    // gets the plain 0.25.
    const float expected = ((1.0f - 0.05f) * 0.25f + 0.05f) * 0.25f;
    EXPECT_FLOAT_EQ(child->GroupRequests(0)[0].request.Priority(), expected);
    EXPECT_FLOAT_EQ(child->GroupRequests(0)[2].request.Priority(), 0.25f);
    EXPECT_FLOAT_EQ(detail.GroupRequests(0)[0].request.Priority(), 0.0f);  // the original is untouched
    // Destroys the child and its requests, so `child` must not be used from here on. The set and
    // `detail` remain on the stream.
    set.ClearChildren();
    EXPECT_EQ(l0->RequestCount(), 2u);
  }
  EXPECT_EQ(Bound("Hull_L0")->RequestCount(), 0u);
}

TEST_F(RequestSetTest, HubPassGivesLateRequestsTheStoredInput) {
  StreamRequestSet set;
  // The input is stored although the set has no groups yet. Adding a group does not apply it, so
  // the new requests stay at 0 until the hub pass.
  set.ApplyLODWeights(0.75f);
  std::unique_ptr<StreamLODRequests> hull = Build("Hull", 3, true);
  set.AddGroup(*hull, nullptr);
  hull.reset();
  EXPECT_EQ(set.GroupRequests(0)[1].request.Priority(), 0.0f);
  RunStreamingPasses(0.016f);
  for (uint32_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(set.GroupRequests(0)[k].request.Priority(), 0.75f);
}

// Only levels 0 to 3 are weighted, even when the table has more entries. With weight 0 and input
// 0.5, level 3 gets 0.5 * 0.5 = 0.25, while level 4 gets 0.5 despite its own entry of 0.
TEST_F(RequestSetTest, LevelsPastTheFourthGetTheInput) {
  provider_->AddPart("Hull_L3", {1, 1});
  provider_->AddPart("Hull_L4", {1, 1});
  std::unique_ptr<StreamLODRequests> hull = Build("Hull", 5, true);
  const float weights[] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  const StreamLODWeights table(weights, 5);
  StreamRequestSet set;
  set.AddGroup(*hull, &table);
  set.ApplyLODWeights(0.5f);
  EXPECT_FLOAT_EQ(set.GroupRequests(0)[3].request.Priority(), 0.25f);
  EXPECT_FLOAT_EQ(set.GroupRequests(0)[4].request.Priority(), 0.5f);
}

}  // namespace
