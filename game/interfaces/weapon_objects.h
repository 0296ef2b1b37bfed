// The weapon objects the sensors list (minimal; the weapons subsystem
// extends them):
//   IMissile  a missile's target and launcher; BreakLock makes it lose its
//             target (a decoy);
//   IDrone    a drone's target and owner;
//   IMunition a munition's flag byte, which the contact classification
//             passes through.
// Game thread and ping jobs.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"

class IMissile {
 public:
  static constexpr const char* kInterfaceName = "IMissile";

  virtual GameObjectHandle GetTarget() const = 0;
  virtual GameObjectHandle GetLauncher() const = 0;
  virtual void BreakLock() = 0;

 protected:
  ~IMissile() = default;
};

class IDrone {
 public:
  static constexpr const char* kInterfaceName = "IDrone";

  virtual GameObjectHandle GetTarget() const = 0;
  virtual GameObjectHandle GetOwner() const = 0;

 protected:
  ~IDrone() = default;
};

class IMunition {
 public:
  static constexpr const char* kInterfaceName = "IMunition";

  virtual uint8_t GetFlag() const = 0;

 protected:
  ~IMunition() = default;
};
