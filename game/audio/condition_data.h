// The condition context's data items: named pieces of the game's state that
// game and audio components report and conditions watch. Each item has a
// changed flag and a set of subscribed bindings; the context's notification
// pass marks the bindings of every changed item, so a watching condition
// asks again at its next evaluation. Game thread; plain values.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

class IAudioConditionManager;
struct RadarContact;

// A link to one data item. The item's notification sets the binding's bit
// in its mark: the stale mark of the condition that holds the binding (one
// byte for all of that condition's bindings), or the binding's own dirty
// byte when it watches alone. Whoever reads the mark clears it.
struct ConditionDataBinding {
  IAudioConditionManager* manager = nullptr;  // null until the binding is made
  const char* item = nullptr;                 // the item's registered name
  uint8_t dirty = 0;                          // the mark of a binding alone
  uint8_t bit = 1;                            // its bit in the mark
  uint8_t* mark = nullptr;                    // the condition's; null: dirty

  void Mark() { *(mark != nullptr ? mark : &dirty) |= bit; }
};

class ConditionDataItem {
 public:
  ConditionDataItem() = default;
  virtual ~ConditionDataItem() = default;
  ConditionDataItem(const ConditionDataItem&) = delete;
  ConditionDataItem& operator=(const ConditionDataItem&) = delete;

  // Marks every subscriber when the item changed, then clears changed.
  void Notify() {
    if (!changed_) return;
    for (ConditionDataBinding* binding : subscribers_) binding->Mark();
    changed_ = false;
  }
  // A new subscriber is marked at the next notification pass.
  void Subscribe(ConditionDataBinding* binding) {
    subscribers_.insert(binding);
    changed_ = true;
  }
  void Unsubscribe(ConditionDataBinding* binding) { subscribers_.erase(binding); }

  void MarkChanged() { changed_ = true; }
  bool Changed() const { return changed_; }
  size_t SubscriberCount() const { return subscribers_.size(); }

 private:
  bool changed_ = false;
  std::set<ConditionDataBinding*> subscribers_;
};

template <class T>
class ConditionDataValue final : public ConditionDataItem {
 public:
  explicit ConditionDataValue(const T& initial = T()) : value(initial) {}
  // Stores the value and marks the item changed, also when it is the same.
  void Set(const T& v) {
    value = v;
    MarkChanged();
  }
  T value;
};

// What is known of one ship of the current location.
struct ConditionShipRecord {
  int32_t kind = 0;
  bool shieldOnline = true;
  bool cockpitBreached = false;
  bool lifeSupportActive = false;
  bool silentRunning = false;
  oVector4 relativeSpeed = oVector4::Zero();
  oVector4 acceleration = oVector4::Zero();
};

// A shot or a kill: its age, and how long its ship has been gone.
struct ConditionEncounter {
  float age = 0.0f;
  float goneTime = 0.0f;
};

// A place whose sound comes from one emitter of an object.
struct ConditionEmitterEntry {
  GameObjectHandle object;
  oStringA emitter;
};

// The radar's record of the player's target, as it was when the target
// was set (a copy: the radar drops its records on its own).
struct ConditionTargetContact {
  bool present = false;
  float standing = 0.0f;
};

struct ConditionObjectiveCounts {
  uint32_t first = 0;
  uint32_t second = 0;
};

using ConditionShipTable = std::map<GameObjectHandle, ConditionShipRecord>;
using ConditionEncounters = std::map<GameObjectHandle, ConditionEncounter>;
