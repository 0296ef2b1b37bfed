#include "game/items/item_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "game/items/item_load_waits.h"
#include "item_fixture.h"
#include "src/core/resource/resource_visitor.h"
#include "src/core/text/hex.h"

namespace items_test {
namespace {

class ItemDataTest : public ItemWorld {
 protected:
  // Top -> Mid -> Base, each with its data; Plain without a folder; Lost
  // whose file is missing; Broken whose file is not a packed file.
  void BuildSet() {
    WritePack("Win32/Items/Set_Instance", "<ObjectPack>" + Item("Top", "Top", {"Mid"}) + Item("Mid", "Mid", {"Base"}) +
                                              Item("Base", "Base") + Item("Plain", nullptr) + Item("Lost", "Lost") +
                                              Item("Broken", "Broken") + "</ObjectPack>");
    WriteItemData("Top");
    WriteItemData("Mid");
    WriteItemData("Base");
    WriteJunk("Win32/Items/Broken/Data.ovl");
    ASSERT_NO_FATAL_FAILURE(Build());
  }
  ItemData* Unit(const char* name) { return static_cast<ItemData*>(database_->FindItem(name).Entry()->dataUnit); }
  std::string State(const ItemDataRef& ref) { return ItemData::DescribeState(ref).Text(); }
};

TEST_F(ItemDataTest, AChainLoadsDependenciesFirstAndTheWaitTextShowsEveryLevel) {
  ASSERT_NO_FATAL_FAILURE(BuildSet());
  ItemHandle top = database_->FindItem("Top");
  ItemDataRef ref = top.GetDataRef();
  EXPECT_STREQ(ref.GetDataPath().Text(), "Win32/Items/Top/Data");
  EXPECT_EQ(State(ref), "unloaded");
  EXPECT_EQ(DescribeItemDataWait(top, ref), oStringA("Waiting for ItemData Top (unloaded)\n"
                                                     "    Dependency: Mid (unloaded)\n"
                                                     "        Dependency: Base (unloaded)"));
  database_->UpdateAll();  // Top starts and references Mid
  EXPECT_EQ(Unit("Top")->State(), ItemData::kLoading);
  EXPECT_FALSE(ref.IsLoaded());
  ReadinessReporter reporter(true);
  EXPECT_FALSE(AppendItemDataWait(&reporter, top, ref));
  EXPECT_EQ(reporter.Text().Find("Waiting for ItemData Top (processing:"), 0);

  Frames(8);
  EXPECT_TRUE(ref.IsLoaded());
  EXPECT_EQ(State(ref), "loaded");
  EXPECT_EQ(Unit("Base")->State(), ItemData::kLoaded);
  // The unit's node holds its own overlay and its dependency's.
  EXPECT_NE(Unit("Top")->Node()->Slot(ItemData::kOwnSlot), nullptr);
  EXPECT_EQ(Unit("Top")->Node()->Slot(ItemData::kFirstDependencySlot), Unit("Mid")->LiveOverlay());
  EXPECT_EQ(DescribeItemDataStateWait(ref), oStringA("Waiting for ItemData (loaded)"));
}

TEST_F(ItemDataTest, ALoadedUnitDeliversTheResourcesOfItsOwnData) {
  struct Names final : public ResourceVisitor {
    bool VisitResource(const char* name, const char*, void* data, const ResourceTypeInfo*) override {
      if (data != nullptr) seen.push_back(name);
      return true;
    }
    std::vector<std::string> seen;
  };
  ASSERT_NO_FATAL_FAILURE(BuildSet());
  ItemDataRef ref = database_->FindItem("Top").GetDataRef();
  Names before;
  ref.DeliverResources(&before);
  EXPECT_TRUE(before.seen.empty());
  Frames(8);
  ASSERT_TRUE(ref.IsLoaded());
  Names after;
  ref.DeliverResources(&after);
  EXPECT_EQ(after.seen, std::vector<std::string>{"TopLook"});
  ItemDataRef().DeliverResources(&after);  // the empty reference delivers nothing
  EXPECT_EQ(after.seen.size(), 1u);
}

TEST_F(ItemDataTest, AnItemWithoutFolderLoadsWithoutAFile) {
  ASSERT_NO_FATAL_FAILURE(BuildSet());
  ItemDataRef ref = database_->FindItem("Plain").GetDataRef();
  EXPECT_TRUE(ref.GetDataPath().IsEmpty());
  Frames(2);
  EXPECT_TRUE(ref.IsLoaded());
  EXPECT_EQ(Unit("Plain")->LiveOverlay(), nullptr);
}

TEST_F(ItemDataTest, MissingAndBrokenFilesAreReportedAndCountAsDead) {
  ASSERT_NO_FATAL_FAILURE(BuildSet());
  const std::string lost = HexEncodeString(oStringA("Win32/Items/Lost/Data.ovl")).Text();
  ASSERT_FALSE(telemetry_.events.empty());
  EXPECT_EQ(telemetry_.events[0].first, "MissingItemData");
  EXPECT_EQ(telemetry_.events[0].second, "filename=" + lost);
  EXPECT_EQ(telemetry_.events.size(), 1u);  // only the missing file, once
  telemetry_.events.clear();

  for (const char* name : {"Lost", "Broken"}) {
    SCOPED_TRACE(name);
    ItemDataRef ref = database_->FindItem(name).GetDataRef();
    database_->UpdateAll();  // starts the load
    ResourceManager::Get()->ProcessQueue();
    EXPECT_EQ(State(ref).rfind("processing:dead ", 0), 0u) << State(ref);
    database_->UpdateAll();  // sees the failure, reports it, unloads
    ASSERT_FALSE(telemetry_.events.empty());
    EXPECT_EQ(telemetry_.events.back().first, "ItemDataDeadOverlay");
    const std::string file = HexEncodeString(oStringA::FromFormat("Win32/Items/%s/Data.ovl", name)).Text();
    EXPECT_EQ(telemetry_.events.back().second.rfind("filename=" + file + "&reason=", 0), 0u);
    EXPECT_EQ(Unit(name)->State(), ItemData::kUnloaded);
    EXPECT_FALSE(ref.IsLoaded());
  }
}

TEST_F(ItemDataTest, ReleasedUnitsUnloadAtTheNextVisitUnlessHeldOrTakenAgain) {
  ASSERT_NO_FATAL_FAILURE(BuildSet());
  ItemHandle base = database_->FindItem("Base");
  ItemDataRef ref = base.GetDataRef();
  Frames(3);
  ASSERT_TRUE(ref.IsLoaded());

  // Released and taken again before the visit: stays loaded.
  ref.Reset();
  ref = base.GetDataRef();
  Frames(2);
  EXPECT_EQ(Unit("Base")->State(), ItemData::kLoaded);

  // Unloads held: stays loaded until the hold ends.
  database_->HoldUnloads(true);
  ref.Reset();
  Frames(2);
  EXPECT_EQ(Unit("Base")->State(), ItemData::kLoaded);
  EXPECT_FALSE(database_->IsIdle());
  database_->HoldUnloads(false);
  Frames(1);
  EXPECT_EQ(Unit("Base")->State(), ItemData::kUnloaded);
  Frames(1);
  EXPECT_EQ(database_->Manager().PendingCount(), 0u);  // units at rest leave the visit set
  base.Reset();
  EXPECT_TRUE(database_->IsIdle());
}

TEST_F(ItemDataTest, ParkedOverlaysComeBackWithoutReopeningAndGoByPeakUse) {
  ASSERT_NO_FATAL_FAILURE(BuildSet());
  database_->RegisterReleaser();
  ItemHandle base = database_->FindItem("Base");
  ItemHandle mid = database_->FindItem("Mid");
  {
    ItemDataRef once = base.GetDataRef();
    std::vector<ItemDataRef> many(11, mid.GetDataRef());  // peak use 12 (the dependency adds none yet)
    Frames(4);
    ASSERT_TRUE(once.IsLoaded());
    ASSERT_TRUE(many[0].IsLoaded());
    EXPECT_EQ(Unit("Base")->PeakUseCount(), 2);  // this reference and Mid's
    EXPECT_GT(Unit("Mid")->PeakUseCount(), 10);
  }
  ResourceOverlay* parked = Unit("Base")->LiveOverlay();
  Frames(2);
  EXPECT_EQ(Unit("Base")->State(), ItemData::kUnloaded);
  EXPECT_EQ(Unit("Base")->ParkingIndex(), 0);
  EXPECT_EQ(Unit("Mid")->ParkingIndex(), 1);
  EXPECT_EQ(database_->Manager().ParkedUnits(0), std::vector<ItemData*>{Unit("Base")});

  ItemDataRef again = base.GetDataRef();
  Frames(2);
  EXPECT_TRUE(again.IsLoaded());
  EXPECT_EQ(Unit("Base")->LiveOverlay(), parked);  // the same open overlay
  EXPECT_EQ(Unit("Base")->ParkingIndex(), -1);
}

TEST_F(ItemDataTest, WithoutTheReleaserNothingIsParked) {
  ASSERT_NO_FATAL_FAILURE(BuildSet());
  {
    ItemDataRef ref = database_->FindItem("Base").GetDataRef();
    Frames(3);
  }
  Frames(1);
  EXPECT_EQ(Unit("Base")->ParkingIndex(), -1);
  EXPECT_EQ(Unit("Base")->LiveOverlay(), nullptr);
}

// Dropped without its shutdown phase (a forced teardown) while its
// releaser is registered and a chain of units is loaded with nobody using
// it: the units unloaded on the way out are closed, not parked, so no
// destroyed unit stays linked in a parking list for the manager to walk
// after it, and every overlay is let go.
TEST_F(ItemDataTest, ADatabaseDroppedWithoutItsShutdownClosesItsLoadedUnits) {
  ASSERT_NO_FATAL_FAILURE(BuildSet());
  database_->RegisterReleaser();
  ItemDataRef top = database_->FindItem("Top").GetDataRef();
  Frames(6);
  ASSERT_TRUE(top.IsLoaded());
  std::vector<ResourceOverlay*> overlays;
  for (const char* name : {"Top", "Mid", "Base"}) {
    ResourceOverlay* overlay = Unit(name)->LiveOverlay();
    ASSERT_NE(overlay, nullptr) << name;
    overlay->AddRef();
    overlays.push_back(overlay);
  }
  top.Reset();
  database_.reset();
  for (ResourceOverlay* overlay : overlays) {
    EXPECT_EQ(overlay->RefCount(), 1) << "only the test's reference is left";
    overlay->Release();
  }
}

TEST_F(ItemDataTest, ReleaseMemoryEvictsFromTheListsTheRequestNames) {
  ASSERT_NO_FATAL_FAILURE(BuildSet());
  database_->RegisterReleaser();
  {
    ItemDataRef top = database_->FindItem("Top").GetDataRef();
    Frames(8);
    ASSERT_TRUE(top.IsLoaded());
  }
  Frames(3);
  ItemDataManager& manager = database_->Manager();
  ASSERT_EQ(manager.ParkedUnits(0).size(), 3u);  // no graphics memory: list 0

  const ItemMemoryAmounts none = manager.ReleaseMemory({0, 0});
  EXPECT_EQ(none.main + none.graphics, 0u);
  EXPECT_EQ(manager.ParkedUnits(0).size(), 3u);

  // Graphics memory only: lists 2 and 3 are empty, so nothing goes.
  manager.ReleaseMemory({0, 1});
  EXPECT_EQ(manager.ParkedUnits(0).size(), 3u);

  // Main memory: from the head of list 0, oldest first.
  const ItemData* oldest = manager.ParkedUnits(0)[0];
  const ItemMemoryAmounts freed = manager.ReleaseMemory({1, 0});
  EXPECT_EQ(freed.main, oldest->StaticMainMemory());
  EXPECT_EQ(oldest->ParkingIndex(), -1);
  manager.ReleaseMemory({0xFFFFFFFFu, 0});
  EXPECT_TRUE(manager.ParkedUnits(0).empty());
}

TEST_F(ItemDataTest, CopiedReferencesCountAndEmptyOnesSayUnloaded) {
  ASSERT_NO_FATAL_FAILURE(BuildSet());
  ItemDataRef empty;
  EXPECT_EQ(State(empty), "unloaded");
  EXPECT_TRUE(empty.GetDataPath().IsEmpty());
  ItemDataRef a = database_->FindItem("Plain").GetDataRef();
  ItemDataRef b(a);
  ItemDataRef c;
  c = b;
  EXPECT_EQ(Unit("Plain")->UseCount(), 3);
  c = empty;
  EXPECT_EQ(Unit("Plain")->UseCount(), 2);
  EXPECT_EQ(DescribeItemWait(ItemHandle()), oStringA("Waiting for ItemData "));
}

// A data unit of the caller's own kind, as test worlds hand out.
class OwnUnit final : public ItemDataUnit {
 public:
  void AddRef() override {}
  void Release() override {}
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path; }
  bool loaded = false;
  oStringA path;
};

TEST(ItemDataStateTest, AUnitOfAnotherKindIsDescribedByWhetherItIsLoaded) {
  OwnUnit unit;
  const ItemDataRef ref(&unit);
  EXPECT_EQ(ItemData::DescribeState(ref), oStringA("unloaded"));
  unit.loaded = true;
  EXPECT_EQ(ItemData::DescribeState(ref), oStringA("loaded"));
}

TEST_F(ItemDataTest, DependencyCyclesEndAtTheFirstRepeat) {
  WritePack("Win32/Items/Loop_Instance",
            "<ObjectPack>" + Item("Ring", nullptr, {"Link"}) + Item("Link", nullptr, {"Ring"}) + "</ObjectPack>");
  ASSERT_NO_FATAL_FAILURE(Build());
  ItemHandle ring = database_->FindItem("Ring");
  ItemDataRef ref = ring.GetDataRef();
  Frames(4);
  EXPECT_FALSE(ref.IsLoaded());
  EXPECT_EQ(DescribeItemDependencies(ring, "Dependency: "),
            oStringA("\n    Dependency: Link (processing:loaded)\n        Dependency: Ring (processing:loaded)"));
  // The two units hold each other: the database can only be dropped.
  ref.Reset();
  ring.Reset();
  EXPECT_FALSE(database_->TearDown(nullptr));
  database_.reset();
}

}  // namespace
}  // namespace items_test
