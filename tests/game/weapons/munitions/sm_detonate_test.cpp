/*
 * Starts the two activities that end a munition and compares everything they ask of it with an
 * expected log. The fixture places effect names and a creation record in one arena block, which
 * serves as the activity data. The activities reach the munition's parts through the owner and the
 * audio through the global registry. Audio and parts write to the same log, so the order between
 * them is checked too. Passes run afterwards, since a kill shows only then.
 */
#include "game/weapons/munitions/sm_detonate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "game/interfaces/game_audio.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/weapons/munitions/munition_test_world.h"

namespace sm_detonate_test {

using munition_test::MunitionItem;
using munition_test::MunitionParts;
using munition_test::PartsOwner;

class RecordingGameAudio final : public IGameAudio {
 public:
  void PlayEndSound(const GameObjectHandle&) override { log->push_back("end sound"); }
  void PlayNamedEndSound(const GameObjectHandle&, const oStringA& name) override {
    log->push_back(std::string("end sound ") + name.Text());
  }
  // Must be set before the first sound, as the calls use it unchecked; the fixture points it at
  // the parts' log.
  std::vector<std::string>* log = nullptr;
};

// Copies the bit pattern, since record words are integers: 2.0f becomes 0x40000000, not 2.
uint32_t Bits(float v) {
  uint32_t b = 0;
  std::memcpy(&b, &v, 4);
  return b;
}

class MunitionEnd : public munition_test::MunitionWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    ASSERT_NO_FATAL_FAILURE(Start(MunitionItem("Rocket", {}, {})));
    global_.Register(InterfaceIdFor<IGameAudio>(), static_cast<IGameAudio*>(&audio_));
    audio_.log = &parts_.log;
    data_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(64, 16));
    ASSERT_NE(data_, nullptr);
    // Three terminated names in 17 bytes: "Boom" at 0, "Impact" at 5, "Fizz" at 12. Slot repeats
    // these offsets, so change both together. The names must stay below byte 32, where Record
    // writes.
    std::memcpy(data_, "Boom\0Impact\0Fizz", 17);
    owner_.span = ActivityDataSpan{data_, 64};
    parts_.item = database_->FindItem("Rocket");
  }
  void TearDown() override {
    // Drops the handles and the body held by the parts while the object system still exists. The
    // log keeps its address, so the audio's pointer stays valid.
    parts_ = MunitionParts();
    ResourceArena::Get()->Free(data_);
    MunitionWorld::TearDown();
  }
  // A null text gives 0, the word for no name. A text other than "Impact" or "Fizz" yields the
  // offset of "Boom".
  uint32_t Slot(const char* text) const {
    if (text == nullptr) return 0;
    const uint8_t* at = data_;
    if (std::strcmp(text, "Impact") == 0) at += 5;
    if (std::strcmp(text, "Fizz") == 0) at += 12;
    return ResourceArena::Get()->OffsetOf(at);
  }
  // Live munition objects: one per case, killed or not.
  GameObjectHandle Munition(bool authority) {
    const GameObjectHandle object = Live("Munition", {});
    // Only the owner's link to the object differs; the object is live either way, so a test can
    // see that it survives without authority.
    owner_.object = authority ? GameObject::FromHandle(object) : nullptr;
    return object;
  }
  // The creation record inside the activity data, as the state machine's
  // resource holds it.
  const uint32_t* Record(std::initializer_list<uint32_t> words) {
    // Overwrites the previous record, so only one is valid at a time. The 32 bytes left in the
    // block hold at most eight words.
    uint32_t* at = reinterpret_cast<uint32_t*>(data_ + 32);
    uint32_t i = 0;
    for (uint32_t w : words) at[i++] = w;
    return at;
  }
  void RunPasses() {
    for (int i = 0; i < 6; ++i) system_->RunPass(0.016f);
  }
  RecordingGameAudio audio_;
  MunitionParts parts_;
  PartsOwner owner_{&parts_};
  uint8_t* data_ = nullptr;
};

TEST_F(MunitionEnd, ADetonationShowsItsImpactEffectOnlyAfterAnArmedHitThenBlastsAndKills) {
  struct Case {
    const char* name;
    bool impacted;
    const char* impactEffect;
    const char* shown;
    float scale;
  } cases[] = {
      {"hit, impact effect named", true, "Impact", "Impact", 3.0f},
      {"hit, none named", true, nullptr, "Boom", 2.0f},
      {"proximity", false, "Impact", "Boom", 2.0f},
  };
  for (const Case& c : cases) {
    parts_.log.clear();
    parts_.fuse.impacted = c.impacted;
    parts_.transform.translation = oVector4(4.0f, 5.0f, 6.0f, 1.0f);
    const GameObjectHandle object = Munition(true);
    // Words 1 and 2 are the ordinary effect and its scale, 3 and 4 the impact effect and its
    // scale. In the proximity case "Impact" is named but impacted is false, so "Boom" at 2.0 is
    // expected.
    SMDetonate detonate(&owner_, Record({0, Slot("Boom"), Bits(2.0f), Slot(c.impactEffect), Bits(3.0f), 1}), 6);
    detonate.Start();
    EXPECT_EQ(parts_.log, (std::vector<std::string>{"effect " + std::string(c.shown) + " " + std::to_string(c.scale),
                                                    "place", "blast", "end sound Rocket"}))
        << c.name;
    EXPECT_FLOAT_EQ(parts_.endTransform.translation.y(), 5.0f) << c.name;
    RunPasses();
    EXPECT_FALSE(object.IsLive()) << c.name;
  }
}

TEST_F(MunitionEnd, ASelfDestructShowsItsEffectAndOnlyTheAuthorityEndsTheMunition) {
  struct Case {
    const char* name;
    bool authority;
    const char* effect;
    uint32_t soundMode;
    std::vector<std::string> log;
    bool endMoved;
  } cases[] = {
      {"authority", true, "Fizz", 0, {"place", "effect Fizz 1.500000", "end sound", "self-destruct"}, true},
      {"no effect, sound mode 2", true, nullptr, 2, {"place", "self-destruct"}, false},
      {"no authority", false, "Fizz", 2, {"place", "effect Fizz 1.500000"}, true},
  };
  for (const Case& c : cases) {
    parts_.log.clear();
    // Needed between cases: the first moves the end to x 9, and the second expects it untouched at
    // 0.
    parts_.endTransform = oMatrix44::Identity();
    parts_.transform.translation = oVector4(9.0f, 0.0f, 0.0f, 1.0f);
    const GameObjectHandle object = Munition(c.authority);
    SMSelfDestruct destruct(&owner_, Record({0, Slot(c.effect), Bits(1.5f), c.soundMode}), 4);
    destruct.Start();
    EXPECT_EQ(parts_.log, c.log) << c.name;
    EXPECT_FLOAT_EQ(parts_.endTransform.translation.x(), c.endMoved ? 9.0f : 0.0f) << c.name;
    RunPasses();
    EXPECT_EQ(object.IsLive(), !c.authority) << c.name;
  }
}

TEST_F(MunitionEnd, OffTheAuthorityADetonationNeitherKillsNorLeavesTheBlastToAnyoneButTheFuse) {
  // The fuse's blast acts only on the authority; the activity still asks.
  const GameObjectHandle object = Munition(false);
  // Both effect words are 0, so no effect line is expected, while the placing and the blast are
  // still asked for.
  SMDetonate detonate(&owner_, Record({0, 0, 0, 0, 0, 7}), 6);
  detonate.Start();
  EXPECT_EQ(parts_.log, (std::vector<std::string>{"place", "blast"}));
  RunPasses();
  EXPECT_TRUE(object.IsLive());
}

}  // namespace sm_detonate_test
