// The weapon objects the sensors list (minimal; the weapons subsystem
// extends them):
//   IMissile  a missile's target and launcher; BreakLock makes it lose its
//             target (a decoy);
//   IDrone    a drone's target and owner;
//   IMunition a munition's flag byte, which the contact classification
//             passes through;
//   IHeatsinkMunition  an ejected heat sink: its item, the heat it carries
//             away, its budget, its launcher and two launch values.
// Game thread and ping jobs.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"
#include "src/core/text/string.h"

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

class IHeatsinkMunition {
 public:
  static constexpr const char* kInterfaceName = "IHeatsinkMunition";

  virtual void SetItem(const ItemHandle& item) = 0;
  virtual void SetHeat(float heat) = 0;
  virtual void SetHeatBudget(float budget) = 0;
  virtual void SetLauncher(const GameObjectHandle& ship, const oStringA& name) = 0;
  virtual void SetLaunchValues(float first, float second) = 0;

 protected:
  ~IHeatsinkMunition() = default;
};
