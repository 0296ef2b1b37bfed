// The impacts' sounds through the real audio service: the weapon system
// finds the service by its interface, and the impact audio posts its named
// events on objects the service made, which reach the sound kit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/interfaces/audio_service.h"
#include "game/interfaces/surface_names.h"
#include "game/weapons/impacts/impact_audio.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/audio/audio_fixture.h"

namespace impact_audio_service_test {

using audio_test::H;

// Starts a real AudioService on fake dependencies and plays impacts through it. SetUp chooses an
// in-memory output, binds the dependencies, then takes the service through attaching, readiness
// and activation. The service registers itself in a second registry, from which Found fetches it
// by interface. ImpactAudio then posts through that pointer, and the tests count the posts in the
// sound kit's log and the objects the service holds alive.
class ImpactAudioOverTheService : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    AudioEngineOutput output;
    output.output = "memory";
    output.manualRender = true;
    // A static setting that must be in place before the service starts its engine; TearDown puts
    // the default back for the tests that follow.
    AudioService::SetEngineOutput(output);
    // The log is shared by the whole process, so posts from earlier tests would otherwise be
    // counted.
    ssnd::log::Clear();
    registry_ = std::make_unique<AudioEventCallbackRegistry>(nullptr, nullptr);
    bound_.Register(InterfaceIdFor<AudioEventCallbackRegistry>(), registry_.get());
    bound_.Register(InterfaceIdFor<IResourceService>(), static_cast<IResourceService*>(&resources_));
    // The registry hands back untyped pointers, so what is stored has to be the interface's
    // address, not that of the fake.
    bound_.Register(InterfaceIdFor<IAudioConditionManager>(), static_cast<IAudioConditionManager*>(&conditions_));
    bound_.Register(InterfaceIdFor<IRenderingService>(), static_cast<IRenderingService*>(&rendering_));
    bound_.Register(InterfaceIdFor<CameraService>(), static_cast<CameraService*>(&cameras_));
    service_ = std::make_unique<AudioService>(nullptr, nullptr);
    service_->BindServices(bound_);
    service_->OnAttached();
    ASSERT_TRUE(service_->EngineStarted());
    ReadinessReporter reporter(true);
    ASSERT_TRUE(service_->ReadinessPhase2(reporter)) << reporter.Text().Text();
    service_->OnActivated();
    // What the service offers, as the weapon system's lookup sees it.
    service_->RegisterInterfaces(offered_, false);
  }
  void TearDown() override {
    // The service goes first because the callback registry is bound into it.
    service_.reset();
    registry_.reset();
    AudioService::SetEngineOutput(AudioEngineOutput());
    ObjectWorld::TearDown();
  }
  GameObjectHandle LiveShip() {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
    GameObjectHandle handle = Create(*prototypes_.back());
    if (GameObject* object = GameObject::FromHandle(handle)) object->GoLive();
    PassUntil([&handle] { return handle.IsLive(); });
    return handle;
  }
  IAudioService* Found() const {
    return static_cast<IAudioService*>(offered_.FindNewest(InterfaceIdFor<IAudioService>()));
  }
  // The log names events by their hash number. The trailing space ends the match, so that 12 does
  // not also count 123.
  static size_t Posts(const char* event) { return ssnd::log::CountOf("PostEvent " + std::to_string(H(event)) + " "); }

  audio_test::FakeConditions conditions_;
  audio_test::FakeResources resources_;
  audio_test::FakeRendering rendering_;
  audio_test::FakeCameras cameras_;
  ServiceRegistry bound_;
  ServiceRegistry offered_;
  std::unique_ptr<AudioEventCallbackRegistry> registry_;
  std::unique_ptr<AudioService> service_;
};

TEST_F(ImpactAudioOverTheService, TheFoundServiceMakesTheObjectsAndTheKitHearsTheEvents) {
  IAudioService* audio = Found();
  ASSERT_EQ(audio, static_cast<IAudioService*>(service_.get()));
  const GameObjectHandle ship = LiveShip();
  ASSERT_TRUE(ship.IsLive());
  const uint32_t hull = SurfaceIds::Make(0, 0);
  // A baseline, since the service may hold objects before the first impact.
  const size_t objectsBefore = service_->LiveObjectCount();
  {
    ImpactAudio impact(audio, ship, GameObjectHandle());
    impact.Start(ImpactAudio::kIndividual, DamageParams());
    impact.PlayImpactSounds(oVector4(1.0f, 2.0f, 3.0f, 1.0f), hull, nullptr, ImpactAudio::SoundWeights());
    EXPECT_EQ(service_->LiveObjectCount(), objectsBefore + 1);
    EXPECT_EQ(Posts("ShipMetal_o_Impact"), 1u);
  }
  {
    ImpactAudio beam(audio, ship, GameObjectHandle());
    beam.Start(ImpactAudio::kContinuous, DamageParams());
    beam.PlayImpactSounds(oVector4(0.0f, 0.0f, 0.0f, 1.0f), hull, nullptr, ImpactAudio::SoundWeights());
    // The repeat shows that a continuous impact posts its begin event once; the end event waits
    // for Stop.
    beam.PlayImpactSounds(oVector4(0.0f, 0.0f, 0.0f, 1.0f), hull, nullptr, ImpactAudio::SoundWeights());
    EXPECT_EQ(Posts("ShipMetal_bo_Impact"), 1u);
    EXPECT_EQ(Posts("ShipMetal_eo_Impact"), 0u);
    beam.Stop();
    EXPECT_EQ(Posts("ShipMetal_eo_Impact"), 1u);
  }
  // Both impacts released their objects.
  for (int i = 0; i < 4; ++i) service_->Update(1.0f / 60.0f);
  EXPECT_EQ(service_->LiveObjectCount(), objectsBefore);
}

}  // namespace impact_audio_service_test
