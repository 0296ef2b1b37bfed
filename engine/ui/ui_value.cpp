#include "engine/ui/ui_value.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <new>
#include <utility>

#include "platform/uikit/sui_movie.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/diagnostics/report_channel.h"
#include "src/core/memory/fixed_allocator.h"
#include "src/core/memory/tagged_ptr.h"
#include "src/core/text/symbol.h"

namespace {

constexpr uint32_t kMaxKitDepth = 64;
// Bytes and buckets of the field-name table.
constexpr size_t kFieldNameHeapBytes = UIFieldNameTable::kHeapBytes;
constexpr uint32_t kFieldNameBuckets = UIFieldNameTable::kBuckets;

std::mutex gPoolLock;
OwnedFixedAllocator* gPool = nullptr;
oSymbolTable* gFieldNames = nullptr;
int32_t gFieldNameUsers = 0;
// Counts the field-name tables made, so that a name interned in one is
// never taken for a handle of the next.
std::atomic<uint32_t> gFieldNameGeneration{0};
std::atomic<uint32_t> gRefusedIndexes{0};
std::atomic<OwnedFixedAllocator*> gPoolAtomic{nullptr};
std::atomic<uint32_t> gDepthReports{0};

// The values a thread has made less those it has released. Only the
// owning thread changes its count, without an atomic operation on a shared
// word; LiveValues adds every thread's count. Constant-initialised, so
// that using it needs no check; its first use files it in the list of
// counts, and the thread's end folds it into the ended threads' count.
struct ValueThreadCount {
  void Add(int64_t delta) { live.store(live.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed); }
  void Retire();

  std::atomic<int64_t> live{0};
  // 0 before the first use, 1 filed, 2 the thread has ended (values its
  // later exit handlers make or release count in the shared word).
  uint32_t state = 0;
  ValueThreadCount* next = nullptr;
  ValueThreadCount* previous = nullptr;
};

// Every thread's count, and the count of the threads that have ended.
std::mutex gCountListLock;
ValueThreadCount* gCounts = nullptr;
int64_t gEndedLive = 0;
std::atomic<int64_t> gUncountedLive{0};

constinit thread_local ValueThreadCount tValueCount;

// Free elements are kept close to the threads that use them. Each thread
// holds the elements it released last in an array of its own, newest on
// top, and hands them out again from the top: a pop reads a known address
// instead of the link inside a cold element, so the elements a few pops
// ahead are fetched while the current one is filled. A full array sends
// its older half to the pool's list of bundles: each bundle is a free
// element holding the addresses of up to (element size - 16) / 8 others,
// so a thread taking free elements back reads one cold element for a run
// of them. Elements leave in the order they would leave one list (last
// released, first reused); the pool's sizes and its blocks are those of
// the fixed allocator, which serves the arrays when no bundle is left.
struct UIValueElementCache {
  static constexpr uint32_t kCapacity = 256;
  // How many pops ahead an element is fetched.
  static constexpr uint32_t kFetchAhead = 24;
  // Elements taken from the fixed allocator at once when no bundle is left.
  static constexpr uint32_t kFreshRun = 16;
  void* items[kCapacity] = {};
  uint32_t count = 0;
  // The pool the items belong to (gPoolGeneration when they were kept).
  uint32_t generation = 0;
  // A data object's released values kept at items[rowStart ...] wait for
  // the object's own elements (rowFollowers of them) to go below them.
  bool rowPending = false;
  uint32_t rowStart = 0, rowValues = 0, rowFollowers = 0;
};

struct UIValueBundle {
  void* link;  // the list's link word
  uint32_t count;
  uint32_t unused;
  void* items[1];  // `count` addresses, oldest first
};
static_assert(offsetof(UIValueBundle, items) == 16, "a bundle's addresses start 16 bytes into the element");

constinit thread_local UIValueElementCache tElementCache;
// The bundles of the current pool, and a count of the pools made: a
// thread's kept elements of an earlier pool are dropped unread.
TaggedPtr gBundles;
std::atomic<uint32_t> gPoolGeneration{0};

// Puts the elements kept after a released data object's values (its value
// slots' and its own element) below those values, the last kept lowest:
// the object's elements are then reused last, the values first from the
// last field down, so that a row refilled after a run of released rows
// takes its elements in one direction through memory, as the row before it
// did, and the next pass over the rows reads memory as one stream.
void SettleReleasedRow(UIValueElementCache& cache) {
  if (!cache.rowPending) return;
  cache.rowPending = false;
  const uint32_t after = cache.rowStart + cache.rowValues;
  if (cache.count <= after) return;
  void* followers[2];
  const uint32_t k = cache.count - after;
  for (uint32_t i = 0; i < k; ++i) followers[i] = cache.items[after + i];
  std::memmove(cache.items + cache.rowStart + k, cache.items + cache.rowStart, cache.rowValues * sizeof(void*));
  for (uint32_t i = 0; i < k; ++i) cache.items[cache.rowStart + i] = followers[k - 1 - i];
}

// Sends the n oldest kept elements to the bundle list: the newest element
// of each run holds the run's addresses; the newest bundle goes on top.
void SpillKeptElements(UIValueElementCache& cache, uint32_t n, uint32_t elementSize) {
  SettleReleasedRow(cache);
  if (n == 0) return;
  const uint32_t perBundle = (elementSize - 16) / 8;
  void* newest = nullptr;
  void* oldest = nullptr;
  for (uint32_t start = 0; start < n; start += perBundle + 1) {
    const uint32_t held = n - start > perBundle ? perBundle : n - start - 1;
    auto* bundle = static_cast<UIValueBundle*>(cache.items[start + held]);
    bundle->count = held;
    for (uint32_t i = 0; i < held; ++i) bundle->items[i] = cache.items[start + i];
    TaggedPtr::StoreLink(bundle, 0, newest);
    if (oldest == nullptr) oldest = bundle;
    newest = bundle;
  }
  gBundles.PushChain(newest, oldest);
  cache.count -= n;
  std::memmove(cache.items, cache.items + n, cache.count * sizeof(void*));
}

// Refills an empty array from a bundle, else from the fixed allocator (its
// first element on top); false when neither has an element.
bool RefillKeptElements(UIValueElementCache& cache, OwnedFixedAllocator* pool) {
  if (auto* bundle = static_cast<UIValueBundle*>(gBundles.Pop())) {
    const uint32_t held = bundle->count;
    for (uint32_t i = 0; i < held; ++i) cache.items[i] = bundle->items[i];
    cache.items[held] = bundle;
    cache.count = held + 1;
  } else {
    void* fresh[UIValueElementCache::kFreshRun];
    uint32_t n = 0;
    while (n < UIValueElementCache::kFreshRun) {
      void* element = pool->Alloc();
      if (element == nullptr) break;
      fresh[n++] = element;
    }
    if (n == 0) return false;
    for (uint32_t i = 0; i < n; ++i) cache.items[i] = fresh[n - 1 - i];
    cache.count = n;
  }
  const uint32_t ahead =
      cache.count < UIValueElementCache::kFetchAhead ? cache.count : UIValueElementCache::kFetchAhead;
  for (uint32_t i = 1; i <= ahead; ++i) __builtin_prefetch(cache.items[cache.count - i], 1);
  return true;
}

void FileThisThreadsCount();

// The calling thread's array for the current pool; null once the thread
// has ended (its elements then go straight to the fixed allocator).
UIValueElementCache* KeptElements() {
  if (tValueCount.state != 1) [[unlikely]] {
    if (tValueCount.state == 2) return nullptr;
    FileThisThreadsCount();
  }
  UIValueElementCache& cache = tElementCache;
  const uint32_t generation = gPoolGeneration.load(std::memory_order_relaxed);
  if (cache.generation != generation) [[unlikely]] {
    cache.count = 0;
    cache.generation = generation;
    cache.rowPending = false;
  }
  return &cache;
}

// Gives the thread's kept elements back when the thread ends.
void ReturnKeptElements() {
  OwnedFixedAllocator* pool = gPoolAtomic.load(std::memory_order_acquire);
  UIValueElementCache& cache = tElementCache;
  if (pool != nullptr && cache.generation == gPoolGeneration.load(std::memory_order_relaxed)) {
    SpillKeptElements(cache, cache.count, pool->ElementSize());
  }
  cache.count = 0;
}

// Folds the thread's count in when the thread ends.
struct ValueThreadCountFiling {
  ~ValueThreadCountFiling() {
    ReturnKeptElements();
    tValueCount.Retire();
  }
};

[[gnu::noinline]] void FileThisThreadsCount() {
  thread_local ValueThreadCountFiling filing;
  (void)filing;
  std::lock_guard<std::mutex> guard(gCountListLock);
  tValueCount.next = gCounts;
  if (gCounts != nullptr) gCounts->previous = &tValueCount;
  gCounts = &tValueCount;
  tValueCount.state = 1;
}

void CountValues(int64_t delta) {
  if (tValueCount.state != 1) [[unlikely]] {
    if (tValueCount.state == 2) {
      gUncountedLive.fetch_add(delta, std::memory_order_relaxed);
      return;
    }
    FileThisThreadsCount();
  }
  tValueCount.Add(delta);
}

void ValueThreadCount::Retire() {
  std::lock_guard<std::mutex> guard(gCountListLock);
  gEndedLive += live.load(std::memory_order_relaxed);
  live.store(0, std::memory_order_relaxed);
  if (previous != nullptr) previous->next = next;
  if (next != nullptr) next->previous = previous;
  if (gCounts == this) gCounts = next;
  state = 2;
}

void Warn(const oStringA& text) {
  if (LogFile* log = LogFile::Instance()) log->Write(0, text);
  ReportToChannel(kReportWarning, 0, text, "UI");
}

}  // namespace

// ---------------------------------------------------------------------------
// The pool.

uint32_t UIValuePool::ElementSizeFor(uint32_t valueSize) {
  uint32_t n = valueSize > 16 ? valueSize : 16;
  n = n < 24 ? 27 : n + 3;
  return n & ~3u;
}

bool UIValuePool::Create(uint32_t valueSize) {
  std::lock_guard<std::mutex> guard(gPoolLock);
  if (gPool != nullptr) return false;
  auto* pool = new (std::nothrow) OwnedFixedAllocator(ElementSizeFor(valueSize));
  // The field names may have been acquired before the pool.
  auto* names =
      gFieldNames != nullptr ? gFieldNames : new (std::nothrow) oSymbolTable(kFieldNameHeapBytes, kFieldNameBuckets, 1);
  if (pool == nullptr || names == nullptr || !names->IsReady()) {
    delete pool;
    if (names != gFieldNames) delete names;
    return false;
  }
  gPool = pool;
  // Elements kept by threads for an earlier pool are not this pool's.
  gPoolGeneration.fetch_add(1, std::memory_order_relaxed);
  AtomicExchange64(gBundles, nullptr, gBundles.Tag() + 1);
  if (names != gFieldNames) gFieldNameGeneration.fetch_add(1);
  gFieldNames = names;
  gPoolAtomic.store(pool, std::memory_order_release);
  return true;
}

void UIValuePool::Destroy() {
  std::lock_guard<std::mutex> guard(gPoolLock);
  if (gPool == nullptr) return;
  if (const int64_t live = LiveValues(); live != 0) {
    Warn(oStringA::FromFormat("UI value pool destroyed with %lld values alive", static_cast<long long>(live)));
  }
  gPoolAtomic.store(nullptr, std::memory_order_release);
  gPoolGeneration.fetch_add(1, std::memory_order_relaxed);
  AtomicExchange64(gBundles, nullptr, gBundles.Tag() + 1);
  delete gPool;
  delete gFieldNames;
  gPool = nullptr;
  gFieldNames = nullptr;
  gFieldNameUsers = 0;
}

bool UIFieldNameTable::Acquire() {
  std::lock_guard<std::mutex> guard(gPoolLock);
  ++gFieldNameUsers;
  if (gFieldNames == nullptr) {
    auto* names = new (std::nothrow) oSymbolTable(kFieldNameHeapBytes, kFieldNameBuckets, 1);
    if (names != nullptr && !names->IsReady()) {
      delete names;
      names = nullptr;
    }
    gFieldNames = names;
    gFieldNameGeneration.fetch_add(1);
  }
  return gFieldNames != nullptr;
}

void UIFieldNameTable::Release() {
  std::lock_guard<std::mutex> guard(gPoolLock);
  if (gFieldNameUsers > 0) --gFieldNameUsers;
  if (gFieldNameUsers == 0 && gPool == nullptr) {
    delete gFieldNames;
    gFieldNames = nullptr;
  }
}

int32_t UIFieldNameTable::Users() {
  std::lock_guard<std::mutex> guard(gPoolLock);
  return gFieldNameUsers;
}

bool UIValuePool::Exists() { return gPoolAtomic.load(std::memory_order_acquire) != nullptr; }

uint32_t UIValuePool::ElementSize() {
  OwnedFixedAllocator* pool = gPoolAtomic.load(std::memory_order_acquire);
  return pool != nullptr ? pool->ElementSize() : 0;
}

int64_t UIValuePool::LiveValues() {
  std::lock_guard<std::mutex> guard(gCountListLock);
  int64_t live = gEndedLive + gUncountedLive.load(std::memory_order_relaxed);
  for (const ValueThreadCount* c = gCounts; c != nullptr; c = c->next) live += c->live.load(std::memory_order_relaxed);
  return live;
}

void* UIValuePool::Alloc(size_t bytes) {
  void* block = AllocPayload(bytes);
  if (block != nullptr) CountValues(1);
  return block;
}

void UIValuePool::Free(void* block) {
  if (block == nullptr) return;
  CountValues(-1);
  FreePayload(block);
}

void* UIValuePool::AllocPayload(size_t bytes) {
  OwnedFixedAllocator* pool = gPoolAtomic.load(std::memory_order_acquire);
  if (pool == nullptr || bytes > pool->ElementSize()) return nullptr;
  UIValueElementCache* cache = KeptElements();
  if (cache == nullptr) [[unlikely]]
    return pool->Alloc();
  SettleReleasedRow(*cache);
  if (cache->count == 0 && !RefillKeptElements(*cache, pool)) return nullptr;
  void* element = cache->items[--cache->count];
  if (cache->count >= UIValueElementCache::kFetchAhead) {
    __builtin_prefetch(cache->items[cache->count - UIValueElementCache::kFetchAhead], 1);
  }
  return element;
}

void UIValuePool::FreePayload(void* block) {
  OwnedFixedAllocator* pool = gPoolAtomic.load(std::memory_order_acquire);
  // A value released after the pool was destroyed has no block to return.
  if (block == nullptr || pool == nullptr) return;
  UIValueElementCache* cache = KeptElements();
  if (cache == nullptr) [[unlikely]] {
    pool->Free(block);
    return;
  }
  if (cache->count == UIValueElementCache::kCapacity) {
    SpillKeptElements(*cache, UIValueElementCache::kCapacity / 2, pool->ElementSize());
  }
  cache->items[cache->count++] = block;
  if (cache->rowPending && cache->count - cache->rowStart - cache->rowValues == cache->rowFollowers) {
    SettleReleasedRow(*cache);
  }
}

namespace {

// The blocks of a released data object's values, in the order they were
// destroyed (last field first), followed by `followers` elements of the
// object itself (FreePayload of its value slots, Free of the object).
void FreeReleasedRow(void* const* blocks, uint32_t n, uint32_t followers) {
  OwnedFixedAllocator* pool = gPoolAtomic.load(std::memory_order_acquire);
  UIValueElementCache* cache = pool != nullptr ? KeptElements() : nullptr;
  if (cache == nullptr) {
    UIValuePool::FreeValues(blocks, n);
    return;
  }
  CountValues(-static_cast<int64_t>(n));
  SettleReleasedRow(*cache);
  if (cache->count + n > UIValueElementCache::kCapacity) {
    SpillKeptElements(*cache, UIValueElementCache::kCapacity / 2, pool->ElementSize());
  }
  cache->rowStart = cache->count;
  for (uint32_t i = n; i-- > 0;) cache->items[cache->count++] = blocks[i];
  cache->rowValues = n;
  cache->rowFollowers = followers;
  // Two followers must fit.
  cache->rowPending = followers != 0 && cache->count + followers <= UIValueElementCache::kCapacity;
}

}  // namespace

void UIValuePool::FreeValues(void* const* blocks, uint32_t n) {
  if (n == 0) return;
  CountValues(-static_cast<int64_t>(n));
  OwnedFixedAllocator* pool = gPoolAtomic.load(std::memory_order_acquire);
  if (pool == nullptr) return;
  UIValueElementCache* cache = KeptElements();
  if (cache == nullptr) [[unlikely]] {
    // One push for the chain blocks[n - 1] -> ... -> blocks[0].
    for (uint32_t i = n - 1; i > 0; --i) TaggedPtr::StoreLink(blocks[i], 0, blocks[i - 1]);
    pool->PushChain(blocks[n - 1], blocks[0]);
    return;
  }
  // blocks[n - 1] ends on top, as n calls of FreePayload in order leave it.
  for (uint32_t i = 0; i < n; ++i) {
    if (cache->count == UIValueElementCache::kCapacity) {
      SpillKeptElements(*cache, UIValueElementCache::kCapacity / 2, pool->ElementSize());
    }
    cache->items[cache->count++] = blocks[i];
  }
}

oSymbolTable* UIValuePool::FieldNames() { return gFieldNames; }

// ---------------------------------------------------------------------------
// Number conversions.

int64_t UINumberToInt64(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exact as a double; anything at or beyond it saturates.
  if (value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

int32_t UINumberToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

uint32_t UINumberToUInt(double value) { return static_cast<uint32_t>(static_cast<uint64_t>(UINumberToInt64(value))); }

// ---------------------------------------------------------------------------
// Values.

void UIValue::Release() {
  if (DropReference()) {
    this->~UIValue();
    UIValuePool::Free(this);
  }
}

UIValueRef UIValue::MakeString(const oStringA& text) { return New<UIValueString>(text, oStringW()); }

UIValueRef UIValue::MakeWideString(const oStringW& text) {
  return New<UIValueString>(oStringA::FromWideLowBytes(text), text);
}

namespace {

// A copied text kept in the value's own pool element, right behind the
// value: no buffer of its own to allocate, share or free.
class UIValueInlineText final : public UIValue {
 public:
  // The bytes a value holding `length` characters needs.
  static constexpr size_t BytesFor(size_t length) { return sizeof(UIValueInlineText) + length + 1; }

  UIValueInlineText(const char* text, uint32_t length) : length_(length) {
    char* chars = Chars();
    std::memcpy(chars, text, length);
    chars[length] = '\0';
  }
  UIValueType Type() const override { return kUIValueString; }
  void ToKitValue(sui::Value* out, sui::Movie*) const override { *out = sui::Value(Chars()); }
  oStringA AsStringA() const override { return oStringA::FromCharsMax(Chars(), length_); }

 private:
  char* Chars() const { return const_cast<char*>(reinterpret_cast<const char*>(this + 1)); }

  uint32_t length_;
};
static_assert(sizeof(UIValueInlineText) == 16, "the text starts 16 bytes into the element");

}  // namespace

UIValueRef UIValue::MakeText(const char* text) {
  // A copy of its own, never a buffer shared with the caller: inside the
  // value when it fits the pool element, else a counted buffer.
  const char* chars = text != nullptr ? text : "";
  const size_t length = std::strlen(chars);
  if (UIValueInlineText::BytesFor(length) <= UIValuePool::ElementSize()) {
    void* block = UIValuePool::Alloc(UIValueInlineText::BytesFor(length));
    if (block == nullptr) return nullptr;
    return UIValueRef::Adopt(new (block) UIValueInlineText(chars, static_cast<uint32_t>(length)));
  }
  return New<UIValueString>(oStringA::FromCharsMax(chars, static_cast<uint32_t>(length)), oStringW());
}

UIValueRef UIValue::MakeFloat(float value) { return New<UIValueFloat>(value); }
UIValueRef UIValue::MakeInt(int32_t value) { return New<UIValueInt>(value); }
UIValueRef UIValue::MakeUInt(uint32_t value) { return New<UIValueUInt>(value); }
UIValueRef UIValue::MakeNumber(double value) { return New<UIValueNumber>(value); }
UIValueRef UIValue::MakeBool(bool value) { return New<UIValueBool>(value); }
UIValueRef UIValue::MakeUndefined() { return New<UIValueUndefined>(); }

UIValueRef& UIValue::MakeStringCopy(UIValueRef* slot, const oStringA& text) {
  *slot = MakeString(text);
  return *slot;
}

UIValueRef& UIValue::MakeTextCopy(UIValueRef* slot, const char* text) {
  *slot = MakeText(text);
  return *slot;
}

namespace {

// A new kit object in the movie with the given members (kit values).
void MakeKitObject(sui::Value* out, sui::Movie* movie, const char* const* names, const sui::Value* values,
                   uint32_t count) {
  *out = sui::Value();
  if (movie == nullptr) return;
  movie->CreateObject(out);
  for (uint32_t i = 0; i < count; ++i) out->SetMember(names[i], values[i]);
}

// A 64-bit id.
class UIValueUInt64 final : public UIValue {
 public:
  explicit UIValueUInt64(uint64_t value) : value_(value) {}
  UIValueType Type() const override { return kUIValueObjectType; }
  void ToKitValue(sui::Value* out, sui::Movie* movie) const override {
    static const char* const kNames[] = {"high", "low"};
    const sui::Value values[] = {sui::Value(static_cast<uint32_t>(value_ >> 32)),
                                 sui::Value(static_cast<uint32_t>(value_))};
    MakeKitObject(out, movie, kNames, values, 2);
  }

 private:
  uint64_t value_;
};

// One to four float components.
class UIValueVector final : public UIValue {
 public:
  UIValueVector(const float (&vector)[4], uint32_t count) : count_(count) {
    std::memcpy(components_, vector, sizeof(components_));
  }
  UIValueType Type() const override { return kUIValueObjectType; }
  void ToKitValue(sui::Value* out, sui::Movie* movie) const override {
    if (count_ == 1) {
      *out = sui::Value(static_cast<double>(components_[0]));
      return;
    }
    static const char* const kNames[] = {"x", "y", "z", "w"};
    sui::Value values[4];
    for (uint32_t i = 0; i < count_; ++i) values[i] = sui::Value(static_cast<double>(components_[i]));
    MakeKitObject(out, movie, kNames, values, count_);
  }

 private:
  float components_[4];
  uint32_t count_;
};

static_assert(sizeof(UIValueString) <= 128 && sizeof(UIValueFloat) <= 128 && sizeof(UIValueInt) <= 128 &&
              sizeof(UIValueUInt) <= 128 && sizeof(UIValueNumber) <= 128 && sizeof(UIValueBool) <= 128 &&
              sizeof(UIValueUndefined) <= 128 && sizeof(UIValueArray) <= 128 && sizeof(UIValueObject) <= 128 &&
              sizeof(UIValueMap) <= 128 && sizeof(UIValueUInt64) <= 128 && sizeof(UIValueVector) <= 128 &&
              sizeof(UIDataObject19) <= 128);

}  // namespace

UIValueRef UIValue::MakeUInt64(uint64_t value) { return New<UIValueUInt64>(value); }
UIValueRef UIValue::MakeVector1(const float (&vector)[4]) { return New<UIValueVector>(vector, 1u); }
UIValueRef UIValue::MakeVector2(const float (&vector)[4]) { return New<UIValueVector>(vector, 2u); }
UIValueRef UIValue::MakeVector3(const float (&vector)[4]) { return New<UIValueVector>(vector, 3u); }
UIValueRef UIValue::MakeVector4(const float (&vector)[4]) { return New<UIValueVector>(vector, 4u); }

// ---------------------------------------------------------------------------
// Conversions to kit values.

void UIValueString::ToKitValue(sui::Value* out, sui::Movie*) const {
  *out = !wide_.IsEmpty() ? sui::Value(wide_.Text()) : sui::Value(narrow_.Text());
}
void UIValueFloat::ToKitValue(sui::Value* out, sui::Movie*) const { *out = sui::Value(static_cast<double>(value_)); }
void UIValueInt::ToKitValue(sui::Value* out, sui::Movie*) const { *out = sui::Value(value_); }
void UIValueUInt::ToKitValue(sui::Value* out, sui::Movie*) const { *out = sui::Value(value_); }
void UIValueNumber::ToKitValue(sui::Value* out, sui::Movie*) const { *out = sui::Value(value_); }
void UIValueBool::ToKitValue(sui::Value* out, sui::Movie*) const { *out = sui::Value(value_ != 0); }
void UIValueUndefined::ToKitValue(sui::Value* out, sui::Movie*) const { *out = sui::Value(); }

void UIValue::ToKitElement(const sui::Value& array, uint32_t index, sui::Movie* movie) const {
  sui::Value element;
  ToKitValue(&element, movie);
  array.SetElement(index, element);
}

void UIValueArray::ToKitValue(sui::Value* out, sui::Movie* movie) const {
  *out = sui::Value();
  if (movie == nullptr) return;
  movie->CreateArray(out);
  out->SetArraySize(elements_.Count());
  // The movie is held once for the whole list, not once a kit call.
  const sui::Movie::Use use(*movie);
  for (uint32_t i = 0; i < elements_.Count(); ++i) {
    FetchAhead(i);
    // A null element stays undefined.
    if (elements_[i]) elements_[i]->ToKitElement(*out, i, movie);
  }
}

namespace {
constexpr uint32_t kElementsAhead = 8;
}  // namespace

void UIValueArray::FetchAhead(uint32_t index) const {
  const uint32_t count = elements_.Count();
  if (index + kElementsAhead < count) __builtin_prefetch(elements_[index + kElementsAhead].Get());
  if (index + kElementsAhead / 2 < count) {
    if (const UIValue* element = elements_[index + kElementsAhead / 2].Get()) element->FetchParts();
  }
}

UIValueArray::~UIValueArray() {
  // The elements go in order, as the array's own destruction would.
  for (uint32_t i = 0; i < elements_.Count(); ++i) {
    FetchAhead(i);
    elements_[i].Reset();
  }
}

void UIValueObject::ToKitValue(sui::Value* out, sui::Movie* movie) const {
  *out = sui::Value();
  if (movie == nullptr) return;
  movie->CreateObject(out);
  ForEach([&](const oStringA& name, const UIValueRef& value) {
    sui::Value member;
    if (value) value->ToKitValue(&member, movie);
    out->SetMember(name.Text(), member);
  });
}

template <typename Flush>
void UIDataObject::ConvertFields(sui::Movie* movie, Flush flush) const {
  // The members go in at once, in one list rather than one per growth step:
  // data objects are made on every thread advancing a movie, each growth a
  // trip to the heap.
  for (uint32_t i = 0; i < count_; ++i) __builtin_prefetch(values_[i].Get());
  const char* names[UIFieldNames::kMaxNames];
  // Kit values made for the converted fields only: a data object has a few
  // fields, and most converted objects are small rows.
  struct KitMembers {
    alignas(sui::Value) unsigned char bytes[UIFieldNames::kMaxNames * sizeof(sui::Value)];
    uint32_t made = 0;
    sui::Value* At(uint32_t i) { return std::launder(reinterpret_cast<sui::Value*>(bytes) + i); }
    sui::Value* Make() { return new (bytes + made++ * sizeof(sui::Value)) sui::Value(); }
    void Clear() {
      for (uint32_t i = 0; i < made; ++i) At(i)->~Value();
      made = 0;
    }
    KitMembers() = default;
    KitMembers(const KitMembers&) = delete;
    KitMembers& operator=(const KitMembers&) = delete;
    ~KitMembers() { Clear(); }
  } members;
  const oSymbolTable* table = UIValuePool::FieldNames();
  for (uint32_t i = 0; i < count_; ++i) {
    if (names_[i] == 0 && !values_[i]) continue;
    if (members.made == UIFieldNames::kMaxNames) {
      flush(names, members.At(0), members.made);
      members.Clear();
    }
    names[members.made] = table != nullptr ? table->GetText(names_[i]) : "";
    sui::Value* member = members.Make();
    if (values_[i]) values_[i]->ToKitValue(member, movie);
  }
  flush(names, members.At(0), members.made);
}

void UIDataObject::ToKitValue(sui::Value* out, sui::Movie* movie) const {
  *out = sui::Value();
  if (movie == nullptr) return;
  movie->CreateObject(out);
  ConvertFields(movie, [out](const char* const* names, const sui::Value* values, uint32_t n) {
    if (n != 0) out->SetMembers(names, values, n);
  });
}

void UIDataObject::ToKitElement(const sui::Value& array, uint32_t index, sui::Movie* movie) const {
  if (movie == nullptr) return;
  // The first run of members makes the element; a row of more fields than
  // one run holds takes the rest as the kit object's later members.
  bool first = true;
  sui::Value element;
  ConvertFields(movie, [&](const char* const* names, const sui::Value* values, uint32_t n) {
    if (first) {
      first = false;
      if (array.SetElementObject(index, names, values, n)) return;
      // No object: the element stays undefined and takes no members.
      element = sui::Value::Null();
      return;
    }
    if (element.IsUndefined()) array.GetElement(index, &element);
    element.SetMembers(names, values, n);
  });
}

// ---------------------------------------------------------------------------
// Arrays.

UIRef<UIValueArray> UIValueArray::Create(uint32_t n) {
  UIRef<UIValueArray> array = New<UIValueArray>();
  if (array && n != 0 && !array->elements_.Reserve(n)) return nullptr;
  return array;
}

UIRef<UIValueArray> UIValueArray::AsArray() const {
  return UIRef<UIValueArray>::Share(const_cast<UIValueArray*>(this));
}

bool UIValueArray::Append(UIValueRef value) { return elements_.Append(std::move(value)) != nullptr; }

UIRef<UIValueArray> UIValueArray::FromNativeArguments(const sui::CallParams& params) {
  UIRef<UIValueArray> array = Create(params.argCount);
  if (!array) return nullptr;
  for (uint32_t i = 0; i < params.argCount; ++i) array->Append(UIValue::FromKitValue(params.args[i]));
  return array;
}

bool UIValueArray::FromKitArray(const sui::Value& value, Handler* handler, uintptr_t extra) {
  const uint32_t count = value.IsArray() ? value.GetArraySize() : 0;
  UIRef<UIValueArray> array = Create(count);
  if (!array || handler == nullptr) return false;
  for (uint32_t i = 0; i < count; ++i) {
    sui::Value element;
    value.GetElement(i, &element);
    array->Append(UIValue::FromKitValue(element));
  }
  handler->OnArray(array.Get(), extra);
  return true;
}

// ---------------------------------------------------------------------------
// Objects and maps.

UIRef<UIValueObject> UIValueObject::Create() { return New<UIValueObject>(); }

UIRef<UIValueMap> UIValueMap::Create() { return New<UIValueMap>(); }

UIValueObject::~UIValueObject() {
  if (buckets_ == nullptr) return;
  for (uint32_t b = 0; b < kBuckets; ++b) {
    while (buckets_[b] != nullptr) delete std::exchange(buckets_[b], buckets_[b]->next);
  }
  delete[] buckets_;
}

UIRef<UIValueObject> UIValueObject::AsObject() const {
  return UIRef<UIValueObject>::Share(const_cast<UIValueObject*>(this));
}

bool UIValueObject::Set(const oStringA& name, UIValueRef value) {
  if (buckets_ == nullptr) {
    buckets_ = new (std::nothrow) Member*[kBuckets]();
    if (buckets_ == nullptr) return false;
  }
  Member*& chain = buckets_[oStringA::Hash(name) % kBuckets];
  for (Member* m = chain; m != nullptr; m = m->next) {
    if (m->name == name) {
      m->value = std::move(value);
      return true;
    }
  }
  // New members go to the end of their chain.
  Member** tail = &chain;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = new (std::nothrow) Member{name, std::move(value), nullptr};
  if (*tail == nullptr) return false;
  ++count_;
  return true;
}

UIValueRef UIValueObject::Get(const oStringA& name) const {
  if (buckets_ == nullptr) return nullptr;
  for (const Member* m = buckets_[oStringA::Hash(name) % kBuckets]; m != nullptr; m = m->next) {
    if (m->name == name) return m->value;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Data objects.

void UIDataObject::ReleaseFields() {
  // The values are rarely in the cache by now: ask for all of them before
  // the first release reads one.
  for (uint32_t i = 0; i < count_; ++i) __builtin_prefetch(values_[i].Get());
  void* freed[20];
  uint32_t n = 0;
  for (uint32_t i = count_; i-- > 0;) {
    UIValue* value = values_[i].Detach();
    if (value == nullptr || !value->DropReference()) continue;
    value->~UIValue();
    if (n == std::size(freed)) {
      UIValuePool::FreeValues(freed, n);
      n = 0;
    }
    freed[n++] = value;
  }
  FreeReleasedRow(freed, n, storage_ == ValueStorage::kPooled ? 2 : 1);
  oSymbolTable* table = UIValuePool::FieldNames();
  for (uint32_t i = count_; i-- > 0;) {
    if (table != nullptr && names_[i] != 0) table->Release(names_[i]);
    names_[i] = 0;
  }
}

UIDataObject::~UIDataObject() {
  if (storage_ == ValueStorage::kHeap) {
    delete[] values_;
    return;
  }
  for (uint32_t i = 0; i < count_; ++i) values_[i].~UIValueRef();
  if (storage_ == ValueStorage::kPooled) UIValuePool::FreePayload(values_);
}

UIValueRef* UIDataObject::MakeValues(uint32_t n, void* beside, ValueStorage* storage) {
  UIValueRef* values = nullptr;
  if (beside != nullptr) {
    values = static_cast<UIValueRef*>(beside);
    *storage = ValueStorage::kBeside;
  } else if (void* block = UIValuePool::AllocPayload(n * sizeof(UIValueRef))) {
    values = static_cast<UIValueRef*>(block);
    *storage = ValueStorage::kPooled;
  } else {
    *storage = ValueStorage::kHeap;
    return new (std::nothrow) UIValueRef[n];
  }
  for (uint32_t i = 0; i < n; ++i) new (values + i) UIValueRef();
  return values;
}

template <uint32_t N>
UIRef<UIDataObject> UIDataObjectN<N>::Create() {
  constexpr size_t kObjectBytes = (sizeof(UIDataObjectN<N>) + alignof(UIValueRef) - 1) & ~(alignof(UIValueRef) - 1);
  constexpr size_t kValueBytes = N * sizeof(UIValueRef);
  // One element for the object and its values when the pool's elements
  // hold both, else the object's element and the values elsewhere.
  void* block = UIValuePool::Alloc(kObjectBytes + kValueBytes);
  void* beside = block != nullptr ? static_cast<char*>(block) + kObjectBytes : nullptr;
  if (block == nullptr) block = UIValuePool::Alloc(sizeof(UIDataObjectN<N>));
  if (block == nullptr) return nullptr;
  ValueStorage storage;
  UIValueRef* values = MakeValues(N, beside, &storage);
  if (values == nullptr) {
    UIValuePool::Free(block);
    return nullptr;
  }
  auto* object = new (block) UIDataObjectN<N>(values, storage);
  return UIRef<UIDataObject>::Adopt(object);
}

template class UIDataObjectN<1>;
template class UIDataObjectN<2>;
template class UIDataObjectN<3>;
template class UIDataObjectN<4>;
template class UIDataObjectN<5>;
template class UIDataObjectN<6>;
template class UIDataObjectN<7>;
template class UIDataObjectN<8>;
template class UIDataObjectN<9>;
template class UIDataObjectN<10>;
template class UIDataObjectN<11>;
template class UIDataObjectN<12>;
template class UIDataObjectN<13>;
template class UIDataObjectN<14>;
template class UIDataObjectN<15>;
template class UIDataObjectN<16>;
template class UIDataObjectN<17>;
template class UIDataObjectN<18>;
template class UIDataObjectN<19>;
template class UIDataObjectN<20>;
// The finance panel's loan object.
template class UIDataObjectN<21>;

const char* UIDataObject::FieldName(uint32_t index) const {
  oSymbolTable* table = UIValuePool::FieldNames();
  if (index >= count_ || table == nullptr) return "";
  return table->GetText(names_[index]);
}

uint32_t UIDataObject::RefusedIndexes() { return gRefusedIndexes.load(); }

bool UIDataObject::CheckIndex(uint32_t index) const {
  if (index < count_) return true;
  if (gRefusedIndexes.fetch_add(1) == 0) {
    Warn(oStringA::FromFormat("UI data object: field %u of an object of %u fields refused", index,
                              static_cast<uint32_t>(count_)));
  }
  return false;
}

UIFieldName::UIFieldName(const char* text) : text_(text != nullptr ? text : "") {
  oSymbolTable* table = UIValuePool::FieldNames();
  if (table == nullptr || text_.IsEmpty()) return;
  const uint16_t handle = table->Intern(text_.Text(), table->Hash(text_.Text()), false);
  if (handle == oSymbolTable::kInvalidSymbol) return;
  handle_ = handle;
  generation_ = gFieldNameGeneration.load();
}

UIFieldName::~UIFieldName() {
  if (Handle() != 0) UIValuePool::FieldNames()->Release(handle_);
}

uint16_t UIFieldName::Handle() const {
  return handle_ != 0 && UIValuePool::FieldNames() != nullptr && generation_ == gFieldNameGeneration.load() ? handle_
                                                                                                            : 0;
}

bool UIDataObject::SetValue(uint32_t index, const UIFieldName& name, UIValueRef value) {
  const uint16_t handle = name.Handle();
  if (handle == 0) return SetValue(index, name.Text(), std::move(value));
  if (!CheckIndex(index)) return false;
  if (names_[index] != handle) {
    oSymbolTable* table = UIValuePool::FieldNames();
    table->AddRef(handle, false);
    if (names_[index] != 0) table->Release(names_[index]);
    names_[index] = handle;
  }
  if (values_[index].Get() != value.Get()) values_[index] = std::move(value);
  return true;
}

bool UIDataObject::SetValue(uint32_t index, const char* name, UIValueRef value) {
  if (!CheckIndex(index)) return false;
  oSymbolTable* table = UIValuePool::FieldNames();
  const char* text = name != nullptr ? name : "";
  uint16_t handle = table != nullptr && text[0] != '\0' ? table->Intern(text, table->Hash(text), false) : 0;
  const bool named = handle != oSymbolTable::kInvalidSymbol && (handle != 0 || text[0] == '\0');
  if (handle == oSymbolTable::kInvalidSymbol) handle = 0;
  // The interned reference becomes the slot's; the same name again gives
  // its extra reference straight back.
  if (names_[index] != 0 && table != nullptr) table->Release(names_[index]);
  names_[index] = handle;
  if (values_[index].Get() != value.Get()) values_[index] = std::move(value);
  return named;
}

bool UIDataObject::SetValue(uint32_t index, const UIFieldNames& names, UIValueRef value) {
  const UIFieldName* name = names.Name(index);
  return name != nullptr ? SetValue(index, *name, std::move(value)) : SetValue(index, "", std::move(value));
}

// ---------------------------------------------------------------------------
// Field-name sets.

UIFieldNames::UIFieldNames(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (count_ == kMaxNames) break;
    names_[count_++] = std::make_unique<UIFieldName>(name);
  }
}

bool UIDataObject::SetBool(uint32_t index, const char* name, bool value) {
  return SetValue(index, name, MakeBool(value));
}
bool UIDataObject::SetInt(uint32_t index, const char* name, int32_t value) {
  return SetValue(index, name, MakeInt(value));
}
bool UIDataObject::SetUInt(uint32_t index, const char* name, uint32_t value) {
  return SetValue(index, name, MakeUInt(value));
}
bool UIDataObject::SetFloat(uint32_t index, const char* name, float value) {
  return SetValue(index, name, MakeFloat(value));
}
bool UIDataObject::SetString(uint32_t index, const char* name, const oStringA& value) {
  return SetValue(index, name, MakeString(value));
}
bool UIDataObject::SetText(uint32_t index, const char* name, const char* value) {
  return SetValue(index, name, MakeText(value));
}

// ---------------------------------------------------------------------------
// Conversions from kit values.

uint32_t UIValue::DepthLimitReports() { return gDepthReports.load(); }

UIValueRef FromKitValueAt(const sui::Value& value, uint32_t depth) {
  if (depth >= kMaxKitDepth) {
    // A self-containing or absurdly deep object: the rest stays null.
    if (gDepthReports.fetch_add(1) == 0) {
      Warn(oStringA::FromFormat("kit value nested deeper than %u levels: the deeper levels convert to null",
                                kMaxKitDepth));
    }
    return nullptr;
  }
  switch (value.Tag() & 0x8F) {
    case sui::kValueUndefined:
      return UIValue::MakeUndefined();
    case sui::kValueBoolean:
      return UIValue::MakeBool(value.GetBool());
    case sui::kValueInt:
      return UIValue::MakeInt(value.GetInt());
    case sui::kValueUInt:
      return UIValue::MakeUInt(value.GetUInt());
    case sui::kValueNumber:
      return UIValue::MakeNumber(value.GetNumber());
    case sui::kValueString: {
      oStringA narrow(value.GetString());
      oStringW wide = oStringW::FromUtf8(narrow);
      return UIValue::New<UIValueString>(std::move(narrow), std::move(wide));
    }
    case sui::kValueStringW: {
      oStringW wide(value.GetStringW());
      oStringA narrow = wide.ToUtf8();
      return UIValue::New<UIValueString>(std::move(narrow), std::move(wide));
    }
    case sui::kValueObject: {
      UIRef<UIValueObject> object = UIValueObject::Create();
      if (!object) return nullptr;
      struct Visitor final : sui::ObjectVisitor {
        UIValueObject* target;
        uint32_t depth;
        void Visit(const char* name, const sui::Value& member) override {
          target->Set(oStringA(name), FromKitValueAt(member, depth + 1));
        }
      } visitor;
      visitor.target = object.Get();
      visitor.depth = depth;
      value.VisitMembers(&visitor);
      return object;
    }
    case sui::kValueArray: {
      const uint32_t count = value.GetArraySize();
      UIRef<UIValueArray> array = UIValueArray::Create(count);
      if (!array) return nullptr;
      for (uint32_t i = 0; i < count; ++i) {
        sui::Value element;
        value.GetElement(i, &element);
        array->Append(FromKitValueAt(element, depth + 1));
      }
      return array;
    }
    default:
      return nullptr;
  }
}

UIValueRef UIValue::FromKitValue(const sui::Value& value) { return FromKitValueAt(value, 0); }

// ---------------------------------------------------------------------------
// Kit value readers.

double KitValue::ToNumber(const sui::Value& value) {
  switch (value.Type()) {
    case sui::kValueInt:
      return value.GetInt();
    case sui::kValueUInt:
      return value.GetUInt();
    case sui::kValueNumber:
      return value.GetNumber();
    default:
      return 0.0;
  }
}

int64_t KitValue::ToInteger64(const sui::Value& value) {
  switch (value.Type()) {
    case sui::kValueInt:
      return value.GetInt();
    case sui::kValueUInt:
      return value.GetUInt();
    case sui::kValueNumber:
      return UINumberToInt64(value.GetNumber());
    default:
      return 0;
  }
}

bool KitValue::Equals(const sui::Value& a, const sui::Value& b) {
  if (a.Type() != b.Type()) return false;
  switch (a.Type()) {
    case sui::kValueBoolean:
      return a.GetBool() == b.GetBool();
    case sui::kValueNumber:
      return a.GetNumber() == b.GetNumber();
    case sui::kValueUndefined:
    case sui::kValueNull:
      return true;
    case sui::kValueString:
      return std::strcmp(a.GetString(), b.GetString()) == 0;
    case sui::kValueStringW: {
      const char16_t* x = a.GetStringW();
      const char16_t* y = b.GetStringW();
      while (*x != 0 && *x == *y) ++x, ++y;
      return *x == *y;
    }
    case sui::kValueClosure:
      return a.DataWord() == b.DataWord() && a.DataWord2() == b.DataWord2();
    default:
      return a.DataWord() == b.DataWord();
  }
}
