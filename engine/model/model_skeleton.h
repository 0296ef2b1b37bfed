// omModelSkeleton: the skeleton block of a model resource, used in place in
// the resource arena. A 76-byte header (counts, then 32-bit array slots read
// through Ptr32) is followed by the arrays it names, in the header's order:
// node, group, member and extra names (16-bit symbols of the global symbol
// table), 64- and 32-byte node records, node bytes, group ranges, 8-byte
// node records, 16-bit node values, a node bit set, a counted list of
// 36-byte records and the physics description. SymbolIndexList is the
// header's view for name lookups.
//
// FixUp runs once on the loading thread, before the block is shared; the
// lookups are read-only and may run on any thread afterwards. Bad blocks:
// counts, arrays or group ranges that do not fit the block make FixUp fail
// with a message (the model's load fails); a bad physics description is
// dropped with a note and the skeleton loads without it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/core/memory/ptr32.h"

class oStringA;
class omModelPhysicsDescription;

// {first member, end member} of one node group: members [first, end).
struct SkeletonGroupRange {
  uint16_t first;
  uint16_t end;
};
static_assert(sizeof(SkeletonGroupRange) == 4);

// The counted list at header offset 64: count, then the records' slot, then
// count 36-byte records.
struct SkeletonRecordList {
  static constexpr uint32_t kRecordBytes = 36;
  uint32_t count;
  Ptr32<uint8_t> records;
};
static_assert(sizeof(SkeletonRecordList) == 8);

class SymbolIndexList {
 public:
  static constexpr uint32_t kNoNode = 255;
  static constexpr uint32_t kNoIndex = 0xFFFF;
  // Node indices are bytes (255 means none), so a skeleton holds at most
  // 255 nodes.
  static constexpr uint32_t kMaxNodes = 255;

  uint32_t NodeCount() const { return nodeCount_; }
  uint32_t GroupCount() const { return groupWord_ & 0x7FFFu; }
  bool GroupFlag() const { return (groupWord_ & 0x8000u) != 0; }
  uint32_t MemberCount() const { return memberCount_; }
  uint32_t ExtraCount() const { return extraCount_; }

  // Index of the symbol in the node names; kNoNode when absent.
  uint32_t Find(uint16_t symbol) const;
  // The same by name, looked up without adding it to the symbol table;
  // kNoNode when the name has no symbol or no node carries it.
  uint32_t FindByName(const char* text) const;
  // Index in the group names; kNoIndex when absent.
  uint32_t FindGroup(uint16_t symbol) const;
  // Index in the member names of the symbol inside the group's range;
  // kNoIndex when the group is out of range, its range is empty or the
  // symbol is not in it.
  uint32_t FindInGroup(uint32_t group, uint16_t symbol) const;
  // Index in the extra names; kNoIndex when absent.
  uint32_t Find16(uint16_t symbol) const;
  uint32_t Find16ByName(const char* text) const;
  // The i-th 8-byte node record; null when i is not a node or the array is
  // absent.
  uint8_t* GetNodeRecord(uint32_t i) const;

  // The arrays (null when absent).
  const uint16_t* NodeNames() const { return nodeNames_.Get(); }
  const uint16_t* GroupNames() const { return groupNames_.Get(); }
  const uint16_t* MemberNames() const { return memberNames_.Get(); }
  const uint16_t* ExtraNames() const { return extraNames_.Get(); }
  const SkeletonGroupRange* GroupRanges() const { return groupRanges_.Get(); }

 protected:
  uint16_t nodeCount_;                        // 0
  uint16_t groupWord_;                        // 2: count in bits 0-14, a flag in bit 15
  uint16_t memberCount_;                      // 4
  uint16_t extraCount_;                       // 6
  uint8_t untouched_[12];                     // 8
  Ptr32<uint16_t> nodeNames_;                 // 20
  Ptr32<uint16_t> groupNames_;                // 24
  Ptr32<uint16_t> memberNames_;               // 28
  Ptr32<uint16_t> extraNames_;                // 32
  Ptr32<uint8_t> nodeRecords64_;              // 36
  Ptr32<uint8_t> nodeRecords32_;              // 40
  Ptr32<uint8_t> nodeBytes_;                  // 44
  Ptr32<SkeletonGroupRange> groupRanges_;     // 48
  Ptr32<uint8_t> nodeRecords8_;               // 52
  Ptr32<uint16_t> nodeValues_;                // 56
  Ptr32<uint32_t> nodeBits_;                  // 60
  Ptr32<SkeletonRecordList> recordList_;      // 64
  Ptr32<omModelPhysicsDescription> physics_;  // 68
  uint32_t tail_;                             // 72
};

class omModelSkeleton : public SymbolIndexList {
 public:
  static constexpr uint32_t kHeaderBytes = 76;

  struct Sizes {
    uint32_t skeletonBytes;  // header and skeleton arrays
    uint32_t physicsBytes;   // the physics description, 0 when none
  };

  // Places every present array (a non-zero slot) after the header and sets
  // its slot; with withPhysics a present physics description is fixed up as
  // well, without it the physics slot is cleared. blockBytes is the size of
  // the block this header starts, which must lie in the resource arena at a
  // 16-byte boundary. False with a message when an array or a group range
  // does not fit (every slot is then cleared); a physics description that
  // does not load is cleared and noted in the message with the result still
  // true.
  bool FixUp(uint32_t blockBytes, bool withPhysics, Sizes* sizes, oStringA* message);

  const uint8_t* NodeRecords64() const { return nodeRecords64_.Get(); }
  const uint8_t* NodeRecords32() const { return nodeRecords32_.Get(); }
  const uint8_t* NodeBytes() const { return nodeBytes_.Get(); }
  const uint16_t* NodeValues() const { return nodeValues_.Get(); }
  const uint32_t* NodeBits() const { return nodeBits_.Get(); }
  const SkeletonRecordList* RecordList() const { return recordList_.Get(); }
  omModelPhysicsDescription* Physics() const { return physics_.Get(); }

  // Tells every skeleton listener that this block goes, then frees every
  // hierarchy mapping it takes part in. The owner calls it before it frees
  // the block.
  void OnDestroy() const;

  // Model sets store the four name lists and the first 16-bit word of each
  // 36-byte record as indices into the set's name table. True when every
  // one is below nameCount (after FixUp).
  bool NameIndicesBelow(uint32_t nameCount) const;
  // Rewrites them into the table's symbols (indices at or beyond count
  // become 0); answers the number rewritten.
  uint32_t RemapSymbols(const uint16_t* symbols, uint32_t count);

  // The model layers' view of the per-node arrays: the inverse bind
  // matrices (64-byte records, 4 x 4 floats in rows), the bind pose
  // (32-byte records: position x, y, z, w, then a rotation quaternion
  // x, y, z, w) and the parents (255 = none, parents before children); null
  // when absent. Float channels are the members (counted at offset 4, present
  // when the group word's low 15 bits are not 0); flag channels the extra
  // names.
  const float* InverseBindMatrices() const { return reinterpret_cast<const float*>(nodeRecords64_.Get()); }
  const float* BindPose() const { return reinterpret_cast<const float*>(nodeRecords32_.Get()); }
  const uint8_t* Parents() const { return nodeBytes_.Get(); }
  uint32_t FloatChannelCount() const { return GroupCount() != 0 ? memberCount_ : 0; }
  uint32_t FlagChannelCount() const { return extraCount_; }
  // The anchor bone (the u16 at offset 8); 255 when none.
  uint32_t AnchorBone() const { return uint32_t{untouched_[0]} | uint32_t{untouched_[1]} << 8; }
  // The mirror mode of the root (the u16 at offset 16): 0 none, 1 to 3 the
  // x, y or z axis.
  uint32_t RootMirrorMode() const { return uint32_t{untouched_[8]} | uint32_t{untouched_[9]} << 8; }

 private:
  bool PlaceArrays(uint32_t blockBytes, bool withPhysics, Sizes* sizes, oStringA* message);
};
static_assert(sizeof(omModelSkeleton) == omModelSkeleton::kHeaderBytes);

// A node of the global list of skeleton listeners.
class SkeletonListener {
 public:
  virtual ~SkeletonListener() = default;
  virtual void OnSkeletonDestroyed(const omModelSkeleton* skeleton) = 0;

  // Adds / removes this node (any thread; a node is added at most once).
  void Add();
  void Remove();

 private:
  friend class omModelSkeleton;
  SkeletonListener* next_ = nullptr;
  SkeletonListener* previous_ = nullptr;
  bool linked_ = false;
};
