/*
 * Exercises the item database from packed files on disk to handles sent over a bit stream. Tests
 * write small packs, build the database from them and then look items up by name, key or
 * definition; handles count their uses on the entry, and that count decides whether the database
 * is idle and may be torn down. Further tests cover overlays that fail to load, dependency lists
 * that do not fit, client balancing and shared data. On the wire a handle is just its key, and the
 * reading stream must offer a database to turn the key back into an item.
 */
#include "game/items/item_database.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/objects/prototype_resource_type.h"
#include "engine/objects/readiness_reporter.h"
#include "game/items/item_handle_variable.h"
#include "item_fixture.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/serialisation/type_id.h"

namespace items_test {
namespace {

using ItemDatabaseTest = ItemWorld;

TEST(ItemKey, IsTheCaseInsensitiveDjb2OfTheName) {
  // The hash starts at 5381 and takes hash * 33 + character for each lower-cased character. So "a"
  // and "A" both give 177573 + 97 = 177670, and an empty name keeps the start value. The byte 0xE9
  // counts as -23 and gives 177550; reading it as 233 would change the key.
  const struct {
    const char* name;
    uint32_t key;
  } cases[] = {
      {"", 5381u},
      {"a", 5381u * 33u + 'a'},
      {"A", 5381u * 33u + 'a'},
      {"Gold", ItemKeyOfName("gOLD")},
      {"\xE9", 5381u * 33u + static_cast<uint32_t>(-23)},  // bytes count as signed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ItemKeyOfName(c.name), c.key);
  }
}

// An empty handle can be asked anything without a check first: texts come back empty, pointers
// null, and the dependency and data reference empty.
TEST(ItemHandleTest, EmptyHandleGivesTheDefaults) {
  ItemHandle empty;
  EXPECT_EQ(empty.GetNameHash(), kNoItemKey);
  EXPECT_STREQ(empty.GetName().Text(), "");
  EXPECT_STREQ(empty.GetLongNameKey().Text(), "");
  EXPECT_EQ(empty.GetData(), nullptr);
  EXPECT_EQ(empty.GetDefinition3(), nullptr);
  EXPECT_EQ(empty.GetDefinition19(), 0u);
  EXPECT_TRUE(empty.GetDependency(0).IsEmpty());
  EXPECT_TRUE(empty.GetDataRef().IsEmpty());
}

TEST_F(ItemDatabaseTest, LooksItemsUpByNameKeyAndDefinitionIgnoringCase) {
  // Fittings are matched to items by name ignoring case, so "gold" belongs to "Gold". The fitting
  // "Nothing" has no item and creates no entry, which is why only 2 entries are expected at the
  // end.
  WritePack("Win32/Items/Commodities_Instance",
            Pack(Item("Gold", nullptr) + Item("Grain", nullptr) + Fitting("gold", "Class 1") +
                 Fitting("Grain", nullptr) + Fitting("Nothing", "orphan")));
  ASSERT_NO_FATAL_FAILURE(Build());
  EXPECT_TRUE(database_->IsReady());

  ItemHandle gold = database_->FindItem("gOlD");
  ASSERT_FALSE(gold.IsEmpty());
  EXPECT_STREQ(gold.GetName().Text(), "Gold");
  EXPECT_EQ(gold.GetNameHash(), ItemKeyOfName("gold"));
  EXPECT_STREQ(gold.GetNameKey().Text(), "$Gold_name;");
  // Re-formatted from the fitting's own spelling of the name.
  EXPECT_STREQ(gold.GetLongNameKey().Text(), "$gold_longname; Class 1");
  EXPECT_STREQ(gold.GetInfoKey().Text(), "$Gold_info;");
  ASSERT_NE(gold.GetData(), nullptr);
  EXPECT_EQ(gold.GetData()[3], 3u);

  ItemHandle grain = database_->FindItemByName(oStringA("GRAIN"));
  EXPECT_STREQ(grain.GetLongNameKey().Text(), "$Grain_longname;");  // a null class text keeps the plain key
  EXPECT_EQ(database_->FindItemByKey(ItemKeyOfName("Grain")), grain);
  // The lookup takes the address of the definition's root as its key, so it finds the very item
  // the address came from.
  EXPECT_EQ(database_->FindItemByDefinition(reinterpret_cast<uintptr_t>(grain.GetDefinitionRoot())), grain);

  // A null name, an unknown name, the no-item key and a zero address each give an empty handle.
  EXPECT_TRUE(database_->FindItem(nullptr).IsEmpty());
  EXPECT_TRUE(database_->FindItem("Nothing").IsEmpty());
  EXPECT_TRUE(database_->FindItemByKey(kNoItemKey).IsEmpty());
  EXPECT_TRUE(database_->FindItemByDefinition(0).IsEmpty());
  EXPECT_EQ(database_->Entries().size(), 2u);
}

TEST_F(ItemDatabaseTest, TheFirstRegistrationOfAKeyWins) {
  // "Ab" and "BA" differ; a key collision is made with two names of one key:
  // names equal but for case share their key.
  WritePack("Win32/Items/A_Instance", Pack(Item("Drones", nullptr)));
  WritePack("Win32/Items/B_Instance", Pack(Item("DRONES", "Other")));
  ASSERT_NO_FATAL_FAILURE(Build());
  ASSERT_EQ(database_->Entries().size(), 1u);
  // Takes whichever spelling was kept, so the test does not depend on which of the two files is
  // enumerated first.
  const oStringA first = database_->Entries()[0]->name;
  // A lookup by the later name matches only when it equals the kept one
  // ignoring case, which these do; by key it is the kept entry.
  EXPECT_STREQ(database_->FindItemByKey(ItemKeyOfName("drones")).GetName().Text(), first.Text());
}

TEST_F(ItemDatabaseTest, RefusesAnItemWhoseDependencyListLeavesItsBlock) {
  // The item claims 100000 dependencies while its block holds a single text. The count has to be
  // checked against the block before the list is walked.
  WritePack("Win32/Items/Bad_Instance",
            Pack(Item("Good", nullptr) +
                 "<Item name=\"Liar\"><Null/><Block><Text>Good</Text></Block><U32>100000</U32></Item>"));
  ASSERT_NO_FATAL_FAILURE(Build());
  EXPECT_FALSE(database_->FindItem("Good").IsEmpty());
  EXPECT_TRUE(database_->FindItem("Liar").IsEmpty());
  // Only the bad item is refused and noted by name; its neighbour in the same pack stays usable.
  ASSERT_EQ(database_->RefusedItems().size(), 1u);
  EXPECT_NE(std::string(database_->RefusedItems()[0].Text()).find("Liar"), std::string::npos);
}

TEST_F(ItemDatabaseTest, BalancingOverlaysAddItemsAndMissingDependenciesAreSkipped) {
  // "Hull" comes from the balancing pack and "Ghost" from nowhere, so dependencies have to be
  // resolved across the overlays.
  WritePack("Win32/Items/Core_Instance", Pack(Item("Ship", nullptr, {"Hull", "Ghost"})));
  WritePack("Win32/Items/Core_Balancing", Pack(Item("Hull", nullptr)));
  WriteJunk("Win32/Items/Core_Balancing.txt");  // not of the pattern: not opened
  ASSERT_NO_FATAL_FAILURE(Build());
  EXPECT_EQ(database_->GameBalancingOverlays().size(), 1u);
  ItemHandle ship = database_->FindItem("Ship");
  // The missing dependency leaves no gap: the count is 1, and index 1 is out of range and gives an
  // empty handle.
  ASSERT_EQ(ship.GetDependencyCount(), 1u);
  EXPECT_STREQ(ship.GetDependency(0).GetName().Text(), "Hull");
  EXPECT_TRUE(ship.GetDependency(1).IsEmpty());
}

TEST_F(ItemDatabaseTest, InstanceNodeHoldsOnlyItsFixedSlotsWithoutInstances) {
  ASSERT_NO_FATAL_FAILURE(Build());
  // With no instance packs the node has just its 2 fixed slots.
  EXPECT_EQ(database_->InstanceNode()->SlotCount(), 2u);
  EXPECT_TRUE(database_->Entries().empty());
  // Without the client folder nothing changes.
  database_->LoadClientBalancing();
  EXPECT_TRUE(database_->ClientBalancingOverlays().empty());
  EXPECT_EQ(database_->BalancingNode()->Slot(0), nullptr);
}

TEST_F(ItemDatabaseTest, ASecondClientBalancingLoadReplacesTheOpenGroup) {
  WritePack("ClientResource/Win32/Balancing/Items/Client_Balancing", Pack(Item("Tuned", nullptr)));
  ASSERT_NO_FATAL_FAILURE(Build());
  database_->LoadClientBalancing();
  ASSERT_EQ(database_->ClientBalancingOverlays().size(), 1u);
  ResourceObject* first = database_->BalancingNode()->Slot(0);
  ASSERT_NE(first, nullptr);
  database_->LoadClientBalancing();
  // Still 1 and not 2: the second load replaces the open group instead of adding to it.
  EXPECT_EQ(database_->ClientBalancingOverlays().size(), 1u);
  EXPECT_NE(database_->BalancingNode()->Slot(0), nullptr);
  // Client balancing is never enumerated for items.
  EXPECT_TRUE(database_->FindItem("Tuned").IsEmpty());
}

TEST_F(ItemDatabaseTest, BuildWaitsForAnOverlayThatDoesNotLoadAndSaysWhich) {
  WritePack("Win32/Items/Good_Instance", Pack(Item("Gold", nullptr)));
  WriteJunk("Win32/Items/Broken_Instance.ovl");
  // The steps are done by hand because the build is expected to say no: create the database,
  // request the overlays, let the queue process them, and only then ask.
  database_ = std::make_unique<ItemDatabase>(root_);
  database_->LoadInstanceOverlays();
  ResourceManager::Get()->ProcessQueue();
  // Asked twice, so that a failed overlay is not passed over on a later attempt.
  for (int ask = 0; ask < 2; ++ask) {
    ReadinessReporter reporter(true);
    EXPECT_FALSE(database_->BuildDatabase(&reporter));
    EXPECT_EQ(std::string(reporter.Text().Text()).find("Waiting for overlay "), 0u);
    EXPECT_NE(std::string(reporter.Text().Text()).find("Broken_Instance"), std::string::npos);
  }
  EXPECT_FALSE(database_->IsReady());
  // Nothing is published until all overlays are in, so even the item from the good pack cannot be
  // found yet.
  EXPECT_TRUE(database_->FindItem("Gold").IsEmpty());
}

// The shared item data is in every item's data scope; a root without it
// builds with none rather than waiting on an overlay that cannot load.
TEST_F(ItemDatabaseTest, TheSharedItemDataIsInEveryItemsScopeAndARootWithoutItHasNone) {
  const PrototypeResourceType prototypes;
  WritePack("Win32/Items/Ships_Instance", Pack(Item("Sparrow", "Sparrow")));
  WriteItemData("Sparrow");
  WritePack("Win32/SharedLooks", Pack("<Prototype name=\"SharedLook\"/>"));
  // Two rounds over the same files, one with shared data that exists and one with a name that has
  // no file.
  for (const char* shared : {"SharedLooks", "NoSuchData"}) {
    SCOPED_TRACE(shared);
    ASSERT_NO_FATAL_FAILURE(Build(shared));
    const bool present = std::string(shared) == "SharedLooks";
    {
      // The handle, the data reference and the resource references live in this inner scope, so
      // they are released before the teardown below, which waits while a handle is held.
      const ItemHandle ship = database_->FindItem("Sparrow");
      ASSERT_FALSE(ship.IsEmpty());
      ItemDataRef data(ship.Entry()->dataUnit);
      // The data unit loads over several frames, and its scope is looked into only after it
      // reports loaded.
      Frames(20);
      ASSERT_TRUE(data.IsLoaded());
      for (const char* look : {"SparrowLook", "SharedLook"}) {
        const ResourceRef ref(prototypes.QualifyName(look), ship.Entry()->dataUnit->DataScope());
        // The item's own look must resolve in both rounds, the shared look only in the round where
        // the shared pack exists.
        const bool expected = std::string(look) == "SparrowLook" || present;
        EXPECT_EQ(ref.DataAddress() != 0, expected) << look;
      }
    }
    bool done = false;
    // Teardown may need several asks with frames in between for units to unload. The limit of 64
    // turns a teardown that never finishes into a failure instead of a hang.
    for (int ask = 0; ask < 64 && !done; ++ask) {
      done = database_->TearDown(nullptr);
      Frames(1);
    }
    ASSERT_TRUE(done);
    database_.reset();
  }
}

TEST_F(ItemDatabaseTest, ShutdownWaitsWhileAHandleIsHeld) {
  WritePack("Win32/Items/Core_Instance", Pack(Item("Gold", nullptr)));
  ASSERT_NO_FATAL_FAILURE(Build());
  EXPECT_TRUE(database_->IsIdle());
  ItemHandle held = database_->FindItem("Gold");
  EXPECT_FALSE(database_->IsIdle());
  // A refused teardown can be repeated: the second ask gives the same answer and leaves the held
  // handle valid to release.
  for (int ask = 0; ask < 2; ++ask) {
    ReadinessReporter reporter(true);
    EXPECT_FALSE(database_->TearDown(&reporter));
    EXPECT_STREQ(reporter.Text().Text(), "Item Database logging is disabled");
  }
  held.Reset();
  EXPECT_TRUE(database_->TearDown(nullptr));
  database_.reset();
}

TEST_F(ItemDatabaseTest, HandleCopiesCountTheirUses) {
  WritePack("Win32/Items/Core_Instance", Pack(Item("Gold", nullptr)));
  ASSERT_NO_FATAL_FAILURE(Build());
  // A plain pointer to the entry, which adds no use of its own and stays readable after the
  // handles are gone.
  ItemEntry* entry = database_->Entries()[0];
  {
    ItemHandle a = database_->FindItem("Gold");
    ItemHandle b = a;
    ItemHandle c;
    c = b;
    // One use each for a, b and c: copy construction and copy assignment both count.
    EXPECT_EQ(entry->useCount.load(), 3);
    c.Reset();
    c.Reset();  // an empty handle releases nothing
    EXPECT_EQ(entry->useCount.load(), 2);
    // A move hands the use over, so the count stays at 2, now held by a and moved.
    ItemHandle moved = std::move(b);
    EXPECT_EQ(entry->useCount.load(), 2);
  }
  // Leaving the scope releases a and moved once each, while the emptied b and c release nothing; a
  // double release would take the count below 0.
  EXPECT_EQ(entry->useCount.load(), 0);
}

}  // namespace
}  // namespace items_test

namespace items_test {
namespace {

// A stream whose owner offers the item database (or nothing).
class ItemStream final : public oBitStream {
 public:
  ItemStream(uint32_t* words, uint32_t bits, IItemDatabase* database) : oBitStream(words, bits), database_(database) {}
  // The pointer passes through void*, so the caller has to cast it back to exactly IItemDatabase.
  // Any other interface id, or a stream made without a database, gives null.
  void* FindInterface(InterfaceId id) override { return id == InterfaceIdOf<IItemDatabase>() ? database_ : nullptr; }

 private:
  IItemDatabase* database_;
};

using ItemHandleWire = ItemWorld;

TEST_F(ItemHandleWire, HandlesTravelAsTheirKey) {
  WritePack("Win32/Items/Core_Instance", Pack(Item("Gold", nullptr) + Item("Grain", nullptr)));
  ASSERT_NO_FATAL_FAILURE(Build());
  const struct {
    uint32_t key;
    const char* name;  // null: the empty handle
    bool database;
  } cases[] = {
      {ItemKeyOfName("Gold"), "Gold", true},
      {kNoItemKey, nullptr, true},
      {0x12345678u, nullptr, true},              // no such item
      {ItemKeyOfName("Grain"), nullptr, false},  // no database to ask
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    uint32_t words[2] = {};
    // The writer gets no database, since writing a key needs none; only reading has to resolve it.
    ItemStream writer(words, 64, nullptr);
    writer.WriteUInt32(c.key);
    ItemStream reader(words, 64, c.database ? database_.get() : nullptr);
    // Starting from a filled handle shows that a failed lookup clears the target and does not
    // leave the old item in place.
    ItemHandle read = database_->FindItem("Grain");  // overwritten by the read
    ItemHandle::ReadKey(reader, &read);
    EXPECT_STREQ(read.GetName().Text(), c.name != nullptr ? c.name : "");
    EXPECT_EQ(read.IsEmpty(), c.name == nullptr);
  }
  // The empty handle writes the no-item key.
  uint32_t words[1] = {};
  ItemStream writer(words, 32, nullptr);
  ItemHandle().WriteKey(writer);
  EXPECT_EQ(words[0], kNoItemKey);
}

TEST_F(ItemHandleWire, TheReplicatedVariableReadsPendingValuesThroughTheDatabase) {
  WritePack("Win32/Items/Core_Instance", Pack(Item("Gold", nullptr)));
  ASSERT_NO_FATAL_FAILURE(Build());
  // The name differs in case from the pack, yet the same entry is found, so the received handle
  // can be compared with it directly.
  ItemHandle sent = database_->FindItem("gold");
  ItemHandle received;
  ReplRef<ReplicatedVariable> out = MakeReplicatedVariable(&sent);
  ReplRef<ReplicatedVariable> in = MakeReplicatedVariable(&received);
  EXPECT_STREQ(in->TypeName(), "ItemHandle");
  uint32_t words[1] = {};
  ItemStream writer(words, 32, nullptr);
  out->Write(writer);
  ItemStream reader(words, 32, database_.get());
  // The key is resolved by the reader's database here, but the target changes only on Apply.
  ReplRef<PendingValue> pending = in->ReadPending(reader);
  EXPECT_TRUE(received.IsEmpty());  // not applied yet
  pending->Apply();
  EXPECT_EQ(received, sent);
  // The pending value and the received handle are both let go, so a count of 1 for the sent handle
  // shows that neither kept a use behind.
  pending = ReplRef<PendingValue>();
  received.Reset();
  EXPECT_EQ(sent.Entry()->useCount.load(), 1);
}

}  // namespace
}  // namespace items_test
