// RecordPackWriter: writes the small resource files of the generator's data
// and of the stand-in galaxy as packed resource files (tools/packwriter's
// PackWriter: one stored stream "STATIC", every block its own group, the
// types keyed as the resource system registers them) from blocks of record
// bytes, so the resource system loads them as they are. Join lays several
// packs out as the files of the client's stand-in set keep them: each pack
// one block.
//
// A BlockBuilder collects one block's bytes and its pointer slots (each slot
// names a place in the same block, written as a local relocation); the
// writer marks every slot 0xA5A5A5A5 in the file so that a reader that
// forgets a relocation shows it. Items are grouped by type and sorted by
// name hash as the format requires.
//
// Used by the stand-in data tools at build time and by tests to make small
// fixtures; single-threaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/packwriter/pack_writer.h"

class BlockBuilder {
 public:
  uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }
  // Appends zero bytes up to a multiple of `alignment`; returns the new size.
  uint32_t Align(uint32_t alignment);
  // Reserves `count` zero bytes; returns their offset.
  uint32_t Reserve(uint32_t count);
  void PutU8(uint32_t offset, uint8_t value);
  void PutU16(uint32_t offset, uint16_t value);
  void PutU32(uint32_t offset, uint32_t value);
  void PutU64(uint32_t offset, uint64_t value);
  void PutF32(uint32_t offset, float value);
  // Appends a NUL-terminated text; returns its offset.
  uint32_t AppendText(const char* text);
  // Appends count bytes; returns their offset.
  uint32_t AppendBytes(const uint8_t* bytes, size_t count);
  // Declares a pointer slot at `slot` that must point at `target` (both in
  // this block).
  void PointAt(uint32_t slot, uint32_t target);
  // Appends a text and points the slot at it.
  void PointAtText(uint32_t slot, const char* text) { PointAt(slot, AppendText(text)); }

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  struct Pointer {
    uint32_t slot;
    uint32_t target;
  };
  const std::vector<Pointer>& Pointers() const { return pointers_; }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<Pointer> pointers_;
};

class RecordPackWriter {
 public:
  // Adds a block; returns its index.
  uint32_t AddBlock(const BlockBuilder& block);
  // Adds an item of the qualified type ("Project:PeriodicElement:element")
  // whose data starts at `offset` of `block`.
  void AddItem(const std::string& name, const std::string& qualifiedType, uint32_t block, uint32_t offset);
  // Adds an item whose data is one whole block.
  void AddItemBlock(const std::string& name, const std::string& qualifiedType, const BlockBuilder& block) {
    AddItem(name, qualifiedType, AddBlock(block), 0);
  }

  // The packed file (one stored stream, "STATIC", every block its own
  // group, pointer slots as local relocations, types keyed as the resource
  // system registers them); false with a message when the writer refuses.
  bool BuildPacked(PackWriterOutput& out, std::string* error) const;
  // Its main file; empty when the build failed.
  std::vector<uint8_t> Build() const;
  // Writes Build() to `path`, creating missing folders; false on failure.
  bool WriteFile(const std::string& path) const;

  // The packs as one pack of one block each, in the order given (the layout
  // of the client's stand-in files): a pack's block starts with 16 zero
  // bytes, then holds its blocks in order, each at a multiple of 16 (an
  // empty block as 4 zero bytes), with their pointers moved along; its
  // items follow in the order its own file keeps them (by type in the order
  // the types first appear, then by name hash), their data moved along.
  static RecordPackWriter Join(const std::vector<const RecordPackWriter*>& packs);

 private:
  struct Item {
    std::string name;
    std::string type;
    uint32_t block;
    uint32_t offset;
  };
  std::vector<BlockBuilder> blocks_;
  std::vector<Item> items_;
};
