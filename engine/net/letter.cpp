#include "engine/net/letter.h"

#include <new>

#include "engine/net/machine.h"
#include "engine/net/net_pools.h"
#include "engine/net/transport.h"
#include "src/core/serialisation/type_id.h"

namespace oNet2 {

uint32_t Letter::PoolElementSize() { return static_cast<uint32_t>(sizeof(Letter)); }

Letter* Letter::Create(uint32_t id, LetterKind kind, const uint32_t* words, uint32_t bits) {
  void* memory = NetPools::AllocLetter();
  if (memory == nullptr) return nullptr;
  Letter* letter = ::new (memory) Letter();
  letter->id_ = id;
  letter->kind_ = kind;
  if (bits != 0) {
    if (!letter->bits_.Resize(bits)) {
      letter->~Letter();
      NetPools::FreeLetter(memory);
      return nullptr;
    }
    const uint32_t wordCount = (bits + 31) / 32;
    for (uint32_t i = 0; i < wordCount; ++i) letter->bits_.Words()[i] = words[i];
    if ((bits & 31) != 0) letter->bits_.Words()[wordCount - 1] &= (1u << (bits & 31)) - 1u;
  }
  return letter;
}

void Letter::Release() {
  if (refCount_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  this->~Letter();
  NetPools::FreeLetter(this);
}

LetterRef& LetterRef::operator=(const LetterRef& other) {
  if (other.letter_ != nullptr) other.letter_->AddRef();
  Reset();
  letter_ = other.letter_;
  return *this;
}

void LetterRef::Reset() {
  if (letter_ != nullptr) letter_->Release();
  letter_ = nullptr;
}

LetterWriter::LetterWriter(const LetterClass& letterClass, Machine* target)
    : oBitStream(words_, kCapacityBits), class_(letterClass) {
  context_.fixedLayout = false;
  context_.origin = target;
  Transport& transport = letterClass.GetTransport();
  SetPendingWidth(transport.LetterIdWidth()).WriteUInt32(letterClass.Id());
  framed_ = letterClass.Id() != 0 && target != nullptr && transport.GetConfig().sentinelsEnabled;
  if (framed_) {
    lengthPosition_ = Position();
    SetPendingWidth(LetterClass::kSentinelLengthBits).WriteUInt32(0);
  }
}

void* LetterWriter::FindInterface(InterfaceId id) {
  if (id == InterfaceIdOf<MachineContext>()) return &context_;
  return oBitStream::FindInterface(id);
}

bool LetterWriter::Reserve(uint32_t n) {
  if (position_ + n > size_) overflowed_ = true;
  return true;
}

LetterRef LetterWriter::Finish() {
  if (framed_) {
    const uint32_t bodyEnd = Position();
    const uint32_t body = bodyEnd - (lengthPosition_ + LetterClass::kSentinelLengthBits);
    BitWriter::WriteBits(words_, lengthPosition_, body, LetterClass::kSentinelLengthBits);
    SetPendingWidth(LetterClass::kSentinelTrailerBits).WriteUInt32(LetterClass::kSentinelTrailer);
    framed_ = false;
  }
  if (overflowed_) return LetterRef();
  return LetterRef(Letter::Create(class_.Id(), class_.Kind(), words_, Position()));
}

}  // namespace oNet2
