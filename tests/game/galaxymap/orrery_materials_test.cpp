// The orrery's package as the client meets it: the "Kilnstar" item's data
// unit from the stand-in item set, mounted in a node that an item database
// hands out as the item's data scope, over the stand-in effects archive.
// The orrery waits for the unit, then makes its seven render items; each
// name the stand-in orrery block gives (StandInBase.xml) is a material of
// the unit over the sphere or the line effect.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/fragment_material.h"
#include "galaxy/sectors/system_request.h"
#include "game/galaxymap/map_render_items.h"
#include "game/galaxymap/star_system_orrery.h"
#include "src/core/file/path.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/engine/renderer/material_test_support.h"

namespace orrery_materials_test {
namespace {

// The stand-in block's names, in the block's order.
const char* const kNames[StarSystemOrrery::kResourceCount] = {
    "StandInOrreryHighlights", "StandInOrreryLines1",  "StandInOrreryLines2", "StandInOrreryLines3",
    "StandInOrreryOrbits",     "StandInOrreryPlanets", "StandInOrreryStars"};

class Graphics final : public graphics_test::NullGraphicsManager {
 public:
  // The pipeline counts as ready from the start, so the waits the test reads come from the item's
  // unit and then from the UI movie.
  bool IsPipelineReady() const override { return true; }
};

// An item database that knows "Kilnstar", its unit loaded when told, its
// data scope the mounted node.
class KilnstarItems final : public IItemDatabase {
 public:
  // The unit is a plain member of the database and lives as long as the fixture, so AddRef and
  // Release count nothing and a handle to it must not outlive the test.
  class Unit final : public ItemDataUnit {
   public:
    void AddRef() override {}
    void Release() override {}
    bool IsLoadedDeep() const override { return loaded; }
    const oStringA& DataPath() const override { return path; }
    ResourceObject* DataScope() const override { return scope; }
    oStringA path = oStringA("Win32/Items/Kilnstar/Data");
    // Not owned here: SetUp points it at the mounted node, and TearDown releases that node itself.
    ResourceObject* scope = nullptr;
    bool loaded = false;
  };
  // The key comes from the same ItemKeyOfName that FindItem uses, so a lookup by name and one by
  // key reach the same entry.
  KilnstarItems() {
    entry.name = oStringA(StarSystemOrrery::kItem);
    entry.key = ItemKeyOfName(StarSystemOrrery::kItem);
    entry.dataUnit = &unit;
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  // Every name lookup ends here too; a key other than the one entry's gives an empty handle.
  ItemHandle FindItemByKey(uint32_t key) const override {
    return key == entry.key ? ItemHandle::FromEntry(&entry) : ItemHandle();
  }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override { return FindItemByKey(ItemKeyOfName(name)); }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  Unit unit;
  // Mutable because the const lookups hand out a handle made from this entry's address.
  mutable ItemEntry entry;
};

class OrreryMaterialsTest : public material_test::MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    node = ResourceSystem::NewOverlayNode(4);
    ASSERT_NE(node, nullptr);
    oStringA base;
    NormalisePath(base, oStringA((std::string(STANDIN_ITEMS_DATA) + "/Win32/Items/Kilnstar/Data").c_str()));
    overlay = MountOverlay(node, 1, base.Text());
    ASSERT_NE(overlay, nullptr);
    // State 1 keeps the queue turning. The limit of 100 turns makes a stuck load fail at the next
    // assertion, with the load's note, instead of hanging the test.
    for (int turn = 0; turn < 100 && overlay->GetLoadState() == 1; ++turn) ResourceManager::Get()->ProcessQueue();
    ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
    items.unit.scope = node;
  }
  // Runs even when SetUp stopped at a failed assertion, hence the null checks. The orrery goes
  // first because it was built over the block and uses the items; then the block is freed, and
  // only then is the package unmounted and its node released.
  void TearDown() override {
    orrery.reset();
    if (block_ != nullptr) ResourceArena::Get()->Free(block_);
    if (node != nullptr) {
      UnmountOverlay(node, 1, &overlay);
      ResourceManager::Get()->ProcessQueue();
      node->Release();
      node = nullptr;
    }
    ResourceSystem::ResolvePendingRefs();
    MaterialTest::TearDown();
  }
  // The orrery over a block naming the stand-in resources.
  StarSystemOrrery& Make() {
    // Layout of the block: zeroed bytes up to kFirstResourceSlot, one four-byte slot per resource,
    // then the names one after another. With seven resources the first name starts 28 bytes after
    // the first slot. Call Make once per test, since block_ keeps a single allocation for TearDown
    // to free.
    std::vector<uint8_t> bytes(StarSystemOrrery::kFirstResourceSlot + 4 * StarSystemOrrery::kResourceCount, 0);
    std::vector<uint32_t> at;
    for (const char* name : kNames) {
      // Noted before the name is appended, so it is the name's distance from the block's start;
      // the arena address is not known yet.
      at.push_back(static_cast<uint32_t>(bytes.size()));
      // The extra byte copies the terminating zero, which separates one name from the next.
      bytes.insert(bytes.end(), name, name + std::strlen(name) + 1);
    }
    block_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(bytes.size(), 16));
    std::memcpy(block_, bytes.data(), bytes.size());
    const uint32_t base = ResourceArena::Get()->OffsetOf(block_);
    for (size_t i = 0; i < at.size(); ++i) {
      // A slot holds the name's offset within the arena, not within the block, so the block's own
      // arena offset is added once it has been allocated.
      const uint32_t slot = base + at[i];
      std::memcpy(block_ + StarSystemOrrery::kFirstResourceSlot + 4 * i, &slot, 4);
    }
    orrery = std::make_unique<StarSystemOrrery>(nullptr, block_);
    orrery->SetDataBytes(static_cast<uint32_t>(bytes.size()));
    StarSystemOrrery::Services services;
    services.graphics = &graphics;
    services.items = &items;
    // The services must be in place before OnAttached.
    orrery->UseServices(services);
    orrery->OnAttached();
    return *orrery;
  }

  Graphics graphics;
  KilnstarItems items;
  ResourceOverlayNode* node = nullptr;
  ResourceOverlay* overlay = nullptr;
  std::unique_ptr<StarSystemOrrery> orrery;

 private:
  uint8_t* block_ = nullptr;
};

TEST_F(OrreryMaterialsTest, TheStandInBlocksNamesAreTheKilnstarItemsSphereAndLineMaterials) {
  StarSystemOrrery& made = Make();
  ReadinessReporter loading(true);
  EXPECT_FALSE(made.ReadinessPhase1(loading));
  // Finding the text at position 0 makes this a check of the beginning only; whatever follows the
  // item's name is free to change.
  EXPECT_EQ(std::string(loading.Text().Text()).rfind("Waiting for ItemData Kilnstar", 0), 0u) << loading.Text().Text();
  EXPECT_EQ(made.Item(0), nullptr);

  // Nothing but this flag differs between the two calls. The second still answers false, now
  // because of the movie, yet the render items already exist by then.
  items.unit.loaded = true;
  ReadinessReporter movie(true);
  EXPECT_FALSE(made.ReadinessPhase1(movie));
  EXPECT_STREQ(movie.Text().Text(), "Delayed by UI movie 'GalaxyMapUI' (Loading)");
  for (uint32_t i = 0; i < StarSystemOrrery::kResourceCount; ++i) {
    SCOPED_TRACE(kNames[i]);
    const bool sphere =
        i == StarSystemOrrery::kHighlights || i == StarSystemOrrery::kPlanets || i == StarSystemOrrery::kStars;
    ASSERT_NE(made.Item(i), nullptr);
    // Checked both ways: a sphere resource must give an InstancedSphereItem, and the lines and
    // orbits must not.
    EXPECT_EQ(dynamic_cast<InstancedSphereItem*>(made.Item(i)) != nullptr, sphere);
    // Looked up in the mounted node, the same scope the unit hands to the orrery.
    FragmentMaterial* material = FragmentMaterialHandle::FromName(kNames[i], node, true).Data();
    ASSERT_NE(material, nullptr) << "the unit holds the material";
    EXPECT_STREQ(material->EffectNameText(), sphere ? "StandInOrrerySphere" : "StandInOrreryLine");
    EXPECT_STREQ(material->TechniqueNameText(), "Main");
  }
}

}  // namespace
}  // namespace orrery_materials_test
