// "GreebleDef" items through the object writer and the resource system: the
// record's fields arrive where the checks and the greeble set read them,
// and model imports that name no loaded model arrive null.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/kinematics/greeble_def.h"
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

namespace {

// The symbol table, file system and resource system are started in that order and shut down in
// reverse. The definition, overlay and node live in the inner block, so they are gone before any
// of the three ends.
TEST(GreeblePackageTest, AWrittenDefinitionLoadsWithItsFieldsAndUnboundModelsNull) {
  test_support::TempFolder temp("greeble_");
  ASSERT_TRUE(temp.Made());
  oSymbolTable::Acquire();
  ASSERT_TRUE(oFileSystem::StartUp(true));
  ASSERT_TRUE(ResourceSystem::Init(64));
  oStringA root;
  // The resource root is the temporary folder with a trailing slash, so the pack written to its
  // "Greebles" subfolder is mounted below by that bare name.
  NormalisePath(root, oStringA((temp.Path() + "/").c_str()));
  ResourceManager::Get()->rootFolder = root;
  {
    GreebleDefType type;
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(
        CompileObjectPack("<ObjectPack><GreebleDef name=\"Vents\" group=\"HullVents\" merged=\"NoModel\" "
                          "distances=\"100 400\">"
                          "<Placement model=\"NoModel\" position=\"1 2 3\" rotation=\"0 0 1\" "
                          "spinAxis=\"0 0 1\" rpm=\"30\"/>"
                          "<Placement position=\"4 5 6\"/>"
                          "</GreebleDef></ObjectPack>",
                          out, &error))
        << error;
    ASSERT_TRUE(out.WriteFiles(temp.Path() + "/Greebles"));
    std::string refused;
    // Seven distances are one over the limit, so the compile must fail, and its message must name
    // the limit.
    EXPECT_FALSE(CompileObjectPack("<ObjectPack><GreebleDef name=\"Bad\" distances=\"1 2 3 4 5 6 7\"/></ObjectPack>",
                                   out, &refused));
    EXPECT_NE(refused.find("at most six"), std::string::npos) << refused;

    ResourceOverlayNode* node = ResourceSystem::NewOverlayNode(1);
    ASSERT_NE(node, nullptr);
    ResourceOverlay* overlay = MountOverlay(node, 0, "Greebles");
    ASSERT_NE(overlay, nullptr);
    // Each turn works through the queue while the overlay is in state 1. The limit of 1000 turns
    // makes a load that never ends fail at the check for state 2 instead of hanging the run.
    for (int turn = 0; turn < 1000 && overlay->GetLoadState() == 1; ++turn) ResourceManager::Get()->ProcessQueue();
    EXPECT_EQ(overlay->GetLoadState(), 2);
    {
      // The reference has a scope of its own, so it is dropped before the overlay it reads from is
      // unmounted.
      const ResourceRef ref(type.QualifyName("Vents"), node);
      const GreebleDef* def = type.Find(ref);
      ASSERT_NE(def, nullptr);
      EXPECT_STREQ(def->groupName.Get(), "HullVents");
      EXPECT_EQ(def->mergedModel.Get(), nullptr);
      ASSERT_EQ(def->placementCount, 2u);
      const GreeblePlacement* p = def->placements.Get();
      EXPECT_EQ(p[0].model.Get(), nullptr);
      EXPECT_EQ(p[0].position[2], 3.0f);
      EXPECT_EQ(p[0].rotation[2], 1.0f);
      EXPECT_EQ(p[0].spinRpm, 30.0f);
      EXPECT_EQ(p[1].position[0], 4.0f);
      ASSERT_NE(def->distances.Get(), nullptr);
      EXPECT_EQ(def->distances->count, 2u);
      // The distances sit behind two links, the block and then its array; index 1 is the last of
      // the two entries, 400.
      EXPECT_EQ(def->distances->distances.Get()[1], 400.0f);
    }
    UnmountOverlay(node, 0, &overlay);
    node->Release();
    ResourceManager::Get()->ProcessQueue();
  }
  ResourceSystem::Shutdown();
  oFileSystem::ShutDown();
  oSymbolTable::ReleaseGlobal();
}

}  // namespace
