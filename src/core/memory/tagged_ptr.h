// A list head that changes its pointer and a tag together with one
// compare-and-swap; the tag rises by one on every change, so a head that was
// popped and pushed back between a read and the swap is still detected.
//
// On x86-64 the head is {pointer, 64-bit tag}, 16 bytes, swapped with
// cmpxchg16b (the library is built with -mcx16). Lists built on it link their
// items through a pointer-sized word of the item at a fixed offset (0 for
// pool elements, the next-block word for pool blocks).
#pragma once

#include <cstddef>
#include <cstdint>

class alignas(16) TaggedPtr {
 public:
  // One consistent snapshot of the head.
  struct Value {
    void* pointer;
    uint64_t tag;
  };

  TaggedPtr() : pointer_(nullptr), tag_(0) {}
  TaggedPtr(const TaggedPtr&) = delete;
  TaggedPtr& operator=(const TaggedPtr&) = delete;

  // Reads the head. The tag is read first: when the swap that follows
  // succeeds, the head has not changed since the tag was read, so the pointer
  // read after it belongs to the same value.
  Value Read() const {
    Value v;
    v.tag = __atomic_load_n(&tag_, __ATOMIC_ACQUIRE);
    v.pointer = __atomic_load_n(&pointer_, __ATOMIC_ACQUIRE);
    return v;
  }
  void* Pointer() const { return __atomic_load_n(&pointer_, __ATOMIC_ACQUIRE); }
  uint64_t Tag() const { return __atomic_load_n(&tag_, __ATOMIC_ACQUIRE); }

  // Swaps in `desired` when the head still equals `expected`; on failure
  // `expected` receives the value found.
  bool CompareAndSwap(Value& expected, Value desired) {
    const Word old = Pack(expected);
    const Word found = __sync_val_compare_and_swap(AsWord(), old, Pack(desired));
    if (found == old) return true;
    expected = Unpack(found);
    return false;
  }

  // Replaces the pointer, tag + 1.
  void Store(void* pointer) {
    Value head = Read();
    while (!CompareAndSwap(head, Value{pointer, head.tag + 1})) {
    }
  }

  // Replaces the head by the head item's link word, tag + 1; the popped
  // item's link word is cleared. Null when the list is empty.
  void* Pop(size_t linkOffset = 0) {
    Value head = Read();
    for (;;) {
      if (head.pointer == nullptr) return nullptr;
      // The item may have been handed out by another thread since the head
      // was read; its link is then stale and the swap fails on the tag.
      void* next = LoadLink(head.pointer, linkOffset);
      if (CompareAndSwap(head, Value{next, head.tag + 1})) break;
    }
    StoreLink(head.pointer, linkOffset, nullptr);
    return head.pointer;
  }

  void Push(void* item, size_t linkOffset = 0) { PushChain(item, item, linkOffset); }

  // Detaches the whole list at once: the head becomes {null, tag + 1} and the
  // old first item is answered (null when the list was empty). The items keep
  // their links, so the caller walks the detached chain.
  void* PopAll() {
    Value head = Read();
    for (;;) {
      if (head.pointer == nullptr) return nullptr;
      if (CompareAndSwap(head, Value{nullptr, head.tag + 1})) return head.pointer;
    }
  }

  // Pushes a chain already linked from `first` to `last`: last's link takes
  // the current head and `first` becomes the head, tag + 1.
  void PushChain(void* first, void* last, size_t linkOffset = 0) {
    Value head = Read();
    do {
      StoreLink(last, linkOffset, head.pointer);
    } while (!CompareAndSwap(head, Value{first, head.tag + 1}));
  }

  // Link words are read and written atomically (relaxed). A pop may read the
  // link of an item that another thread has just taken and is writing to;
  // the value is then stale and the swap fails on the tag. The thread
  // sanitizer cannot see that the read is harmless, so it is not shown it.
  __attribute__((no_sanitize("thread"))) static void* LoadLink(const void* item, size_t linkOffset) {
    return __atomic_load_n(LinkSlot(item, linkOffset), __ATOMIC_RELAXED);
  }
  static void StoreLink(void* item, size_t linkOffset, void* value) {
    __atomic_store_n(LinkSlot(item, linkOffset), value, __ATOMIC_RELAXED);
  }

 private:
  friend Value AtomicExchange64(TaggedPtr& head, void* pointer, uint64_t tag);

  using Word = unsigned __int128;
  using AliasWord __attribute__((may_alias)) = unsigned __int128;

  static Word Pack(Value v) {
    return (static_cast<Word>(v.tag) << 64) | static_cast<Word>(reinterpret_cast<uintptr_t>(v.pointer));
  }
  static Value Unpack(Word w) {
    return Value{reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint64_t>(w))),
                 static_cast<uint64_t>(w >> 64)};
  }
  AliasWord* AsWord() { return reinterpret_cast<AliasWord*>(this); }
  static void** LinkSlot(const void* item, size_t linkOffset) {
    return reinterpret_cast<void**>(const_cast<char*>(static_cast<const char*>(item)) + linkOffset);
  }

  void* pointer_;  // low half of the swapped word
  uint64_t tag_;   // high half
};

static_assert(sizeof(TaggedPtr) == 16 && alignof(TaggedPtr) == 16);
static_assert(offsetof(TaggedPtr::Value, pointer) == 0);

// Sets both words of the head at once and returns the old value; used to
// clear heads. (The engine's name is kept from its 32-bit form, where the head
// is one 64-bit word; here the exchange covers all 16 bytes.)
inline TaggedPtr::Value AtomicExchange64(TaggedPtr& head, void* pointer, uint64_t tag) {
  TaggedPtr::Value old = head.Read();
  while (!head.CompareAndSwap(old, TaggedPtr::Value{pointer, tag})) {
  }
  return old;
}
