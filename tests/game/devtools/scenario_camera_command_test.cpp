// The scenario camera: it joins the named stack's layer when there is one,
// follows its bone with the data's field of view in the camera hub either
// way, and stops following when stopped; an animated field of view is read
// from a float track of an animation the director has playing.
#include "game/devtools/scenario_camera_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/animation/anim_source.h"
#include "game/cameras/camera_hub.h"
#include "game/devtools/scenario_director.h"
#include "game/devtools/scenario_model.h"
#include "game/devtools/scenario_model_pose.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/motiongraph/motion_graph_anim_fixture.h"

namespace scenario_camera_command_test {

// Each test writes a command's data as raw 32-bit words, builds the camera over them and hands it
// an owner that serves a stub model, stub stacks and, in the animated tests, a real director.
// After StartAll, a run of the global camera hub makes the camera read the bone pose and refresh
// its settings, which the test then reads back. Bones therefore have to be placed before the hub
// runs, and each camera is stopped before it goes out of scope. The stubs hold plain pointers and
// own nothing.
class TestModel final : public IScenarioModel {
 public:
  ResourceObject* GetResourceContext() const override { return nullptr; }
  uint32_t FindBone(const char* name) const override {
    // An unknown name gives 255, the same index the camera reports when its data names no second
    // bone.
    const auto it = bones.find(name);
    return it != bones.end() ? it->second : 255;
  }
  void GetBoneMatrix(float out[16], uint32_t bone) const override { pose.GetBoneMatrix(out, bone); }
  void GetBoneMatrixIn(float out[16], uint32_t bone, const float m[16]) const override {
    pose.GetBoneMatrixIn(out, bone, m);
  }
  uint32_t FindTrack(const char*) const override { return 0xFFFF; }
  uint8_t GetTrackValue(uint32_t track) const override { return pose.GetTrackValue(track); }
  void WatchTrack(uint32_t track) override { pose.WatchTrack(track); }
  bool PlayAnimation(omAnimSource**, const omAnimation*, const SourceParams&) override { return false; }

  void Place(uint32_t bone, float x, float y, float z) {
    // No rotation, with the position in elements 12 to 14. A camera picks the change up at the
    // next hub run, not here.
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    pose.SetBoneMatrix(bone, m);
  }

  std::map<std::string, uint32_t> bones;
  ScenarioModelPose pose;
};

class Stack final : public ICameraStack {
 public:
  oStringA GetName() const override { return oStringA("ScenarioView"); }
  const CameraSettings* TopCamera() const override { return nullptr; }
  const oMatrix44* TopCameraTransform() const override { return nullptr; }
  const CameraSettings* LayerCamera(uint32_t) const override { return nullptr; }
  const oMatrix44* LayerCameraTransform(uint32_t) const override { return nullptr; }
  bool AddEntry(uint32_t layer, CameraEntry* entry) override {
    // The two vectors grow together, so entry i was added to layer i. The entry pointer is only
    // borrowed.
    layers.push_back(layer);
    entries.push_back(entry);
    return true;
  }
  uint32_t Depth() override { return 1; }
  void AssignOrders(uint32_t) override {}
  bool IsMapView() const override { return false; }
  ICameraStack* ParentStack() const override { return nullptr; }
  void DepthChanged() override {}
  std::vector<uint32_t> layers;
  std::vector<CameraEntry*> entries;
};

class Stacks final : public ICameraStackService {
 public:
  ICameraStack* FindStack(const oStringA& name) const override { return FindStack(name.Text()); }
  ICameraStack* FindStack(const char* name) const override {
    // The null check comes first, so with no stack set every name misses and the camera has to run
    // without one.
    return stack != nullptr && std::strcmp(name, "ScenarioView") == 0 ? stack : nullptr;
  }
  const oMatrix44* CameraTransform(const oStringA&) const override { return nullptr; }
  const oMatrix44* CameraTransform(const char*) const override { return nullptr; }
  bool RegisterStack(ICameraStack*) override { return false; }
  void UnregisterStack(ICameraStack*) override {}
  const oStringA& DefaultStackName() const override { return defaultName; }
  void SetCameraTransformRecord(const oMatrix44&) override {}
  Stack* stack = nullptr;
  oStringA defaultName{"ScenarioView"};
};

class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    // Each pointer is cast to its interface before it becomes void*, because the caller can only
    // turn it back into that interface type and the base's address may differ from the object's. A
    // member left null comes back as null. The using-declaration keeps the base's other overloads
    // visible, which this override would hide.
    if (id == InterfaceIdFor<IScenarioModel>()) return static_cast<IScenarioModel*>(model);
    if (id == InterfaceIdFor<ICameraStackService>()) return static_cast<ICameraStackService*>(stacks);
    if (id == InterfaceIdFor<IScenarioDirector>()) return static_cast<IScenarioDirector*>(director);
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  TestModel* model = nullptr;
  Stacks* stacks = nullptr;
  ScenarioDirector* director = nullptr;
};

class ScenarioCamera : public ::testing::Test {
 protected:
  static constexpr size_t kBytes = 256;
  void SetUp() override {
    // The arena has to be running before the block is allocated from it, and Text later turns
    // addresses inside that block into Ptr32 offsets.
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    data_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kBytes, 16));
    std::memset(data_, 0, kBytes);
    // The first 12 words, 48 bytes, are kept for the command's fields; text is packed from byte 48
    // on.
    used_ = 12 * 4;
    owner_.model = &model_;
    owner_.stacks = &stacks_;
    model_.pose.Reset(2, 1);
    model_.bones["Lens"] = 0;
    model_.bones["Aim"] = 1;
  }
  void TearDown() override {
    gCameraHub.ReleaseLists();
    // The block goes back while the arena still runs, since Free is reached through the arena
    // itself.
    ResourceArena::Get()->Free(data_);
    ResourceArena::Stop();
  }
  uint32_t Text(const char* text) {
    char* at = reinterpret_cast<char*>(data_ + used_);
    std::memcpy(at, text, std::strlen(text) + 1);
    // The terminator is counted, so "ScenarioView" moves the next free byte from 48 to 61 and
    // "Lens" moves it on to 66. Nothing checks the end of the block, so a test's texts must fit in
    // its 256 bytes.
    used_ += std::strlen(text) + 1;
    return Ptr32<char>(at).Offset();
  }
  // Words 1-5: the stack, the layer, the bone, the second bone, the field
  // of view.
  uint32_t* Block(const char* second, float degrees) {
    auto* words = reinterpret_cast<uint32_t*>(data_);
    words[0] = dbgTrackCameraToAnimBone::kClassKey;
    words[1] = Text("ScenarioView");
    words[2] = 3;
    words[3] = Text("Lens");
    words[4] = second != nullptr ? Text(second) : 0;
    // The float's bits are copied as they are; a plain assignment would convert 45.0 to the
    // integer 45.
    std::memcpy(&words[5], &degrees, 4);
    return words;
  }
  static void CameraFrame(float dt = 0.016f) { gCameraHub.Run(&dt); }

  TestModel model_;
  Stacks stacks_;
  Owner owner_;
  uint8_t* data_ = nullptr;
  size_t used_ = 0;
};

TEST_F(ScenarioCamera, JoinsTheStacksLayerAndFilmsFromTheBoneWithTheFieldOfView) {
  Stack stack;
  stacks_.stack = &stack;
  dbgTrackCameraToAnimBone camera(&owner_, Block("Aim", 45.0f), 64);
  ReadinessReporter reasons;
  EXPECT_TRUE(camera.IsReadyToStart(reasons));
  camera.StartAll();
  EXPECT_EQ(stack.layers, std::vector<uint32_t>{3});
  ASSERT_EQ(stack.entries.size(), 1u);
  // The cast matters because the stack holds the camera's CameraEntry base, whose address need not
  // be the camera's own.
  EXPECT_EQ(stack.entries[0], static_cast<CameraEntry*>(&camera));
  EXPECT_EQ(camera.BoneIndex(), 0u);
  EXPECT_EQ(camera.SecondBoneIndex(), 1u);

  // Set to a nonzero value first, so that the zero expected below proves the frame wrote the
  // field.
  camera.Camera().secondFlag = 1;
  model_.Place(0, 1, 2, 3);
  model_.Place(1, 7, 0, 0);
  CameraFrame();
  const CameraSettings* settings = camera.GetCamera();
  EXPECT_FLOAT_EQ(settings->transform.translation.x(), 1.0f);
  EXPECT_FLOAT_EQ(settings->transform.translation.z(), 3.0f);
  // The data holds degrees and the settings hold radians: 45 becomes about 0.7854.
  EXPECT_FLOAT_EQ(settings->fieldOfView, 45.0f * 0.017453292f);
  EXPECT_EQ(settings->secondFlag, 0u);
  EXPECT_FLOAT_EQ(camera.SecondBoneFrame().translation.x(), 7.0f);
  camera.StopAll();
}

TEST_F(ScenarioCamera, WithoutItsStackItStillFollowsTheBoneUntilStopped) {
  // The stack pointer stays null in this test, so the lookup of "ScenarioView" fails although the
  // data names it.
  dbgTrackCameraToAnimBone camera(&owner_, Block(nullptr, 90.0f), 64);
  camera.StartAll();
  EXPECT_EQ(camera.JoinedStack(), nullptr);
  EXPECT_EQ(camera.SecondBoneIndex(), 255u);
  model_.Place(0, 5, 0, 0);
  CameraFrame();
  EXPECT_FLOAT_EQ(camera.GetCamera()->transform.translation.x(), 5.0f);
  EXPECT_NEAR(camera.GetCamera()->fieldOfView, static_cast<float>(M_PI / 2), 1e-6f);
  camera.StopAll();
  // The bone moves to 9 after the stop and the hub runs again; a camera still following would show
  // 9 instead of the earlier 5.
  model_.Place(0, 9, 0, 0);
  CameraFrame();
  EXPECT_FLOAT_EQ(camera.GetCamera()->transform.translation.x(), 5.0f);
}

// Over an animation instance's fixture: a real director holding a source of
// the three-frame animation whose "Glow" channel keys 10, 20, 40.
class ScenarioCameraAnimated : public AnimInstanceTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, because the block comes from its Keep.
    AnimInstanceTest::SetUp();
    data_ = static_cast<uint8_t*>(Keep(256));
    used_ = 12 * 4;
    owner_.model = &model_;
    owner_.stacks = &stacks_;
    owner_.director = &director_;
    model_.pose.Reset(1, 1);
    model_.bones["Lens"] = 0;
  }
  void TearDown() override {
    gCameraHub.ReleaseLists();
    AnimInstanceTest::TearDown();
  }
  uint32_t Text(const char* text) {
    // Null text becomes a zero word, which is how the table's rows leave the animation or the
    // track unset.
    if (text == nullptr) return 0;
    char* at = reinterpret_cast<char*>(data_ + used_);
    std::memcpy(at, text, std::strlen(text) + 1);
    used_ += std::strlen(text) + 1;
    return Ptr32<char>(at).Offset();
  }
  static void CameraFrame(float dt = 0.016f) { gCameraHub.Run(&dt); }
  uint32_t* Block(const char* animation, const char* track) {
    // Words 2 and 4 are not written here, so the layer and second bone are zero only if the block
    // was cleared beforehand.
    auto* words = reinterpret_cast<uint32_t*>(data_);
    words[0] = dbgTrackCameraToAnimBone::kClassKey;
    words[1] = Text("ScenarioView");
    words[3] = Text("Lens");
    const float degrees = 60.0f;
    std::memcpy(&words[5], &degrees, 4);
    words[6] = Text(animation);
    words[7] = Text(track);
    return words;
  }

  TestModel model_;
  Stacks stacks_;
  ScenarioDirector director_;
  Owner owner_;
  uint8_t* data_ = nullptr;
  size_t used_ = 0;
};

TEST_F(ScenarioCameraAnimated, TheFieldOfViewFollowsTheTrackOfTheDirectorsPlayingAnimation) {
  oSymbolTable* table = oSymbolTable::Global();
  // The name must be unknown at the start for its row to mean anything. The same check after the
  // loop shows that looking a track up by name does not add it to the global symbol table.
  ASSERT_EQ(table->Find("NoSuchTrackAnywhere", table->Hash("NoSuchTrackAnywhere")), 0u);
  omAnimSource source(skeleton, TrackedAnimation(), SourceParams{}, nullptr);
  // Half way between frames 1 and 2, "Glow" lies between its keys 20 and 40: 20 + 0.5 * 20 = 30.
  source.sampler.SetPosition({1, 2, 0.5f});
  director_.SetAnimation(oStringA("Flyby"), &source);
  // Rows without a usable track fall back to the data's 60 degrees, about 1.0472 radians. Track
  // values get no such conversion, so "Glow" is expected as 30 itself.
  const float fixed = 60.0f * 0.017453292f;
  struct Row {
    const char* animation;
    const char* track;
    float fieldOfView;
  };
  const Row rows[] = {
      {"Flyby", "Glow", 30.0f},                 // the track's value as it is, half way to frame 2
      {"Flyby", "Thrust", 4.5f},                // a plain curve
      {"Flyby", "Morph", fixed},                // a name the clip has no track of
      {"Flyby", "NoSuchTrackAnywhere", fixed},  // not a known name at all
      {"Parade", "Glow", fixed},                // no animation stored under the name
      {nullptr, "Glow", fixed},                 // word 6 not set
      {"Flyby", nullptr, fixed},                // word 7 not set
  };
  for (const Row& row : rows) {
    // A null name is shown as "-", since a std::string cannot be built from a null pointer.
    SCOPED_TRACE(std::string(row.animation != nullptr ? row.animation : "-") + "/" +
                 (row.track != nullptr ? row.track : "-"));
    // Every row reuses the same block, so text restarts at byte 48 and the old words are cleared.
    // The previous row's camera is already destroyed by then.
    used_ = 12 * 4;
    std::memset(data_, 0, 256);
    dbgTrackCameraToAnimBone camera(&owner_, Block(row.animation, row.track), 64);
    camera.StartAll();
    CameraFrame();
    EXPECT_FLOAT_EQ(camera.GetCamera()->fieldOfView, row.fieldOfView);
    // Stopped before it leaves scope, because the next row runs the same global hub.
    camera.StopAll();
  }
  EXPECT_EQ(table->Find("NoSuchTrackAnywhere", table->Hash("NoSuchTrackAnywhere")), 0u);

  // Once the source stops, the director no longer has it playing.
  dbgTrackCameraToAnimBone camera(&owner_, Block("Flyby", "Glow"), 64);
  // This block was written without clearing; words 2 and 4 are still zero from the last row, and
  // its texts follow that row's.
  camera.StartAll();
  CameraFrame();
  EXPECT_FLOAT_EQ(camera.GetCamera()->fieldOfView, 30.0f);
  // The camera is not restarted, so the drop from 30 to the fixed value shows that the playing
  // animation is checked after the start too, not just once when the camera starts.
  source.Stop();
  CameraFrame();
  EXPECT_FLOAT_EQ(camera.GetCamera()->fieldOfView, fixed);
  camera.StopAll();
}

}  // namespace scenario_camera_command_test
