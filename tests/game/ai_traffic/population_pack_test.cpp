// A population file on real bytes: a written pack loads through the
// resource system, the file kind checks each item as it arrives and
// refuses a bad one with its reason, and a passed file reads in place.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/ai_traffic/population_file.h"
#include "game/ai_traffic/ship_models.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_visitor.h"
#include "src/core/text/symbol.h"
#include "tests/support/temp_folder.h"
#include "tools/objects/object_pack_compiler.h"

namespace population_pack_test {

// Both items spell out the same 17 words per entry. A flag is one byte, so a U8 and a U16 of zero
// follow it to fill its word, and the entry count is a U16 padded the same way. The second item
// has a good group name and a null limit tag, which the check accepts, so the nan in its middle
// axis is the first fault met.
constexpr char kTraffic[] =
    "<ObjectPack>"
    "<MaintainShipPopulationFile name=\"StandInPiazziTraffic\">"
    "<Block>"
    "<Text>Traders</Text><I32>2</I32><I32>1</I32><I32>3</I32><Text>Ambient</Text>"
    "<F32>4000</F32><F32>2000</F32><F32>4000</F32><F32>1</F32><F32>15</F32><U8>1</U8><U8>0</U8><U16>0</U16>"
    "<Text>Trader</Text><U8>1</U8><U8>0</U8><U16>0</U16><Null/><U32>0</U32>"
    "<Block><Text>Ulmeth</Text><U32>1</U32><F32>0.6</F32><Null/><U32>0</U32>"
    "<Text>Mobrel</Text><U32>2</U32><F32>0.4</F32><Null/><U32>0</U32></Block><U32>2</U32>"
    "</Block><U16>1</U16><U16>0</U16>"
    "</MaintainShipPopulationFile>"
    "<MaintainShipPopulationFile name=\"Broken\">"
    "<Block>"
    "<Text>Traders</Text><I32>2</I32><I32>1</I32><I32>3</I32><Null/>"
    "<F32>4000</F32><F32>nan</F32><F32>4000</F32><F32>1</F32><F32>15</F32><U32>0</U32>"
    "<Null/><U32>0</U32><Null/><U32>0</U32><Null/><U32>0</U32>"
    "</Block><U16>1</U16><U16>0</U16>"
    "</MaintainShipPopulationFile>"
    "</ObjectPack>";

// The population files that passed, by item name.
class Files final : public ResourceVisitor {
 public:
  // Skips resources of another kind and those without data or a name. The verdict is kept under
  // the record's address, so RecordOf must turn the resource's data pointer into the record before
  // Passed is asked.
  bool VisitResource(const char* name, const char*, void* data, const ResourceTypeInfo* type) override {
    const auto* files = dynamic_cast<const PopulationFileType*>(type);
    if (files == nullptr || data == nullptr || name == nullptr) return true;
    const void* record = CheckedResourceType::RecordOf(data);
    if (files->Passed(record)) passed[name] = static_cast<const ShipPopulationFile*>(record);
    return true;
  }
  // Points into the loaded resource data and owns nothing, so the entries are good only while the
  // overlay stays mounted.
  std::map<std::string, const ShipPopulationFile*> passed;
};

class PopulationPackTest : public ::testing::Test {
 protected:
  // The order matters: the file kind has to exist before the overlay is mounted, because items are
  // checked while they load, and the pack has to be on disk by then too. The root folder is set to
  // the temporary folder so that the plain name "Traffic" leads to the written pack.
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    oSymbolTable::Acquire();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    oStringA root;
    NormalisePath(root, oStringA((temp_.Path() + "/").c_str()));
    ResourceManager::Get()->rootFolder = root;
    type_ = std::make_unique<PopulationFileType>();
    // A failed ASSERT inside Write returns from Write alone, so this wrapper is what stops SetUp
    // from mounting a pack that was not written.
    ASSERT_NO_FATAL_FAILURE(Write());
    node_ = ResourceSystem::NewOverlayNode(1);
    ASSERT_NE(node_, nullptr);
    overlay_ = MountOverlay(node_, 0, "Traffic");
    ASSERT_NE(overlay_, nullptr);
    // Loading advances only as the queue is processed. State 1 keeps the loop going and 2 is the
    // loaded state. The limit of 1000 turns makes a stuck load fail the next line instead of
    // hanging the test.
    for (int turn = 0; turn < 1000 && overlay_->GetLoadState() == 1; ++turn) ResourceManager::Get()->ProcessQueue();
    ASSERT_EQ(overlay_->GetLoadState(), 2);
  }
  // Writes the pack the test mounts as "Traffic".
  virtual void Write() {
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(CompileObjectPack(kTraffic, out, &error)) << error;
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/Traffic"));
  }
  // Runs even when SetUp stopped early, hence the null test on the node. The queue gets one more
  // turn after the release, while the file kind and the resource system still exist, and then the
  // systems go down in the reverse of their starting order.
  void TearDown() override {
    if (node_ != nullptr) {
      UnmountOverlay(node_, 0, &overlay_);
      node_->Release();
      ResourceManager::Get()->ProcessQueue();
    }
    // Reset by hand because the member's own destructor would run after the resource system has
    // shut down.
    type_.reset();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }

  test_support::TempFolder temp_{"traffic_"};
  std::unique_ptr<PopulationFileType> type_;
  ResourceOverlayNode* node_ = nullptr;
  ResourceOverlay* overlay_ = nullptr;
};

TEST_F(PopulationPackTest, TheLoadedFileReadsInPlaceAndABrokenOneIsRefusedWithItsReason) {
  // The refusal was recorded while SetUp loaded the pack; nothing in this test calls the check.
  EXPECT_EQ(type_->RefusalOf("Broken"), "an ellipsoid axis is not finite");
  EXPECT_EQ(type_->RefusalOf("StandInPiazziTraffic"), "");
  Files files;
  overlay_->Visit(&files);
  EXPECT_EQ(files.passed.count("Broken"), 0u);
  ASSERT_EQ(files.passed.count("StandInPiazziTraffic"), 1u);
  // The count is asserted first because the map's operator[] would add a null pointer for a
  // missing name, and this line would then dereference it.
  const ShipPopulationFile& file = *files.passed["StandInPiazziTraffic"];
  ASSERT_EQ(file.count, 1u);
  const ShipPopulationEntry& entry = file.entries.Get()[0];
  EXPECT_STREQ(entry.groupName.Get(), "Traders");
  EXPECT_EQ(entry.basePopulation, 2);
  EXPECT_EQ(entry.randomPopulation, 1);
  EXPECT_EQ(entry.spawnsPerCycle, 3);
  EXPECT_STREQ(entry.limitTag.Get(), "Ambient");
  EXPECT_EQ(entry.ellipsoid[1], 2000.0f);
  EXPECT_EQ(entry.interval, 15.0f);
  EXPECT_EQ(entry.startDelayed, 1u);
  EXPECT_STREQ(entry.role.Get(), "Trader");
  EXPECT_EQ(entry.hyperspaceArrival, 1u);
  ASSERT_EQ(entry.choiceCount, 2u);
  // Reading the second choice also proves the size of a choice, as a wrong stride would land on
  // another word.
  EXPECT_STREQ(entry.choices.Get()[1].model.Get(), "Mobrel");
  EXPECT_EQ(entry.choices.Get()[1].shipCount, 2u);
  // 0.6 has no exact float value, so it is compared with a tolerance, while whole numbers such as
  // 2000 are compared exactly.
  EXPECT_FLOAT_EQ(entry.choices.Get()[0].weight, 0.6f);
}

// The stand-in Piazzi population as the build compiled it: the data unit
// of its item.
class StandInTrafficTest : public PopulationPackTest {
 protected:
  // Copies the built files under the name "Traffic", so the inherited SetUp mounts them without
  // any change.
  void Write() override {
    for (const char* extension : {".ovl", ".ovs"}) {
      std::ifstream in(std::string(STANDIN_ITEMS_DATA) + "/Win32/Items/StandInPiazziTraffic/Data" + extension,
                       std::ios::binary);
      if (!in) {
        // The .ovl file must exist, and its absence ends the copy with a failure. For .ovs the
        // assertion holds and the loop moves on, so a pack without that file is accepted.
        ASSERT_STRNE(extension, ".ovl") << "the stand-in Piazzi population was not built";
        continue;
      }
      std::ofstream out(temp_.Path() + "/Traffic" + extension, std::ios::binary);
      out << in.rdbuf();
    }
  }
};

TEST_F(StandInTrafficTest, ThePiazziFileHoldsPilotedTradersAndAPolicePatrolByRole) {
  EXPECT_EQ(type_->RefusalOf("StandInPiazziTraffic"), "");
  Files files;
  overlay_->Visit(&files);
  ASSERT_EQ(files.passed.count("StandInPiazziTraffic"), 1u);
  const ShipPopulationFile& file = *files.passed["StandInPiazziTraffic"];
  ASSERT_EQ(file.count, 2u);
  const ShipPopulationEntry* entries = file.entries.Get();
  EXPECT_STREQ(entries[0].groupName.Get(), "StandInTraders");
  EXPECT_EQ(entries[0].interval, 15.0f);
  EXPECT_EQ(entries[0].spawnsPerCycle, 3);
  ASSERT_EQ(entries[0].choiceCount, 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    const ShipPopulationChoice& choice = entries[0].choices.Get()[i];
    EXPECT_STREQ(choice.model.Get(), i == 0 ? "Ulmeth" : "Mobrel");
    // Each trader gets a pilot of its role.
    ASSERT_EQ(choice.customisationCount, 1u);
    // The list holds references, not the records themselves, so one Get reaches the list and a
    // second one follows its first item.
    const uint32_t* pilot = choice.customisations.Get()[0].Get();
    ASSERT_NE(pilot, nullptr);
    EXPECT_EQ(pilot[0], 0x83749BFDu);
  }
  // The police draw their model by their role.
  EXPECT_STREQ(entries[1].groupName.Get(), "StandInPolice");
  EXPECT_EQ(entries[1].interval, 60.0f);
  EXPECT_STREQ(entries[1].role.Get(), "Police Patrol Station");
  // An entry with no choices still passes the check.
  EXPECT_EQ(entries[1].choiceCount, 0u);
}

// Every model a role's table names is a prototype of the stand-in traffic
// set, and so is its supercruise form.
TEST(StandInTrafficModels, EveryRoleModelAndItsSupercruiseFormIsInTheTrafficSet) {
  std::ifstream in(std::string(STANDIN_TRAFFIC_SOURCE), std::ios::binary);
  ASSERT_TRUE(in) << STANDIN_TRAFFIC_SOURCE;
  // The extra parentheses round the first iterator keep this from being parsed as a function
  // declaration.
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* role :
       {"Trader", "Smuggler", "Bounty Hunter", "Miner", "Pirate", "Police", "Military", "Commuter"}) {
    for (bool supercruise : {false, true}) {
      const std::vector<ShipModelWeight> models = ChooseShipModelsForRole(role, supercruise);
      // An empty list would let the loop below pass without checking a single model.
      ASSERT_FALSE(models.empty()) << role;
      for (const ShipModelWeight& model : models) {
        // This is a plain text search, so the attribute order and spacing in the source must match
        // exactly. The quote after the model name stops a longer name that merely begins with it
        // from counting as a match.
        const std::string name = std::string("<Prototype name=\"") + model.model.Text() + "\" like=\"StandInAIShip\"";
        EXPECT_NE(source.find(name), std::string::npos) << role << ": " << model.model.Text();
      }
    }
  }
}

}  // namespace population_pack_test
