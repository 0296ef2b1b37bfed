#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cargo_fixture.h"
#include "engine/objects/generic_param_table.h"
#include "game/cargo/thruster.h"
#include "game/interfaces/location.h"
#include "game/interfaces/ship_audio.h"
#include "tests/game/drive_properties_stub.h"

namespace cargo_test {
namespace {

// The ship's drive, its state and its parameter table.
class Drive final : public ComponentBase, public DrivePropertiesStub, public IDriveState, public ISupercruise {
 public:
  Drive(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDriveProperties>(registry, static_cast<IDriveProperties*>(this), clearing);
    RegisterInterface<IDriveState>(registry, this, clearing);
    if (cruising) RegisterInterface<ISupercruise>(registry, this, clearing);
    RegisterInterface<GenericParamTable>(registry, &params, clearing);
  }
  void SetCargoScoopFactor(float) override {}
  void GetDriveDemands(oVector4* l, oVector4* r) const override {
    *l = linear;
    *r = oVector4(0.0f, 0.0f, 0.0f);
  }
  float* LargestRise() override { return &rise; }
  int32_t GetState() const override { return state; }
  bool IsSupercruising() const override { return true; }
  oVector4 linear = oVector4(0.0f, 0.0f, 0.0f);
  int32_t state = 0;
  float rise = 0.0f;
  static inline bool cruising = false;
  GenericParamTable params;
};

class ThrusterTest : public CargoWorld {
 protected:
  ThrusterModule* MakeThruster(bool cruising = false) {
    Drive::cruising = cruising;
    ShipData ship{};
    std::snprintf(ship.item, sizeof(ship.item), "TestShip");
    prototypes_.push_back(std::make_unique<ObjectPrototype>("ThrusterShip"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("FakeShip", &ship, sizeof(ship)));
    EXPECT_TRUE(prototypes_.back()->AddComponent("Drive"));
    ship_ = GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, GameObjectHandle()));
    drive_ = static_cast<Drive*>(static_cast<IDriveState*>(ship_.QueryInterface(InterfaceIdFor<IDriveState>())));
    ModuleData module{};
    std::snprintf(module.item, sizeof(module.item), "Gold");
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Thruster"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("FakeModule", &module, sizeof(module)));
    EXPECT_TRUE(prototypes_.back()->AddComponent(ThrusterModule::kClassName));
    const GameObjectHandle object = GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, ship_));
    auto* thruster =
        static_cast<ThrusterModule*>(static_cast<IThruster*>(object.QueryInterface(InterfaceIdFor<IThruster>())));
    // Mounted at (0, 0, 1), pushing along +x.
    thruster->SetMount(oVector4(1.0f, 0.0f, 0.0f), oVector4(0.0f, 0.0f, 1.0f));
    return thruster;
  }
  float Thrust() { return *drive_->params.GetOrInsertFloat("Thrust"); }

  ComponentType<Drive> driveType_{"Drive", 4};
  GameObjectHandle ship_;
  Drive* drive_ = nullptr;
};

TEST_F(ThrusterTest, ADemandAlongTheThrusterGivesItsProjectionAndAgainstItNothing) {
  ThrusterModule* t = MakeThruster();
  const struct {
    float lx;
    float thrust;
  } cases[] = {{0.3f, 0.6f}, {-0.3f, 0.0f}, {0.8f, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lx);
    drive_->linear = oVector4(c.lx, 0.0f, 0.0f);
    t->UpdateThrust(0.5f);  // frames far apart: no sign-change window
    EXPECT_FLOAT_EQ(Thrust(), c.thrust);
  }
  EXPECT_STREQ(t->ThrusterState().Text(), "Active");
}

TEST_F(ThrusterTest, TwoSignChangesWithinTheWindowSilenceTheThruster) {
  ThrusterModule* t = MakeThruster();
  const float raws[] = {0.5f, -0.5f, 0.5f};
  for (float raw : raws) {
    drive_->linear = oVector4(raw / 2.0f, 0.0f, 0.0f);
    t->UpdateThrust(0.05f);
  }
  EXPECT_EQ(Thrust(), 0.0f) << "+1, -1, +1 in 0.15 s";
  for (int i = 0; i < 8; ++i) t->UpdateThrust(0.05f);
  EXPECT_FLOAT_EQ(Thrust(), 0.5f) << "after 0.3 s without a change";
}

TEST_F(ThrusterTest, AZeroFrameOnlyAdvancesTheClockAndSupercruiseKeepsTheLastValue) {
  ThrusterModule* t = MakeThruster();
  drive_->linear = oVector4(0.25f, 0.0f, 0.0f);
  t->UpdateThrust(0.5f);
  const float before = Thrust();
  drive_->linear = oVector4(0.0f, 0.0f, 0.0f);
  t->UpdateThrust(0.0f);
  EXPECT_EQ(Thrust(), before);
  EXPECT_FLOAT_EQ(t->Clock(), 0.5f);
}

TEST_F(ThrusterTest, ASupercruisingShipComputesNoThrust) {
  ThrusterModule* t = MakeThruster(true);
  drive_->linear = oVector4(0.25f, 0.0f, 0.0f);
  t->UpdateThrust(0.5f);
  EXPECT_EQ(Thrust(), 0.0f);
  EXPECT_FLOAT_EQ(t->Clock(), 0.5f);
}

TEST_F(ThrusterTest, TheDriveOffSilencesAndTheOverrideReplaces) {
  ThrusterModule* t = MakeThruster();
  drive_->linear = oVector4(0.25f, 0.0f, 0.0f);
  t->UpdateThrust(0.5f);
  EXPECT_TRUE(t->Thrusting());
  EXPECT_FLOAT_EQ(drive_->rise, 0.5f);
  drive_->state = 2;
  t->UpdateThrust(0.5f);
  EXPECT_EQ(Thrust(), 0.0f);
  EXPECT_STREQ(t->ThrusterState().Text(), "Off");
  drive_->state = 0;
  t->UpdateThrust(0.5f);
  EXPECT_STREQ(t->ThrusterState().Text(), "Active");
  const struct {
    float value, output;
    bool thrusting;
  } cases[] = {{0.005f, 0.005f, false}, {0.02f, 0.02f, true}, {3.0f, 1.0f, true}, {-1.0f, 0.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    t->SetOverride(true, c.value);
    t->UpdateThrust(0.5f);
    EXPECT_FLOAT_EQ(Thrust(), c.output);
    EXPECT_EQ(t->Thrusting(), c.thrusting);
  }
}

// The ship's thruster sound: ready when told; what the modules asked.
class ThrusterSound final : public ComponentBase, public IAudioThrusterControl {
 public:
  ThrusterSound(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAudioThrusterControl>(registry, this, clearing);
  }
  void RegisterThruster(const GameObjectHandle& module, const oStringA& baseName) override {
    registered.emplace_back(module, baseName.Text());
  }
  void SetThrusterTransform(const GameObjectHandle& module, const oMatrix44& world) override {
    placed.emplace_back(module, world.translation.x());
  }
  bool IsThrusterRegistered(const GameObjectHandle&) const override { return !registered.empty(); }
  AudioEmitter* GetThrusterEmitter(const GameObjectHandle&) const override { return nullptr; }
  bool IsReady(ReadinessReporter& reporter) override { return ready || reporter.AddReasonText("sound not ready"); }
  static inline bool ready = false;
  std::vector<std::pair<GameObjectHandle, std::string>> registered;
  std::vector<std::pair<GameObjectHandle, float>> placed;
};

// The module's place (x = 7).
class ModulePlace final : public ComponentBase, public ILocation {
 public:
  ModulePlace(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = oVector4(7.0f, 0.0f, 0.0f, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
};

class ThrusterSoundTest : public ThrusterTest {
 protected:
  ComponentType<ThrusterSound> soundType_{"ThrusterSound", 2};
  ComponentType<ModulePlace> placeType_{"ModulePlace", 2};
};

TEST_F(ThrusterSoundTest, WithTheShipsThrusterSoundTheModuleWaitsRegistersAndPlacesItsEmitter) {
  ThrusterSound::ready = false;
  ShipData ship{};
  std::snprintf(ship.item, sizeof(ship.item), "TestShip");
  prototypes_.push_back(std::make_unique<ObjectPrototype>("SoundShip"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("FakeShip", &ship, sizeof(ship)));
  ASSERT_TRUE(prototypes_.back()->AddComponent("ThrusterSound"));
  const GameObjectHandle shipObject =
      GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, GameObjectHandle()));
  auto* sound = static_cast<ThrusterSound*>(shipObject.GetInterface<IAudioThrusterControl>());
  ModuleData module{};
  std::snprintf(module.item, sizeof(module.item), "Gold");
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Thruster"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("FakeModule", &module, sizeof(module)));
  ASSERT_TRUE(prototypes_.back()->AddComponent("ModulePlace"));
  ASSERT_TRUE(prototypes_.back()->AddComponent(ThrusterModule::kClassName));
  const GameObjectHandle thruster = factory_->CreateFromPrototype(*prototypes_.back(), false, shipObject);
  objects_.push_back(thruster);
  GameObject::FromHandle(thruster)->GoLive();
  Frames(5);
  EXPECT_FALSE(thruster.IsLive()) << "waits for the sound";
  EXPECT_TRUE(sound->registered.empty());

  ThrusterSound::ready = true;
  Frames(5);
  EXPECT_TRUE(thruster.IsLive());
  ASSERT_EQ(sound->registered.size(), 1u);
  EXPECT_TRUE(sound->registered[0].first == thruster);
  EXPECT_EQ(sound->registered[0].second, "Gold");
  ASSERT_EQ(sound->placed.size(), 1u);
  EXPECT_TRUE(sound->placed[0].first == thruster);
  EXPECT_EQ(sound->placed[0].second, 7.0f);
}

}  // namespace
}  // namespace cargo_test
