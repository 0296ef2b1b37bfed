// Named input controls: the input system hands out its controls as
// InputControlRef, one pointer to a shared InputControl {reference count,
// name, owner, this frame's value, presses, held time and down flag, and the
// previous frame's four}. Readers use the fields directly; writers combine
// values by magnitude (WriteValue).
//
// Counting: copies add a reference (the count changes atomically). The
// release that would take the count from 1 to 0 takes the owner's lock,
// drops the count and, when it reached 0, has the owner forget the record
// under that same lock before the record is freed; so an owner that hands
// out records under its lock never hands out one that is being freed, and
// never revives a record at count 0. Any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/text/string.h"

struct InputControl;

// The object that hands out named records and keeps them by name.
class InputControlOwner {
 public:
  virtual ~InputControlOwner() = default;
  // The lock under which the owner finds and hands out records.
  virtual void LockControls() = 0;
  virtual void UnlockControls() = 0;
  // Called under that lock once a record's last reference is released,
  // before it is freed.
  virtual void ForgetNamedRecord(const oStringA& name, InputControl* record) = 0;
};

struct InputControl {
  std::atomic<int32_t> refCount;
  oStringA name;
  InputControlOwner* owner;
  // This frame.
  float value = 0.0f;
  int32_t presses = 0;
  float heldTime = 0.0f;
  uint8_t down = 0;
  // The previous frame.
  float prevValue = 0.0f;
  int32_t prevPresses = 0;
  float prevHeldTime = 0.0f;
  uint8_t prevDown = 0;

  // The write rule of several writers in one frame: the value of largest
  // magnitude wins, the first written at equal magnitude.
  void WriteValue(float v) {
    if ((v < 0.0f ? -v : v) > (value < 0.0f ? -value : value)) value = v;
  }
  // The frame's start: the current fields become the previous ones and are
  // cleared.
  void BeginFrame() {
    prevValue = value;
    prevPresses = presses;
    prevHeldTime = heldTime;
    prevDown = down;
    value = 0.0f;
    presses = 0;
    heldTime = 0.0f;
    down = 0;
  }
};

// The name other code knows the record by.
using InputControlRecord = InputControl;

class InputControlRef {
 public:
  InputControlRef() = default;
  // Adopts a record that already carries this handle's reference.
  explicit InputControlRef(InputControl* record) : record_(record) {}
  InputControlRef(const InputControlRef& other);
  InputControlRef(InputControlRef&& other) noexcept : record_(other.record_) { other.record_ = nullptr; }
  ~InputControlRef() { Release(record_); }

  // Adds a reference to the other record first, then releases the old one,
  // so self-assignment is safe.
  InputControlRef& operator=(const InputControlRef& other);
  InputControlRef& operator=(InputControlRef&& other) noexcept;

  InputControl* Record() const { return record_; }
  InputControl* operator->() const { return record_; }
  explicit operator bool() const { return record_ != nullptr; }
  // Drops the reference (the handle becomes empty).
  void Reset();

  // Builds a record with one reference (operator new); null when memory ran
  // out.
  static InputControl* NewRecord(const oStringA& name, InputControlOwner* owner);
  // Adds one reference to a record the caller reached under the owner's
  // lock (a record it found in its table).
  static void AddRef(InputControl* record);

 private:
  // The release that brings the count to 0 (under the owner's lock) makes
  // the owner forget the record, releases the name and frees it.
  static void Release(InputControl* record);

  InputControl* record_ = nullptr;
};
