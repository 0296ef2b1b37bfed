// The scenario model over a small skeleton: a root, a child at (0, 1, 0)
// and two byte tracks; names found without being interned, the rest pose
// before anything is evaluated, a played animation's pose and the tracks
// copied for the commands.
#include "game/devtools/scenario_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_module.h"
#include "engine/animation/anim_pose_buffers.h"
#include "engine/animation/anim_record.h"
#include "engine/animation/anim_scheduler.h"
#include "engine/animation/anim_source.h"
#include "engine/model/model_skeleton.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "game/devtools/scenario_animation_commands.h"
#include "game/devtools/scenario_director.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tools/modelblocks/model_blocks.h"

namespace scenario_model_test {

// A skeleton stores its names as these 16-bit ids. A name that a test expects to be unknown must
// not pass through here, since interning leaves it in the global table.
uint16_t Name(const char* text) {
  oSymbolTable* table = oSymbolTable::Global();
  return table->Intern(text, table->Hash(text), true);
}

// Owns the arena, the jobs and the animation system for one test, with a two-bone skeleton and an
// unbuilt model. Tests call Build themselves, then either run whole frames through Frame or take
// its steps apart to look between them.
class ScenarioModelRig : public testing::Test {
 protected:
  void SetUp() override {
    // The arena comes first because the skeleton block and the animation keys are allocated from
    // it; TearDown stops it last.
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ASSERT_TRUE(JobSystem::Acquire(2));
    ASSERT_TRUE(omAnimStartUp());
    modelblocks::SkeletonParams params;
    params.nodes = {Name("root"), Name("child")};
    params.extras = {Name("FireTrack"), Name("LaunchTrack")};
    // 255 marks the root as having no parent; the child's parent is bone 0.
    params.parents = {255, 0};
    // Eight floats a bone: four for the position, then four for the rotation. The second group
    // puts the child at (0, 1, 0), unrotated, which is the y of 1 that the pose tests look for.
    params.bindPose = {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1};
    const std::vector<uint8_t> bytes = modelblocks::BuildSkeletonBlock(params);
    void* block = modelblocks::CopyToArena(bytes);
    blocks_.push_back(block);
    // Points into the block that blocks_ already holds, so OnDestroy only ends the skeleton and
    // the memory goes back with the other blocks.
    skeleton_ = static_cast<omModelSkeleton*>(block);
    ASSERT_TRUE(skeleton_->FixUp(static_cast<uint32_t>(bytes.size()), false, nullptr, nullptr));
  }
  void TearDown() override {
    // Jobs may still be working on the model's pose, so they have to finish before the model, the
    // skeleton and the key data go, in that order.
    omAnimCurrentScheduler()->WaitAll();
    // Released by hand because the member itself is destroyed only after TearDown, when the arena
    // and the animation system have already stopped.
    model_.Release();
    if (skeleton_ != nullptr) skeleton_->OnDestroy();
    omAnimShutDown();
    JobSystem::Release();
    for (void* block : blocks_) ResourceArena::Get()->Free(block);
    ResourceArena::Stop();
  }
  // One second of frames moving the root along x.
  const omAnimation* Slide(const std::vector<float>& xs) {
    auto* anim = static_cast<omAnimation*>(Arena(sizeof(omAnimation)));
    // Fields not set below stay zero; arena memory is not assumed to come cleared.
    std::memset(static_cast<void*>(anim), 0, sizeof(omAnimation));
    anim->duration = 1.0f;
    // One key a frame over one second: {0, 1, 2, 3, 4} gives five frames with 0.25 s between them,
    // so 0.5 s falls on frame 2, where x is 2.
    anim->frameCount = static_cast<int32_t>(xs.size());
    anim->animFlags = omAnimation::kReady;
    anim->vectorTrackCount = anim->rotationTrackCount = 1;
    anim->motionTranslationTrack = anim->motionRotationTrack = 255;
    std::vector<float> vectors;
    std::vector<int16_t> rotations;
    for (const float x : xs) {
      vectors.insert(vectors.end(), {x, 0, 0});
      // The same key in each frame, with only the last component set. It leaves the root unturned,
      // so the child stays straight above it while x moves.
      rotations.insert(rotations.end(), {0, 0, 0, 16384});
    }
    // The keys need their own copy, as the local vectors are gone when Slide returns while the
    // animation goes on being read.
    anim->vectorKeys = Copy(vectors);
    anim->rotationKeys = Copy(rotations);
    const std::vector<uint8_t> table{0};
    anim->translationTable = Copy(table);
    anim->rotationTable = Copy(table);
    anim->translationBones[0] = anim->translationBones[1] = 0;
    anim->rotationBones[0] = anim->rotationBones[1] = 0;
    anim->scaleBones[0] = 255;
    return anim;
  }
  // Records each block for TearDown to free after the animation system has shut down. Callers must
  // not free what they get here.
  void* Arena(size_t bytes) {
    void* block = ResourceArena::Get()->Allocate(bytes, 16);
    blocks_.push_back(block);
    return block;
  }
  template <typename T>
  Ptr32<const T> Copy(const std::vector<T>& values) {
    void* block = Arena(values.size() * sizeof(T));
    std::memcpy(block, values.data(), values.size() * sizeof(T));
    return Ptr32<const T>(static_cast<const T*>(block));
  }
  // A frame as the client runs it: the model's updates, the swap phase,
  // then the copy.
  void Frame(float dt) {
    // Clearing comes first, so a track watched since the last frame is dropped here and the list
    // stays empty unless something watches again.
    model_.ClearWatchedTracks();
    model_.Advance(dt);
    // The wait has to precede the swap, which would otherwise publish whatever the jobs had
    // finished so far. The copy comes last so that it reads the newly published buffers.
    omAnimCurrentScheduler()->WaitAll();
    omAnimInstance::SwapAll();
    model_.CopyPose();
  }
  // Elements 12 and 13 are the bone's x and y in model space. Element 15 is 1 in a valid matrix.
  static float At(const ScenarioModel& model, uint32_t bone, int element) {
    float m[16];
    model.GetBoneMatrix(m, bone);
    return m[element];
  }

  omModelSkeleton* skeleton_ = nullptr;
  std::vector<void*> blocks_;
  ScenarioModel model_;
};

TEST_F(ScenarioModelRig, NamesAreFoundWithoutBeingInterned) {
  ASSERT_TRUE(model_.Build(skeleton_, nullptr));
  struct Case {
    const char* name;
    uint32_t bone;
    uint32_t track;
  };
  // A missing bone answers 255 and a missing track 0xFFFF. Bones and tracks are separate sets, so
  // "root" is no track and "LaunchTrack" no bone. "firetrack" finds FireTrack at index 0 because
  // case is ignored. Empty, null and unknown names find nothing in either set.
  const Case cases[] = {
      {"root", 0, 0xFFFF}, {"child", 1, 0xFFFF},   {"LaunchTrack", 255, 1},        {"firetrack", 255, 0},
      {"", 255, 0xFFFF},   {nullptr, 255, 0xFFFF}, {"NeverSeenBone", 255, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
    EXPECT_EQ(model_.FindBone(c.name), c.bone);
    EXPECT_EQ(model_.FindTrack(c.name), c.track);
  }
  oSymbolTable* table = oSymbolTable::Global();
  // 0 is the table's answer for a name it does not hold. The lookups above must not have added it,
  // or questions about unknown names would fill the table.
  EXPECT_EQ(table->Find("NeverSeenBone", table->Hash("NeverSeenBone")), 0u) << "asking interned the name";
}

TEST_F(ScenarioModelRig, StartsAtIdentityAndOneThenShowsTheRestPoseAndTheTracks) {
  ASSERT_TRUE(model_.Build(skeleton_, nullptr));
  ASSERT_EQ(model_.Pose().BoneCount(), 2u);
  ASSERT_EQ(model_.Pose().TrackCount(), 2u);
  // The child's y tells the two states apart: 0 in the identity that Build leaves, 1 in the rest
  // pose that the first copy brings.
  EXPECT_EQ(At(model_, 1, 13), 0.0f) << "the identity before the first copy";
  EXPECT_EQ(model_.GetTrackValue(0), 1);
  EXPECT_EQ(model_.GetTrackValue(1), 1);

  // Nothing evaluated yet: the skeleton's rest pose.
  model_.CopyPose();
  EXPECT_FLOAT_EQ(At(model_, 1, 13), 1.0f);

  // The not-found indices read the identity and 0.
  EXPECT_EQ(At(model_, 255, 12), 0.0f);
  EXPECT_EQ(At(model_, 255, 15), 1.0f);
  EXPECT_EQ(model_.GetTrackValue(0xFFFF), 0);

  // The evaluated tracks, one byte each.
  Frame(0.0f);
  // Writes into the published buffer directly, as no animation here drives the tracks. The values
  // 0 and 7 both differ from the initial 1, and 7 shows that a track carries a whole byte and not
  // just on or off.
  uint8_t* front = const_cast<uint8_t*>(model_.Instance()->PoseBuffers()->frontFlags);
  ASSERT_NE(front, nullptr);
  front[0] = 0;
  front[1] = 7;
  model_.CopyPose();
  EXPECT_EQ(model_.GetTrackValue(0), 0);
  EXPECT_EQ(model_.GetTrackValue(1), 7);
}

TEST_F(ScenarioModelRig, WatchedTracksLastOneFrameAndIgnoreTheMissingTrack) {
  ASSERT_TRUE(model_.Build(skeleton_, nullptr));
  model_.WatchTrack(1);
  // 0xFFFF is what FindTrack returns for an unknown name, so a command can pass its result
  // straight on without a check.
  model_.WatchTrack(0xFFFF);
  ASSERT_EQ(model_.Pose().WatchedTracks().size(), 1u);
  EXPECT_EQ(model_.Pose().WatchedTracks()[0].track, 1u);
  // No copy has run yet, so the watched value is the 1 that Build left.
  EXPECT_EQ(model_.Pose().WatchedTracks()[0].value, 1);
  Frame(0.1f);
  EXPECT_TRUE(model_.Pose().WatchedTracks().empty());
}

TEST_F(ScenarioModelRig, APlayedAnimationMovesTheBonesAndItsSourceClearsItsHandleWhenItStops) {
  ASSERT_TRUE(model_.Build(skeleton_, nullptr));
  // The model keeps the address of this pointer, not just its value: Stop writes null through it.
  // The variable must therefore stay alive for as long as the source plays.
  omAnimSource* source = nullptr;
  SourceParams request;
  request.startFlags = SourceParams::kForwards;
  request.priority = 1;
  // Without an animation nothing starts, and the handle stays free for the next call.
  EXPECT_FALSE(model_.PlayAnimation(&source, nullptr, request));
  ASSERT_TRUE(model_.PlayAnimation(&source, Slide({0, 1, 2, 3, 4}), request));
  ASSERT_NE(source, nullptr);
  // The first frame has no length, so the 0.5 s that follows counts from the start: half of the
  // one-second slide is frame 2, at x = 2.
  Frame(0.0f);
  Frame(0.5f);
  EXPECT_NEAR(At(model_, 0, 12), 2.0f, 1e-3f) << "half way through the slide";
  EXPECT_NEAR(At(model_, 1, 12), 2.0f, 1e-3f) << "the child rides on the root";
  // The child takes its x from the root but keeps its own rest offset of 1 in y.
  EXPECT_NEAR(At(model_, 1, 13), 1.0f, 1e-3f);

  source->Stop();
  EXPECT_EQ(source, nullptr);
}

// The copy shows the pose the last swap published, whatever the frame's
// jobs have done since: an evaluation that stands ready in the back buffer
// (a loaded machine's jobs may finish before the copy, a quiet one's after
// it) waits for its swap; so does the rest pose of a source that ran past
// its end within one advance, which ends the animation on its last
// published pose rather than back at rest.
TEST_F(ScenarioModelRig, TheCopyShowsThePublishedPoseNotAnEvaluationAwaitingItsSwap) {
  ASSERT_TRUE(model_.Build(skeleton_, nullptr));
  omAnimSource* source = nullptr;
  SourceParams request;
  request.startFlags = SourceParams::kForwards;
  request.priority = 1;
  ASSERT_TRUE(model_.PlayAnimation(&source, Slide({0, 1, 2, 3, 4}), request));
  Frame(0.0f);
  Frame(0.5f);
  ASSERT_NEAR(At(model_, 0, 12), 2.0f, 1e-3f);
  const struct {
    const char* what;
    float dt;
    // Time stands at 0.5 s on entry. A further 0.25 s makes 0.75 s, which is frame 3 and x = 3.
    // Another 1.0 s passes the end at 1 s, the source finishes and the root is back at 0.
    float published;  // root x once swapped
  } cases[] = {
      {"a quarter on", 0.25f, 3.0f}, {"past the end", 1.0f, 0.0f},  // the finished source leaves the rest pose
  };
  float before = 2.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    model_.ClearWatchedTracks();
    model_.Advance(c.dt);
    // Without this wait the first check could pass merely because the jobs were late. Here the new
    // pose is known to be ready, and the copy must still show the old one.
    omAnimCurrentScheduler()->WaitAll();  // the results stand ready, unswapped
    model_.CopyPose();
    EXPECT_NEAR(At(model_, 0, 12), before, 1e-3f) << "the published pose";
    omAnimInstance::SwapAll();
    model_.CopyPose();
    EXPECT_NEAR(At(model_, 0, 12), c.published, 1e-3f) << "published by the swap";
    // What this swap published is what the next case must still see before its own swap.
    before = c.published;
  }
  EXPECT_EQ(source, nullptr) << "the source ended at its end";
}

TEST_F(ScenarioModelRig, ASkeletonThatIsMissingBuildsNothing) {
  EXPECT_FALSE(model_.Build(nullptr, nullptr));
  omAnimSource* source = nullptr;
  // A model that was not built refuses to play and leaves the handle alone.
  EXPECT_FALSE(model_.PlayAnimation(&source, nullptr, SourceParams{}));
  model_.CopyPose();
  EXPECT_EQ(model_.FindBone("root"), 255u);
  // There are no tracks at all, so index 0 is unknown and reads 0, not the 1 of a fresh track.
  EXPECT_EQ(model_.GetTrackValue(0), 0);
}

}  // namespace scenario_model_test

namespace scenario_model_test {

// The director's animation sources by name, as the play command stores
// them: one entry for names differing in case, null once the source stops.
TEST_F(ScenarioModelRig, TheDirectorKeepsPlayingSourcesByNameUntilTheyStop) {
  ASSERT_TRUE(model_.Build(skeleton_, nullptr));
  const omAnimation* slide = Slide({0, 1});
  TrackedAnimSource first;
  TrackedAnimSource second;
  // Slot gives the address that is cleared when the source stops; Get reads the source through it.
  ASSERT_TRUE(model_.PlayAnimation(first.Slot(), slide, SourceParams{}));
  ASSERT_TRUE(model_.PlayAnimation(second.Slot(), slide, SourceParams{}));

  ScenarioDirector director;
  director.SetAnimation("Intro", first.Get());
  // Replaces the entry made for "Intro" without stopping the first source, which plays on until it
  // is stopped below.
  director.SetAnimation("INTRO", second.Get());
  EXPECT_EQ(director.AnimationCount(), 1u);
  EXPECT_EQ(director.FindAnimation("intro"), second.Get()) << "the entry tracks the newer source";
  EXPECT_EQ(director.FindAnimation("Outro"), nullptr);

  // One stop clears two handles on the same source, the director's entry and the local one.
  second->Stop();
  EXPECT_EQ(director.FindAnimation("Intro"), nullptr) << "a stopped source reads null";
  EXPECT_EQ(second.Get(), nullptr);

  director.SetAnimation("Outro", nullptr);
  // The emptied Intro entry still counts, so Outro makes two. Removing "OUTRO" brings it back to
  // one, and removing a name that has no entry changes nothing.
  EXPECT_EQ(director.AnimationCount(), 2u) << "a null source leaves an empty entry";
  director.RemoveAnimation("OUTRO");
  director.RemoveAnimation("Missing");
  EXPECT_EQ(director.AnimationCount(), 1u);

  {
    // A director that goes first leaves the source's handles.
    ScenarioDirector shortLived;
    shortLived.SetAnimation("Intro", first.Get());
  }
  // The short-lived director is gone by now. Had it left its handle registered with the source,
  // this stop would write into a destroyed object.
  first->Stop();
  EXPECT_EQ(first.Get(), nullptr);
}

}  // namespace scenario_model_test

namespace scenario_model_test {

// An item's data whose loading the test decides through the flag. Reference counts are ignored
// because the unit is a member of Items and lives as long as it does.
class Unit final : public ItemDataUnit {
 public:
  void AddRef() override {}
  void Release() override {}
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path; }
  StreamRequestSet* EnsureStreamRequests() override { return nullptr; }
  bool loaded = false;
  oStringA path = oStringA("Win32/Items/ScenarioRig/Data");
};

// A database that knows one item, "ScenarioRig", and answers other names with an empty handle.
// Lookups by key or definition find nothing, so the component can reach its item by name alone.
class Items final : public IItemDatabase {
 public:
  Items() {
    entry_.name = oStringA("ScenarioRig");
    entry_.dataUnit = &unit;
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    return std::string(name) == "ScenarioRig" ? ItemHandle::FromEntry(&entry_) : ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  Unit unit;

 private:
  // Mutable because FindItem is const, yet the handle is made from a pointer to the entry.
  mutable ItemEntry entry_;
};

// The component on an object, its definition in the arena: four words, then
// the two names.
class ScenarioModelObject : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    // The base has to run first, since it provides the arena that the next line allocates from.
    ObjectWorld::SetUp();
    data_ = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(64, 16));
    ASSERT_NE(data_, nullptr);
    std::memset(data_, 0, 64);
    // The texts start after the four words, at byte 16 of the 64.
    char* texts = reinterpret_cast<char*>(data_ + 4);
    // 21 bytes with both terminators: "ScenarioRig" takes 12, so "RigModel" begins at texts + 12
    // and takes 9.
    std::memcpy(texts, "ScenarioRig\0RigModel", 21);
    data_[2] = Ptr32<const char>(texts).Offset();
    data_[3] = Ptr32<const char>(texts + 12).Offset();
    // Registered as a pointer to the interface, because the lookup hands it back untyped and it is
    // read as that same type.
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(&items_));
  }
  void BeforeArenaStops() override {
    // The null check covers a SetUp that stopped before the allocation.
    if (data_ != nullptr) ResourceArena::Get()->Free(data_);
    data_ = nullptr;
  }
  // Goes through the hub rather than calling the model, so only a component that has subscribed
  // sees the frame.
  static void Frame(float dt) { gFrameUpdateHub.Run(&dt); }

  // The type has to exist before a prototype can add the component by its factory key.
  ComponentType<ScenarioModelComponent> modelType_{ScenarioModelComponent::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                                   ScenarioModelComponent::kFactoryKey};
  Items items_;
  uint32_t* data_ = nullptr;
};

TEST_F(ScenarioModelObject, WaitsForTheItemDataThenRunsItsUpdatesWhileLive) {
  ObjectPrototype& prototype = *prototypes_.emplace_back(std::make_unique<ObjectPrototype>("ScenarioModelObject"));
  ASSERT_TRUE(prototype.AddComponentByKey(ScenarioModelComponent::kFactoryKey, data_, 64));
  const GameObjectHandle handle = Create(prototype);
  GameObject* object = GameObject::FromHandle(handle);
  ASSERT_NE(object, nullptr);
  object->GoLive();
  // Five passes give the object a fair chance to go live; it must still be waiting after them.
  PassUntil([&] { return handle.IsLive(); }, 5);
  EXPECT_FALSE(handle.IsLive()) << "the item's data is not loaded";

  auto* model = static_cast<ScenarioModelComponent*>(object->ProvideInterface<IScenarioModel>());
  ASSERT_NE(model, nullptr);
  ReadinessReporter reporter(true);
  // Phase one holds the object back, and the reporter's text has to name the item it waits for.
  EXPECT_FALSE(model->ReadinessPhase1(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("Waiting for ItemData ScenarioRig"), std::string::npos)
      << reporter.Text().Text();
  EXPECT_FALSE(model->Built());

  // Loaded, but the scope holds no such model: built without bones.
  items_.unit.loaded = true;
  ASSERT_LT(PassUntil([&] { return handle.IsLive(); }), 20);
  EXPECT_TRUE(model->Built());
  EXPECT_TRUE(model->Subscribed());
  EXPECT_EQ(model->Drawable(), nullptr);
  EXPECT_EQ(model->FindBone("root"), 255u);
  // The model has no track 3, yet the watch is recorded: a watch is not turned down for lying past
  // the tracks.
  model->WatchTrack(3);
  EXPECT_EQ(model->Pose().WatchedTracks().size(), 1u);
  Frame(0.1f);
  EXPECT_TRUE(model->Pose().WatchedTracks().empty()) << "the frame's clearing ran";

  handle.KillObject(0);
  PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
  EXPECT_EQ(system_->ObjectCount(), 0u);
  // The object is dead by now. A subscription left in the hub would call into the destroyed
  // component here.
  Frame(0.1f);
}

}  // namespace scenario_model_test

namespace scenario_model_test {

// Hands the steps their director and model. Each is cast to its interface before it becomes void*,
// so that the caller's cast back gives the right address.
class ScenarioOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IScenarioDirector>()) return static_cast<IScenarioDirector*>(director);
    if (id == InterfaceIdFor<IScenarioModel>()) return static_cast<IScenarioModel*>(model);
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  ScenarioDirector* director = nullptr;
  ScenarioModel* model = nullptr;
};

// dbgPlayAnimation on the model: words 1 to 5 and the name after them.
class ScenarioPlayback : public ScenarioModelRig {
 protected:
  void SetUp() override {
    // The base provides the arena, the skeleton and the block list, so it runs before the model is
    // built and the data laid out.
    ScenarioModelRig::SetUp();
    ASSERT_TRUE(model_.Build(skeleton_, nullptr));
    owner_.director = &director_;
    owner_.model = &model_;
    block_ = static_cast<uint32_t*>(Arena(64));
    std::memset(block_, 0, 64);
    // The name sits at word 8, byte 32, clear of the words the command reads, and word 2 points to
    // it.
    char* name = reinterpret_cast<char*>(block_ + 8);
    std::memcpy(name, "Flyby", 6);
    block_[2] = Ptr32<const char>(name).Offset();
  }
  void TearDown() override {
    omAnimCurrentScheduler()->WaitAll();
    ScenarioModelRig::TearDown();
  }
  // Picks the control by pointer to member, so each call presses exactly one button for one Drive.
  static ScenarioPlaybackPresses Press(bool ScenarioPlaybackPresses::*control) {
    ScenarioPlaybackPresses pressed;
    pressed.*control = true;
    return pressed;
  }

  ScenarioDirector director_;
  ScenarioOwner owner_;
  uint32_t* block_ = nullptr;
};

TEST_F(ScenarioPlayback, ControlsCycleTheRateFlipDirectionAndPauseAndTheLastFrameEndsIt) {
  block_[3] = 1;  // request flag A: the source does not stop itself at the end
  dbgPlayAnimation play(&owner_, block_, 16);
  play.Start();
  // The count rises when the step starts, before it has any source.
  EXPECT_EQ(director_.GetPlayingAnimationCount(), 1);
  // Hands the animation over directly, so the test needs nothing loaded.
  play.Play(Slide({0, 1, 2, 3, 4}));
  ASSERT_NE(play.Source(), nullptr);
  EXPECT_TRUE(play.IsBlocking());
  EXPECT_EQ(director_.FindAnimation("FLYBY"), play.Source());
  EXPECT_EQ(play.Source()->priority, 1);

  std::vector<float> rates;
  // Each press moves to the next rate, 0.5, then 0.25, and the third comes back to full speed.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(play.Drive(Press(&ScenarioPlaybackPresses::cycleRate)));
    rates.push_back(play.Source()->speed);
  }
  EXPECT_EQ(rates, (std::vector<float>{0.5f, 0.25f, 1.0f}));

  play.Drive(Press(&ScenarioPlaybackPresses::reverse));
  // Bit 0x2 is set while the source plays backwards and bit 0x40 while it is paused.
  EXPECT_NE(play.Source()->playback.playFlags & 0x2u, 0u);
  play.Drive(Press(&ScenarioPlaybackPresses::pause));
  EXPECT_NE(play.Source()->playback.playFlags & 0x40u, 0u);
  play.Drive(Press(&ScenarioPlaybackPresses::pause));
  EXPECT_EQ(play.Source()->playback.playFlags & 0x40u, 0u);
  // Playback has to run forwards again, or the frames below would not reach the last one.
  play.Drive(Press(&ScenarioPlaybackPresses::reverse));
  EXPECT_EQ(play.Source()->playback.playFlags & 0x2u, 0u);

  // At the last frame the source stops and the step stops blocking.
  Frame(0.0f);
  Frame(1.0f);
  ASSERT_NE(play.Source(), nullptr);
  // Five keys make frame 4 the last. The source rests there because of request flag A, so it is
  // still present for Drive to find.
  EXPECT_EQ(play.Source()->playback.newPos.frameA, 4);
  // No button is pressed: reaching the last frame is enough for Drive to stop the source and
  // report the end.
  EXPECT_TRUE(play.Drive(ScenarioPlaybackPresses{}));
  EXPECT_EQ(play.Source(), nullptr);
  EXPECT_FALSE(play.IsBlocking());

  play.Stop();
  // Stop takes back what Start and Play added, both the count and the named entry.
  EXPECT_EQ(director_.GetPlayingAnimationCount(), 0);
  EXPECT_EQ(director_.AnimationCount(), 0u);
}

TEST_F(ScenarioPlayback, StartingPausedResumesOnTheFirstToggleAndAKillEndsIt) {
  block_[4] = 1;  // request flag B: start paused
  dbgPlayAnimation play(&owner_, block_, 16);
  play.Start();
  play.Play(Slide({0, 1, 2}));
  ASSERT_NE(play.Source(), nullptr);
  EXPECT_FALSE(play.Running());
  EXPECT_NE(play.Source()->playback.playFlags & 0x40u, 0u) << "paused from the start";
  // The toggle must know that playback began paused; otherwise this press would pause it a second
  // time.
  play.Drive(Press(&ScenarioPlaybackPresses::pause));
  EXPECT_EQ(play.Source()->playback.playFlags & 0x40u, 0u) << "the first toggle resumes";

  ScenarioDirectorPresses kill;
  kill.kill = true;
  // The kill reaches the step through the director: Update takes the button, and the next Drive
  // ends the animation though its own buttons are untouched.
  director_.Update(kill);
  EXPECT_TRUE(play.Drive(ScenarioPlaybackPresses{}));
  EXPECT_EQ(play.Source(), nullptr);
  play.Stop();
}

TEST_F(ScenarioPlayback, AnAnimationThatDoesNotLoadNeverBlocksNorEnds) {
  dbgPlayAnimation play(&owner_, block_, 16);
  play.Start();
  // True only means that the entry is done with its list; nothing was started, as the null source
  // shows.
  EXPECT_TRUE(play.PlayOnce(0.1f)) << "the one-shot entry leaves its list";
  EXPECT_EQ(play.Source(), nullptr);
  EXPECT_FALSE(play.IsBlocking());
  // With no source there is no end to report, so the answer stays false.
  EXPECT_FALSE(play.UpdateControls(0.1f));
  play.Stop();
  // Stop balances the count from Start even though no animation ever played.
  EXPECT_EQ(director_.GetPlayingAnimationCount(), 0);
}

}  // namespace scenario_model_test
