// Named counted handles: the input system hands out its controls as
// InputControlRef, one pointer to a shared record {reference count, name,
// owner}. The last release tells the owner to forget the record, then frees
// it.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/text/string.h"

struct InputControlRecord;

// The object that hands out named records and keeps them by name.
class InputControlOwner {
 public:
  virtual ~InputControlOwner() = default;
  // Called once a record's last reference is released, before it is freed.
  virtual void ForgetNamedRecord(const oStringA& name, InputControlRecord* record) = 0;
};

struct InputControlRecord {
  std::atomic<int32_t> refCount;
  oStringA name;
  InputControlOwner* owner;
};

class InputControlRef {
 public:
  InputControlRef() = default;
  // Adopts a record that already carries this handle's reference.
  explicit InputControlRef(InputControlRecord* record) : record_(record) {}
  InputControlRef(const InputControlRef& other);
  ~InputControlRef() { Release(record_); }

  // Adds a reference to the other record first, then releases the old one,
  // so self-assignment is safe.
  InputControlRef& operator=(const InputControlRef& other);

  InputControlRecord* Record() const { return record_; }

  // Builds a record with one reference (operator new); null when memory ran
  // out.
  static InputControlRecord* NewRecord(const oStringA& name, InputControlOwner* owner);

 private:
  static void AddRef(InputControlRecord* record);
  // The release that brings the count to 0 calls the owner's
  // ForgetNamedRecord, releases the name and frees the record.
  static void Release(InputControlRecord* record);

  InputControlRecord* record_ = nullptr;
};
