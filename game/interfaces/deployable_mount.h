// IDeployableModuleMount: the small object a module slot can have, on which
// the slot's module moves out of the hull and back in. The module rack
// makes one per slot whose definition names a mount item and gives it the
// item and its name; the slot's hardpoint and the module requests deploy
// and retract it. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"
#include "src/core/text/string.h"

class IKinematicRig;

class IDeployableModuleMount {
 public:
  static constexpr const char* kInterfaceName = "IDeployableModuleMount";

  virtual void SetMountItem(const ItemHandle& item) = 0;
  // The name of the ship rig node the mount hangs on; a leading "!" puts
  // the ship's item name in front of it.
  virtual void SetMountName(const char* name) = 0;
  // While not ready: the mount's wait text, after "\n---\n" when the report
  // already holds text.
  virtual void AppendNotReadyReason(oStringA* report) const = 0;
  // The mount rig's node that hangs on the ship.
  virtual int32_t AttachNodeIndex() const = 0;
  virtual IKinematicRig* GetRig() const = 0;
  // The object that carries the mount rig (what a rig hung on the mount
  // attaches to).
  virtual GameObjectHandle GetRigObject() const { return GameObjectHandle(); }
  // Standing in (and heading for) the deployed or the retracted state.
  virtual bool IsDeployed() const = 0;
  virtual bool IsRetracted() const = 0;
  virtual void SetDeployed(bool deployed) = 0;
  // Passed to the mount rig's flag word.
  virtual void SetVisible(uint32_t value) = 0;

 protected:
  ~IDeployableModuleMount() = default;
};
