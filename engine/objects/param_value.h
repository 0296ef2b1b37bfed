// Typed parameter values and their kinds. A ParamValue is a counted value of
// one kind (its payload an integer, a float, a text, an object handle ...);
// a ParamKind is the singleton that makes, reads and writes the values of
// its kind and is known by a 32-bit type id, the DJB2 hash of its name
// (HashString: "uint32" gives 544532778, "uint16" 544532716). Every kind
// links itself into the list of kinds while the program starts;
// FindParamKind finds one by its type id.
//
// Values are counted without atomics: a value is shared only by the table
// that holds it and the callers that got it from that table, on the
// thread that owns the table. Values start with count 0; a ParamValueRef
// takes the first reference. Kinds read from bit streams and XML that come
// from outside: a read that runs past the stream's end is the caller's to
// detect (the stream's position passes its size); an unknown type id finds
// no kind (null).
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "engine/replication/object_id.h"
#include "src/core/text/string.h"

class ParamKind;
class XmlElement;
class oBitStream;

class ParamValue {
 public:
  ParamValue() = default;
  ParamValue(const ParamValue&) = delete;
  ParamValue& operator=(const ParamValue&) = delete;
  virtual ~ParamValue() = default;

  virtual const ParamKind& GetKind() const = 0;
  // A new value of the same kind and payload with count 0; null when no
  // memory could be had.
  virtual ParamValue* Clone() const = 0;
  // Copies the payload of a value of the same kind; a value of another
  // kind changes nothing.
  virtual void AssignFrom(const ParamValue& other) = 0;
  // True for a value of the same kind with an equal payload.
  virtual bool Equals(const ParamValue& other) const = 0;
  // The statistics text of the payload: "%i", "%u", "%I64i", "%I64u" for
  // the integer kinds, "%f" for float (negative zero written as 0), else
  // "(unknown type)".
  virtual oStringA ToText() const;

  void AddRef() { ++count_; }
  // Drops one reference; the last one deletes the value.
  void Release() {
    if (--count_ <= 0) delete this;
  }
  int32_t RefCount() const { return count_; }

 private:
  int32_t count_ = 0;
};

// A counted reference to a value (null allowed).
class ParamValueRef {
 public:
  ParamValueRef() = default;
  explicit ParamValueRef(ParamValue* value) : value_(value) {
    if (value_ != nullptr) value_->AddRef();
  }
  ParamValueRef(const ParamValueRef& other) : ParamValueRef(other.value_) {}
  ParamValueRef(ParamValueRef&& other) noexcept : value_(other.value_) { other.value_ = nullptr; }
  ~ParamValueRef() { Reset(); }
  ParamValueRef& operator=(const ParamValueRef& other) {
    ParamValueRef copy(other);
    Swap(copy);
    return *this;
  }
  ParamValueRef& operator=(ParamValueRef&& other) noexcept {
    ParamValueRef moved(static_cast<ParamValueRef&&>(other));
    Swap(moved);
    return *this;
  }
  void Swap(ParamValueRef& other) {
    ParamValue* value = value_;
    value_ = other.value_;
    other.value_ = value;
  }
  void Reset() {
    if (value_ != nullptr) value_->Release();
    value_ = nullptr;
  }
  ParamValue* Get() const { return value_; }
  ParamValue* operator->() const { return value_; }
  explicit operator bool() const { return value_ != nullptr; }

 private:
  ParamValue* value_ = nullptr;
};

// Optional argument of the XML forms: the kinds of listed names come from
// here instead of from "Type", and the writer writes only listed names
// unless writeAll is set.
struct ParamSchema {
  struct Entry {
    oStringA name;
    uint32_t typeId;
  };
  std::vector<Entry> entries;
  bool writeAll = false;
  // The listed type id of a name; false when the name is not listed.
  bool Find(const char* name, uint32_t& typeId) const;
};

class ParamKind {
 public:
  ParamKind(const ParamKind&) = delete;
  ParamKind& operator=(const ParamKind&) = delete;
  virtual ~ParamKind() = default;

  // New values with count 0 (null when no memory could be had).
  virtual ParamValue* CreateDefault() const = 0;
  virtual ParamValue* CreateFromXml(const XmlElement& element, const ParamSchema* schema) const = 0;
  virtual ParamValue* CreateFromStream(oBitStream& stream) const = 0;
  // value is of this kind.
  virtual void WriteXml(XmlElement& element, const ParamValue& value, const ParamSchema* schema) const = 0;
  virtual void WriteStream(oBitStream& stream, const ParamValue& value) const = 0;
  uint32_t GetTypeId() const;
  const char* Name() const { return name_; }

  // The first kind of the list (the newest); Next walks on.
  static const ParamKind* First();
  const ParamKind* Next() const { return next_; }

 protected:
  // Links the kind into the list of kinds.
  explicit ParamKind(const char* name);

 private:
  const char* name_;
  mutable uint32_t typeId_ = 0;
  const ParamKind* next_ = nullptr;
};

// The names other code knows values and kinds by.
using GenericParamValue = ParamValue;
using PropertyValue = ParamValue;
using GenericParamType = ParamKind;
using PropertyType = ParamKind;

// The kind whose type id is typeId, or null.
const ParamKind* FindParamKind(uint32_t typeId);

// Resolves object ids read from a stream to handles; a stream offers it
// through its FindInterface. Without one, a set id reads as an empty
// handle.
class IObjectIdResolver {
 public:
  static constexpr const char* kInterfaceName = "IObjectIdResolver";
  virtual GameObjectHandle ResolveObjectId(ObjectId id) = 0;

 protected:
  ~IObjectIdResolver() = default;
};

// The built-in kinds: each names its payload type and its kind singleton.
struct ParamInt32 {
  using Type = int32_t;
  static const ParamKind& Kind();
};
struct ParamUInt32 {
  using Type = uint32_t;
  static const ParamKind& Kind();
};
struct ParamInt64 {
  using Type = int64_t;
  static const ParamKind& Kind();
};
struct ParamUInt64 {
  using Type = uint64_t;
  static const ParamKind& Kind();
};
struct ParamFloat {
  using Type = float;
  static const ParamKind& Kind();
};
struct ParamUInt16 {
  using Type = uint16_t;
  static const ParamKind& Kind();
};
// One float without an XML value ("oVector1Data").
struct ParamVector1 {
  using Type = float;
  static const ParamKind& Kind();
};
struct ParamBool {
  using Type = bool;
  static const ParamKind& Kind();
};
// A text ("string").
struct ParamText {
  using Type = oStringA;
  static const ParamKind& Kind();
};
// An object handle ("GameObjectHandle"): written as the object's full id,
// a local-only object as 0.
struct ParamHandle {
  using Type = GameObjectHandle;
  static const ParamKind& Kind();
};
// A list of object handles ("GameObjectHandleList").
struct ParamHandleList {
  using Type = std::vector<GameObjectHandle>;
  static const ParamKind& Kind();
};

// Arrays of 32-bit integers, floats and texts ("oArray< int32, 0,
// oAllocator >", "oArray< float, 0, oAllocator >", "oArray< oStringA, 0,
// oAllocator >"). On a stream: the element count (32 bits), then each
// element in its kind's form; a count the rest of the stream cannot hold
// is refused before anything is allocated. In a document: the "Value"
// attribute, numbers separated by blanks, texts by ';' (a ';' or '\' of
// a text written after a '\'; one empty text writes as no text does); a
// text that does not read wholly gives the empty array.
struct ParamInt32Array {
  using Type = std::vector<int32_t>;
  static const ParamKind& Kind();
};
struct ParamFloatArray {
  using Type = std::vector<float>;
  static const ParamKind& Kind();
};
struct ParamTextArray {
  using Type = std::vector<oStringA>;
  static const ParamKind& Kind();
};
// The type name of an array kind: "oArray< " + element + ", 0, oAllocator >".
oStringA ArrayTypeName(const char* elementName);

// Payload equality: floats compare their 32 bits (so a NaN equals itself
// and change detection settles).
template <class T>
bool ParamPayloadEqual(const T& a, const T& b) {
  return a == b;
}
inline bool ParamPayloadEqual(const float& a, const float& b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }
inline bool ParamPayloadEqual(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// The value class of a kind: the payload is public, it is the value.
template <class Traits>
class TypedParamValue final : public ParamValue {
 public:
  using Type = typename Traits::Type;
  TypedParamValue() = default;
  explicit TypedParamValue(const Type& initial) : value(initial) {}

  const ParamKind& GetKind() const override { return Traits::Kind(); }
  ParamValue* Clone() const override { return new (std::nothrow) TypedParamValue(value); }
  void AssignFrom(const ParamValue& other) override {
    if (&other.GetKind() == &GetKind()) value = static_cast<const TypedParamValue&>(other).value;
  }
  bool Equals(const ParamValue& other) const override {
    return &other.GetKind() == &GetKind() && ParamPayloadEqual(static_cast<const TypedParamValue&>(other).value, value);
  }
  oStringA ToText() const override { return ParamValue::ToText(); }

  Type value{};
};

template <>
oStringA TypedParamValue<ParamInt32>::ToText() const;
template <>
oStringA TypedParamValue<ParamUInt32>::ToText() const;
template <>
oStringA TypedParamValue<ParamInt64>::ToText() const;
template <>
oStringA TypedParamValue<ParamUInt64>::ToText() const;
template <>
oStringA TypedParamValue<ParamFloat>::ToText() const;

// The payload of a value of the kind, or null (null value, other kind).
template <class Traits>
typename Traits::Type* PayloadOf(ParamValue* value) {
  if (value == nullptr || &value->GetKind() != &Traits::Kind()) return nullptr;
  return &static_cast<TypedParamValue<Traits>*>(value)->value;
}
