// The two activities by which scripts move a module's parts:
// DeployableModuleMountRequest deploys or retracts the mount of the slot
// its module sits in, DoorClientRequest opens or closes the ship part the
// module is bound to. With their wait parameter set they block until the
// movement is over.
//
// Parameters: word 0 deploy (open), word 1 wait. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"

class IDeployableModuleMount;
class IRigBinding;

class DeployableModuleMountRequest final : public Activity {
 public:
  static constexpr const char* kClassName = "DeployableModuleMountRequest";
  static constexpr uint32_t kClassKey = 0xB9A732A8u;
  static constexpr uint32_t kPoolSize = 20;

  DeployableModuleMountRequest(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : Activity(owner, block, words) {}
  const char* TypeName() const override { return kClassName; }
  // The mount of the module's slot, told the requested state.
  void Start() override;
  bool IsBlocking() const override;

 private:
  bool Deploy() const { return Param(0) != 0; }
  bool Wait() const { return Param(1) != 0; }
  IDeployableModuleMount* mount_ = nullptr;
};

class DoorClientRequest final : public Activity {
 public:
  static constexpr const char* kClassName = "DoorClientRequest";
  static constexpr uint32_t kClassKey = 0x4826D081u;
  static constexpr uint32_t kPoolSize = 20;
  DoorClientRequest(IActivityOwner* owner, const uint32_t* block, uint32_t words) : Activity(owner, block, words) {}
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  bool IsBlocking() const override;

 private:
  bool Open() const { return Param(0) != 0; }
  bool Wait() const { return Param(1) != 0; }
  IRigBinding* binding_ = nullptr;
};
