// Quantised keyframes: the quantisation record of an animation, its 48-byte
// key blocks of at most 32 frames each, and the decoder that turns one
// block's compressed bit stream into the 16-bit key arrays the quantised
// sampler reads.
//
// A block stores, per channel, a 15-bit start value and, when the channel
// moves, a list of key frames with Exp-Golomb corrections to a predictor:
// second order for scalars, third order for vectors and an angular-velocity
// model for rotations. Values are normalised to about [-1, 1] and stored as
// value x 32767.
//
// Threads: decoding writes only the arrays it is given; the records are
// read-only resource data apart from the block's counters (the cache's).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "src/core/memory/ptr32.h"

struct omAnimKeyBlock;
struct omAnimation;

// The quantisation record the Animation resource points to (null for raw
// keys). Part of the resource file: keeps its layout.
struct omAnimQuantInfo {
  int32_t frameCount;
  int32_t rotationCount;
  int32_t vectorCount;
  uint16_t scaleCount;   // a scale rotation and a scale vector each
  uint16_t scalarCount;  // float channels
  float scalarScale;
  Ptr32<const uint8_t> vectorRanges;  // range index of each vector channel
  Ptr32<const float> rangeOffsets;    // 3 floats (x, y, z) a range
  Ptr32<const float> rangeScales;     // 3 floats (x, y, z) a range
  float scaleVectorOffset[3];
  float scaleVectorRange[3];
  Ptr32<omAnimKeyBlock> blocks;        // blockCount records
  Ptr32<const omAnimation> animation;  // the record that owns the keys
  uint16_t blockCount;
  uint16_t rotationStepScale;  // K of the rotation decoder's adaptive step
};
static_assert(sizeof(omAnimQuantInfo) == 68);
static_assert(offsetof(omAnimQuantInfo, scalarScale) == 16);
static_assert(offsetof(omAnimQuantInfo, scaleVectorOffset) == 32);
static_assert(offsetof(omAnimQuantInfo, scaleVectorRange) == 44);
static_assert(offsetof(omAnimQuantInfo, blocks) == 56);
static_assert(offsetof(omAnimQuantInfo, blockCount) == 64);
static_assert(offsetof(omAnimQuantInfo, rotationStepScale) == 66);

// One block of 32 frames: block b holds frames 32b to 32b + n - 1 with
// n = min(frameCount - 32b, 32).
struct omAnimKeyBlock {
  enum : uint32_t {
    kResident = 0x1,  // holds a key-array set of the decoded-block cache
    kQueued = 0x2,    // on the cache's pending list
    kDecoded = 0x4,   // the key arrays are valid
  };
  int32_t refCount;  // samplers that need the block; atomic
  uint32_t state;    // atomic
  // The key arrays (bit 0 is the cache's flag: a set from the general heap).
  uint32_t rotationKeys;
  uint32_t vectorKeys;
  uint32_t scaleVectorKeys;
  uint32_t scaleRotationKeys;
  uint32_t scalarKeys;
  Ptr32<const omAnimQuantInfo> owner;
  uint32_t compressedSize;
  Ptr32<const uint8_t> data;  // 4-byte aligned
  uint32_t nextPending;       // arena offset of the next block on the pending list
  uint32_t unused44;

  // The samplers' counts: Acquire queues the block on the cache's pending
  // list when its count leaves 0, Release when it returns to 0, unless it
  // is resident or queued already. A null block does nothing.
  static void Acquire(omAnimKeyBlock* block, class omAnimBlockCache* cache);
  static void Release(omAnimKeyBlock* block, class omAnimBlockCache* cache);
  // Decodes the compressed data into the key arrays and sets kDecoded.
  void Decode();

  // A key array (the cache's flag bit masked off), null when unset.
  const int16_t* Keys(uint32_t slot) const;
};
static_assert(sizeof(omAnimKeyBlock) == 48);
static_assert(offsetof(omAnimKeyBlock, owner) == 28);
static_assert(offsetof(omAnimKeyBlock, compressedSize) == 32);
static_assert(offsetof(omAnimKeyBlock, data) == 36);

// The channel counts and frame count of one block, as the decoder needs them.
struct omAnimBlockShape {
  uint32_t frames = 0;  // n, 1 to 32
  uint32_t vectorCount = 0;
  uint32_t rotationCount = 0;
  uint32_t scalarCount = 0;
  uint32_t scaleCount = 0;
  uint16_t rotationStepScale = 0;

  // The shape of block index of info; frames 0 for an index past the end.
  static omAnimBlockShape Of(const omAnimQuantInfo& info, uint32_t index);
};

// Where one block decodes to, frame-major (entry (f, c) at f x count + c):
// rotations, vectors and their scale forms 4 x i16 an entry, scalars 1.
struct omAnimKeyArrays {
  int16_t* rotations = nullptr;
  int16_t* vectors = nullptr;
  int16_t* scaleVectors = nullptr;
  int16_t* scaleRotations = nullptr;
  int16_t* scalars = nullptr;
};

// A reader of a little-endian word stream, bits least significant first,
// fields most significant bit first. Past its end it gives zero bits and
// remembers that it ran over, so no code read from corrupt data can go on
// without end.
class omAnimBitReader {
 public:
  omAnimBitReader(const uint8_t* data, uint32_t byteCount, uint32_t bitPosition = 0)
      : data_(data), byteCount_(byteCount), bitCount_(uint64_t{byteCount} * 8), position_(bitPosition) {}

  uint32_t Bit() {
    const uint32_t value = static_cast<uint32_t>(Peek() & 1);
    Skip(1);
    return value;
  }
  uint32_t Bits(uint32_t count) {  // count <= 32
    if (count == 0) return 0;
    const uint32_t raw = static_cast<uint32_t>(Peek() & ((uint64_t{1} << count) - 1));
    Skip(count);
    return Reverse(raw, count);
  }
  // A 15-bit zigzag number, -16384 to 16383.
  int32_t Z15();
  // Adaptive Exp-Golomb with parameter k and width cap; the prefix ends at
  // the first 0 bit (at the latest at the stream's end).
  uint32_t Aeg(uint32_t k, uint32_t cap) {
    // A code whose prefix and bits lie in the next 57 bits is read at once.
    const uint64_t bits = Peek();
    const uint32_t ones = static_cast<uint32_t>(__builtin_ctzll(~bits | (uint64_t{1} << 63)));
    if (ones >= 40 || k > cap) return AegSlow(k, cap);
    uint64_t sum;
    uint32_t j;
    if (k + ones <= cap) {
      sum = (uint64_t{1} << (k + ones)) - (uint64_t{1} << k);
      j = k + ones;
    } else {
      sum = (uint64_t{1} << cap) - (uint64_t{1} << k) + uint64_t{ones - (cap - k)} * (uint64_t{1} << cap);
      j = cap;
    }
    if (ones + 1 + j > 57 || j > 32) return AegSlow(k, cap);
    const uint32_t raw = static_cast<uint32_t>((bits >> (ones + 1)) & ((uint64_t{1} << j) - 1));
    Skip(ones + 1 + j);
    return static_cast<uint32_t>(sum + (j != 0 ? Reverse(raw, j) : 0));
  }
  // A 16-bit AEG(k, 15) value read as zigzag.
  int32_t Z16(uint32_t k);
  // count Z16(k) codes in a row into out, as count calls of Z16 read them;
  // codes that lie inside the stream are read from a word held in a
  // register.
  void Z16Run(uint32_t k, uint32_t count, int32_t* out);

  bool Overran() const { return overran_; }
  uint64_t Position() const { return position_; }

 private:
  // The first bit read is the most significant: the low count bits reversed.
  static uint32_t Reverse(uint32_t x, uint32_t count) {
    x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
    x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
    x = ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
    return __builtin_bswap32(x) >> (32 - count);
  }
  // The next bits from the position on, the next bit in bit 0, zeros past
  // the end; at least 57 of them valid.
  uint64_t Peek() const {
    const uint64_t byte = position_ / 8;
    if (byte + 8 > byteCount_) return PeekTail();
    uint64_t word;
    std::memcpy(&word, data_ + byte, 8);
    return word >> (position_ % 8);
  }
  uint64_t PeekTail() const;
  void Skip(uint32_t count) {
    position_ += count;
    if (position_ > bitCount_) overran_ = true;
  }
  uint32_t AegSlow(uint32_t k, uint32_t cap);

  const uint8_t* data_;
  uint64_t byteCount_;
  uint64_t bitCount_;
  uint64_t position_;
  bool overran_ = false;
};

// Zigzag of a 16-bit unsigned value: even u gives u / 2, odd -(u + 1) / 2.
inline int32_t omAnimZigzag16(uint32_t u) {
  u &= 0xFFFF;
  return (u & 1) != 0 ? -static_cast<int32_t>((u + 1) / 2) : static_cast<int32_t>(u / 2);
}

// A normalised value as stored: max(v, -1) x 32767 rounded to nearest (ties
// to even), saturated to 16 bits.
int16_t omAnimStoreKey(float value);

// Decodes one block's stream into keys (arrays sized by shape). Returns
// false when the stream ran past size bytes or a run of the key mask was
// empty: the arrays then hold what decoded as far as the data went.
bool omAnimDecodeBlock(const omAnimBlockShape& shape, const uint8_t* data, uint32_t size, const omAnimKeyArrays& keys);

// The decoded-block cache: the store of key-array sets it hands to blocks
// for decoding, the resident blocks that hold one, and the pending list of
// blocks queued by Acquire and Release (a lock-free stack linked through
// the blocks). Sets and blocks live in the resource arena.
//
// Threads: Acquire and Release on any thread; Drain on the thread that
// prepares the frame's animation; Evict on the resource thread (the store
// and the resident list sit under a lock).
class omAnimBlockCache {
 public:
  static constexpr uint32_t kStoreSets = 256;
  // A store set holds 32 frames of 64 rotation, 64 vector and 32 scalar
  // channels; a block needing more takes its own set from the arena.
  static constexpr uint32_t kSetBytes = 32 * (64 * 8 + 64 * 8 + 32 * 2);

  // The animation layer's cache, which the quantised samplers use: set by
  // the module's start-up, null before it and after its shutdown.
  static omAnimBlockCache* Layer();
  static void SetLayer(omAnimBlockCache* cache);

  omAnimBlockCache() = default;
  ~omAnimBlockCache();
  omAnimBlockCache(const omAnimBlockCache&) = delete;
  omAnimBlockCache& operator=(const omAnimBlockCache&) = delete;

  // Pushes block on the pending list.
  void Push(omAnimKeyBlock* block);
  // Takes every pending block off the list: one whose count is not zero
  // gets a key-array set, becomes resident and is handed to post (the
  // scheduler's decoding job; run inline when post is empty); one whose
  // count fell back to zero stays as it is.
  void Drain(const std::function<void(omAnimKeyBlock*)>& post = {});
  // The block leaves the pending list and gives its set back (its AnimationSet's
  // bulk part goes).
  void Evict(omAnimKeyBlock* block);

  uint32_t ResidentCount() const;
  uint32_t StoreSetsInUse() const;

 private:
  bool GiveSet(omAnimKeyBlock* block);
  void TakeSetBack(omAnimKeyBlock* block);

  std::atomic<uint32_t> pendingHead_{0};  // arena offset of the top block
  mutable std::mutex lock_;
  std::vector<uint32_t> freeSets_;  // offsets of store sets not in use
  uint32_t storeSets_ = 0;          // store sets made so far
  std::vector<omAnimKeyBlock*> resident_;
};
