#include "engine/animation/anim_key_block.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/animation/anim_log.h"
#include "src/core/memory/resource_arena.h"

namespace {

constexpr float kStart = 1.0f / 16383.0f;
constexpr float kTwoPi = 6.28318530717958647692f;

// The mask bits of the animated channels of one block: alternating runs
// from a start value, each run length AEG(k, 31) with the parameter of its
// value.
class KeyMaskReader {
 public:
  KeyMaskReader(const uint8_t* data, uint32_t size, uint32_t bitPosition) : reader_(data, size, bitPosition) {}

  void ReadHeader() {
    startValue_ = reader_.Bit();
    const uint32_t runs = reader_.Bits(16);
    if (runs != 0) {
      kStartValue_ = reader_.Bits(4);
      kOtherValue_ = reader_.Bits(4);
    }
    value_ = startValue_ ^ 1;
  }

  uint32_t Next() {
    if (left_ == 0) {
      value_ ^= 1;
      left_ = reader_.Aeg(value_ == startValue_ ? kStartValue_ : kOtherValue_, 31);
      // A run is at least one bit long: an empty run is corrupt data, read
      // as one bit so the walk always moves on.
      if (left_ == 0) {
        emptyRun_ = true;
        left_ = 1;
      }
    }
    --left_;
    return value_;
  }

  bool Faulty() const { return reader_.Overran() || emptyRun_; }

 private:
  omAnimBitReader reader_;
  uint32_t startValue_ = 0;
  uint32_t kStartValue_ = 0;
  uint32_t kOtherValue_ = 0;
  uint32_t value_ = 0;
  uint32_t left_ = 0;
  bool emptyRun_ = false;
};

// The per-channel tables, on the stack: a key list and up to 3 code lists.
struct ChannelKeys {
  bool isKey[32] = {};
  int32_t codes[3][32] = {};  // Z16 code by frame, 0 outside the list
  uint32_t keyCount = 0;
};

struct Decoder {
  omAnimBitReader& main;
  KeyMaskReader* mask;  // null for a one-frame block
  uint32_t frames;

  void ReadKeyList(ChannelKeys& keys) {
    if (mask == nullptr) return;
    for (uint32_t f = 1; f < frames; ++f) {
      if (mask->Next() != 0) {
        keys.isKey[f] = true;
        ++keys.keyCount;
      }
    }
  }

  // One code list: 4 bits k, then a Z16 code for each key frame.
  void ReadCodes(ChannelKeys& keys, int32_t* codes) {
    const uint32_t k = main.Bits(4);
    for (uint32_t f = 1; f < frames; ++f) {
      if (keys.isKey[f]) codes[f] = main.Z16(k);
    }
  }

  void Scalar(int16_t* out, uint32_t count) {
    const float s0 = static_cast<float>(main.Z15()) * kStart;
    const bool animated = main.Bit() != 0;
    out[0] = omAnimStoreKey(s0);
    if (!animated) {
      for (uint32_t f = 1; f < frames; ++f) out[f * count] = out[0];
      return;
    }
    ChannelKeys keys;
    ReadKeyList(keys);
    ReadCodes(keys, keys.codes[0]);
    float v = s0;
    float w = 0.0f;
    for (uint32_t f = 1; f < frames; ++f) {
      if (keys.isKey[f]) {
        const float d = static_cast<float>(keys.codes[0][f]) * kStart;
        const float p = std::clamp(v + w, -1.0f, 1.0f);
        w += d;
        v = p + d;
      } else {
        w = 0.0f;
      }
      out[f * count] = omAnimStoreKey(v);
    }
  }

  // The 3 moving bits; the key list and codes when any is set.
  uint32_t Moving(ChannelKeys& keys) {
    const uint32_t moving = main.Bits(3);  // x is the first bit read
    if (moving == 0) return 0;
    ReadKeyList(keys);
    for (uint32_t axis = 0; axis < 3; ++axis) {
      if ((moving & (4u >> axis)) != 0) ReadCodes(keys, keys.codes[axis]);
    }
    return moving;
  }

  void Vector(int16_t* out, uint32_t count) {
    float start[3];
    for (float& s : start) s = static_cast<float>(main.Z15()) * kStart;
    auto store = [&](uint32_t f, const float* v) {
      int16_t* entry = out + 4 * (f * count);
      for (int i = 0; i < 3; ++i) entry[i] = omAnimStoreKey(v[i]);
      entry[3] = 32767;
    };
    store(0, start);
    ChannelKeys keys;
    if (Moving(keys) == 0) {
      for (uint32_t f = 1; f < frames; ++f) store(f, start);
      return;
    }
    float b[3] = {start[0], start[1], start[2]};
    float c[3] = {};
    float p[3] = {};
    float last[3] = {start[0], start[1], start[2]};
    for (uint32_t f = 1; f < frames; ++f) {
      if (keys.isKey[f]) {
        for (int i = 0; i < 3; ++i) {
          const float d = static_cast<float>(keys.codes[i][f]) * kStart;
          const float v = c[i] - p[i];
          const float n = std::clamp(b[i] + c[i] + v, -1.0f, 1.0f) + d;
          p[i] = c[i];
          c[i] = c[i] + v + d;
          b[i] = n;
          last[i] = n;
        }
      } else {
        for (int i = 0; i < 3; ++i) {
          b[i] = last[i];
          c[i] = 0.0f;
          p[i] = 0.0f;
        }
      }
      store(f, last);
    }
  }

  void Rotation(int16_t* out, uint32_t count, uint16_t stepScale) {
    float r[3];
    for (float& x : r) x = static_cast<float>(main.Z15()) * kTwoPi / 16383.0f;
    const float angle = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    float q0[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (angle > 0x1p-23f) {
      const float s = std::sin(angle * 0.5f) / angle;
      q0[0] = r[0] * s;
      q0[1] = r[1] * s;
      q0[2] = r[2] * s;
      q0[3] = std::cos(angle * 0.5f);
    }
    auto store = [&](uint32_t f, const float* q) {
      int16_t* entry = out + 4 * (f * count);
      for (int i = 0; i < 4; ++i) entry[i] = omAnimStoreKey(q[i]);
    };
    store(0, q0);
    ChannelKeys keys;
    if (Moving(keys) == 0) {
      for (uint32_t f = 1; f < frames; ++f) store(f, q0);
      return;
    }
    const float sign = q0[3] < 0.0f ? -1.0f : 1.0f;
    float ref[4] = {q0[0] * sign, q0[1] * sign, q0[2] * sign, q0[3] * sign};
    float a[3] = {};
    float step = kStart;
    float last[4] = {q0[0], q0[1], q0[2], q0[3]};
    for (uint32_t f = 1; f < frames; ++f) {
      if (keys.isKey[f]) {
        float e[3];
        for (int i = 0; i < 3; ++i) e[i] = a[i] + step * static_cast<float>(keys.codes[i][f]);
        const float w = std::sqrt(std::max(0.0f, 1.0f - (e[0] * e[0] + e[1] * e[1] + e[2] * e[2])));
        // ref (x) (e, w), ref on the left.
        float q[4] = {
            ref[3] * e[0] + ref[0] * w + ref[1] * e[2] - ref[2] * e[1],
            ref[3] * e[1] - ref[0] * e[2] + ref[1] * w + ref[2] * e[0],
            ref[3] * e[2] + ref[0] * e[1] - ref[1] * e[0] + ref[2] * w,
            ref[3] * w - ref[0] * e[0] - ref[1] * e[1] - ref[2] * e[2],
        };
        const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        bool finite = true;
        for (float& x : q) {
          x /= length;
          finite = finite && std::isfinite(x);
        }
        if (!finite) {
          q[0] = q[1] = q[2] = 0.0f;
          q[3] = 1.0f;
        }
        for (int i = 0; i < 3; ++i) a[i] = std::clamp(e[i], -1.0f, 1.0f);
        const float m = std::min(std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]), 1.0f);
        step = (m > 0.0f && m < 0.5f) ? 1.0f / std::clamp(static_cast<float>(stepScale) / m, 128.0f, 16383.0f) : kStart;
        for (int i = 0; i < 4; ++i) ref[i] = last[i] = q[i];
      } else {
        a[0] = a[1] = a[2] = 0.0f;
        step = kStart;
        for (int i = 0; i < 4; ++i) ref[i] = last[i];
      }
      store(f, last);
    }
  }
};

}  // namespace

omAnimBlockShape omAnimBlockShape::Of(const omAnimQuantInfo& info, uint32_t index) {
  omAnimBlockShape shape;
  const int64_t left = int64_t{info.frameCount} - int64_t{index} * 32;
  if (left <= 0) return shape;
  shape.frames = static_cast<uint32_t>(std::min<int64_t>(left, 32));
  shape.vectorCount = static_cast<uint32_t>(std::max(info.vectorCount, 0));
  shape.rotationCount = static_cast<uint32_t>(std::max(info.rotationCount, 0));
  shape.scalarCount = info.scalarCount;
  shape.scaleCount = info.scaleCount;
  shape.rotationStepScale = info.rotationStepScale;
  return shape;
}

uint64_t omAnimBitReader::PeekTail() const {
  const uint64_t byte = position_ / 8;
  if (byte >= byteCount_) return 0;
  uint64_t word = 0;
  for (uint64_t i = byte; i < byteCount_; ++i) word |= uint64_t{data_[i]} << (8 * (i - byte));
  return word >> (position_ % 8);
}

int32_t omAnimBitReader::Z15() {
  const uint32_t v = Bits(15);
  return (v & 1) != 0 ? -static_cast<int32_t>((v + 1) / 2) : static_cast<int32_t>(v / 2);
}

uint32_t omAnimBitReader::AegSlow(uint32_t k, uint32_t cap) {
  uint32_t j = k;
  uint64_t step = uint64_t{1} << k;
  uint64_t sum = 0;
  // The prefix's ones, a word at a time; past the end Peek gives zeros, so
  // the prefix ends there at the latest.
  for (;;) {
    const uint64_t bits = Peek();
    const uint32_t ones = bits == ~uint64_t{0} ? 64 : static_cast<uint32_t>(__builtin_ctzll(~bits));
    const uint32_t counted = ones > 56 ? 56 : ones;
    for (uint32_t i = 0; i < counted; ++i) {
      sum += step;
      if (j < cap) {
        step <<= 1;
        ++j;
      }
    }
    Skip(counted);
    if (counted == ones) break;
  }
  Skip(1);  // the 0 that ends the prefix
  return static_cast<uint32_t>(sum + Bits(std::min(j, 32u)));
}

int32_t omAnimBitReader::Z16(uint32_t k) { return omAnimZigzag16(Aeg(k, 15)); }

int16_t omAnimStoreKey(float value) {
  const float scaled = std::max(value, -1.0f) * 32767.0f;  // NaN stays NaN
  if (!(scaled < 32767.0f)) return 32767;
  // scaled lies in [-32767, 32767): adding and taking away 1.5 x 2^23
  // rounds it to the nearest integer, ties to even, without a library call.
  const float rounded = (scaled + 12582912.0f) - 12582912.0f;
  return static_cast<int16_t>(rounded);
}

bool omAnimDecodeBlock(const omAnimBlockShape& shape, const uint8_t* data, uint32_t size, const omAnimKeyArrays& keys) {
  const uint32_t frames = std::clamp(shape.frames, 1u, 32u);
  omAnimBitReader main(data, size);
  const uint32_t maskOffset = main.Bits(16);
  KeyMaskReader maskReader(data, size, maskOffset * 8);
  KeyMaskReader* mask = nullptr;
  if (frames > 1) {
    maskReader.ReadHeader();
    mask = &maskReader;
  }
  Decoder decoder{main, mask, frames};
  for (uint32_t c = 0; c < shape.vectorCount; ++c) decoder.Vector(keys.vectors + 4 * c, shape.vectorCount);
  for (uint32_t c = 0; c < shape.rotationCount; ++c)
    decoder.Rotation(keys.rotations + 4 * c, shape.rotationCount, shape.rotationStepScale);
  for (uint32_t c = 0; c < shape.scalarCount; ++c) decoder.Scalar(keys.scalars + c, shape.scalarCount);
  for (uint32_t c = 0; c < shape.scaleCount; ++c) decoder.Vector(keys.scaleVectors + 4 * c, shape.scaleCount);
  for (uint32_t c = 0; c < shape.scaleCount; ++c)
    decoder.Rotation(keys.scaleRotations + 4 * c, shape.scaleCount, shape.rotationStepScale);
  const bool whole = !main.Overran() && (mask == nullptr || !mask->Faulty());
  if (!whole) AnimLog("key block: stream of %u bytes is corrupt or runs past its end; decoded as far as it goes", size);
  return whole;
}

namespace {

constexpr uint32_t kHeapSet = 0x1;  // the slot's set came from the arena's heap, not the store

uint32_t Align16(uint32_t bytes) { return (bytes + 15) & ~15u; }

// The bytes of each of the five arrays of a block of shape.
void ArrayBytes(const omAnimBlockShape& shape, uint32_t (&bytes)[5]) {
  bytes[0] = Align16(8 * shape.frames * shape.rotationCount);
  bytes[1] = Align16(8 * shape.frames * shape.vectorCount);
  bytes[2] = Align16(8 * shape.frames * shape.scaleCount);
  bytes[3] = Align16(8 * shape.frames * shape.scaleCount);
  bytes[4] = Align16(2 * shape.frames * shape.scalarCount);
}

uint32_t* Slots(omAnimKeyBlock* block) { return &block->rotationKeys; }

void QueueBlock(omAnimKeyBlock* block, omAnimBlockCache* cache) {
  std::atomic_ref<uint32_t> state(block->state);
  for (;;) {
    uint32_t seen = state.load();
    if ((seen & (omAnimKeyBlock::kResident | omAnimKeyBlock::kQueued)) != 0) return;
    if (state.compare_exchange_weak(seen, seen | omAnimKeyBlock::kQueued)) {
      cache->Push(block);
      return;
    }
  }
}

omAnimBlockShape ShapeOf(const omAnimKeyBlock* block) {
  const omAnimQuantInfo* info = block->owner.Get();
  if (info == nullptr || info->blocks.Get() == nullptr) return {};
  return omAnimBlockShape::Of(*info, static_cast<uint32_t>(block - info->blocks.Get()));
}

}  // namespace

void omAnimKeyBlock::Acquire(omAnimKeyBlock* block, omAnimBlockCache* cache) {
  if (block == nullptr) return;
  if (std::atomic_ref<int32_t>(block->refCount).fetch_add(1) == 0 && cache != nullptr) QueueBlock(block, cache);
}

void omAnimKeyBlock::Release(omAnimKeyBlock* block, omAnimBlockCache* cache) {
  if (block == nullptr) return;
  if (std::atomic_ref<int32_t>(block->refCount).fetch_sub(1) == 1 && cache != nullptr) QueueBlock(block, cache);
}

const int16_t* omAnimKeyBlock::Keys(uint32_t slot) const {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr || (slot & ~kHeapSet) == 0) return nullptr;
  return static_cast<const int16_t*>(arena->PointerAt(slot & ~kHeapSet));
}

void omAnimKeyBlock::Decode() {
  const omAnimBlockShape shape = ShapeOf(this);
  if (shape.frames != 0 && data.Get() != nullptr) {
    omAnimKeyArrays keys;
    keys.rotations = const_cast<int16_t*>(Keys(rotationKeys));
    keys.vectors = const_cast<int16_t*>(Keys(vectorKeys));
    keys.scaleVectors = const_cast<int16_t*>(Keys(scaleVectorKeys));
    keys.scaleRotations = const_cast<int16_t*>(Keys(scaleRotationKeys));
    keys.scalars = const_cast<int16_t*>(Keys(scalarKeys));
    omAnimDecodeBlock(shape, data.Get(), compressedSize, keys);
  }
  std::atomic_ref<uint32_t>(state).fetch_or(kDecoded);
}

namespace {
std::atomic<omAnimBlockCache*> gLayerCache{nullptr};
}  // namespace

omAnimBlockCache* omAnimBlockCache::Layer() { return gLayerCache.load(); }
void omAnimBlockCache::SetLayer(omAnimBlockCache* cache) { gLayerCache.store(cache); }

omAnimBlockCache::~omAnimBlockCache() {
  std::lock_guard<std::mutex> guard(lock_);
  while (!resident_.empty()) TakeSetBack(resident_.back());
  if (ResourceArena* arena = ResourceArena::Get()) {
    for (uint32_t set : freeSets_) arena->Free(arena->PointerAt(set));
  }
}

void omAnimBlockCache::Push(omAnimKeyBlock* block) {
  const uint32_t offset = ResourceArena::Get()->OffsetOf(block);
  uint32_t head = pendingHead_.load();
  do {
    block->nextPending = head;
  } while (!pendingHead_.compare_exchange_weak(head, offset));
}

void omAnimBlockCache::Drain(const std::function<void(omAnimKeyBlock*)>& post) {
  std::lock_guard<std::mutex> guard(lock_);
  ResourceArena* arena = ResourceArena::Get();
  for (uint32_t offset = pendingHead_.exchange(0); offset != 0;) {
    auto* block = static_cast<omAnimKeyBlock*>(arena->PointerAt(offset));
    offset = block->nextPending;
    block->nextPending = 0;
    std::atomic_ref<uint32_t> state(block->state);
    state.fetch_and(~omAnimKeyBlock::kQueued);
    if (std::atomic_ref<int32_t>(block->refCount).load() == 0 || (state.load() & omAnimKeyBlock::kResident) != 0) {
      continue;
    }
    if (!GiveSet(block)) continue;
    if (post) {
      post(block);
    } else {
      block->Decode();
    }
  }
}

void omAnimBlockCache::Evict(omAnimKeyBlock* block) {
  std::lock_guard<std::mutex> guard(lock_);
  std::atomic_ref<uint32_t> state(block->state);
  if ((state.load() & omAnimKeyBlock::kQueued) != 0) {
    // Take the whole list and push back every block but this one.
    ResourceArena* arena = ResourceArena::Get();
    for (uint32_t offset = pendingHead_.exchange(0); offset != 0;) {
      auto* queued = static_cast<omAnimKeyBlock*>(arena->PointerAt(offset));
      offset = queued->nextPending;
      if (queued != block) Push(queued);
    }
    block->nextPending = 0;
    state.fetch_and(~omAnimKeyBlock::kQueued);
  }
  if ((state.load() & omAnimKeyBlock::kResident) != 0) TakeSetBack(block);
}

uint32_t omAnimBlockCache::ResidentCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<uint32_t>(resident_.size());
}

uint32_t omAnimBlockCache::StoreSetsInUse() const {
  std::lock_guard<std::mutex> guard(lock_);
  return storeSets_ - static_cast<uint32_t>(freeSets_.size());
}

bool omAnimBlockCache::GiveSet(omAnimKeyBlock* block) {
  ResourceArena* arena = ResourceArena::Get();
  uint32_t bytes[5];
  ArrayBytes(ShapeOf(block), bytes);
  const uint32_t total = bytes[0] + bytes[1] + bytes[2] + bytes[3] + bytes[4];
  uint32_t set = 0;
  uint32_t flag = 0;
  if (total <= kSetBytes) {
    if (freeSets_.empty() && storeSets_ == kStoreSets) {
      // The store is spent: take a set back from a resident block no
      // sampler needs.
      for (omAnimKeyBlock* held : resident_) {
        if (std::atomic_ref<int32_t>(held->refCount).load() == 0 && (Slots(held)[0] & kHeapSet) == 0) {
          TakeSetBack(held);
          break;
        }
      }
    }
    if (!freeSets_.empty()) {
      set = freeSets_.back();
      freeSets_.pop_back();
    } else if (storeSets_ < kStoreSets) {
      set = arena->OffsetOf(arena->Allocate(kSetBytes));
      if (set != 0) ++storeSets_;
    }
  }
  if (set == 0) {
    set = arena->OffsetOf(arena->Allocate(total != 0 ? total : 16));
    flag = kHeapSet;
  }
  if (set == 0) {
    AnimLog("key block: no room for a decoded set of %u bytes", total);
    return false;
  }
  uint32_t* slots = Slots(block);
  uint32_t at = set;
  for (int i = 0; i < 5; ++i) {
    slots[i] = bytes[i] != 0 ? (at | flag) : 0;
    at += bytes[i];
  }
  // A set's base is kept in the first slot even when the rotations are empty.
  slots[0] = set | flag;
  std::atomic_ref<uint32_t>(block->state).fetch_or(omAnimKeyBlock::kResident);
  resident_.push_back(block);
  return true;
}

void omAnimBlockCache::TakeSetBack(omAnimKeyBlock* block) {
  uint32_t* slots = Slots(block);
  const uint32_t set = slots[0] & ~kHeapSet;
  if ((slots[0] & kHeapSet) != 0) {
    ResourceArena::Get()->Free(ResourceArena::Get()->PointerAt(set));
  } else if (set != 0) {
    freeSets_.push_back(set);
  }
  for (int i = 0; i < 5; ++i) slots[i] = 0;
  std::atomic_ref<uint32_t>(block->state).fetch_and(~(omAnimKeyBlock::kResident | omAnimKeyBlock::kDecoded));
  resident_.erase(std::find(resident_.begin(), resident_.end(), block));
}
