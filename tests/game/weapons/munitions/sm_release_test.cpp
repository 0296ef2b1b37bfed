/*
 * Runs the release of submunitions in a live munition world: a parent item names a bomblet, a
 * count and a speed, and the release asks a prototype spawner for its bomblets one at a time. The
 * fixture registers the spawner, a sound recorder and the item database as global interfaces,
 * which is where the release meets the fakes. A test launches a parent, builds the release on an
 * activity owner over it, starts it and checks the children. It then runs system passes, because
 * the parent's removal shows only after some of them.
 */
#include "game/weapons/munitions/sm_release.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/activities/activity_owner.h"
#include "engine/objects/object_factory.h"
#include "game/interfaces/game_audio.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/weapons/munitions/munition_component_world.h"

namespace sm_release_test {
namespace {

using munition_component_test::MunitionComponentWorld;
using munition_test::Fields;
using munition_test::MunitionItem;
using weapon_items_test::F32;
using weapon_items_test::Record;
using weapon_items_test::U32;

// Ten hit points; the bomblet names the test's munition prototype.
Fields Bomblet() {
  // The text has to come out as the name that MunitionSpawner::CreateObject compares with, or each
  // request gets an unset handle back.
  return {{MunitionLayout::kPrototypeName, "<Text>TestMunition</Text>"}, {MunitionLayout::kHitPoints, F32(10.0f)}};
}

// A cluster munition releasing `count` bomblets at 10 m/s.
Fields Cluster(uint32_t count) {
  // The release record is laid out by byte offset: the bomblet's item key at 0, the count at 4,
  // the speed as a float at 8. The key is made from the name, so it must match the "Bomblet" item
  // added in SetUp.
  return {
      {MunitionLayout::kHitPoints, F32(10.0f)},
      {MunitionLayout::kReleaseRecord,
       Record(MunitionReleaseData::kBytes, {{0, U32(ItemKeyOfName("Bomblet"))}, {4, U32(count)}, {8, F32(10.0f)}})}};
}

// Keeps the end sounds in call order. The named form appends its name, so a test can tell which of
// the two calls was made.
class SoundLog final : public IGameAudio {
 public:
  void PlayEndSound(const GameObjectHandle&) override { log.push_back("end sound"); }
  void PlayNamedEndSound(const GameObjectHandle&, const oStringA& name) override {
    log.push_back(std::string("end sound ") + name.Text());
  }
  std::vector<std::string> log;
};

// Makes the test's munition prototype by its name.
class MunitionSpawner final : public IPrototypeSpawner {
 public:
  GameObjectHandle Spawn(const oStringA& name, bool localOnly, const GameObjectHandle& parent) override {
    // Spawning by either call ends in CreateObject, so both are counted and tracked alike.
    return CreateObject(name.Text(), localOnly, parent);
  }
  GameObjectHandle CreateObject(const char* name, bool localOnly, const GameObjectHandle& parent) override {
    // Counted before the name check and the attempt, so a request that fails counts too. The
    // absurd release relies on this to show exactly one failed request.
    ++asked;
    if (name == nullptr || std::strcmp(name, "TestMunition") != 0) return GameObjectHandle();
    const GameObjectHandle made = (*factory)->CreateFromPrototype(**prototype, localOnly, parent);
    // Only a set handle joins the fixture's list; a failed creation leaves no entry there.
    if (made.IsSet()) objects->push_back(made);
    return made;
  }
  // Refuses without counting, so a release that asked by id would get no bomblets and leave
  // `asked` at 0.
  GameObjectHandle CreateObjectWithId(const char*, ObjectId, const GameObjectHandle&) override {
    return GameObjectHandle();
  }
  // These point at the fixture's own members, so a call sees whatever they hold at that moment.
  // SetUp has to fill in all three before the first request, since CreateObject goes through them.
  std::unique_ptr<ObjectFactory>* factory = nullptr;
  std::unique_ptr<ObjectPrototype>* prototype = nullptr;
  std::vector<GameObjectHandle>* objects = nullptr;
  int asked = 0;
};

// Owns everything a release is handed by raw pointer, the activity owner and the parameter block,
// so both outlast the release a test holds in a local variable.
class Release : public MunitionComponentWorld {
 protected:
  void SetUp() override {
    // A fatal failure in StartWith ends SetUp here, before anything is registered. The parents
    // differ only in their bomblet count: 0, 1, 4 and a million, the last far beyond what the pool
    // can supply.
    ASSERT_NO_FATAL_FAILURE(StartWith(MunitionItem("Bomblet", {}, {}, 1, 1, {}, {}, Bomblet()) +
                                      MunitionItem("Cluster0", {}, {}, 0, 0, {}, {}, Cluster(0)) +
                                      MunitionItem("Cluster1", {}, {}, 0, 0, {}, {}, Cluster(1)) +
                                      MunitionItem("Cluster4", {}, {}, 0, 0, {}, {}, Cluster(4)) +
                                      MunitionItem("Absurd", {}, {}, 0, 0, {}, {}, Cluster(1000000))));
    spawner_.factory = &factory_;
    spawner_.prototype = &prototype_;
    spawner_.objects = &munitions_;
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(&spawner_));
    global_.Register(InterfaceIdFor<IGameAudio>(), static_cast<IGameAudio*>(&sounds_));
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(database_.get()));
  }
  // The release of the munition, sound mode as given.
  std::unique_ptr<SMReleaseOfSubmunitions> ReleaseOf(const GameObjectHandle& m, uint32_t soundMode) {
    // Replaces the owner of the previous release and then overwrites its block, so only one
    // release from here can be in use at a time. The looping tests let each one go at the end of
    // its round.
    owner_ = std::make_unique<ComponentActivityOwner>(Of(m));
    block_[0] = 0;
    // Mode 0 plays the plain end sound, 1 the end sound named after the item, and 2 none, as the
    // table in the last test shows.
    block_[1] = soundMode;
    return std::make_unique<SMReleaseOfSubmunitions>(owner_.get(), block_, 2);
  }
  uint32_t block_[2] = {};
  std::unique_ptr<ComponentActivityOwner> owner_;
  MunitionSpawner spawner_;
  SoundLog sounds_;
};

TEST_F(Release, EachBombletTakesTheParentsTargetLauncherAndShooterAndIgnoresItsSiblings) {
  const GameObjectHandle launcher = Ship();
  const GameObjectHandle pilot = Ship();
  const GameObjectHandle target = Ship(oVector4(0.0f, 0.0f, 500.0f, 1.0f));
  const struct {
    const char* item;
    size_t count;
  } cases[] = {{"Cluster0", 0}, {"Cluster1", 1}, {"Cluster4", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    const GameObjectHandle parent = Fired(c.item, launcher, pilot);
    Of(parent)->SetTarget(target);
    // Target and place are set before Start, because the bomblets are checked against what the
    // parent holds at that moment.
    PlaceOf(parent)->transform.translation = oVector4(5.0f, 6.0f, 7.0f, 1.0f);
    auto release = ReleaseOf(parent, 2);
    release->Start();
    ASSERT_EQ(release->Released().size(), c.count);
    for (const GameObjectHandle& child : release->Released()) {
      MunitionComponent* bomblet = Of(child);
      ASSERT_NE(bomblet, nullptr);
      EXPECT_EQ(bomblet->GetItem().GetName(), oStringA("Bomblet"));
      EXPECT_EQ(bomblet->GetTarget(), target);
      EXPECT_EQ(bomblet->GetLauncher(), launcher);
      EXPECT_EQ(bomblet->GetShooter(), pilot);
      EXPECT_FALSE(bomblet->GetHardpoint().IsSet());
      // With four bomblets each ignores 3, with one it ignores 0. For a count of 0 the loop body
      // doesn't run, so the unsigned subtraction can't wrap.
      EXPECT_EQ(bomblet->IgnoredSubmunitions(), c.count - 1) << "every sibling, never itself";
      // A launch velocity inside the cube of the release speed, the heading
      // along it, at the parent's place.
      const oVector4 v = bomblet->Steering().launchVelocity;
      // The bound is on each axis and not on the length: a corner of the cube is about 17.3 m/s
      // long and still valid.
      for (int lane = 0; lane < 3; ++lane) EXPECT_LE(std::fabs(v.Lane(lane)), 10.0f);
      // For a heading of length 1 the dot product equals the speed only if both point the same
      // way.
      EXPECT_NEAR(Dot3f(bomblet->Steering().heading, v), Length3f(v), 1e-3f);
      EXPECT_FLOAT_EQ(PlaceOf(child)->transform.translation.Lane(1), 6.0f);
    }
    // Twenty passes of 16 ms, 0.32 s in all, within which the parent must go and the bomblets must
    // go live and drop their ignore lists.
    for (int i = 0; i < 20; ++i) system_->RunPass(0.016f);
    EXPECT_FALSE(parent.IsLive()) << "the parent is removed";
    for (const GameObjectHandle& child : release->Released()) {
      EXPECT_TRUE(child.IsLive()) << "siblings go live once each other's bodies exist";
      EXPECT_EQ(Of(child)->IgnoredSubmunitions(), 0u);
    }
  }
}

TEST_F(Release, TheFirstSubmunitionThatCannotBeMadeEndsAnAbsurdRelease) {
  // Created ahead of Start so that the message logged by the failing request is counted.
  munition_test::MunitionLogLines lines;
  const GameObjectHandle parent = Launched("Absurd");
  auto release = ReleaseOf(parent, 2);
  release->Start();
  // The pool of 20 munitions holds the parent and at most 19 bomblets.
  EXPECT_GT(release->Released().size(), 0u);
  EXPECT_LE(release->Released().size(), 19u);
  // The one extra request is the one that failed. The release stops there and doesn't try the rest
  // of the million.
  EXPECT_EQ(spawner_.asked, static_cast<int>(release->Released().size()) + 1);
  EXPECT_EQ(lines.CountContaining("could not be made; the release ends"), 1u);
  // Ending early doesn't skip the sibling step: if 19 were made, each ignores the other 18.
  for (const GameObjectHandle& child : release->Released()) {
    EXPECT_EQ(Of(child)->IgnoredSubmunitions(), release->Released().size() - 1);
  }
  for (int i = 0; i < 20; ++i) system_->RunPass(0.016f);
  // A release cut short still removes its parent.
  EXPECT_FALSE(parent.IsLive());
}

TEST_F(Release, OffTheAuthorityOnlyTheSoundPlays) {
  const struct {
    uint32_t mode;
    bool remote;
    std::vector<std::string> sounds;
    size_t released;
  } cases[] = {
      {0, true, {"end sound"}, 0},
      {1, true, {"end sound Cluster4"}, 0},
      {2, false, {}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // The recorder is shared by all cases, so sounds of the previous one must go first.
    sounds_.log.clear();
    const GameObjectHandle parent = Launched("Cluster4", c.remote);
    auto release = ReleaseOf(parent, c.mode);
    release->Start();
    EXPECT_EQ(sounds_.log, c.sounds);
    EXPECT_EQ(release->Released().size(), c.released);
    for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
    EXPECT_EQ(parent.IsLive(), c.remote) << "only the authority removes the parent";
  }
}

}  // namespace
}  // namespace sm_release_test
