// Whole scenes stepped by a world: a stack of boxes falls, comes to rest and
// sleeps; a chain of point joints keeps its link lengths; a sensor reports
// an overlap once when it begins and once when it ends. Serial worlds (one
// collision job at a time) must repeat themselves exactly; the same scenes
// run on four job threads for the race checks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/joint_constraint.h"
#include "engine/physics/mass_properties.h"
#include "engine/physics/pair_cache.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "src/core/jobs/job_system.h"
#include "tests/engine/physics/physics_test_support.h"

using namespace oPhysics;
using physics_test::At;

namespace {

constexpr float kStep = 1.0f / 60.0f;

class SleepCounter : public WorldListener {
 public:
  uint32_t slept = 0;
  uint32_t woke = 0;
  void StepBegin(const StepInfo&) override {}
  void SubstepBegin(const StepInfo&) override {}
  void ContactsReady(const StepInfo&) override {}
  void Solved(const StepInfo&) override {}
  void SubstepEnd(const StepInfo&) override {}
  void StepEnd(const StepInfo&) override {}
  void BodiesAdded(Body* const*, uint32_t) override {}
  void BodiesRemoved(Body* const*, uint32_t) override {}
  void BodiesWoke(Body* const*, uint32_t n) override { woke += n; }
  void BodiesSlept(Body* const*, uint32_t n) override { slept += n; }
  void ConstraintsAdded(Constraint* const*, uint32_t) override {}
  void ConstraintsRemoved(Constraint* const*, uint32_t) override {}
};

// Ten unit boxes 1.05 apart above a static floor box.
struct Stack {
  explicit Stack(bool serial) {
    World::Params params;
    params.serial = serial;
    world = std::make_unique<World>(params);
    world->SetListener(&listener);
    auto* floorShape = new BoxShape(oVector4(20, 1, 20));
    floor = std::make_unique<BodyKind1>(At(0, -0.5f, 0));
    floor->SetShape(floorShape, oMatrix44::Identity());
    floorShape->Release();
    auto* box = new BoxShape(oVector4(1, 1, 1));
    for (int i = 0; i < 10; ++i) {
      MassProperties mass;
      MassProperties::FromBox(&mass, 1.0f, oMatrix44::Identity(), oVector4(1, 1, 1));
      boxes.push_back(std::make_unique<RigidBody>(At(0, 0.5f + 1.05f * static_cast<float>(i), 0), mass));
      boxes.back()->SetShape(box, oMatrix44::Identity());
    }
    box->Release();
    std::vector<Body*> all{floor.get()};
    for (auto& b : boxes) all.push_back(b.get());
    world->AddBodies(all.data(), static_cast<uint32_t>(all.size()));
  }
  ~Stack() {
    std::vector<Body*> all{floor.get()};
    for (auto& b : boxes) all.push_back(b.get());
    world->RemoveBodies(all.data(), static_cast<uint32_t>(all.size()));
  }
  SleepCounter listener;
  std::unique_ptr<World> world;
  std::unique_ptr<BodyKind1> floor;
  std::vector<std::unique_ptr<RigidBody>> boxes;
};

// Asleep, upright, in a column, each box on the one below (the contact slop
// lets each sink by up to 0.02).
void ExpectRestingStack(const Stack& stack) {
  float below = 0.0f;
  for (size_t i = 0; i < stack.boxes.size(); ++i) {
    const RigidBody& b = *stack.boxes[i];
    SCOPED_TRACE(i);
    EXPECT_FALSE(b.IsAwake());
    const float y = b.transform.translation.y();
    EXPECT_GT(y - below, 0.5f - 0.03f);
    EXPECT_LT(y - below, 0.5f + 0.01f);
    below = y + 0.5f;
    EXPECT_NEAR(b.transform.translation.x(), 0.0f, 0.05f);
    EXPECT_NEAR(b.transform.translation.z(), 0.0f, 0.05f);
    EXPECT_NEAR(b.transform.rows[1].y(), 1.0f, 1e-3f);
  }
}

class SceneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JobSystem::Acquire(4));
    // This thread and three workers: the jobs of worlds that are not
    // serial run on all four.
    ASSERT_NE(JobSystem::Instance()->StartWorkers(nullptr, 0, 3, nullptr), 0u);
    ASSERT_TRUE(World::Initialise());
  }
  static void TearDownTestSuite() {
    World::Shutdown();
    JobSystem::Release();
  }
};

TEST_F(SceneTest, StackOfBoxesComesToRestAndSleeps) {
  Stack stack(true);
  int frames = 0;
  while (stack.listener.slept < 10 && frames < 1200) {
    stack.world->Advance(kStep, kStep, 4);
    ++frames;
  }
  EXPECT_EQ(stack.listener.slept, 10u) << "frames " << frames;
  ExpectRestingStack(stack);
}

// Two serial runs of the same scene give the same transforms bit for bit.
TEST_F(SceneTest, SerialRunsRepeatExactly) {
  Stack first(true);
  Stack second(true);
  for (int frame = 0; frame < 90; ++frame) {
    first.world->Advance(kStep, kStep, 4);
    second.world->Advance(kStep, kStep, 4);
  }
  for (size_t i = 0; i < first.boxes.size(); ++i) {
    for (int row = 0; row < 4; ++row) {
      const oVector4 a = first.boxes[i]->transform.Row(row);
      const oVector4 b = second.boxes[i]->transform.Row(row);
      EXPECT_EQ(a.x(), b.x()) << i << " " << row;
      EXPECT_EQ(a.y(), b.y()) << i << " " << row;
      EXPECT_EQ(a.z(), b.z()) << i << " " << row;
    }
  }
}

// The same stack with collision and solver jobs spread over the job threads.
TEST_F(SceneTest, StackOnJobThreadsComesToRest) {
  Stack stack(false);
  int frames = 0;
  while (stack.listener.slept < 10 && frames < 1200) {
    stack.world->Advance(kStep, kStep, 4);
    ++frames;
  }
  EXPECT_EQ(stack.listener.slept, 10u) << "frames " << frames;
  ExpectRestingStack(stack);
}

// A chain of eight links hung from a world point by point joints swings
// under gravity and keeps each link's joints one unit apart.
void RunChain(bool serial) {
  World::Params params;
  params.serial = serial;
  World world(params);
  auto* link = new SphereShape(0.2f);
  std::vector<std::unique_ptr<RigidBody>> links;
  std::vector<std::unique_ptr<PointConstraint>> joints;
  std::vector<Body*> bodies;
  for (int i = 0; i < 8; ++i) {
    MassProperties mass;
    MassProperties::FromRadius(&mass, 1.0f, oMatrix44::Identity(), 0.2f);
    // Laid out sideways so the chain swings down.
    links.push_back(std::make_unique<RigidBody>(At(1.0f + static_cast<float>(i), 10, 0), mass));
    links.back()->SetShape(link, oMatrix44::Identity());
    links.back()->SetSleepAllowed(false);
    bodies.push_back(links.back().get());
  }
  link->Release();
  world.AddBodies(bodies.data(), static_cast<uint32_t>(bodies.size()));
  std::vector<Constraint*> list;
  for (int i = 0; i < 8; ++i) {
    Body* previous = i == 0 ? nullptr : links[i - 1].get();
    const oVector4 anchor(static_cast<float>(i), 10, 0);
    joints.push_back(previous == nullptr ? std::make_unique<PointConstraint>(anchor, links[0].get(), nullptr)
                                         : std::make_unique<PointConstraint>(anchor, links[i].get(), previous));
    list.push_back(joints.back().get());
  }
  world.AddConstraints(list.data(), static_cast<uint32_t>(list.size()));
  float worst = 0.0f;
  for (int frame = 0; frame < 180; ++frame) {
    world.Advance(kStep, kStep, 4);
    for (int i = 0; i < 8; ++i) {
      const oVector4 hook = i == 0 ? oVector4(0, 10, 0) : ClearW(links[i - 1]->transform.translation);
      const float d = Length3f(ClearW(links[i]->transform.translation) - hook);
      worst = std::fmax(worst, std::fabs(d - 1.0f));
    }
  }
  EXPECT_LT(worst, 0.05f);
  // The chain has swung: its end is well below where it started.
  EXPECT_LT(links[7]->transform.translation.y(), 9.0f);
  world.RemoveConstraints(list.data(), static_cast<uint32_t>(list.size()));
  world.RemoveBodies(bodies.data(), static_cast<uint32_t>(bodies.size()));
}

TEST_F(SceneTest, ChainOfPointJointsKeepsItsLinkLengths) { RunChain(true); }
TEST_F(SceneTest, ChainOnJobThreadsKeepsItsLinkLengths) { RunChain(false); }

class OverlapLog : public SensorListener {
 public:
  void OverlapBegan(Body*, Body*) override { ++began; }
  void OverlapEnded(Body*, Body*) override { ++ended; }
  int began = 0;
  int ended = 0;
};

// A ball falls through a sensor box: one begin, one end.
void RunSensor(bool serial) {
  World::Params params;
  params.serial = serial;
  World world(params);
  auto* box = new BoxShape(oVector4(2, 2, 2));
  BodyKind2 sensor(At(0, 5, 0));
  sensor.SetShape(box, oMatrix44::Identity());
  box->Release();
  OverlapLog log;
  sensor.overlapListener = &log;
  auto* sphere = new SphereShape(0.25f);
  MassProperties mass;
  MassProperties::FromRadius(&mass, 1.0f, oMatrix44::Identity(), 0.25f);
  RigidBody ball(At(0, 8, 0), mass);
  ball.SetShape(sphere, oMatrix44::Identity());
  ball.SetSleepAllowed(false);
  sphere->Release();
  Body* bodies[] = {&sensor, &ball};
  world.AddBodies(bodies, 2);
  bool seenInside = false;
  for (int frame = 0; frame < 120; ++frame) {
    world.Advance(kStep, kStep, 4);
    seenInside = seenInside || sensor.IsOverlapping(&ball);
  }
  EXPECT_TRUE(seenInside);
  EXPECT_LT(ball.transform.translation.y(), 3.0f);  // fell through without a contact response
  EXPECT_EQ(log.began, 1);
  EXPECT_EQ(log.ended, 1);
  EXPECT_FALSE(sensor.IsOverlapping(&ball));
  world.RemoveBodies(bodies, 2);
}

TEST_F(SceneTest, SensorReportsBeginAndEndOnce) { RunSensor(true); }
TEST_F(SceneTest, SensorOnJobThreadsReportsBeginAndEndOnce) { RunSensor(false); }

}  // namespace
