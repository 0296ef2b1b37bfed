#include "src/core/input/input_control_ref.h"

#include <new>

InputControlRef::InputControlRef(const InputControlRef& other) : record_(other.record_) { AddRef(record_); }

InputControlRef& InputControlRef::operator=(const InputControlRef& other) {
  InputControl* incoming = other.record_;
  AddRef(incoming);
  InputControl* old = record_;
  record_ = incoming;
  Release(old);
  return *this;
}

InputControlRef& InputControlRef::operator=(InputControlRef&& other) noexcept {
  if (this == &other) return *this;
  InputControl* old = record_;
  record_ = other.record_;
  other.record_ = nullptr;
  Release(old);
  return *this;
}

void InputControlRef::Reset() {
  InputControl* old = record_;
  record_ = nullptr;
  Release(old);
}

InputControl* InputControlRef::NewRecord(const oStringA& name, InputControlOwner* owner) {
  void* memory = ::operator new(sizeof(InputControl), std::nothrow);
  if (memory == nullptr) return nullptr;
  InputControl* record = ::new (memory) InputControl{{1}, name, owner};
  return record;
}

void InputControlRef::AddRef(InputControl* record) {
  if (record != nullptr) record->refCount.fetch_add(1, std::memory_order_relaxed);
}

void InputControlRef::Release(InputControl* record) {
  if (record == nullptr) return;
  // Releases that leave references behind need no lock.
  int32_t count = record->refCount.load(std::memory_order_relaxed);
  while (count > 1) {
    if (record->refCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) return;
  }
  if (count <= 0) return;
  InputControlOwner* owner = record->owner;
  if (owner != nullptr) owner->LockControls();
  const bool last = record->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1;
  if (last && owner != nullptr) owner->ForgetNamedRecord(record->name, record);
  if (owner != nullptr) owner->UnlockControls();
  if (!last) return;
  record->~InputControl();
  ::operator delete(record);
}
