/*
 * Stores script tables in two parts: an array for keys 1..n and a power-of-two vector of nodes for
 * the rest, with collision chains running inside the vector. Reads index the array or walk a chain
 * from the key's main position, and a miss yields the address of one shared nil value, by which
 * the setters know that a key is absent. An insert that needs a free node and finds none counts
 * the live keys, resizes both parts and starts again. Pointers to values therefore hold only until
 * the next insert or resize.
 */
#include "engine/script/script_table.h"

#include <cmath>
#include <cstring>

#include "engine/script/script_gc.h"
#include "engine/script/script_state.h"
#include "engine/script/script_string.h"
#include "src/core/platform/engine_assert.h"

namespace {

const ScriptValue kNilValue{};
// Serves as the node vector of tables without a hash part, so lookups need no null check. It is
// shared, so nothing may write to it or hand it to the allocator.
ScriptNode gEmptyNode{};

constexpr int kMaxArraySize = 1 << kScriptTableMaxBits;

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

ScriptNode* NodeAt(const ScriptTable* t, uint64_t index) { return t->node + index; }

// ceil(log2(x)) for x >= 1.
int CeilLog2(uint32_t x) {
  int log = 0;
  x--;
  while (x != 0) {
    x >>= 1;
    log++;
  }
  return log;
}

// The array index a key would take, or 0.
int KeyArrayIndex(const ScriptValue& key) {
  if (key.tag != kScriptTagNumber) {
    return 0;
  }
  int k = ScriptArrayIndex(key.v[0]);
  return (k > 0 && k <= kMaxArraySize) ? k : 0;
}

void ClearNode(ScriptNode* n) {
  n->key.SetNil();
  n->value.SetNil();
  n->next = nullptr;
}

bool Reachable(ScriptNode* from, const ScriptNode* target) {
  for (ScriptNode* p = from; p != nullptr; p = p->next) {
    if (p == target) {
      return true;
    }
  }
  return false;
}

// Links a non-empty node into the chain of its main position (resize step 5).
void Relink(ScriptTable* t, ScriptNode* n) {
  // Each pass puts one entry into its main position, and an entry at home is not displaced again,
  // so the loop ends.
  for (;;) {
    ScriptNode* mp = ScriptTableMainPosition(t, n->key);
    if (Reachable(mp, n)) {
      return;
    }
    if (mp->key.IsNil()) {
      mp->key = n->key;
      mp->value = n->value;
      mp->next = nullptr;
      ClearNode(n);
      return;
    }
    ScriptNode* occupantHome = ScriptTableMainPosition(t, mp->key);
    if (occupantHome == mp) {
      n->next = mp->next;
      mp->next = n;
      return;
    }
    // The occupant is away from home: the two nodes change places.
    ScriptNode* predecessor = nullptr;
    // If the occupant was already linked, the node before it must point at its new slot; the rest
    // of its chain travels along in the copied next.
    for (ScriptNode* p = occupantHome; p != nullptr; p = p->next) {
      if (p->next == mp) {
        predecessor = p;
        break;
      }
    }
    ScriptNode displaced = *mp;
    mp->key = n->key;
    mp->value = n->value;
    mp->next = nullptr;
    *n = displaced;
    if (predecessor != nullptr) {
      predecessor->next = n;
      return;
    }
    // The displaced node was not linked yet: link it from its new slot.
  }
}

ScriptNode* FreePosition(ScriptTable* t) {
  // lastFree only moves down, so slots emptied above it are not found again until a resize resets
  // it. The test is on the key, not the value: a node whose value became nil may still link its
  // chain.
  while (t->lastFree > t->node) {
    t->lastFree--;
    if (t->lastFree->key.IsNil()) {
      return t->lastFree;
    }
  }
  return nullptr;
}

// Counts of integer keys per power-of-two slice (2^(i-1), 2^i].
int CountArrayKeys(const ScriptTable* t, int* nums) {
  int total = 0;
  int i = 1;
  for (int lg = 0, twoToLg = 1; lg <= kScriptTableMaxBits; lg++, twoToLg *= 2) {
    int limit = twoToLg;
    if (limit > t->arraySize) {
      limit = t->arraySize;
      if (i > limit) {
        break;
      }
    }
    int used = 0;
    for (; i <= limit; i++) {
      if (!t->array[i - 1].IsNil()) {
        used++;
      }
    }
    nums[lg] += used;
    total += used;
  }
  return total;
}

int CountKey(const ScriptValue& key, int* nums) {
  int k = KeyArrayIndex(key);
  if (k != 0) {
    nums[CeilLog2(static_cast<uint32_t>(k))]++;
    return 1;
  }
  return 0;
}

int CountHashKeys(const ScriptTable* t, int* nums, int* arrayKeys) {
  if (ScriptTableHasEmptyNode(t)) {
    return 0;
  }
  int total = 0;
  int integers = 0;
  for (int i = t->NodeCount() - 1; i >= 0; --i) {
    const ScriptNode* n = &t->node[i];
    // Entries with a nil value are not counted, which is how removed keys give back their room at
    // a rehash.
    if (!n->value.IsNil()) {
      integers += CountKey(n->key, nums);
      total++;
    }
  }
  *arrayKeys += integers;
  return total;
}

// The largest n (a power of two) such that more than half of 1..n is used.
int ComputeArraySize(const int* nums, int* arrayKeys) {
  // On entry *arrayKeys is the number of candidate integer keys, on return the chosen array size;
  // the result is how many of those keys fit in it. Keys 1, 2, 3 and 5 enter as 4 and give size 4
  // and result 3, so key 5 goes to the hash part.
  int a = 0;
  int na = 0;
  int n = 0;
  // A size whose half reaches the key count cannot be more than half used, so the search stops
  // there.
  for (int i = 0, twoToI = 1; twoToI / 2 < *arrayKeys && i <= kScriptTableMaxBits; i++, twoToI *= 2) {
    if (nums[i] > 0) {
      a += nums[i];
      if (a > twoToI / 2) {
        n = twoToI;
        na = a;
      }
    }
  }
  *arrayKeys = n;
  return na;
}

void Rehash(ScriptState* L, ScriptTable* t, const ScriptValue& extraKey) {
  int nums[kScriptTableMaxBits + 1] = {};
  int arrayKeys = CountArrayKeys(t, nums);
  int total = arrayKeys;
  total += CountHashKeys(t, nums, &arrayKeys);
  // The key about to be inserted is counted too, so the new sizes have room for it. In an empty
  // table, key 1 leads to array 1 and hash 0, a string key to array 0 and hash 1.
  arrayKeys += CountKey(extraKey, nums);
  total++;
  int inArray = ComputeArraySize(nums, &arrayKeys);
  ScriptTableResize(L, t, arrayKeys, total - inArray);
}

ScriptValue* NewKey(ScriptState* L, ScriptTable* t, const ScriptValue& key) {
  ScriptNode* mp = ScriptTableMainPosition(t, key);
  if (!mp->value.IsNil() || ScriptTableHasEmptyNode(t)) {
    ScriptNode* free = FreePosition(t);
    if (free == nullptr) {
      // Rehash moves entries and may open an array slot for the key, so the insert starts over
      // from the lookup.
      Rehash(L, t, key);
      return ScriptTableSet(L, t, key);
    }
    ScriptNode* other = ScriptTableMainPosition(t, mp->key);
    if (other != mp) {
      // The colliding node is away from home: it moves to the free node.
      while (other->next != mp) {
        other = other->next;
      }
      // The old chain now runs through the free node, whose copied next keeps the tail; mp starts
      // a chain of its own for the new key.
      other->next = free;
      *free = *mp;
      mp->next = nullptr;
      mp->value.SetNil();
    } else {
      free->next = mp->next;
      mp->next = free;
      mp = free;
    }
  }
  mp->key = key;
  // A white key stored into a black table: the table is traversed again.
  ScriptBarrierTable(L, t, key);
  // The value is still nil and the caller stores it through this pointer; the barrier above
  // covered only the key.
  return &mp->value;
}

const ScriptValue* GetGeneric(ScriptTable* t, const ScriptValue& key) {
  for (ScriptNode* n = ScriptTableMainPosition(t, key); n != nullptr; n = n->next) {
    if (ScriptRawEqual(n->key, key)) {
      return &n->value;
    }
  }
  return &kNilValue;
}

}  // namespace

int ScriptArrayIndex(float n) {
  // Written so that NaN fails the test too; converting a value outside the int range would be
  // undefined.
  if (!(n >= -2147483648.0f && n < 2147483648.0f)) {
    return 0;
  }
  int k = static_cast<int>(std::nearbyint(n));
  // 2.5 rounds to 2, which differs, so it gives 0. Zero itself also gives 0, and negative whole
  // numbers come back unchanged, so callers must tell these cases apart.
  return static_cast<float>(k) == n ? k : 0;
}

ScriptNode* ScriptTableEmptyNode() { return &gEmptyNode; }

ScriptNode* ScriptTableMainPosition(const ScriptTable* t, const ScriptValue& key) {
  uint32_t count = static_cast<uint32_t>(t->NodeCount());
  // Floats of small whole numbers end in zero bits, so a mask would pile them into one node. With
  // 8 nodes, 1.0 and 2.0 both mask to 0, but modulo 7 they give 4 and 1.
  uint32_t odd = (count - 1) | 1;
  switch (key.tag) {
    case kScriptTagNumber:
      // 0 and -0 compare equal but differ in bits, so both are sent to the first node.
      if (key.v[0] == 0.0f) {
        return t->node;
      }
      return NodeAt(t, Bits(key.v[0]) % odd);
    case kScriptTagVector2:
      return NodeAt(t, (Bits(key.v[0]) + Bits(key.v[1])) % odd);
    case kScriptTagVector3:
      return NodeAt(t, (Bits(key.v[0]) + Bits(key.v[1]) + Bits(key.v[2])) % odd);
    case kScriptTagString:
      return NodeAt(t, static_cast<ScriptString*>(key.Object())->hash & (count - 1));
    case kScriptTagBoolean:
      return NodeAt(t, key.words[0] & (count - 1));
    default:
      return NodeAt(t, reinterpret_cast<uintptr_t>(key.Pointer()) % odd);
  }
}

ScriptTable* ScriptTableNew(ScriptState* L, int arraySize, int hashSize) {
  auto* t = static_cast<ScriptTable*>(ScriptAllocate(L, sizeof(ScriptTable)));
  ScriptLinkObject(L, t, kScriptTagTable);
  // The fields describe a valid empty table before the resize, which can raise an error while the
  // table is already in an object list.
  t->flags = 0xFF;
  t->logSize = 0;
  t->metatable = nullptr;
  t->array = nullptr;
  t->arraySize = 0;
  t->node = &gEmptyNode;
  t->lastFree = t->node;
  t->grayList = nullptr;
  ScriptTableResize(L, t, arraySize, hashSize);
  return t;
}

void ScriptTableFree(ScriptState* L, ScriptTable* t) {
  if (!ScriptTableHasEmptyNode(t)) {
    ScriptReallocArray(L, t->node, static_cast<size_t>(t->NodeCount()), 0, sizeof(ScriptNode));
  }
  ScriptReallocArray(L, t->array, static_cast<size_t>(t->arraySize), 0, sizeof(ScriptValue));
  ScriptFree(L, t, sizeof(ScriptTable));
}

void ScriptTableResize(ScriptState* L, ScriptTable* t, int arraySize, int hashSize) {
  ENGINE_ASSERT(arraySize >= 0 && hashSize >= 0);
  int oldArraySize = t->arraySize;
  // 1. The array grows first.
  if (arraySize > oldArraySize) {
    t->array = static_cast<ScriptValue*>(ScriptReallocArray(L, t->array, static_cast<size_t>(oldArraySize),
                                                            static_cast<size_t>(arraySize), sizeof(ScriptValue)));
    for (int i = oldArraySize; i < arraySize; ++i) {
      t->array[i].SetNil();
    }
    t->arraySize = arraySize;
  }
  // 2. The node vector grows in place when the new count is larger.
  int logSize = 0;
  int newCount = 0;
  if (hashSize > 0) {
    logSize = CeilLog2(static_cast<uint32_t>(hashSize));
    if (logSize > kScriptTableMaxBits) {
      ScriptRunError(L, "table overflow");
    }
    newCount = 1 << logSize;
  }
  bool wasEmpty = ScriptTableHasEmptyNode(t);
  int oldCount = wasEmpty ? 0 : t->NodeCount();
  if (newCount > oldCount) {
    ScriptNode* nodes =
        static_cast<ScriptNode*>(ScriptReallocArray(L, wasEmpty ? nullptr : t->node, static_cast<size_t>(oldCount),
                                                    static_cast<size_t>(newCount), sizeof(ScriptNode)));
    for (int i = oldCount; i < newCount; ++i) {
      ClearNode(&nodes[i]);
    }
    t->node = nodes;
  }
  ScriptNode* nodes = t->node;
  // Limits the free-node search to slots below the new count, so entries moved in step 3 survive
  // the cut in step 4.
  t->lastFree = nodes + newCount;
  // 3. Visit the old nodes: unlink, drop dead entries, move integer keys
  // into the array, and bring nodes beyond the new count inside it.
  for (int i = 0; i < oldCount; ++i) {
    ScriptNode* n = &nodes[i];
    n->next = nullptr;
    if (n->value.IsNil()) {
      n->key.SetNil();
      continue;
    }
    int k = KeyArrayIndex(n->key);
    if (k != 0 && k <= t->arraySize && k <= arraySize) {
      t->array[k - 1] = n->value;
      ClearNode(n);
      continue;
    }
    // Nodes below the new count were visited first, so their dead entries are already free. The
    // caller must pass a hash size that holds the remaining entries.
    if (i >= newCount) {
      ScriptNode* free = FreePosition(t);
      ENGINE_ASSERT(free != nullptr);
      free->key = n->key;
      free->value = n->value;
      free->next = nullptr;
      ClearNode(n);
    }
  }
  // 4. Then the vector shrinks.
  if (newCount < oldCount) {
    if (newCount == 0) {
      ScriptReallocArray(L, nodes, static_cast<size_t>(oldCount), 0, sizeof(ScriptNode));
      nodes = &gEmptyNode;
    } else {
      nodes = static_cast<ScriptNode*>(ScriptReallocArray(L, nodes, static_cast<size_t>(oldCount),
                                                          static_cast<size_t>(newCount), sizeof(ScriptNode)));
    }
    t->node = nodes;
  }
  // Main positions depend on the node count, so logSize must be set before relinking starts.
  t->logSize = static_cast<uint8_t>(logSize);
  t->lastFree = nodes + newCount;
  // 5. Link every node into the chain of its main position.
  for (int i = 0; i < newCount; ++i) {
    if (!nodes[i].key.IsNil()) {
      Relink(t, &nodes[i]);
    }
  }
  // 6. Entries beyond a smaller array move into the hash part.
  if (arraySize < oldArraySize) {
    // The size drops first so that setting these keys bypasses the array and reaches the hash
    // part; the memory still has its old length and can be read.
    t->arraySize = arraySize;
    for (int i = arraySize; i < oldArraySize; ++i) {
      if (!t->array[i].IsNil()) {
        *ScriptTableSetInt(L, t, i + 1) = t->array[i];
      }
    }
    t->array = static_cast<ScriptValue*>(ScriptReallocArray(L, t->array, static_cast<size_t>(oldArraySize),
                                                            static_cast<size_t>(arraySize), sizeof(ScriptValue)));
  }
}

void ScriptTableResizeArray(ScriptState* L, ScriptTable* t, int arraySize) {
  int hashSize = ScriptTableHasEmptyNode(t) ? 0 : t->NodeCount();
  ScriptTableResize(L, t, arraySize, hashSize);
}

const ScriptValue* ScriptTableGetInt(ScriptTable* t, int key) {
  // One unsigned comparison covers both ends: key 0 and negative keys wrap to huge values and fall
  // through to the nodes.
  if (static_cast<unsigned>(key) - 1u < static_cast<unsigned>(t->arraySize)) {
    return &t->array[key - 1];
  }
  float n = static_cast<float>(key);
  ScriptValue k;
  k.SetNumber(n);
  for (ScriptNode* node = ScriptTableMainPosition(t, k); node != nullptr; node = node->next) {
    if (node->key.tag == kScriptTagNumber && node->key.v[0] == n) {
      return &node->value;
    }
  }
  return &kNilValue;
}

const ScriptValue* ScriptTableGetString(ScriptTable* t, ScriptString* key) {
  for (ScriptNode* n = NodeAt(t, key->hash & static_cast<uint32_t>(t->NodeCount() - 1)); n != nullptr; n = n->next) {
    // Strings are interned, so comparing pointers is enough.
    if (n->key.tag == kScriptTagString && n->key.Object() == key) {
      return &n->value;
    }
  }
  return &kNilValue;
}

const ScriptValue* ScriptTableGet(ScriptTable* t, const ScriptValue& key) {
  switch (key.tag) {
    case kScriptTagNil:
      return &kNilValue;
    case kScriptTagString:
      return ScriptTableGetString(t, static_cast<ScriptString*>(key.Object()));
    case kScriptTagNumber: {
      int k = ScriptArrayIndex(key.v[0]);
      // ScriptArrayIndex returns 0 for fractions and for zero itself; the second test keeps zero
      // on the integer path.
      if (k != 0 || key.v[0] == 0.0f) {
        return ScriptTableGetInt(t, k);
      }
      return GetGeneric(t, key);
    }
    default:
      return GetGeneric(t, key);
  }
}

ScriptValue* ScriptTableSet(ScriptState* L, ScriptTable* t, const ScriptValue& key) {
  t->flags = 0;
  const ScriptValue* p = ScriptTableGet(t, key);
  // Comparing addresses tells an absent key from a present one whose value is nil; the slot of the
  // latter is reused.
  if (p != &kNilValue) {
    return const_cast<ScriptValue*>(p);
  }
  if (key.IsNil()) {
    ScriptRunError(L, "table index is nil");
  }
  // NaN does not equal itself, so an entry stored under it could not be found again.
  if (key.tag == kScriptTagNumber && key.v[0] != key.v[0]) {
    ScriptRunError(L, "table index is NaN");
  }
  return NewKey(L, t, key);
}

ScriptValue* ScriptTableSetInt(ScriptState* L, ScriptTable* t, int key) {
  const ScriptValue* p = ScriptTableGetInt(t, key);
  if (p != &kNilValue) {
    return const_cast<ScriptValue*>(p);
  }
  ScriptValue k;
  k.SetNumber(static_cast<float>(key));
  return NewKey(L, t, k);
}

ScriptValue* ScriptTableSetString(ScriptState* L, ScriptTable* t, ScriptString* key) {
  t->flags = 0;
  const ScriptValue* p = ScriptTableGetString(t, key);
  if (p != &kNilValue) {
    return const_cast<ScriptValue*>(p);
  }
  ScriptValue k;
  k.SetObject(key, kScriptTagString);
  return NewKey(L, t, k);
}

bool ScriptTableNext(ScriptState* L, ScriptTable* t, ScriptValue* key) {
  // i numbers array slots and nodes in one sequence: with 4 array slots, node 2 is 6, and the
  // search goes on at 7, which is node 3. key points at two adjacent slots, which receive the next
  // key and its value.
  int i;
  if (key->IsNil()) {
    i = -1;
  } else {
    int k = KeyArrayIndex(*key);
    if (k != 0 && k <= t->arraySize) {
      i = k - 1;
    } else {
      ScriptNode* n = ScriptTableMainPosition(t, *key);
      for (; n != nullptr; n = n->next) {
        // The entry may have been cleared during the traversal and its key marked dead; it is then
        // recognised by its pointer alone.
        if (ScriptRawEqual(n->key, *key) ||
            (n->key.tag == kScriptTagDeadKey && key->IsCollectable() && n->key.Pointer() == key->Pointer())) {
          break;
        }
      }
      if (n == nullptr) {
        ScriptRunError(L, "invalid key to 'next'");
      }
      i = static_cast<int>(n - t->node) + t->arraySize;
    }
  }
  for (i++; i < t->arraySize; i++) {
    if (!t->array[i].IsNil()) {
      key[0].SetNumber(static_cast<float>(i + 1));
      key[1] = t->array[i];
      return true;
    }
  }
  int count = ScriptTableHasEmptyNode(t) ? 0 : t->NodeCount();
  for (i -= t->arraySize; i < count; i++) {
    if (!t->node[i].value.IsNil()) {
      key[0] = t->node[i].key;
      key[1] = t->node[i].value;
      return true;
    }
  }
  return false;
}

namespace {

int UnboundSearch(ScriptTable* t, unsigned j) {
  // Index i is 0 or holds a value throughout, and j doubles until it hits nil; halving then closes
  // the gap. With 4 full array slots and keys 5 and 6 in nodes, j goes 5, 10, then the middles 7
  // and 6 are tried and the result is 6.
  unsigned i = j;
  j++;
  while (!ScriptTableGetInt(t, static_cast<int>(j))->IsNil()) {
    i = j;
    j *= 2;
    if (j > 0x7FFFFFFFu / 2) {
      // Overflow: a linear search finds some border.
      int k = 1;
      while (!ScriptTableGetInt(t, k)->IsNil()) {
        k++;
      }
      return k - 1;
    }
  }
  while (j - i > 1) {
    unsigned m = (i + j) / 2;
    if (ScriptTableGetInt(t, static_cast<int>(m))->IsNil()) {
      j = m;
    } else {
      i = m;
    }
  }
  return static_cast<int>(i);
}

}  // namespace

int ScriptTableLength(ScriptTable* t) {
  unsigned j = static_cast<unsigned>(t->arraySize);
  if (j > 0 && t->array[j - 1].IsNil()) {
    // Slot j is nil and i is 0 or a used slot, so halving ends at a border. With holes, it is one
    // of several: if only 1 and 3 of 4 slots are used, the middles 2 and 1 give 1, though 3 is a
    // border too.
    unsigned i = 0;
    while (j - i > 1) {
      unsigned m = (i + j) / 2;
      if (t->array[m - 1].IsNil()) {
        j = m;
      } else {
        i = m;
      }
    }
    return static_cast<int>(i);
  }
  if (ScriptTableHasEmptyNode(t)) {
    return static_cast<int>(j);
  }
  return UnboundSearch(t, j);
}
