// The permit registry: the two tokens with the name as stored, one id as
// a system and as a region permit, case-blind names, nothing found before
// the package is walked, records refused by their checks, and the stand-in
// package's two permits.
#include "game/factions/permit_registry_component.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/factions/faction_module.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/arena_data_block.h"

namespace {

// The name is placed unchanged between "$Permit_" and "_Name;" or "_Denied;", so its space, hyphen
// and capitals must survive. Lookups ignore case, but a token built from a folded name would no
// longer match these strings.
TEST(PermitRecordTest, TokensKeepTheNameAsStored) {
  const PermitRecord record(3, oStringA("Stand-In Core"), true);
  EXPECT_STREQ(record.nameToken.Text(), "$Permit_Stand-In Core_Name;");
  EXPECT_STREQ(record.deniedToken.Text(), "$Permit_Stand-In Core_Denied;");
  EXPECT_EQ(record.region, 1);
}

struct PermitBlock {
  uint32_t start;
  uint32_t size;
};
// The lower bound is tested first because the subtraction is unsigned: an offset below start would
// wrap to a huge number. An offset outside the block gets an empty span, while one inside gets the
// whole block, not the part left after the offset.
ArenaBlockSpan PermitBlockOf(const void* context, uint32_t offset) {
  const auto* block = static_cast<const PermitBlock*>(context);
  if (offset < block->start || offset - block->start >= block->size) return {};
  return {block->start, block->size};
}

TEST(PermitRecordTest, RecordsNeedElevenBytesAndATerminatedName) {
  ASSERT_EQ(ResourceArena::Start(4), ResourceArena::StartResult::kStarted);
  {
    // The inner scope destroys the data block before the arena is stopped below it.
    ArenaDataBlock data(64);
    const uint32_t base = data.Text("Vazodo");  // bytes 0-6
    const PermitBlock block{base, 64};
    const ArenaItemChecker checker(&PermitBlockOf, &block);
    // Writes just the name offset, the first four bytes of a record. The highest write in the
    // table is at base + 56 to 59, so the bytes at base + 60 keep their value through all the
    // cases.
    auto put = [&](uint32_t at, uint32_t value) { std::memcpy(Ptr32<uint8_t>::FromOffset(at).Get(), &value, 4); };
    // Fills the block's last four bytes with non-zero characters, so a name starting at base + 60
    // reaches the block's end without a terminator.
    std::memset(Ptr32<uint8_t>::FromOffset(base + 60).Get(), 'x', 4);
    const struct {
      const char* what;
      uint32_t at, name;
      bool ok;
    } cases[] = {{"sound", base + 8, base, true},
                 {"ends at the block's end", base + 52, base, true},
                 {"runs past it", base + 56, base, false},
                 {"null name", base + 8, 0, false},
                 {"unterminated name", base + 8, base + 60, false}};
    // A record at base + 52 has 12 bytes left in the 64-byte block, enough for eleven; one at base
    // + 56 has 8 and must be refused.
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      put(c.at, c.name);
      EXPECT_EQ(CheckPermitResource(c.at, checker, nullptr), c.ok);
    }
  }
  ResourceArena::Stop();
}

class PermitWorld : public object_test::ObjectWorld {
 protected:
  // The arena that is running after the base set-up is stopped before the resource system is
  // initialised with its own size. The permit module is registered last, and TearDown undoes these
  // steps in reverse.
  void SetUp() override {
    ObjectWorld::SetUp();
    ResourceArena::Stop();
    oSymbolTable::Acquire();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    RegisterPermitModule();
  }
  void TearDown() override {
    // The handle is unset when a test failed before it made its world; there is then nothing to
    // kill.
    if (world_.IsSet()) {
      world_.KillObject(0);
      // Killing takes effect over later passes, so wait until no object is left before freeing the
      // prototypes and the path text it was built from.
      PassUntil([&] { return system_->ObjectCount() == 0; });
    }
    world_.Reset();
    data_.reset();
    prototypes_.clear();
    // Lets the resource manager work off what the dead world left queued while the resource system
    // still exists.
    ResourceManager::Get()->ProcessQueue();
    UnregisterPermitModule();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    oSymbolTable::ReleaseGlobal();
    // SetUp stopped the base fixture's arena, so one is started again before the base tear-down
    // runs.
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ObjectWorld::TearDown();
  }
  // Builds a world object with the registry as its one added component. A null path leaves the
  // record's third word 0, which means no package. The result is null if the object was not
  // created, so callers check it before use.
  PermitRegistryComponent* MakeWorld(const char* path) {
    // Held by the fixture rather than locally, since the record carries just an offset to the path
    // text and the text must outlive this call.
    data_ = std::make_unique<ArenaDataBlock>(256);
    uint32_t record[3] = {0, 0, path != nullptr ? data_->Text(path) : 0};
    prototypes_.push_back(std::make_unique<ObjectPrototype>("World"));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(PermitRegistryComponent::kClassKey, record, sizeof record));
    world_ = Create(*prototypes_.back());
    GameObject* object = GameObject::FromHandle(world_);
    if (object == nullptr) return nullptr;
    // The cast goes through the interface first, because the queried pointer is that of the
    // interface; the second cast then adjusts it to the start of the component.
    return static_cast<PermitRegistryComponent*>(
        static_cast<IPermitRegistry*>(object->QueryInterface(InterfaceIdFor<IPermitRegistry>())));
  }
  // The resource queue is processed on every pass, as loading the package depends on it. Running
  // out of passes is not reported here, so the test itself must check that the world is live.
  void GoLive() {
    GameObject::FromHandle(world_)->GoLive();
    PassUntil(
        [&] {
          ResourceManager::Get()->ProcessQueue();
          return world_.IsLive();
        },
        2000);
  }

  std::unique_ptr<ArenaDataBlock> data_;
  GameObjectHandle world_;
};

TEST_F(PermitWorld, TheStandInPermitsShareAnIdAcrossTheTwoMapsAndAreFoundOnlyOnceWalked) {
  oStringA root;
  NormalisePath(root, oStringA(STANDIN_FACTIONS_DATA "/"));
  // The package path given to MakeWorld is relative, so the root folder has to be set before the
  // world starts to load.
  ResourceManager::Get()->rootFolder = root;
  PermitRegistryComponent* permits = MakeWorld("Factions/StandInFactions");
  ASSERT_NE(permits, nullptr);
  EXPECT_FALSE(permits->IsReady());
  // A lookup before the registry is ready must answer null rather than fail.
  EXPECT_EQ(permits->FindRegionPermitById(1), nullptr);
  GoLive();
  ASSERT_TRUE(world_.IsLive());
  EXPECT_TRUE(permits->IsReady());
  EXPECT_TRUE(permits->Refused().empty());
  const PermitRecordRef system = permits->FindSystemPermitById(1);
  const PermitRecordRef region = permits->FindRegionPermitById(1);
  ASSERT_NE(system, nullptr);
  ASSERT_NE(region, nullptr);
  EXPECT_STREQ(system->name.Text(), "StandInLockedSystem");
  EXPECT_STREQ(region->nameToken.Text(), "$Permit_Stand-In Core_Name;");
  EXPECT_STREQ(region->deniedToken.Text(), "$Permit_Stand-In Core_Denied;");
  // Compares the references themselves: the lookup by name must give the very record that the
  // lookup by id gave, not an equal copy.
  EXPECT_EQ(permits->FindRegionPermitByName("stand-in CORE"), region);
  EXPECT_EQ(permits->FindSystemPermitByName("Stand-In Core"), nullptr);  // each lookup sees its own map
  EXPECT_EQ(permits->FindSystemPermitByName("standinlockedsystem"), system);
  EXPECT_EQ(permits->FindSystemPermitById(2), nullptr);
}

TEST_F(PermitWorld, WithoutAPackageItIsReadyAndEmptyAndALaterRecordOfAnIdReplacesTheFirst) {
  PermitRegistryComponent* permits = MakeWorld(nullptr);
  ASSERT_NE(permits, nullptr);
  GoLive();
  EXPECT_TRUE(permits->IsReady());
  EXPECT_EQ(permits->FindSystemPermitById(1), nullptr);
  // Both records go into the system map under id 9. The second takes the place of the first, and
  // the region map stays without an id 9.
  permits->AddPermit(9, oStringA("First"), false);
  permits->AddPermit(9, oStringA("Second"), false);
  EXPECT_STREQ(permits->FindSystemPermitById(9)->name.Text(), "Second");
  EXPECT_EQ(permits->FindRegionPermitById(9), nullptr);
}

}  // namespace
