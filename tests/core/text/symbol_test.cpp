/*
 * Checks a reference-counted table that maps names to 16-bit handles, and oSymbol, the value type
 * that holds one reference to such a handle. The first tests work on tables of their own and pass
 * every name along with the hash that the same table computes. The later ones go through the
 * global table, which lives from the first Acquire to the matching last ReleaseGlobal, so the
 * fixture pairs these calls. The last symbol test depends on that pairing, because it needs the
 * global table to be gone.
 */
#include "src/core/text/symbol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "src/core/text/string.h"

namespace {

// A case-insensitive table of 1024 buckets like the global one, owned by the
// test.
class SymbolTableTest : public ::testing::Test {
 protected:
  // The last argument chooses how case is treated: 0 folds it, while 1 keeps spellings apart, as
  // the case-sensitive test further down shows.
  SymbolTableTest() : table_(131072, 1024, 0) {}

  // The hash has to come from the table that is searched: folding case is part of it, so "Ship"
  // and "SHIP" must hash alike to meet in one bucket. Each call for a non-permanent name takes one
  // reference that a Release must give back.
  uint16_t Intern(const char* text, bool permanent = false) {
    return table_.Intern(text, table_.Hash(text), permanent);
  }
  uint16_t Find(const char* text) { return table_.Find(text, table_.Hash(text)); }

  oSymbolTable table_;
};

TEST_F(SymbolTableTest, NamesDifferingOnlyInCaseShareAnEntry) {
  ASSERT_TRUE(table_.IsReady());
  const uint16_t ship = Intern("Ship");
  ASSERT_NE(ship, 0);
  ASSERT_NE(ship, oSymbolTable::kInvalidSymbol);
  // The second spelling adds a reference instead of an entry, so the count goes from 1 to 2 and
  // the text stays as first interned.
  EXPECT_EQ(Intern("SHIP"), ship);
  EXPECT_EQ(table_.RefCount(ship), 2);
  EXPECT_STREQ(table_.GetText(ship), "Ship");
  EXPECT_EQ(Find("sHiP"), ship);
  EXPECT_NE(Intern("Ships"), ship);
}

TEST_F(SymbolTableTest, EmptyTextIsHandleZero) {
  // Handle 0 stands for the empty name and is also what Find returns for a name that is absent, so
  // a real name must never receive it.
  EXPECT_EQ(Intern(""), 0);
  EXPECT_EQ(Intern(nullptr), 0);
  EXPECT_STREQ(table_.GetText(0), "");
  EXPECT_EQ(Find(""), 0);
  // Counting calls on handle 0 must be harmless, so that callers need not test for the empty name
  // first.
  table_.AddRef(0, false);
  table_.Release(0);
}

TEST_F(SymbolTableTest, PermanentNamesSurviveAnyNumberOfReleases) {
  const uint16_t handle = Intern("Forever", true);
  EXPECT_EQ(table_.RefCount(handle), oSymbolTable::kPermanent);
  // One Intern against ten releases: with an ordinary count the first release would already remove
  // the entry.
  for (int i = 0; i < 10; ++i) table_.Release(handle);
  // Passing false does not turn a permanent entry back into a counted one.
  table_.AddRef(handle, false);
  EXPECT_EQ(table_.RefCount(handle), oSymbolTable::kPermanent);
  EXPECT_EQ(Find("forever"), handle);
  EXPECT_EQ(Intern("FOREVER"), handle);
  EXPECT_EQ(table_.RefCount(handle), oSymbolTable::kPermanent);
}

TEST_F(SymbolTableTest, AddRefCanMakeANamePermanent) {
  const uint16_t handle = Intern("Later");
  // The count goes from 1 to kPermanent, so the Release below, which would otherwise drop the last
  // reference, leaves the name in place.
  table_.AddRef(handle, true);
  EXPECT_EQ(table_.RefCount(handle), oSymbolTable::kPermanent);
  table_.Release(handle);
  EXPECT_EQ(Find("Later"), handle);
}

TEST_F(SymbolTableTest, ReleasingTheLastReferenceRemovesTheName) {
  const uint16_t handle = Intern("Transient");
  // This raises the count to 2, so the first Release leaves the name findable and only the second
  // removes it.
  Intern("transient");
  table_.Release(handle);
  EXPECT_EQ(Find("Transient"), handle);
  table_.Release(handle);
  EXPECT_EQ(Find("Transient"), 0);
  // Interning it again gives a fresh entry with one reference.
  const uint16_t again = Intern("TRANSIENT");
  // A count of 1 and the new spelling show that the old entry was not revived.
  EXPECT_EQ(table_.RefCount(again), 1);
  EXPECT_STREQ(table_.GetText(again), "TRANSIENT");
}

TEST_F(SymbolTableTest, RemovalUnlinksFromTheMiddleOfAChain) {
  // Many names on few buckets: a table of 128 buckets with 600 names has
  // long chains.
  oSymbolTable small(131072, 100, 0);
  // The request for 100 buckets is raised to the minimum of 128, which gives 600 / 128, or about
  // 4.7 names per bucket.
  EXPECT_EQ(small.BucketCount(), 128u);
  std::vector<uint16_t> handles;
  std::vector<std::string> names;
  for (int i = 0; i < 600; ++i) {
    names.push_back("name" + std::to_string(i));
    handles.push_back(small.Intern(names.back().c_str(), small.Hash(names.back().c_str()), false));
    ASSERT_NE(handles.back(), oSymbolTable::kInvalidSymbol);
  }
  // Each name was interned once, so a single release removes it. The odd names stay on chains that
  // have just lost some of their links.
  for (int i = 0; i < 600; i += 2) small.Release(handles[i]);
  for (int i = 0; i < 600; ++i) {
    const char* name = names[i].c_str();
    // A broken link would lose the survivors behind it: name4 must now give 0, while name5 must
    // still give its first handle.
    EXPECT_EQ(small.Find(name, small.Hash(name)), i % 2 == 0 ? 0 : handles[i]) << name;
  }
}

TEST(SymbolTableBucketsTest, BucketCountIsAtLeast128AndNeverChanges) {
  struct Case {
    uint32_t requested;
    uint32_t expected;
  };
  // Requests below 128 are raised to it and larger ones are taken as they are; 2000 is not rounded
  // to a power of two.
  for (const Case& c : {Case{0, 128}, Case{100, 128}, Case{128, 128}, Case{1024, 1024}, Case{2000, 2000}}) {
    oSymbolTable table(131072, c.requested, 1);
    EXPECT_EQ(table.BucketCount(), c.expected);
  }
  oSymbolTable table(131072, 1024, 0);
  // Nearly three names per bucket do not make the table grow; chains get longer instead.
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "n" + std::to_string(i);
    table.Intern(name.c_str(), table.Hash(name.c_str()), false);
  }
  EXPECT_EQ(table.BucketCount(), 1024u);
}

TEST(SymbolTableCaseTest, ACaseSensitiveTableKeepsCasesApart) {
  oSymbolTable table(131072, 128, 1);
  const uint16_t a = table.Intern("Ship", table.Hash("Ship"), false);
  const uint16_t b = table.Intern("SHIP", table.Hash("SHIP"), false);
  EXPECT_NE(a, b);
  // Without case folding the table's hash is plain HashString.
  EXPECT_EQ(table.Hash("Ship"), HashString("Ship"));
  // Only "Ship" and "SHIP" were interned, so a third spelling is absent here.
  EXPECT_EQ(table.Find("ship", table.Hash("ship")), 0);
}

TEST(SymbolTableThreadsTest, TwoThreadsInterningTheSameNewNameShareOneEntry) {
  oSymbolTable table(1 << 20, 1024, 0);
  for (int round = 0; round < 100; ++round) {
    // A new name each round makes both threads race to insert it, not merely to find it.
    const std::string name = "Contested" + std::to_string(round);
    std::atomic<int> ready{0};
    uint16_t results[2] = {};
    auto worker = [&](int index) {
      ready.fetch_add(1);
      // Each thread counts itself in and spins until the other has arrived, so that the two Intern
      // calls overlap as closely as possible.
      while (ready.load() < 2) {
      }
      results[index] = table.Intern(name.c_str(), table.Hash(name.c_str()), false);
    };
    std::thread first(worker, 0);
    std::thread second(worker, 1);
    first.join();
    second.join();
    // Each worker writes only its own slot, and join orders those writes before this read, so the
    // array needs no atomics. A lost increment would show below as a count of 1.
    ASSERT_EQ(results[0], results[1]);
    ASSERT_EQ(table.RefCount(results[0]), 2);
  }
}

// The heap runs out of room: Intern must not hand out the empty name.
TEST(SymbolTableExhaustionTest, AFullHeapGivesTheInvalidSymbolNotTheEmptyName) {
  oSymbolTable table(8192, 128, 0);
  ASSERT_TRUE(table.IsReady());
  std::vector<uint16_t> handles;
  // Zero means that no Intern has failed yet and keeps the loop going.
  uint16_t failed = 0;
  ::testing::internal::CaptureStderr();
  // The limit only stops a table that never reports failure: 10000 names of over 33 characters
  // cannot fit in this small heap.
  for (int i = 0; i < 10000 && failed == 0; ++i) {
    const std::string name = "a rather long symbol name number " + std::to_string(i);
    const uint16_t handle = table.Intern(name.c_str(), table.Hash(name.c_str()), false);
    if (handle == oSymbolTable::kInvalidSymbol) {
      failed = handle;
    } else {
      ASSERT_NE(handle, 0) << "a real name was given the empty handle";
      handles.push_back(handle);
    }
  }
  const std::string errors = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(failed, oSymbolTable::kInvalidSymbol);
  EXPECT_NE(errors.find("symbol heap exhausted"), std::string::npos) << errors;
  // The invalid handle reads as empty text and may be passed to AddRef and Release, so a failed
  // Intern needs no special handling there.
  EXPECT_STREQ(table.GetText(failed), "");
  table.AddRef(failed, false);
  table.Release(failed);
  // Nothing else changed: every earlier name is intact, and freeing one
  // makes room again.
  for (size_t i = 0; i < handles.size(); ++i) {
    const std::string name = "a rather long symbol name number " + std::to_string(i);
    EXPECT_STREQ(table.GetText(handles[i]), name.c_str());
  }
  // This name holds a single reference, so one release frees its room, and the shorter name then
  // fits.
  table.Release(handles[0]);
  const uint16_t retry = table.Intern("short", table.Hash("short"), false);
  EXPECT_NE(retry, oSymbolTable::kInvalidSymbol);
  EXPECT_NE(retry, 0);
}

// The global table and oSymbol: each test acquires and releases it.
class SymbolTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }
};

TEST_F(SymbolTest, GlobalTableIsCaseInsensitiveWith1024Buckets) {
  oSymbolTable* table = oSymbolTable::Global();
  EXPECT_EQ(table->BucketCount(), 1024u);
  EXPECT_FALSE(table->IsCaseSensitive());
  // A second use shares the table.
  EXPECT_EQ(oSymbolTable::Acquire(), table);
  // This gives back only the second use; the fixture's own use keeps the table alive.
  oSymbolTable::ReleaseGlobal();
  EXPECT_EQ(oSymbolTable::Global(), table);
}

TEST_F(SymbolTest, SymbolsCountReferencesThroughCopiesAndAssignment) {
  oSymbolTable* table = oSymbolTable::Global();
  uint16_t handle;
  {
    oSymbol ship(oStringA("Ship"));
    oSymbol upper(oStringA("SHIP"));
    EXPECT_EQ(ship, upper);
    EXPECT_STREQ(upper.Text(), "Ship");
    handle = ship.Handle();
    EXPECT_EQ(table->RefCount(handle), 2);
    oSymbol copy(ship);
    EXPECT_EQ(table->RefCount(handle), 3);
    copy = ship;  // same handle: nothing changes
    EXPECT_EQ(table->RefCount(handle), 3);
    oSymbol station(oStringA("Station"));
    // Assignment moves the reference: Ship drops from 3 to 2 and Station rises from 1 to 2.
    copy = station;
    EXPECT_EQ(table->RefCount(handle), 2);
    EXPECT_EQ(table->RefCount(station.Handle()), 2);
    // Building a symbol from a bare handle takes a new reference; it does not adopt an existing
    // one.
    oSymbol fromHandle(handle);
    EXPECT_EQ(table->RefCount(handle), 3);
    oSymbol empty{oStringA()};
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.IsValid());
    EXPECT_STREQ(empty.Text(), "");
  }
  // Leaving the block destroyed ship, upper and fromHandle, and also copy and station, so both
  // counts reached zero and the names are gone.
  EXPECT_EQ(table->Find("Ship", table->Hash("Ship")), 0);
  EXPECT_EQ(table->Find("Station", table->Hash("Station")), 0);
}

TEST_F(SymbolTest, PermanentSymbolOutlivesItsHolders) {
  oSymbolTable* table = oSymbolTable::Global();
  { oSymbol keep(oStringA("KeepMe"), true); }
  const uint16_t handle = table->Find("keepme", table->Hash("keepme"));
  ASSERT_NE(handle, 0);
  EXPECT_EQ(table->RefCount(handle), oSymbolTable::kPermanent);
}

TEST(SymbolWithoutTableTest, InterningWithoutAGlobalTableIsAnInvalidSymbol) {
  // Precondition: every earlier Acquire has been matched by a ReleaseGlobal.
  ASSERT_EQ(oSymbolTable::Global(), nullptr);
  ::testing::internal::CaptureStderr();
  oSymbol symbol(oStringA("Orphan"));
  const std::string errors = ::testing::internal::GetCapturedStderr();
  // An invalid symbol differs from the empty one although both read as "", so callers must ask
  // IsValid to notice a failure.
  EXPECT_FALSE(symbol.IsValid());
  EXPECT_FALSE(symbol.IsEmpty());
  EXPECT_STREQ(symbol.Text(), "");
  EXPECT_NE(symbol, oSymbol());
  // Said as a missing table, not as a full heap.
  EXPECT_NE(errors.find("no symbol table"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("heap exhausted"), std::string::npos) << errors;
}

}  // namespace
