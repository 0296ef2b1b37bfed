// The scenario missile: nothing on the first frame, spawned on its bone
// while the track is on, carried along it, launched from its frame when
// the track turns off, and a new one the next time the track is on.
#include "game/devtools/scenario_missile_event.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "galaxy/systems/location_interface.h"
#include "game/devtools/scenario_model.h"
#include "game/devtools/scenario_model_pose.h"
#include "game/interfaces/weapon_objects.h"
#include "src/core/memory/ptr32.h"
#include "tests/engine/objects/object_fixture.h"

namespace scenario_missile_event_test {

class TestModel final : public IScenarioModel {
 public:
  ResourceObject* GetResourceContext() const override { return nullptr; }
  // One bone and one track, each at index 0. Other names get 255 here and 0xFFFF in FindTrack,
  // which are not valid indexes.
  uint32_t FindBone(const char* name) const override { return std::strcmp(name, "Rail") == 0 ? 0 : 255; }
  void GetBoneMatrix(float out[16], uint32_t bone) const override { pose.GetBoneMatrix(out, bone); }
  void GetBoneMatrixIn(float out[16], uint32_t bone, const float m[16]) const override {
    pose.GetBoneMatrixIn(out, bone, m);
  }
  uint32_t FindTrack(const char* name) const override { return std::strcmp(name, "Hold") == 0 ? 0 : 0xFFFF; }
  uint8_t GetTrackValue(uint32_t track) const override { return pose.GetTrackValue(track); }
  void WatchTrack(uint32_t track) override { pose.WatchTrack(track); }
  bool PlayAnimation(omAnimSource**, const omAnimation*, const SourceParams&) override { return false; }
  // Moves the bone along x alone, so a single float identifies each transform that is recorded.
  void Place(float x) {
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1};
    pose.SetBoneMatrix(0, m);
  }
  ScenarioModelPose pose;
};

// What a missile's placement and munition are told.
class MissileServices final : public ILocationControl, public IMunition {
 public:
  // One object answers for both interfaces of every missile spawned, so the records of a first and
  // a second missile run on in the same lists.
  void MakeFORAnchor() override {}
  void SetLocationFrom(const GameObjectHandle&, const BodyFrameLocation&) override {}
  void SetTransformInScene(const GameObjectHandle& where, const oMatrix44& transform) override {
    placedIn.push_back(where);
    placedAt.push_back(transform.translation.x());
  }
  // The frame time of -1 and the smoothing flag are checked on each call, so every carried frame
  // in the tests is covered without a list of its own.
  void SetMotion(const oVector4& v, const oVector4&, const oMatrix44& transform, float frameTime,
                 bool smoothing) override {
    drivenVelocity.push_back(v.x());
    drivenAt.push_back(transform.translation.x());
    EXPECT_EQ(frameTime, -1.0f);
    EXPECT_TRUE(smoothing);
  }
  void SetPendingTransform(const oVector4&, const oVector4&, const oMatrix44&) override {}
  void SetTransformAndSmooth(const oMatrix44&, float, bool) override {}
  void SetVelocity(const oVector4&) override {}
  void SetAngularVelocity(const oVector4&) override {}
  void SetRenderTransform(const oMatrix44&) override {}
  void SetLocation(const BodyFrameLocation&) override {}
  // Kept so that a test can see that the missile was marked when it was first carried.
  void SetCallerFlag(bool value) override { driven = value; }
  bool GetCallerFlag() const override { return driven; }
  uint8_t GetFlag() const override { return 0; }
  void Launch(const oMatrix44& transform, const GameObjectHandle& target) override {
    launchedAt.push_back(transform.translation.x());
    // The scenario gives its missile no target, so the handle passed must be empty on each launch.
    EXPECT_FALSE(target.IsSet());
  }
  std::vector<GameObjectHandle> placedIn;
  std::vector<float> placedAt, drivenVelocity, drivenAt, launchedAt;
  bool driven = false;
};

class MissileSpawner final : public IPrototypeSpawner {
 public:
  GameObjectHandle Spawn(const oStringA& name, bool localOnly, const GameObjectHandle& parent) override {
    // Counted before the failure check, so spawned holds the attempts while made holds only the
    // missiles that came to be.
    spawned.emplace_back(name.Text());
    EXPECT_TRUE(localOnly);
    // An empty handle is the sign of failure. The step has to notice it and must not place or keep
    // such a missile.
    if (name != oStringA("Sparrow") || fail) return GameObjectHandle();
    const GameObjectHandle missile = factory->CreateFromPrototype(*prototype, localOnly, parent);
    if (GameObject* object = GameObject::FromHandle(missile)) {
      // Both interfaces are registered before the handle is returned, so the step can place the
      // missile in the very update that spawned it.
      object->Registry().Register(InterfaceIdFor<ILocationControl>(), static_cast<ILocationControl*>(services));
      object->Registry().Register(InterfaceIdFor<IMunition>(), static_cast<IMunition*>(services));
    }
    made.push_back(missile);
    return missile;
  }
  GameObjectHandle CreateObject(const char* name, bool localOnly, const GameObjectHandle& parent) override {
    return Spawn(oStringA(name), localOnly, parent);
  }
  GameObjectHandle CreateObjectWithId(const char*, ObjectId, const GameObjectHandle&) override {
    return GameObjectHandle();
  }
  // The three pointers are borrowed from the fixture, which sets them in SetUp before a step can
  // ask for a missile.
  ObjectFactory* factory = nullptr;
  const ObjectPrototype* prototype = nullptr;
  MissileServices* services = nullptr;
  std::vector<std::string> spawned;
  std::vector<GameObjectHandle> made;
  // Lets a test make spawning fail and then work again while the same step goes on.
  bool fail = false;
};

class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IScenarioModel>()) return static_cast<IScenarioModel*>(model);
    // The spawner is handed out as its interface, the type the caller casts the void pointer back
    // to.
    if (id == InterfaceIdFor<IPrototypeSpawner>()) return static_cast<IPrototypeSpawner*>(spawner);
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  TestModel* model = nullptr;
  MissileSpawner* spawner = nullptr;
};

class ScenarioMissile : public object_test::ObjectWorld {
 protected:
  static constexpr size_t kBytes = 256;
  void SetUp() override {
    // Has to run first: the arena and the object factory used below come from the base class.
    ObjectWorld::SetUp();
    data_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kBytes, 16));
    std::memset(data_, 0, kBytes);
    model_.pose.Reset(1, 1);
    spawner_.factory = factory_.get();
    spawner_.prototype = &Prototype("Sparrow", {object_test::ProbeData{}});
    spawner_.services = &services_;
    owner_.model = &model_;
    owner_.spawner = &spawner_;
    // Words 1 and 2: one entry {prototype, bone, track}; the texts after it.
    auto* words = reinterpret_cast<uint32_t*>(data_);
    words[0] = dbgMissileEvent::kClassKey;
    // The entry's three words lie at word 4, byte 16, and the texts start at word 8, byte 32.
    // "Sparrow" takes 8 bytes with its terminator, so "Rail" follows at 40 and "Hold" at 45.
    uint32_t* table = words + 4;
    char* text = reinterpret_cast<char*>(words + 8);
    const char* names[] = {"Sparrow", "Rail", "Hold"};
    for (int i = 0; i < 3; ++i) {
      std::memcpy(text, names[i], std::strlen(names[i]) + 1);
      table[i] = Ptr32<char>(text).Offset();
      text += std::strlen(names[i]) + 1;
    }
    // Set last, once the table is filled: word 1 holds its offset and word 2 its single entry.
    words[1] = Ptr32<uint32_t>(table).Offset();
    words[2] = 1;
  }
  void BeforeArenaStops() override {
    // SetUp may have stopped before allocating, hence the null check. The block is given back
    // while the arena is still running.
    if (data_ != nullptr) ResourceArena::Get()->Free(data_);
    data_ = nullptr;
  }
  const uint32_t* Words() const { return reinterpret_cast<const uint32_t*>(data_); }
  // A frame: the bone at x, the track value, the object pass.
  void Frame(dbgMissileEvent& event, float x, uint8_t track) {
    // The bone and the track are set before the update, so the step sees this frame's values and
    // measures the velocity against the frame before.
    model_.Place(x);
    model_.pose.SetTrackValue(0, track);
    event.Update(0.1f);
    // The condition is never true, so the limit of 1 gives exactly one object pass. Run after the
    // update, it makes a missile spawned there live for the next frame.
    PassUntil([] { return false; }, 1);
  }

  TestModel model_;
  MissileServices services_;
  MissileSpawner spawner_;
  Owner owner_;
  uint8_t* data_ = nullptr;
};

TEST_F(ScenarioMissile, RidesTheBoneWhileTheTrackIsOnAndIsLaunchedWhenItTurnsOff) {
  dbgMissileEvent event(&owner_, Words(), static_cast<uint32_t>(kBytes / 4));
  event.Start();
  ASSERT_EQ(event.Entries().size(), 1u);
  EXPECT_EQ(event.Entries()[0].boneIndex, 0u);
  EXPECT_EQ(event.Entries()[0].trackIndex, 0u);

  // The track is already on here, so it is the first frame itself that holds the spawn back.
  Frame(event, 0.0f, 1);
  EXPECT_TRUE(spawner_.spawned.empty()) << "nothing on the first frame";
  Frame(event, 1.0f, 1);
  ASSERT_EQ(spawner_.spawned.size(), 1u);
  // Placed at the bone's position in the frame of the spawn, before the missile is live.
  EXPECT_EQ(services_.placedAt, std::vector<float>{1.0f});
  // Spawned this frame, live once the object pass has run: carried from the
  // next frame on with the bone's velocity.
  Frame(event, 3.0f, 1);
  ASSERT_TRUE(spawner_.made[0].IsLive());
  ASSERT_EQ(services_.drivenAt.size(), 1u);
  EXPECT_FLOAT_EQ(services_.drivenAt[0], 3.0f);
  // The bone went from 1 to 3 in 0.1 s, which is 20 a second.
  EXPECT_FLOAT_EQ(services_.drivenVelocity[0], 20.0f);
  EXPECT_TRUE(services_.driven);
  EXPECT_EQ(spawner_.spawned.size(), 1u) << "one missile while the track stays on";

  // The launch uses the bone's position in the frame in which the track turns off, 4, and not the
  // 3 at which the missile was last carried.
  Frame(event, 4.0f, 0);
  EXPECT_EQ(services_.launchedAt, std::vector<float>{4.0f});
  // The handle is dropped with the launch. That is why the next frame with the track off launches
  // nothing, and why a new missile can be spawned later.
  EXPECT_FALSE(event.Entries()[0].missile.IsSet());
  Frame(event, 5.0f, 0);
  EXPECT_EQ(services_.launchedAt.size(), 1u);
  EXPECT_EQ(spawner_.spawned.size(), 1u);
  Frame(event, 6.0f, 1);
  EXPECT_EQ(spawner_.spawned.size(), 2u) << "the next time the track is on";
  // The second missile was spawned in the frame just before and never launched, so Stop is called
  // while the entry still holds it.
  event.Stop();
  EXPECT_TRUE(spawner_.made[1].IsSet() && GameObject::FromHandle(spawner_.made[1]) != nullptr)
      << "a missile never launched is not killed";
}

TEST_F(ScenarioMissile, APrototypeThatCannotBeMadeIsTriedAgainWhileTheTrackIsOn) {
  // Set before the first frame, so every attempt fails until it is cleared further down.
  spawner_.fail = true;
  dbgMissileEvent event(&owner_, Words(), static_cast<uint32_t>(kBytes / 4));
  event.Start();
  Frame(event, 0.0f, 1);
  Frame(event, 1.0f, 1);
  Frame(event, 2.0f, 1);
  // Three frames but two attempts: the first frame never spawns, and the frames at 1 and 2 each
  // try once.
  EXPECT_EQ(spawner_.spawned.size(), 2u);
  EXPECT_TRUE(services_.placedAt.empty());
  spawner_.fail = false;
  // The track has stayed on throughout, so the retry depends on the entry having no missile and
  // not on a new rising edge.
  Frame(event, 3.0f, 1);
  EXPECT_EQ(spawner_.made.size(), 1u);
  Frame(event, 4.0f, 0);
  // Spawned in the frame at 3 and launched in the one at 4, with no carried frame in between:
  // being live after one object pass is enough for the launch.
  EXPECT_EQ(services_.launchedAt, std::vector<float>{4.0f});
}

}  // namespace scenario_missile_event_test
