// The small components of module objects: RigBindingComponent binds its
// object to a named animated part of the ship (the name replicated, the
// part looked up once when the object goes live); ModuleMarkerComponent
// marks an object by its presence alone; ObjectIdSourceComponent hands out
// object ids in sequence from one above its own object's id. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/rig_binding.h"

class RigBindingComponent final : public ComponentBase, public IRigBinding {
 public:
  static constexpr const char* kClassName = "RigBinding";
  static constexpr uint32_t kClassKey = 0xF28A47D8u;
  static constexpr uint32_t kPoolSize = 20;

  RigBindingComponent(GameObject* owner, const void* data);
  ~RigBindingComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;
  void OnVariablesReceived() override;

  // IRigBinding.
  const oStringA& PartName() const override { return partName_; }
  bool IsBusy() const override;
  void RequestState(int32_t state) override;
  int32_t PartState() const override;
  void SetPartName(const char* name) override { partName_ = oStringA(name != nullptr ? name : ""); }
  void SetPartNameString(const oStringA& name) override { partName_ = name; }

  int32_t PartIndex() const { return partIndex_; }
  bool HoldsRequest() const { return heldRequest_ != nullptr; }

 private:
  void ReleaseRequest();

  InterfaceRef<IShipAnimatedParts> parts_;
  oStringA partName_;
  int32_t partIndex_ = -1;
  IPartRequest* heldRequest_ = nullptr;
  bool resendName_ = true;
  MessageDispatcher* dispatcher_ = nullptr;
};

class ModuleMarkerComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "ModuleMarker";
  static constexpr uint32_t kClassKey = 0x07F006C5u;
  static constexpr uint32_t kPoolSize = 256;

  ModuleMarkerComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
};

class ObjectIdSourceComponent final : public ComponentBase, public IObjectIdSource {
 public:
  static constexpr const char* kClassName = "ObjectIdSource";
  static constexpr uint32_t kClassKey = 0x93BB462Au;
  static constexpr uint32_t kPoolSize = 32;

  ObjectIdSourceComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IObjectIdSource>(registry, this, clearing);
  }
  // The owner's id + 1.
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  ObjectId NextId() override { return nextId_++; }

 private:
  ObjectId nextId_ = 0;
};
