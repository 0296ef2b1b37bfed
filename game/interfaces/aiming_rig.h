// IAimingRig: the moving mechanism of a gimballed or turreted weapon, the
// "AimingRig" child object that the hardpoint makes. The hardpoint hands it
// the rig item and the slot's mount, deploys and folds it with the weapon
// and shows or hides it with the module's power; the aim turns the joints
// of its rig. Game thread.
#pragma once

#include <cstdint>

#include "game/interfaces/item_database.h"
#include "src/core/text/string.h"

class IDeployableModuleMount;
class IKinematicRig;

class IAimingRig {
 public:
  static constexpr const char* kInterfaceName = "IAimingRig";

  virtual void SetItem(const ItemHandle& item) = 0;
  virtual void SetMount(IDeployableModuleMount* mount) = 0;
  // True once the rig is ready; otherwise its wait text is added to the
  // report (after "\n---\n" when the report already holds text).
  virtual bool AppendNotReadyReason(oStringA* report) const = 0;
  // The rig's node that hangs on the mount (-1 when the rig has none).
  virtual int32_t GetAttachmentNode() const = 0;
  virtual IKinematicRig* GetRig() const = 0;
  // Standing in (and heading for) the deployed or the retracted state.
  virtual bool IsDeployed() const = 0;
  virtual bool IsRetracted() const = 0;
  virtual void SetDeployed(bool on) = 0;
  virtual void SetVisible(uint32_t value) = 0;

 protected:
  ~IAimingRig() = default;
};
