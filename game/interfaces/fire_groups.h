// A ship's fire groups: each group assigns every module slot below 128 to
// the primary trigger, to the secondary trigger or to neither; a ship has
// 1 to 8 groups and one current group.
//
// IFireGroups is the ship's fire groups as the HUD, the commander save,
// weapons, AI pilots and cockpit code ask of them; IFireGroupTrigger is the
// trigger of every module a group can fire (hardpoints, the drone launcher
// and others). FireGroup is one group: two sets of 128 bits, a slot in at
// most one of them; its wire form is the primary set's four words, then
// the secondary set's (first word first).
//
// Game thread. The setters ignore out-of-range groups and slots; the
// queries answer 0 or false for them.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"

class oBitStream;

// 128 bits, bit i standing for module slot i (word i / 32, bit i mod 32).
struct FireGroupSet {
  static constexpr uint32_t kBits = 128;
  uint32_t bitCount = kBits;
  uint32_t words[4] = {0, 0, 0, 0};

  bool Test(uint32_t slot) const { return slot < kBits && (words[slot / 32] >> (slot % 32) & 1u) != 0; }
  void Set(uint32_t slot, bool on) {
    if (slot >= kBits) return;
    const uint32_t bit = 1u << (slot % 32);
    words[slot / 32] = on ? words[slot / 32] | bit : words[slot / 32] & ~bit;
  }
  bool Any() const { return (words[0] | words[1] | words[2] | words[3]) != 0; }
  void Clear() { words[0] = words[1] = words[2] = words[3] = 0; }
  bool operator==(const FireGroupSet& other) const {
    for (int i = 0; i < 4; ++i) {
      if (words[i] != other.words[i]) return false;
    }
    return true;
  }

  // The four words, first word first; Read takes them as they come.
  void Write(oBitStream& stream) const;
  void Read(oBitStream& stream);
};

struct FireGroup {
  FireGroupSet primary;
  FireGroupSet secondary;

  bool IsEmpty() const { return !primary.Any() && !secondary.Any(); }
  bool operator==(const FireGroup& other) const { return primary == other.primary && secondary == other.secondary; }
};

// Offered by every module a fire group can fire.
class IFireGroupTrigger {
 public:
  static constexpr const char* kInterfaceName = "IFireGroupTrigger";

  virtual bool IsTriggerable() const = 0;
  // The state of the trigger the current group assigns to the module.
  virtual void Fire(bool pressed) = 0;
  // Whether the module is in the current group (told when it changes).
  virtual void SetInCurrentGroup(bool inGroup) = 0;

 protected:
  ~IFireGroupTrigger() = default;
};

class IFireGroups {
 public:
  static constexpr const char* kInterfaceName = "IFireGroups";
  static constexpr uint32_t kMaxGroups = 8;
  static constexpr uint32_t kSlots = FireGroupSet::kBits;
  // What a group assigns to a slot.
  static constexpr int32_t kNone = 0;
  static constexpr int32_t kPrimary = 1;
  static constexpr int32_t kSecondary = 2;

  virtual int32_t GetCurrentGroup() const = 0;
  // Some slot of the group has a live module with a trigger.
  virtual bool HasWeapons(int32_t group) const = 0;
  // The group holds the hardpoint of a hardpoint-list index.
  virtual bool ContainsModule(int32_t group, int32_t hardpointIndex) const {
    (void)group;
    (void)hardpointIndex;
    return false;
  }

  virtual uint32_t GetGroupCount() const { return 1; }
  // 0 gives 1 group, more than 8 gives 8; the current group stays.
  virtual void SetGroupCount(uint32_t count) { (void)count; }
  // Trigger 1 primary, 2 secondary, anything else neither.
  virtual void SetAssignment(uint32_t group, uint32_t slot, int32_t trigger) { (void)group, (void)slot, (void)trigger; }
  virtual int32_t GetCurrentAssignment(uint32_t slot) const {
    (void)slot;
    return kNone;
  }
  virtual int32_t GetAssignment(uint32_t group, uint32_t slot) const {
    (void)group, (void)slot;
    return kNone;
  }
  virtual int32_t GetAssignmentForHardpoint(int32_t index) const {
    (void)index;
    return kNone;
  }
  virtual void AddGroup() {}
  virtual void RemoveGroup(uint32_t index) { (void)index; }
  virtual void RemoveUntriggerable() {}
  virtual void RemoveEmptyGroups() {}
  virtual bool IsGroupEmpty(uint32_t group) const {
    (void)group;
    return true;
  }
  virtual bool HasLiveTrigger(uint32_t group) const {
    (void)group;
    return false;
  }
  // The groups below the count, and the current group (the commander
  // save); CopyFrom replaces the defaults with a saved set.
  virtual void CopyTo(oArray<FireGroup>* groups, uint32_t* current) const { (void)groups, (void)current; }
  virtual void CopyFrom(const oArray<FireGroup>& groups, uint32_t current) { (void)groups, (void)current; }
  virtual void UseSimpleDefaults() {}

 protected:
  ~IFireGroups() = default;
};
