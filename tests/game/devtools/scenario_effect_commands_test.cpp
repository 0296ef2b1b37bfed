// The scenario steps that show effects on bones: the emitter's kept
// effects following their bones, taking the bone's velocity unless it
// jumps or the entry keeps still, emitting while their track is on; the
// trigger's one-shot effects on each falling edge of a track.
#include "game/devtools/scenario_effect_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "game/devtools/scenario_model.h"
#include "game/devtools/scenario_model_pose.h"
#include "game/interfaces/effect_service.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"

namespace scenario_effect_commands_test {

// Stands in for the model's name lookups only. Matrices and track values go to a real
// ScenarioModelPose, so the steps read the poses the tests set through the same code.
class TestModel final : public IScenarioModel {
 public:
  ResourceObject* GetResourceContext() const override { return nullptr; }
  // An unknown bone gives 255, and an unknown track gives 0xFFFF in FindTrack below. The trigger
  // test checks that the latter ends up in its entry.
  uint32_t FindBone(const char* name) const override {
    const auto it = bones.find(name);
    return it != bones.end() ? it->second : 255;
  }
  void GetBoneMatrix(float out[16], uint32_t bone) const override { pose.GetBoneMatrix(out, bone); }
  void GetBoneMatrixIn(float out[16], uint32_t bone, const float m[16]) const override {
    pose.GetBoneMatrixIn(out, bone, m);
  }
  uint32_t FindTrack(const char* name) const override {
    const auto it = tracks.find(name);
    return it != tracks.end() ? it->second : 0xFFFF;
  }
  uint8_t GetTrackValue(uint32_t track) const override { return pose.GetTrackValue(track); }
  void WatchTrack(uint32_t track) override { pose.WatchTrack(track); }
  bool PlayAnimation(omAnimSource**, const omAnimation*, const SourceParams&) override { return false; }

  // Bone 0 at the position.
  void Place(float x, float y, float z) {
    // No rotation, with the position in the last row, elements 12 to 14.
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    pose.SetBoneMatrix(0, m);
  }

  std::map<std::string, uint32_t> bones;
  std::map<std::string, uint32_t> tracks;
  ScenarioModelPose pose;
};

// What one kept effect was told, in call order. A test reads from the lengths of the lists whether
// a frame sent anything.
struct Shown {
  std::vector<oMatrix44> transforms;
  std::vector<oVector4> velocities;
  std::vector<bool> visible;
  int released = 0;
};

class Effect final : public IEffectInstance {
 public:
  explicit Effect(Shown* shown) : shown_(shown) {}
  void SetTransform(const oMatrix44& transform) override { shown_->transforms.push_back(transform); }
  void SetVisible(bool visible) override { shown_->visible.push_back(visible); }
  void SetVelocity(const oVector4& velocity) override { shown_->velocities.push_back(velocity); }
  // Only counts. The effect itself stays owned by Effects, so a test can still read its records
  // after the emitter has let go of it.
  void Release() override { ++shown_->released; }

 private:
  Shown* shown_;
};

class Effects final : public IEffectService {
 public:
  bool CreateActiveEffect(const char* name, const oMatrix44& transform, const oVector4& velocity) override {
    fired.push_back(name);
    firedAt.push_back(transform);
    firedVelocity.push_back(velocity);
    return true;
  }
  IEffectInstance* CreateOwnedEffectInstance(const char* name, const oMatrix44&, const char* ownerTag) override {
    // Noted before the refusal below, so a request that fails is still seen: two names in kept can
    // go with a single entry in shown.
    kept.push_back(std::string(name) + "/" + ownerTag);
    if (std::strcmp(name, "NoSuchEffect") == 0) return nullptr;
    // Held through unique_ptr because the effect keeps a raw pointer to its record, which must
    // stay put when the vector grows.
    shown.push_back(std::make_unique<Shown>());
    instances.push_back(std::make_unique<Effect>(shown.back().get()));
    return instances.back().get();
  }
  std::vector<std::string> fired;
  std::vector<oMatrix44> firedAt;
  std::vector<oVector4> firedVelocity;
  std::vector<std::string> kept;
  std::vector<std::unique_ptr<Shown>> shown;
  std::vector<std::unique_ptr<Effect>> instances;
};

class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // Each answer is cast to its interface before it becomes a void pointer, because the caller
  // turns it back into that same type.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IScenarioModel>()) return static_cast<IScenarioModel*>(model);
    // A null effects member stands for an owner without the service.
    if (id == InterfaceIdFor<IEffectService>())
      return effects != nullptr ? static_cast<IEffectService*>(effects) : nullptr;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  TestModel* model = nullptr;
  Effects* effects = nullptr;
};

struct EntryText {
  const char* effect;
  const char* bone;
  const char* track;
  uint32_t keepStill;
};

class ScenarioEffectCommands : public ::testing::Test {
 protected:
  static constexpr size_t kBytes = 512;
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    data_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kBytes, 16));
    std::memset(data_, 0, kBytes);
    // The first four words, 16 bytes, are the definition itself; the entry table and the texts
    // come after them.
    used_ = 4 * 4;
    owner_.model = &model_;
    owner_.effects = &effects_;
    model_.pose.Reset(2, 2);
    model_.bones["Launcher"] = 0;
    // The track has index 1 while the bone has index 0, so a step that mixed up the two would read
    // the wrong value.
    model_.tracks["Fire"] = 1;
  }
  void TearDown() override {
    // The block belongs to the arena and has to be freed before the arena stops.
    ResourceArena::Get()->Free(data_);
    ResourceArena::Stop();
  }
  uint32_t* Words() { return reinterpret_cast<uint32_t*>(data_); }
  uint32_t Words32() const { return static_cast<uint32_t>(kBytes / 4); }
  uint32_t Text(const char* text) {
    char* at = reinterpret_cast<char*>(data_ + used_);
    std::memcpy(at, text, std::strlen(text) + 1);
    used_ += std::strlen(text) + 1;
    return Ptr32<char>(at).Offset();
  }
  // Words 2 and 3: the four-word entries.
  void Entries(const std::vector<EntryText>& entries) {
    used_ = (used_ + 3) & ~size_t{3};
    auto* table = reinterpret_cast<uint32_t*>(data_ + used_);
    // Reserves four words an entry before any text is appended, since Text writes at used_. Two
    // entries fill bytes 16 to 47, and the first text starts at 48.
    used_ += entries.size() * 16;
    for (size_t i = 0; i < entries.size(); ++i) {
      table[4 * i] = Text(entries[i].effect);
      table[4 * i + 1] = Text(entries[i].bone);
      table[4 * i + 2] = Text(entries[i].track);
      table[4 * i + 3] = entries[i].keepStill;
    }
    // The table is stored as an offset like the texts. Only words 2 and 3 are filled; the others
    // stay at the zeros from SetUp.
    Words()[2] = Ptr32<uint32_t>(table).Offset();
    Words()[3] = static_cast<uint32_t>(entries.size());
  }
  void Track(uint8_t value) { model_.pose.SetTrackValue(1, value); }

  TestModel model_;
  Effects effects_;
  Owner owner_;
  uint8_t* data_ = nullptr;
  size_t used_ = 0;
};

TEST_F(ScenarioEffectCommands, EmitterEffectsFollowTheirBoneAndEmitWhileTheTrackIsOn) {
  // The second entry has the same bone and track, but its effect is refused. It must stay in the
  // list without an instance and leave the first one's updates alone.
  Entries({{"Exhaust", "Launcher", "Fire", 0}, {"NoSuchEffect", "Launcher", "Fire", 0}});
  dbgParticleEmitter emitter(&owner_, Words(), Words32());
  emitter.Start();
  ASSERT_EQ(emitter.Entries().size(), 2u);
  EXPECT_EQ(effects_.kept, (std::vector<std::string>{"Exhaust/dbgParticleEmitter", "NoSuchEffect/dbgParticleEmitter"}));
  ASSERT_EQ(effects_.shown.size(), 1u);
  Shown& shown = *effects_.shown[0];
  // Start sends one zero velocity, so the counts below begin at 1 and velocities[1] is the first
  // one taken from the bone.
  ASSERT_EQ(shown.velocities.size(), 1u);
  EXPECT_EQ(Length3f(shown.velocities[0]), 0.0f) << "made still";

  // First frame: placed, no velocity yet; the track is off: stopped.
  model_.Place(0, 0, 0);
  Track(0);
  EXPECT_FALSE(emitter.Update(0.1f));
  ASSERT_EQ(shown.transforms.size(), 1u);
  EXPECT_EQ(shown.velocities.size(), 1u);
  EXPECT_EQ(shown.visible, std::vector<bool>{false});

  // 10 in 0.1 s: 100 a second; the track on: it emits.
  model_.Place(10, 0, 0);
  Track(1);
  emitter.Update(0.1f);
  ASSERT_EQ(shown.velocities.size(), 2u);
  EXPECT_FLOAT_EQ(shown.velocities[1].x(), 100.0f);
  EXPECT_FLOAT_EQ(shown.transforms[1].translation.x(), 10.0f);
  EXPECT_EQ(shown.visible, (std::vector<bool>{false, true}));

  // A jump of 50 in 0.1 s (500 a second) keeps the last velocity.
  model_.Place(60, 0, 0);
  emitter.Update(0.1f);
  EXPECT_EQ(shown.velocities.size(), 2u);
  // The transform is still sent on a jump, so the effect moves to 60 with the bone while its
  // velocity stays at 100.
  EXPECT_EQ(shown.transforms.size(), 3u);
  EXPECT_EQ(shown.visible.size(), 2u) << "no change while the track stays on";
  Track(0);
  emitter.Update(0.1f);
  // Visibility is sent on a change only, so four updates leave three entries: off, on, off.
  EXPECT_EQ(shown.visible, (std::vector<bool>{false, true, false}));
  emitter.Stop();
}

TEST_F(ScenarioEffectCommands, AKeepStillEmitterNeverTakesTheBonesVelocityAndReleasesItsEffects) {
  Entries({{"Exhaust", "Launcher", "Fire", 1}});
  {
    // Lives in an inner scope so that its destructor runs before the last check. Stop is never
    // called here, so the release comes from the destruction alone.
    dbgParticleEmitter emitter(&owner_, Words(), Words32());
    emitter.Start();
    model_.Place(0, 0, 0);
    emitter.Update(0.1f);
    // 5 in 0.1 s is 50 a second, less than the 100 accepted in the test above. Only the keep-still
    // word can be the reason why no velocity is sent.
    model_.Place(5, 0, 0);
    emitter.Update(0.1f);
    ASSERT_EQ(effects_.shown.size(), 1u);
    EXPECT_EQ(effects_.shown[0]->velocities.size(), 1u);
    EXPECT_EQ(effects_.shown[0]->transforms.size(), 2u);
    EXPECT_EQ(effects_.shown[0]->released, 0);
  }
  EXPECT_EQ(effects_.shown[0]->released, 1);
}

TEST_F(ScenarioEffectCommands, WithoutTheEffectServiceTheEmitterMakesNothingAndSkipsItsEntries) {
  // Cleared before the emitter is made, so neither its constructor nor Start can find the service.
  owner_.effects = nullptr;
  Entries({{"Exhaust", "Launcher", "Fire", 0}});
  dbgParticleEmitter emitter(&owner_, Words(), Words32());
  emitter.Start();
  model_.Place(0, 0, 0);
  emitter.Update(0.1f);
  // The entry is still there with a null instance, and the update above has to pass over it.
  EXPECT_EQ(emitter.Entries()[0].instance, nullptr);
  EXPECT_TRUE(effects_.kept.empty());
}

TEST_F(ScenarioEffectCommands, TheTriggerFiresOnEachFallingEdgeAndOnAFirstFrameAtZero) {
  // Both entries name the same effect, so a single "Flash" in the list shows that the one with the
  // unknown track did not fire.
  Entries({{"Flash", "Launcher", "Fire", 0}, {"Flash", "Launcher", "NoSuchTrack", 0}});
  dbgParticleTrigger trigger(&owner_, Words(), Words32());
  trigger.Start();
  EXPECT_EQ(trigger.Entries()[1].trackIndex, 0xFFFFu);

  // The track starts at 0: the first frame fires (the unknown track never).
  model_.Place(1, 2, 3);
  Track(0);
  trigger.Update(0.1f);
  ASSERT_EQ(effects_.fired.size(), 1u);
  EXPECT_EQ(effects_.fired[0], "Flash");
  EXPECT_FLOAT_EQ(effects_.firedAt[0].translation.z(), 3.0f);
  // The first frame has no earlier position to measure from, so the effect is fired without a
  // velocity.
  EXPECT_EQ(Length3f(effects_.firedVelocity[0]), 0.0f);
  trigger.Update(0.1f);
  EXPECT_EQ(effects_.fired.size(), 1u) << "still off: nothing more";

  // The rising edge. It fires nothing but arms the trigger for the next time the track reaches 0.
  Track(1);
  trigger.Update(0.1f);
  EXPECT_EQ(effects_.fired.size(), 1u);
  // Off again after moving 2 in 0.1 s: fired with 20 a second.
  model_.Place(3, 2, 3);
  Track(0);
  trigger.Update(0.1f);
  ASSERT_EQ(effects_.fired.size(), 2u);
  EXPECT_FLOAT_EQ(effects_.firedVelocity[1].x(), 20.0f);
  // One for the first frame at zero and one for the falling edge; the frames in between added
  // nothing.
  EXPECT_EQ(trigger.Fired(), 2u);
  EXPECT_TRUE(effects_.kept.empty()) << "the trigger keeps no effect";
}

}  // namespace scenario_effect_commands_test
