// Tactic resources on real bytes: a written pack of tactics and a tactic
// set loads through the resource system; the types check each item as it
// arrives, refuse a bad one with its reason, and the catalogue takes what
// passed from the loaded file.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/ai_groups/tactic_resources.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_visitor.h"
#include "src/core/text/symbol.h"
#include "tests/support/temp_folder.h"
#include "tools/objects/object_pack_compiler.h"

namespace tactic_pack_test {

// "Broken" fails on purpose: its value index 47 is one past the last, 46. The set still names it
// between two good tactics, so the test can see what becomes of a name whose tactic was refused.
// The second manoeuvre of "Joust" has no name, which is allowed.
constexpr char kTactics[] =
    "<ObjectPack>"
    "<Tactic name=\"Joust\" weight=\"0.5 1\" smoothing=\"2 1\" uses=\"3\" window=\"20\" flags=\"1\" message=\"9\">"
    "<Condition value=\"9\" bounds=\"0 100 500 1000\"/>"
    "<Interrupt name=\"Strafe\"/>"
    "<Abort><Condition value=\"2\" bounds=\"0.5 0.8 1 1\"/></Abort>"
    "<Manoeuvre name=\"BarrelRoll\" weight=\"2\" duration=\"1 3\"/>"
    "<Manoeuvre weight=\"1\" duration=\"0 0\"/>"
    "</Tactic>"
    "<Tactic name=\"Strafe\" weight=\"1 1\" smoothing=\"0 0\"/>"
    "<Tactic name=\"Broken\" weight=\"1 1\" smoothing=\"0 0\"><Condition value=\"47\" bounds=\"0 1 2 3\"/></Tactic>"
    "<TacticSet name=\"FighterSet\" weight=\"1 2\" extra=\"Strafe\">"
    "<Tactic name=\"Joust\"/><Tactic name=\"Broken\"/><Tactic name=\"Strafe\"/>"
    "<Veto><Condition value=\"22\" bounds=\"0.5 1 10 10\"/></Veto>"
    "</TacticSet>"
    "</ObjectPack>";

// Brings up the real file and resource systems over a temporary folder, writes the compiled pack
// there and mounts it as an overlay, so that each test starts with the pack loaded and its items
// already checked.
class TacticPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    oSymbolTable::Acquire();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    // The root must be the folder the pack is written to below, because the overlay is mounted by
    // the bare name "Tactics".
    oStringA root;
    NormalisePath(root, oStringA((temp_.Path() + "/").c_str()));
    ResourceManager::Get()->rootFolder = root;
    // Both types must exist before the pack loads, since they check the items as these arrive. The
    // flag chooses the kind: false for tactics, true for tactic sets.
    tactics_ = std::make_unique<TacticResourceType>(false);
    sets_ = std::make_unique<TacticResourceType>(true);
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(CompileObjectPack(kTactics, out, &error)) << error;
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/Tactics"));
    node_ = ResourceSystem::NewOverlayNode(1);
    ASSERT_NE(node_, nullptr);
    overlay_ = MountOverlay(node_, 0, "Tactics");
    ASSERT_NE(overlay_, nullptr);
    // Loading moves on only when the queue is processed. The loop runs while the state is 1 and
    // gives up after 1000 turns, so a load that never finishes fails the check for state 2 instead
    // of hanging the test.
    for (int turn = 0; turn < 1000 && overlay_->GetLoadState() == 1; ++turn) ResourceManager::Get()->ProcessQueue();
    ASSERT_EQ(overlay_->GetLoadState(), 2);
  }
  void TearDown() override {
    // SetUp can stop at a failed assertion before the node exists, and TearDown still runs then.
    // The overlay is unmounted and the queue gets one more turn while the types and the resource
    // system are still there.
    if (node_ != nullptr) {
      UnmountOverlay(node_, 0, &overlay_);
      node_->Release();
      ResourceManager::Get()->ProcessQueue();
    }
    tactics_.reset();
    sets_.reset();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }

  test_support::TempFolder temp_{"tactics_"};
  std::unique_ptr<TacticResourceType> tactics_;
  std::unique_ptr<TacticResourceType> sets_;
  ResourceOverlayNode* node_ = nullptr;
  ResourceOverlay* overlay_ = nullptr;
};

// Hands every resource of the overlay's files to the catalogue.
class Delivery final : public ResourceVisitor {
 public:
  explicit Delivery(TacticCatalogue& catalogue) : catalogue_(catalogue) {}
  bool VisitResource(const char* name, const char* tag, void* data, const ResourceTypeInfo* type) override {
    return catalogue_.VisitResource(name, tag, data, type);
  }

 private:
  // Held by reference, so the catalogue must outlive the visit.
  TacticCatalogue& catalogue_;
};

TEST_F(TacticPackTest, TheLoadedPackGivesItsCheckedTacticsAndTheShipsSet) {
  // The reason for a refusal can still be asked for by item name after loading, and an empty text
  // means that none was recorded.
  EXPECT_EQ(tactics_->RefusalOf("Broken"), "a condition's value index lies outside 0-46");
  EXPECT_EQ(tactics_->RefusalOf("Joust"), "");
  TacticCatalogue catalogue;
  oArray<oStringA> listed;
  // The pack spells it "FighterSet": set names match in any letter case.
  listed.Append(oStringA("fighterset"));
  catalogue.SetListedNames(listed);
  Delivery delivery(catalogue);
  overlay_->Visit(&delivery);
  ASSERT_EQ(catalogue.TacticCount(), 2u);  // "Broken" never reaches a ship
  const TacticData* joust = catalogue.FindTactic("Joust");
  ASSERT_NE(joust, nullptr);
  EXPECT_FLOAT_EQ(joust->weight[1], 1.0f);
  EXPECT_FLOAT_EQ(joust->smoothingTime[0], 2.0f);
  EXPECT_EQ(joust->usesAllowed, 3);
  EXPECT_FLOAT_EQ(joust->useWindow, 20.0f);
  EXPECT_EQ(joust->flags, 1);
  EXPECT_EQ(joust->messageId, 9u);
  ASSERT_EQ(joust->conditionCount, 1u);
  EXPECT_EQ(joust->conditions.Get()[0].index, 9);
  // The four bounds are lo, fullLo, fullHi and hi in that order, so "0 100 500 1000" puts 500 in
  // fullHi.
  EXPECT_FLOAT_EQ(joust->conditions.Get()[0].fullHi, 500.0f);
  ASSERT_EQ(joust->interruptingCount, 1u);
  EXPECT_STREQ(joust->interruptingTactics.Get()[0].Get(), "Strafe");
  ASSERT_EQ(joust->abortGroupCount, 1u);
  EXPECT_EQ(joust->abortGroups.Get()[0].conditions.Get()[0].index, 2);
  ASSERT_EQ(joust->manoeuvreCount, 2u);
  EXPECT_STREQ(joust->manoeuvres.Get()[0].name.Get(), "BarrelRoll");
  EXPECT_FLOAT_EQ(joust->manoeuvres.Get()[0].maximumDuration, 3.0f);
  // A manoeuvre written without a name gets a null pointer, not an empty text, so code that reads
  // the name must test for it.
  EXPECT_TRUE(joust->manoeuvres.Get()[1].name.IsNull());

  ASSERT_EQ(catalogue.SetCount(), 1u);
  EXPECT_FLOAT_EQ(catalogue.SetAt(0)->weight[1], 2.0f);
  EXPECT_EQ(catalogue.SetAt(0)->vetoGroupCount, 1u);
  ASSERT_EQ(catalogue.SetTacticsAt(0).Count(), 2u);  // the refused tactic is unknown
  // A set finds only tactics delivered before it, so these entries also show that the visit
  // brought the tactics first. The set's own order is kept, with "Strafe" moving up into the place
  // of "Broken".
  EXPECT_EQ(catalogue.SetTacticsAt(0)[0], joust);
  EXPECT_EQ(catalogue.SetExtraTacticAt(0), catalogue.FindTactic("Strafe"));
}

}  // namespace tactic_pack_test
