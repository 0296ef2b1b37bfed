#include "tools/itemdump/item_dump.h"

#include <gtest/gtest.h>

#include <string>

#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_system.h"

namespace {

class ItemDump : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
  }
  void TearDown() override {
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
  }
};

TEST_F(ItemDump, ShowsTheStandInSetsItemsChainMissingFileAndParkedUnits) {
  oStringA root;
  NormalisePath(root, oStringA(STANDIN_ITEMS_DATA));
  std::string out, error;
  ASSERT_TRUE(DumpItems(root, &out, &error)) << error;
  const char* expected[] = {
      "item Gold key ",
      " $Gold_name; $Gold_longname; $Gold_info;\n",
      "$StandInThruster_longname; 2E",
      "Waiting for ItemData StandInChainTop (loaded)\n"
      "    Dependency: StandInChainMid (loaded)\n"
      "        Dependency: StandInChainBase (loaded)\n",
      "Waiting for ItemData StandInMissingData (processing:dead ",
      "Waiting for ItemData Grain (loaded)\n",
      "parked 0 Grain\n",
      "event MissingItemData filename=",
  };
  for (const char* text : expected) {
    SCOPED_TRACE(text);
    EXPECT_NE(out.find(text), std::string::npos) << out;
  }
  EXPECT_EQ(out.find("parked 0 StandInMissingData"), std::string::npos);
  EXPECT_EQ(out.find("refused"), std::string::npos);
}

TEST_F(ItemDump, AnEmptyRootBuildsAnEmptyDatabase) {
  std::string out, error;
  ASSERT_TRUE(DumpItems(oStringA("/nonexistent-item-root"), &out, &error)) << error;
  EXPECT_EQ(out.rfind("items 0\n", 0), 0u);
}

}  // namespace
