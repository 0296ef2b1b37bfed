// The frame shift drive component on a ship object: the pilot's
// supercruise request in the control block leads through the charge to
// the departure and the flow's "PrepareForCruiseIntro"; a ship that is
// not moving where it points waits at full charge; a switched-off drive
// is refused with its text; a request in supercruise becomes the drop
// request; a ship without a usable drive does nothing; and peers read
// received values that are out of range safely.
#include "game/ship/flight/ship_hyperdrive_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/location_flow.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/supercruise.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace {

// The ship's other parts as the drive reads them: its module rack with
// the drive slot (the drive module is the ship itself), its place and
// motion, its speed, its cockpit messages and its supercruise state.
class FakeShipParts final : public ComponentBase,
                            public IModuleProvider,
                            public ILocation,
                            public IDriveProperties,
                            public ICockpitMessages,
                            public IModulePower,
                            public ISupercruise {
 public:
  static constexpr const char* kClassName = "ShipTestDriveParts";
  FakeShipParts(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleProvider>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IDriveProperties>(registry, this, clearing);
    RegisterInterface<ICockpitMessages>(registry, this, clearing);
    RegisterInterface<IModulePower>(registry, this, clearing);
    RegisterInterface<ISupercruise>(registry, this, clearing);
  }
  // IModuleProvider.
  ICockpitModule* FindCockpitModule(const char*) override { return nullptr; }
  void SetProviderValue(uint32_t) override {}
  int32_t GetSlotIndex(const char*) const override { return -1; }
  bool FitItem(int32_t, const void*) override { return false; }
  int32_t GetModuleIndex(const char*) const override { return -1; }
  int32_t GetFirstModuleIndex() const override { return 0; }
  int32_t GetLastModuleIndex() const override { return -1; }
  GameObjectHandle GetModuleHandle(int32_t) const override { return GameObjectHandle(); }
  GameObjectHandle ModuleInSlotByName(const char* name) const override {
    return std::string(name) == "FrameShiftDrive" ? GetOwnerHandle() : GameObjectHandle();
  }
  // ILocation: at the origin, pointing along z.
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  // IDriveProperties.
  oVector4 GetItemMaxSpeed() const override { return oVector4::Zero(); }
  const FlightCharacteristics* GetItemCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetNominalCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetCharacteristics() const override { return nullptr; }
  float GetSpeed() const override { return 0.0f; }
  float GetSpeedProportion() const override { return speedProportion; }
  float GetSignedSpeedProportion() const override { return speedProportion; }
  float GetDemandedSpeedProportion() const override { return 0.0f; }
  float GetThrustEffort() const override { return 0.0f; }
  oVector4 GetAssistFactor() const override { return oVector4::Zero(); }
  int32_t GetBoostState() const override { return 0; }
  // ICockpitMessages.
  void ShowMessage(int32_t kind, const oStringA& text) override {
    messages.push_back(std::to_string(kind) + " " + text.Text());
  }
  // IModulePower.
  bool IsFunctional() const override { return true; }
  bool IsEnabled() const override { return enabled; }
  // ISupercruise.
  bool IsSupercruising() const override { return cruising; }

  oVector4 velocity = oVector4(0.0f, 0.0f, 100.0f);
  float speedProportion = 1.0f;
  bool enabled = true;
  bool cruising = false;
  std::vector<std::string> messages;
};

// The game flow and the location flow.
class RecordingFlow final : public IMainGameFlow, public ILocationFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  bool IsInGameState() const override { return inGame; }
  void PostFlowEvent(const char* name) override { events.push_back(name); }
  void SetTransitionParameter(const oVector4& value) override { parameter = value.x(); }
  void PrepareLocation(const BodyFrameLocation&, const char* name) override { prepared.push_back(name); }
  void CancelPreparedLocation() override { ++cancelled; }

  bool inGame = true;
  std::vector<std::string> events;
  std::vector<std::string> prepared;
  float parameter = 0.0f;
  int cancelled = 0;
};

class ShipHyperdrive : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&flow_));
    global_.Register(InterfaceIdFor<ILocationFlow>(), static_cast<ILocationFlow*>(&flow_));
    settings_[3] = 10.0f;   // cooldown
    settings_[5] = 2.0f;    // supercruise charge time
    settings_[8] = 0.5f;    // speed threshold
    settings_[9] = 5.0f;    // alignment cone
    settings_[11] = 0.75f;  // announcement value
  }
  void TearDown() override {
    ShipWorld::TearDown();
    global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(nullptr));
    global_.Register(InterfaceIdFor<ILocationFlow>(), static_cast<ILocationFlow*>(nullptr));
  }
  GameObjectHandle MakeShip() {
    ObjectPrototype& prototype = NewPrototype("Ship");
    EXPECT_TRUE(prototype.AddComponent(oStringA(FakeShipParts::kClassName)));
    EXPECT_TRUE(prototype.AddComponent(oStringA(ship_test::Neighbour::kClassName), &player_, sizeof player_));
    EXPECT_TRUE(prototype.AddComponent(oStringA("ShipControl")));
    EXPECT_TRUE(prototype.AddComponentByKey(ShipHyperdriveComponent::kClassKey, settings_, sizeof settings_));
    GameObjectHandle ship = MakeLive(prototype);
    drive_ = ComponentOf<ShipHyperdriveComponent>(ship);
    parts_ = ComponentOf<FakeShipParts>(ship);
    control_ = ship.GetInterface<IShipControl>();
    return ship;
  }
  static fsd::FrameShiftDriveData Drive() {
    fsd::FrameShiftDriveData d;
    d.hyperspaceChargeTime = 15.0f;
    d.optimalMass = 90.0f;
    d.fuelMultiplier = 0.012f;
    d.fuelPower = 2.0f;
    d.maxFuelPerJump = 4.0f;
    return d;
  }
  void Seconds(float seconds) {
    const float dt = 0.125f;
    for (float t = 0.0f; t < seconds - 1e-4f; t += dt) gFrameUpdateHub.Run(&dt);
  }

  float settings_[16] = {};
  const ship_test::NeighbourData player_{false, true, false};  // the local player service
  RecordingFlow flow_;
  ShipHyperdriveComponent* drive_ = nullptr;
  FakeShipParts* parts_ = nullptr;
  IShipControl* control_ = nullptr;
  ComponentType<FakeShipParts> partsType_{FakeShipParts::kClassName, 4};
};

TEST_F(ShipHyperdrive, ASupercruiseRequestChargesDepartsAndPostsTheCruiseIntro) {
  GameObjectHandle ship = MakeShip();
  ASSERT_NE(drive_, nullptr);
  ASSERT_NE(control_, nullptr);
  drive_->UseDriveForTest(Drive());
  IFrameShiftDrive* drive = ship.GetInterface<IFrameShiftDrive>();
  ASSERT_EQ(drive, drive_);

  control_->supercruiseRequested = true;
  Seconds(0.125f);
  EXPECT_FALSE(control_->supercruiseRequested);  // a request lives one frame
  EXPECT_EQ(drive->GetJumpKind(), fsd::kNormalToSupercruise);
  EXPECT_TRUE(drive->IsBusy());
  EXPECT_EQ(drive->GetChargeDuration(), 2.0f);
  EXPECT_EQ(flow_.prepared, (std::vector<std::string>{"CruiseIntroLocation"}));
  Seconds(1.0f);
  EXPECT_EQ(drive->GetChargeFraction(), 0.5f);
  EXPECT_TRUE(drive->IsShownChargingOrLater());
  Seconds(1.0f);
  ASSERT_TRUE(drive->IsDeparting());
  EXPECT_TRUE(control_->hyperspaceDeparting);
  EXPECT_TRUE(drive->IsJumping());
  Seconds(5.125f);
  EXPECT_EQ(flow_.events, (std::vector<std::string>{"PrepareForCruiseIntro"}));
  EXPECT_EQ(flow_.parameter, 0.75f);
  EXPECT_TRUE(parts_->messages.empty());
  // Without a tank the ship has no fuel and no range.
  EXPECT_EQ(drive->GetFuelLevel(), 0.0f);
  EXPECT_EQ(drive->GetMaxJumpFuel(), 0.0f);
}

TEST_F(ShipHyperdrive, AFullChargeWaitsUntilTheShipFliesWhereItPoints) {
  MakeShip();
  drive_->UseDriveForTest(Drive());
  // Moving at 10 degrees off the nose, with a cone of 5.
  parts_->velocity = oVector4(0.1736482f, 0.0f, 0.9848078f) * 100.0f;
  control_->supercruiseRequested = true;
  Seconds(3.0f);
  EXPECT_FALSE(drive_->IsDeparting());
  EXPECT_EQ(drive_->GetChargeFailure(), fsd::kVelocityNotAligned);
  EXPECT_FALSE(drive_->IsVelocityAligned());
  // Standing still counts as moving along x: still waiting.
  parts_->velocity = oVector4::Zero();
  Seconds(0.5f);
  EXPECT_EQ(drive_->GetChargeFailure(), fsd::kVelocityNotAligned);
  // Too slow.
  parts_->velocity = oVector4(0.0f, 0.0f, 50.0f);
  parts_->speedProportion = 0.25f;
  Seconds(0.5f);
  EXPECT_EQ(drive_->GetChargeFailure(), fsd::kSpeedNotMet);
  EXPECT_FALSE(drive_->EvaluateSpeedCondition());
  parts_->speedProportion = 0.5f;
  Seconds(0.125f);
  EXPECT_TRUE(drive_->IsDeparting());
}

TEST_F(ShipHyperdrive, ASwitchedOffDriveIsRefusedAndARequestInSupercruiseAsksForTheDrop) {
  MakeShip();
  drive_->UseDriveForTest(Drive());
  parts_->enabled = false;
  control_->supercruiseRequested = true;
  Seconds(0.125f);
  EXPECT_EQ(parts_->messages, (std::vector<std::string>{"1 $INFO_frameshift_denied_disabled;"}));
  EXPECT_FALSE(drive_->IsBusy());
  EXPECT_TRUE(flow_.prepared.empty());

  parts_->enabled = true;
  parts_->cruising = true;
  control_->supercruiseRequested = true;
  Seconds(0.125f);
  EXPECT_TRUE(control_->exitRequest);
  EXPECT_FALSE(drive_->IsBusy());
  EXPECT_TRUE(flow_.prepared.empty());
}

TEST_F(ShipHyperdrive, AShipWithoutAUsableDriveDoesNothing) {
  MakeShip();
  ASSERT_FALSE(drive_->HasDrive());  // the rack's slot holds no item
  control_->supercruiseRequested = true;
  Seconds(0.25f);
  EXPECT_TRUE(control_->supercruiseRequested);  // not even read
  EXPECT_FALSE(drive_->IsBusy());
  EXPECT_EQ(drive_->FuelForDistance(10.0f), 0.0f);
  EXPECT_EQ(drive_->GetMaxRange(), 0.0f);
  EXPECT_EQ(drive_->GetJumpFuelAvailable(), 0.0f);
}

TEST_F(ShipHyperdrive, ReceivedValuesOutOfRangeReadSafely) {
  MakeShip();
  struct Case {
    uint8_t shown, kind;
    float charge, rate, duration, elapsed;
    uint8_t wantShown, wantKind;
    float wantFraction;
  };
  const Case cases[] = {
      {3, 1, 1.0f, 1.0f, 4.0f, 1.0f, 3, 1, 0.25f},      {5, 9, 1.0f, 1.0f, 4.0f, 1.0f, 2, 0, 0.25f},  // above 4 and 8
      {255, 255, NAN, INFINITY, 4.0f, NAN, 2, 0, 0.0f},  // charge not finite: 0
      {4, 6, 8.0f, 1.0f, -INFINITY, 1.0f, 4, 6, 0.0f},   // duration not finite: no fraction
      {3, 5, 9.0f, 1.0f, 4.0f, 1.0f, 3, 5, 1.0f},        // the fraction stays in [0, 1]
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.shown));
    drive_->SetReceivedForTest(c.shown, c.kind, c.charge, c.rate, c.duration, c.elapsed);
    EXPECT_EQ(drive_->ShownState(), c.wantShown);
    EXPECT_EQ(drive_->GetJumpKind(), c.wantKind);
    EXPECT_EQ(drive_->GetChargeFraction(), c.wantFraction);
    EXPECT_TRUE(std::isfinite(drive_->GetChargeElapsed()));
  }
}

TEST_F(ShipHyperdrive, AnArrivalLocksThePlayersRotationUntilItsEndThenTheDriveCoolsDown) {
  GameObjectHandle ship = MakeShip();
  drive_->UseDriveForTest(Drive());
  // The local player flies the ship.
  ComponentOf<ship_test::Neighbour>(ship)->localCharacter = ship;
  control_->pilot = ship;
  ASSERT_TRUE(control_->IsPilotedByLocalPlayer());

  drive_->BeginHyperspaceArrival();
  EXPECT_TRUE(drive_->IsArriving());
  EXPECT_EQ(drive_->GetJumpKind(), fsd::kHyperspaceArrival);
  EXPECT_TRUE(control_->rotationLocked);
  drive_->BeginSupercruiseIntro();  // already arriving: ignored
  EXPECT_EQ(drive_->GetJumpKind(), fsd::kHyperspaceArrival);
  EXPECT_EQ(drive_->GetPhaseDuration(), 5.0f);
  Seconds(1.875f);  // phase 0.625
  EXPECT_TRUE(control_->rotationLocked);
  Seconds(0.25f);  // 0.575
  EXPECT_FALSE(control_->rotationLocked);
  Seconds(3.0f);
  ASSERT_TRUE(drive_->IsCoolingDown());
  EXPECT_GT(drive_->GetCooldownFraction(), 0.9f);
  control_->supercruiseRequested = true;
  Seconds(0.125f);
  EXPECT_EQ(parts_->messages, (std::vector<std::string>{"1 $INFO_frameshift_denied_cooldown;"}));
  Seconds(10.0f);
  EXPECT_FALSE(drive_->IsCoolingDown());
  EXPECT_EQ(parts_->messages.back(), "0 $INFO_frameshift_back_online;");

  // The supercruise intro has no cooldown, and a ship the local player does
  // not fly keeps its pilot's rotation.
  control_->pilot = GameObjectHandle();
  drive_->BeginSupercruiseIntro();
  EXPECT_FALSE(control_->rotationLocked);
  EXPECT_EQ(drive_->GetPhaseDuration(), 2.5f);
  Seconds(2.625f);
  EXPECT_FALSE(drive_->IsArriving());
  EXPECT_FALSE(drive_->IsCoolingDown());
}

TEST_F(ShipHyperdrive, TheShownStateIsSetByNameAsTheAiPilotsDoIt) {
  MakeShip();
  drive_->UseDriveForTest(Drive());
  struct Case {
    const char* name;
    bool hyperspace;
    bool matched;
    uint8_t shown;
    int32_t kind;
    float elapsed;
  };
  const Case cases[] = {
      {"Charging", true, true, 3, 5, 0.0f},   {"departing", false, true, 4, 1, 0.0f},
      {"IDLE", false, true, 2, 1, -1.0f},     {"Arriving", true, true, 0, 1, -1.0f},
      {"Dropping", true, false, 0, 1, -1.0f}, {"Charge", false, false, 0, 1, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(drive_->SetShownStateByName(c.name, c.hyperspace), c.matched);
    EXPECT_EQ(drive_->ShownState(), c.shown);
    EXPECT_EQ(drive_->GetJumpKind(), c.kind);
    EXPECT_EQ(drive_->GetChargeElapsed(), c.elapsed);
  }
  EXPECT_TRUE(drive_->IsShownStateHeld());
  EXPECT_FALSE(drive_->SetShownStateByName(nullptr, false));
  EXPECT_EQ(drive_->GetChargeDuration(), 15.0f);  // the hyperspace charge time
}

}  // namespace
