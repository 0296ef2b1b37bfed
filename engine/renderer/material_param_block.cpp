/*
 * Checks and edits packed blocks of material parameters and writes their values into effects. A
 * block holds name, kind and offset records followed by the values; MaterialParamBlock adds a
 * header that finds records by kind, while MaterialParameterSet has none and walks its records.
 * Check has to pass before a block is used, since the accessors only assert part of what it
 * proves. Values then go out through WriteValue, by name each time or through the array Resolve
 * prepares. Texture slots hold counted references, so they are changed only through StoreTexture.
 */
#include "engine/renderer/material_param_block.h"

#include <cstring>

#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_definition.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/platform/engine_assert.h"
#include "src/core/text/symbol.h"

namespace {

constexpr uint32_t kPointerBytes = sizeof(void*);
// The largest count one byte can hold, so the local array in WriteValue fits any texture array.
constexpr uint32_t kMaxTextureArray = 255;

// The fields are copied bytewise because records need not be aligned. They are read in the
// machine's own byte order.
MaterialParamBlock::Record ReadRecord(const uint8_t* at) {
  MaterialParamBlock::Record r;
  std::memcpy(&r.name, at, 2);
  std::memcpy(&r.kind, at + 2, 2);
  std::memcpy(&r.offset, at + 4, 2);
  return r;
}

o3dTexture* LoadPointer(const uint8_t* at) {
  o3dTexture* texture;
  std::memcpy(&texture, at, kPointerBytes);
  return texture;
}

// Null stands for no name: there is no symbol table, or the symbol is zero or invalid.
const char* NameOf(uint16_t symbol) {
  oSymbolTable* symbols = oSymbolTable::Global();
  if (symbols == nullptr || symbol == 0 || symbol == oSymbolTable::kInvalidSymbol) return nullptr;
  return symbols->GetText(symbol);
}

// Returns false so that a check can report and leave in one statement; a null error drops the
// text.
bool Fail(std::string* error, const std::string& message) {
  if (error != nullptr) *error = message;
  return false;
}

// The records at `records` (count of them) and their values, addressed from
// `base`, inside [valuesStart, size); texture pointers must be empty.
bool CheckRecords(const uint8_t* base, size_t size, const uint8_t* records, uint32_t count, size_t valuesStart,
                  std::string* error) {
  uint16_t previousKind = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const MaterialParamBlock::Record r = ReadRecord(records + i * MaterialParamBlock::kRecordBytes);
    const std::string where = "material parameters: record " + std::to_string(i);
    if (r.kind >= MaterialParamBlock::kKindCount)
      return Fail(error, where + " has unknown kind " + std::to_string(r.kind));
    // Records of one kind must be neighbours, because the header stores only where each kind
    // begins.
    if (r.kind < previousKind) return Fail(error, where + " is out of kind order");
    previousKind = r.kind;
    // This must come before ValueBytes, which reads the first byte of a texture array's value. It
    // also keeps the subtraction below from wrapping.
    if (r.offset < valuesStart || r.offset >= size) return Fail(error, where + " has its value outside the values");
    const uint8_t* value = base + r.offset;
    const uint32_t bytes = MaterialParamBlock::ValueBytes(r.kind, value);
    // Example: in a block of 100 bytes a matrix at offset 90 needs 64 bytes but has 10, so it is
    // refused.
    if (bytes > size - r.offset) return Fail(error, where + " has its value past the end of the block");
    if (r.kind == MaterialParamBlock::kTexture || r.kind == MaterialParamBlock::kTextureArray) {
      // A texture array begins with its element count, which may be non-zero; only the pointers
      // after it are tested.
      const uint32_t first = r.kind == MaterialParamBlock::kTexture ? 0 : 1;
      for (uint32_t b = first; b < bytes; ++b) {
        // Any other content would later be taken for a texture by StoreTexture, which would
        // release it.
        if (value[b] != 0) return Fail(error, where + " holds a texture pointer");
      }
    }
  }
  // A value sharing bytes with a texture value would let a setter write
  // into a counted pointer.
  for (uint32_t i = 0; i < count; ++i) {
    // Sizes can be computed here without further tests because the first loop has accepted every
    // record.
    const MaterialParamBlock::Record t = ReadRecord(records + i * MaterialParamBlock::kRecordBytes);
    if (t.kind != MaterialParamBlock::kTexture && t.kind != MaterialParamBlock::kTextureArray) continue;
    const size_t tEnd = t.offset + MaterialParamBlock::ValueBytes(t.kind, base + t.offset);
    for (uint32_t j = 0; j < count; ++j) {
      if (j == i) continue;
      const MaterialParamBlock::Record r = ReadRecord(records + j * MaterialParamBlock::kRecordBytes);
      const size_t rEnd = r.offset + MaterialParamBlock::ValueBytes(r.kind, base + r.offset);
      // Both ranges exclude their end. A texture at 40 to 48 collides with a vector at 32 to 48,
      // but not with one at 24 to 40. An array's count byte lies inside its range, so no other
      // value can change it. Values that are not textures may share bytes with each other.
      if (r.offset < tEnd && t.offset < rEnd) {
        return Fail(error, "material parameters: record " + std::to_string(j) + " overlaps the textures of record " +
                               std::to_string(i));
      }
    }
  }
  return true;
}

}  // namespace

// Gives the stored size, which is 16 for all three vector kinds even though WriteValue passes on
// fewer bytes for the shorter ones. Only a texture array reads value: with 8-byte pointers a count
// of 3 gives 25 bytes.
uint32_t MaterialParamBlock::ValueBytes(uint16_t kind, const uint8_t* value) {
  switch (kind) {
    case kMatrix:
      return 64;
    case kVector:
    case kVector3:
    case kVector2:
      return 16;
    case kTexture:
      return kPointerBytes;
    case kInt:
    case kValue:
      return 4;
    case kTextureArray:
      return 1 + uint32_t{value[0]} * kPointerBytes;
    case kByte:
      return 1;
    default:
      return 0;
  }
}

bool MaterialParamBlock::Check(const uint8_t* bytes, size_t size, std::string* error) {
  if (bytes == nullptr || size < kHeaderBytes) return Fail(error, "material parameters: block shorter than its header");
  // The count sits behind the per-kind entries of the header. As it is one byte, a block has at
  // most 255 records.
  const uint32_t count = bytes[8];
  const size_t valuesStart = kHeaderBytes + size_t{count} * kRecordBytes;
  if (valuesStart > size) return Fail(error, "material parameters: records past the end of the block");
  const uint8_t* records = bytes + kHeaderBytes;
  // firstRecord[k - 1] must be the number of records of kinds below k.
  for (uint16_t kind = 1; kind < kKindCount; ++kind) {
    uint32_t below = 0;
    // Example: records of kinds 0, 0 and 2 need the entries 2, 2 and 3 for kinds 1, 2 and 3. Kind
    // 1 has no records, so it begins where kind 2 does.
    for (uint32_t i = 0; i < count; ++i) below += ReadRecord(records + i * kRecordBytes).kind < kind ? 1 : 0;
    if (uint32_t{bytes[kind - 1]} != below) {
      // Order is checked with the records; report order faults first.
      if (!CheckRecords(bytes, size, records, count, valuesStart, error)) return false;
      return Fail(error, "material parameters: first record of kind " + std::to_string(kind) + " is " +
                             std::to_string(bytes[kind - 1]) + ", expected " + std::to_string(below));
    }
  }
  return CheckRecords(bytes, size, records, count, valuesStart, error);
}

// Works on the given bytes in place, so setters change the caller's memory and it must outlive
// this object. The assertion covers only the header and records; the values rely on Check.
MaterialParamBlock::MaterialParamBlock(uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {
  ENGINE_ASSERT(bytes != nullptr && size >= kHeaderBytes && kHeaderBytes + size_t{bytes[8]} * kRecordBytes <= size);
}

MaterialParamBlock::Record MaterialParamBlock::GetRecord(uint32_t number) const {
  ENGINE_ASSERT(number < RecordCount());
  return ReadRecord(bytes_ + kHeaderBytes + number * kRecordBytes);
}

uint32_t MaterialParamBlock::RecordsOf(uint16_t kind) const {
  ENGINE_ASSERT(kind < kKindCount);
  // The header entry at index kind is the start of the next kind, hence the end of this one; the
  // last kind ends at the record count. Entries 2, 2 and 3 give two records of kind 0, none of
  // kind 1 and one of kind 2.
  const uint32_t end = uint32_t{kind} + 1 < kKindCount ? uint32_t{bytes_[kind]} : RecordCount();
  const uint32_t first = FirstRecordOf(kind);
  return end > first ? end - first : 0;
}

// The index counts within the kind, not over all records: index 1 of kVector is the second vector
// wherever the vectors begin. It must be below RecordsOf for that kind.
uint8_t* MaterialParamBlock::ValueAt(uint16_t kind, uint32_t index) const {
  ENGINE_ASSERT(index < RecordsOf(kind));
  const Record r = GetRecord(FirstRecordOf(kind) + index);
  ENGINE_ASSERT(r.kind == kind && r.offset < size_);
  return bytes_ + r.offset;
}

void MaterialParamBlock::SetMatrix(uint32_t index, const float* rows) {
  std::memcpy(ValueAt(kMatrix, index), rows, 64);
}
void MaterialParamBlock::SetVector(uint32_t index, const float* value) {
  std::memcpy(ValueAt(kVector, index), value, 16);
}
// The source must supply four floats although the effect receives three; SetVector2 reads four as
// well.
void MaterialParamBlock::SetVector3(uint32_t index, const float* value) {
  std::memcpy(ValueAt(kVector3, index), value, 16);
}
void MaterialParamBlock::SetVector2(uint32_t index, const float* value) {
  std::memcpy(ValueAt(kVector2, index), value, 16);
}
void MaterialParamBlock::SetInt(uint32_t index, int32_t value) { std::memcpy(ValueAt(kInt, index), &value, 4); }
void MaterialParamBlock::SetValue(uint32_t index, uint32_t value) { std::memcpy(ValueAt(kValue, index), &value, 4); }
void MaterialParamBlock::SetByte(uint32_t index, uint8_t value) { *ValueAt(kByte, index) = value; }

void MaterialParamBlock::StoreTexture(uint8_t* slot, o3dTexture* texture) {
  o3dTexture* old = LoadPointer(slot);
  // Storing the same texture again leaves its count alone.
  if (old == texture) return;
  // The new reference is taken and the slot rewritten before the old texture is released, so the
  // slot never points at an object that is already gone.
  if (texture != nullptr) texture->AddRef();
  std::memcpy(slot, &texture, kPointerBytes);
  if (old != nullptr) old->Release();
}

void MaterialParamBlock::SetTexture(uint32_t index, o3dTexture* texture) {
  StoreTexture(ValueAt(kTexture, index), texture);
}

void MaterialParamBlock::SetTextureArrayElement(uint32_t index, uint32_t element, o3dTexture* texture) {
  uint8_t* value = ValueAt(kTextureArray, index);
  ENGINE_ASSERT(element < value[0]);
  // Pointers follow the count byte directly: with 8-byte pointers element 2 starts 17 bytes into
  // the value. This leaves them unaligned, so they are always copied bytewise.
  StoreTexture(value + 1 + element * kPointerBytes, texture);
}

// The texture is returned without an added reference; a caller that keeps it must add its own.
o3dTexture* MaterialParamBlock::GetTexture(uint32_t index) const { return LoadPointer(ValueAt(kTexture, index)); }

o3dTexture* MaterialParamBlock::GetTextureArrayElement(uint32_t index, uint32_t element) const {
  const uint8_t* value = ValueAt(kTextureArray, index);
  ENGINE_ASSERT(element < value[0]);
  return LoadPointer(value + 1 + element * kPointerBytes);
}

// Gives back the references the slots hold; freeing the bytes without this would leave them
// counted. The slots become null, so a second call finds nothing to release.
void MaterialParamBlock::ReleaseTextures() {
  for (uint32_t i = 0; i < RecordsOf(kTexture); ++i) SetTexture(i, nullptr);
  for (uint32_t i = 0; i < RecordsOf(kTextureArray); ++i) {
    const uint32_t count = ValueAt(kTextureArray, i)[0];
    for (uint32_t e = 0; e < count; ++e) SetTextureArrayElement(i, e, nullptr);
  }
}

void MaterialParamBlock::WriteValue(o3dxEffect* effect, const o3dxEffectParam* param, uint16_t kind,
                                    const uint8_t* value) {
  switch (kind) {
    case kMatrix: {
      float rows[16];
      // Copied to a local array because the stored matrix may not be aligned for floats.
      std::memcpy(rows, value, sizeof(rows));
      effect->SetRawVectors(param, rows);
      break;
    }
    case kVector:
      effect->SetBytes(param, value, 16);
      break;
    case kVector3:
      effect->SetBytes(param, value, 12);
      break;
    case kVector2:
      effect->SetBytes(param, value, 8);
      break;
    case kTexture:
      // Texture bindings are kept only by a system with global storage.
      if (effect->Definition()->System()->GlobalStorage() != nullptr) effect->SetTexture(param, LoadPointer(value));
      break;
    case kInt:
    case kValue: {
      int32_t bits;
      // Both kinds pass their bits unchanged, so an unsigned 0xFFFFFFFF arrives as -1.
      std::memcpy(&bits, value, 4);
      effect->SetInt(param, bits);
      break;
    }
    case kTextureArray: {
      o3dDeviceObject* objects[kMaxTextureArray];
      const uint32_t count = value[0];
      for (uint32_t i = 0; i < count; ++i) objects[i] = LoadPointer(value + 1 + i * kPointerBytes);
      effect->SetResources(param, objects, count);
      break;
    }
    case kByte:
      effect->SetInt(param, int32_t{value[0]});
      break;
    default:
      break;
  }
}

// Looks up each name on every call and skips those the effect lacks. When two records share a
// name, the later one is written last and stays.
void MaterialParamBlock::ApplyByName(o3dxEffect* effect) const {
  for (uint32_t i = 0; i < RecordCount(); ++i) {
    const Record r = GetRecord(i);
    const o3dxEffectParam* param = effect->FindParameter(NameOf(r.name), false);
    if (param != nullptr) WriteValue(effect, param, r.kind, bytes_ + r.offset);
  }
}

// Returns one entry per record, in record order, with null where the effect has no such parameter.
// The caller owns the array and frees it with delete[]; an empty block still yields an array.
const o3dxEffectParam** MaterialParamBlock::Resolve(const o3dxEffect* effect) const {
  const uint32_t count = RecordCount();
  auto** resolved = new const o3dxEffectParam*[count == 0 ? 1 : count];
  for (uint32_t i = 0; i < count; ++i) resolved[i] = effect->FindParameter(NameOf(GetRecord(i).name), true);
  return resolved;
}

// Spares the name look-ups. The array must have been made by Resolve for a block with the same
// records, as entries are matched by record number alone.
void MaterialParamBlock::ApplyResolved(o3dxEffect* effect, const o3dxEffectParam* const* resolved) const {
  for (uint32_t i = 0; i < RecordCount(); ++i) {
    if (resolved[i] == nullptr) continue;
    const Record r = GetRecord(i);
    WriteValue(effect, resolved[i], r.kind, bytes_ + r.offset);
  }
}

// One name with the referenced flag is enough. An empty block accepts no effect.
bool MaterialParamBlock::Accepts(const o3dxEffect* effect) const {
  for (uint32_t i = 0; i < RecordCount(); ++i) {
    const o3dxEffectParam* param = effect->FindParameter(NameOf(GetRecord(i).name), false);
    if (param != nullptr && (param->flags & kO3dxReferenced) != 0) return true;
  }
  return false;
}

// Here offsets count from the first record, as there is no header. Null records pass only with a
// count of 0. The kind order and the empty texture slots are required just as in a block.
bool MaterialParameterSet::Check(const uint8_t* records, uint32_t count, size_t size, std::string* error) {
  if (records == nullptr && count != 0) return Fail(error, "material parameter set: no records");
  const size_t valuesStart = size_t{count} * MaterialParamBlock::kRecordBytes;
  if (valuesStart > size) return Fail(error, "material parameter set: records past the end of the block");
  return CheckRecords(records, size, records, count, valuesStart, error);
}

MaterialParamBlock::Record MaterialParameterSet::GetRecord(uint32_t number) const {
  ENGINE_ASSERT(number < count_);
  return ReadRecord(records_ + number * MaterialParamBlock::kRecordBytes);
}

void MaterialParameterSet::Apply(o3dxEffect* effect) const {
  for (uint32_t i = 0; i < count_; ++i) {
    const MaterialParamBlock::Record r = GetRecord(i);
    const o3dxEffectParam* param = effect->FindParameter(NameOf(r.name), false);
    if (param != nullptr) MaterialParamBlock::WriteValue(effect, param, r.kind, records_ + r.offset);
  }
}

bool MaterialParameterSet::Accepts(const o3dxEffect* effect) const {
  for (uint32_t i = 0; i < count_; ++i) {
    const o3dxEffectParam* param = effect->FindParameter(NameOf(GetRecord(i).name), false);
    if (param != nullptr && (param->flags & kO3dxReferenced) != 0) return true;
  }
  return false;
}

// Answers with the first kValue record of that name; a kInt record with the same name is passed
// over. When nothing matches, out keeps its former content.
bool MaterialParameterSet::GetInt(int32_t* out, uint16_t symbol) const {
  for (uint32_t i = 0; i < count_; ++i) {
    const MaterialParamBlock::Record r = GetRecord(i);
    if (r.name != symbol || r.kind != MaterialParamBlock::kValue) continue;
    std::memcpy(out, records_ + r.offset, 4);
    return true;
  }
  return false;
}
