// The "lensflare" resources: a written pack loads its effects with every
// element field where the flare code reads it, a bad effect is refused
// with its reason and never found, and the library resolves names in its
// scope and lets them go.
#include "game/lighting/lens_flare_effect_type.h"

#include <gtest/gtest.h>

#include <string>

#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/support/temp_folder.h"
#include "tools/objects/object_pack_compiler.h"

namespace lens_flare_effect_type_test {
namespace {

// The numbers in params and shaderBytes repeat those in the names of the fields they should land
// in, so a swapped or shifted field is caught at once. The two bad effects share the pack with
// good ones, which shows that refusing one does not stop the others from loading.
constexpr char kFlares[] =
    "<ObjectPack>"
    "<LensFlareEffect name=\"StandInFlare\">"
    "<Element kind=\"0\" size=\"2 3\" brightness=\"4\" level=\"1\""
    " params=\"12 16 20 24 32 36 40 44 48 52 60\" shaderBytes=\"56 64 65 66 67\"/>"
    "<Element kind=\"2\" size=\"1 1\" brightness=\"0.5\" colour=\"1 0.5 0.25\" enabled=\"0\"/>"
    "</LensFlareEffect>"
    "<LensFlareEffect name=\"Empty\"/>"
    "<LensFlareEffect name=\"BadKind\"><Element kind=\"3\" size=\"1 1\" brightness=\"1\"/></LensFlareEffect>"
    "<LensFlareEffect name=\"BadSize\"><Element kind=\"1\" size=\"inf 1\" brightness=\"1\"/></LensFlareEffect>"
    "</ObjectPack>";

class LensFlareEffectTypeTest : public ::testing::Test {
 protected:
  // Each step builds on the one before: symbols, files, resources, the effect type, then the pack,
  // which is written to the temporary folder before it is mounted from there.
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    oSymbolTable::Acquire();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    oStringA root;
    NormalisePath(root, oStringA((temp_.Path() + "/").c_str()));
    // Lets the overlay be mounted by the bare name "Flares", resolved inside the temporary folder.
    ResourceManager::Get()->rootFolder = root;
    type_ = std::make_unique<LensFlareEffectType>();
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(CompileObjectPack(kFlares, out, &error)) << error;
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/Flares"));
    node_ = ResourceSystem::NewOverlayNode(1);
    ASSERT_NE(node_, nullptr);
    overlay_ = MountOverlay(node_, 0, "Flares");
    ASSERT_NE(overlay_, nullptr);
    // Loading advances only as the queue is processed. The loop runs while the state is 1 and
    // gives up after 1000 turns, so a stuck load fails the next check instead of hanging.
    for (int turn = 0; turn < 1000 && overlay_->GetLoadState() == 1; ++turn) ResourceManager::Get()->ProcessQueue();
    ASSERT_EQ(overlay_->GetLoadState(), 2);
  }
  void TearDown() override {
    // googletest calls TearDown even when an assertion in SetUp failed, so the node may never have
    // been made.
    if (node_ != nullptr) {
      UnmountOverlay(node_, 0, &overlay_);
      node_->Release();
      ResourceManager::Get()->ProcessQueue();
    }
    // The type goes after the overlay is unmounted and the queue processed, but before the
    // resource system shuts down.
    type_.reset();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }
  const LensFlareEffect* Find(const char* name) const {
    const ResourceRef ref(type_->QualifyName(name), node_);
    return type_->Find(ref);
  }

  test_support::TempFolder temp_{"lensflare_"};
  std::unique_ptr<LensFlareEffectType> type_;
  ResourceOverlayNode* node_ = nullptr;
  ResourceOverlay* overlay_ = nullptr;
};

TEST_F(LensFlareEffectTypeTest, AWrittenEffectLoadsWithEachElementFieldWhereTheFlareCodeReadsIt) {
  const LensFlareEffect* effect = Find("StandInFlare");
  ASSERT_NE(effect, nullptr);
  // Guards the indexing of elements 0 and 1 below.
  ASSERT_EQ(effect->elementCount, 2u);
  const LensFlareElement& glow = effect->elements.Get()[0];
  EXPECT_EQ(glow.kind, 0);
  EXPECT_EQ(glow.width, 2.0f);
  EXPECT_EQ(glow.height, 3.0f);
  EXPECT_EQ(glow.brightness, 4.0f);
  EXPECT_EQ(glow.level, 1);
  EXPECT_EQ(glow.enabled, 1) << "enabled unless written 0";
  // No colour was written for this element. The second element has one, and that alone turns
  // useOwnColour on.
  EXPECT_EQ(glow.useOwnColour, 0);
  const float params[11] = {glow.field12, glow.field16, glow.field20, glow.field24, glow.field32, glow.field36,
                            glow.field40, glow.field44, glow.field48, glow.field52, glow.field60};
  const float expected[11] = {12, 16, 20, 24, 32, 36, 40, 44, 48, 52, 60};
  for (int k = 0; k < 11; ++k) EXPECT_EQ(params[k], expected[k]) << k;
  // The first of the five shaderBytes goes to byte56 and the other four fill bytes64, so 64 to 67
  // are expected there.
  EXPECT_EQ(glow.byte56, 56);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(glow.bytes64[k], 64 + k);
  const LensFlareElement& ghost = effect->elements.Get()[1];
  EXPECT_EQ(ghost.kind, 2);
  EXPECT_EQ(ghost.enabled, 0);
  EXPECT_EQ(ghost.useOwnColour, 1);
  EXPECT_EQ(ghost.colour[1], 0.5f);
  const LensFlareEffect* empty = Find("Empty");
  ASSERT_NE(empty, nullptr) << "an effect without elements is accepted";
  EXPECT_EQ(empty->elementCount, 0u);
}

TEST_F(LensFlareEffectTypeTest, ABadEffectIsRefusedWithItsReasonAndNeverFound) {
  struct Case {
    const char* name;
    const char* reason;
  };
  const Case cases[] = {{"BadKind", "element kind not 0 to 2"}, {"BadSize", "element value not finite"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Find(c.name), nullptr);
    // The reason is looked up by the plain effect name, and an accepted effect has an empty one.
    EXPECT_EQ(type_->RefusalOf(c.name), c.reason);
  }
  EXPECT_EQ(type_->RefusalOf("StandInFlare"), "");
}

TEST_F(LensFlareEffectTypeTest, TheLibraryResolvesNamesInItsScopeAndLetsThemGo) {
  LensFlareEffectLibrary library;
  // Resolving without a scope still hands out a reference that counts as held and must be
  // released, although nothing is loaded for it.
  const uint32_t early = library.Resolve("StandInFlare");
  EXPECT_EQ(library.Loaded(early), nullptr) << "resolved without a scope";
  library.SetScope(node_);
  const uint32_t flare = library.Resolve("StandInFlare");
  const uint32_t missing = library.Resolve("Missing");
  // An empty name gives 0 and holds nothing, so the count below is 3: early, flare and missing.
  EXPECT_EQ(library.Resolve(""), 0u);
  EXPECT_EQ(library.Loaded(flare), Find("StandInFlare"));
  EXPECT_EQ(library.Loaded(missing), nullptr);
  EXPECT_EQ(library.HeldCount(), 3u);
  library.Release(early);
  library.Release(missing);
  EXPECT_EQ(library.HeldCount(), 1u);
  EXPECT_EQ(library.Loaded(missing), nullptr);
  // A released reference's slot is taken by the next name.
  EXPECT_EQ(library.Resolve("Empty"), early);
  library.Release(flare);
  library.Release(early);
  EXPECT_EQ(library.HeldCount(), 0u);
}

}  // namespace
}  // namespace lens_flare_effect_type_test
