/*
 * Covers a contact's life as data, then the stream that carries it. A contact is set up from a
 * world point, normal and depth, and the measuring functions must give these back from the two
 * bodies' transforms, also after its sides are swapped. Further tests fix when two contacts count
 * as the same one and when an old one may be kept. In the stream, each writer stages its bytes
 * privately through Reserve and Commit, and Flush moves them as one block into an area shared by
 * all writers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/contact.h"
#include "engine/physics/contact_operations.h"
#include "engine/physics/contact_stream.h"
#include "engine/physics/persistent_manifold.h"

using namespace oPhysics;

namespace {

oMatrix44 TurnedAboutZ(float angle, oVector4 at) {
  oMatrix44 m = oMatrix44::Identity();
  const float c = std::cos(angle), s = std::sin(angle);
  m.rows[0] = oVector4(c, s, 0, 0);
  m.rows[1] = oVector4(-s, c, 0, 0);
  m.translation = SetW(at, 1.0f);
  return m;
}

void ExpectNear(oVector4 a, oVector4 b, float tolerance) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a.Lane(i), b.Lane(i), tolerance) << i;
}

TEST(ContactRecord, InitSwapAndMeasure) {
  // The bodies are turned by different angles and moved apart, so mixing up the two frames
  // anywhere would change the results.
  BodyKind1 a(TurnedAboutZ(0.3f, oVector4(1, 2, 3)));
  BodyKind1 b(TurnedAboutZ(-1.1f, oVector4(-2, 0, 1)));
  const oVector4 point(0.5f, 1.0f, 2.0f);
  const oVector4 normal = Normalise3(oVector4(1, 2, -0.5f));
  Contact c{};
  // Set before InitContact to show that it leaves the part id alone; the swap below then carries
  // it to side B.
  c.partIdA = 7;
  InitContact(&c, point, normal, 0.25f, 1, &a, &b, nullptr, nullptr, a.transform, b.transform);
  EXPECT_EQ(c.partIdA, 7u);
  EXPECT_EQ(c.carried, nullptr);
  EXPECT_NEAR(ContactDepth(c, a.transform, b.transform), 0.25f, 1e-5f);
  ExpectNear(ContactWorldNormal(c), normal, 1e-5f);
  ExpectNear(ContactWorldPoint(c, a.transform, b.transform), point, 1e-5f);
  SwapSidesInPlace(&c);
  EXPECT_EQ(c.bodyA, &b);
  EXPECT_EQ(c.partIdB, 7u);
  // After the swap the transforms must be passed in the new order too. The depth stays the same,
  // and only the normal changes sign.
  EXPECT_NEAR(ContactDepth(c, b.transform, a.transform), 0.25f, 1e-5f);
  ExpectNear(ContactWorldNormal(c), oVector4::Zero() - normal, 1e-5f);
  // Against the world (no body B): identity frame.
  Contact w{};
  InitContact(&w, point, normal, 0.1f, 0, &a, nullptr, nullptr, nullptr, a.transform, oMatrix44::Identity());
  ExpectNear(ContactWorldNormal(w), normal, 1e-6f);
}

TEST(ContactRecord, MatchingTolerance) {
  BodyKind1 a(oMatrix44::Identity());
  BodyKind1 b(oMatrix44::Identity());
  Contact old{};
  old.bodyA = &a;
  old.bodyB = &b;
  struct Case {
    float shiftA, shiftB;
    uint32_t feature;
    bool matches;
  };
  // Each side is held to the tolerance on its own: 0.09 on both passes, though together they come
  // to about 0.127. The limit itself is out, as 0.1 against 0.1 fails, and a different feature
  // fails even with equal points.
  const Case cases[] = {
      {0.09f, 0.09f, 0, true}, {0.1f, 0.0f, 0, false}, {0.0f, 0.1f, 0, false}, {0.0f, 0.0f, 1, false}};
  for (const Case& c : cases) {
    Contact now = old;
    now.pointA = oVector4(c.shiftA, 0, 0, 0);
    now.pointB = oVector4(0, 0, c.shiftB, 0);
    now.feature = c.feature;
    EXPECT_EQ(ContactsMatch(old, now, 0.1f), c.matches) << c.shiftA << " " << c.shiftB;
  }
}

TEST(ContactRecord, StillValidByDepthDriftAndAllowance) {
  BodyKind1 a(oMatrix44::Identity());
  BodyKind1 b(oMatrix44::Identity());
  PersistentManifold m{};
  // The two distance limits are squares: 0.09 is 0.3 squared, so 0.29 passes and 0.31 fails, and
  // 0.005625 is 0.075 squared, so a drift of 0.08 fails. The allowance is a plain depth and helps
  // feature 1 only: there -0.005 passes and -0.008 does not, while feature 0 already fails at 0.
  m.maxPointDistance = 0.09f;
  m.maxTangentialDrift = 0.005625f;
  m.separationAllowance = -0.0075f;
  struct Case {
    float depth;  // along +y, B's point above A's point when positive
    float drift;  // along x
    uint32_t feature;
    bool valid;
  };
  const Case cases[] = {{0.05f, 0, 0, true},      {0.0f, 0, 0, false}, {-0.005f, 0, 1, true}, {-0.008f, 0, 1, false},
                        {0.05f, 0.08f, 0, false}, {0.29f, 0, 0, true}, {0.31f, 0, 0, false}};
  for (const Case& c : cases) {
    Contact k{};
    k.bodyA = &a;
    k.bodyB = &b;
    k.feature = c.feature;
    k.normal = oVector4(0, 1, 0, 0);
    k.pointA = oVector4(0, 0, 0, 0);
    // The normal is +y, so y is the depth and x is pure sideways drift.
    k.pointB = oVector4(c.drift, c.depth, 0, 0);
    EXPECT_EQ(IsStillValid(k, m), c.valid) << c.depth << " " << c.drift;
  }
}

TEST(ContactStream, BlocksLandWholeAndAFullAreaDropsOnce) {
  std::vector<uint8_t> area(100);
  ContactStreamArea stream;
  stream.Reset(area.data(), area.data() + area.size());
  auto first = std::make_unique<ContactStreamWriter>(&stream);
  auto second = std::make_unique<ContactStreamWriter>(&stream);
  std::memset(first->Reserve(60), 1, 60);
  first->Commit(60);
  std::memset(second->Reserve(48), 2, 48);
  second->Commit(48);
  first->Flush();
  second->Flush();  // 60 + 48 > 100: dropped
  EXPECT_EQ(second->Staged(), 0u);
  EXPECT_EQ(stream.droppedBlocks.load(), 1u);
  // The dropped block must leave the cursor at 60. Otherwise the 40 bytes that follow, which end
  // exactly at 100, would not fit.
  EXPECT_EQ(stream.Cursor(), area.data() + 60);
  std::memset(second->Reserve(40), 3, 40);
  second->Commit(40);
  second->Flush();  // exactly fits
  EXPECT_EQ(stream.Cursor(), area.data() + 100);
  EXPECT_EQ(area[59], 1);
  EXPECT_EQ(area[60], 3);
  EXPECT_EQ(area[99], 3);
  EXPECT_TRUE(stream.reported.load());
}

// Four writers flushing at once: every block lands whole, none overlap.
TEST(ContactStream, ConcurrentFlushesShareTheCursor) {
  constexpr int kThreads = 4;
  constexpr int kBlocks = 200;
  constexpr uint32_t kBlock = 96;
  // The area has room for exactly the 800 blocks, 76800 bytes, so space claimed twice would show
  // up as a drop.
  std::vector<uint8_t> area(kThreads * kBlocks * kBlock);
  ContactStreamArea stream;
  stream.Reset(area.data(), area.data() + area.size());
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run; the stream is
    // shared by reference and outlives them through the joins below.
    threads.emplace_back([&stream, t] {
      auto writer = std::make_unique<ContactStreamWriter>(&stream);
      for (int k = 0; k < kBlocks; ++k) {
        std::memset(writer->Reserve(kBlock), t + 1, kBlock);
        writer->Commit(kBlock);
        writer->Flush();
      }
    });
  }
  // The bytes are plain memory, so they may be read only once every writer has finished.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(stream.Cursor(), area.data() + area.size());
  EXPECT_EQ(stream.droppedBlocks.load(), 0u);
  int counts[kThreads] = {};
  for (size_t block = 0; block < area.size() / kBlock; ++block) {
    // The first byte names the writer, 1 to 4, and 0 would mean a hole. The range is checked
    // before v - 1 is used as an index.
    const uint8_t v = area[block * kBlock];
    ASSERT_GE(v, 1);
    ASSERT_LE(v, kThreads);
    for (uint32_t i = 1; i < kBlock; ++i) ASSERT_EQ(area[block * kBlock + i], v);
    ++counts[v - 1];
  }
  for (int c : counts) EXPECT_EQ(c, kBlocks);
}

}  // namespace
