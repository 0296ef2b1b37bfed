// oByteBuffer: shared byte arrays.
#include "src/core/text/byte_buffer.h"

#include <new>

#include "src/core/memory/allocator.h"

// The constructor adds its own reference, so a holder fresh from NewHolder goes from use count 0
// to 1 here.
oByteBuffer::oByteBuffer(oByteBufferHolder* holder) : holder_(holder) { AddRef(holder_); }

oByteBuffer::oByteBuffer(const oByteBuffer& other) : holder_(other.holder_) { AddRef(holder_); }

oByteBuffer& oByteBuffer::operator=(const oByteBuffer& other) {
  // Holders are compared, not objects: two buffers that already share one, self-assignment
  // included, need no count change.
  if (holder_ != other.holder_) {
    AddRef(other.holder_);
    ReleaseHolder(holder_);
    holder_ = other.holder_;
  }
  return *this;
}

// Takes over the source's reference without raising a count. If both buffers share a holder with
// use count 2, the release leaves 1, which the moved pointer then carries.
oByteBuffer& oByteBuffer::operator=(oByteBuffer&& other) noexcept {
  if (this != &other) {
    ReleaseHolder(holder_);
    holder_ = other.holder_;
    other.holder_ = nullptr;
  }
  return *this;
}

void oByteBuffer::AddRef(oByteBufferHolder* holder) {
  if (!holder) return;
  __atomic_add_fetch(&holder->useCount, 1, __ATOMIC_RELAXED);
  __atomic_add_fetch(&holder->secondCount, 1, __ATOMIC_RELAXED);
}

void oByteBuffer::ReleaseHolder(oByteBufferHolder* holder) {
  if (!holder) return;
  if (__atomic_sub_fetch(&holder->useCount, 1, __ATOMIC_ACQ_REL) != 0) {
    __atomic_sub_fetch(&holder->secondCount, 1, __ATOMIC_ACQ_REL);
    return;
  }
  // NewHolder built the array with placement new, so its destructor is called by hand before its
  // memory is freed. The holder goes last because it stores the array's pointer.
  holder->bytes->~oArray<uint8_t>();
  EngineHeapFree(holder->bytes);
  EngineHeapFree(holder);
}

void oByteBuffer::Release() {
  oByteBufferHolder* holder = holder_;
  // Clearing the member first means a second Release, or the destructor afterwards, finds null and
  // drops nothing.
  holder_ = nullptr;
  ReleaseHolder(holder);
}

oByteBufferHolder* oByteBuffer::NewHolder(const uint8_t* bytes, uint32_t count) {
  void* arrayMemory = EngineHeapAlloc(16, sizeof(oArray<uint8_t>), 0);
  if (!arrayMemory) return nullptr;
  oArray<uint8_t>* array = ::new (arrayMemory) oArray<uint8_t>();
  auto* holder = static_cast<oByteBufferHolder*>(EngineHeapAlloc(16, sizeof(oByteBufferHolder), 0));
  if (!holder || !array->CopyBytes(bytes, count)) {
    array->~oArray<uint8_t>();
    EngineHeapFree(arrayMemory);
    EngineHeapFree(holder);
    return nullptr;
  }
  holder->useCount = 0;
  holder->secondCount = 0;
  holder->bytes = array;
  return holder;
}

oByteBuffer oByteBuffer::FromString(const oStringA& string) {
  return oByteBuffer(
      NewHolder(reinterpret_cast<const uint8_t*>(string.Text()), static_cast<uint32_t>(string.Length())));
}

oByteBuffer oByteBuffer::Clone() const {
  if (!holder_) return oByteBuffer();
  return oByteBuffer(NewHolder(holder_->bytes->Data(), holder_->bytes->Count()));
}
