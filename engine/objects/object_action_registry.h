// ObjectActionRegistry: actions run on a game object by 32-bit key (a
// feature registers its actions when it starts and removes them when it
// stops; scripts, the debug shell and sequences run them by key). An
// action's run takes the target's handle and a parameter record of 32-bit
// words; a word past the record's end reads as 0.
//
// Registration and lookup lock; actions run on the caller's thread (the
// game thread for every action so far).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "engine/replication/game_object_handle.h"

// A parameter record: count words.
struct ObjectActionParameters {
  const uint32_t* words = nullptr;
  uint32_t count = 0;

  uint32_t Word(uint32_t index) const { return words != nullptr && index < count ? words[index] : 0u; }
  float Float(uint32_t index) const;
};

class IObjectAction {
 public:
  virtual void Run(const GameObjectHandle& target, const ObjectActionParameters& parameters) = 0;

 protected:
  ~IObjectAction() = default;
};

class ObjectActionRegistry {
 public:
  // False (nothing changed) when the key is taken or the action is null.
  bool Register(uint32_t key, IObjectAction* action);
  // Removes the key only while it holds that action.
  void Unregister(uint32_t key, const IObjectAction* action);
  IObjectAction* Find(uint32_t key) const;
  // False when no action has the key.
  bool Run(uint32_t key, const GameObjectHandle& target, const ObjectActionParameters& parameters) const;

 private:
  mutable std::mutex lock_;
  std::map<uint32_t, IObjectAction*> actions_;
};

// The process-wide registry.
ObjectActionRegistry& GlobalObjectActions();
