// MaterialParamBlock: a compact block of named effect-parameter values,
// grouped by value kind, written with typed setters and applied to an effect
// either by name or through parameter records resolved once per effect.
// Layout (offsets within the block): firstRecord[8] (for kinds 1-8 the number
// of the kind's first record; kind 0 starts at record 0), recordCount (u8),
// recordCount records {u16 name symbol, u16 kind, u16 value offset}, values.
// Value sizes by kind: 0 a matrix (four rows of 16 bytes), 1-3 16 bytes,
// 4 one counted texture pointer, 5 and 6 32 bits, 7 a count byte and that
// many counted texture pointers, 8 one byte. Values need no alignment.
//
// MaterialParameterSet: a bare record array in the same record format whose
// value offsets count from the first record; applied by name. It is the
// parameter filter (filter A) of material instances.
//
// Threads: a block is written by its owner only; applying writes the effect
// and so runs on the thread that owns the effect's device context.
// Bad input: blocks and record arrays read from outside go through Check
// (records sorted by kind, firstRecord consistent, every value and kind-7
// count inside the block after the records, no texture pointers) and are
// refused with a message otherwise; a setter's index outside its kind's
// records, or a view over bytes that failed Check, is a contract fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/renderer/material_filter.h"

class PackedParameterSet;
class o3dTexture;
class o3dxEffect;
struct MaterialParamDescriptor;
struct o3dxEffectParam;

class MaterialParamBlock {
 public:
  enum Kind : uint16_t {
    kMatrix = 0,
    kVector = 1,
    kVector3 = 2,
    kVector2 = 3,
    kTexture = 4,
    kInt = 5,
    kValue = 6,
    kTextureArray = 7,
    kByte = 8,
  };
  static constexpr uint32_t kKindCount = 9;
  static constexpr uint32_t kHeaderBytes = 9;
  static constexpr uint32_t kRecordBytes = 6;
  // Bytes of one value of the kind in a block: a texture is a pointer, a
  // texture array its count byte and `count` pointers.
  static constexpr uint64_t ValueBytes(uint32_t kind, uint32_t count) {
    switch (kind) {
      case kMatrix:
        return 64;
      case kVector:
      case kVector3:
      case kVector2:
        return 16;
      case kTexture:
        return sizeof(void*);
      case kInt:
      case kValue:
        return 4;
      case kTextureArray:
        return 1 + uint64_t{count} * sizeof(void*);
      default:
        return 1;
    }
  }

  struct Record {
    uint16_t name;
    uint16_t kind;
    uint16_t offset;
  };

  // True when the bytes form a sound block; else false with a message.
  static bool Check(const uint8_t* bytes, size_t size, std::string* error);
  // The bytes a value of that kind takes (kind 7: its count byte read from
  // the value); 0 for an unknown kind.
  static uint32_t ValueBytes(uint16_t kind, const uint8_t* value);

  // A view over a block that passed Check (or was built sound by its owner).
  MaterialParamBlock(uint8_t* bytes, size_t size);

  uint32_t RecordCount() const { return bytes_[8]; }
  Record GetRecord(uint32_t number) const;
  // The number of the kind's first record and how many records it has.
  uint32_t FirstRecordOf(uint16_t kind) const { return kind == 0 ? 0 : bytes_[kind - 1]; }
  uint32_t RecordsOf(uint16_t kind) const;
  const uint8_t* Data() const { return bytes_; }
  size_t Size() const { return size_; }

  void SetMatrix(uint32_t index, const float* rows);
  void SetVector(uint32_t index, const float* value);
  void SetVector3(uint32_t index, const float* value);
  void SetVector2(uint32_t index, const float* value);
  // Stores the texture with a reference; the one it replaces is released.
  void SetTexture(uint32_t index, o3dTexture* texture);
  void SetInt(uint32_t index, int32_t value);
  void SetValue(uint32_t index, uint32_t value);
  void SetTextureArrayElement(uint32_t index, uint32_t element, o3dTexture* texture);
  void SetByte(uint32_t index, uint8_t value);
  // The texture stored in a kind-4 record or a kind-7 element.
  o3dTexture* GetTexture(uint32_t index) const;
  o3dTexture* GetTextureArrayElement(uint32_t index, uint32_t element) const;
  // Drops every stored texture reference (the owner calls it before freeing
  // the bytes).
  void ReleaseTextures();

  // Writes every record whose parameter the effect has (local parameters).
  void ApplyByName(o3dxEffect* effect) const;
  // A new array of RecordCount() parameters (globals too; null when
  // missing), for ApplyResolved; delete[] it.
  const o3dxEffectParam** Resolve(const o3dxEffect* effect) const;
  void ApplyResolved(o3dxEffect* effect, const o3dxEffectParam* const* resolved) const;
  // True when a record names a local parameter settable by materials.
  bool Accepts(const o3dxEffect* effect) const;

  // Writes one value of the kind into the parameter.
  static void WriteValue(o3dxEffect* effect, const o3dxEffectParam* param, uint16_t kind, const uint8_t* value);

 private:
  uint8_t* ValueAt(uint16_t kind, uint32_t index) const;
  void StoreTexture(uint8_t* slot, o3dTexture* texture);

  uint8_t* bytes_;
  size_t size_;
};

class MaterialParameterSet : public MaterialParameterFilter {
 public:
  // True when `count` records at the start of the bytes and their values fit
  // in `size` bytes; else false with a message.
  static bool Check(const uint8_t* records, uint32_t count, size_t size, std::string* error);

  MaterialParameterSet(const uint8_t* records, uint32_t count, size_t size)
      : records_(records), count_(count), size_(size) {}
  // One counted set of the descriptor's nine lists in kind order, entries
  // in list order (each name and texture referenced once more); null when
  // every list is empty or the values pass the 16-bit offsets.
  static PackedParameterSet* Pack(const MaterialParamDescriptor& descriptor);
  // Public: a set may also live on the stack or in its owner (never
  // released to zero then).
  ~MaterialParameterSet() override = default;

  uint32_t RecordCount() const { return count_; }
  MaterialParamBlock::Record GetRecord(uint32_t number) const;
  void Apply(o3dxEffect* effect) const override;
  bool Accepts(const o3dxEffect* effect) const override;
  // The 32-bit value of the first kind-6 record with that name.
  bool GetInt(int32_t* out, uint16_t symbol) const override;

 private:
  const uint8_t* records_;
  uint32_t count_;
  size_t size_;
};

// A MaterialParameterSet that owns its 16-aligned block: the records
// padded to a multiple of 16 bytes, then the values at their offsets. Made
// by MaterialParameterSet::Pack with one reference; the last release drops
// the names and textures it holds.
class PackedParameterSet final : public MaterialParameterSet {
 public:
  const uint8_t* Block() const { return block_; }
  size_t BlockSize() const { return size_; }
  // Bytes of the record area (a multiple of 16).
  uint32_t HeaderBytes() const { return headerBytes_; }

 private:
  friend class MaterialParameterSet;
  PackedParameterSet(uint8_t* block, uint32_t count, size_t size, uint32_t headerBytes)
      : MaterialParameterSet(block, count, size), block_(block), size_(size), headerBytes_(headerBytes) {}
  ~PackedParameterSet() override;

  uint8_t* block_;
  size_t size_;
  uint32_t headerBytes_;
};
