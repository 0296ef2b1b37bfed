// Activity: a small piece of behaviour that a state machine or a container
// creates from a definition (a factory key and a parameter block), starts,
// polls and stops. Its operations in slot order: deleting destructor
// (Destroy), TypeName, IsReadyToStart, Start, OnEnterBegins, OnStarted,
// IsBlocking, GetFloat, GetInt, OnStopping, OnLeaveEnds, Stop,
// IsReadyToDestroy. Starting calls Start, OnEnterBegins, OnStarted;
// stopping OnStopping, OnLeaveEnds, Stop. The defaults: ready to start, not
// blocking, ready to destroy, the float of the base (a transition's
// progress while its state is entered or left), int 0.
//
// Data: parameter N is the N-th 32-bit word after the block's first word
// (which names the factory). An activity made without a block reads its
// class's default block. Reading a parameter beyond the block gives 0.
// A parameter that points at a record, a table or a text is read through
// DataRecord / DataTable / DataText, which answer it only when it lies wholly
// inside the activity's data: the span its owner loaded it in when that
// span holds the block, the block's own words otherwise. A slot elsewhere
// in the arena may name memory that is not even committed.
//
// Activities are made by their ActivityType's factory into its pool and
// live on the game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity_owner.h"
#include "engine/objects/readiness_reporter.h"

class ActivityFactory;
struct StateRecord;

// The readers of Activity's data over a span of its own, for code that works
// on an activity's data away from the activity: the bytes at an arena slot
// when [slot, slot + bytes) lies inside the span and the slot is a multiple
// of alignment, and the text at a slot when its terminator lies inside the
// span; null for slot 0 or anything that leaves the span.
const void* ActivityDataAt(const ActivityDataSpan& data, uint32_t slot, uint64_t bytes, uint32_t alignment = 1);
const char* ActivityDataTextAt(const ActivityDataSpan& data, uint32_t slot);

class Activity {
 public:
  Activity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  virtual ~Activity() = default;
  Activity(const Activity&) = delete;
  Activity& operator=(const Activity&) = delete;

  // Destroys the activity and gives its storage back to its pool.
  void Destroy();
  // The exact class name.
  virtual const char* TypeName() const;
  virtual bool IsReadyToStart(ReadinessReporter&) { return true; }
  virtual void Start() {}
  virtual void OnEnterBegins() {}
  virtual void OnStarted() {}
  virtual bool IsBlocking() const { return false; }
  virtual float GetFloat() const { return float_; }
  virtual int32_t GetInt() const { return 0; }
  virtual void OnStopping() {}
  virtual void OnLeaveEnds() {}
  virtual void Stop() {}
  virtual bool IsReadyToDestroy(ReadinessReporter&) { return true; }

  // Starting and stopping in hook order.
  void StartAll() {
    Start();
    OnEnterBegins();
    OnStarted();
  }
  void StopAll() {
    OnStopping();
    OnLeaveEnds();
    Stop();
  }

  IActivityOwner* Owner() const { return owner_; }
  // The base float (the transition progress written by the machine).
  float BaseFloat() const { return float_; }
  void SetBaseFloat(float value) { float_ = value; }

  // Parameters: word N + 1 of the block.
  uint32_t ParamCount() const { return words_ > 0 ? words_ - 1 : 0; }
  uint32_t Param(uint32_t n) const { return n < ParamCount() ? block_[n + 1] : 0; }
  float ParamFloat(uint32_t n) const;
  // A parameter naming a state of the machine (an arena slot); null for 0.
  const StateRecord* ParamState(uint32_t n) const;
  const uint32_t* Block() const { return block_; }
  ActivityFactory* Factory() const { return factory_; }

  // The bytes at an arena slot when [slot, slot + bytes) lies inside the
  // activity's data and the slot is a multiple of alignment; null for slot
  // 0 or a record that leaves the data.
  const void* DataRecord(uint32_t slot, uint64_t bytes, uint32_t alignment = 1) const;
  // count records of T at a slot, as DataRecord; null for count 0.
  template <class T>
  const T* DataTable(uint32_t slot, uint32_t count) const {
    if (count == 0) return nullptr;
    return static_cast<const T*>(DataRecord(slot, uint64_t{count} * sizeof(T), alignof(T)));
  }
  // The text at an arena slot when its terminator lies inside the data;
  // null for slot 0 or a text that runs out of it.
  const char* DataText(uint32_t slot) const;
  const ActivityDataSpan& Data() const { return data_; }

 private:
  template <class T>
  friend class ActivityType;

  ActivityFactory* factory_ = nullptr;
  IActivityOwner* owner_;
  const uint32_t* block_;
  uint32_t words_;
  ActivityDataSpan data_;
  float float_ = 0.0f;
};
