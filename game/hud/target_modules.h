// TargetModules: the modules of the selected target that can be picked as
// sub-targets. On the external movie's module tab (tab 3) the module list
// goes at every update; the picked module goes to the external movie
// ("SetTargetModule", on tab 3) and to the gauge movie ("SetTargetedSystem"
// when its name changes, "SetTargetedSystemDamage" when its health or
// shields change), or is cleared once when nothing is picked any more.
//
// Sub-targets exist only for a target of scan level 3 or -1: a module
// picked on a ship not yet fully scanned shows nothing until the scan
// completes. A module missing from the target's list is sent with index
// 0. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "game/hud/target_shields.h"
#include "src/core/text/string.h"

class ExternalDataPanelProxy;
class GaugePanelProxy;

// What the contact information gives for one module.
struct TargetModuleFacts {
  uint64_t typeKey = 0;
  oStringA label;  // empty without a module interface
  bool powerOn = false;
  bool present = false;
  float hull = 0.0f;  // the module's health
  std::vector<ShieldEntry> shields;
};

// The selected target and its modules as the targeting reads them.
class ITargetModuleSource {
 public:
  virtual ~ITargetModuleSource() = default;
  virtual bool HasTarget() const = 0;
  virtual int32_t TargetScanLevel() const = 0;
  // The picked object's id when it is valid and not the target; 0 for none.
  virtual uint64_t PickedObject() const = 0;
  // The target's module list, in order.
  virtual const std::vector<uint64_t>& Modules() const = 0;
  virtual TargetModuleFacts Describe(uint64_t module) const = 0;
};

class TargetModules {
 public:
  static constexpr int32_t kModuleTab = 3;

  // After binding and at every target switch.
  void Reset();
  void UpdateList(int32_t tab, const ITargetModuleSource& source, ExternalDataPanelProxy* external);
  void Update(int32_t tab, bool tabChanged, const ITargetModuleSource& source, ExternalDataPanelProxy* external,
              GaugePanelProxy* gauge);

 private:
  uint64_t lastModule_ = 0;
  bool lastPresent_ = false;
  oStringA lastName_;
  float lastHull_ = 0.0f;
  std::vector<ShieldEntry> lastShields_;
};
