// Instances handed to a scene of the particle manager: which of a tree are
// queued for the gather, which go outside the passes, and the per-frame
// reset of the scene's lists.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_camera.h"
#include "tests/engine/particles/particle_instance_fixture.h"

namespace {

class ParticleSubmissionTest : public ParticleInstanceFixture {
 protected:
  void SetUp() override {
    ParticleInstanceFixture::SetUp();
    // The camera at the origin looking along +z; the scene culls with its
    // frustum and draws pass kind 1.
    camera_.LookAt(oVector4(0.0f, 0.0f, 10.0f, 1.0f));
    camera_.UpdateFrustum();
    scene_.cullingVolume = camera_.frustum;
    scene_.passKindMask = 1u << 1;
    manager_->OnSceneAdded(&scene_);
  }
  void TearDown() override {
    manager_->OnSceneRemoved(&scene_);
    ParticleInstanceFixture::TearDown();
  }

  // An instance with sprites whose particles fill a box round (0, 0, z).
  ParticleEffectInstance* Drawn(uint32_t passMask, float z, uint32_t flags = ParticleInstanceFlags::kWorldSpace) {
    ParticleEffectInstance* i = Create(effect_);
    Shape(i, passMask, z, flags);
    return i;
  }
  static void Shape(ParticleEffectInstance* i, uint32_t passMask, float z, uint32_t flags) {
    i->flags = flags;
    i->passMask = i->techniqueMask = passMask;
    i->spriteCount = 3;
    i->vertexCount = 12;
    const float lo[4] = {-1, -1, z - 1, 0}, hi[4] = {1, 1, z + 1, 0};
    std::copy(lo, lo + 4, i->cullingMin);
    std::copy(hi, hi + 4, i->cullingMax);
  }
  // A new frame's submission (the lists are reset once a frame).
  void NextFrame() {
    manager_->passListsReset = 0;
    manager_->BeginSubmission();
  }
  const std::vector<ParticleEffectInstance*>& Queued() const { return manager_->PassData(&scene_)->instances; }

  RenderCamera camera_;
  FragmentScene scene_{nullptr, nullptr, &camera_};
  const ParticleEffectHeader* effect_ = nullptr;
};

TEST_F(ParticleSubmissionTest, TheTreeIsQueuedByPassMaskAndCullingAndScreenSpaceAlways) {
  effect_ = Load(Simple(10));
  using namespace ParticleInstanceFlags;
  const struct Case {
    const char* what;
    uint32_t passMask;
    float z;  // the box's centre along the view
    uint32_t flags;
    bool withView;
    bool queued;
    bool outside;
  } cases[] = {
      {"in view", 1u << 1, 10, kWorldSpace, true, true, false},
      {"another pass kind", 1u << 2, 10, kWorldSpace, true, false, false},
      {"behind the camera", 1u << 1, -10, kWorldSpace, true, false, false},
      {"screen space, no pass kind", 0, -10, kScreenSpace, true, true, false},
      {"screen space, no view", 0, 10, kScreenSpace, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NextFrame();
    const uint32_t before = manager_->Submissions();
    ParticleEffectInstance* i = Drawn(c.passMask, c.z, c.flags);
    i->SubmitToView(c.withView ? &scene_ : nullptr, 0, false, true);
    EXPECT_EQ(std::count(Queued().begin(), Queued().end(), i), c.queued ? 1 : 0);
    EXPECT_EQ(manager_->Submissions() - before, c.queued ? 1u : 0u);
    EXPECT_EQ(std::count(manager_->outsidePasses.begin(), manager_->outsidePasses.end(), i), c.outside ? 1 : 0);
  }
  // The next frame's submission starts from empty lists.
  NextFrame();
  EXPECT_TRUE(Queued().empty());
  EXPECT_TRUE(manager_->outsidePasses.empty());
}

TEST_F(ParticleSubmissionTest, ChildrenFollowTheRootsPassMaskAndAreCulledOnlyWhenAsked) {
  effect_ = Load(Simple(10));
  const float at[3] = {0, 0, 10}, up[3] = {0, 1, 0};
  // A root in view whose child is behind the camera.
  ParticleEffectInstance* root = Drawn(1u << 1, 10);
  ParticleEffectInstance* child = root->CreateChild(at, up, effect_, false);
  Shape(child, 1u << 1, -10, ParticleInstanceFlags::kWorldSpace);
  for (bool testChildren : {false, true}) {
    SCOPED_TRACE(testChildren);
    NextFrame();
    root->SubmitToView(&scene_, 0, testChildren, true);
    ASSERT_FALSE(Queued().empty());
    EXPECT_EQ(Queued()[0], root);
    // A child shares its root's visibility unless children are tested.
    EXPECT_EQ(std::count(Queued().begin(), Queued().end(), child), testChildren ? 0 : 1);
  }
  // A child in view: queued after its root; a root whose pass mask misses
  // the view takes its children with it.
  Shape(child, 1u << 1, 10, ParticleInstanceFlags::kWorldSpace);
  NextFrame();
  root->SubmitToView(&scene_, 0, false, true);
  EXPECT_EQ(Queued(), (std::vector<ParticleEffectInstance*>{root, child}));
  root->passMask = 1u << 3;
  NextFrame();
  root->SubmitToView(&scene_, 0, false, true);
  EXPECT_TRUE(Queued().empty());
  // Model particles alone are not queued for the sprite gather.
  root->passMask = 1u << 1;
  root->spriteCount = 0;
  root->modelCount = 4;
  Shape(child, 0, 10, ParticleInstanceFlags::kWorldSpace);
  NextFrame();
  root->SubmitToView(&scene_, 0, false, true);
  EXPECT_TRUE(Queued().empty());
}

TEST_F(ParticleSubmissionTest, WithoutADeviceTheGatherMapsNothingAndTheSortHasNothingToDraw) {
  effect_ = Load(Simple(10));
  NextFrame();
  Drawn(1u << 1, 10)->SubmitToView(&scene_, 0, false, true);
  ASSERT_EQ(Queued().size(), 1u);
  manager_->Gather();
  EXPECT_EQ(manager_->verticesRendered, 0);
  EXPECT_EQ(manager_->MappedVertices(), nullptr);
  EXPECT_TRUE(manager_->PassData(&scene_)->items.empty());
  EXPECT_EQ(manager_->SortPass(&scene_, nullptr), 0u);
  EXPECT_EQ(manager_->GetVertexBufferMemory(), 0u);
  manager_->FinishRenderJobs();
  EXPECT_EQ(manager_->vertexBufferUnmapped, 1);
}

}  // namespace
