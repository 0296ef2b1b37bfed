// Material parameter sets: the unit in which per-instance material
// parameters travel from game code to the renderer.
//
// Game code owns value records (MaterialParamValue<Kind>): a value, a
// version the owner increments after each write, a use count of the set
// references that point at it, and a name. A MaterialParamSet holds static
// values (copied in when the set is filled, baked into the material
// instance when its binding applies materials) and references to value
// records, each with a slot in the set's compiled override filter (filter
// B). Once compiled, Sync pushes every record whose version moved into its
// slot; nothing else is compared. Compile resolves every reference once
// into a flat push list (where the record's version and value lie, where
// its slot's value lies in the overrides), so a sync is one version
// comparison per reference and a plain copy per changed value.
//
// The nine kinds and the renderer's numbers for them (MaterialParamBlock):
//   0 matrix (16 floats), 1 vector A (4 floats), 2 vector B (three
//   components, fourth 0), 3 vector C (two components, rest 0), 4 reference
//   (a counted texture), 5 float, 6 int, 7 array (texture pointers and a
//   count), 8 bool (the low byte of a 32-bit word).
// Value tables keep their lists in that order; a set's reference lists keep
// it too, except that bool (7) comes before array (8).
//
// Threads: a set has no lock; the thread that owns its binding at the time
// makes every call (rebuild and compile in the material-rebuild pass, sync
// in the owner's update). Records are written by their owners, the version
// after the value.
// Bad input: a record destroyed while sets still count it is a contract
// fault (asserted; with the checks compiled out it is reported once). An
// override filter of more than 255 parameters, or whose values pass the
// 16-bit offsets, is refused (reported; the set then has no overrides).
#pragma once

#include <cstdint>

#include "engine/renderer/material_filter.h"
#include "engine/renderer/material_param_descriptor.h"
#include "src/core/containers/array.h"
#include "src/core/text/symbol.h"

class MaterialParamBlock;
class o3dTexture;

enum class MaterialParamKind : uint32_t {
  kMatrix = 0,
  kVectorA = 1,
  kVectorB = 2,
  kVectorC = 3,
  kReference = 4,
  kFloat = 5,
  kInt = 6,
  kArray = 7,
  kBool = 8,
};
constexpr uint32_t kMaterialParamKinds = 9;

struct alignas(16) MaterialParamMatrix {
  float m[16];
};
struct alignas(16) MaterialParamVector {
  float v[4];
};
// An array value: the elements are not copied.
struct MaterialParamArray {
  o3dTexture* const* elements = nullptr;
  uint32_t count = 0;
};

template <MaterialParamKind K>
struct MaterialParamValueType;
template <>
struct MaterialParamValueType<MaterialParamKind::kMatrix> {
  using Type = MaterialParamMatrix;
};
template <>
struct MaterialParamValueType<MaterialParamKind::kVectorA> {
  using Type = MaterialParamVector;
};
template <>
struct MaterialParamValueType<MaterialParamKind::kVectorB> {
  using Type = MaterialParamVector;
};
template <>
struct MaterialParamValueType<MaterialParamKind::kVectorC> {
  using Type = MaterialParamVector;
};
template <>
struct MaterialParamValueType<MaterialParamKind::kReference> {
  using Type = o3dTexture*;
};
template <>
struct MaterialParamValueType<MaterialParamKind::kFloat> {
  using Type = float;
};
template <>
struct MaterialParamValueType<MaterialParamKind::kInt> {
  using Type = int32_t;
};
template <>
struct MaterialParamValueType<MaterialParamKind::kArray> {
  using Type = MaterialParamArray;
};
template <>
struct MaterialParamValueType<MaterialParamKind::kBool> {
  using Type = uint32_t;
};
template <MaterialParamKind K>
using MaterialParamValueOf = typename MaterialParamValueType<K>::Type;

// Value equality for the compare-before-store writes.
inline bool MaterialParamEqual(const MaterialParamMatrix& a, const MaterialParamMatrix& b) {
  for (int i = 0; i < 16; ++i) {
    if (!(a.m[i] == b.m[i])) return false;
  }
  return true;
}
inline bool MaterialParamEqual(const MaterialParamVector& a, const MaterialParamVector& b, int components = 4) {
  for (int i = 0; i < components; ++i) {
    if (!(a.v[i] == b.v[i])) return false;
  }
  return true;
}
inline bool MaterialParamEqual(const MaterialParamArray& a, const MaterialParamArray& b) {
  return a.elements == b.elements && a.count == b.count;
}
template <typename T>
bool MaterialParamEqual(const T& a, const T& b) {
  return a == b;
}

// What every value record shares after its value.
struct MaterialParamRecordHeader {
  uint32_t version = 0;
  uint32_t useCount = 0;
  oSymbol name;

  MaterialParamRecordHeader() = default;
  explicit MaterialParamRecordHeader(const char* text);
  MaterialParamRecordHeader(const MaterialParamRecordHeader&) = delete;
  MaterialParamRecordHeader& operator=(const MaterialParamRecordHeader&) = delete;
  // Checks that no set still counts the record.
  ~MaterialParamRecordHeader();
};

// A value record, owned by the code that publishes the value.
template <MaterialParamKind K>
struct MaterialParamValue {
  MaterialParamValueOf<K> value{};
  MaterialParamRecordHeader header;

  MaterialParamValue() = default;
  explicit MaterialParamValue(const char* name) : header(name) {}
  // Writes the value, then moves the version.
  void Set(const MaterialParamValueOf<K>& v) {
    value = v;
    ++header.version;
  }
  // The writers' rule: stores the value and moves the version only when it
  // differs from the stored one; true when it did.
  bool Change(const MaterialParamValueOf<K>& v) {
    if (MaterialParamEqual(value, v)) return false;
    Set(v);
    return true;
  }
  // The same for a vector compared on x, y and z only.
  bool ChangeXyz(const MaterialParamVector& v) {
    if (MaterialParamEqual(value, v, 3)) return false;
    Set(v);
    return true;
  }
};

using MatrixParamValue = MaterialParamValue<MaterialParamKind::kMatrix>;
using VectorParamValueA = MaterialParamValue<MaterialParamKind::kVectorA>;
using VectorParamValueB = MaterialParamValue<MaterialParamKind::kVectorB>;
using VectorParamValueC = MaterialParamValue<MaterialParamKind::kVectorC>;
using ReferenceParamValue = MaterialParamValue<MaterialParamKind::kReference>;
using FloatParamValue = MaterialParamValue<MaterialParamKind::kFloat>;
using IntParamValue = MaterialParamValue<MaterialParamKind::kInt>;
using ArrayParamValue = MaterialParamValue<MaterialParamKind::kArray>;
using BoolParamValue = MaterialParamValue<MaterialParamKind::kBool>;

// The value table: nine lists of {name, value} in kind order. Every entry
// holds one reference on its name.
class MaterialParamValues {
 public:
  template <MaterialParamKind K>
  struct Entry {
    oSymbol name;
    MaterialParamValueOf<K> value{};
  };

  MaterialParamValues() = default;
  MaterialParamValues(const MaterialParamValues&) = delete;
  MaterialParamValues& operator=(const MaterialParamValues&) = delete;

  // Appends {name, value}; answers the new entry's index (the count before).
  template <MaterialParamKind K>
  uint32_t Append(const oSymbol& name, const MaterialParamValueOf<K>& value);
  // The value of the first entry of the kind under that name, appended
  // when there is none; answers the entry's index.
  template <MaterialParamKind K>
  uint32_t Set(const oSymbol& name, const MaterialParamValueOf<K>& value);
  // Appends every entry of another table, kind by kind.
  void AppendAll(const MaterialParamValues& other);
  // The first entry of the kind whose name's text equals `text` ignoring
  // case; null when none.
  template <MaterialParamKind K>
  const Entry<K>* FindByName(const char* text) const;
  template <MaterialParamKind K>
  const oArray<Entry<K>>& List() const;
  uint32_t Count(MaterialParamKind kind) const;
  bool IsEmpty() const;
  // Releases every name and frees the lists.
  void Clear();

  // The descriptor of the table (nine entry pointers and counts in kind
  // order). The entries live in `storage`, which must outlive the
  // descriptor's use.
  struct Description {
    MaterialParamDescriptor descriptor;
    oArray<MaterialParamDescriptor::Entry> entries[kMaterialParamKinds];
  };
  void Describe(Description* out) const;

 private:
  template <MaterialParamKind K>
  oArray<Entry<K>>& MutableList();

  oArray<Entry<MaterialParamKind::kMatrix>> matrices_;
  oArray<Entry<MaterialParamKind::kVectorA>> vectorsA_;
  oArray<Entry<MaterialParamKind::kVectorB>> vectorsB_;
  oArray<Entry<MaterialParamKind::kVectorC>> vectorsC_;
  oArray<Entry<MaterialParamKind::kReference>> references_;
  oArray<Entry<MaterialParamKind::kFloat>> floats_;
  oArray<Entry<MaterialParamKind::kInt>> ints_;
  oArray<Entry<MaterialParamKind::kArray>> arrays_;
  oArray<Entry<MaterialParamKind::kBool>> bools_;
};

// A set's compiled override object (filter B): the parameters of the slot
// values in kind order, each with its name, kind and value place, written
// by slot through the kind's setter and applied through records resolved
// once per effect.
class MaterialParamOverrides final : public MaterialFeatureFilter {
 public:
  // One counted filter of the descriptor's parameters; null when it is
  // empty or too large (reported).
  static MaterialParamOverrides* Build(const MaterialParamDescriptor& descriptor);

  void Apply(o3dxEffect* effect, const void* prepared) const override;
  void* Prepare(o3dxEffect* effect) const override;
  void FreePrepared(void* prepared) const override;
  bool Accepts(const o3dxEffect* effect) const override;

  // The setters by kind and slot (the slot's index in the kind's list).
  void SetMatrix(uint32_t slot, const MaterialParamMatrix& value);
  void SetVector(MaterialParamKind kind, uint32_t slot, const MaterialParamVector& value);
  // Replaces the held texture (the previous one is released).
  void SetReference(uint32_t slot, o3dTexture* texture);
  void SetFloat(uint32_t slot, float value);
  void SetInt(uint32_t slot, int32_t value);
  void SetArrayElement(uint32_t slot, uint32_t element, o3dTexture* texture);
  void SetBool(uint32_t slot, uint8_t value);
  // The number of elements the slot's array value was compiled with.
  uint32_t ArrayCapacity(uint32_t slot) const;
  // The offset of the slot's value in the block's bytes; 0 for a slot the
  // kind does not have (no value lies in the header).
  uint32_t ValueOffset(MaterialParamKind kind, uint32_t slot) const;
  uint8_t* Bytes() const { return bytes_; }

  const MaterialParamBlock& Block() const { return *block_; }
  uint32_t ParameterCount(MaterialParamKind kind) const;

 private:
  MaterialParamOverrides(uint8_t* bytes, size_t size);
  ~MaterialParamOverrides() override;

  uint8_t* bytes_;
  size_t size_;
  MaterialParamBlock* block_;
};

class MaterialParamSet {
 public:
  MaterialParamSet() = default;
  MaterialParamSet(const MaterialParamSet&) = delete;
  MaterialParamSet& operator=(const MaterialParamSet&) = delete;
  // Expects Clear to have run (use counts balanced, overrides released).
  ~MaterialParamSet();

  // The nine add operations: a slot for the record in the slot values and
  // an entry {record, slot, version - 1} in the reference list of its kind;
  // the record's use count rises. No search: a record added twice gets two
  // slots.
  void AddMatrixParam(MatrixParamValue* record) { AddRef<MaterialParamKind::kMatrix>(record); }
  void AddVectorParamA(VectorParamValueA* record) { AddRef<MaterialParamKind::kVectorA>(record); }
  void AddVectorParamB(VectorParamValueB* record) { AddRef<MaterialParamKind::kVectorB>(record); }
  void AddVectorParamC(VectorParamValueC* record) { AddRef<MaterialParamKind::kVectorC>(record); }
  void AddReferenceParam(ReferenceParamValue* record) { AddRef<MaterialParamKind::kReference>(record); }
  // The reference list under the name the map's and the UI's blocks use.
  void AddScalarParamA(ReferenceParamValue* record) { AddReferenceParam(record); }
  void AddScalarParamB(FloatParamValue* record) { AddRef<MaterialParamKind::kFloat>(record); }
  void AddScalarParamC(IntParamValue* record) { AddRef<MaterialParamKind::kInt>(record); }
  void AddBoolParam(BoolParamValue* record) { AddRef<MaterialParamKind::kBool>(record); }
  void AddArrayParam(ArrayParamValue* record) { AddRef<MaterialParamKind::kArray>(record); }
  template <MaterialParamKind K>
  void AddRef(MaterialParamValue<K>* record);

  // Static values.
  MaterialParamValues& StaticValues() { return static_; }
  const MaterialParamValues& StaticValues() const { return static_; }
  // Appends other's static values, then adds each of other's references in
  // reference-list order; other does not change.
  void AppendFrom(const MaterialParamSet& other);
  void AppendValues(const MaterialParamSet& other) { static_.AppendAll(other.static_); }

  // Decrements the use count of every referenced record and empties the
  // reference lists, releases the overrides and empties the static values.
  void Clear();
  // Builds the overrides from the slot values (null when there are none or
  // all are empty) and frees the slot values.
  void Compile();
  // The descriptor of the static values.
  void Describe(MaterialParamValues::Description* out) const { static_.Describe(out); }
  // Pushes every record whose version differs from the one last pushed.
  // Answers the number of values written.
  uint32_t Sync();

  MaterialParamOverrides* Overrides() const { return overrides_; }
  bool HasSlotValues() const { return slots_ != nullptr; }
  uint32_t ReferenceCount() const;

 private:
  template <MaterialParamKind K>
  struct Reference {
    MaterialParamValue<K>* record;
    uint32_t slot;
    uint32_t pushed;  // what the first push after a compile compares with
  };
  // One reference as Sync walks it: the record's version, the version last
  // pushed, where the slot's value lies in the overrides' bytes, the kind
  // and the slot (for the values that go through a setter: references and
  // arrays, whose textures are counted).
  struct Push {
    const uint32_t* version;
    uint32_t pushed;
    uint16_t place;
    uint8_t kind;
    uint8_t slot;
  };
  template <MaterialParamKind K>
  oArray<Reference<K>>& Refs();
  template <MaterialParamKind K>
  const oArray<Reference<K>>& Refs() const;
  template <MaterialParamKind K>
  void ReleaseRefs();
  template <MaterialParamKind K>
  void AppendRefsFrom(const MaterialParamSet& other);
  void ReleasePushes();
  template <MaterialParamKind K>
  void ResolvePushes();
  void PushValue(const Push& push);
  void PushThroughSetter(const Push& push);
  uint32_t PushMoved(Push* begin, Push* end);

  // The references of the last compile in reference-list order (none
  // without overrides) and the overrides' bytes the places count from.
  // Sync reads only these fields, which come first. The lists of all sets
  // share blocks, so that sets compiled one after another sync through
  // adjacent memory.
  Push* push_ = nullptr;
  uint32_t pushCount_ = 0;
  uint32_t pushCapacity_ = 0;
  uint8_t* pushBase_ = nullptr;

  MaterialParamValues static_;
  MaterialParamValues* slots_ = nullptr;
  MaterialParamOverrides* overrides_ = nullptr;
  // Reference-list order: matrix, vector A, B, C, reference, float, int,
  // bool, array.
  oArray<Reference<MaterialParamKind::kMatrix>> matrixRefs_;
  oArray<Reference<MaterialParamKind::kVectorA>> vectorARefs_;
  oArray<Reference<MaterialParamKind::kVectorB>> vectorBRefs_;
  oArray<Reference<MaterialParamKind::kVectorC>> vectorCRefs_;
  oArray<Reference<MaterialParamKind::kReference>> referenceRefs_;
  oArray<Reference<MaterialParamKind::kFloat>> floatRefs_;
  oArray<Reference<MaterialParamKind::kInt>> intRefs_;
  oArray<Reference<MaterialParamKind::kBool>> boolRefs_;
  oArray<Reference<MaterialParamKind::kArray>> arrayRefs_;
};
