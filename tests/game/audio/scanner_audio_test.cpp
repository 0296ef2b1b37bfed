// The scanner mount's sound on a real mount (its scan loop, the rising and
// falling loops with a reversal cue at each turn, the progress bands, a
// band that sounds only while rising, the cues, nothing on another ship's
// mount) and the countermeasure channels (on/off raised on change only, the
// value every call, clamped RTPCs, a channel without a description).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/objects/component_type.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/audio_module.h"
#include "game/audio/hardpoint_audio_component.h"
#include "game/audio/scanner_audio.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_control.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/arena_data_block.h"

namespace {

// Runs the scanner and countermeasure activities against a live mount object and reads the outcome
// from the entries on one shared emitter. The fixture publishes its fakes through a global, and
// small components on the ship and the mount register them as interfaces. The tests then call the
// mount's audio interfaces, which pass activation, progress and channel values on to the started
// activity. No emitter update runs here, so TakeStarted moves the event states on between steps.
// The mount has to exist before an activity is started, because the activity's owner looks its
// interfaces up there.
class ScanEmitters final : public IAudioEmitterManager {
 public:
  bool IsReady(ReadinessReporter&) override { return true; }
  bool HasEmitter(const char*) const override { return true; }
  bool HasGroup(const char*) const override { return false; }
  void PostEvent(const char*, const char*) override {}
  CountedPtr<AudioEmitter> AddEmitter(const AudioEmitterDesc&, const oMatrix44&) override { return {}; }
  // Just the name "Scan" leads to the emitter; another name or a null one gives an empty pointer.
  CountedPtr<AudioEmitter> FindEmitter(const char* name) const override {
    return name != nullptr && std::strcmp(name, "Scan") == 0 ? scan : CountedPtr<AudioEmitter>();
  }
  CountedPtr<AudioEmitterGroup> FindGroup(const char*) const override { return {}; }
  oStringA EmitterSetName() const override { return oStringA(); }
  bool IsSilent() const override { return false; }
  CountedPtr<AudioEmitter> scan{new AudioEmitter(nullptr, nullptr)};
};

// Tells the mount whether the local player flies its ship; a test for another ship clears the flag
// before the mount is made.
class ScanControl final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return self; }
  bool self = true;
};

// Leads from the mount to its ship; MakeMount fills in the handle before the mount goes live.
class ScanShipAudio final : public IShipAudio {
 public:
  void OnCargoSpawned(const GameObjectHandle&) override {}
  GameObjectHandle GetShipHandle() const override { return ship; }
  GameObjectHandle ship;
};

struct ScanFakes {
  ScanEmitters emitters;
  ScanControl control;
  ScanShipAudio shipAudio;
};
// The components get nothing but an owner and a data pointer, so they reach the fixture's fakes
// through this global. It must be set for as long as an object may register its interfaces.
ScanFakes* gScan = nullptr;

class ScanShipServices final : public ComponentBase {
 public:
  ScanShipServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // The clearing flag is handed on unchanged, so the same list serves for registering and for
  // taking back.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAudioEmitterManager>(registry, &gScan->emitters, clearing);
  }
};

class ScanMountServices final : public ComponentBase {
 public:
  ScanMountServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, &gScan->control, clearing);
    RegisterInterface<IShipAudio>(registry, &gScan->shipAudio, clearing);
    RegisterInterface<IAudioEmitterManager>(registry, &gScan->emitters, clearing);
  }
};

// Stands in as the activity's owner. Lookups go to the mount, and give nullptr until MakeMount has
// set it.
class ScanOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return mount; }
  void* LookupInterface(InterfaceId id) const override {
    return mount != nullptr ? mount->LookupInterface(id) : nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  using IActivityOwner::LookupInterface;
  GameObject* mount = nullptr;
  ActivityDataSpan span;
};

class ScannerAudioTest : public object_test::ObjectWorld {
 protected:
  // The world comes first, then the global, which RegisterInterfaces dereferences without a check,
  // and the audio module, whose component classes the prototypes ask for by name. The data block
  // is made last, once the world is up.
  void SetUp() override {
    ObjectWorld::SetUp();
    gScan = &fakes_;
    RegisterAudioModule();
    data_ = std::make_unique<ArenaDataBlock>();
  }
  // The activities go first, as they still refer to the owner, the mount and the data block. The
  // ship handle and the block are given up before the world ends. The global is cleared at the
  // very end, since objects torn down with the world may still register through it.
  void TearDown() override {
    scanner_.reset();
    countermeasure_.reset();
    fakes_.shipAudio.ship.Release();
    data_.reset();
    ObjectWorld::TearDown();
    UnregisterAudioModule();
    gScan = nullptr;
  }
  uint32_t T(const char* text) { return data_->Text(text); }
  // Writes a record into the arena and gives its offset, so that one record can refer to another
  // by a plain word.
  uint32_t Rec(const std::vector<uint32_t>& words) { return ResourceArena::Get()->OffsetOf(data_->Words(words)); }
  // Makes an object from a new prototype and runs the world until the object is active. The
  // prototype is kept in the fixture's list. A component that cannot be added fails the test but
  // does not stop it; a failed creation gives nullptr, which callers check.
  GameObject* Live(const char* name, std::vector<const char*> components) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    for (const char* c : components) EXPECT_TRUE(prototypes_.back()->AddComponent(c));
    GameObject* object = GameObject::FromHandle(Create(*prototypes_.back()));
    if (object == nullptr) return nullptr;
    object->GoLive();
    PassUntil([object] { return object->IsActive(); });
    return object;
  }
  // Makes the ship first, because its handle has to be in the ship audio fake before the mount is
  // live, then the mount with an optional further component. The activity's owner is pointed at
  // the mount last. Gives nullptr if either object fails.
  HardpointAudioComponent* MakeMount(const char* extra) {
    GameObject* ship = Live("Ship", {"ScanShipServices"});
    if (ship == nullptr) return nullptr;
    fakes_.shipAudio.ship = ship->Handle();
    std::vector<const char*> components = {"ScanMountServices", HardpointAudioComponent::kClassName};
    if (extra != nullptr) components.push_back(extra);
    mount_ = Live("Mount", components);
    if (mount_ == nullptr) return nullptr;
    owner_.mount = mount_;
    owner_.span = data_->Span();
    // The lookup returns an untyped pointer to the interface, so it is cast to the interface first
    // and then to the component. A direct cast would skip the address adjustment between the two.
    return static_cast<HardpointAudioComponent*>(
        static_cast<IHardpointAudio*>(mount_->LookupInterface(InterfaceIdFor<IHardpointAudio>())));
  }
  AudioHardpointScanner* StartScanner() {
    // A band takes three words: the bits of its threshold, the offset of its event name and a
    // flag. The last word of the description counts the bands, here 2, and must change with this
    // list.
    const uint32_t bands =
        Rec({std::bit_cast<uint32_t>(0.25f), T("band_low"), 0, std::bit_cast<uint32_t>(0.75f), T("band_high"), 1});
    // The parameters are the description.
    block_ = {AudioHardpointScanner::kClassKey,
              T("Scan"),
              T("scan"),
              T("rise"),
              T("fall"),
              T("turn"),
              T("done"),
              T("lost"),
              T("angle"),
              std::bit_cast<uint32_t>(90.0f),
              T("progress"),
              bands,
              2};
    scanner_ =
        std::make_unique<AudioHardpointScanner>(&owner_, data_->Words(block_), static_cast<uint32_t>(block_.size()));
    scanner_->Start();
    return scanner_.get();
  }
  // The events started since the last call. Then the emitter's own frame is
  // played out: a started pair plays on, a started one-shot is over, and a
  // stopped entry is stopped.
  std::vector<std::string> TakeStarted() {
    // The names are collected in the order of the entry ids, not in the order the starts were
    // requested.
    std::vector<std::string> names;
    for (uint32_t id = 0; id < 32; ++id) {
      auto* e = const_cast<AudioEmitterEvent*>(fakes_.emitters.scan->FindEvent(id));
      if (e == nullptr) continue;
      if (e->state == AudioEmitterEvent::kStartRequested) {
        names.push_back(e->eventName.Text());
        // Either way the entry leaves the requested state, so the next call lists the name again
        // only if it was started anew.
        e->state = e->IsPair() ? AudioEmitterEvent::kPlaying : AudioEmitterEvent::kStopped;
      } else if (e->state == AudioEmitterEvent::kStopRequested) {
        e->state = AudioEmitterEvent::kStopped;
      }
    }
    return names;
  }
  // Accepts a requested stop as well as a finished one, because TakeStarted turns the first into
  // the second between two steps.
  bool Stopped(AudioHardpointScanner::Event event) const {
    const AudioEmitterHandle& h = scanner_->EventHandle(event);
    const AudioEmitterEvent* e = fakes_.emitters.scan->FindEvent(static_cast<uint32_t>(h.Id()));
    return e != nullptr && (e->state == AudioEmitterEvent::kStopRequested || e->state == AudioEmitterEvent::kStopped);
  }

  ScanFakes fakes_;
  ComponentType<ScanShipServices> shipType_{"ScanShipServices", 2};
  ComponentType<ScanMountServices> mountType_{"ScanMountServices", 2};
  std::unique_ptr<ArenaDataBlock> data_;
  GameObject* mount_ = nullptr;
  ScanOwner owner_;
  std::vector<uint32_t> block_;
  std::unique_ptr<AudioHardpointScanner> scanner_;
  std::unique_ptr<AudioHardpointCountermeasure> countermeasure_;
};

using Names = std::vector<std::string>;

// The mount gets the reports and the activity behind it turns them into starts and stops.
TEST_F(ScannerAudioTest, TheProgressRisesAndFallsThroughItsBandsWithACueAtEachTurn) {
  HardpointAudioComponent* mount = MakeMount(nullptr);
  ASSERT_NE(mount, nullptr);
  AudioHardpointScanner* scanner = StartScanner();
  ASSERT_EQ(scanner->BandEvents().size(), 2u);
  mount->Activate();
  // Activation starts the scan loop alone; a direction loop has to wait for the first progress.
  EXPECT_EQ(TakeStarted(), (Names{"scan"}));
  struct Step {
    float x;
    Names started;
    bool risingStopped, fallingStopped;
  };
  // The first report counts as rising but not as a turn, so 0.1 starts just the rising loop. 0.3
  // passes 0.25 and 0.8 passes 0.75, one band each. Dropping to 0.6 is a turn: the rising loop
  // stops, the falling loop and the cue start, and the low band is entered again from above.
  // Repeating 0.9 starts nothing.
  const Step steps[] = {
      {0.1f, {"rise"}, false, false},
      {0.3f, {"band_low"}, false, false},
      {0.8f, {"band_high"}, false, false},
      {0.6f, {"fall", "turn", "band_low"}, true, false},
      {0.9f, {"rise", "turn", "band_high"}, false, true},
      {0.9f, {}, false, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.x);
    mount->ReportProgress(step.x);
    EXPECT_EQ(Stopped(AudioHardpointScanner::kRisingEvent), step.risingStopped);
    EXPECT_EQ(Stopped(AudioHardpointScanner::kFallingEvent), step.fallingStopped);
    Names started = TakeStarted();
    // Both lists are sorted, since the table does not follow the id order in which the names are
    // collected.
    std::sort(started.begin(), started.end());
    Names expected = step.started;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(started, expected);
  }
  mount->NotifyComplete();
  mount->NotifyLost();
  // Compared without sorting, so this also relies on the completion event having a lower id than
  // the lost event.
  EXPECT_EQ(TakeStarted(), (Names{"done", "lost"}));
  mount->Deactivate();
  EXPECT_TRUE(Stopped(AudioHardpointScanner::kScan));
  // Stopping must detach the activity from the mount as well as remove its entries from the
  // emitter.
  scanner->Stop();
  EXPECT_EQ(mount->Activity(), nullptr);
  EXPECT_EQ(fakes_.emitters.scan->FindEvent(0), nullptr);
}

// The emitter and all services are present, so the control's answer is the one thing that holds
// the sound back. The entries still count as started although none was made, and activating the
// mount must cope with that.
TEST_F(ScannerAudioTest, AnotherShipsScannerMakesNothing) {
  fakes_.control.self = false;
  HardpointAudioComponent* mount = MakeMount(nullptr);
  ASSERT_NE(mount, nullptr);
  AudioHardpointScanner* scanner = StartScanner();
  EXPECT_TRUE(scanner->Entries().IsStarted());
  EXPECT_TRUE(scanner->BandEvents().empty());
  mount->Activate();
  EXPECT_EQ(fakes_.emitters.scan->FindEvent(0), nullptr);
}

// Channel 1 has a description and channel 0 has none; both are called in each step to show that
// they do not disturb one another.
TEST_F(ScannerAudioTest, CountermeasureChannelsPlayWhileOnAndCarryTheirClampedValue) {
  ASSERT_NE(MakeMount(CountermeasureAudioComponent::kClassName), nullptr);
  auto* channels = static_cast<ICountermeasureAudio*>(mount_->LookupInterface(InterfaceIdFor<ICountermeasureAudio>()));
  ASSERT_NE(channels, nullptr);
  // The record names the emitter, the event and the parameter by their offsets; its own offset
  // then goes into the word for channel 1.
  const uint32_t chaff = Rec({T("Scan"), T("chaff"), 1, T("chaff_level")});
  block_ = {AudioHardpointCountermeasure::kClassKey, 0, chaff, 0, 0};  // channel 1 only
  countermeasure_ = std::make_unique<AudioHardpointCountermeasure>(&owner_, data_->Words(block_),
                                                                   static_cast<uint32_t>(block_.size()));
  ReadinessReporter ready(true);
  ASSERT_TRUE(countermeasure_->IsReadyToStart(ready));
  countermeasure_->Start();
  EXPECT_FALSE(countermeasure_->Event(0).IsValid()) << "channel 0 has no description";
  ASSERT_TRUE(countermeasure_->Event(1).IsValid());
  const AudioEmitter* scan = fakes_.emitters.scan.Get();
  EXPECT_EQ(scan->FindEvent(static_cast<uint32_t>(countermeasure_->Event(1).Id()))->flags, 6u);
  struct Step {
    float value;
    bool on;
    Names started;
    float rtpc;
  };
  // 0.4 with the channel on starts the event. 1.5 while still on starts nothing new and is clamped
  // to 1. 0.2 with the channel off still reaches the parameter, so the value is carried even in
  // the call that ends the sound.
  const Step steps[] = {{0.4f, true, {"chaff"}, 0.4f}, {1.5f, true, {}, 1.0f}, {0.2f, false, {}, 0.2f}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.value);
    channels->UpdateChannel1(step.value, step.on);
    // Without an entry this call must leave no trace; a start from it would show up in the list
    // compared next.
    channels->UpdateChannel0(0.9f, true);
    EXPECT_EQ(TakeStarted(), step.started);
    EXPECT_FLOAT_EQ(scan->FindRtpc(static_cast<uint32_t>(countermeasure_->Rtpc(1).Id()))->value, step.rtpc);
  }
  // The last step asked for a stop and TakeStarted then completed it, which is why the state is
  // already kStopped here.
  const AudioEmitterEvent* event = scan->FindEvent(static_cast<uint32_t>(countermeasure_->Event(1).Id()));
  EXPECT_EQ(event->state, AudioEmitterEvent::kStopped);
  countermeasure_->Stop();
  EXPECT_EQ(scan->FindEvent(0), nullptr);
}

}  // namespace
