/*
 * Turns a loaded animation set into usable records: strings become symbols, and the arrays packed
 * in the bulk part become pointers in the records. A cursor steps through the bulk part in a fixed
 * order, so the sizes derived from the counts and headers decide where the next array lies. The
 * same walk runs first to check and then to write, and names have to be interned before it because
 * it replaces indices with their symbols. Unloading clears the pointers while the arrays still
 * exist.
 */
#include "engine/animation/anim_set.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/animation/anim_key_block.h"
#include "src/core/text/symbol.h"

namespace {

constexpr uint32_t kQuantHeaderBytes = 80;
// Within an entry, two u16 name indices sit at byte 0, two u16 counts at 6 and 8, and two 32-bit
// offsets are written at 12 and 16.
constexpr uint32_t kContactEntryBytes = 20;

// Walks one animation's arrays from cursor: checks them against the part
// and, with apply, points the record's slots at them and converts names.
class Walker {
 public:
  Walker(uint8_t* bulk, uint32_t bytes, const uint16_t* symbols, uint32_t nameCount, bool apply)
      : bulk_(bulk), bytes_(bytes), symbols_(symbols), nameCount_(nameCount), apply_(apply) {}

  // The end of the arrays (before the alignment to 16), or false.
  bool Walk(omAnimation& a, uint64_t cursor, uint64_t* end, std::string* reason) {
    at_ = cursor;
    reason_ = reason;
    const uint64_t n = static_cast<uint64_t>(a.frameCount);
    if (a.frameCount < 1) return Fail("frameCount " + std::to_string(a.frameCount) + " is below 1");
    if (!std::isfinite(a.duration)) return Fail("duration is not finite");
    const bool quantised = (a.animFlags & omAnimation::kQuantised) != 0;
    // Names.
    const uint32_t nameCounts[7] = {a.vectorTrackCount,   a.rotationTrackCount,     a.scaleTrackCount,
                                    a.flagChannelCount,   2u * a.floatChannelCount, 2u * a.eventCurveCount,
                                    a.CurveChannelCount()};
    Ptr32<uint16_t>* nameSlots[7] = {&a.vectorTrackNames, &a.rotationTrackNames, &a.scaleTrackNames,
                                     &a.flagChannelNames, &a.floatChannelNames,  &a.eventCurveParams,
                                     &a.curveNames};
    for (int i = 0; i < 7; ++i) {
      if (nameCounts[i] == 0) continue;
      uint64_t offset;
      if (!Take(2 * uint64_t{nameCounts[i]}, &offset)) return false;
      if (!Names(offset, nameCounts[i])) return false;
      if (apply_) *nameSlots[i] = reinterpret_cast<uint16_t*>(bulk_ + offset);
    }
    // Byte maps.
    const uint32_t mapCounts[5] = {a.vectorTrackCount, a.rotationTrackCount, a.scaleTrackCount, a.flagChannelCount,
                                   2u * a.floatChannelCount};
    Ptr32<const uint8_t>* mapSlots[5] = {&a.vectorTrackMap, &a.rotationTrackMap, &a.scaleTrackMap, &a.flagMap,
                                         &a.floatMap};
    for (int i = 0; i < 5; ++i) {
      if (mapCounts[i] != 0 && !Array(mapCounts[i], mapSlots[i])) return false;
    }
    // Track tables: first <= last, slots below their track counts or 255.
    const uint8_t* bones[3] = {a.translationBones, a.rotationBones, a.scaleBones};
    const uint32_t trackCounts[3] = {a.vectorTrackCount, a.rotationTrackCount, a.scaleTrackCount};
    Ptr32<const uint8_t>* tableSlots[3] = {&a.translationTable, &a.rotationTable, &a.scaleTable};
    static const char* const kTables[3] = {"translation", "rotation", "scale"};
    for (int i = 0; i < 3; ++i) {
      if (bones[i][0] == 255) continue;
      if (bones[i][0] > bones[i][1]) return Fail(std::string(kTables[i]) + " track table runs backwards");
      // The table has one byte for each bone from first to last, both included: 3 to 7 gives 5
      // bytes. A first bone of 255 means there is no table and takes no space.
      const uint32_t size = bones[i][1] - bones[i][0] + 1u;
      uint64_t offset;
      if (!Take(size, &offset)) return false;
      for (uint32_t s = 0; s < size; ++s) {
        const uint8_t slot = bulk_[offset + s];
        // 255 names no track, so it passes; with 4 tracks, slots 0 to 3 pass and 4 is refused.
        if (slot != 255 && slot >= trackCounts[i]) {
          return Fail(std::string(kTables[i]) + " track table names slot " + std::to_string(slot));
        }
      }
      if (apply_) *tableSlots[i] = bulk_ + offset;
    }
    // Quantised animations keep vector, rotation, float and scale keys in blocks instead, so these
    // arrays are absent; flag and curve keys are stored raw either way. Three vector tracks over
    // 10 frames take 3 * 10 * 12 = 360 bytes.
    if (!quantised) {
      if (!Aligned(4) || !Array(uint64_t{a.vectorTrackCount} * n * 12, &a.vectorKeys)) return false;
      if (!Aligned(4) || !Array(uint64_t{a.rotationTrackCount} * n * 8, &a.rotationKeys)) return false;
      if (!Aligned(4) || !Array(uint64_t{a.floatChannelCount} * n * 4, &a.floatKeys)) return false;
      if (!Aligned(4) || !Array(uint64_t{a.scaleTrackCount} * n * 8, &a.scaleRotationKeys)) return false;
      // No alignment step is needed here: the array before it starts on a 4-byte boundary and is a
      // multiple of 8 bytes long.
      if (!Array(uint64_t{a.scaleTrackCount} * n * 12, &a.scaleVectorKeys)) return false;
    }
    if (!Array(uint64_t{a.flagChannelCount} * n, &a.flagKeys)) return false;
    if (!Aligned(4) || !Array(uint64_t{a.CurveChannelCount()} * n * 4, &a.curveKeys)) return false;
    if (quantised && !Quantised(a, n)) return false;
    if ((a.animFlags & omAnimation::kHasContacts) != 0 && !Contacts(a)) return false;
    *end = at_;
    return true;
  }

 private:
  bool Fail(const std::string& text) {
    if (reason_ != nullptr) *reason_ = text;
    return false;
  }
  bool Take(uint64_t size, uint64_t* offset) {
    if (at_ + size > bytes_) return Fail("arrays run past the bulk part");
    *offset = at_;
    at_ += size;
    return true;
  }
  bool Aligned(uint64_t alignment) {
    // Rounds up to the next multiple: 13 becomes 16 for an alignment of 4. This may step past the
    // end of the part, which the next Take catches; the result is always true so that calls can be
    // chained in a condition.
    at_ = (at_ + alignment - 1) / alignment * alignment;
    return true;
  }
  template <class T>
  bool Array(uint64_t size, Ptr32<T>* slot) {
    if (size == 0) return true;
    uint64_t offset;
    if (!Take(size, &offset)) return false;
    if (apply_) *slot = reinterpret_cast<T*>(bulk_ + offset);
    return true;
  }
  // count u16 name indices at offset: below nameCount; converted on apply.
  bool Names(uint64_t offset, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
      uint16_t index;
      std::memcpy(&index, bulk_ + offset + 2 * i, 2);
      if (index >= nameCount_) return Fail("name index " + std::to_string(index) + " is not below nameCount");
      // The symbol overwrites its own index in place, so an array can be converted only once: a
      // second run would read symbols as indices.
      if (apply_) std::memcpy(bulk_ + offset + 2 * i, &symbols_[index], 2);
    }
    return true;
  }

  bool Quantised(omAnimation& a, uint64_t n) {
    Aligned(16);
    uint64_t headerAt;
    if (!Take(kQuantHeaderBytes, &headerAt)) return false;
    auto* info = reinterpret_cast<omAnimQuantInfo*>(bulk_ + headerAt);
    // Each block covers up to 32 frames: 32 frames need 1 block, 33 need 2.
    const uint64_t blocks = (n + 31) / 32;
    if (static_cast<uint64_t>(info->frameCount) != n || info->rotationCount != a.rotationTrackCount ||
        info->vectorCount != a.vectorTrackCount || info->scaleCount != a.scaleTrackCount ||
        info->scalarCount != a.floatChannelCount) {
      return Fail("quantisation record does not match the animation's counts");
    }
    if (info->blockCount != blocks) return Fail("quantised keys need " + std::to_string(blocks) + " blocks");
    uint64_t rangesAt = 0;
    uint32_t rangeCount = 0;
    // One byte for each vector track picks a range, and the highest one used sets how many ranges
    // follow: bytes 0, 2, 1 give 3 ranges, so 36 bytes of offsets and 36 of scales.
    if (info->vectorCount != 0) {
      if (!Take(static_cast<uint64_t>(info->vectorCount), &rangesAt)) return false;
      for (int32_t c = 0; c < info->vectorCount; ++c)
        rangeCount = std::max<uint32_t>(rangeCount, bulk_[rangesAt + c] + 1u);
    }
    Aligned(4);
    uint64_t offsetsAt = 0, scalesAt = 0;
    if (rangeCount != 0 &&
        (!Take(12 * uint64_t{rangeCount}, &offsetsAt) || !Take(12 * uint64_t{rangeCount}, &scalesAt))) {
      return false;
    }
    Aligned(16);
    uint64_t blocksAt;
    if (!Take(blocks * sizeof(omAnimKeyBlock), &blocksAt)) return false;
    auto* records = reinterpret_cast<omAnimKeyBlock*>(bulk_ + blocksAt);
    // The block records lie together and their data follows, each piece starting on a 16-byte
    // boundary and sized by its record's compressedSize.
    for (uint64_t b = 0; b < blocks; ++b) {
      Aligned(16);
      uint64_t dataAt;
      if (!Take(records[b].compressedSize, &dataAt)) return false;
      if (apply_) {
        omAnimKeyBlock& block = records[b];
        const uint32_t size = block.compressedSize;
        // Resetting the record drops whatever the file held in its other fields; compressedSize is
        // the one stored value that is kept, so it is saved first.
        block = omAnimKeyBlock{};
        block.compressedSize = size;
        block.owner = info;
        block.data = bulk_ + dataAt;
      }
    }
    if (apply_) {
      if (rangeCount != 0) {
        info->vectorRanges = bulk_ + rangesAt;
        info->rangeOffsets = reinterpret_cast<const float*>(bulk_ + offsetsAt);
        info->rangeScales = reinterpret_cast<const float*>(bulk_ + scalesAt);
      }
      info->blocks = records;
      // The header, the blocks and the animation now point at each other, so neither the bulk part
      // nor the record may move while they are in use.
      info->animation = &a;
      a.quantInfo = info;
    }
    return true;
  }

  bool Contacts(omAnimation& a) {
    Aligned(4);
    uint64_t tableAt;
    // Eight bytes: a u32 count, then a 32-bit offset to the entries that is filled in at the end.
    if (!Take(8, &tableAt)) return false;
    uint32_t count;
    std::memcpy(&count, bulk_ + tableAt, 4);
    uint64_t entriesAt;
    if (!Take(uint64_t{count} * kContactEntryBytes, &entriesAt)) return Fail("contact counts do not fit");
    for (uint32_t e = 0; e < count; ++e) {
      uint8_t* entry = bulk_ + entriesAt + uint64_t{e} * kContactEntryBytes;
      uint16_t countA, countB;
      std::memcpy(&countA, entry + 6, 2);
      std::memcpy(&countB, entry + 8, 2);
      uint64_t plantsAt = 0, placementsAt = 0;
      // Each entry's two arrays follow the entry table, in entry order. Counts of 2 and 1 take 2 *
      // 8 + 1 * 24 = 40 bytes.
      if (!Take(uint64_t{countA} * 8, &plantsAt) || !Take(uint64_t{countB} * 24, &placementsAt)) {
        return Fail("contact counts do not fit");
      }
      if (!Names(entriesAt + uint64_t{e} * kContactEntryBytes, 2)) return false;
      if (apply_) {
        const Ptr32<uint8_t> plants(countA != 0 ? bulk_ + plantsAt : nullptr);
        const Ptr32<uint8_t> placements(countB != 0 ? bulk_ + placementsAt : nullptr);
        const uint32_t offsets[2] = {plants.Offset(), placements.Offset()};
        std::memcpy(entry + 12, offsets, 8);
      }
    }
    if (apply_) {
      const uint32_t entries = count != 0 ? Ptr32<uint8_t>(bulk_ + entriesAt).Offset() : 0;
      std::memcpy(bulk_ + tableAt + 4, &entries, 4);
      a.contacts = bulk_ + tableAt;
    }
    return true;
  }

  uint8_t* bulk_;
  uint64_t bytes_;
  const uint16_t* symbols_;
  uint32_t nameCount_;
  bool apply_;
  // Offset from the start of bulk_. Sixty-four bits keep the sums and the count products from
  // wrapping at 32 bits.
  uint64_t at_ = 0;
  std::string* reason_ = nullptr;
};

}  // namespace

bool AnimSetInternNames(uint16_t* symbols, uint32_t nameCount, const uint8_t* names, uint32_t bytes,
                        std::string* reason) {
  const uint64_t hashBytes = uint64_t{nameCount} * 4;
  if (hashBytes > bytes) {
    if (reason != nullptr) {
      *reason =
          std::to_string(nameCount) + " name hashes do not fit the names part of " + std::to_string(bytes) + " bytes";
    }
    return false;
  }
  // Every string is found before any is interned.
  std::vector<const char*> texts(nameCount);
  uint64_t at = hashBytes;
  for (uint32_t i = 0; i < nameCount; ++i) {
    // The search is bounded by the part, and a start at its very end counts as a missing string.
    // With 2 names the strings begin at byte 8; "ab" and "c" then start at 8 and 11, and the scan
    // ends at 13.
    const void* end = at < bytes ? std::memchr(names + at, 0, bytes - at) : nullptr;
    if (end == nullptr) {
      if (reason != nullptr) {
        *reason =
            "name " + std::to_string(i) + " does not end inside the names part of " + std::to_string(bytes) + " bytes";
      }
      return false;
    }
    texts[i] = reinterpret_cast<const char*>(names + at);
    at = static_cast<const uint8_t*>(end) - names + 1;
  }
  oSymbolTable* table = oSymbolTable::Global();
  if (table == nullptr) {
    if (reason != nullptr) *reason = "no symbol table";
    return false;
  }
  // One lock spans the whole batch. Bad strings and a missing table have returned by now, so a
  // refused part leaves symbols untouched.
  table->Lock();
  for (uint32_t i = 0; i < nameCount; ++i) {
    uint32_t hash;
    std::memcpy(&hash, names + 4 * size_t{i}, 4);
    symbols[i] = table->Intern(texts[i], hash, false);
  }
  table->Unlock();
  return true;
}

void AnimSetReleaseNames(uint16_t* symbols, uint32_t nameCount) {
  oSymbolTable* table = oSymbolTable::Global();
  for (uint32_t i = 0; i < nameCount; ++i) {
    if (table != nullptr && symbols[i] != 0 && symbols[i] != oSymbolTable::kInvalidSymbol) table->Release(symbols[i]);
    // Zero counts as no symbol, so a second call on the same table releases nothing.
    symbols[i] = 0;
  }
}

bool AnimSetFixUpBulk(uint8_t* mainBuffer, uint32_t animCount, uint32_t nameCount, const uint16_t* symbols,
                      uint8_t* bulk, uint32_t bulkBytes, std::string* reason) {
  // Every animation is checked before any is changed.
  for (int pass = 0; pass < 2; ++pass) {
    // The first pass only reads, and the second follows the same path with apply on. It still
    // finds unconverted indices, because each animation's arrays lie after the previous one's and
    // share no bytes with them.
    Walker walker(bulk, bulkBytes, symbols, nameCount, pass == 1);
    uint64_t cursor = 0;
    for (uint32_t i = 0; i < animCount; ++i) {
      omAnimation& a = *AnimSetRecord(mainBuffer, nameCount, i);
      uint64_t end = 0;
      std::string why;
      if (!walker.Walk(a, cursor, &end, &why)) {
        if (reason != nullptr) *reason = "animation " + std::to_string(i) + ": " + why;
        return false;
      }
      if (pass == 1) {
        // Counts 16-byte units, capped at 65535. Arrays from 0 to 100 make 7 units, and the next
        // animation starts at 112.
        const uint64_t units = (end - cursor + 15) / 16;
        a.arrayUnits = static_cast<uint16_t>(units > 0xFFFF ? 0xFFFF : units);
        a.animFlags |= omAnimation::kReady;
      }
      cursor = (end + 15) / 16 * 16;
    }
  }
  return true;
}

void AnimSetUnloadBulk(uint8_t* mainBuffer, uint32_t animCount, uint32_t nameCount) {
  for (uint32_t i = 0; i < animCount; ++i) {
    omAnimation& a = *AnimSetRecord(mainBuffer, nameCount, i);
    a.animFlags &= ~omAnimation::kReady;
    // Cached blocks are evicted while quantInfo and the block records in the bulk part can still
    // be read, so the part must be freed only after this call.
    if (omAnimQuantInfo* info = a.quantInfo.Get()) {
      if (omAnimBlockCache* cache = omAnimBlockCache::Layer()) {
        for (uint32_t b = 0; b < info->blockCount; ++b) cache->Evict(info->blocks.Get() + b);
      }
    }
    Ptr32<uint16_t>* names[7] = {&a.vectorTrackNames,  &a.rotationTrackNames, &a.scaleTrackNames, &a.flagChannelNames,
                                 &a.floatChannelNames, &a.eventCurveParams,   &a.curveNames};
    for (Ptr32<uint16_t>* slot : names) *slot = nullptr;
    a.vectorKeys = nullptr;
    a.rotationKeys = nullptr;
    a.scaleRotationKeys = nullptr;
    a.scaleVectorKeys = nullptr;
    a.flagKeys = nullptr;
    a.floatKeys = nullptr;
    a.curveKeys = nullptr;
    a.quantInfo = nullptr;
    a.contacts = nullptr;
    a.vectorTrackMap = a.rotationTrackMap = a.scaleTrackMap = a.flagMap = a.floatMap = nullptr;
    a.translationTable = a.rotationTable = a.scaleTable = nullptr;
  }
}
