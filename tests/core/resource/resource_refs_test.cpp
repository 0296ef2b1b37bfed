// Names, refs, listeners, nodes, the counted lock and the pending list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_listener.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"

namespace {

// Locals of a test body, refs and listeners among them, are destroyed before TearDown stops the
// system, so a ref on the stack never outlives it.
class SystemUp : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a system that
  // did not start.
  void SetUp() override { ASSERT_TRUE(ResourceSystem::Init(64)); }
  void TearDown() override { ResourceSystem::Shutdown(); }
};

// A searchable object holding named entries (name:tag) that a test fills.
class Table : public ResourceObject {
 public:
  // The returned pointer points into rows_, so it holds only while the vector does not reallocate.
  // Tests call Reserve first and then stay within 16 rows.
  ResourceEntry* Add(const char* qualifiedName, uintptr_t dataWord) {
    rows_.push_back({qualifiedName, ResourceEntry{}});
    rows_.back().entry.dataWord = dataWord;
    return &rows_.back().entry;
  }
  void Reserve() { rows_.reserve(16); }
  // A row matches on its two hashes alone. The lower-cased name is merely recorded so that a test
  // can check what the ref passed in. The first matching row wins.
  ResourceEntry* Find(const char* lowerName, uint32_t tagHash, uint32_t nameHash) override {
    ++finds;
    lastLowerName = lowerName;
    for (Row& row : rows_) {
      const std::string& name = row.name;
      // Without a colon rfind gives npos, and npos + 1 wraps to 0, so the whole name would be
      // hashed as the tag.
      const size_t colon = name.rfind(':');
      if (ResourceRef::HashName(name.c_str()) == nameHash &&
          ResourceSystem::HashTag(name.c_str() + colon + 1) == tagHash) {
        return &row.entry;
      }
    }
    return nullptr;
  }
  // Entries are released before the rows go, because a ref still bound to one has to leave its
  // ring while the entry exists. An entry that was already released may pass through here again.
  void Forget() {
    for (Row& row : rows_) ReleaseResourceEntry(row.entry);
    rows_.clear();
  }
  int finds = 0;
  std::string lastLowerName;

 private:
  // Being private, the destructor keeps tests from deleting a Table or placing it on the stack. It
  // goes away through Release when its count, which starts at 1, runs out.
  ~Table() override { Forget(); }
  struct Row {
    std::string name;
    ResourceEntry entry;
  };
  std::vector<Row> rows_;
};

class CountingListener : public ResourceListener {
 public:
  void OnResourceChanged() override { ++calls; }
  int calls = 0;
};

TEST(ResourceNames, HashesSplitAtTheLastColonLowerCaseAndStopAt256) {
  // The two names first differ at character 257, one past what the hash takes in. They are named
  // locals because the cases below keep pointers to their text.
  const std::string long1 = std::string(256, 'a') + "X:tag";
  const std::string long2 = std::string(256, 'a') + "Y:tag";
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"Ship:model", "sHIP:model", true},  // letter case
      {"a:b:model", "a:b:other", true},    // only the part before the last colon
      {"a:b:model", "a:model", false},
      {long1.c_str(), long2.c_str(), true},  // 256 characters enter
      {"ship", "", true},                    // no colon: 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResourceRef::HashName(c.a) == ResourceRef::HashName(c.b), c.same) << c.a << " / " << c.b;
  }
  EXPECT_EQ(ResourceRef::HashName("ship"), 0u);
  // DJB2 by hand: ((5381 * 33 + 'a') * 33 + 'b').
  EXPECT_EQ(ResourceRef::HashName("AB:x"), (5381u * 33 + 'a') * 33 + 'b');
  // Bytes above 127 count as signed.
  EXPECT_EQ(ResourceRef::HashName("\xE9:x"), 5381u * 33 + static_cast<uint32_t>(-23));
}

TEST_F(SystemUp, RefsBindByNameIgnoringCaseAndStayNullWithoutColonOrScope) {
  Table* table = new Table();
  table->Reserve();
  ResourceEntry* ship = table->Add("ship:model", 0x1000);
  ResourceRef upper(oStringA("SHIP:Model"), table);
  EXPECT_EQ(upper.Entry(), ship);
  EXPECT_TRUE(upper.HasData());
  EXPECT_EQ(table->lastLowerName, "ship");
  ResourceRef bare(oStringA("ship"), table);
  // An unbound ref points at one shared null entry rather than at nullptr, so the tests compare
  // addresses.
  EXPECT_EQ(bare.Entry(), &NullResourceEntry);
  ResourceRef unscoped(oStringA("ship:model"), nullptr);
  EXPECT_EQ(unscoped.Entry(), &NullResourceEntry);
  EXPECT_FALSE(unscoped.HasData());
  // The refs are still alive here and do not keep their scope alive. The table's destructor
  // releases its entries first, which unbinds them before the rows are freed.
  table->Release();
}

// The cases show that either of the two low bits hides the address: 0x1001 and 0x1002 give no
// data, and nor does 2, while 4 has both bits clear and counts as data at address 4.
TEST_F(SystemUp, DataWordFlagsAndSmallWordsMeanNoData) {
  Table* table = new Table();
  table->Reserve();
  struct Case {
    const char* name;
    uintptr_t word;
    bool data;
    uintptr_t address;
  } cases[] = {{"a:t", 0x1000, true, 0x1000}, {"b:t", 0x1001, false, 0}, {"c:t", 0x1002, false, 0},
               {"d:t", 2, false, 0},          {"e:t", 0, false, 0},      {"f:t", 4, true, 4}};
  for (const Case& c : cases) table->Add(c.name, c.word);
  for (const Case& c : cases) {
    ResourceRef ref(oStringA(c.name), table);
    EXPECT_EQ(ref.HasData(), c.data) << c.name;
    EXPECT_EQ(ref.DataAddress(), c.address) << c.name;
  }
  table->Release();
}

TEST_F(SystemUp, RingKeepsRefsWithListenersFirst) {
  Table* table = new Table();
  table->Reserve();
  ResourceEntry* entry = table->Add("x:t", 0x100);
  ResourceRef a(oStringA("x:t"), table);
  ResourceRef b(oStringA("x:t"), table);
  ResourceRef c(oStringA("x:t"), table);
  EXPECT_EQ(entry->ringHead, &a);  // no listeners: binding order
  EXPECT_EQ(a.RingNext(), &b);
  EXPECT_EQ(b.RingNext(), &c);
  CountingListener listener;
  // Gaining a listener takes c from the tail to the front, so the ring a, b, c becomes c, a, b.
  c.AddListener(&listener);
  EXPECT_EQ(entry->ringHead, &c);
  EXPECT_EQ(c.RingNext(), &a);
  // Losing its last listener puts c behind the others again, which restores a, b, c. It also
  // detaches the listener, which is declared after the refs and therefore destroyed before them.
  c.RemoveListener(&listener);
  EXPECT_EQ(entry->ringHead, &a);
  EXPECT_EQ(b.RingNext(), &c);
  EXPECT_EQ(listener.Owner(), nullptr);
  table->Release();
}

TEST_F(SystemUp, ListenerMovesBetweenRefsAndIsDetachedWhenItsRefGoes) {
  Table* table = new Table();
  table->Reserve();
  table->Add("x:t", 0x100);
  CountingListener listener;
  ResourceRef first(oStringA("x:t"), table);
  first.AddListener(&listener);
  {
    ResourceRef second(oStringA("x:t"), table);
    // A listener has one owner at a time, so adding it to second takes it away from first without
    // an explicit removal.
    second.AddListener(&listener);
    EXPECT_EQ(listener.Owner(), &second);
    EXPECT_FALSE(first.HasListeners());
    // Cleared so that the count checked after the block covers only the destruction of second.
    listener.calls = 0;
  }
  // The destroyed ref told its listener once and let it go.
  EXPECT_EQ(listener.calls, 1);
  EXPECT_EQ(listener.Owner(), nullptr);
  table->Release();
}

TEST_F(SystemUp, NodeSlotOrderWinsAndUnmountRebindsAtTheDrain) {
  ResourceOverlayNode* node = ResourceSystem::NewOverlayNode(10);
  ASSERT_NE(node, nullptr);
  Table* base = new Table();
  Table* extra = new Table();
  base->Reserve();
  extra->Reserve();
  ResourceEntry* inBase = base->Add("hull:model", 0x100);
  ResourceEntry* inExtra = extra->Add("hull:model", 0x200);
  // Slot 2 is filled before slot 1, so the lookup result below can come only from slot order and
  // not from the order of mounting.
  node->SetSlot(2, extra);
  node->SetSlot(1, base);
  ResourceRef ref(oStringA("hull:model"), node);
  CountingListener listener;
  ref.AddListener(&listener);
  EXPECT_EQ(ref.Entry(), inBase);
  EXPECT_EQ(inBase->ringHead, &ref);

  // The lock holds back resolving: clearing slot 1 queues the ref, and Unlock then finds the name
  // in slot 2 and tells the listener once.
  ResourceManager::Get()->Lock();
  node->SetSlot(1, nullptr);
  // Inside the counted section nothing is resolved yet.
  EXPECT_EQ(ref.Entry(), inBase);
  EXPECT_EQ(listener.calls, 0);
  EXPECT_TRUE(ResourceManager::Get()->Unlock());
  EXPECT_EQ(ref.Entry(), inExtra);
  EXPECT_EQ(listener.calls, 1);
  EXPECT_EQ(inBase->ringHead, nullptr);

  // This drops the last reference to base, since its slot was cleared. extra lives on in slot 2
  // until the node goes.
  base->Release();
  extra->Release();
  ref.RemoveListener(&listener);
  node->Release();
}

// Two Lock calls bring the nesting to 2. The first Unlock leaves 1 and returns false with the ref
// still pending; the second reaches 0, binds the ref and returns true.
TEST_F(SystemUp, UnlockRunsDeferredWorkOnlyAtTheOutermostHolder) {
  ResourceManager* manager = ResourceManager::Get();
  EXPECT_FALSE(manager->Unlock());  // nesting 0: nothing, not unlocked
  ResourceOverlayNode* node = ResourceSystem::NewOverlayNode(2);
  Table* table = new Table();
  table->Reserve();
  table->Add("a:t", 0x40);
  ResourceRef ref(oStringA("a:t"), node);
  manager->Lock();
  manager->Lock();
  node->SetSlot(0, table);
  EXPECT_FALSE(manager->Unlock());
  EXPECT_TRUE(ResourceSystem::HasPendingRefs());
  EXPECT_FALSE(ref.HasData());
  EXPECT_TRUE(manager->Unlock());
  EXPECT_FALSE(ResourceSystem::HasPendingRefs());
  EXPECT_TRUE(ref.HasData());
  EXPECT_EQ(manager->Nesting(), 0);
  table->Release();
  node->Release();
}

TEST_F(SystemUp, DestroyedScopeLeavesItsRefsUnscopedAndTellsThemOnce) {
  ResourceOverlayNode* node = ResourceSystem::NewOverlayNode(1);
  Table* table = new Table();
  table->Reserve();
  table->Add("a:t", 0x40);
  node->SetSlot(0, table);
  ResourceRef ref(oStringA("a:t"), node);
  CountingListener listener;
  ref.AddListener(&listener);
  ASSERT_TRUE(ref.HasData());
  // The ref holds no reference on its scope, so this ends the node. The table survives because the
  // test has a reference of its own.
  node->Release();
  EXPECT_EQ(ref.Scope(), nullptr);
  EXPECT_EQ(ref.Entry(), &NullResourceEntry);
  EXPECT_EQ(listener.calls, 1);
  // The ref may be scoped again by assignment.
  ResourceOverlayNode* other = ResourceSystem::NewOverlayNode(1);
  ResourceRef scoped(oStringA("a:t"), other);
  ref = scoped;
  EXPECT_EQ(ref.Scope(), other);
  ref.RemoveListener(&listener);
  other->Release();
  table->Release();
}

TEST_F(SystemUp, ReleasedEntryRebindsItsRefsElsewhereOrToNull) {
  ResourceOverlayNode* node = ResourceSystem::NewOverlayNode(2);
  Table* first = new Table();
  Table* second = new Table();
  first->Reserve();
  second->Reserve();
  ResourceEntry* going = first->Add("a:t", 0x40);
  ResourceEntry* staying = second->Add("a:t", 0x80);
  node->SetSlot(0, first);
  node->SetSlot(1, second);
  ResourceManager::Get()->ProcessQueue();
  ResourceRef scoped(oStringA("a:t"), node);
  ResourceRef unscoped;
  // Assignment carries the binding over, so both refs now sit on the ring of going.
  unscoped = scoped;
  EXPECT_EQ(scoped.Entry(), going);
  EXPECT_EQ(unscoped.Entry(), going);
  // The going entry still answers its own name: its scoped ref cannot stay.
  ReleaseResourceEntry(*going);
  EXPECT_EQ(scoped.Entry(), &NullResourceEntry);
  EXPECT_EQ(going->ringHead, nullptr);
  // With its rows gone, first no longer answers the name, so the Resolve below goes on to slot 1
  // and finds staying. The pointer going is dangling from here on.
  first->Forget();
  scoped.Resolve();
  EXPECT_EQ(scoped.Entry(), staying);
  first->Release();
  second->Release();
  node->Release();
}

TEST_F(SystemUp, ObjectAmongItsOwnDependantsIsQueuedOnce) {
  ResourceOverlayNode* node = ResourceSystem::NewOverlayNode(1);
  ResourceLink selfLink;
  selfLink.owner = node;
  {
    ResourceLock lock;
    // The node becomes its own dependant, so a notice leads straight back to it. The lock keeps it
    // queued long enough to be checked.
    node->AddDependant(&selfLink);
    node->NotifyDependants();
    EXPECT_TRUE(node->IsQueuedForResolve());
  }
  ResourceSystem::ResolvePendingRefs();
  EXPECT_FALSE(node->IsQueuedForResolve());
  // The link lives on the stack and sits in the node's list, so it is taken out before the node is
  // released.
  selfLink.Unlink();
  node->Release();
}

// Counts the loaded-file notices an object hears.
class Hearing : public ResourceObject {
 public:
  // The base call passes the notice on to the dependants. Without it the walk would end at the
  // first rung.
  void AnnounceLoadedFile(ResourceLoadInfo* file) override {
    ++heard;
    ResourceObject::AnnounceLoadedFile(file);
  }
  int heard = 0;
};

// A ladder of objects, each rung with two links to the next, so rung n lies
// on 2^n paths from the first and the last rung leads back to the first: a
// notice reaches every rung once, the first included, and the next notice
// reaches them all again.
TEST_F(SystemUp, SharedDependantsAndCyclesHearEachNoticeOnce) {
  // The last rung, index 23, lies on 2^23 = 8388608 paths, so a walk that followed every path
  // would not finish in useful time, quite apart from the cycle.
  constexpr size_t kRungs = 24;
  std::vector<Hearing*> rungs;
  for (size_t i = 0; i < kRungs; ++i) rungs.push_back(new Hearing());
  std::unique_ptr<ResourceLink[]> links(new ResourceLink[2 * kRungs]);
  {
    ResourceLock lock;
    for (size_t i = 0; i < kRungs; ++i) {
      for (size_t k = 0; k < 2; ++k) {
        // Links 2i and 2i + 1 sit in the list of rung i and lead to rung i + 1. For i = 23 the
        // remainder is 0, which closes the cycle.
        links[2 * i + k].owner = rungs[(i + 1) % kRungs];
        rungs[i]->AddDependant(&links[2 * i + k]);
      }
    }
    rungs[0]->NotifyDependants();
    for (Hearing* rung : rungs) EXPECT_TRUE(rung->IsQueuedForResolve());
    // The second walk shows that whatever marks a rung as visited does not carry over from the
    // first.
    for (int walk = 1; walk <= 2; ++walk) {
      rungs[0]->AnnounceLoadedFile(nullptr);
      for (size_t i = 0; i < kRungs; ++i) EXPECT_EQ(rungs[i]->heard, walk) << "rung " << i;
    }
  }
  ResourceSystem::ResolvePendingRefs();
  // Every link leaves its list before a rung is released or the array is freed, so no list is left
  // pointing at a link that is gone.
  for (size_t i = 0; i < 2 * kRungs; ++i) links[i].Unlink();
  for (Hearing* rung : rungs) rung->Release();
}

TEST_F(SystemUp, NodeAppendReplaceAndCountsFollowTheSlots) {
  ResourceOverlayNode* node = ResourceSystem::NewOverlayNode(3);
  Table* a = new Table();
  Table* b = new Table();
  node->SetSlot(1, a);
  EXPECT_EQ(a->RefCount(), 2);
  // Slot 0 is free but is passed over: a sits in slot 1, so b goes to slot 2. The next Append
  // fails for the same reason, although slot 0 is still empty.
  EXPECT_TRUE(node->Append(b));  // after the last occupied slot
  EXPECT_EQ(node->Slot(2), b);
  EXPECT_FALSE(node->Append(a));  // last slot occupied
  // Replacing with null empties the slot and drops the node's reference, so b falls from 2 to 1
  // and is no longer found by the next Replace.
  EXPECT_TRUE(node->Replace(b, nullptr));
  EXPECT_EQ(b->RefCount(), 1);
  EXPECT_FALSE(node->Replace(b, a));
  node->SetSlot(1, a);  // the same member again keeps it alive
  EXPECT_EQ(a->RefCount(), 2);
  node->SetSlot(7, a);  // beyond the slots: nothing
  EXPECT_EQ(a->RefCount(), 2);
  node->Release();
  EXPECT_EQ(a->RefCount(), 1);
  a->Release();
  b->Release();
  ResourceOverlayNode* empty = ResourceSystem::NewOverlayNode(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(empty->Append(nullptr));
  empty->Release();
}

TEST_F(SystemUp, SharedNamesAreStoredOnce) {
  ResourceManager* manager = ResourceManager::Get();
  const oStringA& first = manager->InternName(oStringA(":shared:model"));
  const oStringA& second = manager->InternName(oStringA(":shared:model"));
  // Equal addresses, not just equal text, prove that the second call returned the stored name.
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(manager->NameMapSize(), 1u);
}

// It has no fixture because it counts starts and stops itself: two Init calls need two Shutdown
// calls before Get returns null.
TEST(ResourceSystemLife, NestedStartsShareOneManagerAndTheLastStopTakesItDown) {
  ASSERT_TRUE(ResourceSystem::Init(64));
  ResourceManager* manager = ResourceManager::Get();
  ASSERT_TRUE(ResourceSystem::Init(64));
  EXPECT_EQ(ResourceManager::Get(), manager);
  ResourceSystem::Shutdown();
  EXPECT_EQ(ResourceManager::Get(), manager);
  ResourceSystem::Shutdown();
  EXPECT_EQ(ResourceManager::Get(), nullptr);
  ResourceSystem::Shutdown();             // down: nothing
  EXPECT_FALSE(ResourceSystem::Init(0));  // refused arena size: stays down
  EXPECT_EQ(ResourceManager::Get(), nullptr);
}

}  // namespace
