// The stellar ambience: the per-body rules (distance, direction, focus,
// doppler) and the ring volume as tables; in the ambient mode the objects,
// class events and background of a small system, the core and ring
// ambiences switching at their thresholds, the attitude parameters and the
// smoothed values; in the body mode the "star", "planet" and "moon" events
// and the parameters in body radii; the ping response; deactivation and a
// second activation.
#include "game/audio/stellar_ambience.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systemscene/system_scene_interface.h"
#include "game/audio/audio_body_classes.h"
#include "game/audio/audio_condition_context.h"
#include "game/audio/audio_module.h"
#include "game/audio/flight_transition_state.h"
#include "src/core/app/factory_registry.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/galaxy/kilnstar_stub.h"
#include "tests/game/audio/audio_fixture.h"
#include "tests/game/audio/recording_audio.h"

namespace {

using audio_test::H;

static_assert(AudioStellarAmbience::kClassKey == ClassKeyOf(AudioStellarAmbience::kClassName));

AudioListenerState Listener(oVector4 velocity = oVector4::Zero()) {
  AudioListenerState l;
  l.velocity = velocity;
  return l;  // at the origin, facing +z
}

TEST(StellarValuesTest, DistanceDirectionFocusAndDoppler) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* what;
    oVector4 body;
    oVector4 velocity;
    float distance, focus, doppler;
    oVector4 direction;
  } cases[] = {
      {"ahead", {0, 0, 10, 1}, {0, 0, 0, 0}, 10.0f, 1.0f, 0.0f, {0, 0, 1, 0}},
      {"behind", {0, 0, -10, 1}, {0, 0, 0, 0}, 10.0f, 0.0f, 0.0f, {0, 0, -1, 0}},
      {"above", {0, 4, 0, 1}, {0, 0, 0, 0}, 4.0f, 0.5f, 0.0f, {0, 1, 0, 0}},
      {"beside", {-3, 0, 0, 1}, {0, 0, 0, 0}, 3.0f, 0.5f, 0.0f, {-1, 0, 0, 0}},
      {"at the listener", {0, 0, 0, 1}, {5, 5, 5, 0}, 0.0f, 1.0f, 0.0f, {0, 0, 0, 0}},
      {"closing at half the sound speed", {0, 0, 10, 1}, {0, 0, 1e6f, 0}, 10.0f, 1.0f, -0.5f, {0, 0, 1, 0}},
      {"opening", {0, 0, 10, 1}, {0, 0, -2e6f, 0}, 10.0f, 1.0f, 1.0f, {0, 0, 1, 0}},
      {"closing speed held to 100 sound speeds", {0, 0, 10, 1}, {0, 0, 5e8f, 0}, 10.0f, 1.0f, -100.0f, {0, 0, 1, 0}},
      {"not a number", {inf, 0, 0, 1}, {0, 0, 1e6f, 0}, inf, 1.0f, -0.5f, {0, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const StellarBodyValues v = StellarValuesFor(Listener(c.velocity), c.body);
    EXPECT_FLOAT_EQ(v.distance, c.distance);
    EXPECT_NEAR(v.focus, c.focus, 1e-6f);
    EXPECT_NEAR(v.doppler, c.doppler, 1e-6f);
    EXPECT_FLOAT_EQ(v.direction.x(), c.direction.x());
    EXPECT_FLOAT_EQ(v.direction.y(), c.direction.y());
    EXPECT_FLOAT_EQ(v.direction.z(), c.direction.z());
  }
}

TEST(StellarValuesTest, RingVolumeWithItsMargin) {
  // Radii 100 and 200, thickness 10, margin 5: radially 95..205, at most
  // 25 from the plane.
  const struct {
    oVector3d q;
    bool inside;
  } cases[] = {
      {{150, 0, 0}, true}, {{0, 0, 95}, true},   {{94.9, 0, 0}, false},    {{145, 0, 145}, false},
      {{205, 0, 0}, true}, {{150, 25, 0}, true}, {{150, -25.1, 0}, false}, {{0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InsideRingVolume(c.q, 100.0, 200.0, 10.0, 5.0), c.inside) << c.q.x << " " << c.q.y << " " << c.q.z;
  }
}

// The audio service as the ambience sees it: the real one, with a listener
// the test sets.
class ListenerAudio final : public IAudioService {
 public:
  explicit ListenerAudio(IAudioService* real) : real_(real) {}
  bool IsReady() const override { return real_->IsReady(); }
  bool IsShutDown() const override { return real_->IsShutDown(); }
  AudioObject* CreateAudioObject(const oStringA& name, uint32_t flags) override {
    created.push_back(std::string(name.Text()) + "/" + std::to_string(flags));
    return failCreate ? nullptr : real_->CreateAudioObject(name, flags);
  }
  AudioObject* CreateAudioObject(const char* name, uint32_t flags) override {
    return CreateAudioObject(oStringA(name), flags);
  }
  IAudioObject* CreateAudioObjectInterface(const char* name, uint32_t flags) override {
    return real_->CreateAudioObjectInterface(name, flags);
  }
  AudioObject* CreateAttachedAudioObject(const oStringA& name, const GameObjectHandle& object,
                                         const oStringA& attachPoint, uint32_t flags) override {
    return real_->CreateAttachedAudioObject(name, object, attachPoint, flags);
  }
  AudioObject* CreateAttachedAudioObject(const char* name, const GameObjectHandle& object, const oStringA& attachPoint,
                                         uint32_t flags) override {
    return real_->CreateAttachedAudioObject(name, object, attachPoint, flags);
  }
  void DestroyAudioObject(AudioObject* object) override { real_->DestroyAudioObject(object); }
  AudioObject* GetGlobalAudioObject() override { return real_->GetGlobalAudioObject(); }
  void SetState(const oSymbol& group, const oSymbol& state) override { real_->SetState(group, state); }
  void SetState(const oStringA& group, const oStringA& state) override { real_->SetState(group, state); }
  void SetState(const char* group, const char* state) override { real_->SetState(group, state); }
  void SetGlobalRtpc(const oStringA& name, float value) override { real_->SetGlobalRtpc(name, value); }
  void SetGlobalRtpc(const char* name, float value) override { real_->SetGlobalRtpc(name, value); }
  void SetBusEffect(const oStringA& bus, uint32_t slot, const oStringA& shareSet) override {
    real_->SetBusEffect(bus, slot, shareSet);
  }
  void ClearBusEffect(const oStringA& bus, uint32_t slot) override { real_->ClearBusEffect(bus, slot); }
  void SetListenerUsesPlayerOrientation(bool on) override { real_->SetListenerUsesPlayerOrientation(on); }
  oVector4 GetListenerPosition() const override { return listener.position; }
  oVector4 GetListenerForward() const override { return listener.forward; }
  oVector4 GetListenerUp() const override { return listener.up; }
  oVector4 GetListenerSide() const override { return listener.side; }
  oVector4 GetListenerVelocity() const override { return listener.velocity; }
  void PauseAudio() override { real_->PauseAudio(); }
  void ResumeAudio() override { real_->ResumeAudio(); }

  AudioListenerState listener;
  std::vector<std::string> created;  // "<name>/<flags>"
  bool failCreate = false;

 private:
  IAudioService* real_;
};

class Scene final : public ISystemScene {
 public:
  void GetDistanceToSystem(oVector4* out, const SystemRequestRef&, uint32_t) const override { *out = oVector4::Zero(); }
  float GetCoreFocus(const oMatrix44&) const override { return coreFocus; }
  double GetGalacticCoreDistance(oVector3d* direction) const override {
    if (direction != nullptr) *direction = {0.0, 0.0, 1.0};
    return 25000.0;
  }
  const BodyFrameLocation* GetSystemAddress() const override { return &location; }
  BodyFrameLocation location;
  float coreFocus = 0.0f;
};

class OneSystem final : public KilnstarStub {
 public:
  StarSystemRef GetStarSystem(SystemAddress address, uint32_t, uint32_t, uint32_t) override {
    asked.push_back(address.Value());
    return StarSystemRef(system);
  }
  SystemBodyRef FindBody(BodyAddress address) override {
    return system != nullptr ? system->FindBody(address) : SystemBodyRef();
  }
  StarSystem* system = nullptr;
  std::vector<uint64_t> asked;
};

class ViewCamera final : public CameraService {
 public:
  bool GetViewWorldMatrix(uint32_t view, oMatrix44* out) const override {
    if (view != 0) return false;
    *out = oMatrix44::Identity();
    return true;
  }
};

class ShipConditions final : public audio_test::SwitchConditions {
 public:
  bool IsExplorationDiscoveryPing() const override { return ping; }
  void GetPlayerTransform(oVector4 rows[4]) const override {
    for (int i = 0; i < 4; ++i) rows[i] = transform[i];
  }
  oVector4 NearestShipDistance() const override { return oVector4::Splat(nearestShip); }
  bool AreHardpointsDeployed() const override { return hardpoints; }
  oVector4 GetPlayerShieldStrength() const override { return oVector4(shield, 1.0f, 1.0f, 1.0f); }
  bool ping = false;
  oVector4 transform[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  float nearestShip = 2500.0f;
  bool hardpoints = false;
  float shield = 0.75f;
};

Orbit OrbitAt(double distance) { return Orbit(0.0, 0.0, 0.0, distance, 0.0, 0.0, 0.0, 0.0, 0.0); }

// A star with a planet, a moon of the planet, a station and a ring around
// the planet, and a second star, a black hole.
struct Bodies {
  StarBody* star = nullptr;
  StarBody* blackHole = nullptr;
  PlanetBody* planet = nullptr;
  PlanetBody* unclassed = nullptr;
  PlanetBody* moon = nullptr;
  StationBody* station = nullptr;
  RingBody* ring = nullptr;
};

class StellarAmbienceTest : public audio_test::AudioServiceTest {
 public:
  void SetUp() override {
    AudioServiceTest::SetUp();
    BuildPlanetAudioClassTable();
    StartAndActivate();
    listenerAudio_ = std::make_unique<ListenerAudio>(service_.get());
    ambient_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(listenerAudio_.get()));
    ambient_.Register(InterfaceIdFor<IAudioConditionManager>(), static_cast<IAudioConditionManager*>(&conditions_));
    ambient_.Register(InterfaceIdFor<IAudioConditionData>(), static_cast<IAudioConditionData*>(&context_));
    ambient_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&systems_));
    ambient_.Register(InterfaceIdFor<CameraService>(), static_cast<CameraService*>(&camera_));
    ambient_.Register(InterfaceIdFor<ISystemScene>(), static_cast<ISystemScene*>(&scene_));
    ambient_.Register(InterfaceIdFor<AudioUpdateHubA>(), &normalHub_);
    ambient_.Register(InterfaceIdFor<AudioUpdateHubB>(), &supercruiseHub_);
    MakeSystem();
  }
  void TearDown() override {
    component_.reset();
    system_.reset();
    FreePlanetAudioClassTable();
    AudioServiceTest::TearDown();
  }

  void MakeSystem(bool withRing = true) {
    system_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    StarSystem* s = system_.get();
    b_.star = body_factory::MakeStar(nullptr, nullptr, s);
    b_.star->name = "Aster";
    b_.star->starKind = 3;
    b_.star->radius = 7e8f;
    b_.blackHole = body_factory::MakeStar(nullptr, b_.star, s);
    b_.blackHole->name = "Aster B";
    b_.blackHole->starKind = 41;
    b_.blackHole->radius = 3e4f;
    b_.blackHole->SetOrbit(OrbitAt(5e11));
    b_.planet = body_factory::MakePlanet(nullptr, b_.star, s);
    b_.planet->name = "Aster 1";
    b_.planet->classRecord.planetClass = 15;
    b_.planet->radius = 7e7;
    b_.planet->SetOrbit(OrbitAt(1e11));
    b_.unclassed = body_factory::MakePlanet(nullptr, b_.star, s);
    b_.unclassed->name = "Aster 2";
    b_.unclassed->classRecord.planetClass = 2;
    b_.unclassed->radius = 0.0;  // no radius: nothing measured in radii
    b_.unclassed->SetOrbit(OrbitAt(2e11));
    b_.moon = body_factory::MakePlanet(nullptr, b_.planet, s);
    b_.moon->name = "Aster 1 a";
    b_.moon->classRecord.planetClass = 5;
    b_.moon->radius = 1e6;
    b_.moon->SetOrbit(OrbitAt(4e8));
    b_.station = body_factory::MakeStation(nullptr, b_.planet, s);
    b_.station->name = "Wren Port";
    b_.station->SetOrbit(OrbitAt(1e7));
    if (withRing) b_.ring = body_factory::MakeRing(kBodyRing, nullptr, b_.star, s, 1e5, 2e5, 1e3, Orbit());
    s->SetGenerated(2);
    s->Link();
    s->Advance(0.0);
    systems_.system = s;
    scene_.location.bodyAddress = 0x123456u;
  }

  void Make(uint32_t mode, float coreScale = 1.0f, float ringMargin = 0.0f, uint32_t bytes = 0) {
    data_ = StellarAmbienceData{{0, 0}, mode, coreScale, ringMargin};
    component_ = std::make_unique<AudioStellarAmbience>(nullptr, &data_);
    component_->SetDataBytes(bytes != 0 ? bytes : sizeof data_);
    component_->BindServices(ambient_);
  }
  void Activate(uint32_t mode, float coreScale = 1.0f, float ringMargin = 0.0f) {
    Make(mode, coreScale, ringMargin);
    component_->OnActivated();
  }
  void RunHubs() {
    float dt = 1.0f / 60.0f;
    normalHub_.Run(&dt);
    supercruiseHub_.Run(&dt);
  }

  uint64_t Id(const SystemBody* body) const {
    const AudioObject* object = component_->BodyObject(body->Address().Value());
    return object != nullptr ? object->EngineId() : 0;
  }
  uint64_t GlobalId() {
    AudioObject* global = service_->GetGlobalAudioObject();
    const uint64_t id = global->EngineId();
    global->Release();
    return id;
  }
  // Whether the event was posted on the object since the mark, and how often.
  size_t Posted(const std::string& mark, const char* event, uint64_t object) const {
    size_t n = 0;
    const std::string prefix = audio_test::Line("PostEvent", {H(event), object}) + " ";
    for (const std::string& line : ssnd::log::LinesSince(mark)) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  static float Rtpc(const char* name, uint64_t object) {
    float value = std::numeric_limits<float>::quiet_NaN();
    ssnd::engine::GetRTPCValue(H(name), object, &value);
    return value;
  }
  static float Global(const char* name) { return Rtpc(name, ssnd::kGlobalObject); }
  static oVector4 PositionOf(const SystemBody* body) {
    const oMatrix44d f = body->GetFrame();
    return oVector4(static_cast<float>(f.rows[3][0]), static_cast<float>(f.rows[3][1]),
                    static_cast<float>(f.rows[3][2]), 1.0f);
  }

  ServiceRegistry ambient_;
  std::unique_ptr<ListenerAudio> listenerAudio_;
  ShipConditions conditions_;
  AudioConditionContext context_{nullptr, nullptr};
  OneSystem systems_;
  ViewCamera camera_;
  Scene scene_;
  AudioUpdateHubA normalHub_;
  AudioUpdateHubB supercruiseHub_;
  std::unique_ptr<StarSystem> system_;
  Bodies b_;
  StellarAmbienceData data_{};
  std::unique_ptr<AudioStellarAmbience> component_;
};

TEST_F(StellarAmbienceTest, TheAmbientModeGivesEachStarPlanetAndStationItsClass) {
  ssnd::log::Mark("activate");
  Activate(AudioStellarAmbience::kAmbientEnvironment);
  EXPECT_EQ(systems_.asked, std::vector<uint64_t>{0x123456u});
  const struct {
    const SystemBody* body;
    const char* object;
    const char* event;
  } cases[] = {
      {b_.star, "StellarAmbient_Aster_Star", "StarGeneric_b_AmbientEnvironment"},
      {b_.blackHole, "StellarAmbient_Aster B_BlackHole", "BlackHole_b_AmbientEnvironment"},
      {b_.planet, "StellarAmbient_Aster 1_Planet", "JovianHugeGasGiant_b_AmbientEnvironment"},
      {b_.unclassed, "StellarAmbient_Aster 2_Planet", "InvalidPlanetClass_b_AmbientEnvironment"},
      {b_.moon, "StellarAmbient_Aster 1 a_Planet", "TerrestrialRocky_b_AmbientEnvironment"},
      {b_.station, "StellarAmbient_Wren Port_Station", "StationTavrek_b_AmbientEnvironment"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object);
    const AudioObject* object = component_->BodyObject(c.body->Address().Value());
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->Name().Text(), c.object);
    EXPECT_EQ(object->Flags(), 34u);
    EXPECT_EQ(Posted("activate", c.event, object->EngineId()), 1u);
    EXPECT_EQ(ssnd::log::CountOf(audio_test::Line("SetAttenuationScalingFactor", {object->EngineId()})), 1u);
    // Distance in light-seconds; the focus smoothed once from 0.
    const StellarBodyValues v = StellarValuesFor(listenerAudio_->listener, PositionOf(c.body));
    EXPECT_FLOAT_EQ(Rtpc("AmbientEnvironment_StellarDistance", object->EngineId()), v.distance / 299792448.0f);
    EXPECT_FLOAT_EQ(Rtpc("AmbientEnvironment_StellarFocus", object->EngineId()), v.focus * 0.05f);
  }
  // The ring has no object: it is listed for the ring step.
  EXPECT_EQ(component_->BodyObjectCount(), 6u);
  EXPECT_EQ(component_->ClassEventCount(), 6u);
  EXPECT_EQ(component_->RingCount(), 1u);
  EXPECT_EQ(component_->BodyObject(b_.ring->Address().Value()), nullptr);
  EXPECT_EQ(listenerAudio_->created.size(), 6u);
  EXPECT_EQ(Posted("activate", "Background_b_AmbientEnvironment", GlobalId()), 1u);
  EXPECT_FLOAT_EQ(Global("AmbientEnvironment_GalacticDistance"), 25000.0f * 1.4142135e-05f);
  EXPECT_EQ(Posted("activate", "GalacticCore_b_AmbientEnvironment", GlobalId()), 0u);
}

TEST_F(StellarAmbienceTest, TheCoreAmbienceStartsAtTwoHundredthsAndStopsOnceBelow) {
  Activate(AudioStellarAmbience::kAmbientEnvironment, 2.0f);
  const struct {
    float focus;  // before the scale of 2
    size_t starts, stops;
  } frames[] = {{0.00995f, 0, 0}, {0.01f, 1, 0}, {0.015f, 0, 0}, {0.0099f, 0, 1}, {0.002f, 0, 0}, {0.5f, 1, 0}};
  int i = 0;
  for (const auto& f : frames) {
    SCOPED_TRACE(i);
    const std::string mark = "frame " + std::to_string(i++);
    ssnd::log::Mark(mark);
    scene_.coreFocus = f.focus;
    RunHubs();
    EXPECT_FLOAT_EQ(Global("AmbientEnvironment_CoreFocus"), f.focus * 2.0f * 100.0f);
    EXPECT_EQ(Posted(mark, "GalacticCore_b_AmbientEnvironment", GlobalId()), f.starts);
    EXPECT_EQ(Posted(mark, "GalacticCore_e_AmbientEnvironment", GlobalId()), f.stops);
  }
  EXPECT_TRUE(component_->CorePlaying());
}

TEST_F(StellarAmbienceTest, TheRingAmbienceFollowsTheListenerThroughTheRingAndItsMargin) {
  Activate(AudioStellarAmbience::kAmbientEnvironment, 1.0f, 50.0f);
  // Radii 1e5 and 2e5 m, 1000 m thick, around the star.
  const oVector4 centre = PositionOf(b_.star);
  const struct {
    const char* what;
    oVector4 offset;  // from the star, in the ring's plane (x, z) and across it (y)
    float distance;   // to the nearest ring point
    size_t starts, stops;
  } frames[] = {
      {"outside", {0, 0, 3e5f, 0}, 1e5f, 0, 0},
      {"in the margin", {0, 0, 2e5f + 40, 0}, 40.0f, 1, 0},
      {"inside", {1.5e5f, 100, 0, 0}, 0.0f, 0, 0},  // 2 x thickness + margin is 2050
      {"above it", {1.5e5f, 2100, 0, 0}, 1600.0f, 0, 1},
      {"within the inner margin's edge", {0, 0, 1e5f - 100, 0}, 100.0f, 0, 0},
  };
  for (const auto& f : frames) {
    SCOPED_TRACE(f.what);
    ssnd::log::Mark(f.what);
    listenerAudio_->listener.position = SetW(centre + f.offset, 1.0f);
    RunHubs();
    EXPECT_NEAR(Global("AmbientEnvironment_RingDistance"), f.distance, 0.05f);
    EXPECT_NEAR(context_.DistanceToRing().x(), f.distance, 0.05f);
    EXPECT_EQ(Posted(f.what, "Ring_b_AmbientEnvironment", GlobalId()), f.starts);
    EXPECT_EQ(Posted(f.what, "Ring_e_AmbientEnvironment", GlobalId()), f.stops);
  }
}

TEST_F(StellarAmbienceTest, WithoutRingsTheRingDistanceIsTheLargestFloatAndTheRingNeverStarts) {
  component_.reset();
  MakeSystem(false);
  ssnd::log::Mark("no rings");
  Activate(AudioStellarAmbience::kAmbientEnvironment);
  for (int i = 0; i < 3; ++i) RunHubs();
  EXPECT_EQ(Global("AmbientEnvironment_RingDistance"), 3.4028235e38f);
  EXPECT_EQ(context_.DistanceToRing().x(), 3.4028235e38f);
  EXPECT_EQ(Posted("no rings", "Ring_b_AmbientEnvironment", GlobalId()), 0u);
}

TEST_F(StellarAmbienceTest, AttitudeNearestShipShieldAndSmoothedValues) {
  // Turned a quarter about the vertical axis.
  conditions_.transform[0] = oVector4(0, 0, -1, 0);
  conditions_.transform[2] = oVector4(1, 0, 0, 0);
  conditions_.hardpoints = true;
  listenerAudio_->listener.position = SetW(PositionOf(b_.star) - oVector4(0, 0, 1e9f, 0), 1.0f);
  Activate(AudioStellarAmbience::kAmbientEnvironment);
  const uint64_t star = Id(b_.star);
  const float focus = StellarValuesFor(listenerAudio_->listener, PositionOf(b_.star)).focus;
  EXPECT_FLOAT_EQ(focus, 1.0f);  // straight ahead
  const float hardpoints[] = {0.25f, 0.4375f, 0.578125f};
  float smoothed = focus * 0.05f;
  for (float expected : hardpoints) {
    RunHubs();
    smoothed = focus * 0.05f + smoothed * 0.95f;
    EXPECT_FLOAT_EQ(Global("AmbientEnvironment_HardpointsDeployed"), expected);
    EXPECT_FLOAT_EQ(Rtpc("AmbientEnvironment_StellarFocus", star), smoothed);
    EXPECT_FLOAT_EQ(component_->SmoothedFocus(b_.star->Address().Value()), smoothed);
  }
  EXPECT_NEAR(Global("AmbientEnvironment_RollAngle"), 90.0f, 1e-3f);
  EXPECT_NEAR(Global("AmbientEnvironment_PitchAngle"), 0.0f, 1e-3f);
  EXPECT_NEAR(Global("AmbientEnvironment_YawAngle"), 0.0f, 1e-3f);
  EXPECT_FLOAT_EQ(Global("AmbientEnvironment_NearestShipDistance"), 2.5f);
  EXPECT_FLOAT_EQ(Global("AmbientEnvironment_ShieldStatus"), 0.75f);
  conditions_.hardpoints = false;
  RunHubs();
  EXPECT_FLOAT_EQ(Global("AmbientEnvironment_HardpointsDeployed"), 0.578125f * 0.75f);
  // The body mode's list is not run in the ambient mode.
  EXPECT_TRUE(std::isnan(Rtpc("celestial_speed", star)));
}

TEST_F(StellarAmbienceTest, TheBodyModeGivesStarsPlanetsAndMoonsTheirEventsAndRadii) {
  listenerAudio_->listener.position = SetW(PositionOf(b_.planet) - oVector4(0, 0, 7e8f, 0), 1.0f);
  listenerAudio_->listener.velocity = oVector4(0, 0, 1.4e6f, 0);
  ssnd::log::Mark("bodies");
  Activate(AudioStellarAmbience::kBodyAudio);
  const struct {
    const SystemBody* body;
    const char* object;
    const char* event;
    float radius;
  } cases[] = {
      {b_.star, "Aster_StellarAudio", "star_b", 7e8f},
      {b_.blackHole, "Aster B_StellarAudio", "star_b", 3e4f},
      {b_.planet, "Aster 1_StellarAudio", "planet_b", 7e7f},
      {b_.moon, "Aster 1 a_StellarAudio", "moon_b", 1e6f},
  };
  EXPECT_EQ(component_->BodyObjectCount(), 5u);  // the four and the planet without a radius
  EXPECT_EQ(component_->BodyObject(b_.station->Address().Value()), nullptr);
  EXPECT_EQ(component_->BodyObject(b_.ring->Address().Value()), nullptr);
  EXPECT_EQ(component_->RingCount(), 0u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object);
    const uint64_t id = Id(c.body);
    ASSERT_NE(id, 0u);
    EXPECT_STREQ(component_->BodyObject(c.body->Address().Value())->Name().Text(), c.object);
    EXPECT_EQ(Posted("bodies", c.event, id), 1u);
    const StellarBodyValues v = StellarValuesFor(listenerAudio_->listener, PositionOf(c.body));
    EXPECT_FLOAT_EQ(Rtpc("celestial_distance_to_listener", id), v.distance / c.radius);
    EXPECT_FLOAT_EQ(Rtpc("focus", id), v.focus);
    EXPECT_FLOAT_EQ(Rtpc("celestial_doppler_effect", id), v.doppler);
    EXPECT_TRUE(std::isnan(Rtpc("celestial_speed", id)));  // waits for the first frame
  }
  // Straight ahead and closing at 0.7 of the sound speed.
  EXPECT_FLOAT_EQ(Rtpc("focus", Id(b_.planet)), 1.0f);
  EXPECT_FLOAT_EQ(Rtpc("celestial_doppler_effect", Id(b_.planet)), -0.7f);
  listenerAudio_->listener.position = SetW(PositionOf(b_.planet) - oVector4(0, 0, 3.5e8f, 0), 1.0f);
  RunHubs();
  EXPECT_FLOAT_EQ(Rtpc("celestial_distance_to_listener", Id(b_.planet)), 5.0f);
  EXPECT_FLOAT_EQ(Rtpc("celestial_speed", Id(b_.planet)), 1.4e6f / 7e7f);
  EXPECT_FLOAT_EQ(Rtpc("celestial_speed", Id(b_.moon)), 1.4e6f / 1e6f);
  // A planet without a radius is heard but not measured in radii.
  const uint64_t unmeasured = Id(b_.unclassed);
  EXPECT_EQ(Posted("bodies", "planet_b", unmeasured), 1u);
  EXPECT_TRUE(std::isnan(Rtpc("celestial_distance_to_listener", unmeasured)));
  EXPECT_TRUE(std::isnan(Rtpc("celestial_speed", unmeasured)));
  EXPECT_FALSE(std::isnan(Rtpc("focus", unmeasured)));
}

TEST_F(StellarAmbienceTest, APingResponseIsHeardOnlyFromABodyWithAnObjectWhileAllowed) {
  Activate(AudioStellarAmbience::kAmbientEnvironment);
  const struct {
    const char* what;
    bool allowed;
    const SystemBody* body;
    size_t posts;
  } cases[] = {
      {"not allowed", false, b_.star, 0},
      {"a ring", true, b_.ring, 0},
      {"the star", true, b_.star, 1},
      {"the station", true, b_.station, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ssnd::log::Mark(c.what);
    conditions_.ping = c.allowed;
    component_->PlayPingResponse(c.body->Address().Value());
    size_t posts = 0;
    for (const std::string& line : ssnd::log::LinesSince(c.what)) {
      posts += line.rfind(audio_test::Line("PostEvent", {H("ExplorationPingResponse")}), 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(posts, c.posts);
    if (c.posts != 0) {
      EXPECT_EQ(Posted(c.what, "ExplorationPingResponse", Id(c.body)), 1u);
    }
  }
}

TEST_F(StellarAmbienceTest, DeactivationReleasesWithoutStopsAndASecondActivationRebuilds) {
  scene_.coreFocus = 0.5f;
  Activate(AudioStellarAmbience::kAmbientEnvironment);
  RunHubs();
  ASSERT_TRUE(component_->CorePlaying());
  const uint64_t star = Id(b_.star);
  ssnd::log::Mark("off");
  component_->OnDeactivated();
  EXPECT_EQ(Posted("off", "Background_e_AmbientEnvironment", GlobalId()), 1u);
  EXPECT_EQ(Posted("off", "GalacticCore_e_AmbientEnvironment", GlobalId()), 0u);
  EXPECT_EQ(Posted("off", "StarGeneric_e_AmbientEnvironment", star), 0u);
  EXPECT_EQ(component_->BodyObjectCount(), 0u);
  EXPECT_EQ(component_->ClassEventCount(), 0u);
  EXPECT_EQ(component_->RingCount(), 0u);
  EXPECT_EQ(component_->System(), nullptr);
  // Out of the list: a frame sets nothing.
  ssnd::log::Mark("idle");
  RunHubs();
  for (const std::string& line : ssnd::log::LinesSince("idle")) EXPECT_NE(line.rfind("SetRTPCValue", 0), 0u) << line;

  // Again: new objects; the core ambience, still marked playing, stops once
  // the view leaves the core.
  ssnd::log::Mark("again");
  component_->OnActivated();
  EXPECT_EQ(component_->BodyObjectCount(), 6u);
  EXPECT_EQ(Posted("again", "StarGeneric_b_AmbientEnvironment", Id(b_.star)), 1u);
  RunHubs();
  EXPECT_EQ(Posted("again", "GalacticCore_b_AmbientEnvironment", GlobalId()), 0u);
  scene_.coreFocus = 0.0f;
  RunHubs();
  RunHubs();
  EXPECT_EQ(Posted("again", "GalacticCore_e_AmbientEnvironment", GlobalId()), 1u);
}

TEST_F(StellarAmbienceTest, OtherModesShortDataAndMissingPiecesDoLittle) {
  const struct {
    const char* what;
    uint32_t mode;
    uint32_t bytes;
    bool noSystem;
    bool failCreate;
    uint32_t objects;
    size_t backgrounds;
  } cases[] = {
      {"mode 2", 2, 0, false, false, 0, 0},
      {"short data", 0, 16, false, false, 0, 0},
      {"no system", 0, 0, true, false, 0, 1},
      {"no objects made", 0, 0, false, true, 6, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ssnd::log::Mark(c.what);
    systems_.system = c.noSystem ? nullptr : system_.get();
    listenerAudio_->failCreate = c.failCreate;
    Make(c.mode, 1.0f, 0.0f, c.bytes);
    component_->OnActivated();
    RunHubs();
    EXPECT_EQ(component_->BodyObjectCount(), c.objects);
    EXPECT_EQ(component_->BodyObject(b_.star->Address().Value()), nullptr);
    EXPECT_EQ(Posted(c.what, "Background_b_AmbientEnvironment", GlobalId()), c.backgrounds);
    component_->OnDeactivated();
    EXPECT_EQ(Posted(c.what, "Background_e_AmbientEnvironment", GlobalId()), c.backgrounds);
    component_.reset();
  }
}

// Made from a prototype by its class name in an object whose services
// give the hubs, the system and the scene: the component finds them
// through its owner and makes its objects when the object becomes active.
struct WorldFakes {
  audio_test::RecordingAudio audio;
  ShipConditions conditions;
  OneSystem systems;
  Scene scene;
  ViewCamera camera;
  AudioUpdateHubA normalHub;
  AudioUpdateHubB supercruiseHub;
};
WorldFakes* gWorld = nullptr;

class StellarWorldServices final : public ComponentBase {
 public:
  StellarWorldServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    WorldFakes& f = *gWorld;
    RegisterInterface<IAudioService>(registry, &f.audio, clearing);
    RegisterInterface<IAudioConditionManager>(registry, &f.conditions, clearing);
    RegisterInterface<IKilnstar>(registry, &f.systems, clearing);
    RegisterInterface<ISystemScene>(registry, &f.scene, clearing);
    RegisterInterface<CameraService>(registry, &f.camera, clearing);
    RegisterInterface<AudioUpdateHubA>(registry, &f.normalHub, clearing);
    RegisterInterface<AudioUpdateHubB>(registry, &f.supercruiseHub, clearing);
  }
};

class StellarAmbienceWorldTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    world_ = std::make_unique<WorldFakes>();
    gWorld = world_.get();
    RegisterAudioModule();
  }
  void TearDown() override {
    ObjectWorld::TearDown();
    UnregisterAudioModule();
    gWorld = nullptr;
    world_.reset();
  }

  std::unique_ptr<WorldFakes> world_;
  ComponentType<StellarWorldServices> servicesType_{"StellarWorldServices", 1};
  // Outlives the object, which holds it until the world is torn down.
  StarSystem system_{nullptr, SystemRequestRef(), 0};
};

TEST_F(StellarAmbienceWorldTest, TheModuleMakesItFromAPrototypeAndItFindsItsServicesThroughItsOwner) {
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, &system_);
  star->name = "Crane";
  StationBody* station = body_factory::MakeStation(nullptr, star, &system_);
  station->name = "Crane Gate";
  body_factory::MakeRing(kBodyRing, nullptr, star, &system_, 1e5, 2e5, 1e3, Orbit());
  system_.SetGenerated(2);
  system_.Link();
  world_->systems.system = &system_;
  world_->scene.location.bodyAddress = 77;

  const StellarAmbienceData data{{0, 0}, AudioStellarAmbience::kAmbientEnvironment, 1.0f, 0.0f};
  prototypes_.push_back(std::make_unique<ObjectPrototype>("StellarSystem"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("StellarWorldServices"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("StellarAudioManager", &data, sizeof data));
  const GameObjectHandle handle = Create(*prototypes_.back());
  GameObject* object = GameObject::FromHandle(handle);
  ASSERT_NE(object, nullptr);
  object->GoLive();
  PassUntil([object] { return object->IsActive(); });
  ASSERT_TRUE(object->IsActive());
  EXPECT_NE(object->LookupInterface(InterfaceIdFor<IStellarAmbience>()), nullptr);
  EXPECT_EQ(world_->systems.asked, std::vector<uint64_t>{77});
  EXPECT_EQ(world_->audio.objects,
            (std::vector<std::string>{"StellarAmbient_Crane_Star", "StellarAmbient_Crane Gate_Station"}));

  // The normal-flight hub runs its frame; the supercruise hub has nothing.
  world_->audio.rtpcs.clear();
  float dt = 0.1f;
  world_->normalHub.Run(&dt);
  world_->supercruiseHub.Run(&dt);
  const std::string rtpcs = [this] {
    std::string all;
    for (const std::string& r : world_->audio.rtpcs) all += r.substr(0, r.find('=')) + " ";
    return all;
  }();
  EXPECT_EQ(rtpcs,
            "AmbientEnvironment_RingDistance AmbientEnvironment_CoreFocus AmbientEnvironment_RollAngle "
            "AmbientEnvironment_PitchAngle AmbientEnvironment_YawAngle AmbientEnvironment_NearestShipDistance "
            "AmbientEnvironment_HardpointsDeployed AmbientEnvironment_ShieldStatus ");
}

}  // namespace
