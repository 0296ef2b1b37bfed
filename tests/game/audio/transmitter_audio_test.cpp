// Transmitters and nav beacons on real objects over the real audio service:
// the transmission and its targeted layer (its stop once, and only after a
// start), the beacon's letters from the body's name (blanks as SPACE), one
// letter a frame while nothing plays, the three-second pause, the targeted
// letters keeping pace, the nav beacon list, and silence without an item
// or a body.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "game/audio/audio_condition_context.h"
#include "game/audio/audio_module.h"
#include "game/audio/transmitter_audio.h"
#include "game/interfaces/audio_service.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/galaxy/kilnstar_stub.h"
#include "tests/game/audio/audio_fixture.h"
#include "tests/game/audio/audio_item.h"
#include "tests/game/recording_place.h"

namespace transmitter_audio_test {
namespace {

using audio_test::H;

// The components under test read only the target from here: a test writes `target`, and the next
// frames act on it.
class Targets final : public IAudioConditionManager {
 public:
  bool IsReady() const override { return true; }
  AudioCondition* GetCondition(const char*) override { return nullptr; }
  GameObjectHandle GetCurrentTarget() const override { return target; }
  GameObjectHandle target;
};

// Finds the bodies of one system.
class OneSystem final : public KilnstarStub {
 public:
  SystemBodyRef FindBody(BodyAddress address) override {
    return system != nullptr ? system->FindBody(address) : SystemBodyRef();
  }
  // Null makes FindBody answer with an empty reference, which is how a test plays a system that is
  // not ready.
  StarSystem* system = nullptr;
};

// What the components on the objects see. `items` is built from `item`, so `item` must stay
// declared before it.
struct Fakes {
  audio_test::AudioItem item{"Beacon Lamp", "Beacon"};
  audio_test::AudioItemDatabase items{item};
  Targets targets;
  AudioConditionContext context{nullptr, nullptr};
  OneSystem systems;
  IAudioService* audio = nullptr;
  uint64_t bodyAddress = 0;
};
// Components are constructed with an owner and data alone, so they reach the fakes through this
// pointer. It must be set before the first object is made.
Fakes* gFakes = nullptr;

// Sits on the same object as the component under test and puts the fakes in that object's
// registry. `clearing` is passed on, so one list serves both registering and clearing.
class BeaconServices final : public ComponentBase {
 public:
  BeaconServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // gFakes must be set whenever this runs, clearing included.
    Fakes& f = *gFakes;
    RegisterInterface<IAudioService>(registry, f.audio, clearing);
    RegisterInterface<IItemDatabase>(registry, &f.items, clearing);
    RegisterInterface<IAudioConditionManager>(registry, &f.targets, clearing);
    RegisterInterface<IAudioConditionData>(registry, &f.context, clearing);
    RegisterInterface<IKilnstar>(registry, &f.systems, clearing);
  }
};

// Reads the address at the time of the call, so a test must set `bodyAddress` before Make for the
// beacon to find its body. It is 0 unless set.
class BeaconPlace final : public RecordingPlace {
 public:
  BeaconPlace(GameObject* owner, const void* data) : RecordingPlace(owner, data) {}
  uint64_t GetBodyAddress() const override { return gFakes->bodyAddress; }
};

class TransmitterAudioTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // The output is chosen on the class before the service is constructed and attached; TearDown
    // puts the default back for later tests.
    AudioEngineOutput output;
    output.output = "memory";
    output.manualRender = true;
    AudioService::SetEngineOutput(output);
    ssnd::log::Clear();
    registry_ = std::make_unique<AudioEventCallbackRegistry>(nullptr, nullptr);
    // This registry serves the audio service alone. The objects get theirs from BeaconServices, so
    // there are two condition managers: `conditions_` for the service and `Targets` for the
    // components.
    bound_.Register(InterfaceIdFor<AudioEventCallbackRegistry>(), registry_.get());
    bound_.Register(InterfaceIdFor<IResourceService>(), static_cast<IResourceService*>(&resources_));
    bound_.Register(InterfaceIdFor<IAudioConditionManager>(), static_cast<IAudioConditionManager*>(&conditions_));
    bound_.Register(InterfaceIdFor<IRenderingService>(), static_cast<IRenderingService*>(&rendering_));
    bound_.Register(InterfaceIdFor<CameraService>(), static_cast<CameraService*>(&cameras_));
    service_ = std::make_unique<AudioService>(nullptr, nullptr);
    service_->BindServices(bound_);
    service_->OnAttached();
    ASSERT_TRUE(service_->EngineStarted());
    const std::vector<uint8_t> bank = audio_test::TestBank();
    ssnd::BankId id = 0;
    ASSERT_EQ(ssnd::engine::LoadBank(bank.data(), static_cast<uint32_t>(bank.size()), &id), ssnd::kSuccess);
    ReadinessReporter reporter(true);
    ASSERT_TRUE(service_->ReadinessPhase2(reporter)) << reporter.Text().Text();
    service_->OnActivated();
    // Comes after ObjectWorld::SetUp, since the item needs the arena, and after the service
    // exists, since the fakes carry a plain pointer to it.
    fakes_ = std::make_unique<Fakes>();
    fakes_->audio = service_.get();
    gFakes = fakes_.get();
    RegisterAudioModule();
  }
  void TearDown() override {
    // The target may still refer to an object of the world, so it is let go before the world is
    // torn down.
    fakes_->targets.target.Release();
    ObjectWorld::TearDown();
    // The module and the service stay until the world is down, because the objects' components use
    // both. The service then goes before the callback registry it was bound to.
    UnregisterAudioModule();
    service_.reset();
    registry_.reset();
    AudioService::SetEngineOutput(AudioEngineOutput());
  }
  // The item lives in the arena.
  void BeforeArenaStops() override {
    // Cleared first, so the pointer never refers to destroyed fakes.
    gFakes = nullptr;
    fakes_.reset();
  }
  // A live, active object with the component `name` over the item `key`.
  GameObject* Make(uint32_t classKey, uint32_t key) {
    // The item key is the third word of the component's data; the first two stay 0.
    const uint32_t data[3] = {0, 0, key};
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Beacon"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("BeaconServices"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("BeaconPlace"));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(classKey, data, sizeof data));
    // Each call replaces `handle_`, so after two calls it names the second object only.
    handle_ = Create(*prototypes_.back());
    GameObject* object = GameObject::FromHandle(handle_);
    if (object == nullptr) return nullptr;
    object->GoLive();
    // Activation takes passes of the world. The check after it catches a wait that ended without
    // the object becoming active.
    PassUntil([object] { return object->IsActive(); });
    EXPECT_TRUE(object->IsActive());
    return object;
  }
  // Returns the first component that casts to C, or null when the object has none.
  template <class C>
  static C* Component(GameObject* object) {
    for (ComponentBase* c : object->Components()) {
      if (auto* found = dynamic_cast<C*>(c)) return found;
    }
    return nullptr;
  }
  static void Frame(float dt = 0.1f) { gFrameUpdateHub.Run(&dt); }
  // The events of `names` posted since the mark, in order.
  static std::vector<std::string> Posted(const char* mark, const std::vector<std::string>& names) {
    // Only the listed names are looked for, so an empty result says nothing about other events.
    std::vector<std::string> out;
    for (const std::string& line : ssnd::log::LinesSince(mark)) {
      for (const std::string& name : names) {
        // Matches the start of the line. The space after the number keeps id 12 from matching a
        // line for id 123.
        if (line.rfind("PostEvent " + std::to_string(H(name.c_str())) + " ", 0) == 0) out.push_back(name);
      }
    }
    return out;
  }

  audio_test::FakeConditions conditions_;
  audio_test::FakeResources resources_;
  audio_test::FakeRendering rendering_;
  audio_test::FakeCameras cameras_;
  ServiceRegistry bound_;
  std::unique_ptr<AudioEventCallbackRegistry> registry_;
  std::unique_ptr<AudioService> service_;
  std::unique_ptr<Fakes> fakes_;
  ComponentType<BeaconServices> servicesType_{"BeaconServices", 2};
  ComponentType<BeaconPlace> placeType_{"BeaconPlace", 2};
  GameObjectHandle handle_;
};

// The ending is the item's second string. The spelling "targetted" belongs to the names that H
// turns into ids, so correcting it here would match nothing.
const std::vector<std::string> kTransmissionNames = {"transmission_b_Beacon", "transmission_e_Beacon",
                                                     "transmission_targetted_b_Beacon",
                                                     "transmission_targetted_e_Beacon"};

TEST_F(TransmitterAudioTest, TheTargetedLayerStartsWithTheTargetAndStopsOnceWhenItMovesAway) {
  ssnd::log::Mark("start");
  GameObject* object = Make(AudioTransmitter::kClassKey, fakes_->item.Key());
  ASSERT_NE(object, nullptr);
  AudioTransmitter* transmitter = Component<AudioTransmitter>(object);
  ASSERT_NE(transmitter, nullptr);
  EXPECT_TRUE(transmitter->InUpdateList());
  Frame();
  Frame();
  EXPECT_EQ(Posted("start", kTransmissionNames), (std::vector<std::string>{"transmission_b_Beacon"}))
      << "never targeted: no stop of the layer";

  ssnd::log::Mark("target");
  fakes_->targets.target = handle_;
  // The second frame would show a start posted again while the target stays; the same holds for
  // the stop below.
  Frame();
  Frame();
  EXPECT_TRUE(transmitter->IsTargeted());
  fakes_->targets.target.Release();
  Frame();
  Frame();
  EXPECT_EQ(Posted("target", kTransmissionNames),
            (std::vector<std::string>{"transmission_targetted_b_Beacon", "transmission_targetted_e_Beacon"}));

  ssnd::log::Mark("stop");
  object->Deactivate();
  PassUntil([object] { return !object->IsActive(); });
  EXPECT_FALSE(transmitter->InUpdateList());
  // The targeted layer was stopped already, so deactivation must post the stop of the transmission
  // and not a second one for the layer.
  EXPECT_EQ(Posted("stop", kTransmissionNames), (std::vector<std::string>{"transmission_e_Beacon"}));
  EXPECT_EQ(transmitter->Audio().GetAudioObject(), nullptr);
}

TEST_F(TransmitterAudioTest, AnUnknownItemLeavesBothComponentsSilent) {
  ssnd::log::Mark("start");
  // The database holds one item, so its key plus 1 finds none.
  GameObject* transmitter = Make(AudioTransmitter::kClassKey, fakes_->item.Key() + 1);
  ASSERT_NE(transmitter, nullptr);
  EXPECT_TRUE(Component<AudioTransmitter>(transmitter)->Audio().HasNoAudioObject());
  GameObject* beacon = Make(AudioNavBeacon::kClassKey, fakes_->item.Key() + 1);
  ASSERT_NE(beacon, nullptr);
  EXPECT_EQ(Component<AudioNavBeacon>(beacon)->LetterCount(), 0u);
  // Targeting the transmitter gives the targeted layer its chance to start as well. `handle_`
  // would be the beacon here.
  fakes_->targets.target = transmitter->Handle();
  Frame();
  EXPECT_TRUE(Posted("start", kTransmissionNames).empty());
}

class NavBeaconTest : public TransmitterAudioTest {
 protected:
  void SetUp() override {
    TransmitterAudioTest::SetUp();
    star_ = body_factory::MakeStar(nullptr, nullptr, &system_);
    // Covers a capital, a small letter and a blank: four letters, with the blank spoken as SPACE.
    star_->name = "Ab c";
    system_.SetGenerated(2);
    system_.Link();
    fakes_->systems.system = &system_;
    // Ties the two fakes together: BeaconPlace gives this address and OneSystem looks it up in
    // `system_`.
    fakes_->bodyAddress = star_->Address().Value();
  }
  static std::vector<std::string> LetterNames() {
    std::vector<std::string> names;
    // Gives a plain and a targeted name for each letter, case kept. Their order does not matter,
    // as Posted follows the log.
    for (const char* c : {"A", "b", "SPACE", "c"}) {
      names.push_back(std::string("message_") + c + "_Beacon");
      names.push_back(std::string("message_") + c + "_targetted_Beacon");
    }
    return names;
  }

  // Outlives the objects, which hold its bodies until the world goes.
  StarSystem system_{nullptr, SystemRequestRef(), 0};
  StarBody* star_ = nullptr;
};

TEST_F(NavBeaconTest, TheBodysNameIsSpelledALetterAFrameThenThreeSecondsOfSilence) {
  ssnd::log::Mark("start");
  GameObject* object = Make(AudioNavBeacon::kClassKey, fakes_->item.Key());
  ASSERT_NE(object, nullptr);
  AudioNavBeacon* beacon = Component<AudioNavBeacon>(object);
  ASSERT_NE(beacon, nullptr);
  EXPECT_STREQ(beacon->Name().Text(), "Ab c");
  EXPECT_EQ(beacon->LetterCount(), 4u);
  EXPECT_EQ(beacon->TargetedLetterCount(), 4u);
  EXPECT_EQ(fakes_->context.NavBeacons().count(handle_), 1u) << "listed while active";
  EXPECT_EQ(Posted("start", kTransmissionNames), (std::vector<std::string>{"transmission_b_Beacon"}));

  // The letters go out one a frame; the targeted ones only while targeted
  // (from the second letter), their cursor keeping pace all along.
  for (int i = 0; i < 4; ++i) {
    // Set before the frame runs, so frames 1 and 2 (b and SPACE) have the targeted letter too;
    // released before frame 3, so c goes out plain.
    if (i == 1) fakes_->targets.target = handle_;
    if (i == 3) fakes_->targets.target.Release();
    Frame(1.0f);
    EXPECT_EQ(beacon->TargetedCursor(), beacon->MessageCursor());
  }
  EXPECT_EQ(Posted("start", LetterNames()),
            (std::vector<std::string>{"message_A_Beacon", "message_b_Beacon", "message_b_targetted_Beacon",
                                      "message_SPACE_Beacon", "message_SPACE_targetted_Beacon", "message_c_Beacon"}));

  ssnd::log::Mark("pause");
  // With steps of 1 s, this frame posts nothing and starts the pause, and the next three add up to
  // its 3 s. The last of them resets the cursors without posting; A follows one frame later.
  Frame(1.0f);  // past the last letter: the pause begins
  EXPECT_TRUE(beacon->IsPausing());
  Frame(1.0f);
  Frame(1.0f);
  Frame(1.0f);  // three seconds: the cursors go back
  EXPECT_FALSE(beacon->IsPausing());
  EXPECT_EQ(beacon->MessageCursor(), 0u);
  EXPECT_TRUE(Posted("pause", LetterNames()).empty());
  Frame(1.0f);
  EXPECT_EQ(Posted("pause", LetterNames()), (std::vector<std::string>{"message_A_Beacon"}));

  object->Deactivate();
  PassUntil([object] { return !object->IsActive(); });
  EXPECT_EQ(fakes_->context.NavBeacons().count(handle_), 0u);
  EXPECT_EQ(beacon->LetterCount(), 0u);
  EXPECT_EQ(beacon->MessageAudio().GetAudioObject(), nullptr);
}

TEST_F(NavBeaconTest, ALetterWaitsWhileTheMessageObjectPlays) {
  GameObject* object = Make(AudioNavBeacon::kClassKey, fakes_->item.Key());
  ASSERT_NE(object, nullptr);
  AudioNavBeacon* beacon = Component<AudioNavBeacon>(object);
  ASSERT_NE(beacon, nullptr);
  AudioObject* message = beacon->MessageAudio().GetAudioObject();
  ASSERT_NE(message, nullptr);
  // A nonzero id means the loop was accepted, so the message object is busy before the first
  // letter is due.
  ASSERT_NE(message->PostEvent("loop_play"), 0u);
  ssnd::log::Mark("playing");
  for (int i = 0; i < 3; ++i) {
    service_->Update(1.0f / 60.0f);
    Frame();
  }
  EXPECT_TRUE(Posted("playing", LetterNames()).empty()) << "nothing over a playing loop";
  EXPECT_EQ(beacon->MessageCursor(), 0u);
  message->StopAll();
  // The stop takes effect over service updates, so the number of frames is left open up to 100.
  // Ending at the first cursor move leaves exactly one letter in the log.
  for (int i = 0; i < 100 && beacon->MessageCursor() == 0; ++i) {
    service_->Update(1.0f / 60.0f);
    Frame();
  }
  EXPECT_EQ(Posted("playing", LetterNames()), (std::vector<std::string>{"message_A_Beacon"}));
  message->Release();
}

TEST_F(NavBeaconTest, WithoutTheBodyTheBeaconOnlyTransmits) {
  // The address stays valid; only the lookup fails. It must be cleared before Make, as the beacon
  // gathers its letters by the time it is active.
  fakes_->systems.system = nullptr;  // the system is not ready
  ssnd::log::Mark("start");
  GameObject* object = Make(AudioNavBeacon::kClassKey, fakes_->item.Key());
  ASSERT_NE(object, nullptr);
  AudioNavBeacon* beacon = Component<AudioNavBeacon>(object);
  ASSERT_NE(beacon, nullptr);
  EXPECT_EQ(beacon->LetterCount(), 0u);
  // Four letters would take four frames and the fifth would begin the pause, so five are enough to
  // show either.
  for (int i = 0; i < 5; ++i) Frame(1.0f);
  EXPECT_FALSE(beacon->IsPausing()) << "no letters: the update does nothing";
  EXPECT_TRUE(Posted("start", LetterNames()).empty());
  EXPECT_EQ(Posted("start", kTransmissionNames), (std::vector<std::string>{"transmission_b_Beacon"}));
}

}  // namespace
}  // namespace transmitter_audio_test
