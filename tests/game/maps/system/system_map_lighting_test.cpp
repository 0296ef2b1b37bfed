#include "game/maps/system/system_map_lighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/object_factory.h"
#include "game/maps/system/system_map_readiness.h"
#include "tests/engine/objects/object_fixture.h"

namespace system_map {
namespace {

std::vector<uint8_t> LightingBlock() {
  std::vector<uint8_t> block(SystemMapLightingParameters::kBlockBytes, 0xEE);  // bytes 0-7 unread
  for (int i = 0; i < 11; ++i) {
    const float value = 1.0f + static_cast<float>(i);  // 1 at offset 8 ... 11 at offset 48
    std::memcpy(block.data() + 8 + 4 * i, &value, 4);
  }
  return block;
}

TEST(SystemMapLightingTest, TheBlockIsReadAtItsOffsetsAndCheckedWhole) {
  const std::vector<uint8_t> block = LightingBlock();
  SystemMapLightingParameters p;
  ASSERT_TRUE(SystemMapLightingParameters::Read(block.data(), block.size(), &p));
  EXPECT_FLOAT_EQ(p.lightParameters[0], 1.0f);
  EXPECT_FLOAT_EQ(p.lightParameters[1], 2.0f);
  EXPECT_FLOAT_EQ(p.keyDirection[0], 3.0f);
  EXPECT_FLOAT_EQ(p.keyDirection[2], 5.0f);
  EXPECT_FLOAT_EQ(p.fillDirection[0], 6.0f);
  EXPECT_FLOAT_EQ(p.fillFactors[0], 9.0f);
  EXPECT_FLOAT_EQ(p.fillFactors[2], 11.0f);

  SystemMapLightingParameters untouched;
  untouched.fillFactors[0] = -7.0f;
  EXPECT_FALSE(SystemMapLightingParameters::Read(block.data(), block.size() - 1, &untouched));
  EXPECT_FALSE(SystemMapLightingParameters::Read(nullptr, 64, &untouched));
  for (float bad : {std::numeric_limits<float>::infinity(), std::nanf("")}) {
    std::vector<uint8_t> spoilt = block;
    std::memcpy(spoilt.data() + 44, &bad, 4);
    EXPECT_FALSE(SystemMapLightingParameters::Read(spoilt.data(), spoilt.size(), &untouched));
  }
  EXPECT_FLOAT_EQ(untouched.fillFactors[0], -7.0f);
}

TEST(SystemMapLightingTest, TheStarColourSetsTheKeyAndAFillOfItsLuminance) {
  SystemMapLightColours colours;
  EXPECT_FLOAT_EQ(colours.key[2], 0.75f);
  EXPECT_FLOAT_EQ(colours.fill[2], 1.0f);
  SystemMapLightingParameters p;
  p.fillFactors[0] = 0.5f;
  p.fillFactors[1] = 1.0f;
  p.fillFactors[2] = 2.0f;
  colours.SetStarColour(45.0f, 22.5f, 0.0f, 1.0f, p);
  const float l = 0.299f * 45.0f + 0.587f * 22.5f;
  EXPECT_FLOAT_EQ(colours.key[0], 45.0f);
  EXPECT_FLOAT_EQ(colours.key[1], 22.5f);
  EXPECT_FLOAT_EQ(colours.fill[0], 0.5f * l);
  EXPECT_FLOAT_EQ(colours.fill[1], l);
  EXPECT_FLOAT_EQ(colours.fill[2], 2.0f * l);
  EXPECT_FLOAT_EQ(colours.fill[3], 1.0f);
}

// The light service: the lights it made, held weakly.
struct FakeLights final : ILightService {
  void AddModelInstance(ISceneModel*) override {}
  SceneLightRef CreatePointLight(bool flag, float value) override {
    made.emplace_back(flag, value);
    auto light = std::make_shared<SceneLight>();
    lights.push_back(light);
    return light;
  }
  std::vector<std::pair<bool, float>> made;
  std::vector<std::weak_ptr<SceneLight>> lights;
};

void ExpectLane(const oVector4& v, float x, float y, float z, float w) {
  EXPECT_FLOAT_EQ(v.x(), x);
  EXPECT_FLOAT_EQ(v.y(), y);
  EXPECT_FLOAT_EQ(v.z(), z);
  EXPECT_FLOAT_EQ(v.Lane(3), w);
}

class LightingWorld : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    global_.Register(InterfaceIdFor<ILightService>(), static_cast<ILightService*>(&lights_));
  }
  // A live map object with the lighting component over the block.
  SystemMapLighting* Make(const std::vector<uint8_t>& block) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("SystemMap"));
    EXPECT_TRUE(prototypes_.back()->AddComponent(SystemMapLighting::kClassName, block.data(),
                                                 static_cast<uint32_t>(block.size())));
    object_ = Create(*prototypes_.back());
    GameObject::FromHandle(object_)->GoLive();
    PassUntil([&] { return object_.IsLive(); });
    return static_cast<SystemMapLighting*>(object_.GetInterface<ISystemMapLighting>());
  }

  FakeLights lights_;
  GameObjectHandle object_;
  ComponentType<SystemMapLighting> type_{SystemMapLighting::kClassName, 4};
};

TEST_F(LightingWorld, TheTwoLightsTakeTheBlockAndAStarColourShowsFromTheNextFrame) {
  SystemMapLighting* lighting = Make(LightingBlock());
  ASSERT_NE(lighting, nullptr);
  ASSERT_EQ(lights_.made.size(), 2u);
  for (const auto& made : lights_.made) {
    EXPECT_FALSE(made.first);
    EXPECT_FLOAT_EQ(made.second, 0.25f);
  }
  const SceneLightRef key = lighting->KeyLight();
  const SceneLightRef fill = lighting->FillLight();
  ASSERT_TRUE(key && fill);
  ExpectLane(key->colour, 0.8f, 0.7f, 0.75f, 1.0f);
  ExpectLane(fill->colour, 0.5f, 0.5f, 1.0f, 1.0f);
  for (const SceneLight* light : {key.get(), fill.get()}) {
    EXPECT_FLOAT_EQ(light->parameters[0], 1.0f);
    EXPECT_FLOAT_EQ(light->parameters[1], 2.0f);
    EXPECT_EQ(light->dirty, 1);
  }
  EXPECT_NE(lighting->slot_.GetState(), SubscriberSlot::kNone) << "joins the frame list";

  lighting->SetStarColour(45.0f, 22.5f, 0.0f, 1.0f);
  ExpectLane(key->colour, 0.8f, 0.7f, 0.75f, 1.0f);  // until the next frame
  key->dirty = fill->dirty = 0;
  lighting->Update(0.016f);
  const float l = 0.299f * 45.0f + 0.587f * 22.5f;
  ExpectLane(key->colour, 45.0f, 22.5f, 0.0f, 1.0f);
  ExpectLane(fill->colour, 9.0f * l, 10.0f * l, 11.0f * l, 1.0f);
  ExpectLane(key->direction, 3.0f, 4.0f, 5.0f, 0.0f);
  ExpectLane(fill->direction, 6.0f, 7.0f, 8.0f, 0.0f);
  EXPECT_EQ(key->dirty, 1);
  EXPECT_EQ(fill->dirty, 1);

  // Stopping leaves the list and lets both lights go.
  lighting->OnDeactivated();
  EXPECT_EQ(lighting->slot_.GetState(), SubscriberSlot::kNone);
  EXPECT_FALSE(lighting->KeyLight());
  EXPECT_EQ(key.use_count(), 1) << "only this test holds the key light";
}

TEST_F(LightingWorld, ABlockThatIsNotWholeGivesNoLightsAndSaysSo) {
  object_test::LogLines log;
  std::vector<uint8_t> block = LightingBlock();
  block.pop_back();
  SystemMapLighting* lighting = Make(block);
  ASSERT_NE(lighting, nullptr);
  EXPECT_FALSE(lighting->HasBlock());
  EXPECT_TRUE(lights_.made.empty());
  EXPECT_EQ(lighting->slot_.GetState(), SubscriberSlot::kNone);
  EXPECT_EQ(log.CountContaining("SystemMapLighting: the lighting block (51 bytes) is not 52 bytes"), 1u);
  lighting->SetStarColour(1.0f, 1.0f, 1.0f, 1.0f);
  lighting->Update(0.016f);  // nothing to light
}

TEST(SystemMapLightingTest, DirectionToAnotherSystemInTheShownFrame) {
  oMatrix44d frame = oMatrix44d::Identity();
  oVector3d direction{};
  // One light year along x is the game's light year in metres.
  EXPECT_DOUBLE_EQ(DirectionToSystem({10, 0, 0}, {11, 0, 0}, frame, &direction), 9221136340147200.0);
  EXPECT_DOUBLE_EQ(direction.x, 1.0);
  // A frame turned a quarter turn about Y sees that direction along its z
  // (or -z) axis.
  frame.RotateY(std::acos(0.0));
  const double length = DirectionToSystem({0, 0, 0}, {3, 0, 4}, frame, &direction);
  EXPECT_NEAR(length, 5.0 * kGameLightYearMetres, 1.0);
  EXPECT_NEAR(std::hypot(std::hypot(direction.x, direction.y), direction.z), 1.0, 1e-12);
  EXPECT_NEAR(std::fabs(direction.x), 0.8, 1e-12);
  EXPECT_NEAR(std::fabs(direction.z), 0.6, 1e-12);
  // The same system: length 0, no direction; no direction asked.
  EXPECT_EQ(DirectionToSystem({1, 2, 3}, {1, 2, 3}, frame, &direction), 0.0);
  EXPECT_EQ(direction.x, 0.0);
  EXPECT_NEAR(DirectionToSystem({0, 0, 0}, {0, 2, 0}, frame, nullptr), 2.0 * kGameLightYearMetres, 1.0);
}

TEST(SystemMapReadinessTest, TheDelayLineAndTheResendGate) {
  EXPECT_STREQ(WebRequestDelayReason(kStarSystemRequestPath).Text(),
               "Delayed because the web request '1.5/vantor/starsystem' has not yet completed.");
  RequestResendGate gate;
  EXPECT_TRUE(gate.MayResend(0.0));
  gate.NoteSent(100.0);
  const std::pair<double, bool> polls[] = {
      {100.0, false}, {101.0, false}, {104.99, false}, {105.0, true}, {300.0, true}};
  for (const auto& poll : polls) EXPECT_EQ(gate.MayResend(poll.first), poll.second) << poll.first;
  gate.NoteSent(105.0);
  EXPECT_FALSE(gate.MayResend(106.0));
}

}  // namespace
}  // namespace system_map
