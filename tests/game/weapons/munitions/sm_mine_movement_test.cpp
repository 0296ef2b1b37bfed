/*
 * Checks how a mine settles after launch, arms, drifts and runs out of lifetime. A test sets the
 * age in the shared munition parts by hand, then calls SettleClock, which turns that age into the
 * velocity blend, the armed flag and the end of life. Drift reads the blend and writes the body's
 * velocity and orientation, so it has to run after SettleClock to see the current age.
 */
#include "game/weapons/munitions/sm_mine_movement.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/game/weapons/munitions/munition_test_world.h"

namespace sm_mine_movement_test {

using munition_test::Fields;
using munition_test::MunitionItem;
using munition_test::MunitionLogLines;
using munition_test::MunitionParts;
using munition_test::PartsOwner;
using weapon_items_test::F32;

const uint32_t kMineRecord[4] = {0, 0, 0, 0};

// Drift 3 m/s, settle from 2 s over `duration`, a 10 s lifetime.
Fields Mine(float duration) { return {{0, F32(3.0f)}, {4, F32(2.0f)}, {8, F32(duration)}, {20, F32(10.0f)}}; }

class MineMovement : public munition_test::MunitionWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    // Mine settles from 2 s to 3 s, Snap has a settle duration of zero, and Rock carries no mine
    // record at all.
    ASSERT_NO_FATAL_FAILURE(Start(MunitionItem("Mine", {}, {}, 0, 0, Mine(1.0f)) +
                                  MunitionItem("Snap", {}, {}, 0, 0, Mine(0.0f)) + MunitionItem("Rock", {}, {}, 0)));
    object_ = Live("Mine", {});
  }
  void TearDown() override {
    parts_ = MunitionParts();
    MunitionWorld::TearDown();
  }
  std::unique_ptr<SMMineMovement> Make(const char* item, bool authority = true) {
    parts_.item = database_->FindItem(item);
    // A null object stands for a machine that is not the authority.
    owner_.object = authority ? GameObject::FromHandle(object_) : nullptr;
    return std::make_unique<SMMineMovement>(&owner_, kMineRecord, 4);
  }
  MunitionParts parts_;
  PartsOwner owner_{&parts_};
  GameObjectHandle object_;
};

// The blend is 1 - (age - 2) / duration, held between 0 and 1: at 2.5 s that gives 0.5. Arming
// needs an age strictly past the end of settling, so 3.0 s is settled but unarmed and 3.1 s is
// armed.
TEST_F(MineMovement, TheBlendFallsOverTheSettleDurationAndTheMineArmsOnceSettled) {
  struct Case {
    const char* item;
    float age;
    float blend;
    bool armed;
  } cases[] = {
      {"Mine", 1.0f, 1.0f, false},
      {"Mine", 2.5f, 0.5f, false},
      {"Mine", 3.0f, 0.0f, false},
      {"Mine", 3.1f, 0.0f, true},
      // A zero settle duration: a step at the delay, never 0 / 0.
      {"Snap", 1.9f, 1.0f, false},
      {"Snap", 2.0f, 0.0f, false},
      {"Snap", 2.1f, 0.0f, true},
  };
  for (const Case& c : cases) {
    auto mine = Make(c.item);
    // The parts carry over from case to case, so the armed flag left true at 3.1 s must read false
    // again for Snap at 1.9 s.
    parts_.age = c.age;
    mine->SettleClock(0.016f);
    EXPECT_FLOAT_EQ(parts_.steering.velocityBlend, c.blend) << c.item << " " << c.age;
    EXPECT_EQ(parts_.fuse.armed, c.armed) << c.item << " " << c.age;
    // The body's velocity follows the blend and stays a number.
    parts_.steering.launchDrift = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
    parts_.steering.launchVelocity = oVector4(0.0f, 0.0f, 10.0f, 0.0f);
    mine->Drift(0.016f);
    // Drift speed and launch velocity both fade with the blend: at 0.5 the body moves at 1.5 along
    // x and 5 along z.
    EXPECT_FLOAT_EQ(parts_.body->linearVelocity.x(), 3.0f * c.blend) << c.item << " " << c.age;
    EXPECT_FLOAT_EQ(parts_.body->linearVelocity.z(), 10.0f * c.blend) << c.item << " " << c.age;
    EXPECT_TRUE(parts_.log.empty());
  }
}

TEST_F(MineMovement, TheLifetimeEndsTheMineOnEveryMachineByItsAge) {
  for (bool authority : {true, false}) {
    parts_ = MunitionParts();
    auto mine = Make("Mine", authority);
    parts_.transform.translation = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
    parts_.age = 10.0f;
    mine->SettleClock(0.016f);
    // The limit is strict: an age of exactly 10 s does not yet end the mine.
    EXPECT_TRUE(parts_.log.empty()) << authority;
    parts_.age = 10.01f;
    mine->SettleClock(0.016f);
    EXPECT_EQ(parts_.log, (std::vector<std::string>{"self-destruct"})) << authority;
    EXPECT_FLOAT_EQ(parts_.endTransform.translation.z(), 3.0f);
    EXPECT_TRUE(mine->Finished());
    mine->SettleClock(0.016f);
    // A finished mine ignores further clock calls, so its end is reported once.
    EXPECT_EQ(parts_.log.size(), 1u);
  }
}

TEST_F(MineMovement, ASettledMineFliesTheCommandedVelocityNoseAlongTheHeading) {
  auto mine = Make("Mine");
  parts_.age = 5.0f;
  parts_.steering.heading = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  parts_.steering.cruiseSpeed = 20.0f;
  parts_.steering.launchVelocity = oVector4(0.0f, 0.0f, 10.0f, 0.0f);
  // At 5 s settling is long over and the blend is 0, so nothing of the launch velocity's 10 along
  // z is left.
  mine->SettleClock(0.016f);
  mine->Drift(0.016f);
  EXPECT_FLOAT_EQ(parts_.body->linearVelocity.y(), 20.0f);
  EXPECT_FLOAT_EQ(parts_.body->linearVelocity.z(), 0.0f);
  EXPECT_NEAR(parts_.body->transform.rows[2].y(), 1.0f, 1e-5f);
}

TEST_F(MineMovement, AMineWithoutItsRecordDoesNothingAndSaysSoOnce) {
  MunitionLogLines lines;
  auto mine = Make("Rock");
  mine->Start();
  mine->Start();
  EXPECT_FALSE(mine->Subscribed());
  // This age is far beyond the other mines' 10 s lifetime, so an empty log shows that the clock
  // did nothing.
  parts_.age = 50.0f;
  mine->SettleClock(0.016f);
  mine->Drift(0.016f);
  EXPECT_TRUE(parts_.log.empty());
  EXPECT_FLOAT_EQ(parts_.steering.velocityBlend, 1.0f);
  EXPECT_EQ(lines.CountContaining("SMMineMovement: munition Rock has no mine record"), 1u);
}

}  // namespace sm_mine_movement_test
