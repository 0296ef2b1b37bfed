// The dynamic range mix: its parameters set for the data's range once the
// audio service (on its own object) is ready, set again for every range the
// audio settings pass, bad entry blocks and names, the range names; and the
// audio module's factories for it and the placeholder under their keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_module.h"
#include "game/audio/dynamic_range.h"
#include "game/audio/dynamic_range_mix.h"
#include "src/core/containers/named_value_table.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/audio/recording_audio.h"

namespace {

using audio_test::RecordingAudio;

// Offers the test's audio service on its object.
RecordingAudio* gAudio = nullptr;
// A component is built from its owner and data alone, so the test's service reaches it through the
// global pointer. That pointer has to be set before an object is created and stay set until the
// objects are gone.
class AudioOffer final : public ComponentBase {
 public:
  AudioOffer(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAudioService>(registry, gAudio, clearing);
  }
};

class DynamicRangeMixTest : public object_test::ObjectWorld {
 protected:
  // The module's factories have to be registered before Make, which adds the mix by its class key.
  void SetUp() override {
    ObjectWorld::SetUp();
    gAudio = &audio_;
    RegisterAudioModule();
  }
  // The world is torn down while the factories and the global service pointer still exist, and
  // only then are those two withdrawn.
  void TearDown() override {
    ObjectWorld::TearDown();
    UnregisterAudioModule();
    gAudio = nullptr;
  }
  struct Row {
    const char* name;  // null: a name slot outside the arena
    float values[3];
  };
  // The definition data with its entries placed in the arena.
  DynamicRangeMixData Data(int32_t range, const std::vector<Row>& rows) {
    ResourceArena* arena = ResourceArena::Get();
    // An entry is 16 bytes: a 4-byte name slot and three 4-byte floats. An empty list still
    // allocates room for one entry, so its block address is valid and the count of 0 alone says
    // that it is empty.
    auto* entries = static_cast<DynamicRangeMixEntry*>(arena->Allocate(16 * std::max<size_t>(rows.size(), 1), 4));
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].name != nullptr) {
        char* text = static_cast<char*>(arena->Allocate(std::strlen(rows[i].name) + 1, 1));
        std::memcpy(text, rows[i].name, std::strlen(rows[i].name) + 1);
        entries[i].name = Ptr32<const char>(text);
      } else {
        // Puts an offset beyond the arena in the name slot, so the name cannot be resolved while
        // the entry itself stays readable.
        entries[i].name = Ptr32<const char>::FromOffset(0xFFFFFFF0u);
      }
      std::memcpy(entries[i].values, rows[i].values, sizeof(entries[i].values));
    }
    DynamicRangeMixData data{};
    data.initialRange = range;
    data.entries = Ptr32<const DynamicRangeMixEntry>(entries);
    data.count = static_cast<uint32_t>(rows.size());
    return data;
  }
  // An object with the audio service and the mix, gone live.
  DynamicRangeMix* Make(const DynamicRangeMixData& data) {
    // Kept in the fixture's list so that the prototype outlives this call along with the object
    // made from it.
    prototypes_.push_back(std::make_unique<ObjectPrototype>("AudioRoot"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("AudioOffer"));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(DynamicRangeMix::kClassKey, &data, sizeof(data)));
    object_ = GameObject::FromHandle(Create(*prototypes_.back()));
    if (object_ == nullptr) return nullptr;
    // Asked for before the object goes live, so the mix is returned even when the object never
    // becomes active, as in the test with a service that is not ready.
    auto* mix = static_cast<IDynamicRangeMix*>(object_->QueryInterface(InterfaceIdFor<IDynamicRangeMix>()));
    object_->GoLive();
    // This gives up after a while if the object stays inactive, so callers have to check IsActive
    // themselves.
    PassUntil([this] { return object_->IsActive(); });
    return static_cast<DynamicRangeMix*>(mix);
  }

  RecordingAudio audio_;
  GameObject* object_ = nullptr;
  ComponentType<AudioOffer> offerType_{"AudioOffer", 1};
};

// The range picks the column of each entry: 1 gives -6 for "Mix_Master" and 2 for "Mix_Music". A
// range outside 0 to 2, here 3 and -1 from the data and 7 from a call, sets each parameter to 0
// and does not leave the old value standing.
TEST_F(DynamicRangeMixTest, ReadySetsTheDataRangeAndEachCallSetsItsRange) {
  const std::vector<Row> rows = {{"Mix_Master", {0.0f, -6.0f, -12.0f}}, {"Mix_Music", {1.0f, 2.0f, 3.0f}}};
  struct Case {
    int32_t initial;
    std::vector<std::string> onReady;
  };
  const Case cases[] = {
      {1, {"Mix_Master=-6.000000", "Mix_Music=2.000000"}},
      {0, {"Mix_Master=0.000000", "Mix_Music=1.000000"}},
      {3, {"Mix_Master=0.000000", "Mix_Music=0.000000"}},
      {-1, {"Mix_Master=0.000000", "Mix_Music=0.000000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initial);
    // The recorder is shared by the objects of all cases, so earlier entries would mix into this
    // one's.
    audio_.rtpcs.clear();
    DynamicRangeMix* mix = Make(Data(c.initial, rows));
    ASSERT_NE(mix, nullptr);
    ASSERT_TRUE(object_->IsActive());
    EXPECT_EQ(audio_.rtpcs, c.onReady);
    audio_.rtpcs.clear();
    // Every call writes the whole list again in entry order, so two calls record four settings.
    mix->SetDynamicRange(2);
    mix->SetDynamicRange(7);
    EXPECT_EQ(audio_.rtpcs, (std::vector<std::string>{"Mix_Master=-12.000000", "Mix_Music=3.000000",
                                                      "Mix_Master=0.000000", "Mix_Music=0.000000"}));
  }
}

TEST_F(DynamicRangeMixTest, ItWaitsForTheAudioServiceToBeReady) {
  // Set before Make, so that the object's first readiness checks already meet a service that is
  // not ready.
  audio_.ready = false;
  DynamicRangeMix* mix = Make(Data(1, {{"Mix_Master", {0.0f, -6.0f, -12.0f}}}));
  ASSERT_NE(mix, nullptr);
  EXPECT_FALSE(object_->IsActive());
  EXPECT_TRUE(audio_.rtpcs.empty());
  // The phase is asked directly to read its reason, which has to name the interface being waited
  // for.
  ReadinessReporter reporter(true);
  EXPECT_FALSE(mix->ReadinessPhase2(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("IAudioService"), std::string::npos) << reporter.Text().Text();

  // Nothing notifies the mix of the change; the following passes ask again, and the parameters are
  // set only once the answer is yes.
  audio_.ready = true;
  PassUntil([this] { return object_->IsActive(); });
  EXPECT_TRUE(object_->IsActive());
  EXPECT_EQ(audio_.rtpcs, std::vector<std::string>{"Mix_Master=-6.000000"});
  EXPECT_EQ(mix->Entries().size(), 1u);
}

TEST_F(DynamicRangeMixTest, BadEntriesAreLeftOutAndAnEmptyListSetsNothing) {
  object_test::LogLines log;
  // An empty list is no obstacle to readiness: the object goes active and sets nothing.
  DynamicRangeMix* empty = Make(Data(1, {}));
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(object_->IsActive());
  EXPECT_TRUE(audio_.rtpcs.empty());

  // A name slot outside the arena: that entry alone is skipped.
  DynamicRangeMix* named = Make(Data(2, {{nullptr, {1, 1, 1}}, {"Mix_Voice", {4.0f, 5.0f, 6.0f}}}));
  // Range 2 picks the third column, so the surviving entry sends 6. Had the bad name ended the
  // walk, "Mix_Voice" after it would be missing.
  ASSERT_NE(named, nullptr);
  EXPECT_TRUE(object_->IsActive());
  EXPECT_EQ(audio_.rtpcs, std::vector<std::string>{"Mix_Voice=6.000000"});

  // A block that runs past the arena: nothing is read, and it is said.
  audio_.rtpcs.clear();
  DynamicRangeMixData past = Data(0, {{"Mix_Master", {1, 2, 3}}});
  // At 16 bytes an entry this count needs 4294967296 bytes, which is 0 when cut to 32 bits. The
  // bounds check therefore has to hold for a size that does not fit 32 bits, or the block would
  // look empty and pass.
  past.count = 0x10000000u;
  DynamicRangeMix* bad = Make(past);
  ASSERT_NE(bad, nullptr);
  // Bad data costs the entries and one log line; it does not keep the object from going active.
  EXPECT_TRUE(object_->IsActive());
  EXPECT_TRUE(audio_.rtpcs.empty());
  EXPECT_TRUE(bad->Entries().empty());
  EXPECT_EQ(log.CountContaining("DynamicRangeMix: its 268435456 entries do not lie in the resource arena"), 1u);
}

TEST_F(DynamicRangeMixTest, ThePlaceholderIsMadeUnderItsKeyAndDoesNothing) {
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Placeholder"));
  // Added without a data block, which the component has to accept.
  ASSERT_TRUE(prototypes_.back()->AddComponentByKey(AudioPlaceholderComponent::kClassKey));
  GameObject* object = GameObject::FromHandle(Create(*prototypes_.back()));
  ASSERT_NE(object, nullptr);
  auto* placeholder = static_cast<IAudioPlaceholder*>(object->QueryInterface(InterfaceIdFor<IAudioPlaceholder>()));
  ASSERT_NE(placeholder, nullptr);
  placeholder->Touch();
  EXPECT_FALSE(placeholder->IsPlaying());
  object->GoLive();
  PassUntil([object] { return object->IsActive(); });
  EXPECT_TRUE(object->IsActive());
}

// A name without a match, an empty one and a null one all give 3. That value has no row in the
// table, so its name is the default text and its description is null. Case is ignored on the way
// in, but the way back gives the table's own spelling: "nighttime" becomes 2, and 2 becomes
// "NightTime".
TEST(DynamicRangeNames, NamesConvertWithoutCaseAndUnknownsGiveTheDefaults) {
  struct Case {
    const char* name;
    uint32_t value;
  };
  const Case cases[] = {{"Default", 0}, {"wide", 1}, {"nighttime", 2}, {"NIGHTTIME", 2},
                        {"Loud", 3},    {"", 3},     {nullptr, 3}};
  for (const Case& c : cases) EXPECT_EQ(DynamicRangeModeOf(c.name), c.value) << (c.name ? c.name : "(null)");
  EXPECT_STREQ(DynamicRangeModeName(2), "NightTime");
  EXPECT_STREQ(DynamicRangeModeName(3), "UNKNOWN_VALUE");
  EXPECT_STREQ(DynamicRangeTable().DescriptionOf(1), "Wide - optimised for home theatre");
  EXPECT_STREQ(DynamicRangeTable().DescriptionOf(2),
               "NightTime - ultra low dynamic range for sneaky night time sessions");
  EXPECT_EQ(DynamicRangeTable().DescriptionOf(3), nullptr);
}

}  // namespace
