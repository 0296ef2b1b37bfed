// Where spawned objects go: the location context (the object a scene's
// objects are made under), the spawn-mode query (whether spawned objects are
// shared with the session or local) and an object's placement interface.
//
// Game thread. GameObjectHandle is only declared here: callers include
// engine/replication/game_object_handle.h.
#pragma once

#include "src/core/maths/matrix.h"

class GameObjectHandle;

class ILocationContext {
 public:
  static constexpr const char* kInterfaceName = "ILocationContext";

  // The location context object (a counted copy into *out; empty when
  // there is none).
  virtual void GetObject(GameObjectHandle* out) const = 0;

 protected:
  ~ILocationContext() = default;
};

class ISpawnModeQuery {
 public:
  static constexpr const char* kInterfaceName = "ISpawnModeQuery";

  // True when spawned objects are shared (not local to this machine).
  virtual bool SpawnsShared() const = 0;

 protected:
  ~ISpawnModeQuery() = default;
};

class IObjectPlacement {
 public:
  static constexpr const char* kInterfaceName = "IObjectPlacement";

  // The transform the object starts at when it goes live.
  virtual void SetInitialTransform(const GameObjectHandle& object, const oMatrix44& transform) = 0;
  // Moves the object (time -1: at once; notify: tell its listeners).
  virtual void Move(const oMatrix44& transform, float time, bool notify) = 0;

 protected:
  ~IObjectPlacement() = default;
};

// An object's motion as scripted placement drives it.
class MotionInterface {
 public:
  static constexpr const char* kInterfaceName = "MotionInterface";

  // Puts the object at the transform (mode 0: at once).
  virtual void SetTransform(const oMatrix44& transform, uint32_t mode) = 0;

 protected:
  ~MotionInterface() = default;
};
