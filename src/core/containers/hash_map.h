// oHashMap / oHashSet: chained hash tables with prime bucket counts.
//
// The table object is {bucket array, bucket count, a word, element count}.
// Each bucket slot heads a singly linked chain whose last node links back to
// the slot itself; an empty slot points to itself. Nodes start with the next
// link, then the key, then the value. The bucket array starts with 17 slots;
// when an insertion brings the element count up to the bucket count the
// table is rehashed to the smallest prime not below 1.5 x buckets + 1.
//
// Keys whose comparison is costly (texts) keep their hash in the node, after
// the value, and a lookup compares it before the keys; rehashing reuses it.
// Such a table also takes a key whose hash the caller already has (another
// table of the same traits gives its nodes' hashes), so moving entries
// between tables hashes nothing again.
//
// Nodes come from the engine heap unless the table type names another node
// source: a class with Alloc(size) -> memory (null when none is left) and
// Free(memory), held in the table (an empty source takes no room).
//
// The tables are not thread-safe; owners lock them.
#pragma once

#include <strings.h>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

// Integer hash used to place 32-bit keys.
inline uint32_t HashUInt32(uint32_t k) {
  k *= 4097u;
  k ^= k >> 22;
  k *= 17u;
  k ^= k >> 9;
  k *= 1025u;
  k ^= k >> 2;
  k *= 129u;
  k ^= k >> 12;
  return k;
}

struct oHashLink {
  oHashLink* next;
};

// The untyped table: its four words, bucket-array management and the
// growth rule.
class oHashTable {
 public:
  static constexpr uint32_t kInitialBucketCount = 17;
  // Tables of this many nodes or more are rehashed through their gathered
  // nodes, smaller ones through the list of UnlinkAll.
  static constexpr uint32_t kGatherFrom = 4096;

  oHashTable() = default;
  oHashTable(const oHashTable&) = delete;
  oHashTable& operator=(const oHashTable&) = delete;

  uint32_t Count() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  uint32_t BucketCount() const { return bucketCount_; }

  // Allocates a bucket array of 17 self-pointing slots and sets the element
  // count to 0 (any previous array must be empty of nodes). False when the
  // array cannot be allocated.
  bool InitBuckets();

  // The bucket count that follows `bucketCount` under the growth rule: the
  // smallest prime not below bucketCount + bucketCount / 2 + 1, or 17 when
  // bucketCount + bucketCount / 2 is below 16.
  static uint32_t GrownBucketCount(uint32_t bucketCount);
  // Trial division.
  static bool IsPrime(uint32_t n);

 protected:
  ~oHashTable();

  bool IsSlot(const oHashLink* link) const { return link >= buckets_ && link < buckets_ + bucketCount_; }
  // Takes every node out of every chain into one list linked through next
  // (null-terminated); the slots are left pointing at themselves.
  oHashLink* UnlinkAll();
  // The same into an array of the nodes in that walk's order (bucket order,
  // each chain from its head; the list of UnlinkAll is this array reversed),
  // asking for the chains' first nodes some buckets ahead. Null (table
  // unchanged) when the array cannot be allocated; free it with FreeGathered.
  oHashLink** GatherAll();
  static void FreeGathered(oHashLink** nodes);

  // Resizes (or allocates) the bucket array to newCount self-pointing
  // slots. The table must hold no linked node. False (array unchanged) when
  // memory runs out.
  bool ResizeBuckets(uint32_t newCount);
  // Pushes a node at the head of a slot's chain.
  static void PushFront(oHashLink* slot, oHashLink* node) {
    node->next = slot->next;
    slot->next = node;
  }
  // Links a node after the last node of a slot's chain.
  static void Append(oHashLink* slot, oHashLink* node) {
    oHashLink* last = slot;
    while (last->next != slot) last = last->next;
    last->next = node;
    node->next = slot;
  }

  oHashLink* buckets_ = nullptr;
  uint32_t bucketCount_ = 0;
  uint32_t word_ = 0;
  uint32_t count_ = 0;
};

// Key traits: Hash(key) and Equal(stored, probe).
template <typename Key>
struct oHashTraits;

template <>
struct oHashTraits<uint32_t> {
  static uint32_t Hash(uint32_t key) { return HashUInt32(key); }
  static bool Equal(uint32_t a, uint32_t b) { return a == b; }
};

// Thomas Wang's 64-bit integer hash; its low 32 bits place 64-bit keys.
inline uint32_t HashUInt64(uint64_t key) {
  key = (~key) + (key << 21);
  key ^= key >> 24;
  key = (key + (key << 3)) + (key << 8);
  key ^= key >> 14;
  key = (key + (key << 2)) + (key << 4);
  key ^= key >> 28;
  key += key << 31;
  return static_cast<uint32_t>(key);
}

template <>
struct oHashTraits<uint64_t> {
  static uint32_t Hash(uint64_t key) { return HashUInt64(key); }
  static bool Equal(uint64_t a, uint64_t b) { return a == b; }
};
// Pointer keys: the address folded to 32 bits, placed by HashUInt32.
template <typename T>
struct oHashTraits<T*> {
  static uint32_t Hash(const T* key) {
    const uint64_t address = reinterpret_cast<uintptr_t>(key);
    return HashUInt32(static_cast<uint32_t>(address ^ (address >> 32)));
  }
  static bool Equal(const T* a, const T* b) { return a == b; }
};

// True when Traits declares kStoresHash = true: its nodes keep the hash.
template <typename Traits, typename = void>
struct oHashStoresHash : std::false_type {};
template <typename Traits>
struct oHashStoresHash<Traits, std::void_t<decltype(Traits::kStoresHash)>> : std::bool_constant<Traits::kStoresHash> {};

// The default node source: the engine heap.
struct oHashHeapNodes {
  static void* Alloc(size_t size);
  static void Free(void* node);
};

// Operations shared by maps and sets over a node type that has `key` (and
// `hash` when the traits store it).
template <typename Key, typename Node, typename Traits, typename NodeSource = oHashHeapNodes>
class oHashTableOf : public oHashTable {
 public:
  struct InsertResult {
    Node* node;  // null when memory ran out
    bool inserted;
  };

  ~oHashTableOf() { ClearNodes(); }

  Node* Find(const Key& key) const {
    if (buckets_ == nullptr) return nullptr;
    const uint32_t hash = Traits::Hash(key);
    const oHashLink* slot = &buckets_[hash % bucketCount_];
    for (oHashLink* link = slot->next; link != slot; link = link->next) {
      Node* node = static_cast<Node*>(link);
      if (Matches(node, key, hash)) return node;
    }
    return nullptr;
  }

  // Asks the memory system for the key's bucket slot ahead of a lookup and
  // answers it (null without buckets); PrefetchChain then asks for the
  // first node of that slot's chain (it reads the slot: ask for the slot
  // some lookups ahead). Neither changes anything.
  const oHashLink* PrefetchSlot(const Key& key) const {
    if (buckets_ == nullptr) return nullptr;
    const oHashLink* slot = &buckets_[Traits::Hash(key) % bucketCount_];
    __builtin_prefetch(slot);
    return slot;
  }
  static void PrefetchChain(const oHashLink* slot) {
    if (slot != nullptr && slot->next != slot) __builtin_prefetch(slot->next);
  }

  // Unlinks and frees the first node with the key for which match(node) is
  // true: 1 when one was removed, 0 otherwise.
  template <typename Match>
  uint32_t EraseFirst(const Key& key, Match match) {
    if (buckets_ == nullptr) return 0;
    const uint32_t hash = Traits::Hash(key);
    oHashLink* slot = &buckets_[hash % bucketCount_];
    for (oHashLink* previous = slot; previous->next != slot; previous = previous->next) {
      Node* node = static_cast<Node*>(previous->next);
      if (Matches(node, key, hash) && match(static_cast<const Node&>(*node))) {
        previous->next = node->next;
        DestroyNode(node);
        --count_;
        return 1;
      }
    }
    return 0;
  }

  // Unlinks and frees the first node with the key: 1 when one was removed,
  // 0 when the key is absent.
  uint32_t Erase(const Key& key) {
    if (buckets_ == nullptr) return 0;
    const uint32_t hash = Traits::Hash(key);
    oHashLink* slot = &buckets_[hash % bucketCount_];
    for (oHashLink* previous = slot; previous->next != slot; previous = previous->next) {
      Node* node = static_cast<Node*>(previous->next);
      if (Matches(node, key, hash)) {
        previous->next = node->next;
        DestroyNode(node);
        --count_;
        return 1;
      }
    }
    return 0;
  }

  // Unlinks and frees every node for which remove(node) is true, in one
  // walk (bucket order); answers how many went. The buckets stay.
  template <typename Remove>
  uint32_t EraseIf(Remove remove) {
    uint32_t removed = 0;
    for (uint32_t i = 0; i < bucketCount_; ++i) {
      oHashLink* slot = &buckets_[i];
      for (oHashLink* previous = slot; previous->next != slot;) {
        Node* node = static_cast<Node*>(previous->next);
        if (!remove(static_cast<const Node&>(*node))) {
          previous = node;
          continue;
        }
        previous->next = node->next;
        DestroyNode(node);
        --count_;
        ++removed;
      }
    }
    return removed;
  }

  // The hash a node was placed by (kept in the node when the traits store
  // it, computed otherwise).
  static uint32_t NodeHash(const Node* node) { return HashOf(node); }

  // Frees every node, destroying its payload (which releases counted
  // keys), and sets the count to 0; the bucket array stays.
  void ClearNodes() {
    for (uint32_t i = 0; i < bucketCount_; ++i) {
      oHashLink* slot = &buckets_[i];
      for (oHashLink* link = slot->next; link != slot;) {
        oHashLink* next = link->next;
        DestroyNode(static_cast<Node*>(link));
        link = next;
      }
      slot->next = slot;
    }
    count_ = 0;
  }

  // Re-links every node into newCount buckets (the order inside a chain is
  // not kept). False (table unchanged) when memory runs out.
  bool Rehash(uint32_t newCount) {
    if (newCount == 0) return false;
    // A large table's nodes lie all over memory: the gathered array lets
    // the nodes and their new slots be asked for ahead, and gives the same
    // chains as the list below.
    const uint32_t count = count_;
    oHashLink** gathered = count >= kGatherFrom ? GatherAll() : nullptr;
    if (gathered != nullptr) {
      // Each node's new slot is worked out once, some nodes ahead, kept in
      // a ring until its node is linked.
      constexpr uint32_t kNodeAhead = 16, kSlotAhead = 8;
      const bool resized = ResizeBuckets(newCount);
      uint32_t ring[kSlotAhead];
      for (uint32_t j = count > kSlotAhead ? count - kSlotAhead : 0; j < count; ++j) {
        ring[j % kSlotAhead] = HashOf(static_cast<Node*>(gathered[j])) % bucketCount_;
      }
      for (uint32_t j = count; j-- > 0;) {
        if (j >= kNodeAhead) __builtin_prefetch(gathered[j - kNodeAhead]);
        const uint32_t slot = ring[j % kSlotAhead];
        if (j >= kSlotAhead) {
          const uint32_t ahead = HashOf(static_cast<Node*>(gathered[j - kSlotAhead])) % bucketCount_;
          ring[j % kSlotAhead] = ahead;  // (j - kSlotAhead) % kSlotAhead
          __builtin_prefetch(&buckets_[ahead]);
        }
        PushFront(&buckets_[slot], gathered[j]);
      }
      FreeGathered(gathered);
      return resized;
    }
    oHashLink* list = UnlinkAll();
    const bool resized = ResizeBuckets(newCount);
    while (list != nullptr) {
      oHashLink* next = list->next;
      PushFront(&buckets_[HashOf(static_cast<Node*>(list)) % bucketCount_], list);
      list = next;
    }
    return resized;
  }

  // Walking in bucket order, each chain from its head: First() up to null
  // with Next().
  Node* First() const { return FirstFrom(0); }
  Node* Next(const Node* node) const {
    oHashLink* link = node->next;
    if (!IsSlot(link)) return static_cast<Node*>(link);
    return FirstFrom(static_cast<uint32_t>(link - buckets_) + 1);
  }

 protected:
  // Finds the key or appends a node built by construct(memory) after the
  // chain's last node, then applies the growth rule.
  template <typename Construct>
  InsertResult FindOrInsertWith(const Key& key, Construct construct) {
    if (buckets_ == nullptr && !InitBuckets()) return {nullptr, false};
    return FindOrInsertHashedWith(key, Traits::Hash(key), construct);
  }
  // The same with the key's hash given (it must be Traits::Hash(key)).
  template <typename Construct>
  InsertResult FindOrInsertHashedWith(const Key& key, uint32_t hash, Construct construct) {
    if (buckets_ == nullptr && !InitBuckets()) return {nullptr, false};
    oHashLink* slot = &buckets_[hash % bucketCount_];
    oHashLink* last = slot;
    for (oHashLink* link = slot->next; link != slot; link = link->next) {
      Node* node = static_cast<Node*>(link);
      if (Matches(node, key, hash)) return {node, false};
      last = link;
    }
    void* memory = nodes_.Alloc(sizeof(Node));
    if (memory == nullptr) return {nullptr, false};
    Node* node = construct(memory);
    if constexpr (kStoresHash) node->hash = hash;
    last->next = node;
    node->next = slot;
    ++count_;
    Grow();
    return {node, true};
  }

  // The growth rule; a failed rehash leaves the table as it was.
  void Grow() {
    if (count_ >= bucketCount_) Rehash(GrownBucketCount(bucketCount_));
  }

  void DestroyNode(Node* node) {
    node->~Node();
    nodes_.Free(node);
  }

  [[no_unique_address]] NodeSource nodes_;

 private:
  static constexpr bool kStoresHash = oHashStoresHash<Traits>::value;
  static bool Matches(const Node* node, const Key& key, uint32_t hash) {
    if constexpr (kStoresHash) {
      if (node->hash != hash) return false;
    }
    return Traits::Equal(node->key, key);
  }
  static uint32_t HashOf(const Node* node) {
    if constexpr (kStoresHash) {
      return node->hash;
    } else {
      return Traits::Hash(node->key);
    }
  }
  Node* FirstFrom(uint32_t bucket) const {
    for (; bucket < bucketCount_; ++bucket) {
      if (buckets_[bucket].next != &buckets_[bucket]) return static_cast<Node*>(buckets_[bucket].next);
    }
    return nullptr;
  }
};

template <typename Key, typename Value, bool kStoredHash = false>
struct oHashMapNode : oHashLink {
  Key key;
  Value value;
};
template <typename Key, typename Value>
struct oHashMapNode<Key, Value, true> : oHashLink {
  Key key;
  Value value;
  uint32_t hash;
};

template <typename Key, typename Value, typename Traits = oHashTraits<Key>, typename NodeSource = oHashHeapNodes>
class oHashMap
    : public oHashTableOf<Key, oHashMapNode<Key, Value, oHashStoresHash<Traits>::value>, Traits, NodeSource> {
  using Base = oHashTableOf<Key, oHashMapNode<Key, Value, oHashStoresHash<Traits>::value>, Traits, NodeSource>;

 public:
  using Node = oHashMapNode<Key, Value, oHashStoresHash<Traits>::value>;
  using InsertResult = typename Base::InsertResult;

  oHashMap() = default;
  oHashMap(const oHashMap&) = delete;
  oHashMap& operator=(const oHashMap&) = delete;

  // The table's node source (to point it at a pool while the map is
  // empty: nodes go back to the source that gave them).
  NodeSource& Nodes() { return Base::nodes_; }
  const NodeSource& Nodes() const { return Base::nodes_; }

  // The node with the key, or a new one {key, zero value}; null when memory
  // ran out.
  Node* FindOrInsert(const Key& key) {
    return Base::FindOrInsertWith(key,
                                  [&key](void* memory) {
                                    Node* node = static_cast<Node*>(memory);
                                    ::new (static_cast<void*>(&node->key)) Key(key);
                                    ::new (static_cast<void*>(&node->value)) Value();
                                    return node;
                                  })
        .node;
  }

  // Adds {key, value} unless the key is present; an existing node is
  // returned unchanged with inserted false.
  InsertResult Insert(const Key& key, const Value& value) {
    return Base::FindOrInsertWith(key, [&key, &value](void* memory) { return Construct(memory, key, value); });
  }
  // The same for a key whose hash is known: only for traits that store it,
  // with hash = Traits::Hash(key) (a node of a table of the same traits
  // gives it: NodeHash).
  InsertResult InsertHashed(const Key& key, uint32_t hash, const Value& value) {
    static_assert(oHashStoresHash<Traits>::value, "a known hash is taken only by tables that store it");
    return Base::FindOrInsertHashedWith(key, hash,
                                        [&key, &value](void* memory) { return Construct(memory, key, value); });
  }

  // Frees every node, releasing its key; the buckets stay.
  void ClearReleasingKeys() { Base::ClearNodes(); }

 private:
  static Node* Construct(void* memory, const Key& key, const Value& value) {
    Node* node = static_cast<Node*>(memory);
    ::new (static_cast<void*>(&node->key)) Key(key);
    ::new (static_cast<void*>(&node->value)) Value(value);
    return node;
  }

 public:
  // Clears this map, then adds a copy of every node of the other in bucket
  // order (keys shared with one more reference, values copied), skipping
  // keys already present, growing as needed. False when memory ran out
  // (the nodes copied so far stay).
  bool Assign(const oHashMap& other) {
    if (&other == this) return true;
    Base::ClearNodes();
    for (const Node* source = other.First(); source != nullptr; source = other.Next(source)) {
      if (Insert(source->key, source->value).node == nullptr) return false;
    }
    return true;
  }
};

// The 64-bit keyed map (keys placed by Thomas Wang's hash).
template <typename Value>
using oHashMapU64 = oHashMap<uint64_t, Value, oHashTraits<uint64_t>>;

template <typename Key, bool kStoredHash = false>
struct oHashSetNode : oHashLink {
  Key key;
};
template <typename Key>
struct oHashSetNode<Key, true> : oHashLink {
  Key key;
  uint32_t hash;
};

template <typename Key, typename Traits = oHashTraits<Key>>
class oHashSet : public oHashTableOf<Key, oHashSetNode<Key, oHashStoresHash<Traits>::value>, Traits> {
  using Base = oHashTableOf<Key, oHashSetNode<Key, oHashStoresHash<Traits>::value>, Traits>;

 public:
  using Node = oHashSetNode<Key, oHashStoresHash<Traits>::value>;
  using InsertResult = typename Base::InsertResult;

  oHashSet() = default;
  oHashSet(const oHashSet&) = delete;
  oHashSet& operator=(const oHashSet&) = delete;

  // The node with the key (inserted false) or a new one (inserted true).
  InsertResult FindOrInsert(const Key& key) {
    return Base::FindOrInsertWith(key, [&key](void* memory) {
      Node* node = static_cast<Node*>(memory);
      ::new (static_cast<void*>(&node->key)) Key(key);
      return node;
    });
  }
};
