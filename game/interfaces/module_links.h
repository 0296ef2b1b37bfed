// What a module object offers beside IModule, and the ship service it asks
// for its record:
// - IShipLink: the ship a module object belongs to.
// - IModuleParams: the module's view of its ship's parameter table, every
//   name prefixed with the module's slot name ("KinematicRigPostfix" of the
//   module in slot Gun1 is the ship's "Gun1_KinematicRigPostfix").
//   GetOrCreate takes a reference on the entry and Release drops one; the
//   last release removes the entry from the ship's table.
// - IModuleRegistry: a service of the ship or a place above it that keeps a
//   record per module object and hands it out counted; a module holds its
//   record from its set-up to its shutdown (minimal, for its owner to
//   implement).
// Game thread.
#pragma once

#include <memory>

#include "engine/objects/param_value.h"
#include "engine/replication/game_object_handle.h"

class IShipLink {
 public:
  static constexpr const char* kInterfaceName = "IShipLink";

  virtual GameObjectHandle GetShip() const = 0;

 protected:
  ~IShipLink() = default;
};

class IModuleParams {
 public:
  static constexpr const char* kInterfaceName = "IModuleParams";

  // The ship's value under the qualified name, a default of the kind
  // stored first when it has none; null when the ship has no table or the
  // name is refused.
  virtual ParamValueRef GetOrCreate(const char* name, const ParamKind& kind) = 0;
  // Stores the value under the qualified name; false without a table.
  virtual bool Set(const char* name, const ParamValueRef& value) = 0;
  // Drops one reference taken by GetOrCreate; at none left the entry goes.
  virtual void Release(const char* name) = 0;

 protected:
  ~IModuleParams() = default;
};

class IModuleRecord {
 public:
  virtual ~IModuleRecord() = default;
};

class IModuleRegistry {
 public:
  static constexpr const char* kInterfaceName = "IModuleRegistry";

  // The record kept for the module object (null when none is kept).
  virtual std::shared_ptr<IModuleRecord> RecordFor(const GameObjectHandle& module) = 0;

 protected:
  ~IModuleRegistry() = default;
};
