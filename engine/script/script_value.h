// ScriptValue: the interpreter's value slot. Sixteen bytes: a twelve-byte value
// part (a collectable object or light userdata address, a 32-bit float number,
// a boolean, or the two or three float components of a vector) followed by a
// 32-bit type tag. Every place that holds a script value holds a whole slot:
// stack slots, table slots and keys, constants, upvalues, the registry.
// Plain data with no locking: it belongs to the state (and thread) that holds
// it. Accessors assert nothing about the tag; callers test the tag first.
#pragma once

#include <cstdint>
#include <cstring>

struct ScriptObject;

// Type tags; the numbers are also what the C API's type query returns.
enum ScriptTag : int32_t {
  kScriptTagNone = -1,  // no value (C API only)
  kScriptTagNil = 0,
  kScriptTagBoolean = 1,
  kScriptTagLightUserdata = 2,
  kScriptTagNumber = 3,
  kScriptTagVector2 = 4,
  kScriptTagVector3 = 5,
  kScriptTagString = 6,
  kScriptTagTable = 7,
  kScriptTagFunction = 8,
  kScriptTagUserdata = 9,
  kScriptTagThread = 10,
  kScriptTagProto = 11,
  kScriptTagUpval = 12,
  kScriptTagDeadKey = 13,
};

// Basic types with a per-state metatable slot: tags 0 to 10.
constexpr int kScriptBasicTypeCount = 11;

// Type names by tag 0 to 12 (error messages and `type`).
extern const char* const kScriptTypeNames[13];

struct alignas(8) ScriptValue {
  union {
    uint32_t words[3];
    float v[3];
  };
  int32_t tag;

  // Reading and writing the payload by kind. A pointer sits in the first
  // eight bytes; numbers and booleans in the first four.
  ScriptObject* Object() const {
    ScriptObject* o;
    std::memcpy(&o, words, sizeof o);
    return o;
  }
  void* Pointer() const {
    void* p;
    std::memcpy(&p, words, sizeof p);
    return p;
  }
  float Number() const { return v[0]; }
  bool Boolean() const { return words[0] != 0; }

  bool IsNil() const { return tag == kScriptTagNil; }
  bool IsNumber() const { return tag == kScriptTagNumber; }
  bool IsString() const { return tag == kScriptTagString; }
  bool IsTable() const { return tag == kScriptTagTable; }
  bool IsFunction() const { return tag == kScriptTagFunction; }
  bool IsVector() const { return tag == kScriptTagVector2 || tag == kScriptTagVector3; }
  bool IsCollectable() const { return tag >= kScriptTagString; }
  // false and nil are false; everything else (vectors included) is true.
  bool IsFalse() const { return tag == kScriptTagNil || (tag == kScriptTagBoolean && words[0] == 0); }

  void SetNil() { tag = kScriptTagNil; }
  void SetBoolean(bool b) {
    words[0] = b ? 1u : 0u;
    tag = kScriptTagBoolean;
  }
  void SetNumber(float n) {
    v[0] = n;
    tag = kScriptTagNumber;
  }
  void SetVector2(float x, float y) {
    v[0] = x;
    v[1] = y;
    tag = kScriptTagVector2;
  }
  void SetVector3(float x, float y, float z) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
    tag = kScriptTagVector3;
  }
  void SetLightUserdata(void* p) {
    std::memcpy(words, &p, sizeof p);
    tag = kScriptTagLightUserdata;
  }
  void SetObject(ScriptObject* o, int32_t objectTag) {
    std::memcpy(words, &o, sizeof o);
    tag = objectTag;
  }
};

static_assert(sizeof(ScriptValue) == 16, "a script value is sixteen bytes");

// Raw equality: same tag, then float equality for numbers and each vector
// component (NaN equals nothing), the value word for everything else.
bool ScriptRawEqual(const ScriptValue& a, const ScriptValue& b);

// The type name of a value (vector2 and vector3 included).
inline const char* ScriptTypeName(int tag) {
  return (tag >= 0 && tag <= kScriptTagUpval) ? kScriptTypeNames[tag] : "no value";
}
