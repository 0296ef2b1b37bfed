// The g-force accumulator on a ship object whose body reports a steady
// acceleration: build-up above the thresholds, recovery between them, the
// hysteresis of the active flag, the warning levels, supercruise and the
// audio value of the local player's ship; the overlay over the ship's own
// views in the render-phase hub.
#include "game/ship/cockpit/g_force_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/renderer/render_context.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/view_owner_set.h"
#include "game/lighting/full_screen_overlay.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace {

// A ship body that accelerates at `g` along the ship's up axis, which is
// the world's x axis here (the location is turned), or not in supercruise.
class Accelerating final : public ComponentBase, public IShipPhysics, public ILocation, public ISupercruise {
 public:
  static constexpr const char* kClassName = "ShipTestAccelerating";
  Accelerating(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipPhysics>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ISupercruise>(registry, this, clearing);
  }
  float GetMass() const override { return 1.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }  // ILocation
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  oVector4 GetLinearAcceleration() const override { return oVector4(g * 9.8f, 0.0f, 3.0f, 0.0f); }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->rows[0] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
    out->rows[1] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);  // up is world x
  }
  bool IsSupercruising() const override { return cruising; }

  float g = 0.0f;
  bool cruising = false;
};

// The audio service: the global values it is given, in order.
class Audio final : public IAudioService {
 public:
  bool IsReady() const override { return true; }
  bool IsShutDown() const override { return false; }
  AudioObject* CreateAudioObject(const oStringA&, uint32_t) override { return nullptr; }
  AudioObject* CreateAudioObject(const char*, uint32_t) override { return nullptr; }
  IAudioObject* CreateAudioObjectInterface(const char*, uint32_t) override { return nullptr; }
  AudioObject* CreateAttachedAudioObject(const oStringA&, const GameObjectHandle&, const oStringA&, uint32_t) override {
    return nullptr;
  }
  AudioObject* CreateAttachedAudioObject(const char*, const GameObjectHandle&, const oStringA&, uint32_t) override {
    return nullptr;
  }
  void DestroyAudioObject(AudioObject*) override {}
  AudioObject* GetGlobalAudioObject() override { return nullptr; }
  void SetState(const oSymbol&, const oSymbol&) override {}
  void SetState(const oStringA&, const oStringA&) override {}
  void SetState(const char*, const char*) override {}
  void SetGlobalRtpc(const oStringA& name, float value) override { values.emplace_back(name.Text(), value); }
  void SetGlobalRtpc(const char* name, float value) override { values.emplace_back(name, value); }
  void SetBusEffect(const oStringA&, uint32_t, const oStringA&) override {}
  void ClearBusEffect(const oStringA&, uint32_t) override {}
  void SetListenerUsesPlayerOrientation(bool) override {}
  oVector4 GetListenerPosition() const override { return oVector4::Zero(); }
  oVector4 GetListenerForward() const override { return oVector4::Zero(); }
  oVector4 GetListenerUp() const override { return oVector4::Zero(); }
  oVector4 GetListenerSide() const override { return oVector4::Zero(); }
  oVector4 GetListenerVelocity() const override { return oVector4::Zero(); }
  void PauseAudio() override {}
  void ResumeAudio() override {}

  std::vector<std::pair<std::string, float>> values;
};

struct Settings {
  uint8_t header[8] = {};
  GForceSettings values;
};

class GForce : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    ShipCockpitModule::StartUp();
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hubC_);
    global_.Register(InterfaceIdFor<GamePhaseHubF>(), &hubF_);
    if (graphics_ != nullptr) global_.Register(InterfaceIdFor<IGraphicsManager>(), graphics_);
    global_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(&audio_));
    ObjectPrototype& prototype = NewPrototype("Ship");
    EXPECT_TRUE(prototype.AddComponent(oStringA(Accelerating::kClassName)));
    EXPECT_TRUE(prototype.AddComponent(oStringA("ShipControl")));
    EXPECT_TRUE(prototype.AddComponent(oStringA(ship_test::Neighbour::kClassName), &player_, sizeof player_));
    settings_.values = GForceSettings{4.0f, 2.0f, 5.0f, 5.0f, 10.0f};
    EXPECT_TRUE(prototype.AddComponentByKey(GForceComponent::kClassKey, &settings_, sizeof settings_));
    ship_ = MakeLive(prototype);
    body_ = ComponentOf<Accelerating>(ship_);
    component_ = ComponentOf<GForceComponent>(ship_);
  }
  void TearDown() override {
    ShipWorld::TearDown();
    ShipCockpitModule::ShutDown();
    global_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(nullptr));
    if (graphics_ != nullptr)
      global_.Register(InterfaceIdFor<IGraphicsManager>(), static_cast<IGraphicsManager*>(nullptr));
  }
  void Frames(int n) {
    const float dt = 1.0f / 60.0f;
    for (int i = 0; i < n; ++i) hubC_.Run(&dt);
  }

  SubscriberHub hubC_;
  SubscriberHub hubF_;
  IGraphicsManager* graphics_ = nullptr;  // none: headless
  Audio audio_;
  ship_test::NeighbourData player_{false, true, false};
  Settings settings_;
  GameObjectHandle ship_;
  Accelerating* body_ = nullptr;
  GForceComponent* component_ = nullptr;
  ComponentType<Accelerating> bodyType_{Accelerating::kClassName, 4};
};

TEST_F(GForce, FiveGForFiveSecondsSwitchesTheStrainOnAndTenSecondsOfRestOff) {
  ASSERT_NE(component_, nullptr);
  IGForce* force = ship_.GetInterface<IGForce>();
  ASSERT_NE(force, nullptr);
  body_->g = 5.0f;
  Frames(295);
  EXPECT_FALSE(force->IsActive());
  EXPECT_NEAR(component_->CurrentG(), 5.0f, 1e-4f);
  Frames(7);
  EXPECT_EQ(component_->Accumulator(), 1.0f);
  EXPECT_TRUE(force->IsActive());
  EXPECT_EQ(force->GetWarningLevel(), 2);

  // 1 g: back to 0 in 10 s; active until it falls below 0.01.
  body_->g = 1.0f;
  Frames(590);
  EXPECT_TRUE(force->IsActive());
  EXPECT_EQ(force->GetWarningLevel(), 2);
  Frames(12);
  EXPECT_EQ(component_->Accumulator(), 0.0f);  // exactly 0, no overshoot
  EXPECT_FALSE(force->IsActive());
  EXPECT_EQ(force->GetWarningLevel(), 0);
}

TEST_F(GForce, ThresholdsAreStrictAndNegativeGBuildsTheOtherWay) {
  struct Case {
    float g;
    int frames;
    float expected;
  };
  const Case cases[] = {
      {4.0f, 60, 0.0f},           // exactly the threshold: recovery
      {4.01f, 60, 0.2f},          // just above: builds, 1 s of 5
      {-2.0f, 60, 0.1f},          // exactly minus the negative threshold: recovers from 0.2
      {-3.0f, 60 * 2, -0.3f},     // builds toward -1
      {-100.0f, 60 * 10, -1.0f},  // never past -1
  };
  for (const Case& c : cases) {
    body_->g = c.g;
    Frames(c.frames);
    EXPECT_NEAR(component_->Accumulator(), c.expected, 2e-3f) << c.g;
  }
  EXPECT_TRUE(component_->IsActive());
  // Warning levels below the strain: above 0.5 in magnitude gives 1.
  body_->g = 0.0f;
  Frames(60 * 10 + 5);
  EXPECT_FALSE(component_->IsActive());
  body_->g = -3.0f;
  Frames(60 * 3);  // -0.6
  EXPECT_NEAR(component_->Accumulator(), -0.6f, 2e-3f);
  EXPECT_EQ(component_->GetWarningLevel(), 1);
}

TEST_F(GForce, SupercruiseHoldsTheAccumulatorAtZero) {
  body_->g = 6.0f;
  Frames(60 * 2);
  EXPECT_GT(component_->Accumulator(), 0.3f);
  body_->cruising = true;
  Frames(1);
  EXPECT_EQ(component_->Accumulator(), 0.0f);
  Frames(60);
  EXPECT_EQ(component_->Accumulator(), 0.0f);
}

// The local player's ship sends its accumulator's magnitude each frame;
// a ship someone else flies (another player, the AI) never does.
TEST_F(GForce, OnlyTheLocalPlayersShipSetsTheStrainsAudioValue) {
  IShipControl* control = ship_.GetInterface<IShipControl>();
  auto* player = ComponentOf<ship_test::Neighbour>(ship_);
  ASSERT_NE(control, nullptr);
  ASSERT_NE(player, nullptr);
  body_->g = -3.0f;
  control->pilot = ship_;
  player->localCharacter = GameObjectHandle();
  Frames(60);
  EXPECT_TRUE(audio_.values.empty());

  player->localCharacter = ship_;
  ASSERT_TRUE(control->IsPilotedByLocalPlayer());
  Frames(60);
  ASSERT_EQ(audio_.values.size(), 60u);
  for (const auto& value : audio_.values) EXPECT_EQ(value.first, "accum_g_force_self");
  EXPECT_NEAR(audio_.values.back().second, 0.4f, 2e-3f);  // |-0.4| after 2 s of -3 g
  EXPECT_GT(audio_.values.back().second, audio_.values.front().second);
}

// A view as the renderer hands it to the render-phase passes: its flag
// word and its owner set.
struct View {
  explicit View(uint32_t flags, std::initializer_list<GameObjectHandle> owners = {}, uint8_t enabled = 1) {
    context.viewFlags = flags;
    for (const GameObjectHandle& owner : owners) set.FindOrInsert(owner);
    context.viewOwners = &set;
    context.viewOwnersEnabled = enabled;
  }
  ViewOwnerSet set;
  RenderContext context{nullptr, nullptr, true, 0};
};

// Whether a view belongs to an object: only a set that is there, enabled
// and holds the object says so.
TEST_F(GForce, OnlyAnEnabledOwnerSetHoldingTheShipOwnsTheView) {
  const GameObjectHandle ship = ship_;
  const GameObjectHandle other;
  View owned(1, {other, ship});
  View disabled(1, {ship}, 0);
  View empty(1);
  View foreign(1, {other});
  RenderContext without(nullptr, nullptr, true, 0);
  EXPECT_TRUE(ViewOwnedBy(&owned.context, ship));
  EXPECT_FALSE(ViewOwnedBy(&disabled.context, ship));
  EXPECT_FALSE(ViewOwnedBy(&empty.context, ship));
  EXPECT_FALSE(ViewOwnedBy(&foreign.context, ship));
  EXPECT_FALSE(ViewOwnedBy(&without, ship));
  EXPECT_FALSE(ViewOwnedBy(nullptr, ship));
}

// The overlay pass over the views of a frame: only views with bit 0 of
// their flags count, the ship must have been seen as the owner of one, and
// a locked overlay keeps the colour its first writer gave it.
TEST_F(GForce, TheOverlayDarkensOrReddensTheShipsOwnViewsAndKeepsALockedColour) {
  FullScreenOverlay overlay(nullptr, nullptr, nullptr, FullScreenOverlay::kColourOverlayMaterial, 2);
  const GameObjectHandle other;
  View own(1, {other, ship_});

  // No strain yet: a view of this ship marks it seen and writes nothing.
  EXPECT_FALSE(component_->ApplyOverlayToView(own.context, &overlay));
  EXPECT_TRUE(component_->IsSeen());
  EXPECT_EQ(overlay.IsEnabled(), 0);

  body_->g = -3.0f;
  Frames(60 * 2);  // -0.4
  View ownBitClear(2, {other, ship_});
  View noOwners(1, {}, 0);
  View ownMoreBits(3, {other, ship_});
  struct Case {
    const char* name;
    const View* view;
    bool lit;
  } cases[] = {
      {"bit 0 clear", &ownBitClear, false},
      {"seen before, any view with bit 0", &noOwners, true},
      {"this ship's view", &ownMoreBits, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    overlay.DrawSecondKind(0);  // the last frame's lock goes out
    ASSERT_EQ(overlay.IsEnabled(), 0);
    overlay.SetColour(oVector4(0.0f, 0.0f, 0.0f, 0.0f), 1);
    component_->ApplyOverlayToView(c.view->context, &overlay);
    EXPECT_EQ(overlay.IsEnabled(), c.lit ? 1 : 0);
    EXPECT_EQ(overlay.IsOneShot(), 1);
    EXPECT_NEAR(overlay.Colour().Lane(0), c.lit ? 0.4f : 0.0f, 2e-3f);
    EXPECT_NEAR(overlay.Colour().Lane(3), c.lit ? 0.32f : 0.0f, 2e-3f);
  }

  // Locked by the view above: positive g in the same frame changes nothing.
  body_->g = 100.0f;
  Frames(60 * 5);
  EXPECT_GT(component_->Accumulator(), 0.0f);
  component_->ApplyOverlayToView(own.context, &overlay);
  EXPECT_NEAR(overlay.Colour().Lane(0), 0.4f, 2e-3f);
  // The next frame: black-out at the accumulator's strength.
  overlay.DrawSecondKind(0);
  component_->ApplyOverlayToView(own.context, &overlay);
  const float a = component_->Accumulator();
  EXPECT_EQ(overlay.Colour().Lane(0), 0.0f);
  EXPECT_FLOAT_EQ(overlay.Colour().Lane(3), 0.8f * a);
}

// A ship never seen as a view's owner leaves the overlay to others.
TEST_F(GForce, AShipNotOwningAViewNeverTouchesTheOverlay) {
  FullScreenOverlay overlay(nullptr, nullptr, nullptr, FullScreenOverlay::kColourOverlayMaterial, 2);
  body_->g = 10.0f;
  Frames(60);
  View foreign(1, {GameObjectHandle()});
  View disabled(1, {ship_}, 0);
  component_->ApplyOverlayToView(foreign.context, &overlay);
  component_->ApplyOverlayToView(disabled.context, &overlay);
  EXPECT_FALSE(component_->IsSeen());
  EXPECT_EQ(overlay.IsEnabled(), 0);
  EXPECT_EQ(overlay.Colour().Lane(3), 0.0f);
  // Headless there is no graphics manager, so no overlay to take.
  EXPECT_EQ(component_->ColourOverlay(), nullptr);
}

// A graphics manager whose colour overlay is a real one.
class OverlayGraphics final : public graphics_test::NullGraphicsManager {
 public:
  FullScreenOverlay* GetColourOverlay() const override { return &overlay; }
  mutable FullScreenOverlay overlay{nullptr, nullptr, nullptr, FullScreenOverlay::kColourOverlayMaterial, 2};
};

class GForceDrawn : public GForce {
 protected:
  GForceDrawn() { graphics_ = &drawnGraphics_; }
  // One render-phase run with the render context of `view` (none: null).
  void Draw(const View* view) {
    const void* context = view != nullptr ? &view->context : nullptr;
    hubF_.Run(&context);
  }
  OverlayGraphics drawnGraphics_;
};

// The pass runs in the render-phase hub from the secondary activation on
// and takes the graphics manager's overlay; a frame drawn without a device
// (no render context) changes nothing, and a deactivated ship leaves it.
TEST_F(GForceDrawn, TheRenderPhaseHubDrawsTheShipsStrainUntilItIsDeactivated) {
  FullScreenOverlay& overlay = drawnGraphics_.overlay;
  ASSERT_EQ(component_->ColourOverlay(), &overlay);
  View own(1, {ship_});
  body_->g = -3.0f;
  Frames(60 * 2);  // -0.4
  Draw(nullptr);
  EXPECT_FALSE(component_->IsSeen());
  EXPECT_EQ(overlay.IsEnabled(), 0);

  Draw(&own);
  EXPECT_TRUE(component_->IsSeen());
  EXPECT_EQ(overlay.IsEnabled(), 1);
  EXPECT_NEAR(overlay.Colour().Lane(0), 0.4f, 2e-3f);
  EXPECT_NEAR(overlay.Colour().Lane(3), 0.32f, 2e-3f);
  overlay.DrawSecondKind(0);
  ASSERT_EQ(overlay.IsEnabled(), 0);

  GameObject::FromHandle(ship_)->Deactivate();
  Frames(60);
  overlay.SetColour(oVector4(0.0f, 0.0f, 0.0f, 0.0f), 1);
  Draw(&own);
  EXPECT_EQ(overlay.IsEnabled(), 0);
  EXPECT_EQ(overlay.Colour().Lane(3), 0.0f);
}

}  // namespace
