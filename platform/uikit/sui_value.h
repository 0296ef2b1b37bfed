// The UI kit stand-in's values: what a movie's script and the program pass
// each other. A value has a type tag (type code in bits 0-3, bit 6 set when
// it holds a managed reference: a kit string or an object of a movie's heap)
// and a payload.
//
// Type codes: 0 undefined, 1 null, 2 Boolean, 3 int, 4 uint, 5 Number,
// 6 string (UTF-8), 7 wide string (UTF-16), 8 Object, 9 Array, 10 display
// object, 11 closure (a function, with the object it is bound to).
//
// Values are counted handles: copying a managed value adds a reference,
// destroying it drops one. A string value made from program text (not
// managed) points at the program's characters, which must outlive it.
// Object operations (members, elements, display properties, calls) go to
// the movie that owns the object, on the calling thread, under that movie's
// one-thread rule.
//
// Threads: a value may be copied and destroyed on any thread; object
// operations follow the owning movie's rules.
// Bad input: operations on values of the wrong type answer false / nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace sui {

class Movie;
class Object;

enum ValueType : uint8_t {
  kValueUndefined = 0,
  kValueNull = 1,
  kValueBoolean = 2,
  kValueInt = 3,
  kValueUInt = 4,
  kValueNumber = 5,
  kValueString = 6,
  kValueStringW = 7,
  kValueObject = 8,
  kValueArray = 9,
  kValueDisplayObject = 10,
  kValueClosure = 11,
};
constexpr uint8_t kValueTypeMask = 0x0F;
constexpr uint8_t kValueManagedFlag = 0x40;

// A managed string: counted, immutable, NUL-terminated (UTF-8 or UTF-16).
class StringNode {
 public:
  static StringNode* Make(const char* text, size_t length);
  static StringNode* MakeWide(const char16_t* text, size_t length);
  void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release();
  bool IsWide() const { return wide_; }
  uint32_t Length() const { return length_; }
  const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
  const char16_t* WideText() const { return reinterpret_cast<const char16_t*>(this + 1); }

 private:
  StringNode() = default;
  std::atomic<int32_t> refs_{1};
  uint32_t length_ = 0;
  bool wide_ = false;
  size_t bytes_ = 0;
};

// The display properties of a display object; `has` says which fields a
// setter applies (bits in field order).
struct DisplayInfo {
  enum : uint32_t {
    kX = 1,
    kY = 2,
    kZ = 4,
    kRotation = 8,
    kXScale = 16,
    kYScale = 32,
    kAlpha = 64,
    kVisible = 128,
  };
  uint32_t has = 0;
  double x = 0, y = 0, z = 0, rotation = 0, xscale = 100, yscale = 100, alpha = 100;
  bool visible = true;
};

class ObjectVisitor {
 public:
  virtual ~ObjectVisitor() = default;
  virtual void Visit(const char* name, const class Value& value) = 0;
};

class Value {
 public:
  Value() = default;
  explicit Value(bool b) : tag_(kValueBoolean) { data_.b = b; }
  explicit Value(int32_t i) : tag_(kValueInt) { data_.i = i; }
  explicit Value(uint32_t u) : tag_(kValueUInt) { data_.u = u; }
  explicit Value(double n) : tag_(kValueNumber) { data_.n = n; }
  // Program text, not managed: the characters must outlive the value.
  explicit Value(const char* text) : tag_(kValueString) { data_.s = text != nullptr ? text : ""; }
  explicit Value(const char16_t* text) : tag_(kValueStringW) { data_.ws = text != nullptr ? text : u""; }
  static Value Null() {
    Value v;
    v.tag_ = kValueNull;
    return v;
  }
  // A managed string (a new kit string holding a copy).
  static Value MakeString(const std::string& text);
  static Value MakeStringW(const std::u16string& text);
  // Takes over one reference the caller holds.
  static Value FromObject(Object* object, uint8_t type, Object* bound = nullptr);

  Value(const Value& other);
  // Moves, and the destruction of values holding no managed reference, cost
  // no call: rows of values are made and dropped by the thousand.
  Value(Value&& other) noexcept : tag_(other.tag_), data_(other.data_), bound_(other.bound_) {
    other.tag_ = kValueUndefined;
  }
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept {
    if (this == &other) return *this;
    if (IsManaged()) Drop();
    tag_ = other.tag_;
    data_ = other.data_;
    bound_ = other.bound_;
    other.tag_ = kValueUndefined;
    return *this;
  }
  ~Value() {
    if (IsManaged()) Drop();
  }

  uint8_t Tag() const { return tag_; }
  ValueType Type() const { return static_cast<ValueType>(tag_ & kValueTypeMask); }
  bool IsManaged() const { return (tag_ & kValueManagedFlag) != 0; }
  bool IsUndefined() const { return Type() == kValueUndefined; }
  bool IsNull() const { return Type() == kValueNull; }
  bool IsString() const { return Type() == kValueString || Type() == kValueStringW; }
  bool IsNumeric() const { return Type() >= kValueInt && Type() <= kValueNumber; }
  // Object, Array, display object or closure.
  bool IsObjectKind() const { return Type() >= kValueObject; }
  bool IsObject() const { return Type() == kValueObject; }
  bool IsArray() const { return Type() == kValueArray; }
  bool IsDisplayObject() const { return Type() == kValueDisplayObject; }
  bool IsClosure() const { return Type() == kValueClosure; }

  bool GetBool() const { return Type() == kValueBoolean && data_.b; }
  int32_t GetInt() const { return Type() == kValueInt ? data_.i : 0; }
  uint32_t GetUInt() const { return Type() == kValueUInt ? data_.u : 0; }
  double GetNumber() const { return Type() == kValueNumber ? data_.n : 0.0; }
  // The characters of a string value (managed or not); "" for other types.
  const char* GetString() const;
  const char16_t* GetStringW() const;
  // The managed string record (null unless a managed string).
  StringNode* ManagedString() const { return IsManaged() && IsString() ? data_.node : nullptr; }
  // The unmanaged character pointer (null unless an unmanaged string).
  const char* StringPointer() const { return Type() == kValueString && !IsManaged() ? data_.s : nullptr; }
  const char16_t* StringPointerW() const { return Type() == kValueStringW && !IsManaged() ? data_.ws : nullptr; }
  Object* GetObject() const { return IsObjectKind() ? data_.o : nullptr; }
  Object* BoundThis() const { return IsClosure() ? bound_ : nullptr; }
  // The payload words (equality of objects and closures).
  uintptr_t DataWord() const;
  uintptr_t DataWord2() const { return reinterpret_cast<uintptr_t>(bound_); }
  Movie* OwnerMovie() const;

  // --- objects, arrays, display objects ---
  bool HasMember(const char* name) const;
  bool GetMember(const char* name, Value* out) const;
  bool SetMember(const char* name, const Value& value) const;
  // Sets the members in order, as `count` calls of SetMember would (a null
  // name is skipped), holding the movie once; answers how many were set.
  uint32_t SetMembers(const char* const* names, const Value* values, uint32_t count) const;
  bool DeleteMember(const char* name) const;
  // Members in their order (objects and display objects).
  void VisitMembers(ObjectVisitor* visitor) const;
  // Calls the member function `method` with this value as `this`; false
  // when there is no such function.
  bool Invoke(const char* method, Value* result, const Value* args, uint32_t count) const;
  // Calls a closure value.
  bool Call(Value* result, const Value* args, uint32_t count) const;
  uint32_t GetArraySize() const;
  bool SetArraySize(uint32_t size) const;
  bool GetElement(uint32_t index, Value* out) const;
  bool SetElement(uint32_t index, const Value& value) const;
  // Stores at `index` a new plain object of the array's movie holding the
  // members, as CreateObject, SetMembers and SetElement would leave it,
  // holding the movie once and handing no reference to the object out.
  // False for a value that is not an array, an index past the bound or no
  // object to be had; a null name or a value of another movie is skipped.
  bool SetElementObject(uint32_t index, const char* const* names, const Value* values, uint32_t count) const;
  bool PushBack(const Value& value) const;
  bool GetDisplayInfo(DisplayInfo* out) const;
  bool SetDisplayInfo(const DisplayInfo& info) const;
  bool GotoAndStop(uint32_t frame) const;
  // Event listeners of an object ("addEventListener" from the program).
  bool AddEventListener(const char* event, const Value& function) const;

  // A stable text form for logs: undefined, null, true, 3, 3u, 0.5,
  // "text", u"text", [object Name], [array 2], [display name], [closure].
  std::string ToText() const;

 private:
  friend class Object;
  void Acquire();
  void Drop();
  uint8_t tag_ = kValueUndefined;
  union {
    bool b;
    int32_t i;
    uint32_t u;
    double n;
    const char* s;
    const char16_t* ws;
    StringNode* node;
    Object* o;
  } data_ = {};
  Object* bound_ = nullptr;
};

// UTF-16 as UTF-8 (an unpaired surrogate becomes U+FFFD).
std::string Utf8Text(const char16_t* text);

}  // namespace sui
