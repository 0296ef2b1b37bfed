// The thrust a rig's cinematic holds on its attachments' thrusters: which
// modules a thruster name records, the level kept, removal, the refused
// attachments, and the levels reaching the thruster modules.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "galaxy/systems/game_services.h"
#include "game/cameras/cinematic_rig_thrust.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/skeleton_pose.h"
#include "tests/game/cameras/camera_fixture.h"

namespace {

class ThrustModule final : public ComponentBase, public IModule, public ThrusterInterface {
 public:
  static constexpr const char* kClassName = "RigThrustTestModule";
  ThrustModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<ThrusterInterface>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return ItemHandle(); }
  uint32_t GetModuleKind() const override { return kind; }
  bool CarriesThruster(const char* name) const override { return thrusters.count(name) != 0; }
  void SetScriptedThrust(float level) override { levels.push_back(level); }

  uint32_t kind = 0;
  std::set<std::string> thrusters;
  std::vector<float> levels;
};

class ThrustShip final : public ComponentBase, public IModuleProvider {
 public:
  static constexpr const char* kClassName = "RigThrustTestShip";
  ThrustShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleProvider>(registry, this, clearing);
  }
  // The rack's indices start at 1.
  int32_t GetFirstModuleIndex() const override { return 1; }
  int32_t GetLastModuleIndex() const override { return static_cast<int32_t>(modules.size()); }
  GameObjectHandle GetModuleHandle(int32_t index) const override {
    return index >= 1 && index <= GetLastModuleIndex() ? modules[index - 1] : GameObjectHandle();
  }
  std::vector<GameObjectHandle> modules;
};

class RigPoints final : public ISkeletonPose {
 public:
  bool IsReady() const override { return true; }
  uint8_t FindPoint(const char* name) const override { return points.count(name) != 0 ? 1 : kNoPoint; }
  bool MarkPoint(uint8_t) override { return true; }
  void PointWorldTransform(uint8_t, oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  std::set<std::string> points{"Wing", "Dock"};
};

class RigThrust : public camera_test::CameraWorld {
 protected:
  void SetUp() override {
    CameraWorld::SetUp();
    ObjectPrototype& module = NewPrototype("RigThrustModule");
    ASSERT_TRUE(module.AddComponent(oStringA(ThrustModule::kClassName)));
    ObjectPrototype& ship = NewPrototype("RigThrustShip");
    ASSERT_TRUE(ship.AddComponent(oStringA(ThrustShip::kClassName)));
    shipHandle_ = MakeLive(ship);
    ship_ = ComponentOf<ThrustShip>(shipHandle_);
    // 1: main drive "Main"; 2: manoeuvring "Left", "Main"; 3: a kind 3
    // module that names "Main"; 4: a kind 1 module without it.
    const std::vector<std::pair<uint32_t, std::set<std::string>>> fits = {
        {1, {"Main"}}, {2, {"Left", "Main"}}, {3, {"Main"}}, {1, {"Right"}}};
    for (const auto& [kind, names] : fits) {
      const GameObjectHandle made = MakeLive(module);
      ThrustModule* fitted = ComponentOf<ThrustModule>(made);
      fitted->kind = kind;
      fitted->thrusters = names;
      modules_.push_back(fitted);
      ship_->modules.push_back(made);
    }
    attachments_[oStringA("Wing")] = shipHandle_;
  }
  void TearDown() override {
    attachments_.clear();
    shipHandle_.Reset();
    CameraWorld::TearDown();
  }
  std::map<uint32_t, float> Recorded(const char* attachment) const {
    const auto found = thrust_.Recorded().find(oStringA(attachment));
    if (found == thrust_.Recorded().end()) return {};
    return {found->second.begin(), found->second.end()};
  }

  ComponentType<ThrustModule> moduleType_{ThrustModule::kClassName, 8};
  ComponentType<ThrustShip> shipType_{ThrustShip::kClassName, 4};
  GameObjectHandle shipHandle_;
  ThrustShip* ship_ = nullptr;
  std::vector<ThrustModule*> modules_;
  CinematicRigThrust::Attachments attachments_;
  RigPoints points_;
  CinematicRigThrust thrust_{attachments_, points_};
};

TEST_F(RigThrust, AThrusterNameRecordsTheThrusterModulesCarryingItAndKeepsTheFirstLevel) {
  thrust_.Add(oStringA("Wing"), oStringA("Main"), 0.8f);
  EXPECT_EQ(Recorded("Wing"), (std::map<uint32_t, float>{{1, 0.8f}, {2, 0.8f}}));
  thrust_.Add(oStringA("Wing"), oStringA("Main"), 0.2f);
  thrust_.Add(oStringA("Wing"), oStringA("Left"), 0.5f);
  EXPECT_EQ(Recorded("Wing"), (std::map<uint32_t, float>{{1, 0.8f}, {2, 0.8f}}));
  thrust_.Add(oStringA("Wing"), oStringA("Right"), 0.3f);
  EXPECT_EQ(Recorded("Wing"), (std::map<uint32_t, float>{{1, 0.8f}, {2, 0.8f}, {4, 0.3f}}));

  thrust_.Apply();
  EXPECT_EQ(modules_[0]->levels, std::vector<float>{0.8f});
  EXPECT_EQ(modules_[1]->levels, std::vector<float>{0.8f});
  EXPECT_TRUE(modules_[2]->levels.empty());
  EXPECT_EQ(modules_[3]->levels, std::vector<float>{0.3f});

  // Removing "Left" forgets module 2, which also carried "Main".
  thrust_.Remove(oStringA("Wing"), oStringA("Left"));
  EXPECT_EQ(Recorded("Wing"), (std::map<uint32_t, float>{{1, 0.8f}, {4, 0.3f}}));
  thrust_.Apply();
  EXPECT_EQ(modules_[1]->levels.size(), 1u);
  EXPECT_EQ(modules_[0]->levels.size(), 2u);
  thrust_.Forget(oStringA("Wing"));
  EXPECT_TRUE(thrust_.Recorded().empty());
}

TEST_F(RigThrust, AttachmentsOffThePointsUnknownOrNotYetGoingLiveRecordNothing) {
  ObjectPrototype& ship = NewPrototype("RigThrustLateShip");
  ASSERT_TRUE(ship.AddComponent(oStringA(ThrustShip::kClassName)));
  const GameObjectHandle late = Create(ship);
  objects_.push_back(late);
  ComponentOf<ThrustShip>(late)->modules = ship_->modules;
  attachments_[oStringA("Dock")] = late;
  attachments_[oStringA("Tail")] = shipHandle_;
  for (const char* name : {"Dock", "Tail", "Nose"}) {
    SCOPED_TRACE(name);
    thrust_.Add(oStringA(name), oStringA("Main"), 1.0f);
    EXPECT_TRUE(thrust_.Recorded().empty());
  }
  // Once it goes live the same request is taken.
  GameObject::FromHandle(late)->GoLive();
  ASSERT_GT(PassUntil([&] { return late.IsLive(); }), 0);
  thrust_.Add(oStringA("Dock"), oStringA("Main"), 1.0f);
  EXPECT_EQ(Recorded("Dock"), (std::map<uint32_t, float>{{1, 1.0f}, {2, 1.0f}}));
  // An attachment no longer on a point is not driven.
  points_.points.erase("Dock");
  thrust_.Apply();
  EXPECT_TRUE(modules_[0]->levels.empty());
}

}  // namespace
