// GenericParamTable: an object's named, typed parameters (also known as
// IGenericParams, IGenericParamTable, IFloatParams, INamedFlags,
// NamedValues, GenericParamsBase): a map from an interned name to a counted
// ParamValue, with bit-stream and XML forms.
//
// Every operation takes the table's spin lock for its whole run, so any
// thread may call; the lock is not recursive (a kind's CreateDefault must
// not touch the table it is created for). Values handed out are shared with
// the table: they are not themselves locked. Names are interned in the
// global symbol table (case-insensitive); an empty or null name is refused
// (null / false).
//
// Addresses of payloads handed out by the get-or-insert helpers stay valid
// while the value stays in the table: growing the table moves no value, and
// Assign keeps the value object of a name present before and after.
//
// Bad input: ReadFromStream reads the whole table aside and keeps the old
// content when the stream is short, names an unknown type id or claims more
// entries than its bits can hold (such a count is refused before anything
// is allocated); the failure is reported to the stream's error sink and the
// object log. ReadXml skips a child of unknown type with a report.
#pragma once

#include <cstdint>

#include "engine/objects/param_value.h"
#include "src/core/containers/hash_map.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/text/symbol.h"

class XmlElement;
class oBitStream;

class GenericParamTable {
 public:
  static constexpr const char* kInterfaceName = "GenericParamTable";

  GenericParamTable() = default;
  ~GenericParamTable();
  GenericParamTable(const GenericParamTable&) = delete;
  GenericParamTable& operator=(const GenericParamTable&) = delete;

  // The value under the name; when the name has no entry or no value, a
  // default of the kind is stored first. An existing value is returned
  // whatever its kind. Null only for a refused name or no memory.
  ParamValueRef GetOrCreate(const char* name, const ParamKind& kind);
  // Stores the value (null: an entry without a value), releasing the old.
  bool Set(const char* name, const ParamValueRef& value);
  // The value under the name, or null.
  ParamValueRef Get(const char* name) const;
  void Remove(const char* name);
  // Stores the value of an existing name under alias as well: both names
  // then share one value. False when the name has no value.
  bool AddAlias(const char* alias, const char* name);

  // Makes this table equal to source: a name in both keeps its value
  // object, which takes the source payload (a value of another kind is
  // replaced by a clone); names only in source get a clone; the others go.
  bool Assign(const GenericParamTable& source);

  // Entry count, names and kinds as stored.
  uint32_t Count() const;
  bool Equals(const GenericParamTable& other) const;

  // The payload of the named value, made with the default when absent (or
  // without value); null when the name holds a value of another kind.
  template <class Traits>
  typename Traits::Type* GetOrInsert(const char* name, const typename Traits::Type& defaultValue);
  float* GetOrInsertFloat(const char* name, float defaultValue = 0.0f) {
    return GetOrInsert<ParamFloat>(name, defaultValue);
  }
  bool* GetOrInsertBool(const char* name, bool defaultValue = false) {
    return GetOrInsert<ParamBool>(name, defaultValue);
  }
  int32_t* GetOrInsertInt(const char* name, int32_t defaultValue = 0) {
    return GetOrInsert<ParamInt32>(name, defaultValue);
  }
  GameObjectHandle* GetOrInsertHandle(const char* name) { return GetOrInsert<ParamHandle>(name, GameObjectHandle()); }
  oStringA* GetOrInsertText(const char* name, const oStringA& defaultValue = oStringA()) {
    return GetOrInsert<ParamText>(name, defaultValue);
  }
  float* GetOrInsertVector1(const char* name, float defaultValue = 0.0f) {
    return GetOrInsert<ParamVector1>(name, defaultValue);
  }

  // Stream form: compact entry count, then per entry the name, the type id
  // (u32) and the payload in the kind's form.
  bool ReadFromStream(oBitStream& stream);
  void WriteToStream(oBitStream& stream) const;

  // XML form: one child per parameter named after it, "Type" = type id in
  // decimal (left out for names the schema lists), the value in the kind's
  // form. Without a schema, or with its writeAll flag, every parameter is
  // written, otherwise only the listed ones. Entries without value are not
  // written. ReadXml empties the table first; false when a child was
  // skipped.
  void WriteXml(XmlElement& element, const ParamSchema* schema = nullptr) const;
  bool ReadXml(const XmlElement& element, const ParamSchema* schema = nullptr);

  // Calls visit(name, value) for every entry in bucket order, under the
  // lock (visit must not touch the table).
  template <class Visit>
  void ForEach(Visit visit) const;

 private:
  // Names are placed by the hash of their text, so a lookup by text needs
  // neither the symbol table nor a reference on a symbol.
  static uint32_t NameHash(const char* text);
  static bool NameEquals(const char* stored, const char* probe);
  struct SymbolTraits {
    static uint32_t Hash(const oSymbol& key) { return HashUInt32(NameHash(key.Text())); }
    static bool Equal(const oSymbol& a, const oSymbol& b) { return a == b; }
  };
  class Map : public oHashMap<oSymbol, ParamValueRef, SymbolTraits> {
   public:
    Node* FindByText(const char* text) const;
  };

  static bool InternName(const char* name, oSymbol& symbol);

  mutable oSpinLock lock_;
  Map entries_;
};

// The names other code knows the table by.
using IGenericParams = GenericParamTable;
using IGenericParamTable = GenericParamTable;
using IFloatParams = GenericParamTable;
using INamedFlags = GenericParamTable;
using NamedValues = GenericParamTable;
using GenericParamsBase = GenericParamTable;

// A parameter table as a parameter value, the kind "GenericParamsBase"
// (type id the DJB2 hash of that name). On a stream the nested table's own
// form; in a document the nested entries as children of the value's
// element, each with its "Type" (a schema applies to the outer table only).
// Nesting is bounded: a stream or document nesting tables deeper than
// kMaxDepth is refused (reported). A table never holds itself: Set refuses
// a nested table that is the table or holds it at any depth (reported),
// and copies and reads make fresh values.
struct ParamTable {
  using Type = GenericParamTable;
  static constexpr uint32_t kMaxDepth = 8;
  static const ParamKind& Kind();
};

class ParamTableValue final : public ParamValue {
 public:
  ParamTableValue() = default;
  const ParamKind& GetKind() const override { return ParamTable::Kind(); }
  ParamValue* Clone() const override;
  void AssignFrom(const ParamValue& other) override;
  bool Equals(const ParamValue& other) const override;

  GenericParamTable table;
};

// The nested table of a value of the kind, or null (null value, other kind).
GenericParamTable* ParamTableOf(ParamValue* value);

// The first child of element named exactly name, read as a value: the type
// id comes from the schema when it lists the name, else from "Type"
// (4294967295 when absent). Null when there is no such child or no kind
// for the type id (the latter reported).
ParamValueRef ReadParamXml(const XmlElement& element, const char* name, const ParamSchema* schema);

template <class Traits>
typename Traits::Type* GenericParamTable::GetOrInsert(const char* name, const typename Traits::Type& defaultValue) {
  oSymbol symbol;
  if (!InternName(name, symbol)) return nullptr;
  oScopedLock<oSpinLock> guard(lock_);
  typename Map::Node* node = entries_.FindOrInsert(symbol);
  if (node == nullptr) return nullptr;
  if (!node->value) {
    ParamValue* created = new (std::nothrow) TypedParamValue<Traits>(defaultValue);
    if (created == nullptr) return nullptr;
    node->value = ParamValueRef(created);
  }
  return PayloadOf<Traits>(node->value.Get());
}

template <class Visit>
void GenericParamTable::ForEach(Visit visit) const {
  oScopedLock<oSpinLock> guard(lock_);
  for (const typename Map::Node* node = entries_.First(); node != nullptr; node = entries_.Next(node)) {
    visit(node->key.Text(), node->value.Get());
  }
}
