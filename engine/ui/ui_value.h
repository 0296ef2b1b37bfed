// UI values: the counted variant in which game code hands data to a movie's
// script and receives it back. Every value is a block of the UI value pool
// (UIValuePool, created by the UI kit system before the first value is
// made); holders keep counted references (UIRef), the last release destroys
// the value and returns its block. Values are immutable after creation except
// UIValueNumber's setters; they become kit values only when a call crosses
// into a movie (ToKitValue), and kit values become UI values through
// UIValue::FromKitValue.
//
// Type codes: 0 string, 1 float (sent as a Number), 2 int, 3 uint, 4 Number,
// 5 Boolean, 6 undefined, 7 array, 8 object (objects, maps, data objects,
// 64-bit ids and vectors).
//
// Threads: references may be copied and released on any thread (atomic
// counts; the pool is lock-free, each thread counting the values it makes
// and releases on its own). Conversions to and from kit values run on the
// thread that holds the movie.
// Bad input: kit values nested deeper than 64 levels convert to null there
// (reported once); numbers outside an integer's range saturate, NaN gives 0.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <utility>

#include "platform/uikit/sui_object.h"
#include "platform/uikit/sui_value.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"

class oSymbolTable;

namespace sui {
class Movie;
}  // namespace sui

// The pool every UI value is taken from: one lock-free fixed allocator of
// equal elements growing by 64 elements at a time, and the symbol table of
// data-object field names.
class UIValuePool {
 public:
  // The element size for a value size: max(16, size); under 24 becomes 27,
  // otherwise size + 3; then cleared to a multiple of 4 (24 or more; 128
  // for 128).
  static uint32_t ElementSizeFor(uint32_t valueSize);
  // Bytes of one growth block: a 16-byte header and 64 elements.
  static uint32_t BlockBytesFor(uint32_t valueSize) { return 16 + 64 * ElementSizeFor(valueSize); }

  // Creates the pool and the field-name table once; false when they exist
  // already or cannot be made.
  static bool Create(uint32_t valueSize);
  // Destroys both; values still alive at that moment are reported.
  static void Destroy();
  static bool Exists();
  static uint32_t ElementSize();
  // Values alive now.
  static int64_t LiveValues();
  // A block for a value of `bytes`; null when there is no pool, the value
  // does not fit an element or the pool cannot grow.
  static void* Alloc(size_t bytes);
  static void Free(void* block);
  // The same for a value's own storage (not counted as a value).
  static void* AllocPayload(size_t bytes);
  static void FreePayload(void* block);
  // Returns the blocks of n destroyed values at once, the last one first
  // in line for reuse (as n calls of Free in order would leave them).
  static void FreeValues(void* const* blocks, uint32_t n);
  // The field-name table of data objects (null without a pool).
  static oSymbolTable* FieldNames();
};

// The UI's own table of ActionScript member names: case-sensitive, 1024
// buckets, a text heap of 131072 bytes, handles of 16 bits (0 the empty
// name); each name a data object's field holds keeps one reference.
// Acquire counts one user and makes the table on the first call when the
// value pool has not made it yet; the UI module acquires it before any
// movie data is built. The table goes with the value pool.
class UIFieldNameTable {
 public:
  static constexpr uint32_t kBuckets = 1024;
  static constexpr size_t kHeapBytes = 131072;
  // False when the table cannot be had.
  static bool Acquire();
  // Releases one user; without users and without a value pool the table
  // goes.
  static void Release();
  static int32_t Users();
  static oSymbolTable* Get() { return UIValuePool::FieldNames(); }
};

enum UIValueType : uint32_t {
  kUIValueString = 0,
  kUIValueFloat = 1,
  kUIValueInt = 2,
  kUIValueUInt = 3,
  kUIValueNumber = 4,
  kUIValueBool = 5,
  kUIValueUndefined = 6,
  kUIValueArrayType = 7,
  kUIValueObjectType = 8,
};

// Number conversions used by every reader of numbers: NaN gives 0, values
// outside the target's range saturate before the cut; fractions truncate
// toward zero.
int32_t UINumberToInt(double value);
// Through a signed 64-bit integer, keeping the low 32 bits (-1.0 gives
// 4294967295).
uint32_t UINumberToUInt(double value);
int64_t UINumberToInt64(double value);

class UIValue;
class UIValueArray;
class UIValueObject;

// A counted reference to a value (null: no value).
template <typename T>
class UIRef {
 public:
  UIRef() = default;
  UIRef(std::nullptr_t) {}  // NOLINT: null converts implicitly
  // Takes over the reference the caller holds.
  static UIRef Adopt(T* value) {
    UIRef r;
    r.value_ = value;
    return r;
  }
  // Adds a reference.
  static UIRef Share(T* value) {
    if (value != nullptr) value->AddRef();
    return Adopt(value);
  }
  UIRef(const UIRef& other) : value_(other.value_) {
    if (value_ != nullptr) value_->AddRef();
  }
  template <typename U>
  UIRef(const UIRef<U>& other) : value_(other.Get()) {  // NOLINT: upcast
    if (value_ != nullptr) value_->AddRef();
  }
  UIRef(UIRef&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  template <typename U>
  UIRef(UIRef<U>&& other) noexcept : value_(other.Detach()) {}  // NOLINT: upcast
  UIRef& operator=(const UIRef& other) {
    UIRef(other).Swap(*this);
    return *this;
  }
  UIRef& operator=(UIRef&& other) noexcept {
    UIRef(std::move(other)).Swap(*this);
    return *this;
  }
  ~UIRef() { Reset(); }

  void Reset() {
    if (value_ != nullptr) std::exchange(value_, nullptr)->Release();
  }
  T* Detach() { return std::exchange(value_, nullptr); }
  void Swap(UIRef& other) { std::swap(value_, other.value_); }
  T* Get() const { return value_; }
  T* operator->() const { return value_; }
  T& operator*() const { return *value_; }
  explicit operator bool() const { return value_ != nullptr; }
  bool operator==(const UIRef& other) const { return value_ == other.value_; }

 private:
  T* value_ = nullptr;
};

using UIValueRef = UIRef<UIValue>;

class UIValue {
 public:
  UIValue(const UIValue&) = delete;
  UIValue& operator=(const UIValue&) = delete;

  void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  // The last release destroys the value and returns its block to the pool.
  void Release();
  int32_t RefCount() const { return refs_.load(std::memory_order_acquire); }

  virtual UIValueType Type() const = 0;
  // Fills a kit value for `movie` (arrays and objects are made in it).
  virtual void ToKitValue(sui::Value* out, sui::Movie* movie) const = 0;
  virtual oStringA AsStringA() const { return oStringA(); }
  virtual oStringW AsStringW() const { return oStringW(); }
  virtual float AsFloat() const { return 0.0f; }
  virtual double AsDouble() const { return 0.0; }
  virtual int32_t AsInt() const { return 0; }
  virtual uint32_t AsUInt() const { return 0; }
  virtual bool AsBool() const { return false; }
  virtual UIRef<UIValueArray> AsArray() const { return nullptr; }
  virtual UIRef<UIValueObject> AsObject() const { return nullptr; }
  virtual bool IsUndefined() const { return false; }

  // ---- makers: a new value, or null when the pool has no block ----
  // Shares the string's buffer; the wide part stays empty.
  static UIValueRef MakeString(const oStringA& text);
  // Keeps the wide string and an 8-bit copy of the low byte of each
  // character.
  static UIValueRef MakeWideString(const oStringW& text);
  // Copies the text (null or "" give the empty string). A text that fits
  // the value's pool element behind a 16-byte head and its NUL (111
  // characters with 128-byte elements) is kept there; a longer one in a
  // counted buffer of its own.
  static UIValueRef MakeText(const char* text);
  static UIValueRef MakeFloat(float value);
  static UIValueRef MakeInt(int32_t value);
  static UIValueRef MakeUInt(uint32_t value);
  static UIValueRef MakeNumber(double value);
  static UIValueRef MakeBool(bool value);
  static UIValueRef MakeUndefined();
  // A 64-bit id: an object {"high", "low"} (uints) in the movie.
  static UIValueRef MakeUInt64(uint64_t value);
  // The first one to four components of a vector: a Number, {"x", "y"},
  // {"x", "y", "z"} or {"x", "y", "z", "w"} in the movie.
  static UIValueRef MakeVector1(const float (&vector)[4]);
  static UIValueRef MakeVector2(const float (&vector)[4]);
  static UIValueRef MakeVector3(const float (&vector)[4]);
  static UIValueRef MakeVector4(const float (&vector)[4]);
  // The caller's-slot forms: the slot receives the new value (or null) and
  // is returned.
  static UIValueRef& MakeStringCopy(UIValueRef* slot, const oStringA& text);
  static UIValueRef& MakeTextCopy(UIValueRef* slot, const char* text);

  // A kit value as a UI value: undefined, Boolean, int, uint and Number as
  // their scalar classes, strings as strings (both forms kept), objects and
  // arrays member by member; null, display objects and closures give null.
  static UIValueRef FromKitValue(const sui::Value& value);
  // Reports so far of kit values nested beyond the depth bound.
  static uint32_t DepthLimitReports();

  // Places a value of class T in a pool block (null when there is none).
  template <typename T, typename... Args>
  static UIRef<T> New(Args&&... args) {
    static_assert(sizeof(T) <= 128, "a UI value must fit a pool element");
    void* block = UIValuePool::Alloc(sizeof(T));
    if (block == nullptr) return nullptr;
    return UIRef<T>::Adopt(new (block) T(std::forward<Args>(args)...));
  }

 protected:
  UIValue() = default;
  virtual ~UIValue() = default;

 private:
  friend class UIDataObject;
  friend class UIValueArray;
  // Fills element `index` of the kit array with the value, as ToKitValue
  // and SetElement would.
  virtual void ToKitElement(const sui::Value& array, uint32_t index, sui::Movie* movie) const;
  // Asks for the memory of the values the value holds (a list walking its
  // rows asks a few rows ahead).
  virtual void FetchParts() const {}
  // Drops one reference; true when it was the last, and the caller then
  // destroys the value and returns its block.
  bool DropReference() {
    // The holder of the only reference needs no atomic subtraction: no
    // other thread holds one to copy or release, and the acquiring read
    // orders the destruction after every other holder's release.
    return refs_.load(std::memory_order_acquire) == 1 || refs_.fetch_sub(1, std::memory_order_acq_rel) == 1;
  }

  std::atomic<int32_t> refs_{1};
};

class UIValueString final : public UIValue {
 public:
  UIValueString(oStringA narrow, oStringW wide) : narrow_(std::move(narrow)), wide_(std::move(wide)) {}
  UIValueType Type() const override { return kUIValueString; }
  void ToKitValue(sui::Value* out, sui::Movie* movie) const override;
  oStringA AsStringA() const override { return narrow_; }
  oStringW AsStringW() const override { return wide_; }
  const oStringA& Narrow() const { return narrow_; }
  const oStringW& Wide() const { return wide_; }

 private:
  oStringA narrow_;
  oStringW wide_;
};

class UIValueFloat final : public UIValue {
 public:
  explicit UIValueFloat(float value) : value_(value) {}
  UIValueType Type() const override { return kUIValueFloat; }
  void ToKitValue(sui::Value* out, sui::Movie* movie) const override;
  float AsFloat() const override { return value_; }
  double AsDouble() const override { return value_; }

 private:
  float value_;
};

class UIValueInt final : public UIValue {
 public:
  explicit UIValueInt(int32_t value) : value_(value) {}
  UIValueType Type() const override { return kUIValueInt; }
  void ToKitValue(sui::Value* out, sui::Movie* movie) const override;
  int32_t AsInt() const override { return value_; }

 private:
  int32_t value_;
};

class UIValueUInt final : public UIValue {
 public:
  explicit UIValueUInt(uint32_t value) : value_(value) {}
  UIValueType Type() const override { return kUIValueUInt; }
  void ToKitValue(sui::Value* out, sui::Movie* movie) const override;
  uint32_t AsUInt() const override { return value_; }

 private:
  uint32_t value_;
};

// The one value with setters: used only by the thread that owns the
// reference.
class UIValueNumber final : public UIValue {
 public:
  explicit UIValueNumber(double value) : value_(value) {}
  UIValueType Type() const override { return kUIValueNumber; }
  void ToKitValue(sui::Value* out, sui::Movie* movie) const override;
  float AsFloat() const override { return static_cast<float>(value_); }
  double AsDouble() const override { return value_; }
  int32_t AsInt() const override { return UINumberToInt(value_); }
  uint32_t AsUInt() const override { return UINumberToUInt(value_); }
  void SetDouble(double value) { value_ = value; }
  void SetUInt(uint32_t value) { value_ = value; }
  void SetInt(int32_t value) { value_ = value; }
  void SetFloat(float value) { value_ = value; }

 private:
  double value_;
};

class UIValueBool final : public UIValue {
 public:
  explicit UIValueBool(bool value) : value_(value ? 1 : 0) {}
  UIValueType Type() const override { return kUIValueBool; }
  void ToKitValue(sui::Value* out, sui::Movie* movie) const override;
  bool AsBool() const override { return value_ != 0; }

 private:
  uint8_t value_;
};

class UIValueUndefined final : public UIValue {
 public:
  UIValueType Type() const override { return kUIValueUndefined; }
  void ToKitValue(sui::Value* out, sui::Movie* movie) const override;
  bool IsUndefined() const override { return true; }
};

class UIValueArray final : public UIValue {
 public:
  // An empty array with room for n elements (none reserved for 0).
  static UIRef<UIValueArray> Create(uint32_t n = 0);
  // One value per argument of a native call, converted with FromKitValue.
  static UIRef<UIValueArray> FromNativeArguments(const sui::CallParams& params);

  // What FromKitArray hands the converted array to.
  class Handler {
   public:
    virtual ~Handler() = default;
    virtual void OnArray(UIValueArray* array, uintptr_t extra) = 0;
  };
  // Converts the elements of a kit Array (any other value: an empty array),
  // calls the handler with the array and the extra word, then releases it.
  // False when no array could be made (the handler is not called).
  static bool FromKitArray(const sui::Value& value, Handler* handler, uintptr_t extra);

  UIValueArray() = default;
  ~UIValueArray() override;
  UIValueType Type() const override { return kUIValueArrayType; }
  void ToKitValue(sui::Value* out, sui::Movie* movie) const override;
  UIRef<UIValueArray> AsArray() const override;

  // Adds a reference to the value; false when the buffer cannot grow.
  bool Append(UIValueRef value);
  bool Reserve(uint32_t n) { return elements_.Reserve(n); }
  uint32_t Count() const { return elements_.Count(); }
  uint32_t Capacity() const { return elements_.Capacity(); }
  // The element (null for an index out of range or a null element).
  UIValueRef At(uint32_t index) const { return index < elements_.Count() ? elements_[index] : nullptr; }

 private:
  // Fetches the element `ahead` places on and the parts of the one half as
  // far: a long list's rows are cold by the time it is converted or goes.
  void FetchAhead(uint32_t index) const;

  oArray<UIValueRef> elements_;
};

// An object of named members in a chained hash map of 17 buckets; the
// members reach the movie in bucket order.
class UIValueObject : public UIValue {
 public:
  static constexpr uint32_t kBuckets = 17;
  static UIRef<UIValueObject> Create();
  UIValueObject() = default;
  ~UIValueObject() override;

  UIValueType Type() const override { return kUIValueObjectType; }
  void ToKitValue(sui::Value* out, sui::Movie* movie) const override;
  UIRef<UIValueObject> AsObject() const override;

  // Finds or inserts the member and replaces its value; false when no
  // member could be added.
  bool Set(const oStringA& name, UIValueRef value);
  UIValueRef Get(const oStringA& name) const;
  uint32_t Count() const { return count_; }
  // Members in bucket order.
  template <typename Visit>
  void ForEach(Visit visit) const {
    if (buckets_ == nullptr) return;
    for (uint32_t b = 0; b < kBuckets; ++b) {
      for (const Member* m = buckets_[b]; m != nullptr; m = m->next) visit(m->name, m->value);
    }
  }

 private:
  struct Member {
    oStringA name;
    UIValueRef value;
    Member* next;
  };
  // The bucket array is a payload buffer of its own, made on the first Set.
  Member** buckets_ = nullptr;
  uint32_t count_ = 0;
};

// A map of counted-string keys to values; reaches the movie as an object.
class UIValueMap final : public UIValueObject {
 public:
  static UIRef<UIValueMap> Create();
};

// A field name interned once in the field-name table, for builders that
// name the same fields of many objects: a field set by it takes one more
// reference on the interned name instead of looking its text up. A name
// made without a table, or before the table was made again, names its
// fields by its text. Make and drop it on the thread that builds.
class UIFieldName {
 public:
  explicit UIFieldName(const char* text);
  ~UIFieldName();
  UIFieldName(const UIFieldName&) = delete;
  UIFieldName& operator=(const UIFieldName&) = delete;
  const char* Text() const { return text_.Text(); }
  // The name's handle in the current table (0: none; its text is used).
  uint16_t Handle() const;

 private:
  oStringA text_;
  uint16_t handle_ = 0;
  uint32_t generation_ = 0;
};

// The field names of a batch of data objects of one shape, each interned
// once as a UIFieldName: field i of an object named from the set takes
// name i. At most kMaxNames names (the rest are dropped); null or "" is
// the empty name. Make and drop it on the thread that builds the batch.
class UIFieldNames {
 public:
  static constexpr uint32_t kMaxNames = 20;
  UIFieldNames(std::initializer_list<const char*> names);
  UIFieldNames(const UIFieldNames&) = delete;
  UIFieldNames& operator=(const UIFieldNames&) = delete;

  uint32_t Count() const { return count_; }
  const char* Text(uint32_t i) const { return i < count_ ? names_[i]->Text() : ""; }
  // Name i; null past the names.
  const UIFieldName* Name(uint32_t i) const { return i < count_ ? names_[i].get() : nullptr; }

 private:
  uint32_t count_ = 0;
  std::unique_ptr<UIFieldName> names_[kMaxNames];
};

// An object of a fixed number of named fields: the names are symbols of the
// pool's field-name table, the values counted references; all empty at
// creation. It reaches the movie as a new object with one member per set
// field, in index order.
class UIDataObject : public UIValue {
 public:
  UIValueType Type() const override { return kUIValueObjectType; }
  void ToKitValue(sui::Value* out, sui::Movie* movie) const override;

  uint32_t FieldCount() const { return count_; }
  // Sets field i: the name is interned (the old name released; the same
  // name again changes no count) and the value replaces the old one (the
  // same reference again changes nothing). False for an index out of range
  // (nothing changes) or a name the table cannot take (the field is then
  // named with the empty name and still takes the value).
  bool SetValue(uint32_t index, const char* name, UIValueRef value);
  bool SetValue(uint32_t index, const UIFieldName& name, UIValueRef value);
  bool SetBool(uint32_t index, const char* name, bool value);
  bool SetInt(uint32_t index, const char* name, int32_t value);
  bool SetUInt(uint32_t index, const char* name, uint32_t value);
  bool SetFloat(uint32_t index, const char* name, float value);
  bool SetString(uint32_t index, const char* name, const oStringA& value);
  bool SetText(uint32_t index, const char* name, const char* value);
  // The same with field i named by name i of the set.
  bool SetValue(uint32_t index, const UIFieldNames& names, UIValueRef value);
  bool SetBool(uint32_t index, const UIFieldNames& names, bool value) {
    return SetValue(index, names, MakeBool(value));
  }
  bool SetInt(uint32_t index, const UIFieldNames& names, int32_t value) {
    return SetValue(index, names, MakeInt(value));
  }
  bool SetText(uint32_t index, const UIFieldNames& names, const char* value) {
    return SetValue(index, names, MakeText(value));
  }
  // The typed field setters of the data builders: field i gets the name,
  // then a new value of the kind (SetObjectField stores the given value).
  // An index at or past the field count is refused (logged once).
  bool SetStringField(uint32_t index, const char* name, const char* value) { return SetText(index, name, value); }
  bool SetCountedStringField(uint32_t index, const char* name, const oStringA& value) {
    return SetString(index, name, value);
  }
  bool SetIntField(uint32_t index, const char* name, int32_t value) { return SetInt(index, name, value); }
  bool SetUIntField(uint32_t index, const char* name, uint32_t value) { return SetUInt(index, name, value); }
  bool SetFloatField(uint32_t index, const char* name, float value) { return SetFloat(index, name, value); }
  bool SetNumberField(uint32_t index, const char* name, double value) {
    return SetValue(index, name, MakeNumber(value));
  }
  bool SetBoolField(uint32_t index, const char* name, bool value) { return SetBool(index, name, value); }
  // The same by names interned once.
  bool SetStringField(uint32_t index, const UIFieldName& name, const char* value) {
    return SetValue(index, name, MakeText(value));
  }
  bool SetIntField(uint32_t index, const UIFieldName& name, int32_t value) {
    return SetValue(index, name, MakeInt(value));
  }
  bool SetUIntField(uint32_t index, const UIFieldName& name, uint32_t value) {
    return SetValue(index, name, MakeUInt(value));
  }
  bool SetFloatField(uint32_t index, const UIFieldName& name, float value) {
    return SetValue(index, name, MakeFloat(value));
  }
  bool SetBoolField(uint32_t index, const UIFieldName& name, bool value) {
    return SetValue(index, name, MakeBool(value));
  }
  bool SetUInt64Field(uint32_t index, const char* name, uint64_t value) {
    return SetValue(index, name, MakeUInt64(value));
  }
  bool SetVector1Field(uint32_t index, const char* name, const float (&value)[4]) {
    return SetValue(index, name, MakeVector1(value));
  }
  bool SetVector2Field(uint32_t index, const char* name, const float (&value)[4]) {
    return SetValue(index, name, MakeVector2(value));
  }
  bool SetVector3Field(uint32_t index, const char* name, const float (&value)[4]) {
    return SetValue(index, name, MakeVector3(value));
  }
  // {"x", "y", "z", "w"} of Numbers.
  bool SetVector4Field(uint32_t index, const char* name, const float (&value)[4]) {
    return SetValue(index, name, MakeVector4(value));
  }
  // The wide text (its low bytes kept beside it, sent when it is empty).
  bool SetWideStringField(uint32_t index, const char* name, const oStringW& value) {
    return SetValue(index, name, MakeWideString(value));
  }
  bool SetObjectField(uint32_t index, const char* name, UIValueRef value) {
    return SetValue(index, name, std::move(value));
  }
  // Refused field indexes so far (each refusal is a builder's fault).
  static uint32_t RefusedIndexes();
  // The field's name ("" when unset) and value.
  const char* FieldName(uint32_t index) const;
  UIValueRef FieldValue(uint32_t index) const { return index < count_ ? values_[index] : nullptr; }

 protected:
  // Where the field values live: beside the object in its pool element, in
  // a pool element of their own, or on the heap (the first that fits).
  enum class ValueStorage : uint16_t { kBeside, kPooled, kHeap };
  UIDataObject(uint32_t count, UIValueRef* values, ValueStorage storage)
      : count_(static_cast<uint16_t>(count)), storage_(storage), values_(values) {}
  ~UIDataObject() override;
  // Values for n fields: `beside` when the caller's element has room,
  // else a pool element or the heap. Null when there is no room at all.
  static UIValueRef* MakeValues(uint32_t n, void* beside, ValueStorage* storage);
  void BindNames(uint16_t* names) { names_ = names; }
  // False (reported once) for an index at or past the field count.
  bool CheckIndex(uint32_t index) const;
  // Releases the values from last to first, then the names from last to
  // first; the blocks of the values destroyed go back to the pool together.
  void ReleaseFields();

 private:
  // A row of a list becomes its array's element in one step: its members
  // go straight into a new kit object stored there.
  void ToKitElement(const sui::Value& array, uint32_t index, sui::Movie* movie) const override;
  void FetchParts() const override {
    for (uint32_t i = 0; i < count_; ++i) __builtin_prefetch(values_[i].Get());
  }
  // Converts the set fields into kit members, handing each run of at most
  // kMaxNames of them to `flush` (names, values, count).
  template <typename Flush>
  void ConvertFields(sui::Movie* movie, Flush flush) const;

  uint16_t count_;
  ValueStorage storage_;
  uint16_t* names_ = nullptr;
  UIValueRef* values_;
};

template <uint32_t N>
class UIDataObjectN final : public UIDataObject {
 public:
  // A new object of N unset fields (null when the pool or the heap has no
  // room).
  static UIRef<UIDataObject> Create();
  UIDataObjectN(UIValueRef* values, ValueStorage storage) : UIDataObject(N, values, storage) { BindNames(names_); }
  ~UIDataObjectN() override { ReleaseFields(); }

 private:
  uint16_t names_[N] = {};
};

using UIDataObject1 = UIDataObjectN<1>;
using UIDataObject2 = UIDataObjectN<2>;
using UIDataObject3 = UIDataObjectN<3>;
using UIDataObject4 = UIDataObjectN<4>;
using UIDataObject5 = UIDataObjectN<5>;
using UIDataObject6 = UIDataObjectN<6>;
using UIDataObject7 = UIDataObjectN<7>;
using UIDataObject8 = UIDataObjectN<8>;
using UIDataObject9 = UIDataObjectN<9>;
using UIDataObject10 = UIDataObjectN<10>;
using UIDataObject11 = UIDataObjectN<11>;
using UIDataObject12 = UIDataObjectN<12>;
using UIDataObject13 = UIDataObjectN<13>;
using UIDataObject14 = UIDataObjectN<14>;
using UIDataObject15 = UIDataObjectN<15>;
using UIDataObject16 = UIDataObjectN<16>;
using UIDataObject17 = UIDataObjectN<17>;
using UIDataObject18 = UIDataObjectN<18>;
using UIDataObject19 = UIDataObjectN<19>;
using UIDataObject20 = UIDataObjectN<20>;

// Readers of the kit's values coming back from a movie.
struct KitValue {
  // Int as signed, UInt as unsigned, Number as is, every other type 0.
  static double ToNumber(const sui::Value& value);
  // Int and UInt as their 32-bit value, Number truncated toward zero
  // (saturating, NaN 0), every other type 0.
  static int64_t ToInteger64(const sui::Value& value);
  // Same type (low bits) and same content: Booleans by value, Numbers as
  // doubles, undefined and null always, strings by text, closures by both
  // words, every other type by its data word.
  static bool Equals(const sui::Value& a, const sui::Value& b);
};
