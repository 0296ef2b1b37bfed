/*
 * Checks how a star gets its surface texture and passes it on. A step object creates the texture,
 * has a generator draw into it and, once a draw succeeds, gives it to the star's slots, which keep
 * the first texture they are offered. A star visual then registers its surface and glow textures
 * as a pair with the star service and withdraws them by key. The reference counts show who still
 * holds a texture after each stage.
 */
#include "galaxy/bodyrender/star_surface_textures.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "galaxy/bodyrender/star_visual.h"
#include "galaxy/bodytextures/astro_texture_generator.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/core/o3d/o3d_draw_fixture.h"

namespace {

// A generator whose whole-texture draws fail until told otherwise.
class SlowGenerator final : public AstroTextureGenerator {
 public:
  bool IsReady() override { return true; }
  void Prepare() override {}
  bool RenderTile(const float*, const float*, const float*, o3dSurface*, int32_t, int32_t, int32_t, int32_t, int32_t,
                  int32_t, float, uint32_t, uint32_t) override {
    return true;
  }
  bool RenderTileMultiTarget(const float*, const float*, const float*, o3dSurface*, o3dSurface*, o3dSurface*, int32_t,
                             int32_t, int32_t, int32_t, int32_t, int32_t, float, uint32_t, uint32_t) override {
    return true;
  }
  void SetGraphicsManager(IGraphicsManager*) override {}
  void SetItemDatabase(IBodyTextureItems*) override {}
  void SetEffectCache(IGeneratorEffectCache*) override {}
  void SetOutputSize(uint32_t) override {}
  uint32_t GetOutputSize() override { return 0; }
  // The one draw the tests look at. The call is counted and its arguments kept even when it
  // reports failure, so repeated attempts can be told from a step that stopped asking.
  bool RenderTexture(o3dTexture* texture, uint32_t mode) override {
    ++draws;
    drawnInto = texture;
    lastMode = mode;
    return ready;
  }
  bool RenderTextureWithCamera(const float*, const float*, const float*, o3dTexture*, uint32_t, float) override {
    return true;
  }
  void Generate(const float*, const float*, const float*, uint32_t, uint32_t) override {}
  bool HasOutput(uint32_t) override { return true; }
  o3dTexture* GetHeightTarget() override { return nullptr; }
  o3dTexture* GetColourTarget() override { return nullptr; }
  o3dTexture* GetEmissiveTarget() override { return nullptr; }
  void ReleaseGpuResources() override {}
  int32_t GetKind() override { return 0; }

  bool ready = false;
  int draws = 0;
  uint32_t lastMode = 0;
  o3dTexture* drawnInto = nullptr;
};

// Gives these tests a suite name of their own; the device and Keep come from the draw fixture.
class StarSurfaceTexturesTest : public o3d_test::DrawTest {};

TEST_F(StarSurfaceTexturesTest, TheSurfaceIsMadeOnceAndHandedOverOnceTheGeneratorHasDrawnIt) {
  SlowGenerator generator;
  StarTextureSlots slots;
  StarSurfaceTextureStep step;
  // The first step creates the texture and tries to draw it. The draw fails, so the step reports
  // that it is unfinished but keeps the texture for the next attempt.
  EXPECT_FALSE(step.Step(&generator, device, &slots));
  o3dTexture* texture = step.Texture();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Width(), 1024u);
  EXPECT_EQ(texture->Height(), 512u);
  EXPECT_EQ(texture->Format(), static_cast<uint32_t>(o3dFormat_B8G8R8A8un_In8));
  EXPECT_EQ(generator.lastMode, 3u);
  EXPECT_EQ(slots.Surface(), nullptr);  // not drawn yet

  EXPECT_FALSE(step.Step(&generator, device, &slots));
  EXPECT_EQ(step.Texture(), texture);  // made once
  generator.ready = true;
  EXPECT_TRUE(step.Step(&generator, device, &slots));
  EXPECT_EQ(slots.Surface(), texture);
  // The step does not give its use away when it hands the texture over; the slot takes one of its
  // own.
  EXPECT_EQ(texture->RefCount(), 2);  // the step's and the slot's
  EXPECT_TRUE(step.Step(&generator, device, &slots));
  // Two failed draws and one that succeeded. The fourth step returned true without asking the
  // generator.
  EXPECT_EQ(generator.draws, 3);  // no draw once made
}

TEST_F(StarSurfaceTexturesTest, WithoutSlotsOrAGeneratorNothingIsMade) {
  SlowGenerator generator;
  StarTextureSlots slots;
  StarSurfaceTextureStep planet;  // a planet's builder: nothing takes a surface
  // Both missing parts are noticed before anything is created, so a step that cannot finish leaves
  // no texture behind and costs no draw.
  EXPECT_FALSE(planet.Step(&generator, device, nullptr));
  StarSurfaceTextureStep early;
  EXPECT_FALSE(early.Step(nullptr, device, &slots));
  EXPECT_EQ(planet.Texture(), nullptr);
  EXPECT_EQ(early.Texture(), nullptr);
  EXPECT_EQ(generator.draws, 0);
}

TEST_F(StarSurfaceTexturesTest, EachSlotKeepsTheFirstTextureAndHoldsNoUseOfLaterOnes) {
  o3dTexture* first = Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 4, 4, 1, 0));
  o3dTexture* second = Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 4, 4, 1, 0));
  // Serves for both textures at the end, as both were created and kept in the same way.
  const auto before = second->RefCount();
  {
    StarTextureSlots slots;
    slots.SetSurfaceTexture(nullptr);  // nothing offered: the slot stays open
    slots.SetSurfaceTexture(first);
    slots.SetSurfaceTexture(second);
    slots.SetGlowTexture(second);
    // Refused, because the glow slot is taken. The two slots decide separately: the texture the
    // surface slot turned down was accepted as glow.
    slots.SetGlowTexture(first);
    EXPECT_EQ(slots.Surface(), first);
    EXPECT_EQ(slots.Glow(), second);
    EXPECT_EQ(second->RefCount(), before + 1);  // the glow slot's use only
  }
  EXPECT_EQ(second->RefCount(), before);
  EXPECT_EQ(first->RefCount(), before);
}

// The star-visual service as the visual uses it: flow maps in and out.
class FlowMaps final : public IStarTextureGeneration {
 public:
  // Additions and removals are kept in separate lists, so a test can compare the keys withdrawn
  // with the keys added.
  void PushViewName(const char*) override {}
  void PopViewName() override {}
  void SelectStar(uint32_t, const oVector4&, const float*, const oMatrix44&, const oVector4&) override {}
  void AddFlowMap(uint32_t key, o3dTexture* flow, o3dTexture* weight) override { added.push_back({key, flow, weight}); }
  void RemoveFlowMap(uint32_t key) override { removed.push_back(key); }
  struct Added {
    uint32_t key;
    o3dTexture* flow;
    o3dTexture* weight;
  };
  std::vector<Added> added;
  std::vector<uint32_t> removed;
};

TEST_F(StarSurfaceTexturesTest, AStarVisualHandsBothTexturesToTheStarServiceOnceAndTakesThemBack) {
  o3dTexture* surface = Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 4, 4, 1, 0));
  o3dTexture* glow = Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 4, 4, 1, 0));
  FlowMaps service;
  auto visual = std::make_unique<StarVisual>(StarAppearanceRecord(), StarVisualSetup(), nullptr);
  visual->SetStarService(&service, 5);
  // The service takes the textures as a pair, so the first one waits in its slot and the call goes
  // out when the second arrives.
  visual->SetSurfaceTexture(surface);
  EXPECT_TRUE(service.added.empty()) << "the glow texture is not there yet";
  visual->SetGlowTexture(glow);
  ASSERT_EQ(service.added.size(), 1u);
  EXPECT_EQ(service.added[0].key, 5u);
  EXPECT_EQ(service.added[0].flow, surface);
  EXPECT_EQ(service.added[0].weight, glow);
  visual->SetSurfaceTexture(glow);  // later offers change nothing
  EXPECT_EQ(service.added.size(), 1u);
  EXPECT_EQ(visual->Textures().Surface(), surface);

  visual->WithdrawFromStarService();
  // The second withdrawal does nothing: the visual remembers that it is no longer in the service,
  // so key 5 is removed once.
  visual->WithdrawFromStarService();
  EXPECT_EQ(service.removed, std::vector<uint32_t>{5});
  // Once withdrawn, going away asks nothing more; a visual still in the
  // service withdraws as it goes.
  visual.reset();
  EXPECT_EQ(service.removed.size(), 1u);
  auto second = std::make_unique<StarVisual>(StarAppearanceRecord(), StarVisualSetup(), nullptr);
  second->SetStarService(&service, 9);
  // The textures come in the opposite order this time, and the pair is still added as soon as it
  // is complete.
  second->SetGlowTexture(glow);
  second->SetSurfaceTexture(surface);
  ASSERT_EQ(service.added.size(), 2u);
  // Destroyed without an explicit withdrawal, so the removal of key 9 comes from the destructor.
  // The service has to outlive the visual for this.
  second.reset();
  EXPECT_EQ(service.removed, (std::vector<uint32_t>{5, 9}));
}

}  // namespace
