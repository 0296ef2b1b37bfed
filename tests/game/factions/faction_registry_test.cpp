// The faction registry: lookups by id and name with both invalid ids,
// allegiance through the major faction, listed factions, server factions
// updated in place and aged out after three updates, war hostility, and
// the relationship pairs; then the component over a package written in
// the test (a repeated faction number, pairs naming an unknown faction),
// without a package, over the stand-in package the build writes, and the
// resource checks that refuse records reaching outside their block.
#include "game/factions/faction_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "game/factions/faction_module.h"
#include "game/factions/faction_package.h"
#include "game/factions/faction_registry_component.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_startup.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/arena_data_block.h"
#include "tests/support/temp_folder.h"
#include "tools/objects/object_pack_compiler.h"

namespace {

// Only the name, id and major faction vary between tests. The rest is fixed: type 0, influence
// 0.5, a rising trend, no description key, government 4 and the major faction name Vazodo. Calling
// it again with the same id counts as the server sending that faction again.
FactionRecordRef AddMinor(FactionRegistry& registry, const char* name, FactionID id, FactionID major = kFactionIdNone) {
  return registry.AddOrUpdateServerFaction(oStringA(name), id, 0, major, 0.5f, 1, oStringA(), 4, oStringA("Vazodo"));
}

TEST(FactionRegistryTest, LookupsByIdAndNameAndTheInvalidIds) {
  FactionRegistry registry;
  registry.AddResourceFaction(2, oStringA("Vazodo"), oStringA("Vazodo"), true);
  registry.AddResourceFaction(5, oStringA("PlayerPilots"), oStringA(), false);
  AddMinor(registry, "Sol Workers", 75000000001ull, 2);
  AddMinor(registry, "Loose Ends", 75000000002ull);
  // Lookups return weak references. A miss is an expired reference, as the checks on both reserved
  // ids and the unused number 3 show, so callers must test before they use the result.
  EXPECT_EQ(registry.FindById(2).lock()->name, oStringA("Vazodo"));
  EXPECT_EQ(registry.FindById(75000000001ull).lock()->name, oStringA("Sol Workers"));
  EXPECT_TRUE(registry.FindById(0xFFFFFFFFFFFFFFFEull).expired());
  EXPECT_TRUE(registry.FindById(0xFFFFFFFFFFFFFFFFull).expired());
  EXPECT_TRUE(registry.FindById(3).expired());
  // Names are matched without regard to case, and a null name is answered like an unknown one.
  EXPECT_EQ(registry.IdByName("sol workers"), 75000000001ull);
  EXPECT_EQ(registry.IdByName("Reveduze"), kFactionIdNone);
  EXPECT_EQ(registry.IdByName(nullptr), kFactionIdNone);
  EXPECT_STREQ(registry.NameById(5).Text(), "PlayerPilots");
  // For an unknown id the plain name is empty but the display name is a text token, so something
  // can still be shown to the player.
  EXPECT_STREQ(registry.NameById(9).Text(), "");
  EXPECT_STREQ(registry.DisplayNameById(9).Text(), "$faction_none;");
  EXPECT_STREQ(registry.DisplayNameById(2).Text(), "Vazodo");
  // Allegiance: its own, else its major faction's, else "none".
  EXPECT_STREQ(registry.AllegianceById(2).Text(), "Vazodo");
  // The server faction has no allegiance of its own and takes that of its major faction, number 2.
  // The one after it has no major faction, and PlayerPilots has an empty allegiance, so both end
  // at "none".
  EXPECT_STREQ(registry.AllegianceById(75000000001ull).Text(), "Vazodo");
  EXPECT_STREQ(registry.AllegianceById(75000000002ull).Text(), "none");
  EXPECT_STREQ(registry.AllegianceById(5).Text(), "none");
  EXPECT_STREQ(registry.AllegianceById(9).Text(), "none");
  EXPECT_EQ(registry.ResourceFactionCount(), 2u);
  // Only faction 2 was added with the listed flag. PlayerPilots is counted as a resource faction
  // but not listed, and server factions are in neither count.
  EXPECT_EQ(registry.ListedCount(), 1u);
  std::vector<FactionRecordWeak> listed;
  registry.GetListed(listed);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].lock()->id, 2u);
  EXPECT_TRUE(registry.IsResourceFaction(2));
  EXPECT_FALSE(registry.IsResourceFaction(75000000001ull));
  // The names of server documents and the generator's lookup.
  EXPECT_EQ(registry.IdByName("vazodo"), 2u);
  // A failed name lookup can be passed straight to FactionKey: the no-faction id turns into a key
  // that is none.
  EXPECT_TRUE(FactionKey::FromId(registry.IdByName("Nobody")).IsNone());
  EXPECT_STREQ(registry.DisplayNameById(kFactionIdNone).Text(), "$faction_none;");
  EXPECT_STREQ(registry.NameById(9).Text(), "");
  EXPECT_EQ(registry.FactionId("PlayerPilots"), 5u);
}

TEST(FactionRegistryTest, ServerFactionsUpdateInPlaceAndAgeOutAfterThreeUpdates) {
  FactionRegistry registry;
  const FactionRecordRef first = AddMinor(registry, "Sol Workers", 75000000001ull, 2);
  // The id decides which record is meant. Everything else differs from the first call, so each
  // check below shows whether that field is kept or overwritten.
  const FactionRecordRef again = registry.AddOrUpdateServerFaction(oStringA("Renamed"), 75000000001ull, 3, 9, 0.25f, -1,
                                                                   oStringA("key"), 6, oStringA("Reveduze"));
  // The same record comes back, so references handed out earlier see the new values.
  EXPECT_EQ(first, again);
  EXPECT_STREQ(first->name.Text(), "Sol Workers");  // name, type and major id as first received
  EXPECT_EQ(first->type, 0);
  EXPECT_EQ(first->majorFaction, 2u);
  // From here on the fields follow the latest message: influence, its trend, the description key,
  // the government and the major faction's name.
  EXPECT_EQ(first->influence, 0.25f);
  EXPECT_EQ(first->influenceTrend, -1);
  EXPECT_STREQ(first->descriptionKey.Text(), "key");
  EXPECT_EQ(first->government, 6);
  EXPECT_STREQ(first->majorFactionName.Text(), "Reveduze");
  // Sent again before every update: it stays.
  for (int i = 0; i < 5; ++i) {
    registry.AgeServerFactions();
    AddMinor(registry, "Sol Workers", 75000000001ull);
  }
  EXPECT_EQ(registry.ServerFactionAge(75000000001ull), 0);
  // Not sent again: gone after the third update, the record kept by its
  // other holders.
  registry.AgeServerFactions();
  registry.AgeServerFactions();
  // Two updates without news are tolerated; the third one removes the faction.
  EXPECT_FALSE(registry.FindById(75000000001ull).expired());
  registry.AgeServerFactions();
  EXPECT_TRUE(registry.FindById(75000000001ull).expired());
  // The name lookup has to lose the faction together with the id lookup.
  EXPECT_TRUE(registry.FindByName("Sol Workers").expired());
  // The test's own strong reference keeps the record alive and readable after the registry has let
  // go of it.
  EXPECT_STREQ(first->name.Text(), "Sol Workers");
}

TEST(FactionRegistryTest, WarAndCivilWarMakeFactionsInTheSameStateHostile) {
  FactionRegistry registry;
  const struct {
    const char* name;
    FactionID id;
    const char* state;
    const char* phase;
  } minors[] = {{"North", 11, "war", "active"},
                {"South", 12, "CivilWar", "active"},
                {"East", 13, "war", "pending"},
                {"West", 14, "War", "active"}};
  // The factions are added one at a time, and hostility is applied after each. North finds no
  // partner when its turn comes; West, the last, finds North in the same active state, and that
  // single call must set both sides.
  for (const auto& m : minors) {
    const FactionRecordRef record = AddMinor(registry, m.name, m.id);
    // AddState only appends, so a record that is updated in place has to be cleared before its new
    // states go in. The phase must also be in place before hostility is applied, since it decides
    // whether the state counts.
    record->ClearStates();
    record->AddState(oStringA(m.state), oStringA(m.phase), oStringA("up"));
    registry.ApplyWarHostility(record);
  }
  const FactionRecordRef north = registry.FindById(11).lock();
  const FactionRecordRef west = registry.FindById(14).lock();
  EXPECT_EQ(north->RelationToFaction(oStringA("West")).Value(), -100.0f);
  EXPECT_EQ(west->RelationToFaction(oStringA("North")).Value(), -100.0f);
  // War and CivilWar leave each other alone; a pending war is no war.
  EXPECT_EQ(north->RelationToFaction(oStringA("South")).Value(), 0.0f);
  EXPECT_EQ(north->RelationToFaction(oStringA("East")).Value(), 0.0f);
  // North is in the same state as itself, yet its standing towards its own name must remain 100.
  EXPECT_EQ(north->RelationToFaction(oStringA("North")).Value(), 100.0f);
  // A second civil war side.
  const FactionRecordRef rebels = AddMinor(registry, "Rebels", 15);
  rebels->AddState(oStringA("civilwar"), oStringA("active"), oStringA(""));
  // South became a civil war side long before Rebels arrived. Applying the newcomer alone is
  // enough to make both hostile, and the two factions at war are not drawn in.
  registry.ApplyWarHostility(rebels);
  EXPECT_EQ(registry.FindById(12).lock()->RelationToFaction(oStringA("Rebels")).Value(), -100.0f);
  EXPECT_EQ(rebels->RelationToFaction(oStringA("South")).Value(), -100.0f);
  EXPECT_EQ(rebels->RelationToFaction(oStringA("North")).Value(), 0.0f);
}

TEST(FactionRegistryTest, RelationshipPairsAreSymmetricAndUnknownNamesAreSkipped) {
  FactionRegistry registry;
  registry.AddResourceFaction(1, oStringA("Rivirerovi"), oStringA("Rivirerovi"), true);
  registry.AddResourceFaction(3, oStringA("Reveduze"), oStringA("Reveduze"), true);
  registry.AddResourceFaction(4, oStringA("Independent"), oStringA("Independent"), true);
  // The small initial shows that the names in a pair are matched without regard to case.
  registry.AddFriendlyPair(oStringA("rivirerovi"), oStringA("Independent"));
  registry.AddFriendlyPair(oStringA("Rivirerovi"), oStringA("Nobody"));
  registry.AddHostilePair(oStringA("Reveduze"), oStringA("Rivirerovi"));
  // Pairs hold names only, so they are resolved here, after the factions and the pairs have all
  // been added.
  registry.ApplyRelationships();
  const FactionRecordRef rivirerovi = registry.FindById(1).lock();
  const FactionRecordRef independent = registry.FindById(4).lock();
  // A friendly pair sets 50, which lies between the limits 25 and 80 and therefore reads as
  // Friendly.
  EXPECT_STREQ(rivirerovi->RelationToFaction(oStringA("Independent")).ToText().Text(), "$Relation_Friendly;");
  EXPECT_EQ(independent->RelationToFaction(oStringA("Rivirerovi")).Value(), 50.0f);
  EXPECT_EQ(rivirerovi->RelationToFaction(oStringA("Reveduze")).Value(), -100.0f);
  // The pair was given with Reveduze first; the order of the two names makes no difference to the
  // result.
  EXPECT_EQ(registry.FindById(3).lock()->RelationToFaction(oStringA("Rivirerovi")).Value(), -100.0f);
  // The pair with the unknown name leaves no trace, not even an unknown slot, so just the entries
  // for Independent and Reveduze remain.
  EXPECT_EQ(rivirerovi->relations.count(oStringA("Nobody")), 0u);
  EXPECT_EQ(rivirerovi->relations.size(), 2u);
}

// --- Resource records ---------------------------------------------------------

struct FixedBlock {
  // One span of the arena, given as a start offset and a length in bytes. It stands in for the
  // real block lookup in the checks below.
  uint32_t start;
  uint32_t size;
};
ArenaBlockSpan FixedBlockOf(const void* context, uint32_t offset) {
  const auto* block = static_cast<const FixedBlock*>(context);
  // The lower bound is tested first so that the subtraction cannot wrap. Comparing the distance
  // with the size also avoids adding start and size, which could overflow. With 256 bytes, start +
  // 255 is the last offset inside; anything else gives an empty span, meaning no block.
  if (offset < block->start || offset - block->start >= block->size) return {};
  return {block->start, block->size};
}

class FactionRecordChecks : public testing::Test {
 protected:
  void SetUp() override {
    // The arena must run before the data block can take memory from it, and TearDown goes the
    // other way round: the block is given back before the arena stops.
    ASSERT_EQ(ResourceArena::Start(4), ResourceArena::StartResult::kStarted);
    data_ = std::make_unique<ArenaDataBlock>(256);
    base_ = data_->Text("");  // the block's first byte
    // The length must equal the size given to the data block above, or the checks would be made
    // against the wrong end.
    block_ = {base_, 256};
  }
  void TearDown() override {
    data_.reset();
    ResourceArena::Stop();
  }
  // The offsets used in these tests are arena offsets, not positions within the block, so base_
  // has to be added by the caller.
  uint8_t* At(uint32_t offset) { return Ptr32<uint8_t>::FromOffset(offset).Get(); }
  void Put(uint32_t offset, uint32_t value) { std::memcpy(At(offset), &value, 4); }
  std::unique_ptr<ArenaDataBlock> data_;
  uint32_t base_ = 0;
  FixedBlock block_{};
};

TEST_F(FactionRecordChecks, FactionRecordsNeedTheirBytesAndTerminatedNames) {
  const ArenaItemChecker checker(&FixedBlockOf, &block_);
  // Seven bytes take in the terminator, so this name is a sound one.
  std::memcpy(At(base_ + 200), "Vazodo", 7);
  // Six letters fill offsets 250 to 255. There is no zero before the block ends at 256, so a
  // reader that does not stop at the end would run into foreign memory.
  std::memset(At(base_ + 250), 'x', 6);  // runs to the block's end
  const struct {
    const char* what;
    uint32_t at, name, allegiance;
    const char* reason;
  } cases[] = {
      {"sound", base_ + 16, base_ + 200, 0, nullptr},
      {"with an allegiance", base_ + 16, base_ + 200, base_ + 200, nullptr},
      {"past the block", base_ + 248, base_ + 200, 0, "outside its block"},
      {"null name", base_ + 16, 0, 0, "name is not terminated"},
      {"unterminated name", base_ + 16, base_ + 250, 0, "name is not terminated"},
      {"name outside", base_ + 16, base_ + 300, 0, "name is not terminated"},
      {"unterminated allegiance", base_ + 16, base_ + 200, base_ + 250, "allegiance"},
  };
  // A null allegiance is accepted but a null name is not. The name at +300 lies outside the 256
  // bytes, so no block is found for it and it is reported like an unterminated one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The fields are written only where the test's own writes stay inside the block. For the
    // record at +248 the sum is 260, beyond 256, so nothing is written and the checker must refuse
    // it by its position alone.
    if (c.at + 12 <= base_ + 256) {
      Put(c.at, c.name);
      Put(c.at + 4, c.allegiance);
    }
    oStringA error;
    EXPECT_EQ(CheckFactionResource(c.at, checker, &error), c.reason == nullptr);
    if (c.reason != nullptr) {
      // Only part of the message is compared, which leaves room for further detail in the text.
      EXPECT_NE(std::string(error.Text()).find(c.reason), std::string::npos) << error.Text();
    }
  }
}

TEST_F(FactionRecordChecks, RelationshipPairsMustLieInsideTheirBlock) {
  const ArenaItemChecker checker(&FixedBlockOf, &block_);
  std::memcpy(At(base_ + 200), "Vazodo", 7);
  std::memset(At(base_ + 250), 'x', 6);
  // Two pairs at +64: all four names "Vazodo".
  for (uint32_t i = 0; i < 4; ++i) Put(base_ + 64 + 4 * i, base_ + 200);
  Put(base_ + 96, base_ + 250);  // a pair at +96 with an unterminated name
  Put(base_ + 100, base_ + 200);
  const struct {
    const char* what;
    uint32_t hostile, hostileCount, friendly, friendlyCount;
    bool ok;
  } cases[] = {
      {"sound", base_ + 64, 1, base_ + 72, 1, true},
      {"no pairs, null slots", 0, 0, 0, 0, true},
      {"count past the block", base_ + 64, 30, 0, 0, false},
      {"a count that wraps 32 bits", base_ + 64, 0x20000001u, 0, 0, false},
      {"null slot with a count", 0, 0, 0, 1, false},
      {"unterminated name", base_ + 64, 1, base_ + 96, 1, false},
  };
  // At 8 bytes a pair, 30 pairs from +64 would end at +304, past the block. The count 0x20000001
  // times 8 is 0x100000008, which in 32 bits is just 8 and would look like a single sound pair, so
  // the size must be worked out in a wider type or the count bounded first. A null list is fine
  // only with a count of 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put(base_, c.hostile);
    Put(base_ + 4, c.hostileCount);
    Put(base_ + 8, c.friendly);
    Put(base_ + 12, c.friendlyCount);
    // The checker is called without a place for its message here, so it must accept null for it.
    EXPECT_EQ(CheckFactionRelationships(base_, checker, nullptr), c.ok);
  }
  // The record has four 4-byte fields. From +248 it would end at +264, so it must be refused
  // before its fields are read.
  EXPECT_FALSE(CheckFactionRelationships(base_ + 248, checker, nullptr));  // the record itself runs out
}

// --- The component ------------------------------------------------------------

class FactionRegistryWorld : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // The resource system brings its own arena: the fixture's goes first.
    ResourceArena::Stop();
    ASSERT_TRUE(temp_.Made());
    // The order matters: symbols first, then files, then resources, and last the faction module,
    // which has to be registered before a package with faction records is loaded. TearDown undoes
    // these steps in reverse.
    oSymbolTable::Acquire();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    RegisterFactionModule();
  }
  void TearDown() override {
    if (world_.IsSet()) {
      // The world object has to be gone before the data block and the prototypes it was made from
      // are released, so the passes run until no object is left.
      world_.KillObject(0);
      PassUntil([&] { return system_->ObjectCount() == 0; });
    }
    world_.Reset();
    data_.reset();
    prototypes_.clear();
    // The queue is run once more after the object has gone, while the faction module and the
    // resource system are still there.
    ResourceManager::Get()->ProcessQueue();
    UnregisterFactionModule();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    oSymbolTable::ReleaseGlobal();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);  // the fixture stops it
    ObjectWorld::TearDown();
  }
  void UseRoot(const std::string& root) {
    oStringA normalised;
    // The slash is added because package paths are appended to the root as they stand.
    NormalisePath(normalised, oStringA((root + "/").c_str()));
    ResourceManager::Get()->rootFolder = normalised;
  }
  void WritePackage(const std::string& body) {
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(CompileObjectPack("<ObjectPack>" + body + "</ObjectPack>", out, &error)) << error;
    std::filesystem::create_directories(temp_.Path() + "/Win32/Factions");
    // The files go where the path "Factions/Test" is looked up: under the root, in the platform
    // folder Win32. A failed assertion leaves only this helper, so the test itself goes on and
    // then fails when no registry comes back.
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/Win32/Factions/Test"));
    UseRoot(temp_.Path());
  }
  // The world object with the registry (package path null for none), made
  // live with the loads carried on by `pump` between passes; the registry
  // is null when it did not become ready.
  FactionRegistryComponent* MakeWorld(
      const char* path, const std::function<void()>& pump = [] { ResourceManager::Get()->ProcessQueue(); }) {
    data_ = std::make_unique<ArenaDataBlock>(256);
    // The component's record is three words, with the arena offset of the package path in the
    // last. An offset of 0 means that no package is named.
    uint32_t record[3] = {0, 0, path != nullptr ? data_->Text(path) : 0};
    prototypes_.push_back(std::make_unique<ObjectPrototype>("World"));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(FactionRegistryComponent::kClassKey, record, sizeof record));
    world_ = Create(*prototypes_.back());
    GameObject* object = GameObject::FromHandle(world_);
    if (object == nullptr) return nullptr;
    object->GoLive();
    PassUntil(
        [&] {
          // Loads move on only when they are pumped, so this runs before each look at the object.
          // The limit of 2000 passes turns a load that never ends into a null result instead of a
          // hang.
          pump();
          return world_.IsLive();
        },
        2000);
    auto* registry = static_cast<IFactionRegistry*>(object->QueryInterface(InterfaceIdFor<IFactionRegistry>()));
    if (!world_.IsLive() || registry == nullptr) return nullptr;
    // The pointer is first taken as the interface that was asked for and only then cast down to
    // the component; the two can have different addresses within the object.
    return static_cast<FactionRegistryComponent*>(registry);
  }
  void Frame() {
    float seconds = 0.016f;
    // The registry ages on this frame hub, so one call stands for one update. With no subscriber
    // there is nothing to run.
    if (!gFrameUpdateHub.IsIdle()) gFrameUpdateHub.Run(&seconds);
  }

  test_support::TempFolder temp_{"factions_"};
  std::unique_ptr<ArenaDataBlock> data_;
  GameObjectHandle world_;
};

TEST_F(FactionRegistryWorld, ThePackagesFactionsAndPairsAreReadAndTheRegistryAgesOnItsUpdate) {
  // Records B and C share number 7, and C comes later. The relationships record holds the hostile
  // pairs first, two of them, one naming the unknown Nobody, and then a single friendly pair. The
  // counts are of pairs, not of names.
  WritePackage(
      "<Faction name=\"A\"><Text>Vazodo</Text><Text>Vazodo</Text><U32>2</U32><U8>1</U8></Faction>"
      "<Faction name=\"B\"><Text>Old</Text><Null/><U32>7</U32><U8>1</U8></Faction>"
      "<Faction name=\"C\"><Text>Reveduze</Text><Text>Reveduze</Text><U32>7</U32><U8>0</U8></Faction>"
      "<Faction name=\"D\"><Text>Independent</Text><Text>Independent</Text><U32>4</U32><U8>1</U8></Faction>"
      "<FactionRelationships name=\"R\"><Block><Text>Vazodo</Text><Text>Reveduze</Text>"
      "<Text>Vazodo</Text><Text>Nobody</Text></Block><U32>2</U32>"
      "<Block><Text>Independent</Text><Text>Vazodo</Text></Block><U32>1</U32></FactionRelationships>"
      "<Permit name=\"P\"><Text>Elsewhere</Text><U32>0</U32><U16>1</U16><U8>0</U8></Permit>");
  FactionRegistryComponent* registry = MakeWorld("Factions/Test");
  ASSERT_NE(registry, nullptr);
  EXPECT_TRUE(registry->IsReady());
  // Neither the repeated number nor the pair with an unknown name is a reason to refuse a record.
  EXPECT_TRUE(registry->Refused().empty());
  EXPECT_EQ(registry->ResourceFactionCount(), 3u);  // number 7 twice: the later record holds
  EXPECT_STREQ(registry->NameById(7).Text(), "Reveduze");
  // Vazodo and Independent are listed. B carried the flag as well, but C replaced it and has the
  // flag at 0, so number 7 no longer counts.
  EXPECT_EQ(registry->ListedCount(), 2u);
  const FactionRecordRef vazodo = registry->FindByName("VAZODO").lock();
  ASSERT_NE(vazodo, nullptr);
  EXPECT_EQ(vazodo->RelationToFaction(oStringA("Reveduze")).Value(), -100.0f);
  EXPECT_EQ(vazodo->RelationToFaction(oStringA("Independent")).Value(), 50.0f);
  EXPECT_EQ(registry->FindById(4).lock()->RelationToFaction(oStringA("Vazodo")).Value(), 50.0f);
  EXPECT_EQ(registry->Package().LoadState(), 2);  // held until the teardown
  // The registry is found by the world's components.
  AddMinor(*registry, "Sol Workers", 75000000001ull, 2);
  // Three frames are three updates without news from the server, which is when a faction is
  // dropped. This shows that the component ages the registry by itself once it is live.
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_TRUE(registry->FindById(75000000001ull).expired());
}

TEST_F(FactionRegistryWorld, WithoutAPackageItIsReadyAtOnceAndSaysSoOnce) {
  // The log capture has to exist before the world is made, as the message is written while the
  // component gets ready.
  object_test::LogLines log;
  FactionRegistryComponent* registry = MakeWorld(nullptr);
  ASSERT_NE(registry, nullptr);
  EXPECT_TRUE(registry->IsReady());
  EXPECT_EQ(registry->ResourceFactionCount(), 0u);
  // The line must appear exactly once, however many passes the object needed to go live.
  EXPECT_EQ(log.CountContaining("no faction package named"), 1u);
}

TEST_F(FactionRegistryWorld, AMissingPackageKeepsItWaitingAndSaysWhy) {
  // Nothing has been written to the temporary folder, so the load is bound to fail.
  UseRoot(temp_.Path());
  data_ = std::make_unique<ArenaDataBlock>(256);
  uint32_t record[3] = {0, 0, data_->Text("Factions/Missing")};
  prototypes_.push_back(std::make_unique<ObjectPrototype>("World"));
  ASSERT_TRUE(prototypes_.back()->AddComponentByKey(FactionRegistryComponent::kClassKey, record, sizeof record));
  // The world is built by hand because MakeWorld returns null for a registry that never becomes
  // ready, and this test needs to question exactly such a one.
  world_ = Create(*prototypes_.back());
  GameObject* object = GameObject::FromHandle(world_);
  ASSERT_NE(object, nullptr);
  auto* registry = static_cast<FactionRegistryComponent*>(
      static_cast<IFactionRegistry*>(object->QueryInterface(InterfaceIdFor<IFactionRegistry>())));
  ASSERT_NE(registry, nullptr);
  object->GoLive();
  // Wait for the load to end (it fails), then ask for the reason.
  PassUntil(
      [&] {
        ResourceManager::Get()->ProcessQueue();
        return registry->Package().LoadState() != 1;
      },
      2000);
  // One more pass after the load has ended gives the object its chance to go live; a failed
  // package must still hold it back.
  system_->RunPass(0.016f);
  EXPECT_FALSE(world_.IsLive());
  ReadinessReporter reporter(true);
  EXPECT_FALSE(registry->ReadinessPhase1(reporter));
  EXPECT_FALSE(registry->IsReady());
  // The message gives the path with the platform folder in front, although the record names only
  // "Factions/Missing", so it shows where the package was looked for.
  EXPECT_NE(std::string(reporter.Text().Text()).find("Waiting for faction package Win32/Factions/Missing"),
            std::string::npos)
      << reporter.Text().Text();
}

TEST_F(FactionRegistryWorld, TheStandInPackageHoldsTheSixFactionsWithTheirAllegiancesAndPairs) {
  UseRoot(STANDIN_FACTIONS_DATA);
  FactionRegistryComponent* registry = MakeWorld("Factions/StandInFactions");
  ASSERT_NE(registry, nullptr);
  EXPECT_TRUE(registry->Refused().empty());
  const struct {
    const char* name;
    FactionID id;
    const char* allegiance;
  } factions[] = {{"Rivirerovi", 1, "Rivirerovi"},   {"Vazodo", 2, "Vazodo"},  {"Reveduze", 3, "Reveduze"},
                  {"Independent", 4, "Independent"}, {"Undefined", 0, "none"}, {"PlayerPilots", 5, "none"}};
  // Undefined has id 0 and is found like the others, which works only because 0 is a valid id. It
  // and PlayerPilots have no allegiance and read as "none".
  for (const auto& f : factions) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(registry->IdByName(f.name), f.id);
    EXPECT_STREQ(registry->AllegianceById(f.id).Text(), f.allegiance);
  }
  EXPECT_EQ(registry->ResourceFactionCount(), 6u);
  // All six count as resource factions, but two of them are left out of the list.
  EXPECT_EQ(registry->ListedCount(), 4u);
  const FactionRecordRef rivirerovi = registry->FindById(1).lock();
  EXPECT_TRUE(rivirerovi->RelationToFaction(oStringA("Reveduze")).IsHostile());
  EXPECT_EQ(rivirerovi->RelationToFaction(oStringA("Independent")).Value(), 50.0f);
  EXPECT_EQ(registry->FindById(2).lock()->RelationToFaction(oStringA("Independent")).Value(), 50.0f);
}

// Making the object starts the load and leaves it to the frame's loading
// service, as the client runs it.
TEST_F(FactionRegistryWorld, ThePackageLoadsThroughTheFramesLoadingServiceAlone) {
  UseRoot(STANDIN_FACTIONS_DATA);
  // The pump is replaced, so the test never runs the resource queue itself while the world is
  // loading. If the load needed more than the frame's service, the object would not go live and
  // the result would be null.
  FactionRegistryComponent* registry =
      MakeWorld("Factions/StandInFactions", [] { ResourceStartup::ServiceFrame(4000); });
  ASSERT_NE(registry, nullptr);
  EXPECT_TRUE(registry->Refused().empty());
  EXPECT_EQ(registry->ResourceFactionCount(), 6u);
  EXPECT_EQ(registry->IdByName("Vazodo"), 2u);
}

}  // namespace
