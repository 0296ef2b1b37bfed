#include "src/core/input/input_control_ref.h"

#include <new>

InputControlRef::InputControlRef(const InputControlRef& other) : record_(other.record_) { AddRef(record_); }

InputControlRef& InputControlRef::operator=(const InputControlRef& other) {
  InputControlRecord* incoming = other.record_;
  AddRef(incoming);
  InputControlRecord* old = record_;
  record_ = nullptr;
  Release(old);
  record_ = incoming;
  return *this;
}

InputControlRecord* InputControlRef::NewRecord(const oStringA& name, InputControlOwner* owner) {
  void* memory = ::operator new(sizeof(InputControlRecord), std::nothrow);
  if (memory == nullptr) return nullptr;
  InputControlRecord* record = ::new (memory) InputControlRecord{{1}, name, owner};
  return record;
}

void InputControlRef::AddRef(InputControlRecord* record) {
  if (record != nullptr) record->refCount.fetch_add(1, std::memory_order_relaxed);
}

void InputControlRef::Release(InputControlRecord* record) {
  if (record == nullptr) return;
  if (record->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (record->owner != nullptr) record->owner->ForgetNamedRecord(record->name, record);
  record->~InputControlRecord();
  ::operator delete(record);
}
