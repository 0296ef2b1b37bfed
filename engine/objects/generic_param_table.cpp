#include "engine/objects/generic_param_table.h"

#include <strings.h>

#include <cstring>

#include "engine/replication/object_log.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/xml/xml_document.h"

namespace {

constexpr uint32_t kNoTypeId = 4294967295u;
// Smallest entry on the wire: a 32-bit name length and a 32-bit type id.
constexpr uint32_t kMinEntryBits = 64;

void ReportStream(oBitStream& stream, const oStringA& message) {
  if (void* sink = stream.FindInterface(InterfaceIdOf<IStreamErrorSink>())) {
    static_cast<IStreamErrorSink*>(sink)->ReportError(message);
  }
  ObjectLogWrite(0, message);
}

// Locks two tables in address order, so two threads assigning each other's
// tables cannot deadlock.
class PairGuard {
 public:
  PairGuard(oSpinLock& a, oSpinLock& b) : first_(&a < &b ? a : b), second_(&a < &b ? b : a) {
    first_.Lock();
    if (&second_ != &first_) second_.Lock();
  }
  ~PairGuard() {
    if (&second_ != &first_) second_.Unlock();
    first_.Unlock();
  }
  PairGuard(const PairGuard&) = delete;
  PairGuard& operator=(const PairGuard&) = delete;

 private:
  oSpinLock& first_;
  oSpinLock& second_;
};

// True when the value is a nested table that is `table` or holds it at any
// depth. Tables never hold themselves (Set refuses it, everything else
// makes fresh values), so the walk ends.
bool NestsTable(const ParamValue* value, const GenericParamTable* table) {
  if (value == nullptr || &value->GetKind() != &ParamTable::Kind()) return false;
  const GenericParamTable& nested = static_cast<const ParamTableValue*>(value)->table;
  if (&nested == table) return true;
  bool found = false;
  nested.ForEach([&](const char*, const ParamValue* entry) { found = found || NestsTable(entry, table); });
  return found;
}

// How deep the reads of this thread are inside nested tables.
thread_local uint32_t gReadDepth = 0;

// One level of a nested read; refused past ParamTable::kMaxDepth.
class NestedRead {
 public:
  NestedRead() : entered_(gReadDepth < ParamTable::kMaxDepth) {
    if (entered_) ++gReadDepth;
  }
  ~NestedRead() {
    if (entered_) --gReadDepth;
  }
  NestedRead(const NestedRead&) = delete;
  NestedRead& operator=(const NestedRead&) = delete;
  bool Entered() const { return entered_; }

 private:
  bool entered_;
};

// True when an entry of `outer` is a nested table that is `table` or holds
// it (its locks would be taken twice by a copy or a comparison).
bool HoldsNested(const GenericParamTable& outer, const GenericParamTable* table) {
  bool found = false;
  outer.ForEach([&](const char*, const ParamValue* entry) { found = found || NestsTable(entry, table); });
  return found;
}

class TableKind final : public ParamKind {
 public:
  TableKind() : ParamKind("GenericParamsBase") {}

  ParamValue* CreateDefault() const override { return new (std::nothrow) ParamTableValue(); }
  ParamValue* CreateFromXml(const XmlElement& element, const ParamSchema*) const override {
    NestedRead level;
    if (!level.Entered()) {
      ObjectLogFormat(0, "Parameter table: tables nested deeper than %u in a document are refused",
                      ParamTable::kMaxDepth);
      return nullptr;
    }
    auto* value = new (std::nothrow) ParamTableValue();
    if (value != nullptr && !value->table.ReadXml(element, nullptr)) {
      delete value;
      return nullptr;
    }
    return value;
  }
  ParamValue* CreateFromStream(oBitStream& stream) const override {
    NestedRead level;
    if (!level.Entered()) {
      ReportStream(stream, oStringA::FromFormat("Parameter table: tables nested deeper than %u are refused",
                                                ParamTable::kMaxDepth));
      return nullptr;
    }
    auto* value = new (std::nothrow) ParamTableValue();
    if (value != nullptr && !value->table.ReadFromStream(stream)) {
      delete value;
      return nullptr;
    }
    return value;
  }
  void WriteXml(XmlElement& element, const ParamValue& value, const ParamSchema*) const override {
    static_cast<const ParamTableValue&>(value).table.WriteXml(element, nullptr);
  }
  void WriteStream(oBitStream& stream, const ParamValue& value) const override {
    static_cast<const ParamTableValue&>(value).table.WriteToStream(stream);
  }
};

}  // namespace

GenericParamTable::~GenericParamTable() = default;

bool GenericParamTable::InternName(const char* name, oSymbol& symbol) {
  if (name == nullptr || name[0] == '\0') return false;
  symbol = oSymbol(oStringA(name));
  return symbol.IsValid() && !symbol.IsEmpty();
}

uint32_t GenericParamTable::NameHash(const char* text) {
  const oSymbolTable* symbols = oSymbolTable::Global();
  return symbols != nullptr && symbols->IsCaseSensitive() ? HashString(text) : HashStringNoCase(text);
}

bool GenericParamTable::NameEquals(const char* stored, const char* probe) {
  const oSymbolTable* symbols = oSymbolTable::Global();
  return symbols != nullptr && symbols->IsCaseSensitive() ? std::strcmp(stored, probe) == 0
                                                          : strcasecmp(stored, probe) == 0;
}

GenericParamTable::Map::Node* GenericParamTable::Map::FindByText(const char* text) const {
  if (buckets_ == nullptr || text == nullptr || text[0] == '\0') return nullptr;
  const oHashLink* slot = &buckets_[HashUInt32(NameHash(text)) % bucketCount_];
  for (oHashLink* link = slot->next; link != slot; link = link->next) {
    Node* node = static_cast<Node*>(link);
    if (NameEquals(node->key.Text(), text)) return node;
  }
  return nullptr;
}

ParamValueRef GenericParamTable::GetOrCreate(const char* name, const ParamKind& kind) {
  oSymbol symbol;
  if (!InternName(name, symbol)) return ParamValueRef();
  oScopedLock<oSpinLock> guard(lock_);
  Map::Node* node = entries_.FindOrInsert(symbol);
  if (node == nullptr) return ParamValueRef();
  if (!node->value) node->value = ParamValueRef(kind.CreateDefault());
  return node->value;
}

bool GenericParamTable::Set(const char* name, const ParamValueRef& value) {
  oSymbol symbol;
  if (!InternName(name, symbol)) return false;
  if (NestsTable(value.Get(), this)) {
    ObjectLogFormat(0, "Parameter table: '%s' would hold its own table and is refused", name);
    return false;
  }
  oScopedLock<oSpinLock> guard(lock_);
  Map::Node* node = entries_.FindOrInsert(symbol);
  if (node == nullptr) return false;
  node->value = value;
  return true;
}

ParamValueRef GenericParamTable::Get(const char* name) const {
  oScopedLock<oSpinLock> guard(lock_);
  const Map::Node* node = entries_.FindByText(name);
  return node != nullptr ? node->value : ParamValueRef();
}

void GenericParamTable::Remove(const char* name) {
  ParamValueRef released;  // released after the lock is dropped
  oSymbol key;
  oScopedLock<oSpinLock> guard(lock_);
  if (Map::Node* node = entries_.FindByText(name)) {
    released = node->value;
    key = node->key;
    entries_.Erase(key);
  }
}

bool GenericParamTable::AddAlias(const char* alias, const char* name) {
  ParamValueRef value = Get(name);
  if (!value) return false;
  return Set(alias, value);
}

bool GenericParamTable::Assign(const GenericParamTable& source) {
  if (&source == this) return true;
  if (HoldsNested(source, this) || HoldsNested(*this, &source)) {
    ObjectLogWrite(0, oStringA("Parameter table: a table cannot be copied to or from a table nested in it"));
    return false;
  }
  PairGuard guard(lock_, source.lock_);
  bool complete = true;
  // Drop the names the source does not have.
  for (Map::Node* node = entries_.First(); node != nullptr;) {
    Map::Node* next = entries_.Next(node);
    if (source.entries_.Find(node->key) == nullptr) {
      const oSymbol key = node->key;
      entries_.Erase(key);
    }
    node = next;
  }
  for (const Map::Node* from = source.entries_.First(); from != nullptr; from = source.entries_.Next(from)) {
    Map::Node* to = entries_.FindOrInsert(from->key);
    if (to == nullptr) {
      complete = false;
      continue;
    }
    if (!from->value) {
      to->value.Reset();
    } else if (to->value && &to->value->GetKind() == &from->value->GetKind()) {
      to->value->AssignFrom(*from->value.Get());
    } else {
      to->value = ParamValueRef(from->value->Clone());
      if (!to->value) complete = false;
    }
  }
  return complete;
}

uint32_t GenericParamTable::Count() const {
  oScopedLock<oSpinLock> guard(lock_);
  return entries_.Count();
}

bool GenericParamTable::Equals(const GenericParamTable& other) const {
  if (&other == this) return true;
  // A table nested in the other cannot equal it (its content would hold
  // itself).
  if (HoldsNested(other, this) || HoldsNested(*this, &other)) return false;
  PairGuard guard(lock_, other.lock_);
  if (entries_.Count() != other.entries_.Count()) return false;
  for (const Map::Node* node = entries_.First(); node != nullptr; node = entries_.Next(node)) {
    const Map::Node* match = other.entries_.Find(node->key);
    if (match == nullptr) return false;
    if (!node->value || !match->value) {
      if (node->value || match->value) return false;
      continue;
    }
    if (!node->value->Equals(*match->value.Get())) return false;
  }
  return true;
}

void GenericParamTable::WriteToStream(oBitStream& stream) const {
  oScopedLock<oSpinLock> guard(lock_);
  // Entries without a value have no kind to name on the wire: they are
  // left out, and the count says so.
  uint32_t count = 0;
  for (const Map::Node* node = entries_.First(); node != nullptr; node = entries_.Next(node)) {
    if (node->value) ++count;
  }
  stream.ApplyFlag(oBitStream::kCompact);
  stream.WriteUInt32(count);
  for (const Map::Node* node = entries_.First(); node != nullptr; node = entries_.Next(node)) {
    if (!node->value) continue;
    const ParamKind& kind = node->value->GetKind();
    stream.WriteSymbol(node->key);
    stream.WriteUInt32(kind.GetTypeId());
    kind.WriteStream(stream, *node->value.Get());
  }
}

bool GenericParamTable::ReadFromStream(oBitStream& stream) {
  // A stream stops at its end and reads zeros beyond it: every read is
  // checked against the bits left before it is made.
  if (stream.BitsLeft() == 0) {
    ReportStream(stream, oStringA("Parameter table: the stream ends before its entry count"));
    return false;
  }
  stream.ApplyFlag(oBitStream::kCompact);
  const uint32_t count = stream.ReadUInt32();
  if (count > stream.BitsLeft() / kMinEntryBits) {
    ReportStream(stream, oStringA::FromFormat("Parameter table: %u entries cannot fit in the %u bits left", count,
                                              stream.BitsLeft()));
    return false;
  }
  // Read aside: the table keeps its content unless the whole read succeeds.
  GenericParamTable incoming;
  for (uint32_t i = 0; i < count; ++i) {
    oSymbol name;
    if (stream.BitsLeft() >= kMinEntryBits) stream.ReadSymbol(name);
    if (name.IsEmpty() || !name.IsValid() || stream.BitsLeft() < 32) {
      ReportStream(stream, oStringA::FromFormat("Parameter table: entry %u of %u is cut short", i, count));
      return false;
    }
    const uint32_t typeId = stream.ReadUInt32();
    const ParamKind* kind = FindParamKind(typeId);
    if (kind == nullptr) {
      ReportStream(stream,
                   oStringA::FromFormat("Parameter table: entry '%s' has the unknown type id %u", name.Text(), typeId));
      return false;
    }
    ParamValueRef value(kind->CreateFromStream(stream));
    if (!value) {
      ReportStream(stream, oStringA::FromFormat("Parameter table: the value of '%s' cannot be read", name.Text()));
      return false;
    }
    Map::Node* node = incoming.entries_.FindOrInsert(name);
    if (node == nullptr) {
      ReportStream(stream, oStringA("Parameter table: no memory for the entries read"));
      return false;
    }
    node->value = value;
  }
  oScopedLock<oSpinLock> guard(lock_);
  entries_.ClearReleasingKeys();
  for (const Map::Node* node = incoming.entries_.First(); node != nullptr; node = incoming.entries_.Next(node)) {
    if (entries_.Insert(node->key, node->value).node == nullptr) return false;
  }
  return true;
}

void GenericParamTable::WriteXml(XmlElement& element, const ParamSchema* schema) const {
  oScopedLock<oSpinLock> guard(lock_);
  for (const Map::Node* node = entries_.First(); node != nullptr; node = entries_.Next(node)) {
    if (!node->value) continue;
    const char* name = node->key.Text();
    uint32_t listedType = 0;
    const bool listed = schema != nullptr && schema->Find(name, listedType);
    if (schema != nullptr && !schema->writeAll && !listed) continue;
    XmlElement* child = nullptr;
    if (!element.AddChildCString(name, &child) || child == nullptr) continue;
    const ParamKind& kind = node->value->GetKind();
    if (!listed) child->AddAttributeUInt("Type", kind.GetTypeId());
    kind.WriteXml(*child, *node->value.Get(), schema);
  }
}

ParamValueRef ReadParamXml(const XmlElement& element, const char* name, const ParamSchema* schema) {
  const XmlElement* child = element.FindChild(name, true);
  if (child == nullptr) return ParamValueRef();
  uint32_t typeId = kNoTypeId;
  if (schema == nullptr || !schema->Find(name, typeId)) typeId = child->GetAttributeUInt("Type", kNoTypeId);
  const ParamKind* kind = FindParamKind(typeId);
  if (kind == nullptr) {
    ObjectLogFormat(0, "Parameter '%s' has the unknown type id %u and is skipped", name, typeId);
    return ParamValueRef();
  }
  return ParamValueRef(kind->CreateFromXml(*child, schema));
}

bool GenericParamTable::ReadXml(const XmlElement& element, const ParamSchema* schema) {
  GenericParamTable empty;
  Assign(empty);
  bool complete = true;
  const XmlNodeArray& children = element.Children();
  for (uint32_t i = 0; i < children.Count(); ++i) {
    const char* name = children.At(i)->GetNameField().Text();
    ParamValueRef value = ReadParamXml(element, name, schema);
    if (!value) {
      complete = false;
      continue;
    }
    if (!Set(name, value)) complete = false;
  }
  return complete;
}

const ParamKind& ParamTable::Kind() {
  static const TableKind kind;
  return kind;
}
namespace {
[[maybe_unused]] const ParamKind& gParamTableKind = ParamTable::Kind();
}

ParamValue* ParamTableValue::Clone() const {
  auto* copy = new (std::nothrow) ParamTableValue();
  if (copy != nullptr && !copy->table.Assign(table)) {
    delete copy;
    return nullptr;
  }
  return copy;
}

void ParamTableValue::AssignFrom(const ParamValue& other) {
  if (&other.GetKind() == &GetKind() && &other != this) table.Assign(static_cast<const ParamTableValue&>(other).table);
}

bool ParamTableValue::Equals(const ParamValue& other) const {
  return &other.GetKind() == &GetKind() && table.Equals(static_cast<const ParamTableValue&>(other).table);
}

GenericParamTable* ParamTableOf(ParamValue* value) {
  if (value == nullptr || &value->GetKind() != &ParamTable::Kind()) return nullptr;
  return &static_cast<ParamTableValue*>(value)->table;
}
