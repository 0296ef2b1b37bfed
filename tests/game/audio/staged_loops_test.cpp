// The staged loops on a real ship object: each sequence's stages starting
// and stopping their entries once, the five-second tails, the placed loops
// following the points in front of and behind the ship, a ship at the
// listener keeping its points, and entries the description leaves out.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "galaxy/systems/location_interface.h"
#include "game/audio/audio_module.h"
#include "game/audio/staged_loops.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/audio/recording_audio.h"
#include "tests/support/arena_data_block.h"

namespace {

// The ship's location as the loops see it. A test moves the ship by writing transform between
// calls; nothing notifies the loops of the change.
class LoopShipPlace final : public ILocation {
 public:
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oMatrix44 transform = oMatrix44::Identity();
};

struct LoopFakes {
  audio_test::RecordingAudio audio;
  LoopShipPlace place;
};
// The object system builds LoopServices from an owner and a data pointer alone, so the fakes reach
// it through this global.
LoopFakes* gLoopFakes = nullptr;

// Puts the fake audio service and location on the ship as interfaces, so the staged loops beside
// it find them there.
class LoopServices final : public ComponentBase {
 public:
  LoopServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAudioService>(registry, &gLoopFakes->audio, clearing);
    RegisterInterface<ILocation>(registry, &gLoopFakes->place, clearing);
  }
};

class StagedLoopsTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // Set before any ship is made, because RegisterInterfaces dereferences it.
    gLoopFakes = &fakes_;
    RegisterAudioModule();
    data_ = std::make_unique<ArenaDataBlock>();
  }
  void TearDown() override {
    data_.reset();
    ObjectWorld::TearDown();
    UnregisterAudioModule();
    // Dropped last: RegisterInterfaces reads the pointer when clearing too, so it has to stay
    // valid while the world is taken down.
    gLoopFakes = nullptr;
  }
  // Entry n plays "loop_<n>" on "object_<n>", except those left out; 3 and
  // 4 share the object "cabin".
  AudioStagedLoops* Make(const std::vector<uint32_t>& leftOut = {}) {
    AudioStagedLoopsDesc desc;
    ResourceArena* arena = ResourceArena::Get();
    for (uint32_t n = AudioStagedLoops::kFirstEntry; n <= AudioStagedLoops::kLastEntry; ++n) {
      if (std::find(leftOut.begin(), leftOut.end(), n) != leftOut.end()) continue;
      const std::string event = "loop_" + std::to_string(n);
      const std::string object = n == 3 || n == 4 ? "cabin" : "object_" + std::to_string(n);
      const uint32_t words[2] = {data_->Text(event.c_str()), data_->Text(object.c_str())};
      // Entries are numbered from kFirstEntry but the array starts at 0, hence the subtraction. A
      // left-out entry skips this and keeps the slot's default.
      desc.entries[n - AudioStagedLoops::kFirstEntry] =
          Ptr32<const StagedLoopEntry>(static_cast<const StagedLoopEntry*>(arena->PointerAt(Record(words))));
    }
    // Held in prototypes_ so that the prototype outlives this call, as the ship made from it does.
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("LoopServices"));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(AudioStagedLoops::kClassKey, &desc, sizeof(desc)));
    GameObject* ship = GameObject::FromHandle(Create(*prototypes_.back()));
    if (ship == nullptr) return nullptr;
    ship->GoLive();
    // GoLive need not make the ship active at once, so passes are run until it is.
    PassUntil([ship] { return ship->IsActive(); });
    EXPECT_TRUE(ship->IsActive());
    // The result is first taken as the interface it was looked up by and then cast down, so that
    // the compiler applies the right base offset.
    return static_cast<AudioStagedLoops*>(
        static_cast<IAudioStagedLoops*>(ship->LookupInterface(InterfaceIdFor<IAudioStagedLoops>())));
  }
  // Stores one entry, event name first and object name second, and returns its arena offset.
  uint32_t Record(const uint32_t (&words)[2]) {
    return ResourceArena::Get()->OffsetOf(data_->Words(std::vector<uint32_t>(words, words + 2)));
  }
  // The entries started now, among 2 to 17.
  static std::vector<uint32_t> Started(const AudioStagedLoops& loops) {
    std::vector<uint32_t> started;
    // Goes upwards, so the result compares directly with an ascending list.
    for (uint32_t n = 2; n <= 17; ++n) {
      if (loops.IsStarted(n)) started.push_back(n);
    }
    return started;
  }
  // How many event entries named `event` the object's emitter holds.
  static int Events(const AudioStagedLoops& loops, const char* object, const char* event) {
    const AudioEmitter* emitter = loops.EmitterOf(object);
    int count = 0;
    // Tries ids 0 to 31, which covers the few events a test creates; an object without an emitter
    // counts 0.
    for (uint32_t id = 0; emitter != nullptr && id < 32; ++id) {
      const AudioEmitterEvent* e = emitter->FindEvent(id);
      count += e != nullptr && e->eventName == oStringA(event) ? 1 : 0;
    }
    return count;
  }
  // Identity rotation and a shift along z alone, so the expected points can be worked out on one
  // axis.
  static oMatrix44 At(float z) {
    oMatrix44 m = oMatrix44::Identity();
    m.translation = oVector4(0.0f, 0.0f, z, 1.0f);
    return m;
  }

  LoopFakes fakes_;
  // Make adds the component by this name, so the type has to exist before the first prototype is
  // built.
  ComponentType<LoopServices> servicesType_{"LoopServices", 4};
  std::unique_ptr<ArenaDataBlock> data_;
};

using Entries = std::vector<uint32_t>;

TEST_F(StagedLoopsTest, SequenceAStartsEachStageOnceAndItsTailStopsTheRestAfterFiveSeconds) {
  AudioStagedLoops* loops = Make();
  ASSERT_NE(loops, nullptr);
  fakes_.place.transform = At(100.0f);
  loops->BeginSequenceA(At(10.0f));
  loops->BeginSequenceA(At(10.0f));
  EXPECT_EQ(Started(*loops), (Entries{2}));
  EXPECT_EQ(Events(*loops, "object_2", "loop_2"), 1) << "a second begin starts nothing";
  EXPECT_TRUE(loops->SequenceARunning());

  // Advancing replaces entry 2 with the second stage, 3 to 6.
  loops->AdvanceSequenceA(At(10.0f));
  EXPECT_EQ(Started(*loops), (Entries{3, 4, 5, 6}));
  EXPECT_EQ(Events(*loops, "object_2", "loop_2"), 0) << "the first stage's loop is destroyed";
  EXPECT_EQ(Events(*loops, "cabin", "loop_3") + Events(*loops, "cabin", "loop_4"), 2) << "one emitter per object";
  EXPECT_TRUE(loops->Holding());

  // Placing adds 7 to 9 and stops nothing.
  loops->PlaceSequenceA();
  EXPECT_EQ(Started(*loops), (Entries{3, 4, 5, 6, 7, 8, 9}));
  // The ship is at z 100 and the listener at the origin, so the direction is +z and the points lie
  // 900 either side: 100 + 900 = 1000 and 100 - 900 = -800.
  EXPECT_FLOAT_EQ(loops->Front().z(), 1000.0f);
  EXPECT_FLOAT_EQ(loops->Centre().z(), 100.0f);
  EXPECT_FLOAT_EQ(loops->Back().z(), -800.0f);

  // The end stops entry 3 at once and leaves the other six to the tail.
  loops->EndSequenceA();
  EXPECT_EQ(Started(*loops), (Entries{4, 5, 6, 7, 8, 9}));
  // Four one-second updates leave all six running; the fifth, after the loop, completes the five
  // seconds.
  for (int second = 1; second < 5; ++second) {
    loops->Update(1.0f);
    EXPECT_EQ(Started(*loops).size(), 6u) << second;
  }
  loops->Update(1.0f);
  EXPECT_TRUE(Started(*loops).empty());
  EXPECT_FALSE(loops->SequenceARunning());
  EXPECT_FALSE(loops->Holding());
  EXPECT_EQ(loops->TailTime(), 0.0f);
}

// Without the advance entry 3 was not started, so the end finds nothing to stop, and entry 2 plays
// on because the advance is what stops it.
TEST_F(StagedLoopsTest, AnEndWithoutAdvanceStopsNothingButTheTailStillStopsThePlacedLoops) {
  AudioStagedLoops* loops = Make();
  ASSERT_NE(loops, nullptr);
  loops->BeginSequenceA(At(0.0f));
  loops->PlaceSequenceA();
  loops->EndSequenceA();
  EXPECT_EQ(Started(*loops), (Entries{2, 7, 8, 9}));
  // Ten half-second steps make up the same five seconds.
  for (int i = 0; i < 10; ++i) loops->Update(0.5f);
  EXPECT_EQ(Started(*loops), (Entries{2})) << "entries 4 to 9 stop after the tail";
  // The sequence counts as over although entry 2 is still started.
  EXPECT_FALSE(loops->SequenceARunning());
}

TEST_F(StagedLoopsTest, SequenceBPlacesItsLoopsAndItsTailStopsTheFirstOfTheSecondStage) {
  AudioStagedLoops* loops = Make();
  ASSERT_NE(loops, nullptr);
  fakes_.place.transform = At(-50.0f);
  loops->BeginSequenceB(At(0.0f));
  EXPECT_EQ(Started(*loops), (Entries{10}));
  // Unlike sequence A, one advance starts the second stage and the placed loops together, with no
  // separate place call.
  loops->AdvanceSequenceB(At(0.0f));
  EXPECT_EQ(Started(*loops), (Entries{11, 12, 13, 14, 15, 16, 17}));
  EXPECT_TRUE(loops->Holding());
  // The ship is on the negative side, so the direction turns round: front is -50 - 900 = -950 and
  // back is -50 + 900 = 850.
  EXPECT_FLOAT_EQ(loops->Front().z(), -950.0f) << "in front of the ship as seen from the listener";
  // The placed loops follow their points; the others stay where they began.
  loops->Update(0.1f);
  EXPECT_FLOAT_EQ(loops->EmitterOf("object_15")->WorldTransform().translation.z(), -950.0f);
  EXPECT_FLOAT_EQ(loops->EmitterOf("object_16")->WorldTransform().translation.z(), -50.0f);
  EXPECT_FLOAT_EQ(loops->EmitterOf("object_17")->WorldTransform().translation.z(), 850.0f);
  EXPECT_FLOAT_EQ(loops->EmitterOf("object_11")->WorldTransform().translation.z(), 0.0f);

  // The reverse of sequence A's end: 12 to 17 stop at once and 11 alone waits for the tail.
  loops->EndSequenceB();
  EXPECT_EQ(Started(*loops), (Entries{11}));
  for (int i = 0; i < 5; ++i) loops->Update(1.0f);
  EXPECT_TRUE(Started(*loops).empty());
  EXPECT_FALSE(loops->SequenceBRunning());
}

// With the ship on the listener there is no direction to measure along. The centre moves to 0,
// while front and back keep the 1000 and -800 worked out at z 100.
TEST_F(StagedLoopsTest, AShipAtTheListenerKeepsThePointsItHad) {
  AudioStagedLoops* loops = Make();
  ASSERT_NE(loops, nullptr);
  fakes_.place.transform = At(100.0f);
  loops->PlaceSequenceA();
  fakes_.place.transform = At(0.0f);
  // Called without a begin, just to have the points worked out again.
  loops->AdvanceSequenceB(At(0.0f));
  EXPECT_FLOAT_EQ(loops->Centre().z(), 0.0f);
  EXPECT_FLOAT_EQ(loops->Front().z(), 1000.0f);
  EXPECT_FLOAT_EQ(loops->Back().z(), -800.0f);
}

TEST_F(StagedLoopsTest, EntriesTheDescriptionLeavesOutNeverStart) {
  AudioStagedLoops* loops = Make({2, 3, 8});
  ASSERT_NE(loops, nullptr);
  loops->BeginSequenceA(At(0.0f));
  EXPECT_FALSE(loops->SequenceARunning()) << "no first entry, no sequence";
  // The later stages do not depend on a running sequence: the entries that are present start even
  // though the begin had nothing to play.
  loops->AdvanceSequenceA(At(0.0f));
  loops->PlaceSequenceA();
  EXPECT_EQ(Started(*loops), (Entries{4, 5, 6, 7, 9}));
  EXPECT_FALSE(loops->Holding()) << "only entry 3 holds";
  EXPECT_EQ(loops->EmitterOf("object_8"), nullptr);
}

}  // namespace
