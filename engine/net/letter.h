// Letter: a finished letter (its bits, id and kind) taken from the
// process-wide letter pool, shared by counted LetterRef handles; and
// LetterWriter, the bit writer a LetterClass opens to build one for a target
// machine (letter id first, sentinel framing when the target uses it).
//
// Letters are immutable once finished and may be shared between threads; the
// count is atomic. A writer belongs to one thread. Writes past the writer's
// 12000 bits are dropped and mark the writer overflowed; Finish then answers
// no letter.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/net/letter_class.h"
#include "src/core/serialisation/bit_stream.h"

namespace oNet2 {

class Machine;
class Transport;

class Letter {
 public:
  // The pool element: one Letter.
  static uint32_t PoolElementSize();
  // A new letter from the pool with room for `bits` bits (count 1); null when
  // memory ran out or no transport exists.
  static Letter* Create(uint32_t id, LetterKind kind, const uint32_t* words, uint32_t bits);

  void AddRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }
  void Release();

  uint32_t Id() const { return id_; }
  LetterKind Kind() const { return kind_; }
  uint32_t SizeInBits() const { return bits_.Count(); }
  const uint32_t* Words() const { return bits_.Words(); }
  bool MayBeFragmented() const { return mayBeFragmented_; }
  void SetMayBeFragmented(bool value) { mayBeFragmented_ = value; }
  int32_t RefCount() const { return refCount_.load(); }

 private:
  Letter() = default;
  ~Letter() = default;

  std::atomic<int32_t> refCount_{1};
  oBitField bits_;
  uint32_t id_ = 0;
  LetterKind kind_ = Unreliable;
  bool mayBeFragmented_ = true;
};

// A counted reference to a letter.
class LetterRef {
 public:
  LetterRef() = default;
  // Adopts one reference.
  explicit LetterRef(Letter* letter) : letter_(letter) {}
  LetterRef(const LetterRef& other) : letter_(other.letter_) {
    if (letter_ != nullptr) letter_->AddRef();
  }
  LetterRef& operator=(const LetterRef& other);
  ~LetterRef() { Reset(); }
  void Reset();
  Letter* Get() const { return letter_; }
  Letter* operator->() const { return letter_; }
  explicit operator bool() const { return letter_ != nullptr; }

 private:
  Letter* letter_ = nullptr;
};

// The machine context a stream gives machine-handle readers and writers.
struct MachineContext {
  bool fixedLayout = false;
  Machine* origin = nullptr;
};

class LetterWriter : public oBitStream {
 public:
  static constexpr uint32_t kCapacityBits = 12000;

  // Writes the id in the transport's letter-id width, then the sentinel
  // placeholder when the target machine uses sentinel framing (id not 0).
  LetterWriter(const LetterClass& letterClass, Machine* target);
  ~LetterWriter() override = default;

  void* FindInterface(InterfaceId id) override;
  bool Reserve(uint32_t n) override;

  // Closes the framing and answers the finished letter (null on overflow or
  // when memory ran out).
  LetterRef Finish();
  bool Overflowed() const { return overflowed_; }

 private:
  uint32_t words_[(kCapacityBits + 31) / 32] = {};
  const LetterClass& class_;
  MachineContext context_;
  uint32_t lengthPosition_ = 0;
  bool framed_ = false;
  bool overflowed_ = false;
};

}  // namespace oNet2
