// omLuaValueImpl: one counted reference to a script value held by native
// code, taken from a lock-free pool that grows by 64 elements. All
// references to one collectable value (string, table, function, userdata,
// thread) share one implementation, entered in the state's strong value map
// so the value stays alive while it is referenced; other values get a copy
// each. Each implementation holds one count on its script host. FromStack
// and the last Release run on the thread that owns the state; the pool may
// be used from any thread. FromStack on a state no script host made, or
// with the pool exhausted, gives null.
#pragma once

#include <cstdint>

#include "engine/script/script_value.h"

class ScriptHost;
struct ScriptState;

class omLuaValueImpl {
 public:
  // The implementation of the value at index (not counted for the caller).
  static omLuaValueImpl* FromStack(ScriptState* L, int index);

  // Clears the map entry and the value, drops the host count; gives the
  // element back to the pool when freeMemory is set.
  virtual void Destroy(bool freeMemory);

  void AddRef() { ++refCount_; }
  // Destroys the implementation when the count goes from 1 to 0.
  void Release();

  int32_t RefCount() const { return refCount_; }
  ScriptHost* Host() const { return host_; }
  const ScriptValue& Value() const { return value_; }
  ScriptValue& MutableValue() { return value_; }

 private:
  omLuaValueImpl(ScriptHost* host, const ScriptValue& value);
  virtual ~omLuaValueImpl() = default;

  int32_t refCount_ = 0;
  ScriptHost* host_;
  ScriptValue value_;
};
