/*
 * Checks that a camera record enters itself into a global map under its name on construction and
 * takes itself out again on destruction. The map's own life is tied to its entries: the first one
 * creates it and the last one to leave frees it. Names are interned in a global symbol table,
 * whose reference counts the tests read to see that a record gives its name back. The remaining
 * tests cover moving a camera when its distance changes, growth of the bucket array, and records
 * made and destroyed on several threads at once.
 */
#include "src/core/maths/named_camera.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "src/core/text/string.h"
#include "tests/core/maths/maths_test_support.h"

namespace {

// Every test starts and must end with no record alive, so the global map is
// absent on both sides.
class NamedCameraTest : public EngineMathsTest {
 protected:
  void SetUp() override {
    // The table comes first because every camera name is interned in it. A failed ASSERT here
    // skips the test body, so no test runs on top of a record left over from an earlier one.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_FALSE(NamedCameraRegistry::HasMap());
  }
  void TearDown() override {
    // The locals of the test body are gone by now, so a map that still exists means a record
    // outlived its test. The table is released only after this check, once the records have given
    // their names back.
    EXPECT_FALSE(NamedCameraRegistry::HasMap());
    oSymbolTable::ReleaseGlobal();
  }

  // Looks the text up without building a string, so the check itself adds no reference. Handle 0
  // is what the lookup gives for text that is not interned, and it is answered with 0 rather than
  // passed to RefCount.
  static int32_t NameReferences(const char* text) {
    oSymbolTable* table = oSymbolTable::Global();
    const uint16_t handle = table->Find(text, table->Hash(text));
    return handle != 0 ? table->RefCount(handle) : 0;
  }
};

oMatrix44 Frame(oVector4 x, oVector4 y, oVector4 z, oVector4 t) {
  oMatrix44 m;
  m.rows[0] = x;
  m.rows[1] = y;
  m.rows[2] = z;
  m.translation = t;
  return m;
}

// Compares bit patterns rather than values, so 0 and −0 count as different and a copied row must
// match exactly.
void ExpectRowBits(oVector4 actual, oVector4 expected) {
  for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(actual.LaneBits(lane), expected.LaneBits(lane)) << "lane " << lane;
}

TEST_F(NamedCameraTest, EditorCameraIsRegisteredWithItsFieldsAndNameUntilDestroyed) {
  const oMatrix44 identity = oMatrix44::Identity();
  {
    // The inner block ends the camera's life before the last checks, which look at what its
    // destruction leaves behind.
    NamedCamera camera(kEditorDefaultCameraActivityCameraName, identity, 12.5f);

    EXPECT_EQ(camera.Self(), &camera);
    EXPECT_STREQ(camera.Name().Text(), "EditorDefaultCameraActivityCamera");
    // The record holds the only reference; reading Name() and Text() above has left none behind.
    EXPECT_EQ(NameReferences("EditorDefaultCameraActivityCamera"), 1);
    for (int row = 0; row < 4; ++row) ExpectRowBits(camera.Transform().Row(row), identity.Row(row));
    EXPECT_EQ(camera.InitialDistance(), 12.5f);
    EXPECT_EQ(camera.Distance(), 12.5f);

    EXPECT_TRUE(NamedCameraRegistry::HasMap());
    EXPECT_EQ(NamedCameraRegistry::Count(), 1u);
    EXPECT_EQ(NamedCameraRegistry::BucketCount(), 17u);
    EXPECT_EQ(NamedCameraRegistry::FindByHandle(camera.Name().Handle()), &camera);
    EXPECT_EQ(NamedCameraRegistry::Find("EditorDefaultCameraActivityCamera"), &camera);
    EXPECT_EQ(NamedCameraRegistry::Find("SomeOtherCamera"), nullptr);
    // The empty name has handle 0, which no record holds here, so the lookup must miss even though
    // the map exists.
    EXPECT_EQ(NamedCameraRegistry::Find(""), nullptr);

    // The owner moves the camera by copying a new frame in.
    const oMatrix44 moved =
        Frame(oVector4(0, 1, 0, 0), oVector4(-1, 0, 0, 0), oVector4(0, 0, 1, 0), oVector4(3, 4, 5, 1));
    // Only the frame's contents change. The map is keyed by the name's handle, so the record is
    // still found afterwards.
    camera.Transform().Assign(moved);
    for (int row = 0; row < 4; ++row) ExpectRowBits(camera.Transform().Row(row), moved.Row(row));
    EXPECT_EQ(NamedCameraRegistry::Find("EditorDefaultCameraActivityCamera"), &camera);
  }
  // Unregistered and the name released with the record.
  EXPECT_EQ(NameReferences("EditorDefaultCameraActivityCamera"), 0);
  // There is no map at this point, and the lookup must answer null instead of failing.
  EXPECT_EQ(NamedCameraRegistry::Find("EditorDefaultCameraActivityCamera"), nullptr);
}

TEST_F(NamedCameraTest, EmptyNameIsHandleZeroAndFoundByTheEmptyName) {
  NamedCamera camera(oStringA(), oMatrix44::Identity(), 1.0f);
  EXPECT_TRUE(camera.Name().IsEmpty());
  // Handle 0 works as an ordinary key in the map. It is also what a failed table lookup yields, so
  // Find has to tell those two cases apart.
  EXPECT_EQ(NamedCameraRegistry::FindByHandle(0), &camera);
  EXPECT_EQ(NamedCameraRegistry::Find(""), &camera);
  // A name that was never interned is not mistaken for the empty name.
  EXPECT_EQ(NamedCameraRegistry::Find("NeverInterned"), nullptr);
}

TEST_F(NamedCameraTest, MapIsCreatedWithTheFirstRecordAndFreedWithTheLast) {
  const oMatrix44 identity = oMatrix44::Identity();
  // Held by pointer so that the test can choose the moment and order of destruction.
  auto first = std::make_unique<NamedCamera>("First", identity, 1.0f);
  EXPECT_TRUE(NamedCameraRegistry::HasMap());
  EXPECT_EQ(NamedCameraRegistry::BucketCount(), 17u);
  auto second = std::make_unique<NamedCamera>("Second", identity, 2.0f);
  EXPECT_EQ(NamedCameraRegistry::Count(), 2u);

  first.reset();
  EXPECT_TRUE(NamedCameraRegistry::HasMap());
  EXPECT_EQ(NamedCameraRegistry::Count(), 1u);
  EXPECT_EQ(NamedCameraRegistry::Find("First"), nullptr);
  EXPECT_EQ(NamedCameraRegistry::Find("Second"), second.get());

  second.reset();
  EXPECT_FALSE(NamedCameraRegistry::HasMap());
  // With no map both counters read 0 instead of failing.
  EXPECT_EQ(NamedCameraRegistry::Count(), 0u);
  EXPECT_EQ(NamedCameraRegistry::BucketCount(), 0u);

  // A new first record builds a new map.
  NamedCamera again("First", identity, 1.0f);
  EXPECT_EQ(NamedCameraRegistry::BucketCount(), 17u);
  EXPECT_EQ(NamedCameraRegistry::Find("First"), &again);
}

// The first record to take a name keeps it. The later one still holds its own reference to the
// name, which is why the reference count is 2 while the map counts 1. Both orders of destruction
// are run because only one of the two records has an entry to remove.
TEST_F(NamedCameraTest, SecondRecordWithATakenNameIsNotRegistered) {
  const oMatrix44 identity = oMatrix44::Identity();
  struct Case {
    const char* label;
    bool destroyFirstEarly;
  };
  for (const Case& c : {Case{"second destroyed first", false}, Case{"first destroyed first", true}}) {
    SCOPED_TRACE(c.label);
    auto first = std::make_unique<NamedCamera>("Shared", identity, 1.0f);
    auto second = std::make_unique<NamedCamera>("Shared", identity, 2.0f);
    EXPECT_EQ(first->Name(), second->Name());
    EXPECT_EQ(NameReferences("Shared"), 2);
    EXPECT_EQ(NamedCameraRegistry::Count(), 1u);
    EXPECT_EQ(NamedCameraRegistry::Find("Shared"), first.get());

    if (!c.destroyFirstEarly) {
      // Its record is not in the map, so nothing is removed.
      second.reset();
      EXPECT_EQ(NamedCameraRegistry::Count(), 1u);
      EXPECT_EQ(NamedCameraRegistry::Find("Shared"), first.get());
      first.reset();
      EXPECT_FALSE(NamedCameraRegistry::HasMap());
    } else {
      // The only entry goes with the first record: the map is freed and the
      // surviving record stays unregistered.
      first.reset();
      EXPECT_FALSE(NamedCameraRegistry::HasMap());
      // The surviving record still keeps the name interned, so this null comes from the missing
      // entry and not from an unknown name.
      EXPECT_EQ(NamedCameraRegistry::Find("Shared"), nullptr);
      EXPECT_EQ(NameReferences("Shared"), 1);
      second.reset();
      EXPECT_FALSE(NamedCameraRegistry::HasMap());
    }
    EXPECT_EQ(NameReferences("Shared"), 0);
  }
}

TEST_F(NamedCameraTest, RegisterAndUnregisterAnswerWhetherTheyChangedTheMap) {
  NamedCamera camera("Registered", oMatrix44::Identity(), 1.0f);
  const uint16_t handle = camera.Name().Handle();
  // The handle is taken by the record itself: a second registration is
  // refused and leaves the entry.
  EXPECT_FALSE(NamedCameraRegistry::Register(&camera, handle));
  EXPECT_EQ(NamedCameraRegistry::Count(), 1u);

  // No object lives at this address, so Unregister has to recognise a record by its pointer alone,
  // without reading through it.
  NamedCamera* const stranger = reinterpret_cast<NamedCamera*>(uintptr_t{0x1000});
  EXPECT_FALSE(NamedCameraRegistry::Unregister(stranger));
  EXPECT_EQ(NamedCameraRegistry::FindByHandle(handle), &camera);

  // Taken out by hand, the record's own destruction finds nothing to remove.
  EXPECT_TRUE(NamedCameraRegistry::Unregister(&camera));
  EXPECT_FALSE(NamedCameraRegistry::HasMap());
  EXPECT_FALSE(NamedCameraRegistry::Unregister(&camera));
  // Registering while no map exists builds a new one, back at 17 buckets. The camera's destructor
  // then removes this entry, and the check in TearDown depends on that.
  EXPECT_TRUE(NamedCameraRegistry::Register(&camera, handle));
  EXPECT_EQ(NamedCameraRegistry::BucketCount(), 17u);
}

// The focus is F = T + old·Z. Keeping it gives T' = F − new·Z, so with T at z = 5, old 10 and new
// 20, F is at z = 15 and the camera goes to z = −5. Without keeping it T stays put and the focus
// moves instead.
TEST_F(NamedCameraTest, SetDistanceSlidesAlongZOnlyWhenKeepingTheFocus) {
  struct Case {
    const char* label;
    oVector4 z;
    oVector4 position;
    float oldDistance;
    float newDistance;
    bool keep;
    oVector4 expected;
  };
  const oVector4 alongZ(0, 0, 1, 0);
  const oVector4 tilted(0, 0.6f, 0.8f, 0);
  const Case cases[] = {
      {"worked value, keep", alongZ, oVector4(0, 0, 5, 1), 10, 20, true, oVector4(0, 0, -5, 1)},
      {"worked value, no keep", alongZ, oVector4(0, 0, 5, 1), 10, 20, false, oVector4(0, 0, 5, 1)},
      {"closer, keep", alongZ, oVector4(0, 0, 5, 1), 10, 4, true, oVector4(0, 0, 11, 1)},
      // F = (1, 2, 3) + 4·Z = (1, 4.4, 6.2); T = F − 9·Z = (1, −1, −1).
      {"tilted axis, keep", tilted, oVector4(1, 2, 3, 1), 4, 9, true, oVector4(1, -1, -1, 1)},
      {"same distance, keep", tilted, oVector4(1, 2, 3, 1), 4, 4, true, oVector4(1, 2, 3, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Both Z axes used are perpendicular to world X, so the cross product completes an orthonormal
    // frame. The tilted Z (0, 0.6, 0.8) gives Y = (0, 0.8, −0.6).
    const oMatrix44 start = Frame(oVector4(1, 0, 0, 0), Cross3(c.z, oVector4(1, 0, 0, 0)), c.z, c.position);
    NamedCamera camera("Mover", start, c.oldDistance);
    const oVector4 focus = start.translation + c.z * c.oldDistance;

    camera.SetDistance(c.newDistance, c.keep);

    EXPECT_EQ(camera.Distance(), c.newDistance);
    EXPECT_EQ(camera.InitialDistance(), c.oldDistance);
    ExpectNear4(camera.Transform().translation, c.expected.x(), c.expected.y(), c.expected.z(), c.expected.w(), 1e-5f);
    if (c.keep) {
      const oVector4 newFocus = camera.Transform().translation + c.z * c.newDistance;
      ExpectNear3(newFocus, focus.x(), focus.y(), focus.z(), 1e-5f);
    }
    // Sliding may change only the translation, so the three axes must keep their exact bits.
    for (int row = 0; row < 3; ++row) ExpectRowBits(camera.Transform().rows[row], start.rows[row]);
  }
}

TEST_F(NamedCameraTest, RepeatedSetDistanceKeepsTheInitialDistanceAndTheFocus) {
  NamedCamera camera(
      "Zoom", Frame(oVector4(1, 0, 0, 0), oVector4(0, 1, 0, 0), oVector4(0, 0, 1, 0), oVector4(0, 0, 5, 1)), 10.0f);
  // The focus stays at z = 5 + 10 = 15, so the camera passes through z = −5, 12.5 and 8 and
  // returns to 5.
  for (float d : {20.0f, 2.5f, 7.0f, 10.0f}) camera.SetDistance(d, true);
  EXPECT_EQ(camera.InitialDistance(), 10.0f);
  EXPECT_EQ(camera.Distance(), 10.0f);
  ExpectNear4(camera.Transform().translation, 0, 0, 5, 1, 1e-6f);
  // Without keeping the focus, the next keep works from the moved focus.
  camera.SetDistance(1.0f, false);
  // The step to distance 1 left the camera at z = 5 and brought the focus to z = 6. Keeping that
  // focus at distance 3 puts the camera at z = 3.
  camera.SetDistance(3.0f, true);
  ExpectNear4(camera.Transform().translation, 0, 0, 3, 1, 1e-6f);
}

TEST_F(NamedCameraTest, MapGrowsWhenTheCountReachesTheBucketCount) {
  // 17 + 8 + 1 = 26 → 29; 29 + 14 + 1 = 44 → 47.
  struct Step {
    size_t records;
    uint32_t buckets;
  };
  // The steps stand on both sides of each threshold: 16 records still fit 17 buckets and the 17th
  // brings 29; 28 fit those and the 29th brings 47.
  const Step steps[] = {{1, 17}, {16, 17}, {17, 29}, {28, 29}, {29, 47}};
  const oMatrix44 identity = oMatrix44::Identity();
  std::vector<std::unique_ptr<NamedCamera>> cameras;
  for (const Step& step : steps) {
    // Records pile up from step to step, so each growth has to carry the existing entries over.
    while (cameras.size() < step.records) {
      char name[32];
      std::snprintf(name, sizeof name, "Camera%zu", cameras.size());
      cameras.push_back(std::make_unique<NamedCamera>(name, identity, 1.0f));
    }
    SCOPED_TRACE(step.records);
    EXPECT_EQ(NamedCameraRegistry::Count(), step.records);
    EXPECT_EQ(NamedCameraRegistry::BucketCount(), step.buckets);
  }
  // Every record is found by its name after the rebuilds.
  for (size_t i = 0; i < cameras.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Camera%zu", i);
    EXPECT_EQ(NamedCameraRegistry::Find(name), cameras[i].get()) << name;
  }
  // The map keeps its size while shrinking and goes with the last record.
  while (cameras.size() > 1) {
    cameras.erase(cameras.begin());
    EXPECT_EQ(NamedCameraRegistry::Count(), cameras.size());
  }
  EXPECT_EQ(NamedCameraRegistry::BucketCount(), 47u);
  cameras.clear();
}

TEST_F(NamedCameraTest, ThreadsCreateAndDestroyRecordsConcurrently) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 1500;
  const oMatrix44 identity = oMatrix44::Identity();
  std::atomic<int> failures{0};
  // Holds the threads back until all have been started, so that their rounds overlap.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      const std::string own = "ThreadCamera" + std::to_string(t);
      for (int round = 0; round < kRounds; ++round) {
        NamedCamera mine(own.c_str(), identity, static_cast<float>(round));
        // Nobody else uses this name: the record must be the registered one.
        if (NamedCameraRegistry::FindByHandle(mine.Name().Handle()) != &mine) failures.fetch_add(1);
        // Whether this one is registered depends on the other threads; the
        // map must stay while any record is registered.
        auto shared = std::make_unique<NamedCamera>("SharedThreadCamera", identity, 1.0f);
        // The thread's own record is registered for the whole round, so the map must exist here
        // whatever the other threads are destroying.
        if (!NamedCameraRegistry::HasMap()) failures.fetch_add(1);
        if (round % 2 == 0) shared.reset();
      }
    });
  }
  go.store(true);
  // Only after the joins are all records gone, which the checks on the map and the reference
  // counts need.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_FALSE(NamedCameraRegistry::HasMap());
  EXPECT_EQ(NameReferences("SharedThreadCamera"), 0);
  EXPECT_EQ(NameReferences("ThreadCamera0"), 0);
}

}  // namespace
