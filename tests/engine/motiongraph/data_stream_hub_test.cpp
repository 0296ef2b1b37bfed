/*
 * Drives a DataStreamHub directly, with small recording listeners in place of real consumers.
 * Producers register under a type, bone and name and receive a handle made of a stream key and a
 * producer index; they then set contributions, which the hub combines when a value is read.
 * Trigger and level listeners hear about changes when NotifyListeners runs, so the tests alternate
 * SetContribution and NotifyListeners. Streams appear with their first producer and vanish with
 * their last.
 */
#include "engine/motiongraph/data_stream_hub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class DataStreamHubTest : public ::testing::Test {
 protected:
  // The global symbol table must exist before the first oSymbol is made. The hubs are locals of
  // the test bodies, so they are gone before TearDown releases the table.
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }
  static oSymbol S(const char* text) { return oSymbol(oStringA(text)); }
};

// Additions and removals go into one list so that their relative order can be checked too.
struct Announcements : DataStreamHubListener {
  void StreamAdded(uint32_t key) override { calls.push_back("added " + std::to_string(key)); }
  void StreamRemoved(uint32_t key) override { calls.push_back("removed " + std::to_string(key)); }
  std::vector<std::string> calls;
};

struct Levels : DataStreamLevelListener {
  void OnRising(uint32_t) override { ++rises; }
  void OnFalling(uint32_t) override { ++falls; }
  int rises = 0, falls = 0;
};

// Keeps one entry per call, so a notification that reports no trigger at all can be told from one
// with a count of 0.
struct Triggers : DataStreamEventListener {
  void OnTrigger(uint32_t, float count, const float*) override { counts.push_back(count); }
  std::vector<float> counts;
};

TEST_F(DataStreamHubTest, StreamsShareKeysByNameAndGoWithTheirLastProducer) {
  DataStreamHub hub;
  Announcements hubListener;
  hub.AddListener(&hubListener);
  const DataStreamHandle a = hub.Register(S("Blend"), oSymbol(), S("Speed"));
  const DataStreamHandle b = hub.Register(S("Blend"), oSymbol(), S("Speed"));
  const DataStreamHandle c = hub.Register(S("Blend"), oSymbol(), S("Turn"));
  EXPECT_EQ(a.key, 0u);
  EXPECT_EQ(b.key, 0u);
  EXPECT_EQ(a.producer, 0u);
  EXPECT_EQ(b.producer, 1u);
  EXPECT_EQ(c.key, 1u);
  // b still produces the stream after this, so the removal is announced once, on the release of b.
  hub.Release(a);
  hub.Release(b);
  EXPECT_EQ(hub.Find(0), nullptr);
  // The smallest free key is taken again.
  EXPECT_EQ(hub.Register(S("Other"), oSymbol(), S("X")).key, 0u);
  EXPECT_EQ(hubListener.calls, (std::vector<std::string>{"added 0", "added 1", "removed 0", "added 0"}));
  Announcements late;
  // A listener that joins late is told at once about the streams that already live, in key order.
  hub.AddListener(&late);
  EXPECT_EQ(late.calls, (std::vector<std::string>{"added 0", "added 1"}));
}

TEST_F(DataStreamHubTest, ProducersCombineByModeWeightAndNormalisation) {
  struct Case {
    const char* what;
    uint32_t mode;
    bool weighted, normalise;
    float v0, w0, v1, w1;
    float expected;
  };
  const Case cases[] = {
      {"maximum", 1, false, false, 0.2f, 1, 0.7f, 1, 0.7f},
      {"maximum of negatives stays 0", 1, false, false, -0.2f, 1, -0.7f, 1, 0.0f},
      {"weighted normalised sum", 0, true, true, 0.2f, 0.5f, 0.7f, 1.0f, (0.1f + 0.7f) / 1.5f},
      {"plain sum", 0, false, false, 0.2f, 0.5f, 0.7f, 1.0f, 0.9f},
      {"largest absolute", 2, false, false, 0.3f, 1, -0.5f, 1, -0.5f},
      {"largest absolute, a later tie wins", 2, false, false, 0.5f, 1, -0.5f, 1, -0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataStreamHub hub;
    const DataStreamHandle p0 = hub.Register(S("Blend"), oSymbol(), S("Speed"));
    const DataStreamHandle p1 = hub.Register(S("Blend"), oSymbol(), S("Speed"));
    hub.SetContribution(p0, c.v0, c.w0, nullptr);
    hub.SetContribution(p1, c.v1, c.w1, nullptr);
    DataStreamCombine options;
    options.mode = c.mode;
    options.weighted = c.weighted;
    options.normalise = c.normalise;
    EXPECT_NEAR(hub.GetFloat(p0.key, nullptr, options), c.expected, 1e-6f);
  }
  DataStreamHub hub;
  // A key that no stream has reads as 0.
  EXPECT_EQ(hub.GetFloat(7, nullptr, DataStreamCombine{}), 0.0f);
}

TEST_F(DataStreamHubTest, TriggersCountFromAProducersSecondContribution) {
  DataStreamHub hub;
  const DataStreamHandle p = hub.Register(S("Trigger"), oSymbol(), S("Step"));
  Triggers triggers;
  hub.AddEventListener(&triggers, p.key, DataStreamCombine{});
  hub.SetContribution(p, 1.5f, 1.0f, nullptr);
  EXPECT_EQ(hub.GetFloat(p.key, nullptr, DataStreamCombine{}), 1.5f);
  // The first contribution has nothing before it to compare with, so 1.5 counts no trigger
  // although its floor is 1. The notification that follows must not call the listener, as the
  // expected list has no entry for it.
  EXPECT_EQ(hub.GetTriggerCount(p.key, nullptr, DataStreamCombine{}), 0.0f);
  hub.NotifyListeners();
  hub.SetContribution(p, 3.2f, 1.0f, nullptr);  // floor 3 - floor 1.5
  hub.NotifyListeners();
  const float wrap = 4.0f;  // a loop wrapped: 0.5 after 3.2 with a delta of 4 counts 1
  // The delta moves the previous value back by one cycle: 3.2 - 4 = -0.8 with floor -1, and floor
  // 0 of 0.5 minus -1 gives 1. Without it the count would come from 0 - 3.
  hub.SetContribution(p, 0.5f, 1.0f, &wrap);
  hub.NotifyListeners();
  EXPECT_EQ(triggers.counts, (std::vector<float>{2.0f, 1.0f}));
}

TEST_F(DataStreamHubTest, LevelListenersHearCrossingsOfOneHalfAndAFallOnRelease) {
  DataStreamHub hub;
  const DataStreamHandle p = hub.Register(S("Level"), oSymbol(), S("Gear"));
  Levels levels, normalised;
  DataStreamCombine options;
  hub.AddLevelListener(&levels, p.key, options);
  // Normalisation does not separate level groups, so both listeners share one group and hear the
  // same crossings.
  options.normalise = true;  // joins the same group
  hub.AddLevelListener(&normalised, p.key, options);
  EXPECT_EQ(hub.Find(p.key)->levelGroups.size(), 1u);
  // Rises at 0.6 and again at 0.5, as exactly one half counts as high; falls at 0.4. Going from
  // 0.6 to 0.9 stays high and reports nothing.
  for (float value : {0.2f, 0.6f, 0.9f, 0.4f, 0.5f}) {
    hub.SetContribution(p, value, 1.0f, nullptr);
    hub.NotifyListeners();
  }
  EXPECT_EQ(levels.rises, 2);
  EXPECT_EQ(levels.falls, 1);
  // The level is still high at 0.5, so removing the listener with this flag set sends it a closing
  // fall, and its rises and falls end up balanced at 2 each.
  hub.RemoveListener(&levels, p.key, true);
  EXPECT_EQ(levels.falls, 2);
  hub.RemoveListenerEverywhere(&levels, true);  // already gone: no second fall
  hub.NotifyListeners();
  EXPECT_EQ(levels.falls, 2);
  EXPECT_EQ(normalised.rises, 2);
}

TEST_F(DataStreamHubTest, BoneStreamsHoldTheirBoneWhileTheyLive) {
  // Knows one bone, Gear, as number 3 and answers -1 for others. It fills the whole transform with
  // the bone number, so a 3 in the output proves that the matrix came from here.
  struct Binder : MotionGraphBoneBinder {
    int32_t AcquireBone(const oSymbol& name) override {
      acquired.push_back(name.Text());
      return std::string(name.Text()) == "Gear" ? 3 : -1;
    }
    void ReleaseBone(int32_t bone) override { released.push_back(bone); }
    void GetBoneTransform(int32_t bone, float out[16]) override {
      for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(bone);
    }
    std::vector<std::string> acquired;
    std::vector<int32_t> released;
  } binder;
  // The hub is declared after binder and is therefore destroyed first, while the binder it points
  // to still exists; the plain stream is still registered at that point.
  DataStreamHub hub(&binder);
  const DataStreamHandle gear = hub.Register(S("Bone"), S("Gear"), S("Pos"));
  const DataStreamHandle none = hub.Register(S("Bone"), S("Nowhere"), S("Pos"));
  // Without a bone name the binder is not asked at all, which is why acquired holds two names for
  // three streams.
  const DataStreamHandle plain = hub.Register(S("Bone"), oSymbol(), S("Pos"));
  EXPECT_EQ(binder.acquired, (std::vector<std::string>{"Gear", "Nowhere"}));
  float transform[16];
  hub.GetFloat(gear.key, transform, DataStreamCombine{});
  EXPECT_EQ(transform[15], 3.0f);
  hub.GetFloat(plain.key, transform, DataStreamCombine{});
  EXPECT_EQ(transform[0], 1.0f);
  EXPECT_EQ(transform[15], 0.0f);  // the identity with a zero last row
  hub.Release(gear);
  hub.Release(none);
  // The -1 from the failed lookup must not be handed back to ReleaseBone, so the release of none
  // leaves no entry.
  EXPECT_EQ(binder.released, (std::vector<int32_t>{3}));
}

}  // namespace
