/*
 * Turns material parameter values into one packed override block and keeps that block in step with
 * live value records. AddRef notes a record and gives it a slot in a value table; Compile has
 * MaterialParamOverrides pack that table into bytes and builds a flat push list; Sync then
 * compares version numbers and writes the values that moved into the block. Records count the
 * references sets hold to them and must outlive those references. Clear has to run before a set is
 * destroyed.
 */
#include "engine/modelparts/material_param_set.h"

#include <strings.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/modelparts/modelparts_log.h"
#include "engine/renderer/material_param_block.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/platform/engine_assert.h"

namespace {

// Each of these reports is logged once per process: exchange(true) answers the old value, so just
// the first caller sees false.
std::atomic<bool> gReportedLiveRecord{false};
std::atomic<bool> gReportedArrayGrowth{false};

}  // namespace

// Storage of the sets' push lists: lists are cut one after another from
// blocks, and a list given back is reused by the next list of its length.
// Lists longer than kShared get storage of their own. Memory is kept for
// the process (the store is never destroyed, so sets that outlive static
// destruction can still give lists back).
template <typename Entry>
class MaterialParamPushStore {
 public:
  static MaterialParamPushStore& Get() {
    static auto* store = new MaterialParamPushStore();
    return *store;
  }

  // Null when no memory is left.
  Entry* Take(uint32_t n) {
    std::lock_guard<std::mutex> hold(lock_);
    if (n > kShared) {
      auto own = std::unique_ptr<Entry[]>(new (std::nothrow) Entry[n]);
      Entry* at = own.get();
      if (at != nullptr) own_.push_back(std::move(own));
      return at;
    }
    // Reuse is by exact length: a list of 10 given back serves only a later request for 10. It
    // still has its old contents, which Compile overwrites as it fills the list from the start.
    std::vector<Entry*>& reuse = free_[n];
    if (!reuse.empty()) {
      Entry* at = reuse.back();
      reuse.pop_back();
      return at;
    }
    // A list never spans two blocks. With 4000 entries used, a request for 200 would end at 4200,
    // past 4096, so a new block is started and the last 96 entries of the old one stay unused.
    if (blocks_.empty() || used_ + n > kBlock) {
      auto block = std::unique_ptr<Entry[]>(new (std::nothrow) Entry[kBlock]);
      // The old block and used_ are untouched on failure, so a smaller request can still be cut
      // from what is left.
      if (block == nullptr) return nullptr;
      blocks_.push_back(std::move(block));
      used_ = 0;
    }
    Entry* at = blocks_.back().get() + used_;
    used_ += n;
    return at;
  }

  // n must be the length the list was taken with. It selects the free list, and a wrong one would
  // later hand the memory out at the wrong size.
  void Give(Entry* list, uint32_t n) {
    if (list == nullptr) return;
    std::lock_guard<std::mutex> hold(lock_);
    if (n <= kShared) {
      free_[n].push_back(list);
      return;
    }
    for (auto& own : own_) {
      if (own.get() != list) continue;
      // The assignment frees the list and moves the last one into its place; pop_back then drops
      // the emptied tail. If the list is itself the last, the self-move leaves it as it is and
      // pop_back frees it.
      own = std::move(own_.back());
      own_.pop_back();
      return;
    }
  }

 private:
  static constexpr uint32_t kShared = 256;
  static constexpr uint32_t kBlock = 4096;
  std::mutex lock_;
  std::vector<std::unique_ptr<Entry[]>> blocks_;
  std::vector<std::unique_ptr<Entry[]>> own_;
  uint32_t used_ = 0;
  // Indexed by length, hence the extra entry that makes 256 itself valid.
  std::vector<Entry*> free_[kShared + 1];
};

// --- value records ------------------------------------------------------------

MaterialParamRecordHeader::MaterialParamRecordHeader(const char* text) : name(oStringA(text)) {}

// AddRef raises useCount and ReleaseRefs lowers it, so a record may go only after the sets that
// refer to it have been cleared.
MaterialParamRecordHeader::~MaterialParamRecordHeader() {
  // A set that still counts the record would read freed memory at its next
  // sync.
  ENGINE_ASSERT(useCount == 0);
  if (useCount != 0 && !gReportedLiveRecord.exchange(true)) {
    ModelPartsLog("material parameter '%s' destroyed while %u set references remain", name.Text(), useCount);
  }
}

// --- value tables -------------------------------------------------------------

template <>
oArray<MaterialParamValues::Entry<MaterialParamKind::kMatrix>>& MaterialParamValues::MutableList() {
  // These specializations map each kind to its own list, so Append, Set and List are written just
  // once. A new kind needs one here and a line in AppendAll, Count, Clear and Describe.
  return matrices_;
}
template <>
oArray<MaterialParamValues::Entry<MaterialParamKind::kVectorA>>& MaterialParamValues::MutableList() {
  return vectorsA_;
}
template <>
oArray<MaterialParamValues::Entry<MaterialParamKind::kVectorB>>& MaterialParamValues::MutableList() {
  return vectorsB_;
}
template <>
oArray<MaterialParamValues::Entry<MaterialParamKind::kVectorC>>& MaterialParamValues::MutableList() {
  return vectorsC_;
}
template <>
oArray<MaterialParamValues::Entry<MaterialParamKind::kReference>>& MaterialParamValues::MutableList() {
  return references_;
}
template <>
oArray<MaterialParamValues::Entry<MaterialParamKind::kFloat>>& MaterialParamValues::MutableList() {
  return floats_;
}
template <>
oArray<MaterialParamValues::Entry<MaterialParamKind::kInt>>& MaterialParamValues::MutableList() {
  return ints_;
}
template <>
oArray<MaterialParamValues::Entry<MaterialParamKind::kArray>>& MaterialParamValues::MutableList() {
  return arrays_;
}
template <>
oArray<MaterialParamValues::Entry<MaterialParamKind::kBool>>& MaterialParamValues::MutableList() {
  return bools_;
}

template <MaterialParamKind K>
const oArray<MaterialParamValues::Entry<K>>& MaterialParamValues::List() const {
  // The cast only reuses the mapping above; MutableList changes nothing itself, and the result is
  // const again.
  return const_cast<MaterialParamValues*>(this)->MutableList<K>();
}

template <MaterialParamKind K>
uint32_t MaterialParamValues::Append(const oSymbol& name, const MaterialParamValueOf<K>& value) {
  oArray<Entry<K>>& list = MutableList<K>();
  // The count before the append is the new entry's index, which AddRef keeps as the slot. Names
  // are not compared, so adding one name twice makes two entries.
  const uint32_t index = list.Count();
  list.Append(Entry<K>{name, value});
  return index;
}

// Overwrites the first entry of that name and keeps its index, or appends a new entry. Names are
// compared as symbols here, not as text.
template <MaterialParamKind K>
uint32_t MaterialParamValues::Set(const oSymbol& name, const MaterialParamValueOf<K>& value) {
  oArray<Entry<K>>& list = MutableList<K>();
  for (uint32_t i = 0; i < list.Count(); ++i) {
    if (list[i].name == name) {
      list[i].value = value;
      return i;
    }
  }
  return Append<K>(name, value);
}

// Walks the list for the first name that is equal apart from letter case, so Tint finds tint. Null
// text and entries without text match nothing.
template <MaterialParamKind K>
const MaterialParamValues::Entry<K>* MaterialParamValues::FindByName(const char* text) const {
  if (text == nullptr) return nullptr;
  for (const Entry<K>& e : List<K>()) {
    const char* name = e.name.Text();
    if (name != nullptr && strcasecmp(name, text) == 0) return &e;
  }
  return nullptr;
}

namespace {

template <MaterialParamKind K>
void AppendList(MaterialParamValues* to, const MaterialParamValues& from) {
  for (const auto& e : from.List<K>()) to->Append<K>(e.name, e.value);
}

// Fills the descriptor's list for kind K with pointers to the table's own values, not copies, so
// the table must stay alive and unchanged until the descriptor has been used. The kind's number is
// the list index, and Build takes that same index as the kind in the block.
template <MaterialParamKind K>
void DescribeList(const MaterialParamValues& table, MaterialParamValues::Description* out) {
  constexpr uint32_t k = static_cast<uint32_t>(K);
  oArray<MaterialParamDescriptor::Entry>& entries = out->entries[k];
  entries.Clear();
  for (const auto& e : table.List<K>()) {
    MaterialParamDescriptor::Entry d{e.name.Handle(), &e.value, 1};
    // An array hands over its elements and their count; the other kinds point at a single value.
    if constexpr (K == MaterialParamKind::kArray) d = {e.name.Handle(), e.value.elements, e.value.count};
    entries.Append(d);
  }
  // Read after the last append, so it is the final storage. That storage belongs to out, which has
  // to live as long as its descriptor is in use.
  out->descriptor.lists[k] = entries.Data();
  out->descriptor.counts[k] = entries.Count();
}

}  // namespace

void MaterialParamValues::AppendAll(const MaterialParamValues& other) {
  AppendList<MaterialParamKind::kMatrix>(this, other);
  AppendList<MaterialParamKind::kVectorA>(this, other);
  AppendList<MaterialParamKind::kVectorB>(this, other);
  AppendList<MaterialParamKind::kVectorC>(this, other);
  AppendList<MaterialParamKind::kReference>(this, other);
  AppendList<MaterialParamKind::kFloat>(this, other);
  AppendList<MaterialParamKind::kInt>(this, other);
  AppendList<MaterialParamKind::kArray>(this, other);
  AppendList<MaterialParamKind::kBool>(this, other);
}

uint32_t MaterialParamValues::Count(MaterialParamKind kind) const {
  // Leaving out a default lets the compiler warn about a kind that has no case. A number outside
  // the enum counts as 0.
  switch (kind) {
    case MaterialParamKind::kMatrix:
      return matrices_.Count();
    case MaterialParamKind::kVectorA:
      return vectorsA_.Count();
    case MaterialParamKind::kVectorB:
      return vectorsB_.Count();
    case MaterialParamKind::kVectorC:
      return vectorsC_.Count();
    case MaterialParamKind::kReference:
      return references_.Count();
    case MaterialParamKind::kFloat:
      return floats_.Count();
    case MaterialParamKind::kInt:
      return ints_.Count();
    case MaterialParamKind::kArray:
      return arrays_.Count();
    case MaterialParamKind::kBool:
      return bools_.Count();
  }
  return 0;
}

bool MaterialParamValues::IsEmpty() const {
  for (uint32_t k = 0; k < kMaterialParamKinds; ++k) {
    if (Count(static_cast<MaterialParamKind>(k)) != 0) return false;
  }
  return true;
}

void MaterialParamValues::Clear() {
  matrices_.Free();
  vectorsA_.Free();
  vectorsB_.Free();
  vectorsC_.Free();
  references_.Free();
  floats_.Free();
  ints_.Free();
  arrays_.Free();
  bools_.Free();
}

void MaterialParamValues::Describe(Description* out) const {
  DescribeList<MaterialParamKind::kMatrix>(*this, out);
  DescribeList<MaterialParamKind::kVectorA>(*this, out);
  DescribeList<MaterialParamKind::kVectorB>(*this, out);
  DescribeList<MaterialParamKind::kVectorC>(*this, out);
  DescribeList<MaterialParamKind::kReference>(*this, out);
  DescribeList<MaterialParamKind::kFloat>(*this, out);
  DescribeList<MaterialParamKind::kInt>(*this, out);
  DescribeList<MaterialParamKind::kArray>(*this, out);
  DescribeList<MaterialParamKind::kBool>(*this, out);
}

// The template bodies stand in this source file, so each kind is instantiated here for callers
// that see just the declarations. A kind left out would fail at link time.
#define MATERIAL_PARAM_KIND_INSTANCES(K)                                                               \
  template uint32_t MaterialParamValues::Append<K>(const oSymbol&, const MaterialParamValueOf<K>&);    \
  template uint32_t MaterialParamValues::Set<K>(const oSymbol&, const MaterialParamValueOf<K>&);       \
  template const MaterialParamValues::Entry<K>* MaterialParamValues::FindByName<K>(const char*) const; \
  template const oArray<MaterialParamValues::Entry<K>>& MaterialParamValues::List<K>() const;
MATERIAL_PARAM_KIND_INSTANCES(MaterialParamKind::kMatrix)
MATERIAL_PARAM_KIND_INSTANCES(MaterialParamKind::kVectorA)
MATERIAL_PARAM_KIND_INSTANCES(MaterialParamKind::kVectorB)
MATERIAL_PARAM_KIND_INSTANCES(MaterialParamKind::kVectorC)
MATERIAL_PARAM_KIND_INSTANCES(MaterialParamKind::kReference)
MATERIAL_PARAM_KIND_INSTANCES(MaterialParamKind::kFloat)
MATERIAL_PARAM_KIND_INSTANCES(MaterialParamKind::kInt)
MATERIAL_PARAM_KIND_INSTANCES(MaterialParamKind::kArray)
MATERIAL_PARAM_KIND_INSTANCES(MaterialParamKind::kBool)
#undef MATERIAL_PARAM_KIND_INSTANCES

// --- override filter ----------------------------------------------------------

MaterialParamOverrides* MaterialParamOverrides::Build(const MaterialParamDescriptor& d) {
  // Works in two passes: the first checks the limits and adds up the size, the second lays out the
  // header, then all records, then all values in one allocation. The sums are 64 bits wide, so
  // large counts reach the limit check instead of wrapping.
  uint64_t n = 0, values = 0;
  for (uint32_t kind = 0; kind < MaterialParamDescriptor::kLists; ++kind) {
    n += d.counts[kind];
    for (uint32_t i = 0; i < d.counts[kind]; ++i) {
      // The element count is stored in the first byte of the array's value, which can hold no more
      // than 255.
      if (kind == MaterialParamBlock::kTextureArray && d.lists[kind][i].count > 255) {
        ModelPartsLog("material overrides: an array of %u elements passes the 255 a parameter takes",
                      d.lists[kind][i].count);
        return nullptr;
      }
      values += MaterialParamBlock::ValueBytes(kind, d.lists[kind][i].count);
    }
  }
  // An empty descriptor also answers null, but without a log line; Compile then has no overrides.
  if (n == 0) return nullptr;
  const uint64_t header = MaterialParamBlock::kHeaderBytes + n * MaterialParamBlock::kRecordBytes;
  // The record count must fit in one byte and a value's offset in 16 bits. A block of exactly
  // 65536 bytes passes, since its last value starts before its end.
  if (n > 255 || header + values > 0x10000) {
    ModelPartsLog("material overrides: %llu parameters in %llu bytes pass the block's limits (255, 65536)",
                  static_cast<unsigned long long>(n), static_cast<unsigned long long>(header + values));
    return nullptr;
  }
  const size_t size = static_cast<size_t>(header + values);
  // Zeroed memory covers what is not written below: an entry with a null value leaves its
  // parameter at zero, and texture slots are null until the setters fill them.
  auto* bytes = static_cast<uint8_t*>(std::calloc(1, size));
  if (bytes == nullptr) return nullptr;
  bytes[8] = static_cast<uint8_t>(n);
  uint32_t record = 0;
  uint64_t at = header;
  for (uint16_t kind = 0; kind < MaterialParamDescriptor::kLists; ++kind) {
    // Keeps the index of each kind's first record; kind 0 starts at record 0 and needs no byte.
    // Two records of kind 0 and three of kind 1 give bytes[0] = 2 and bytes[1] = 5.
    if (kind > 0) bytes[kind - 1] = static_cast<uint8_t>(record);
    for (uint32_t i = 0; i < d.counts[kind]; ++i) {
      const MaterialParamDescriptor::Entry& e = d.lists[kind][i];
      // A record holds the name's symbol handle, the kind and the value's offset from the start of
      // the block, 16 bits each.
      const uint16_t words[3] = {e.name, kind, static_cast<uint16_t>(at)};
      std::memcpy(bytes + MaterialParamBlock::kHeaderBytes + MaterialParamBlock::kRecordBytes * record++, words,
                  sizeof words);
      // The block keeps the name only as a handle, so it takes a reference of its own, which the
      // destructor gives back. Handle 0 is skipped in both places.
      if (e.name != 0 && oSymbolTable::Global() != nullptr) oSymbolTable::Global()->AddRef(e.name, false);
      uint8_t* value = bytes + at;
      if (kind == MaterialParamBlock::kTextureArray) value[0] = static_cast<uint8_t>(e.count);
      // Non-texture values are copied; textures are set below through the
      // block, which counts them.
      if (kind != MaterialParamBlock::kTexture && kind != MaterialParamBlock::kTextureArray && e.value != nullptr) {
        std::memcpy(value, e.value, MaterialParamBlock::ValueBytes(kind, e.count));
      }
      at += MaterialParamBlock::ValueBytes(kind, e.count);
    }
  }
  auto* overrides = new (std::nothrow) MaterialParamOverrides(bytes, size);
  if (overrides == nullptr) {
    std::free(bytes);
    return nullptr;
  }
  // Textures wait until now because the setters go through block_, which the constructor makes. An
  // entry's value points at a texture pointer, hence the extra dereference.
  for (uint32_t i = 0; i < d.counts[MaterialParamBlock::kTexture]; ++i) {
    const void* v = d.lists[MaterialParamBlock::kTexture][i].value;
    overrides->SetReference(i, v != nullptr ? *static_cast<o3dTexture* const*>(v) : nullptr);
  }
  for (uint32_t i = 0; i < d.counts[MaterialParamBlock::kTextureArray]; ++i) {
    const MaterialParamDescriptor::Entry& e = d.lists[MaterialParamBlock::kTextureArray][i];
    // An array described without elements keeps its count byte and gets no textures, so a later
    // push can still fill it.
    for (uint32_t k = 0; k < e.count && e.value != nullptr; ++k) {
      overrides->SetArrayElement(i, k, static_cast<o3dTexture* const*>(e.value)[k]);
    }
  }
  return overrides;
}

// Takes over bytes, which must come from the malloc family because the destructor passes them to
// free.
MaterialParamOverrides::MaterialParamOverrides(uint8_t* bytes, size_t size)
    : bytes_(bytes), size_(size), block_(new MaterialParamBlock(bytes, size)) {}

// Textures and names are found through the block's records, so both are released before block_ is
// deleted and the bytes are freed.
MaterialParamOverrides::~MaterialParamOverrides() {
  block_->ReleaseTextures();
  if (oSymbolTable* symbols = oSymbolTable::Global()) {
    for (uint32_t i = 0; i < block_->RecordCount(); ++i) {
      const uint16_t name = block_->GetRecord(i).name;
      if (name != 0) symbols->Release(name);
    }
  }
  delete block_;
  std::free(bytes_);
}

void MaterialParamOverrides::Apply(o3dxEffect* effect, const void* prepared) const {
  block_->ApplyResolved(effect, static_cast<const o3dxEffectParam* const*>(prepared));
}
void* MaterialParamOverrides::Prepare(o3dxEffect* effect) const { return block_->Resolve(effect); }
void MaterialParamOverrides::FreePrepared(void* prepared) const {
  // The cast restores the element type for the array delete, as deleting through a void pointer is
  // undefined.
  delete[] static_cast<const o3dxEffectParam**>(prepared);
}
bool MaterialParamOverrides::Accepts(const o3dxEffect* effect) const { return block_->Accepts(effect); }

void MaterialParamOverrides::SetMatrix(uint32_t slot, const MaterialParamMatrix& value) {
  block_->SetMatrix(slot, value.m);
}
void MaterialParamOverrides::SetVector(MaterialParamKind kind, uint32_t slot, const MaterialParamVector& value) {
  if (kind == MaterialParamKind::kVectorA) block_->SetVector(slot, value.v);
  if (kind == MaterialParamKind::kVectorB) block_->SetVector3(slot, value.v);
  if (kind == MaterialParamKind::kVectorC) block_->SetVector2(slot, value.v);
}
void MaterialParamOverrides::SetReference(uint32_t slot, o3dTexture* texture) { block_->SetTexture(slot, texture); }
void MaterialParamOverrides::SetFloat(uint32_t slot, float value) {
  // The bits are moved unchanged: 1.0f reaches the block as 0x3F800000, not as the integer 1.
  int32_t bits;
  std::memcpy(&bits, &value, 4);
  block_->SetInt(slot, bits);
}
void MaterialParamOverrides::SetInt(uint32_t slot, int32_t value) {
  block_->SetValue(slot, static_cast<uint32_t>(value));
}
void MaterialParamOverrides::SetArrayElement(uint32_t slot, uint32_t element, o3dTexture* texture) {
  block_->SetTextureArrayElement(slot, element, texture);
}
void MaterialParamOverrides::SetBool(uint32_t slot, uint8_t value) { block_->SetByte(slot, value); }

// Reads back the count byte Build wrote at the start of the array's value. The slot must exist in
// the block; pushes meet this because ResolvePushes drops the others.
uint32_t MaterialParamOverrides::ArrayCapacity(uint32_t slot) const {
  const MaterialParamBlock::Record r =
      block_->GetRecord(block_->FirstRecordOf(MaterialParamBlock::kTextureArray) + slot);
  return block_->Data()[r.offset];
}

// Adds the slot to the index of the kind's first record and reads the offset there: first record 5
// and slot 2 give record 7. A slot out of range answers 0, which no value can have because the
// header lies there.
uint32_t MaterialParamOverrides::ValueOffset(MaterialParamKind kind, uint32_t slot) const {
  const auto k = static_cast<uint16_t>(kind);
  if (slot >= block_->RecordsOf(k)) return 0;
  return block_->GetRecord(block_->FirstRecordOf(k) + slot).offset;
}

uint32_t MaterialParamOverrides::ParameterCount(MaterialParamKind kind) const {
  return block_->RecordsOf(static_cast<uint16_t>(kind));
}

// --- sets ---------------------------------------------------------------------

template <>
oArray<MaterialParamSet::Reference<MaterialParamKind::kMatrix>>& MaterialParamSet::Refs() {
  // One reference list per kind, like the value tables. A reference's slot counts within its kind,
  // not across the whole set.
  return matrixRefs_;
}
template <>
oArray<MaterialParamSet::Reference<MaterialParamKind::kVectorA>>& MaterialParamSet::Refs() {
  return vectorARefs_;
}
template <>
oArray<MaterialParamSet::Reference<MaterialParamKind::kVectorB>>& MaterialParamSet::Refs() {
  return vectorBRefs_;
}
template <>
oArray<MaterialParamSet::Reference<MaterialParamKind::kVectorC>>& MaterialParamSet::Refs() {
  return vectorCRefs_;
}
template <>
oArray<MaterialParamSet::Reference<MaterialParamKind::kReference>>& MaterialParamSet::Refs() {
  return referenceRefs_;
}
template <>
oArray<MaterialParamSet::Reference<MaterialParamKind::kFloat>>& MaterialParamSet::Refs() {
  return floatRefs_;
}
template <>
oArray<MaterialParamSet::Reference<MaterialParamKind::kInt>>& MaterialParamSet::Refs() {
  return intRefs_;
}
template <>
oArray<MaterialParamSet::Reference<MaterialParamKind::kBool>>& MaterialParamSet::Refs() {
  return boolRefs_;
}
template <>
oArray<MaterialParamSet::Reference<MaterialParamKind::kArray>>& MaterialParamSet::Refs() {
  return arrayRefs_;
}
template <MaterialParamKind K>
const oArray<MaterialParamSet::Reference<K>>& MaterialParamSet::Refs() const {
  return const_cast<MaterialParamSet*>(this)->Refs<K>();
}

MaterialParamSet::~MaterialParamSet() {
  // Clear must have run before this, since it is what lowers the records' use counts; the
  // destructor does not.
  ENGINE_ASSERT(overrides_ == nullptr && ReferenceCount() == 0);
  ReleasePushes();
  delete slots_;
  static_.Clear();
}

// Adds the reference and a slot for it in the table that Compile consumes. A null record is
// ignored. Sync does not see the reference until Compile has turned it into a push.
template <MaterialParamKind K>
void MaterialParamSet::AddRef(MaterialParamValue<K>* record) {
  if (record == nullptr) return;
  if (slots_ == nullptr) slots_ = new MaterialParamValues();
  const uint32_t slot = slots_->Append<K>(record->header.name, record->value);
  // Noting one version less makes the first Sync write the value: version 5 is noted as 4. Version
  // 0 wraps to 0xFFFFFFFF, which differs as well.
  Refs<K>().Append(Reference<K>{record, slot, record->header.version - 1});
  ++record->header.useCount;
}

template <MaterialParamKind K>
void MaterialParamSet::ReleaseRefs() {
  for (Reference<K>& r : Refs<K>()) --r.record->header.useCount;
  Refs<K>().Clear();
}

template <MaterialParamKind K>
void MaterialParamSet::AppendRefsFrom(const MaterialParamSet& other) {
  // Copied first: other may be this set.
  const uint32_t count = other.Refs<K>().Count();
  // With three references and other being this set, the loop stops after three and leaves six. A
  // count read anew at each step would grow along with the list.
  for (uint32_t i = 0; i < count; ++i) AddRef<K>(other.Refs<K>()[i].record);
}

// Takes references of its own to the other set's records, raising their use counts, so either set
// can be cleared without the other. The current push list stays as it is until Compile.
void MaterialParamSet::AppendFrom(const MaterialParamSet& other) {
  AppendValues(other);
  AppendRefsFrom<MaterialParamKind::kMatrix>(other);
  AppendRefsFrom<MaterialParamKind::kVectorA>(other);
  AppendRefsFrom<MaterialParamKind::kVectorB>(other);
  AppendRefsFrom<MaterialParamKind::kVectorC>(other);
  AppendRefsFrom<MaterialParamKind::kReference>(other);
  AppendRefsFrom<MaterialParamKind::kFloat>(other);
  AppendRefsFrom<MaterialParamKind::kInt>(other);
  AppendRefsFrom<MaterialParamKind::kBool>(other);
  AppendRefsFrom<MaterialParamKind::kArray>(other);
}

// Gives up the use counts, the push list and the set's hold on the overrides. A Sync after this
// finds an empty list and answers 0.
void MaterialParamSet::Clear() {
  ReleaseRefs<MaterialParamKind::kMatrix>();
  ReleaseRefs<MaterialParamKind::kVectorA>();
  ReleaseRefs<MaterialParamKind::kVectorB>();
  ReleaseRefs<MaterialParamKind::kVectorC>();
  ReleaseRefs<MaterialParamKind::kReference>();
  ReleaseRefs<MaterialParamKind::kFloat>();
  ReleaseRefs<MaterialParamKind::kInt>();
  ReleaseRefs<MaterialParamKind::kBool>();
  ReleaseRefs<MaterialParamKind::kArray>();
  ReleasePushes();
  if (overrides_ != nullptr) overrides_->Release();
  overrides_ = nullptr;
  static_.Clear();
}

// Replaces the overrides with a block built from the slots AddRef gathered. The table is consumed,
// so a second call with no AddRef in between returns at once and keeps the current block.
void MaterialParamSet::Compile() {
  if (slots_ == nullptr) return;
  MaterialParamOverrides* built = nullptr;
  if (!slots_->IsEmpty()) {
    MaterialParamValues::Description description;
    slots_->Describe(&description);
    built = MaterialParamOverrides::Build(description.descriptor);
  }
  delete slots_;
  slots_ = nullptr;
  // The push list goes before the overrides, since pushBase_ points into their bytes.
  ReleasePushes();
  if (overrides_ != nullptr) overrides_->Release();
  overrides_ = built;
  if (overrides_ == nullptr) return;
  // ResolvePushes adds at most one push per reference, so the list never has to grow.
  pushCapacity_ = ReferenceCount();
  push_ = MaterialParamPushStore<Push>::Get().Take(pushCapacity_);
  if (push_ == nullptr) {
    // No memory: nothing is pushed.
    pushCapacity_ = 0;
    return;
  }
  pushBase_ = overrides_->Bytes();
  // Reference-list order.
  ResolvePushes<MaterialParamKind::kMatrix>();
  ResolvePushes<MaterialParamKind::kVectorA>();
  ResolvePushes<MaterialParamKind::kVectorB>();
  ResolvePushes<MaterialParamKind::kVectorC>();
  ResolvePushes<MaterialParamKind::kReference>();
  ResolvePushes<MaterialParamKind::kFloat>();
  ResolvePushes<MaterialParamKind::kInt>();
  ResolvePushes<MaterialParamKind::kBool>();
  ResolvePushes<MaterialParamKind::kArray>();
}

void MaterialParamSet::ReleasePushes() {
  // Given back with the capacity it was taken with; pushCount_ can be smaller, because references
  // without a place are left out.
  if (push_ != nullptr) MaterialParamPushStore<Push>::Get().Give(push_, pushCapacity_);
  push_ = nullptr;
  pushCount_ = pushCapacity_ = 0;
  pushBase_ = nullptr;
}

namespace {

// Where a record's version lies in it, by kind.
template <MaterialParamKind K>
constexpr size_t MaterialParamVersionAt() {
  // offsetof is only certain to work for standard-layout types, and the way back from a version to
  // its record rests on these offsets.
  static_assert(std::is_standard_layout_v<MaterialParamValue<K>>);
  return offsetof(MaterialParamValue<K>, header) + offsetof(MaterialParamRecordHeader, version);
}
// Indexed by the kind's number, so the entries must stay in the order of MaterialParamKind.
constexpr size_t kMaterialParamVersionAt[kMaterialParamKinds] = {
    MaterialParamVersionAt<MaterialParamKind::kMatrix>(),    MaterialParamVersionAt<MaterialParamKind::kVectorA>(),
    MaterialParamVersionAt<MaterialParamKind::kVectorB>(),   MaterialParamVersionAt<MaterialParamKind::kVectorC>(),
    MaterialParamVersionAt<MaterialParamKind::kReference>(), MaterialParamVersionAt<MaterialParamKind::kFloat>(),
    MaterialParamVersionAt<MaterialParamKind::kInt>(),       MaterialParamVersionAt<MaterialParamKind::kArray>(),
    MaterialParamVersionAt<MaterialParamKind::kBool>(),
};

// The record whose version `version` points at.
template <MaterialParamKind K>
const MaterialParamValue<K>* MaterialParamRecordOf(const uint32_t* version) {
  // Steps back from the version to the start of its record: with the version 0x18 bytes in,
  // address 0x1018 leads to 0x1000. K must be the record's real kind, or the step has the wrong
  // length.
  return reinterpret_cast<const MaterialParamValue<K>*>(reinterpret_cast<const uint8_t*>(version) -
                                                        kMaterialParamVersionAt[static_cast<uint32_t>(K)]);
}

}  // namespace

template <MaterialParamKind K>
void MaterialParamSet::ResolvePushes() {
  // Flattens one kind's references into pushes, so Sync need not visit the reference lists.
  // r.pushed still has the number AddRef noted, so after a new compile the values are written
  // again into the new block.
  for (const Reference<K>& r : Refs<K>()) {
    // A slot the compiled overrides do not have (a reference added after
    // the compile that made them) is never written.
    const uint32_t place = overrides_->ValueOffset(K, r.slot);
    if (place == 0) continue;
    // The narrowing casts lose nothing: Build allows at most 65536 bytes and 255 records, so an
    // offset fits 16 bits and a slot 8.
    push_[pushCount_++] = Push{&r.record->header.version, r.pushed, static_cast<uint16_t>(place),
                               static_cast<uint8_t>(K), static_cast<uint8_t>(r.slot)};
  }
}

// Handles the two kinds that hold textures. The block counts those, so they go through its setters
// instead of being copied as bytes.
void MaterialParamSet::PushThroughSetter(const Push& p) {
  if (p.kind == static_cast<uint8_t>(MaterialParamKind::kReference)) {
    overrides_->SetReference(p.slot, MaterialParamRecordOf<MaterialParamKind::kReference>(p.version)->value);
    return;
  }
  // An array: the compiled slot holds as many elements as the record had
  // when it was added; more would write past the parameter.
  const ArrayParamValue* array = MaterialParamRecordOf<MaterialParamKind::kArray>(p.version);
  const uint32_t capacity = overrides_->ArrayCapacity(p.slot);
  uint32_t count = array->value.count;
  if (count > capacity) {
    if (!gReportedArrayGrowth.exchange(true)) {
      ModelPartsLog("material parameter '%s': array of %u elements pushed into a slot of %u", array->header.name.Text(),
                    count, capacity);
    }
    count = capacity;
  }
  // A record of six elements and a slot of four write the first four. With fewer elements than the
  // slot has, the rest of the slot keeps its textures.
  for (uint32_t i = 0; i < count; ++i) overrides_->SetArrayElement(p.slot, i, array->value.elements[i]);
}

inline void MaterialParamSet::PushValue(const Push& p) {
  uint8_t* place = pushBase_ + p.place;
  // Points at the start of the record. The copies below read from there, so they rely on the value
  // being the record's first member.
  const auto* record = reinterpret_cast<const uint8_t*>(p.version) - kMaterialParamVersionAt[p.kind];
  switch (static_cast<MaterialParamKind>(p.kind)) {
    case MaterialParamKind::kFloat:
    case MaterialParamKind::kInt:
      std::memcpy(place, record, 4);
      break;
    case MaterialParamKind::kVectorA:
    case MaterialParamKind::kVectorB:
    case MaterialParamKind::kVectorC:
      // The three vector kinds each copy a whole MaterialParamVector, so their places in the block
      // must be that wide.
      std::memcpy(place, record, sizeof(MaterialParamVector));
      break;
    case MaterialParamKind::kMatrix:
      std::memcpy(place, record, sizeof(MaterialParamMatrix));
      break;
    case MaterialParamKind::kBool:
      // The low byte of the record's word.
      *place = static_cast<uint8_t>(MaterialParamRecordOf<MaterialParamKind::kBool>(p.version)->value & 0xFF);
      break;
    case MaterialParamKind::kReference:
    case MaterialParamKind::kArray:
      PushThroughSetter(p);
      break;
  }
}

// Writes the pushes whose version is not the one last written and answers how many. Several
// changes to a record between two calls cost one write, and any difference counts, not just a
// higher number.
uint32_t MaterialParamSet::PushMoved(Push* begin, Push* end) {
  uint32_t written = 0;
  for (Push* p = begin; p != end; ++p) {
    const uint32_t version = *p->version;
    if (version == p->pushed) continue;
    PushValue(*p);
    p->pushed = version;
    ++written;
  }
  return written;
}

uint32_t MaterialParamSet::Sync() {
  // Without a push list the pointer is null and the count 0, so both loops are skipped.
  Push* p = push_;
  Push* const end = p + pushCount_;
  uint32_t written = 0;
  // Versions seldom move: four comparisons share one branch.
  for (; end - p >= 4; p += 4) {
    // XOR is zero for equal versions, so the OR is zero only when none of the four moved. Versions
    // 7, 7, 9, 7 against 7 throughout give 7 ^ 9 = 14, and PushMoved then finds the third.
    const uint32_t moved = (*p[0].version ^ p[0].pushed) | (*p[1].version ^ p[1].pushed) |
                           (*p[2].version ^ p[2].pushed) | (*p[3].version ^ p[3].pushed);
    if (moved != 0) written += PushMoved(p, p + 4);
  }
  // The one to three pushes left over: ten make two groups of four, and the last two are checked
  // here.
  if (p != end) written += PushMoved(p, end);
  return written;
}

uint32_t MaterialParamSet::ReferenceCount() const {
  // Compile sizes the push list with this sum, so a kind left out would let ResolvePushes write
  // past the end.
  return matrixRefs_.Count() + vectorARefs_.Count() + vectorBRefs_.Count() + vectorCRefs_.Count() +
         referenceRefs_.Count() + floatRefs_.Count() + intRefs_.Count() + boolRefs_.Count() + arrayRefs_.Count();
}

template void MaterialParamSet::AddRef<MaterialParamKind::kMatrix>(MatrixParamValue*);
template void MaterialParamSet::AddRef<MaterialParamKind::kVectorA>(VectorParamValueA*);
template void MaterialParamSet::AddRef<MaterialParamKind::kVectorB>(VectorParamValueB*);
template void MaterialParamSet::AddRef<MaterialParamKind::kVectorC>(VectorParamValueC*);
template void MaterialParamSet::AddRef<MaterialParamKind::kReference>(ReferenceParamValue*);
template void MaterialParamSet::AddRef<MaterialParamKind::kFloat>(FloatParamValue*);
template void MaterialParamSet::AddRef<MaterialParamKind::kInt>(IntParamValue*);
template void MaterialParamSet::AddRef<MaterialParamKind::kBool>(BoolParamValue*);
template void MaterialParamSet::AddRef<MaterialParamKind::kArray>(ArrayParamValue*);
