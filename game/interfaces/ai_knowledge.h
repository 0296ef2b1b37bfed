// IAIKnowledge: what an AI unit knows about other ships: three integer
// values per object (-1 while unknown) and a set of flagged objects. The
// first value of the object last written there reads the object's bounty
// in the local jurisdiction while that object is going live or later.
// Implemented by the unit's knowledge component. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"

class IAIKnowledge {
 public:
  static constexpr const char* kInterfaceName = "IAIKnowledge";

  // The first value also remembers the object.
  virtual void SetValueA(const GameObjectHandle& object, int32_t value) = 0;
  virtual void SetValueB(const GameObjectHandle& object, int32_t value) = 0;
  virtual void SetValueC(const GameObjectHandle& object, int32_t value) = 0;
  // Puts the object into the flagged set (a known one takes the new flag).
  virtual void AddFlagged(const GameObjectHandle& object, uint8_t flag) = 0;
  virtual int32_t GetValueA(const GameObjectHandle& object) const = 0;
  virtual int32_t GetValueB(const GameObjectHandle& object) const = 0;
  virtual int32_t GetValueC(const GameObjectHandle& object) const = 0;
  // Whether any of the three values is known for the object.
  virtual bool IsKnown(const GameObjectHandle& object) const = 0;
  // The flagged set in the order the objects entered it.
  virtual uint32_t FlaggedCount() const = 0;
  virtual bool GetFlagged(uint32_t index, GameObjectHandle* object, uint8_t* flag) const = 0;

 protected:
  ~IAIKnowledge() = default;
};
